// Font programs: the type detector over a byte source, then the Type 1 and CFF parsers
// over the same bytes, whatever the detector said.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "reader/content/cff_parser.h"
#include "reader/content/font_file_type.h"
#include "reader/content/type1_parser.h"

namespace {

struct Source {
  const uint8_t* data;
  size_t size;
  size_t at;
};

int nextByte(void* argument) {
  auto* s = static_cast<Source*>(argument);
  return s->at < s->size ? s->data[s->at++] : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace paxodor;
  if (size > (1u << 20)) return 0;
  Source source{data, size, 0};
  FontTypeDetector::identifyStream(nextByte, &source);

  // An exact-size copy so that any read past the end is seen by the sanitizers.
  std::vector<uint8_t> bytes(data, data + size);
  const int length = static_cast<int>(size);
  auto type1 = Type1FontParser::make(bytes.data(), length);
  type1->name();
  if (const char* const* encoding = type1->encoding()) {
    size_t total = 0;
    for (int i = 0; i < 256; ++i) total += encoding[i] ? encoding[i][0] : 0;
    (void)total;
  }
  if (auto cff = CffFontParser::make(bytes.data(), length)) {
    cff->name();
    if (const char* const* encoding = cff->encoding()) {
      for (int i = 0; i < 256; ++i) (void)(encoding[i] ? encoding[i][0] : 0);
    }
    char text[256];
    bool ok = true;
    for (int g = 0; g < cff->glyphCount() && g < 4096; ++g)
      cff->stringFor(cff->charsetId(g), text, ok);
  }
  return 0;
}
