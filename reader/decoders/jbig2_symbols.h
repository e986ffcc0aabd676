#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "reader/decoders/jbig2_bitmap.h"
#include "reader/decoders/mq_decoder.h"

namespace paxodor {

// The exported symbols of a symbol-dictionary segment, which text regions and later
// dictionaries refer to.
class Jbig2SymbolDict : public Jbig2Segment {
 public:
  explicit Jbig2SymbolDict(uint32_t number) : Jbig2Segment(number) {}
  Jbig2SegmentType type() const override { return kJbig2SegSymbolDict; }
  uint32_t size() const { return static_cast<uint32_t>(bitmaps.size()); }

  std::vector<std::unique_ptr<Jbig2Bitmap>> bitmaps;
  // The coding contexts as the dictionary left them, when it was asked to retain them.
  std::unique_ptr<ArithDecoderStats> genericContexts;
  std::unique_ptr<ArithDecoderStats> refinementContexts;
};

// Bits of a symbol ID among count symbols: enough for count - 1, and with Huffman coding
// at least one.
inline uint32_t jbig2SymbolCodeLength(uint64_t count, bool huff) {
  if (count <= 1) return huff ? 1 : 0;
  uint32_t bits = 0;
  for (uint64_t v = count - 1; v; v >>= 1) ++bits;
  return bits;
}

}  // namespace paxodor
