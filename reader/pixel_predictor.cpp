#include "reader/pixel_predictor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "reader/pdf_stream.h"

namespace paxodor {

PixelPredictor::PixelPredictor(PredictedDecodingStream* filter, int predictor, int width,
                               int components, int bits)
    : filter_(filter), predictor_(predictor) {
  if (width <= 0 || components <= 0 || bits <= 0 || components > 32 || bits > 16 ||
      width >= 2147483647 / components || width * components >= 2147483640 / bits)
    return;
  width_ = width;
  components_ = components;
  bits_ = bits;
  int valuesPerRow = width * components;
  bytesPerPixel_ = (components * bits + 7) / 8;
  rowLength_ = (static_cast<int64_t>(valuesPerRow) * bits + 7) / 8 + bytesPerPixel_;
  index_ = rowLength_;
  ok_ = true;
}

PredictedDecodingStream::PredictedDecodingStream(std::unique_ptr<PdfStream> source, int predictor,
                                                 int columns, int colors, int bits)
    : DecodingStream(std::move(source)) {
  // A predictor whose parameters fail the checks is dropped: the bytes come through as
  // they are, tags included.
  if (predictor != 1) {
    predictor_ = std::make_unique<PixelPredictor>(this, predictor, columns, colors, bits);
    if (!predictor_->isOk()) predictor_.reset();
  }
}

void PixelPredictor::reset() {
  failed_ = 2 * rowLength_ > kMaxStreamAllocation;  // this row and the one above
  if (failed_) {
    row_.clear();
    row_.shrink_to_fit();
    previous_.clear();
    previous_.shrink_to_fit();
  } else {
    row_.assign(static_cast<size_t>(rowLength_), 0);
    previous_.assign(static_cast<size_t>(rowLength_), 0);
  }
  index_ = rowLength_;
}

int PixelPredictor::readChar() {
  if (index_ >= rowLength_ && !nextRow()) return -1;
  return row_[static_cast<size_t>(index_++)];
}

int PixelPredictor::peekChar() {
  if (index_ >= rowLength_ && !nextRow()) return -1;
  return row_[static_cast<size_t>(index_)];
}

int PixelPredictor::readBlock(uint8_t* buffer, int n) {
  int count = 0;
  while (count < n) {
    if (index_ >= rowLength_ && !nextRow()) break;
    int64_t chunk = std::min<int64_t>(n - count, rowLength_ - index_);
    std::memcpy(buffer + count, row_.data() + index_, static_cast<size_t>(chunk));
    index_ += chunk;
    count += static_cast<int>(chunk);
  }
  return count;
}

bool PixelPredictor::nextRow() {
  if (failed_ || row_.empty()) return false;
  int method = predictor_;
  if (predictor_ >= 10) {
    int tag = filter_->readRawChar();
    if (tag < 0) return false;
    method = tag + 10;
  }
  const int bpp = bytesPerPixel_;
  // The up-left neighbour is the previous row's byte, so keep a copy of that row.
  std::memcpy(previous_.data(), row_.data(), row_.size());
  uint8_t* row = row_.data();
  const uint8_t* up = previous_.data();
  // The raw bytes go into the row first and are decoded in place, left to right: each
  // byte is read before it is replaced, and its left neighbour is already decoded. A row
  // cut short by the end of the data keeps the row above in the rest.
  int64_t got = 0;
  while (got < rowLength_ - bpp) {
    const int n = filter_->rawReadBlock(row + bpp + got, static_cast<int>(rowLength_ - bpp - got));
    if (n <= 0) break;
    got += n;
  }
  if (got == 0 && rowLength_ > bpp) return false;
  const int64_t end = bpp + got;
  for (int64_t i = bpp; i < end; ++i) {
    const int c = row[i];
    switch (method) {
      case 11:
        row[i] = static_cast<uint8_t>(row[i - bpp] + c);
        break;
      case 12:
        row[i] = static_cast<uint8_t>(up[i] + c);
        break;
      case 13:
        row[i] = static_cast<uint8_t>(((row[i - bpp] + up[i]) >> 1) + c);
        break;
      case 14: {
        int left = row[i - bpp], above = up[i], upLeft = up[i - bpp];
        int p = left + above - upLeft;
        int pa = std::abs(p - left), pb = std::abs(p - above), pc = std::abs(p - upLeft);
        int pred = (pa <= pb && pa <= pc) ? left : (pb <= pc ? above : upLeft);
        row[i] = static_cast<uint8_t>(pred + c);
        break;
      }
      default:
        row[i] = static_cast<uint8_t>(c);
        break;
    }
  }
  if (predictor_ == 2) undoTiff();
  index_ = bpp;
  return true;
}

void PixelPredictor::undoTiff() {
  uint8_t* data = row_.data() + bytesPerPixel_;
  int64_t samples = static_cast<int64_t>(width_) * components_;
  if (bits_ == 8) {
    for (int64_t i = components_; i < samples; ++i)
      data[i] = static_cast<uint8_t>(data[i] + data[i - components_]);
    return;
  }
  // Samples are bits_ wide, most significant bit first, components interleaved.
  const uint32_t mask = (1u << bits_) - 1;
  uint32_t left[32] = {};
  int64_t bit = 0;
  for (int64_t s = 0; s < samples; ++s, bit += bits_) {
    uint32_t value = 0;
    for (int b = 0; b < bits_; ++b) {
      int64_t at = bit + b;
      value = (value << 1) | ((data[at >> 3] >> (7 - (at & 7))) & 1u);
    }
    int component = static_cast<int>(s % components_);
    value = (value + left[component]) & mask;
    left[component] = value;
    for (int b = bits_ - 1; b >= 0; --b) {
      int64_t at = bit + (bits_ - 1 - b);
      uint8_t m = static_cast<uint8_t>(0x80u >> (at & 7));
      if ((value >> b) & 1u)
        data[at >> 3] |= m;
      else
        data[at >> 3] &= static_cast<uint8_t>(~m);
    }
  }
}

}  // namespace paxodor
