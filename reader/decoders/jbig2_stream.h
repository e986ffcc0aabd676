#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "reader/decoders/jbig2_bitmap.h"
#include "reader/decoders/jbig2_huffman.h"
#include "reader/decoders/jbig2_mmr.h"
#include "reader/decoders/mq_decoder.h"
#include "reader/library_session.h"
#include "reader/pdf_object.h"
#include "reader/pdf_stream.h"

namespace paxodor {

// What the text region decoding procedure needs; aggregate symbols of a symbol dictionary
// use it too.
struct Jbig2TextRegionParams {
  bool huff = false;
  bool refine = false;
  int64_t width = 0, height = 0;
  uint32_t numInstances = 0;
  int logStrips = 0;
  const Jbig2HuffmanLine* symbolIdTable = nullptr;  // none: IDs are symCodeLen plain bits
  uint32_t symCodeLen = 0;
  std::span<const Jbig2Bitmap* const> symbols;
  int defPixel = 0;
  int combOp = 0;
  bool transposed = false;
  int refCorner = 0;
  int sOffset = 0;
  const Jbig2HuffmanLine *fs = nullptr, *ds = nullptr, *dt = nullptr;
  const Jbig2HuffmanLine *rdw = nullptr, *rdh = nullptr, *rdx = nullptr, *rdy = nullptr;
  const Jbig2HuffmanLine* rsize = nullptr;
  int refTemplate = 0;
  int ratx[2] = {}, raty[2] = {};
};

// JBIG2Decode: the embedded JBIG2 organisation (segment headers and data, no file
// header), optionally preceded by the segments of a JBIG2Globals stream. Everything is
// drawn onto one page bitmap at rewind, which is then served row by row with black as 0.
class Jbig2Stream : public DecodingStream {
 public:
  // Bitmaps larger than this many pixels are refused, and the pixels decoded and composed
  // over a whole stream are bounded by kWorkFactor times it, so that a few bytes of input
  // cannot ask for unbounded memory or time.
  static constexpr uint64_t kDefaultMaxPixels = uint64_t{1} << 32;
  static constexpr uint64_t kWorkFactor = 16;
  // Within that bound, the work allowed is what the page can hold: kPageWorkFactor times
  // its pixels for the regions painted onto it (real pages stay near two or three), and
  // kBaseWork besides (for symbols and patterns when no page is known yet; the globals
  // are allowed what the page allows when the page's segments start with it). A small
  // page then cannot take as long as the largest one.
  static constexpr uint64_t kPageWorkFactor = 8;
  static constexpr uint64_t kBaseWork = uint64_t{1} << 26;
  // Pixels decoded with the arithmetic decoder (generic and refinement coding) cost ten
  // times or more what drawn ones do, so they have an allowance of their own on the same
  // terms: kDecodeFactor times the page (a page covered by one region and refined once
  // stays well within it) and kBaseDecode before it.
  static constexpr uint64_t kDecodeFactor = 3;
  static constexpr uint64_t kBaseDecode = uint64_t{1} << 24;
  // What one height class, symbol, export run, strip or symbol instance costs beyond its
  // pixels, so that loops which decode nothing still use up the work allowed.
  static constexpr uint64_t kItemCost = 64;
  // More symbols than this in one dictionary or text region are refused: the symbol
  // lists, symbol-ID codes and contexts grow with the count.
  static constexpr uint64_t kMaxSymbols = uint64_t{1} << 20;

  Jbig2Stream(std::unique_ptr<PdfStream> source, const PdfObject& globals);
  ~Jbig2Stream() override;

  StreamKind kind() const override { return kStreamJbig2; }
  void rewind() override;
  void close() override;
  int readChar() override { return outPos_ < outEnd_ ? static_cast<uint8_t>(~*outPos_++) : -1; }
  int peekChar() override { return outPos_ < outEnd_ ? static_cast<uint8_t>(~*outPos_) : -1; }
  int readBlock(uint8_t* buffer, int n) override;
  bool isBinaryData(bool) override { return source_->isBinaryData(true); }

  void setMaxPixels(uint64_t n) { maxPixels_ = n; }

  // What the last rewind produced (tests).
  const Jbig2Bitmap* pageBitmap() const { return pageBitmap_.get(); }
  uint32_t pageWidth() const { return pageWidth_; }
  uint32_t pageHeight() const { return pageHeight_; }
  Jbig2Segment* lookupSegment(uint32_t number) const;

 private:
  using SegmentList = std::vector<std::unique_ptr<Jbig2Segment>>;

  struct RegionInfo {
    uint32_t width = 0, height = 0;
    int32_t x = 0, y = 0;
    uint32_t flags = 0;
  };

  void parseSegments();
  void report(const char* message);
  bool getU8(uint32_t* x);
  bool getS8(int* x);
  bool getU16(uint32_t* x);
  bool getU32(uint32_t* x);
  void skipSegmentData(uint32_t length);
  void dropSegment(uint32_t number);
  void keepSegment(std::unique_ptr<Jbig2Segment> segment);
  // A new zeroed bitmap, or null (reported) when the size is refused.
  std::unique_ptr<Jbig2Bitmap> newBitmap(int64_t width, int64_t height);
  struct Budget {
    uint64_t left = 0;
    uint64_t granted = 0;
  };
  bool charge(uint64_t pixels) { return charge(&work_, pixels); }
  bool charge(Budget* budget, uint64_t units);
  // Adds to a budget, up to kWorkFactor times the largest bitmap in all.
  void grant(Budget* budget, uint64_t units);
  // Grants what a page of this many pixels allows, beyond what a smaller one was granted.
  void allowPage(uint64_t pixels);
  // The size of the page whose information segment starts the page's own segments (the
  // source is rewound), or 0.
  uint64_t peekPagePixels();
  void growPage(uint32_t y, uint32_t h);
  bool readRegionInfo(RegionInfo* info);
  void drawRegion(const Jbig2Bitmap& region, const RegionInfo& info);

  void handlePageInformation();
  void handleGenericRegion(uint32_t number, bool immediate, uint32_t dataLength);
  void handleRefinementRegion(uint32_t number, bool immediate,
                              const std::vector<uint32_t>& referred);
  void handleCodeTable(uint32_t number, uint32_t dataLength);
  bool handleSymbolDictionary(uint32_t number, const std::vector<uint32_t>& referred);
  void handleTextRegion(uint32_t number, bool immediate, const std::vector<uint32_t>& referred);
  // One integer of a symbol dictionary or text region: from the table under Huffman
  // coding, with the contexts under arithmetic coding; false for the out-of-band value.
  bool decodeInteger(bool huff, const Jbig2HuffmanLine* table, ArithDecoderStats* contexts,
                     int32_t* value);
  // Reads the symbol-ID code lengths of a Huffman text region; false (reported) when they
  // cannot be read.
  bool readSymbolIdTable(size_t numSyms, std::vector<Jbig2HuffmanLine>* table);
  void handlePatternDictionary(uint32_t number, uint32_t dataLength);
  void handleHalftoneRegion(uint32_t number, bool immediate, const std::vector<uint32_t>& referred);

 public:
  // Shared by every user of generic coding.
  void prepareGenericContexts(int templ, const ArithDecoderStats* retained);
  std::unique_ptr<Jbig2Bitmap> decodeGenericBitmap(bool mmr, int width, int height, int templ,
                                                   bool tpgdOn, bool useSkip,
                                                   const Jbig2Bitmap* skip, const int* atx,
                                                   const int* aty, int64_t mmrDataLength);
  void prepareRefinementContexts(int templ, const ArithDecoderStats* retained);
  std::unique_ptr<Jbig2Bitmap> decodeRefinementBitmap(int width, int height, int templ, bool tpgrOn,
                                                      const Jbig2Bitmap& reference, int dx, int dy,
                                                      const int* atx, const int* aty);
  void prepareIntegerContexts(uint32_t symCodeLen);
  std::unique_ptr<Jbig2Bitmap> decodeTextRegionBitmap(const Jbig2TextRegionParams& p);

 private:
  PdfObject globals_;
  uint32_t pageWidth_ = 0;
  uint32_t pageHeight_ = 0;
  uint32_t pageRows_ = 0;
  int pageDefaultPixel_ = 0;
  int pageCombOp_ = 0;
  std::unique_ptr<Jbig2Bitmap> pageBitmap_;
  SegmentList segments_;
  SegmentList globalSegments_;
  bool parsingGlobals_ = false;
  PdfStream* input_ = nullptr;
  const uint8_t* outPos_ = nullptr;
  const uint8_t* outEnd_ = nullptr;
  uint32_t segmentBytes_ = 0;
  uint64_t maxPixels_ = kDefaultMaxPixels;
  Budget work_;
  Budget decoding_;
  uint64_t pagePixels_ = 0;  // the largest page granted for

  ArithDecoder arith_;
  std::unique_ptr<ArithDecoderStats> genericContexts_;
  std::unique_ptr<ArithDecoderStats> refinementContexts_;
  Jbig2MmrDecoder mmr_;
  Jbig2HuffmanDecoder huff_;
  // Integer-decoding contexts, one table per procedure.
  ArithDecoderStats ctxIADH_{512}, ctxIADW_{512}, ctxIAEX_{512}, ctxIAAI_{512}, ctxIADT_{512},
      ctxIAIT_{512}, ctxIAFS_{512}, ctxIADS_{512}, ctxIARDX_{512}, ctxIARDY_{512}, ctxIARDW_{512},
      ctxIARDH_{512}, ctxIARI_{512};
  std::unique_ptr<ArithDecoderStats> ctxIAID_ = std::make_unique<ArithDecoderStats>(2);
};

// Makes the filter chain of the session build JBIG2Decode streams with this decoder
// (JPEG 2000 stays as it is).
void registerJbig2Decoder(LibrarySession& session);

}  // namespace paxodor
