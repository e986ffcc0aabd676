#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "reader/pdf_stream.h"

namespace paxodor {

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
  int dataLen_ = 0;
  bool limitStream_ = false;
};

}  // namespace paxodor
