#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "reader/decoders/mq_decoder.h"
#include "reader/library_session.h"
#include "reader/pdf_stream.h"

namespace paxodor {

struct Jpeg2000ColorSpec {
  uint32_t method = 0;
  int precedence = 0;
  uint32_t enumCS = 0;
  // CIELab parameters (enumerated space 14).
  uint32_t rl = 0, ol = 0, ra = 0, oa = 0, rb = 0, ob = 0, il = 0;
};

struct Jpeg2000Palette {
  uint32_t nEntries = 0;
  uint32_t nComps = 0;
  std::vector<uint32_t> bpc;  // stored depth byte plus 1; bit 7 = signed
  std::vector<int32_t> entries;
};

struct Jpeg2000ComponentMap {
  struct Channel {
    uint16_t component;
    uint8_t type;
    uint8_t paletteColumn;
  };
  std::vector<Channel> channels;
};

struct Jpeg2000ChannelDefinitions {
  struct Channel {
    uint16_t index, type, association;
  };
  std::vector<Channel> channels;
};

struct Jpeg2000TagTreeNode {
  bool finished = false;
  uint32_t value = 0;
};

// The flags of a code-block's coefficients.
constexpr uint8_t kJpxTouched = 1;      // coded by the current bit-plane's first two passes
constexpr uint8_t kJpxSignificant = 2;  // non-zero
constexpr uint8_t kJpxNegative = 4;

struct Jpeg2000CodeBlock {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool seen = false;
  uint32_t lBlock = 3;
  int nextPass = 2;  // 0 significance propagation, 1 magnitude refinement, 2 cleanup
  uint32_t zeroBitPlanes = 0;
  bool included = false;
  uint32_t numPasses = 0;
  std::vector<uint32_t> dataLengths = std::vector<uint32_t>(1, 0);
  size_t coefficients = 0;  // index of the first coefficient in the tile-component data
  // Flags per coefficient with a border of one cell: row length x1 - x0 + 2, the
  // coefficient (x, y) of the block at ((y + 1) * (x1 - x0 + 2) + x + 1).
  std::vector<uint8_t> touched;
  uint32_t len = 0;  // cleanup passes decoded
  // Made at the block's first data; only empty blocks are ever copied.
  std::shared_ptr<ArithDecoderStats> contexts;
  // Data and passes that wait for the rest of the block's code stream: the last passes of
  // a layer may take decisions from bytes that only a later layer brings.
  std::vector<uint8_t> pendingData;
  uint32_t pendingPasses = 0;
};

struct Jpeg2000Subband {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  uint32_t numXCodeBlocks = 0, numYCodeBlocks = 0;
  uint32_t tagTreeLevels = 0;
  std::vector<Jpeg2000TagTreeNode> inclusionTree;
  std::vector<Jpeg2000TagTreeNode> zeroBitPlaneTree;
  std::vector<Jpeg2000CodeBlock> codeBlocks;
};

struct Jpeg2000Precinct {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::vector<Jpeg2000Subband> subbands;
};

struct Jpeg2000ResolutionLevel {
  uint32_t precinctWidthExp = 15, precinctHeightExp = 15;
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  uint32_t bx0[3] = {}, by0[3] = {}, bx1[3] = {}, by1[3] = {};
  std::vector<Jpeg2000Precinct> precincts;
};

struct Jpeg2000TileComponent {
  bool isSigned = false;
  uint32_t precision = 0;
  uint32_t XRsiz = 1, YRsiz = 1;
  uint32_t codingStyle = 0;
  uint32_t numDecompLevels = 0;
  uint32_t cbWidthExp = 0, cbHeightExp = 0;
  uint32_t codeBlockStyle = 0;
  uint32_t transformation = 0;
  // Fraction bits that the 9/7 path carries in each 32-bit value (0 for 5/3).
  uint32_t fractionBits = 0;
  uint32_t quantStyle = 0;
  std::vector<uint32_t> quantSteps;
  std::vector<uint8_t> precinctSizes;  // per resolution level: PPy << 4 | PPx
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  uint32_t width = 0;
  uint32_t cbWidth = 0, cbHeight = 0;
  std::vector<int32_t> data;
  std::vector<int32_t> lineBuffer;
  std::vector<Jpeg2000ResolutionLevel> resLevels;
};

struct Jpeg2000Tile {
  bool initialised = false;
  uint32_t progressionOrder = 0;
  uint32_t numLayers = 0;
  uint32_t multipleComponentTransform = 0;
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  uint32_t maxDecompLevels = 0;
  uint32_t comp = 0, res = 0, precinct = 0, layer = 0;
  bool packetsDone = false;  // the progression has passed its last packet
  std::vector<Jpeg2000TileComponent> tileComps;
};

struct Jpeg2000Image {
  uint32_t Xsiz = 0, Ysiz = 0, XOsiz = 0, YOsiz = 0;
  uint32_t XTsiz = 0, YTsiz = 0, XTOsiz = 0, YTOsiz = 0;
  uint32_t Csiz = 0;
  uint32_t numXTiles = 0, numYTiles = 0;
  std::vector<Jpeg2000Tile> tiles;
};

// JPXDecode: decodes a JP2/JPX file or a bare JPEG 2000 codestream in memory at rewind and
// serves the codestream's components row by row, the components of each position in
// index order, each sample in its precision's bits (rows padded to whole bytes). Any
// failure serves nothing at all.
class Jpeg2000Stream : public DecodingStream {
 public:
  // Sizes that a file may ask for: at most this many samples in the image (all components
  // counted), 4 bytes of decoding state per such sample (1 GiB by default), and at most
  // kMaxTileComponents tile-components.
  static constexpr uint64_t kDefaultMaxSamples = uint64_t{1} << 28;
  static constexpr uint64_t kMaxTileComponents = uint64_t{1} << 20;

  explicit Jpeg2000Stream(std::unique_ptr<PdfStream> source);
  ~Jpeg2000Stream() override;

  StreamKind kind() const override { return kStreamJpx; }
  void rewind() override;
  void close() override;
  int readChar() override;
  int peekChar() override;
  int readBlock(uint8_t* buffer, int n) override;
  bool isBinaryData(bool) override { return source_->isBinaryData(true); }
  void imageColorParams(int* bitsPerComponent, StreamColorMode* mode) override;

  // Lowers (or raises) the sample limit; fuzzing uses a small one.
  void setMaxSamples(uint64_t n) { maxSamples_ = n; }

  // What the last rewind found (for tests and consumers that ask).
  uint32_t numComps() const { return nComps_; }
  const std::vector<uint32_t>& bitsPerComponent() const { return bpc_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  bool haveColorSpec() const { return haveColourSpec_; }
  const Jpeg2000ColorSpec& colorSpec() const { return colourSpec_; }
  bool havePalette() const { return havePalette_; }
  const Jpeg2000Palette& palette() const { return palette_; }
  bool haveComponentMap() const { return haveComponentMap_; }
  const Jpeg2000ComponentMap& componentMap() const { return componentMap_; }
  bool haveChannelDefinitions() const { return haveChannelDefinitions_; }
  const Jpeg2000ChannelDefinitions& channelDefinitions() const { return channelDefinitions_; }
  const Jpeg2000Image& image() const { return img_; }

 private:
  // Input (jpx_stream.cpp).
  void loadInput();
  int peekAt(size_t k) const;
  bool readU8(uint32_t* x);
  bool readS8(int* x);
  bool readU16(uint32_t* x);
  bool readU32(uint32_t* x);
  bool readUIntN(int n, bool isSigned, int32_t* x);
  bool skipBytes(uint64_t n);
  size_t bytesLeft() const;
  // A code-block segment's length as the data can give it: a segment never reaches past
  // the data (the decoder makes up the rest) and fits the decoder's int count.
  uint32_t segmentLength(uint32_t declared) const;
  int64_t position() const;

  // Box layer.
  bool parseFileFormat();
  bool readBoxHeader(uint32_t* boxType, uint32_t* boxLen, uint32_t* dataLen);
  bool parseColourBox(uint32_t dataLen);
  void codestreamColorParams(int* bpc, StreamColorMode* mode);

  // Codestream (jpx_codestream.cpp).
  bool decodeCodestream();
  bool nextMarker(uint32_t* code, uint32_t* segLen);
  bool skipSegment(uint32_t segLen, const char* note, const char* error);
  bool readSiz();
  bool readCodingValues(Jpeg2000TileComponent* tc);
  bool readPrecinctSizes(Jpeg2000TileComponent* tc, uint32_t scod);
  bool readComponentIndex(uint32_t* comp);
  bool readQuantValues(uint32_t segLen, uint32_t headerLen, Jpeg2000TileComponent* values);
  bool readCod(Jpeg2000Tile* onlyTile);
  bool readCoc(Jpeg2000Tile* onlyTile);
  bool readQcd(uint32_t segLen, Jpeg2000Tile* onlyTile);
  bool readQcc(uint32_t segLen, Jpeg2000Tile* onlyTile);
  bool readRgn(uint32_t segLen, bool inTile);
  bool parseTilePartHeader(bool* runsToEnd);
  bool buildTile(uint32_t tileIndex);
  bool reserve(uint64_t bytes);
  bool charge(uint64_t units);

  // Packets and code-blocks (jpx_packets.cpp).
  bool decodePackets(uint32_t tileIndex, int64_t remaining, bool runsToEnd);
  bool readPacket(Jpeg2000Tile* tile, int64_t* remaining);
  bool takeCodeBlockData(Jpeg2000TileComponent* tc, uint32_t res, uint32_t band,
                         Jpeg2000CodeBlock* cb, bool lastLayer);
  bool decodePendingPasses(Jpeg2000TileComponent* tc, uint32_t res, uint32_t band,
                           Jpeg2000CodeBlock* cb);
  bool decodePendingCodeBlocks(Jpeg2000TileComponent* tc);
  bool decodeCodeBlockPasses(Jpeg2000TileComponent* tc, uint32_t res, uint32_t band,
                             Jpeg2000CodeBlock* cb, PdfStream* source, uint32_t length,
                             uint32_t numPasses);
  bool readTagTree(std::vector<Jpeg2000TagTreeNode>* tree, const Jpeg2000Subband& band, uint32_t i,
                   uint32_t j, uint32_t threshold, uint32_t* value);
  void beginPacketHeader(int64_t n);
  bool readHeaderBits(int n, uint32_t* x);
  void skipStartOfPacket();
  void skipEndOfPacketHeader();
  int64_t endPacketHeader();

  // Reconstruction (jpx_transform.cpp).
  // The quantisation step of subband b of resolution r as its segment gives it.
  static uint32_t quantStep(const Jpeg2000TileComponent& tc, uint32_t r, uint32_t b);
  // The bit-planes of the subband's magnitudes: its guard bits plus its step's exponent,
  // less 1 (below 0 only in a hostile file).
  static int64_t magnitudeBitPlanes(const Jpeg2000TileComponent& tc, uint32_t r, uint32_t b);
  void reconstructTileComponent(Jpeg2000TileComponent* tc);
  void dequantiseBand(Jpeg2000TileComponent* tc, uint32_t r, uint32_t b,
                      const Jpeg2000Subband& band);
  void synthesizeLevel(Jpeg2000TileComponent* tc, uint32_t r);
  void synthesize1D(Jpeg2000TileComponent* tc, int32_t* buf, uint32_t p, uint32_t n);
  bool finishTileSamples(Jpeg2000Tile* tile);

  // Output: packs the next row into row_; false after the last.
  bool refillOutputBits();

  uint64_t maxSamples_ = kDefaultMaxSamples;
  std::vector<uint8_t> input_;
  std::unique_ptr<MemorySourceStream> lookAhead_;

  uint32_t nComps_ = 0;
  std::vector<uint32_t> bpc_;
  uint32_t width_ = 0, height_ = 0;
  bool haveImageHeader_ = false;
  Jpeg2000ColorSpec colourSpec_;
  bool haveColourSpec_ = false;
  Jpeg2000Palette palette_;
  bool havePalette_ = false;
  Jpeg2000ComponentMap componentMap_;
  bool haveComponentMap_ = false;
  Jpeg2000ChannelDefinitions channelDefinitions_;
  bool haveChannelDefinitions_ = false;
  Jpeg2000Image img_;
  bool haveSiz_ = false, haveCod_ = false, haveQcd_ = false;
  uint64_t allocated_ = 0;  // bytes of decoding state, against maxSamples_ * 4
  uint64_t work_ = 0;       // left of the work budget
  bool workExceeded_ = false;
  bool extraPassesReported_ = false;  // once a decoding

  // Packet-header bit reader.
  uint64_t bitBuffer_ = 0;
  int bitCount_ = 0;
  bool afterFF_ = false;
  int64_t headerBytesLeft_ = 0;

  // Output: the packed bytes of the current row.
  bool decoded_ = false;
  uint32_t curY_ = 0;
  std::vector<uint8_t> row_;
  size_t rowPos_ = 0;
  std::vector<const int32_t*> rowStarts_;
};

// Makes the filter chain of the session build JPXDecode streams with this decoder (JBIG2
// stays as it is).
void registerJpxDecoder(LibrarySession& session);

}  // namespace paxodor
