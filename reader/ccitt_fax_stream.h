#pragma once

#include <memory>

#include "reader/pdf_stream.h"

namespace paxodor {

struct CcittFaxParams {
  int k = 0;
  bool endOfLine = false;
  bool encodedByteAlign = false;
  int columns = 1728;
  int rows = 0;
  bool endOfBlock = true;
  bool blackIs1 = false;
};

// CCITTFaxDecode (Group 3 and Group 4 bi-level images): not decoded yet, reads as empty.
class CcittFaxDecodeStream : public DecodingStream {
 public:
  CcittFaxDecodeStream(std::unique_ptr<PdfStream> source, const CcittFaxParams& params)
      : DecodingStream(std::move(source)), params_(params) {}
  StreamKind kind() const override { return kStreamCcittFax; }
  void rewind() override { source_->rewind(); }
  int readChar() override { return -1; }
  int peekChar() override { return -1; }
  int readBlock(uint8_t*, int) override { return 0; }
  bool isBinaryData(bool) override { return source_->isBinaryData(true); }
  const CcittFaxParams& params() const { return params_; }

 private:
  CcittFaxParams params_;
};

}  // namespace paxodor
