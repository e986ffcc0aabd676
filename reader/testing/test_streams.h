#pragma once

// Helpers for tests and fuzz targets: a memory stream that owns its bytes, and
// readers that drain a stream.

#include <initializer_list>
#include <memory>
#include <string>

#include "reader/object_parser.h"
#include "reader/pdf_stream.h"
#include "testing/temp_dir.h"

namespace paxodor::testing {

struct BytesHolder {
  std::string bytes;
};

class BytesStream : private BytesHolder, public MemorySourceStream {
 public:
  explicit BytesStream(std::string data, PdfObject dict = PdfObject())
      : BytesHolder{std::move(data)},
        MemorySourceStream(reinterpret_cast<const uint8_t*>(bytes.data()), 0,
                           static_cast<uint32_t>(bytes.size()), std::move(dict)) {}
};

inline std::unique_ptr<PdfStream> bytesStream(std::string data) {
  return std::make_unique<BytesStream>(std::move(data));
}

// Parses a stream dictionary given as PDF text and stacks the filters it names over data.
inline std::unique_ptr<PdfStream> filtered(const std::string& dict, std::string data) {
  ObjectParser parser(nullptr, std::make_unique<Tokenizer>(nullptr, new BytesStream(dict)), false);
  PdfObject d;
  parser.readObject(&d);
  return PdfStream::applyFilters(bytesStream(std::move(data)), d);
}

inline std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// Rewinds and reads to the end with readChar (bounded by limit).
inline std::string readAll(PdfStream* s, size_t limit = size_t{1} << 30) {
  std::string out;
  s->rewind();
  for (int c; out.size() < limit && (c = s->readChar()) >= 0;) out += static_cast<char>(c);
  s->close();
  return out;
}

inline std::string readAllBlocks(PdfStream* s, int block = 4096) {
  std::string out;
  std::string buffer(static_cast<size_t>(block), '\0');
  s->rewind();
  for (int n; (n = s->readBlock(reinterpret_cast<uint8_t*>(buffer.data()), block)) > 0;)
    out.append(buffer.data(), static_cast<size_t>(n));
  s->close();
  return out;
}

// Mixed readChar, peekChar and readBlock of varying sizes, as consumers do.
inline std::string readMixed(PdfStream* s, size_t limit = size_t{1} << 30) {
  std::string out;
  s->rewind();
  uint8_t block[1000];
  for (int step = 0; out.size() < limit; ++step) {
    int c;
    if (step % 4 == 0) {
      if ((c = s->readChar()) < 0) break;
      out += static_cast<char>(c);
    } else if (step % 4 == 1) {
      if (s->peekChar() < 0) break;
    } else {
      int n = s->readBlock(block, 1 + (step * 37) % 999);
      if (n == 0 && s->peekChar() < 0) break;
      out.append(reinterpret_cast<char*>(block), static_cast<size_t>(n));
    }
  }
  s->close();
  return out;
}

// Reads a stream in mixed steps, rewinds and reads it again byte by byte: both reads
// must give the same bytes. Stops the program when they differ (fuzz targets).
inline void checkRereadAgrees(PdfStream* s, size_t limit = size_t{1} << 22) {
  std::string first = readMixed(s, limit);
  bool complete = first.size() < limit;
  std::string second = readAll(s, complete ? first.size() + 1 : first.size());
  if (second != first) __builtin_trap();
}

}  // namespace paxodor::testing
