// Tokenizer and object parser over arbitrary bytes: as a file body (streams allowed,
// references resolved by parsing the same bytes again at an offset, so reference
// cycles through /Length and /Filter are exercised) and as content (inline images).
#include <cstddef>
#include <cstdint>
#include <string>

#include "reader/object_parser.h"
#include "reader/testing/test_streams.h"

namespace {

using namespace paxodor;

class SelfTable : public CrossRefResolver {
 public:
  explicit SelfTable(std::string data) : data_(std::move(data)) {}
  PdfObject* fetch(int number, int, PdfObject* out, int depth) override {
    // A budget per input keeps reference chains from growing exponentially here; the
    // nesting depth is what bounds recursion in the reader itself.
    if (data_.empty() || number < 0 || active_ > 1000 || ++fetches_ > 300) return out->setNull();
    ++active_;
    size_t start = static_cast<size_t>(number) % data_.size();
    // Over the table's own bytes: stream values made from this source outlive the parser.
    auto* s = new MemorySourceStream(reinterpret_cast<const uint8_t*>(data_.data()),
                                     static_cast<uint32_t>(start),
                                     static_cast<uint32_t>(data_.size() - start), PdfObject());
    ObjectParser parser(this, std::make_unique<Tokenizer>(this, s), true);
    parser.readObject(out, false, nullptr, kCipherRc4, 0, number, 0, depth);
    --active_;
    return out;
  }
  bool findStreamEnd(uint32_t start, uint32_t* end) override {
    size_t at = data_.find("endstream", start);
    if (at == std::string::npos) return false;
    *end = static_cast<uint32_t>(at);
    return (start & 1) != 0;  // only some of the time, like a rebuilt table
  }
  std::unique_ptr<PdfStream> makeDecryptStream(std::unique_ptr<PdfStream> source, const uint8_t*,
                                               CipherKind, int, int, int) override {
    return source;
  }

 private:
  std::string data_;
  int active_ = 0;
  int fetches_ = 0;
};

void walk(const PdfObject& o, int depth, int* budget) {
  if (depth <= 0 || --*budget <= 0) return;
  if (o.isArray()) {
    for (int i = 0; i < o.array()->length(); ++i) {
      PdfObject e;
      o.array()->get(i, &e);
      walk(e, depth - 1, budget);
    }
  } else if (o.isDict()) {
    for (int i = 0; i < o.dict()->length(); ++i) {
      PdfObject e;
      o.dict()->rawValueAt(i, &e);
      walk(e, depth - 1, budget);
    }
  } else if (o.isStream()) {
    testing::checkRereadAgrees(o.stream(), 1 << 20);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    SelfTable table(bytes);
    ObjectParser parser(&table,
                        std::make_unique<Tokenizer>(&table, new testing::BytesStream(bytes)), true);
    int budget = 2000;
    for (int i = 0; i < 200; ++i) {
      PdfObject o;
      parser.readObject(&o);
      if (o.isEndOfFile()) break;
      walk(o, 20, &budget);
    }
  }
  {
    ObjectParser parser(
        nullptr, std::make_unique<Tokenizer>(nullptr, new testing::BytesStream(bytes)), false);
    for (int i = 0; i < 500; ++i) {
      PdfObject o;
      parser.readObject(&o);
      if (o.isEndOfFile()) break;
      if (parser.inlineImageState() == 1) {
        // Consume the image data as a content reader would, up to "EI".
        int previous = 0;
        for (int n = 0; n < 100000; ++n) {
          int c = parser.tokenizer()->readChar();
          if (c < 0 || (previous == 'E' && c == 'I')) break;
          previous = c;
        }
      }
    }
  }
  return 0;
}
