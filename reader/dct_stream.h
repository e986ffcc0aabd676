#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "reader/pdf_stream.h"

namespace paxodor {

// DCTDecode: a JPEG decoder for 8-bit baseline, extended sequential and progressive
// Huffman-coded images with 1 to 4 components. The output is one row after another, the
// components of each pixel interleaved, after the YCbCr (or YCCK) colour transform when
// one applies. Subsampled components are enlarged by repeating their samples.
//
// A sequential image whose first scan holds every component is decoded one MCU row at a
// time as it is read. Any other image (progressive, or one scan per component) is decoded
// into a coefficient store at rewind; its samples are made one MCU row at a time as read.
// Malformed data end the output quietly (see dct_stream.cpp for how each case ends).
class DctDecodeStream : public DecodingStream {
 public:
  DctDecodeStream(std::unique_ptr<PdfStream> source, int colorTransform);
  ~DctDecodeStream() override;

  StreamKind kind() const override { return kStreamDct; }
  void rewind() override;
  void close() override;
  int readChar() override;
  int peekChar() override;
  int readBlock(uint8_t* buffer, int n) override;
  std::unique_ptr<ByteString> postScriptFilter(int level, const char* indent) override;
  bool isBinaryData(bool) override { return source_->isBinaryData(true); }
  // The "ColorTransform" parameter the stream was built with (-1 when absent).
  int colorTransform() const { return colorTransformParam_; }

  // A Huffman table in canonical form, with a look-up table for the short codes.
  static constexpr int kLookupBits = 9;
  struct HuffmanTable {
    std::array<uint8_t, 256> symbols{};
    std::array<int32_t, 17> maxCode{};  // per length: the last code, below the first if none
    std::array<int32_t, 17> offset{};   // per length: symbol index minus code
    // (length << 8) | symbol for the codes of at most kLookupBits bits, by their leading
    // bits; 0 where a longer code (or none) starts.
    std::array<uint16_t, 1 << kLookupBits> lookup{};
  };

 private:
  struct Component {
    int id = 0;
    int h = 1;  // sampling factors
    int v = 1;
    int quant = 0;
    int prevDc = 0;
    // Selectors of the current scan (0..15 as read; checked where used).
    int dcTable = 0;
    int acTable = 0;
    bool inScan = false;
    int blocksAcross = 0;  // of the whole MCU grid
    int blocksDown = 0;
  };
  struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
  };

  // Buffered input from the source; peek(1) looks one byte further.
  class Input {
   public:
    void reset(PdfStream* source);
    int get() { return pos_ < end_ ? buffer_[pos_++] : slowGet(); }
    int peek(size_t k) { return end_ - pos_ > k ? buffer_[pos_ + k] : slowPeek(k); }
    void skip(size_t n);

   private:
    int slowGet();
    int slowPeek(size_t k);
    bool fill(size_t need);
    PdfStream* source_ = nullptr;
    std::array<uint8_t, 4096> buffer_{};
    size_t pos_ = 0;
    size_t end_ = 0;
    bool ended_ = false;
  };

  // Header and marker segments.
  bool readHeader();
  int readMarker();
  int read16();
  bool skipBytes(int n);
  bool readFrame(bool progressive);
  bool readHuffmanTables();
  bool readQuantTables();
  bool readAdobe(int length);
  bool readScanHeader();
  void decideColorTransform();
  bool setUpGeometry();

  // Entropy-coded data.
  void fillBits();
  int getBits(int n);
  int receiveExtend(int s);
  int decodeSymbol(const HuffmanTable& table);
  void restart();
  bool beforeUnit();
  bool decodeSequential(int32_t* block, Component& c);
  bool decodeProgressive(int32_t* block, uint64_t* mask, Component& c);
  bool tablesUsable(const Component& c) const;

  // Frame (coefficient store) images.
  bool decodeFrame();
  void decodeScanIntoStore();
  bool decodeStoredBlock(Component& c, int bx, int by);

  // Output.
  bool decodeStreamedMcuRow();
  void transformStoredMcuRow();
  void idctIntoPlane(const int32_t* block, int c, int bx, int by);
  void emitRow(int r);
  bool nextRow();

  int colorTransformParam_;
  Input in_;

  bool progressive_ = false;
  bool frameSeen_ = false;
  bool interleaved_ = false;
  bool frameMode_ = false;  // decoded into the coefficient store
  bool ended_ = true;
  int width_ = 0;
  int height_ = 0;
  int numComps_ = 0;
  int hMax_ = 1;
  int vMax_ = 1;
  int mcuWidth_ = 8;
  int mcuHeight_ = 8;
  int mcusAcross_ = 0;
  int mcusDown_ = 0;
  std::array<Component, 4> comps_{};
  int scanComps_ = 0;
  int specStart_ = 0;
  int specEnd_ = 63;
  int approxHigh_ = 0;
  int approxLow_ = 0;
  std::array<uint64_t, 64> bandFrom_{};  // natural-order bits of zigzag positions k..end
  int transform_ = -1;
  bool jfif_ = false;
  bool adobe_ = false;
  int restartInterval_ = 0;

  std::array<std::array<uint16_t, 64>, 4> quant_{};
  std::array<HuffmanTable, 4> dcTables_{};
  std::array<HuffmanTable, 4> acTables_{};

  // Coefficients (64 per block, natural order) and a mask of the nonzero ones per block.
  std::array<std::unique_ptr<int32_t, FreeDeleter>, 4> coefficients_;
  std::array<std::unique_ptr<uint64_t, FreeDeleter>, 4> masks_;

  // Samples of the current MCU row per component at its own resolution, the column of
  // each output pixel in them, and the output row being read.
  std::array<std::unique_ptr<uint8_t[]>, 4> planes_;
  std::array<std::vector<int32_t>, 4> columnMap_;
  std::unique_ptr<uint8_t[]> rows_;
  int mcuRow_ = 0;     // the next MCU row to decode
  int rowInMcu_ = 0;   // the next row of the current MCU row to read
  int rowsInMcu_ = 0;  // rows of the current MCU row inside the image

  int restartCount_ = 0;
  int nextRestart_ = 0xD0;
  int eobRun_ = 0;
  uint64_t bits_ = 0;  // most significant bit first
  int bitCount_ = 0;
  bool bitsEnded_ = false;  // a marker or the end of the source stops the entropy data
};

}  // namespace paxodor
