#include "reader/decoders/jbig2_halftone.h"

#include <algorithm>
#include <bit>

#include "reader/decoders/jbig2_stream.h"

namespace paxodor {

namespace {

// Heap bytes one pattern costs beyond its pixels (the bitmap object, its buffer's
// bookkeeping and its slot in the dictionary), so that many tiny patterns are bounded too.
constexpr uint64_t kPatternOverhead = 96;

}  // namespace

void Jbig2Stream::handlePatternDictionary(uint32_t number, uint32_t dataLength) {
  uint32_t flags, patternWidth, patternHeight, grayMax;
  if (!getU8(&flags) || !getU8(&patternWidth) || !getU8(&patternHeight) || !getU32(&grayMax)) {
    report("Unexpected EOF in JBIG2 stream");
    return;
  }
  const bool mmr = flags & 1;
  const int templ = static_cast<int>((flags >> 1) & 3);
  const uint64_t count = uint64_t{grayMax} + 1;
  const uint64_t collectiveWidth = count * patternWidth;
  // Checked before the decoder starts, so that a refused dictionary reads no data.
  if (!Jbig2Bitmap::sizeValid(static_cast<int64_t>(collectiveWidth), patternHeight) ||
      collectiveWidth * patternHeight > maxPixels_ ||
      count * (kPatternOverhead + Jbig2Bitmap::byteSize(patternWidth, patternHeight)) >
          maxPixels_ / 8) {
    report("JBIG2 bitmap size is out of range");
    return;
  }
  if (!mmr) {
    prepareGenericContexts(templ, nullptr);
    arith_.start();
  }
  const int atx[4] = {-static_cast<int>(patternWidth), -3, 2, -2};
  const int aty[4] = {0, -1, -2, -2};
  std::unique_ptr<Jbig2Bitmap> collective =
      decodeGenericBitmap(mmr, static_cast<int>(collectiveWidth), static_cast<int>(patternHeight),
                          templ, false, false, nullptr, atx, aty, int64_t{dataLength} - 7);
  if (!collective) return;
  // Cutting the patterns out costs as much again as decoding them.
  if (!charge(collectiveWidth * patternHeight)) {
    report("Too much work in JBIG2 stream");
    return;
  }
  auto dict = std::make_unique<Jbig2PatternDict>(number, static_cast<uint32_t>(count));
  for (uint32_t i = 0; i < dict->size; ++i)
    dict->bitmaps[i] =
        collective->extract(static_cast<int>(i * patternWidth), 0, static_cast<int>(patternWidth),
                            static_cast<int>(patternHeight));
  keepSegment(std::move(dict));
}

void Jbig2Stream::handleHalftoneRegion(uint32_t number, bool immediate,
                                       const std::vector<uint32_t>& referred) {
  RegionInfo info;
  uint32_t flags, gridWidth, gridHeight, gridXBits, gridYBits, stepX, stepY;
  if (!readRegionInfo(&info) || !getU8(&flags) || !getU32(&gridWidth) || !getU32(&gridHeight) ||
      !getU32(&gridXBits) || !getU32(&gridYBits) || !getU16(&stepX) || !getU16(&stepY)) {
    report("Unexpected EOF in JBIG2 stream");
    return;
  }
  const bool mmr = flags & 1;
  const int templ = static_cast<int>((flags >> 1) & 3);
  const bool enableSkip = (flags >> 3) & 1;
  const int combOp = static_cast<int>((flags >> 4) & 7);
  const bool defPixel = (flags >> 7) & 1;
  if (info.width == 0 || info.height == 0 || info.width >= 0x7FFFFFFFu / info.height) {
    report("Bad bitmap size in JBIG2 halftone segment");
    return;
  }
  // The grey image holds 32 bits per cell: it may take no more memory than the largest
  // bitmap allowed.
  const uint64_t cells = uint64_t{gridWidth} * gridHeight;
  if (gridHeight == 0 || gridWidth >= 0x7FFFFFFFu / gridHeight || cells > maxPixels_ / 32) {
    report("Bad grid size in JBIG2 halftone segment");
    return;
  }
  Jbig2Segment* s = referred.size() == 1 ? lookupSegment(referred[0]) : nullptr;
  if (!s || s->type() != kJbig2SegPatternDict) {
    report("Bad symbol dictionary reference in JBIG2 halftone segment");
    return;
  }
  const Jbig2PatternDict& dict = *static_cast<Jbig2PatternDict*>(s);
  const int bitsPerValue = dict.size > 1 ? std::bit_width(dict.size - 1) : 0;
  // Each plane is decoded pixel by pixel over the whole grid; a few bytes of header must
  // not ask for minutes of it.
  if (cells * static_cast<uint64_t>(bitsPerValue) > maxPixels_ / 16) {
    report("Bad grid size in JBIG2 halftone segment");
    return;
  }
  const int patternWidth = dict.bitmaps[0]->width();
  const int patternHeight = dict.bitmaps[0]->height();

  std::unique_ptr<Jbig2Bitmap> region = newBitmap(info.width, info.height);
  if (!region) return;
  if (!charge(cells)) {
    report("Too much work in JBIG2 stream");
    return;
  }
  region->number = number;
  if (defPixel) region->fillOne();
  // With no planes there are no coded data; starting the decoder would take bytes of the
  // next segment.
  if (!mmr && bitsPerValue > 0) {
    prepareGenericContexts(templ, nullptr);
    arith_.start();
  }

  // A grid without columns has no cells, however many rows it declares.
  const uint32_t gridRows = gridWidth ? gridHeight : 0;
  // Grid positions are in 1/256 pixel; the sums wrap in 32 bits.
  const auto cellX = [&](uint32_t m, uint32_t n) {
    return static_cast<int32_t>(gridXBits + m * stepY + n * stepX) >> 8;
  };
  const auto cellY = [&](uint32_t m, uint32_t n) {
    return static_cast<int32_t>(gridYBits + m * stepX - n * stepY) >> 8;
  };

  std::unique_ptr<Jbig2Bitmap> skip;
  if (enableSkip) {
    skip = newBitmap(gridWidth, gridHeight);
    if (!skip) return;
    // Whole pixels are compared: a cell that shows even one column or row of its pattern
    // is coded by the encoder and must be decoded.
    for (uint32_t m = 0; m < gridRows; ++m)
      for (uint32_t n = 0; n < gridWidth; ++n) {
        const int64_t x = cellX(m, n), y = cellY(m, n);
        if (x + patternWidth <= 0 || x >= info.width || y + patternHeight <= 0 || y >= info.height)
          skip->setPixel(static_cast<int>(n), static_cast<int>(m));
      }
  }

  std::vector<uint32_t> gray(cells, 0);
  const int atx[4] = {templ <= 1 ? 3 : 2, -3, 2, -2};
  const int aty[4] = {-1, -1, -2, -2};
  for (int plane = 0; plane < bitsPerValue; ++plane) {
    std::unique_ptr<Jbig2Bitmap> bits =
        decodeGenericBitmap(mmr, static_cast<int>(gridWidth), static_cast<int>(gridHeight), templ,
                            false, enableSkip, skip.get(), atx, aty, -1);
    if (!bits) return;
    // Planes are Gray-coded: each bit is the plane's bit XOR the bit above it.
    size_t i = 0;
    for (uint32_t m = 0; m < gridRows; ++m)
      for (uint32_t n = 0; n < gridWidth; ++n, ++i)
        gray[i] = (gray[i] << 1) | (static_cast<uint32_t>(bits->getPixel(n, m)) ^ (gray[i] & 1));
  }

  size_t i = 0;
  for (uint32_t m = 0; m < gridRows; ++m)
    for (uint32_t n = 0; n < gridWidth; ++n, ++i) {
      // A value past the last pattern (a pattern count that is no power of two) draws
      // nothing.
      if ((skip && skip->getPixel(n, m)) || gray[i] >= dict.size) continue;
      const int x = cellX(m, n), y = cellY(m, n);
      const int64_t w = std::min<int64_t>(int64_t{x} + patternWidth, info.width) - std::max(x, 0);
      const int64_t h = std::min<int64_t>(int64_t{y} + patternHeight, info.height) - std::max(y, 0);
      if (w <= 0 || h <= 0) continue;
      if (!charge(static_cast<uint64_t>(w * h))) {
        report("Too much work in JBIG2 stream");
        return;
      }
      region->compose(*dict.bitmaps[gray[i]], x, y, combOp);
    }

  if (immediate) {
    drawRegion(*region, info);
  } else {
    keepSegment(std::move(region));
  }
}

}  // namespace paxodor
