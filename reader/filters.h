/*
 * Declares PDF stream filters that each own the stream they decode and pull bytes from it on
 * demand: ASCII hex, ASCII85, LZW and run-length decoders, plus placeholder streams for image
 * codecs. LZW alone derives from PredictedDecodingStream and supplies raw reads, so a predictor
 * given in the parameters can apply to its output. isBinaryData asks the source, passing false
 * from the two text decoders and true from the others.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "reader/ccitt_fax_stream.h"
#include "reader/dct_stream.h"
#include "reader/pdf_stream.h"
#include "reader/pixel_predictor.h"

namespace paxodor {

class AsciiHexDecodeStream : public DecodingStream {
 public:
  explicit AsciiHexDecodeStream(std::unique_ptr<PdfStream> source)
      : DecodingStream(std::move(source)) {}
  StreamKind kind() const override { return kStreamAsciiHex; }
  void rewind() override;
  int readChar() override;
  int peekChar() override;
  bool isBinaryData(bool) override { return source_->isBinaryData(false); }

 private:
  int buffered_ = -1;
  bool end_ = false;
};

class Ascii85DecodeStream : public DecodingStream {
 public:
  explicit Ascii85DecodeStream(std::unique_ptr<PdfStream> source)
      : DecodingStream(std::move(source)) {}
  StreamKind kind() const override { return kStreamAscii85; }
  void rewind() override;
  int readChar() override;
  int peekChar() override;
  bool isBinaryData(bool) override { return source_->isBinaryData(false); }

 private:
  int nextNonWhite();
  int input_[5] = {};
  uint8_t output_[4] = {};
  int index_ = 0;
  int count_ = 0;
  bool end_ = false;
};

class LzwDecodeStream : public PredictedDecodingStream {
 public:
  LzwDecodeStream(std::unique_ptr<PdfStream> source, int predictor, int columns, int colors,
                  int bits, int earlyChange);
  StreamKind kind() const override { return kStreamLzw; }
  void rewind() override;
  int readRawChar() override;
  bool isBinaryData(bool) override { return source_->isBinaryData(true); }

 private:
  // Room for codes 0 through 4096; sequence_ uses the same bound for one decoded string.
  static constexpr int kTableSize = 4097;
  int rawPeekChar() override;
  int rawReadBlock(uint8_t* buffer, int n) override;
  bool processNextCode();
  void clearTable();
  int getCode();

  // A string is kept as the code of its prefix (head), its last byte (tail) and its total length,
  // so it is rebuilt by following head links back to a single byte.
  struct Entry {
    int length;
    int head;
    uint8_t tail;
  };
  int earlyChange_;
  bool end_ = false;
  uint32_t inputBuffer_ = 0;
  int inputBits_ = 0;
  Entry table_[kTableSize] = {};
  // Codes 256 (clear) and 257 (end of data) are reserved, so new entries start at 258 and codes
  // start 9 bits wide.
  int nextCode_ = 258;
  int nextBits_ = 9;
  int previousCode_ = 0;
  uint8_t newChar_ = 0;
  uint8_t sequence_[kTableSize] = {};
  int sequenceLength_ = 0;
  int sequenceIndex_ = 0;
  bool first_ = true;
};

class RunLengthDecodeStream : public DecodingStream {
 public:
  explicit RunLengthDecodeStream(std::unique_ptr<PdfStream> source)
      : DecodingStream(std::move(source)) {}
  StreamKind kind() const override { return kStreamRunLength; }
  void rewind() override;
  int readChar() override { return (next_ < end_ || fill()) ? buffer_[next_++] : -1; }
  int peekChar() override { return (next_ < end_ || fill()) ? buffer_[next_] : -1; }
  int readBlock(uint8_t* buffer, int n) override;
  bool isBinaryData(bool) override { return source_->isBinaryData(true); }

 private:
  bool fill();
  // Holds one decoded run at a time, since a run-length record yields at most 128 bytes; next_ to
  // end_ is the part not yet read.
  uint8_t buffer_[128] = {};
  int next_ = 0;
  int end_ = 0;
  bool eof_ = false;
};

// An image filter whose decoder is not built yet: it keeps its kind and parameters and
// reads as empty.
class PendingImageStream : public DecodingStream {
 public:
  PendingImageStream(std::unique_ptr<PdfStream> source, StreamKind kind)
      : DecodingStream(std::move(source)), kind_(kind) {}
  StreamKind kind() const override { return kind_; }
  void rewind() override { source_->rewind(); }
  int readChar() override { return -1; }
  int peekChar() override { return -1; }
  int readBlock(uint8_t*, int) override { return 0; }
  bool isBinaryData(bool) override { return source_->isBinaryData(true); }

 private:
  StreamKind kind_;
};

class PendingJbig2Stream : public PendingImageStream {
 public:
  // The globals parameter is kept as an unresolved PdfObject for a later decoder; reads still give
  // no data.
  PendingJbig2Stream(std::unique_ptr<PdfStream> source, PdfObject globals)
      : PendingImageStream(std::move(source), kStreamJbig2), globals_(std::move(globals)) {}
  const PdfObject& globals() const { return globals_; }

 private:
  PdfObject globals_;
};

}  // namespace paxodor
