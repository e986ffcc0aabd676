#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "reader/pdf_stream.h"

namespace paxodor {

namespace mq {

// The probability estimation table: Qe (scaled like A), next states and the switch flag.
inline constexpr uint32_t kQe[47] = {
    0x56010000, 0x34010000, 0x18010000, 0x0AC10000, 0x05210000, 0x02210000, 0x56010000, 0x54010000,
    0x48010000, 0x38010000, 0x30010000, 0x24010000, 0x1C010000, 0x16010000, 0x56010000, 0x54010000,
    0x51010000, 0x48010000, 0x38010000, 0x34010000, 0x30010000, 0x28010000, 0x24010000, 0x22010000,
    0x1C010000, 0x18010000, 0x16010000, 0x14010000, 0x12010000, 0x11010000, 0x0AC10000, 0x09C10000,
    0x08A10000, 0x05210000, 0x04410000, 0x02A10000, 0x02210000, 0x01410000, 0x01110000, 0x00850000,
    0x00490000, 0x00250000, 0x00150000, 0x00090000, 0x00050000, 0x00010000, 0x56010000};
inline constexpr uint8_t kNmps[47] = {
    1,  2,  3,  4,  5,  38, 7,  8,  9,  10, 11, 12, 13, 29, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
    25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 45, 46};
inline constexpr uint8_t kNlps[47] = {
    1,  6,  9,  12, 29, 33, 6,  14, 14, 14, 17, 18, 20, 21, 14, 14, 15, 16, 17, 18, 19, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 46};
inline constexpr uint8_t kSwitch[47] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0,
                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

}  // namespace mq

// The adaptive context states of one MQ-coded model: one byte per context holding
// (state index << 1) | MPS. The owner keeps the table; any decoder may use it.
class ArithDecoderStats {
 public:
  explicit ArithDecoderStats(int contextSize)
      : table_(static_cast<size_t>(contextSize < 0 ? 0 : contextSize), 0) {}

  std::unique_ptr<ArithDecoderStats> copy() const {
    return std::make_unique<ArithDecoderStats>(*this);
  }
  void reset() { std::fill(table_.begin(), table_.end(), uint8_t{0}); }
  // Copies this table's size worth of entries; a smaller source leaves the rest alone.
  void copyFrom(const ArithDecoderStats& other) {
    std::copy_n(other.table_.begin(), std::min(table_.size(), other.table_.size()), table_.begin());
  }
  void setEntry(uint32_t cx, int i, int mps) {
    if (cx < table_.size()) table_[cx] = static_cast<uint8_t>((i << 1) + mps);
  }
  int contextSize() const { return static_cast<int>(table_.size()); }
  uint8_t entry(uint32_t cx) const { return cx < table_.size() ? table_[cx] : 0; }

 private:
  friend class ArithDecoder;
  std::vector<uint8_t> table_;
};

// The MQ binary arithmetic decoder shared by the JBIG2 and JPEG 2000 decoders. It never
// fails: past the end of its data (or of a byte-limited segment) it is fed 0xFF bytes.
class ArithDecoder {
 public:
  ArithDecoder() = default;
  ~ArithDecoder() { cleanup(); }
  ArithDecoder(const ArithDecoder&) = delete;
  ArithDecoder& operator=(const ArithDecoder&) = delete;

  // Reads str (not owned) without a byte limit.
  void setStream(PdfStream* str) {
    str_ = str;
    dataLen_ = 0;
    limitStream_ = false;
  }
  // Reads a byte-limited segment of dataLen bytes from str.
  void setStream(PdfStream* str, int dataLen) {
    str_ = str;
    dataLen_ = dataLen;
    limitStream_ = true;
  }
  void resetByteCounter() { nBytesRead_ = 0; }
  int getByteCounter() const { return nBytesRead_; }
  // Whether decoding since start has gone on for more than kMaxMadeUpBytes bytes past the
  // end of the code data (a marker or the end of the input): the decisions left are
  // made up, and a region of billions of pixels over a few bytes would take minutes.
  bool exhausted() const { return madeUpBytes_ > kMaxMadeUpBytes; }

  void start();
  // Goes on with the same code stream in a new byte-limited segment.
  void restart(int dataLen);
  // Skips what is left of a byte-limited segment.
  void cleanup();

  int decodeBit(uint32_t cx, ArithDecoderStats* stats);
  // Integer decoding with a 512-context table; false for the out-of-band value.
  bool decodeInt(int* x, ArithDecoderStats* stats);
  // Symbol-ID decoding of codeLen bits with a table of 2^codeLen contexts.
  uint32_t decodeIaid(uint32_t codeLen, ArithDecoderStats* stats);

  // How far below zero dataLen goes as bytes are made up past a segment.
  static constexpr int kMaxMadeUpBytes = 64;

  // For tests: the registers and the segment state.
  uint32_t c() const { return c_; }
  uint32_t a() const { return a_; }
  int ct() const { return ct_; }
  int dataLen() const { return dataLen_; }

 private:
  uint32_t readByte();
  void byteIn();
  int decodeIntBit(ArithDecoderStats* stats);

  uint32_t b_ = 0;
  uint32_t b1_ = 0;
  uint32_t c_ = 0;
  uint32_t a_ = 0;
  int ct_ = 0;
  uint32_t prev_ = 0;
  PdfStream* str_ = nullptr;
  int nBytesRead_ = 0;
  int madeUpBytes_ = 0;
  int dataLen_ = 0;
  bool limitStream_ = false;
  // The last byte read that was not made up.
  uint32_t lastReal_ = 0;
};

inline int ArithDecoder::decodeBit(uint32_t cx, ArithDecoderStats* stats) {
  if (cx >= stats->table_.size()) return 0;
  uint8_t& e = stats->table_[cx];
  const uint32_t i = e >> 1;
  const int mps = e & 1;
  const uint32_t q = mq::kQe[i];
  a_ -= q;
  int bit;
  if (c_ < a_) {
    if (a_ & 0x80000000u) return mps;
    if (a_ < q) {
      bit = 1 - mps;
      e = static_cast<uint8_t>((mq::kNlps[i] << 1) | (mq::kSwitch[i] ? 1 - mps : mps));
    } else {
      bit = mps;
      e = static_cast<uint8_t>((mq::kNmps[i] << 1) | mps);
    }
  } else {
    c_ -= a_;
    if (a_ < q) {
      bit = mps;
      e = static_cast<uint8_t>((mq::kNmps[i] << 1) | mps);
    } else {
      bit = 1 - mps;
      e = static_cast<uint8_t>((mq::kNlps[i] << 1) | (mq::kSwitch[i] ? 1 - mps : mps));
    }
    a_ = q;
  }
  do {
    if (ct_ == 0) byteIn();
    a_ <<= 1;
    c_ <<= 1;
    --ct_;
  } while (!(a_ & 0x80000000u));
  return bit;
}

}  // namespace paxodor
