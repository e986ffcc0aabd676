#pragma once

#include <memory>

#include "reader/pdf_stream.h"

namespace paxodor {

// DCTDecode (JPEG): not decoded yet, reads as empty.
class DctDecodeStream : public DecodingStream {
 public:
  DctDecodeStream(std::unique_ptr<PdfStream> source, int colorTransform)
      : DecodingStream(std::move(source)), colorTransform_(colorTransform) {}
  StreamKind kind() const override { return kStreamDct; }
  void rewind() override { source_->rewind(); }
  int readChar() override { return -1; }
  int peekChar() override { return -1; }
  int readBlock(uint8_t*, int) override { return 0; }
  bool isBinaryData(bool) override { return source_->isBinaryData(true); }
  int colorTransform() const { return colorTransform_; }

 private:
  int colorTransform_;
};

}  // namespace paxodor
