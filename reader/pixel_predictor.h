#pragma once

#include <cstdint>
#include <vector>

namespace paxodor {

class PdfStream;

// Undoes the PNG (10..15) and TIFF (2) predictors over the raw bytes of a filter, read
// through its readRawChar. The row buffer is allocated at reset, not at construction,
// and a row larger than one stream may allocate fails the stream.
class PixelPredictor {
 public:
  PixelPredictor(PdfStream* filter, int predictor, int width, int components, int bits);

  bool isOk() const { return ok_; }
  int readChar();
  int peekChar();
  int readBlock(uint8_t* buffer, int n);
  void reset();

 private:
  bool nextRow();
  void undoTiff();

  PdfStream* filter_;
  int predictor_;
  int width_ = 0;
  int components_ = 0;
  int bits_ = 0;
  int bytesPerPixel_ = 0;
  int64_t rowLength_ = 0;
  std::vector<uint8_t> row_;
  std::vector<uint8_t> previous_;
  int64_t index_ = 0;
  bool ok_ = false;
  bool failed_ = false;
};

}  // namespace paxodor
