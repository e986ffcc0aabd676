#pragma once

// Helpers for tests and fuzz targets: a memory stream that owns its bytes, and
// readers that drain a stream.

#include <memory>
#include <string>

#include "reader/pdf_stream.h"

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

}  // namespace paxodor::testing
