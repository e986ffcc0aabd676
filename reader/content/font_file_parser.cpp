/*
 * Holds a font program in memory, either owned or borrowed, and reads bytes and big- or
 * little-endian integers at positions counted from the current start. Reads that run past the end
 * are refused. Derived parsers may move the start forward with skipBytes or swap in an owned block
 * with adoptBuffer; later positions count from the new start.
 */
#include "reader/content/font_file_parser.h"

#include <algorithm>

#include "reader/gmem.h"

namespace paxodor {

// A null bytes pointer gives length 0, and a negative length is taken as 0, so every reader then
// fails.
FontFileParser::FontFileParser(const uint8_t* bytes, int length, bool ownsBuffer)
    : buffer_(ownsBuffer ? const_cast<uint8_t*>(bytes) : nullptr),
      data_(bytes),
      length_(bytes ? std::max(length, 0) : 0),
      ownsBuffer_(ownsBuffer) {}

FontFileParser::~FontFileParser() {
  if (ownsBuffer_) memFree(buffer_);
}

void FontFileParser::adoptBuffer(uint8_t* block, int length) {
  if (ownsBuffer_) memFree(buffer_);
  buffer_ = block;
  data_ = block;
  length_ = block ? length : 0;
  ownsBuffer_ = true;
}

void FontFileParser::skipBytes(int count) {
  // Clamping keeps data_ inside the block: skipping 10 of 6 bytes moves to the end with length 0,
  // and a negative count moves nothing.
  count = std::clamp(count, 0, length_);
  data_ += count;
  length_ -= count;
}

bool FontFileParser::checkRegion(int position, int size) const {
  const int64_t end = int64_t{position} + size;
  return position >= 0 && size >= 0 && end <= length_;
}

int FontFileParser::byteAt(int position, bool& ok) const {
  if (position < 0 || position >= length_) {
    ok = false;
    return 0;
  }
  return data_[position];
}

uint32_t FontFileParser::u16BE(int position, bool& ok) const {
  if (!checkRegion(position, 2)) {
    ok = false;
    return 0;
  }
  return (uint32_t{data_[position]} << 8) | data_[position + 1];
}

uint32_t FontFileParser::u32LE(int position, bool& ok) const {
  if (!checkRegion(position, 4)) {
    ok = false;
    return 0;
  }
  const uint8_t* p = data_ + position;
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

uint32_t FontFileParser::uVarBE(int position, int size, bool& ok) const {
  if (size <= 0) return 0;
  if (size > 4 || !checkRegion(position, size)) {
    ok = false;
    return 0;
  }
  uint32_t value = 0;
  for (int i = 0; i < size; ++i) value = (value << 8) | data_[position + i];
  return value;
}

}  // namespace paxodor
