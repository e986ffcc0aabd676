#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "reader/decoders/jbig2_bitmap.h"

namespace paxodor {

// The patterns of a pattern dictionary, all of one size, in grey-value order.
class Jbig2PatternDict : public Jbig2Segment {
 public:
  Jbig2PatternDict(uint32_t number, uint32_t size) : Jbig2Segment(number), size(size) {
    bitmaps.resize(size);
  }
  Jbig2SegmentType type() const override { return kJbig2SegPatternDict; }

  uint32_t size;
  std::vector<std::unique_ptr<Jbig2Bitmap>> bitmaps;
};

}  // namespace paxodor
