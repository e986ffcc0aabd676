#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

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

// CCITTFaxDecode: T.4 (Group 3, one- and two-dimensional) and T.6 (Group 4) bi-level
// images, decoded a row at a time into rows of 1 bit per pixel, most significant bit
// first, each padded to a whole byte. Damaged data never stop the reader: a bad run code
// costs one bit and one pixel, a bad mode code ends the image with its row filled, and
// with EOL codes present the decoder resynchronises on the next one after a bad row.
class CcittFaxDecodeStream : public DecodingStream {
 public:
  CcittFaxDecodeStream(std::unique_ptr<PdfStream> source, const CcittFaxParams& params);

  StreamKind kind() const override { return kStreamCcittFax; }
  void rewind() override;
  int readChar() override { return (windowNext_ < windowEnd_ || nextRow()) ? *windowNext_++ : -1; }
  int peekChar() override { return (windowNext_ < windowEnd_ || nextRow()) ? *windowNext_ : -1; }
  int readBlock(uint8_t* buffer, int n) override;
  bool isBinaryData(bool) override { return source_->isBinaryData(true); }
  const CcittFaxParams& params() const { return params_; }

  // Wider images read as empty: the two change lists and the row take about 8 bytes per
  // column, and a tiny file may name any width.
  static int64_t lineMemory(int64_t columns) { return (2 * columns + 4) * 4 + (columns + 7) / 8; }

  struct Code {
    int16_t length;  // 0: no code
    int16_t value;
  };
  // One-step lookup tables of the T.4 run codes and T.6 mode codes: every index that
  // starts with a code's bits holds that code. Mode values: pass 0, horizontal 1, then
  // V0, VR1, VL1, VR2, VL2, VR3, VL3 as 2 to 8; the EOL code has the value -2.
  static constexpr int kModeWidth = 7;
  static constexpr int kWhiteWidth = 12;
  static constexpr int kBlackWidth = 13;
  struct CodeTables {
    std::array<Code, 1 << kModeWidth> mode{};
    std::array<Code, 1 << kWhiteWidth> white{};
    std::array<Code, 1 << kBlackWidth> black{};
  };
  static const CodeTables& codeTables();

 private:
  int lookBits(int n);
  void eatBits(int n) { bitCount_ = bitCount_ > n ? bitCount_ - n : 0; }
  void skipBits(int n) {
    lookBits(n);
    eatBits(n);
  }
  bool fillByte();
  const Code* findCode(const Code* table, int width);
  int readModeCode();
  int readRunCode(bool black);
  int64_t readRunLength(bool black);
  int skipZeroBits();
  void addChange(int64_t a, bool black);
  void addChangeBackwards(int64_t a, bool black);
  int advanceReference(int b1) const;
  void decodeTwoDimensional();
  void decodeOneDimensional();
  bool finishRow();
  void renderRow();
  bool nextRow();

  CcittFaxParams params_;
  int columns_;
  bool endOfLine_ = false;  // set from the parameters, and by a leading EOL
  bool eof_ = true;         // nothing to read before rewind
  bool nextLine2D_ = false;
  int64_t row_ = 0;
  uint64_t bitBuffer_ = 0;  // the low bitCount_ bits are the next input bits
  int bitCount_ = 0;
  bool sourceEnded_ = false;
  // Positions where the colour changes, starting with white; entry 0 may be 0 (the row
  // starts with black). The row ends at the entry a0i_ that holds columns_.
  std::vector<int> codingLine_;
  // The previous row's changes, then columns_ three times, so that b1 + 1 always lies
  // within what was written for this row.
  std::vector<int> referenceLine_;
  int a0i_ = 0;
  bool rowError_ = false;
  std::vector<uint8_t> rowBytes_;
};

}  // namespace paxodor
