#pragma once

// For tests and fuzz targets: PDF objects written as text, with numbered objects that
// references resolve to, streams included.

#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "reader/content/color_space.h"
#include "reader/object_parser.h"
#include "reader/pdf_stream.h"
#include "reader/report_error.h"

namespace paxodor::testing {

class ObjectStore : public CrossRefResolver {
 public:
  // Object `number 0 R` is the value that text writes.
  void define(int number, std::string text) { objects_[number] = keep(std::move(text)); }

  // The value that text writes, fetched when it is a reference; references inside it
  // resolve through this store.
  PdfObject parse(const std::string& text) {
    PdfObject out;
    parseInto(keep(text), &out, 0);
    if (out.isRef()) {
      PdfObject value;
      fetch(out.refNumber(), out.refGeneration(), &value, 0);
      return value;
    }
    return out;
  }

  PdfObject* fetch(int number, int, PdfObject* out, int depth) override {
    auto it = objects_.find(number);
    if (it == objects_.end() || active_ > 32) return out->setNull();
    ++active_;
    parseInto(it->second, out, depth);
    --active_;
    return out;
  }
  bool findStreamEnd(uint32_t, uint32_t*) override { return false; }
  std::unique_ptr<PdfStream> makeDecryptStream(std::unique_ptr<PdfStream> source, const uint8_t*,
                                               CipherKind, int, int, int) override {
    return source;
  }

 private:
  const std::string* keep(std::string text) { return &texts_.emplace_back(std::move(text)); }
  void parseInto(const std::string* text, PdfObject* out, int depth) {
    // Streams made from these bytes read them in place: the store keeps them alive.
    auto* source = new MemorySourceStream(reinterpret_cast<const uint8_t*>(text->data()), 0,
                                          static_cast<uint32_t>(text->size()), PdfObject());
    ObjectParser parser(this, std::make_unique<Tokenizer>(this, source), true);
    parser.readObject(out, false, nullptr, kCipherRc4, 0, 0, 0, depth);
  }

  std::deque<std::string> texts_;
  std::map<int, const std::string*> objects_;
  int active_ = 0;
};

// A stream object's text: the dictionary entries given, its /Length, and the data.
inline std::string streamText(const std::string& entries, const std::string& data) {
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// A colour of the given components, the rest 0.
inline Color color(std::initializer_list<ColorComp> comps) {
  Color c;
  int i = 0;
  for (ColorComp v : comps) c.c[i++] = v;
  return c;
}

// Collects the report formats made while it lives.
struct Reports {
  std::vector<std::string> formats;
  ScopedErrorHook hook{[this](const ErrorReport& r) { formats.push_back(r.format); }};
  bool has(const std::string& text) const {
    for (const auto& f : formats)
      if (f == text) return true;
    return false;
  }
};

}  // namespace paxodor::testing
