#pragma once

// For tests and fuzz targets: PDF objects written as text, with numbered objects that
// references resolve to, streams included.

#include <climits>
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

  // For fuzzing: a number that names no object parses text from the offset number modulo
  // its size, and at most maxFetches objects are fetched in all.
  void setFallback(std::string text, int maxFetches) {
    fallback_ = keep(std::move(text));
    fetchesLeft_ = maxFetches;
  }

  PdfObject* fetch(int number, int, PdfObject* out, int depth) override {
    if (active_ > 32 || fetchesLeft_-- <= 0) return out->setNull();
    auto it = objects_.find(number);
    if (it != objects_.end()) {
      ++active_;
      parseInto(it->second, out, depth);
      --active_;
    } else if (fallback_ && !fallback_->empty() && number >= 0) {
      ++active_;
      parseInto(fallback_, out, depth, static_cast<size_t>(number) % fallback_->size());
      --active_;
    } else {
      out->setNull();
    }
    return out;
  }
  bool findStreamEnd(uint32_t, uint32_t*) override { return false; }
  std::unique_ptr<PdfStream> makeDecryptStream(std::unique_ptr<PdfStream> source, const uint8_t*,
                                               CipherKind, int, int, int) override {
    return source;
  }

 private:
  const std::string* keep(std::string text) { return &texts_.emplace_back(std::move(text)); }
  void parseInto(const std::string* text, PdfObject* out, int depth, size_t start = 0) {
    // Streams made from these bytes read them in place: the store keeps them alive.
    auto* source = new MemorySourceStream(reinterpret_cast<const uint8_t*>(text->data()),
                                          static_cast<uint32_t>(start),
                                          static_cast<uint32_t>(text->size() - start), PdfObject());
    ObjectParser parser(this, std::make_unique<Tokenizer>(this, source), true);
    parser.readObject(out, false, nullptr, kCipherRc4, 0, 0, 0, depth);
  }

  std::deque<std::string> texts_;
  std::map<int, const std::string*> objects_;
  const std::string* fallback_ = nullptr;
  int active_ = 0;
  int fetchesLeft_ = INT32_MAX;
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
