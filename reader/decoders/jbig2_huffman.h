#pragma once

#include <cstdint>
#include <vector>

#include "reader/decoders/jbig2_bitmap.h"
#include "reader/pdf_stream.h"

namespace paxodor {

// Markers in Jbig2HuffmanLine::rangeLen.
inline constexpr int32_t kJbig2HuffEnd = -1;
inline constexpr int32_t kJbig2HuffOob = -2;
// 32 extra bits subtracted from rangeLow.
inline constexpr int32_t kJbig2HuffLower = -3;

// One line of a code table. Tables end with a kJbig2HuffEnd line and are sorted by
// prefix length, because decoding extends the code one bit per line it tries.
struct Jbig2HuffmanLine {
  int32_t rangeLow;
  uint32_t prefixLen;
  int32_t rangeLen;
  uint32_t prefix;
};

// The standard tables B.1 to B.15 (n = 1..15), with their prefixes assigned.
const Jbig2HuffmanLine* jbig2StandardTable(int n);

// A user code table, kept as a segment that text regions and dictionaries refer to.
class Jbig2CodeTable : public Jbig2Segment {
 public:
  Jbig2CodeTable(uint32_t number, std::vector<Jbig2HuffmanLine> lines)
      : Jbig2Segment(number), table(std::move(lines)) {}
  Jbig2SegmentType type() const override { return kJbig2SegCodeTable; }

  std::vector<Jbig2HuffmanLine> table;
};

// The Huffman bit reader of a JBIG2 stream. Past the end of the data every bit is 1.
class Jbig2HuffmanDecoder {
 public:
  Jbig2HuffmanDecoder() { reset(); }

  void setStream(PdfStream* source) { source_ = source; }
  // The next read starts at a byte boundary; byteCount is kept.
  void reset() {
    bitBuffer_ = 0;
    bitCount_ = 0;
  }
  uint32_t readBit();
  uint32_t readBits(uint32_t n);
  // False for the out-of-band value and for a code that matches no line.
  bool decodeValue(int32_t* out, const Jbig2HuffmanLine* table);
  // Sorts the first n lines by prefix length (stably), drops those without a code, moves
  // the end line (line n) up behind them and assigns the canonical prefixes.
  static void assignPrefixes(Jbig2HuffmanLine* table, size_t n);

  int64_t byteCount = 0;  // bytes read since the segment reader last cleared it
  // Table lines tried by decodeValue: long symbol-ID tables make decoding costly.
  uint64_t linesTried = 0;

 private:
  int nextByte();

  PdfStream* source_ = nullptr;
  int32_t bitBuffer_ = 0;
  int bitCount_ = 0;
};

}  // namespace paxodor
