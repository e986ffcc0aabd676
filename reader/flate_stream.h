#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "reader/pdf_stream.h"
#include "reader/pixel_predictor.h"

namespace paxodor {

// Inflate (a zlib container around deflate data) with a 32 KB ring window and
// table-driven Huffman decoding. Malformed data end the output quietly after the bytes
// decoded so far; the Adler-32 trailer is not checked.
class FlateDecodeStream : public PredictedDecodingStream {
 public:
  FlateDecodeStream(std::unique_ptr<PdfStream> source, int predictor, int columns, int colors,
                    int bits);
  ~FlateDecodeStream() override;

  StreamKind kind() const override { return kStreamFlate; }
  void rewind() override;
  int readRawChar() override;
  bool isBinaryData(bool) override { return source_->isBinaryData(true); }

  struct Code {
    uint16_t length;  // 0: no code
    uint16_t symbol;
  };
  struct CodeTable {
    std::vector<Code> entries;
    int maxLength = 0;
  };

 private:
  static constexpr int kWindowSize = 32768;
  static constexpr int kWindowMask = kWindowSize - 1;

  bool fillInput();
  bool needBits(int n);
  void refillFast();
  int getBits(int n);
  int decodeSymbol(const CodeTable& table);
  bool startBlock();
  bool readDynamicTables();
  void decodeMore();
  void copyMatch(int length, int distance);
  void fail();
  int rawPeekChar() override;
  int rawReadBlock(uint8_t* buffer, int n) override;

  uint8_t window_[kWindowSize];
  int index_ = 0;
  int remain_ = 0;
  uint64_t bitBuffer_ = 0;
  int bitCount_ = 0;
  std::vector<uint8_t> input_;
  size_t inputNext_ = 0;
  size_t inputEnd_ = 0;
  bool sourceEnded_ = false;
  CodeTable literalTable_;
  CodeTable distanceTable_;
  bool fixedTables_ = false;
  bool compressedBlock_ = false;
  uint32_t blockLength_ = 0;
  bool endOfBlock_ = true;
  bool endOfData_ = true;
};

// Builds a code table from n code lengths (exposed for tests).
void buildFlateCodeTable(const int* lengths, int n, FlateDecodeStream::CodeTable* table);

}  // namespace paxodor
