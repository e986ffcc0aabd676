#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "reader/pdf_stream.h"

namespace paxodor {

class PredictedDecodingStream;

// Undoes the PNG (10..15) and TIFF (2) predictors over the raw bytes of a filter: the tag
// through its readRawChar, the row through its raw block reads. The row buffer is allocated at
// reset, not at construction, and a row larger than one stream may allocate fails the stream.
class PixelPredictor {
 public:
  PixelPredictor(PredictedDecodingStream* filter, int predictor, int width, int components,
                 int bits);

  bool isOk() const { return ok_; }
  int readChar();
  int peekChar();
  int readBlock(uint8_t* buffer, int n);
  void reset();

 private:
  bool nextRow();
  void undoTiff();

  PredictedDecodingStream* filter_;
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

// A filter whose output may pass through a pixel predictor (LZW, Flate): reads go
// through the predictor when there is one, which takes the filter's raw bytes.
class PredictedDecodingStream : public DecodingStream {
 public:
  PredictedDecodingStream(std::unique_ptr<PdfStream> source, int predictor, int columns, int colors,
                          int bits);

  int readChar() final { return predictor_ ? predictor_->readChar() : readRawChar(); }
  int peekChar() final { return predictor_ ? predictor_->peekChar() : rawPeekChar(); }
  int readBlock(uint8_t* buffer, int n) final {
    return predictor_ ? predictor_->readBlock(buffer, n) : rawReadBlock(buffer, n);
  }

 protected:
  friend class PixelPredictor;
  virtual int rawPeekChar() = 0;
  virtual int rawReadBlock(uint8_t* buffer, int n) = 0;
  void resetPredictor() {
    if (predictor_) predictor_->reset();
  }

 private:
  std::unique_ptr<PixelPredictor> predictor_;
};

}  // namespace paxodor
