#pragma once

#include <cstdint>

#include "reader/decoders/jbig2_bitmap.h"
#include "reader/pdf_stream.h"

namespace paxodor {

// Bit reader of MMR-coded JBIG2 bitmaps (T.6 without EOL codes between rows). The end of
// the data reads as 0xFF bytes.
class Jbig2MmrDecoder {
 public:
  Jbig2MmrDecoder() { reset(); }

  void setStream(PdfStream* source) { source_ = source; }
  void reset() {
    bitBuffer_ = 0;
    bitCount_ = 0;
    bytesRead_ = 0;
  }
  // Pass 0, horizontal 1, V0 2, VR1 3, VL1 4, VR2 5, VL2 6, VR3 7, VL3 8; -1 when the next
  // bits are no mode code (they are left unread).
  int decodeMode();
  int decodeWhiteRun() { return decodeRun(false); }
  int decodeBlackRun() { return decodeRun(true); }
  uint32_t peek24Bits();
  void skipToByte(int64_t length);

  // Fills a zeroed bitmap from MMR data occupying mmrDataLength bytes, or, when that is
  // negative, ending with an EOFB.
  void decodeBitmap(Jbig2Bitmap* bitmap, int64_t mmrDataLength);

  int64_t bytesRead() const { return bytesRead_; }
  int64_t byteCount = 0;  // bytes read since the segment reader last cleared it

 private:
  void shiftInByte();
  int decodeRun(bool black);
  int64_t position() const { return source_ ? source_->tell() : -1; }

  PdfStream* source_ = nullptr;
  uint64_t bitBuffer_ = 0;
  int bitCount_ = 0;
  int64_t bytesRead_ = 0;
};

}  // namespace paxodor
