// Content-stream bytes run through the interpreter with a device that records nothing.
// The input is "resources \0 content": the part before the first NUL is the page's
// resource dictionary as text, and object references resolve by parsing the same bytes
// again at an offset, so resources can name streams and each other. Without a NUL the
// whole input is content. The input's length picks how text is drawn: glyph by glyph (bit
// value 1) and through Type 3 glyph procedures (bit value 2).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "reader/content/content_interpreter.h"
#include "reader/content/testing/content_test_support.h"

namespace {

class FuzzDevice : public paxodor::PageDevice {
 public:
  explicit FuzzDevice(size_t size) : glyphs_(size & 1), type3_(size & 2) {}
  bool wantsGlyphCalls() override { return glyphs_; }
  bool wantsType3Procedures() override { return type3_; }
  bool wantsCharCount() override { return true; }

 private:
  bool glyphs_, type3_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace paxodor;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string resourcesText = split == std::string::npos ? "<< >>" : input.substr(0, split);
  const std::string content = split == std::string::npos ? input : input.substr(split + 1);

  testing::ObjectStore store;
  store.setFallback(input, 200);
  store.define(1, testing::streamText("", content));
  PdfObject resources = store.parse(resourcesText);
  PdfObject stream = store.parse("1 0 R");

  FuzzDevice device(size);
  ContentInterpreter interpreter(nullptr, &store, &device, std::make_unique<GraphicsState>(),
                                 resources.isDict() ? resources.dict() : nullptr);
  interpreter.display(stream, true);
  return 0;
}
