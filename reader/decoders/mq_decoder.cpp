#include "reader/decoders/mq_decoder.h"

namespace paxodor {

uint32_t ArithDecoder::readByte() {
  if (limitStream_) {
    // Made-up bytes push dataLen below zero; restart uses that count to splice. Real code
    // streams never run more than a few bytes past a segment, and bits made up longer ago
    // have left the code register, so the count stops at kMaxMadeUpBytes: restart then
    // costs a bounded number of steps however far decoding ran on.
    if (--dataLen_ < 0) {
      if (dataLen_ < -kMaxMadeUpBytes) dataLen_ = -kMaxMadeUpBytes;
      return 0xFF;
    }
  }
  ++nBytesRead_;
  lastReal_ = static_cast<uint32_t>(str_ ? str_->getChar() : -1) & 0xFF;
  return lastReal_;
}

void ArithDecoder::start() {
  madeUpBytes_ = 0;
  lastReal_ = 0;
  b_ = readByte();
  b1_ = readByte();
  c_ = (b_ ^ 0xFF) << 16;
  byteIn();
  c_ <<= 7;
  ct_ -= 7;
  a_ = 0x80000000u;
}

void ArithDecoder::byteIn() {
  if (b_ == 0xFF) {
    if (b1_ > 0x8F) {
      if (madeUpBytes_ <= kMaxMadeUpBytes) ++madeUpBytes_;
      if (limitStream_) {
        b_ = b1_;
        b1_ = readByte();
        c_ = c_ + 0xFF00 - (b_ << 8);
      }
      ct_ = 8;
    } else {
      b_ = b1_;
      b1_ = readByte();
      c_ = c_ + 0xFE00 - (b_ << 9);
      ct_ = 7;
    }
  } else {
    b_ = b1_;
    b1_ = readByte();
    c_ = c_ + 0xFF00 - (b_ << 8);
    ct_ = 8;
  }
}

void ArithDecoder::restart(int dataLen) {
  if (dataLen_ >= 0) {
    dataLen_ = dataLen;
  } else if (dataLen_ == -1) {
    dataLen_ = dataLen;
    b1_ = readByte();
  } else {
    // Made-up 0xFF bytes left zero bits in the complemented register; the new segment's
    // bits take their place, each byte framed as byteIn frames it: 7 bits after a 0xFF
    // unless it is a marker byte. The first one follows the last real byte.
    int k = (-dataLen_ - 1) * 8 - ct_;
    dataLen_ = dataLen;
    uint32_t cAdd = 0;
    uint32_t prev = lastReal_;
    while (k > 0) {
      const uint32_t b = readByte();
      const bool stuffed = prev == 0xFF && b <= 0x8F;
      const int nBits = stuffed ? 7 : 8;
      cAdd += stuffed ? 0xFE00 - (b << 9) : 0xFF00 - (b << 8);
      prev = b;
      if (k > nBits) {
        cAdd <<= nBits;
        k -= nBits;
      } else {
        cAdd <<= k;
        ct_ = nBits - k;
        k = 0;
      }
    }
    b_ = prev;
    c_ += cAdd;
    b1_ = readByte();
  }
}

void ArithDecoder::cleanup() {
  if (!limitStream_) return;
  while (dataLen_ > 0) {
    b_ = b1_;
    b1_ = readByte();
  }
}

int ArithDecoder::decodeIntBit(ArithDecoderStats* stats) {
  const int bit = decodeBit(prev_, stats);
  prev_ = prev_ < 256 ? (prev_ << 1) | static_cast<uint32_t>(bit)
                      : (((prev_ << 1) | static_cast<uint32_t>(bit)) & 511) | 256;
  return bit;
}

bool ArithDecoder::decodeInt(int* x, ArithDecoderStats* stats) {
  prev_ = 1;
  const int s = decodeIntBit(stats);
  // Prefix classes: the number of value bits and the offset of each.
  static constexpr struct {
    int bits;
    uint32_t offset;
  } kClasses[] = {{2, 0}, {4, 4}, {6, 20}, {8, 84}, {12, 340}, {32, 4436}};
  size_t k = 0;
  while (k < 5 && decodeIntBit(stats)) ++k;
  uint32_t v = 0;
  for (int i = 0; i < kClasses[k].bits; ++i)
    v = (v << 1) | static_cast<uint32_t>(decodeIntBit(stats));
  v += kClasses[k].offset;
  if (s == 1 && v == 0) return false;
  *x = s ? static_cast<int>(0u - v) : static_cast<int>(v);
  return true;
}

uint32_t ArithDecoder::decodeIaid(uint32_t codeLen, ArithDecoderStats* stats) {
  uint32_t prev = 1;
  for (uint32_t i = 0; i < codeLen && i < 31; ++i)
    prev = (prev << 1) | static_cast<uint32_t>(decodeBit(prev, stats));
  return prev - (1u << (codeLen < 31 ? codeLen : 31));
}

}  // namespace paxodor
