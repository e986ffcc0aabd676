/*
 * Stores a one-bit image as rows of (width + 7) / 8 bytes, with one extra byte after the last row
 * that fills, copies and growth keep at zero. Pixels are read and written singly, through a cursor
 * that walks a row left to right, or a whole bitmap at a time by compose. compose clips a source
 * bitmap to this one at an offset and merges it byte by byte under one of five operators.
 * Constructors expect a size that sizeValid accepts.
 */
#include "reader/decoders/jbig2_bitmap.h"

#include <algorithm>
#include <cstring>

namespace paxodor {

// The width cap keeps width + 7 within int. The height bound keeps lineBytes times height below
// 0x7FFFFFFE, so the buffer with its extra byte fits in a positive int. For example, a width of 17
// (3 bytes a row) allows heights up to 715827881.
bool Jbig2Bitmap::sizeValid(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0 || width > 0x7FFFFFF8) return false;
  const int64_t lineBytes = (width + 7) >> 3;
  return height < 0x7FFFFFFE / lineBytes;
}

Jbig2Bitmap::Jbig2Bitmap(uint32_t number, int width, int height)
    : Jbig2Segment(number),
      width_(width),
      height_(height),
      lineBytes_((width + 7) >> 3),
      data_(static_cast<size_t>(lineBytes_) * static_cast<size_t>(height) + 1, 0) {}

Jbig2Bitmap::Jbig2Bitmap(uint32_t number, const Jbig2Bitmap& other)
    : Jbig2Segment(number),
      width_(other.width_),
      height_(other.height_),
      lineBytes_(other.lineBytes_),
      data_(other.data_) {
  // The byte after the last row is reset to zero whatever the source holds there.
  data_.back() = 0;
}

// The final byte is left out so that it stays zero.
void Jbig2Bitmap::fillZero() { std::fill(data_.begin(), data_.end() - 1, uint8_t{0}); }

void Jbig2Bitmap::fillOne() { std::fill(data_.begin(), data_.end() - 1, uint8_t{0xFF}); }

// Both rows must lie inside the bitmap; the offsets are not checked here.
void Jbig2Bitmap::copyRow(int yDest, int ySrc) {
  std::memcpy(&data_[static_cast<size_t>(yDest) * lineBytes_],
              &data_[static_cast<size_t>(ySrc) * lineBytes_], static_cast<size_t>(lineBytes_));
}

// Source positions outside this bitmap read as 0 through getPixel, so the window may reach past
// its edges. The sums are 64-bit so they cannot overflow.
std::unique_ptr<Jbig2Bitmap> Jbig2Bitmap::extract(int x, int y, int w, int h) const {
  auto out = std::make_unique<Jbig2Bitmap>(0, w, h);
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j)
      if (getPixel(int64_t{x} + j, int64_t{y} + i)) out->setPixel(j, i);
  return out;
}

// The old extra byte becomes the first byte of the new rows, so it is set to the fill before
// resizing; a fresh extra byte is then zeroed. Example: width 8, height 2, growTo(4, 1) makes
// bytes 2 and 3 0xFF and byte 4 zero.
void Jbig2Bitmap::growTo(int newHeight, int pixel) {
  if (newHeight <= height_ || lineBytes_ <= 0 || newHeight >= 0x7FFFFFFE / lineBytes_) return;
  data_.back() = pixel ? 0xFF : 0x00;
  data_.resize(static_cast<size_t>(newHeight) * lineBytes_ + 1, pixel ? 0xFF : 0x00);
  data_.back() = 0;
  height_ = newHeight;
}

// A row outside the bitmap, or a start past the right edge, gives a cursor without a byte pointer,
// for which nextPixel returns 0. A negative x starts at bit 7 of byte 0 and yields zeros until x
// reaches 0.
void Jbig2Bitmap::startCursor(Jbig2PixelCursor* cursor, int x, int y) const {
  if (y < 0 || y >= height_ || x >= width_) {
    *cursor = {};
    return;
  }
  const uint8_t* row = &data_[static_cast<size_t>(y) * lineBytes_];
  if (x < 0) {
    *cursor = {row, 7, x};
  } else {
    *cursor = {row + (x >> 3), 7 - (x & 7), x};
  }
}

int Jbig2Bitmap::nextPixel(Jbig2PixelCursor* cursor) const {
  if (!cursor->bytePtr) return 0;
  if (cursor->x < 0) {
    ++cursor->x;
    return 0;
  }
  const int bit = (*cursor->bytePtr >> cursor->shift) & 1;
  // After the last column the pointer is dropped, so later calls return 0 rather than read the
  // next row.
  if (++cursor->x == width_) {
    cursor->bytePtr = nullptr;
  } else if (cursor->shift == 0) {
    cursor->shift = 7;
    ++cursor->bytePtr;
  } else {
    --cursor->shift;
  }
  return bit;
}

namespace {

uint8_t combine(uint8_t d, uint8_t s, int op) {
  switch (op) {
    case 0:
      return d | s;
    case 1:
      return d & s;
    case 2:
      return d ^ s;
    case 3:
      return static_cast<uint8_t>(~(d ^ s));
    default:
      return s;
  }
}

}  // namespace

// Rows and columns are clipped to the overlap in 64 bits. Any op outside 0 to 4 leaves the bitmap
// unchanged.
void Jbig2Bitmap::compose(const Jbig2Bitmap& src, int x, int y, int op) {
  if (y == INT32_MIN || op < 0 || op > 4) return;
  const int64_t rowFirst = std::max<int64_t>(0, -int64_t{y});
  const int64_t rowEnd = std::min<int64_t>(src.height_, int64_t{height_} - y);
  const int64_t colFirst = std::max<int64_t>(0, x);
  const int64_t colEnd = std::min<int64_t>(int64_t{x} + src.width_, width_);
  if (rowFirst >= rowEnd || colFirst >= colEnd) return;
  const int64_t byteFirst = colFirst >> 3, byteLast = (colEnd - 1) >> 3;
  // Example: colFirst 3 gives 0x1F, and colEnd - 1 = 10 gives 0xFF00 >> 3 = 0x1FE0, kept as 0xE0
  // (columns 8 to 10).
  const uint8_t firstMask = static_cast<uint8_t>(0xFF >> (colFirst & 7));
  const uint8_t lastMask = static_cast<uint8_t>(0xFF00 >> (((colEnd - 1) & 7) + 1));
  // Source bit of destination column c is source column c - x; with x = 8q + r the
  // destination byte b takes bits from source bytes b - q - 1 and b - q.
  const int64_t q = (int64_t{x} - (x & 7)) / 8;
  const int r = x & 7;
  for (int64_t i = rowFirst; i < rowEnd; ++i) {
    const uint8_t* s = &src.data_[static_cast<size_t>(i) * src.lineBytes_];
    uint8_t* d = &data_[static_cast<size_t>(y + i) * lineBytes_];
    for (int64_t b = byteFirst; b <= byteLast; ++b) {
      const int64_t hi = b - q - 1, lo = b - q;
      // Source bytes outside the row count as zero, so partial bytes at either end of the source
      // bring in no stray bits.
      const unsigned prev = (hi >= 0 && hi < src.lineBytes_) ? s[hi] : 0;
      const unsigned next = (lo >= 0 && lo < src.lineBytes_) ? s[lo] : 0;
      const uint8_t bits = static_cast<uint8_t>(((prev << 8) | next) >> r);
      uint8_t mask = 0xFF;
      if (b == byteFirst) mask &= firstMask;
      if (b == byteLast) mask &= lastMask;
      const uint8_t v = combine(d[b], bits, op);
      d[b] = static_cast<uint8_t>((d[b] & ~mask) | (v & mask));
    }
  }
}

}  // namespace paxodor
