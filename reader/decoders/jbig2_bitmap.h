#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace paxodor {

enum Jbig2SegmentType {
  kJbig2SegBitmap = 0,
  kJbig2SegSymbolDict = 1,
  kJbig2SegPatternDict = 2,
  kJbig2SegCodeTable = 3
};

// A segment that later segments may refer to by its number.
class Jbig2Segment {
 public:
  explicit Jbig2Segment(uint32_t number) : number(number) {}
  virtual ~Jbig2Segment() = default;
  virtual Jbig2SegmentType type() const = 0;

  uint32_t number;
};

struct Jbig2PixelCursor {
  const uint8_t* bytePtr = nullptr;
  int shift = 0;
  int x = 0;
};

// A one-bit image, rows top to bottom, leftmost pixel in the most significant bit, 1 for
// black. One zero byte follows the last row so that byte-wise combination may read one
// byte past a row.
class Jbig2Bitmap : public Jbig2Segment {
 public:
  // Whether a bitmap of this size may exist at all.
  static bool sizeValid(int64_t width, int64_t height);
  // Bytes a bitmap of a valid size occupies.
  static uint64_t byteSize(int64_t width, int64_t height) {
    return static_cast<uint64_t>((width + 7) >> 3) * static_cast<uint64_t>(height) + 1;
  }

  // The size must be valid; the pixels are left for the caller to fill.
  Jbig2Bitmap(uint32_t number, int width, int height);
  Jbig2Bitmap(uint32_t number, const Jbig2Bitmap& other);
  Jbig2SegmentType type() const override { return kJbig2SegBitmap; }

  int width() const { return width_; }
  int height() const { return height_; }
  int lineBytes() const { return lineBytes_; }
  uint8_t* data() { return data_.data(); }
  const uint8_t* data() const { return data_.data(); }

  void fillZero();
  void fillOne();
  void copyRow(int yDest, int ySrc);
  void setPixel(int x, int y) {
    data_[static_cast<size_t>(y) * lineBytes_ + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
  }
  void clearPixel(int x, int y) {
    data_[static_cast<size_t>(y) * lineBytes_ + (x >> 3)] &=
        static_cast<uint8_t>(~(0x80 >> (x & 7)));
  }
  // Takes 64-bit positions so that offsets from a file cannot overflow on the way in.
  int getPixel(int64_t x, int64_t y) const {
    if (x < 0 || x >= width_ || y < 0 || y >= height_) return 0;
    return (data_[static_cast<size_t>(y) * lineBytes_ + static_cast<size_t>(x >> 3)] >>
            (7 - (x & 7))) &
           1;
  }
  std::unique_ptr<Jbig2Bitmap> extract(int x, int y, int w, int h) const;
  void growTo(int newHeight, int pixel);
  void startCursor(Jbig2PixelCursor* cursor, int x, int y) const;
  int nextPixel(Jbig2PixelCursor* cursor) const;
  void compose(const Jbig2Bitmap& src, int x, int y, int op);

 private:
  int width_;
  int height_;
  int lineBytes_;
  std::vector<uint8_t> data_;
};

}  // namespace paxodor
