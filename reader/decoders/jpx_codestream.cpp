// The codestream layer of the JPXDecode filter: marker segments, tile-parts and the
// geometry of every tile down to its code-blocks.
#include <algorithm>
#include <span>

#include "reader/decoders/jpx_stream.h"
#include "reader/report_error.h"

namespace paxodor {

namespace {

// The two-byte marker codes as nextMarker builds them, with 0xFF in the high byte and the marker
// byte below it.
constexpr uint32_t kSoc = 0xFF4F, kSiz = 0xFF51, kCod = 0xFF52, kCoc = 0xFF53, kTlm = 0xFF55,
                   kPlm = 0xFF57, kPlt = 0xFF58, kQcd = 0xFF5C, kQcc = 0xFF5D, kRgn = 0xFF5E,
                   kPoc = 0xFF5F, kPpm = 0xFF60, kPpt = 0xFF61, kCrg = 0xFF63, kCom = 0xFF64,
                   kSot = 0xFF90, kSod = 0xFF93, kEoc = 0xFFD9;

// readCodingValues rejects any count above this. That bounds resLevels at 33 entries and keeps
// every shift in buildTile under 64.
constexpr uint32_t kMaxDecompLevels = 32;
// Bit 0 of the code-block style byte. buildTile refuses any tile-component that has it set.
constexpr uint32_t kBypassStyle = 0x01;
// The top two bits of the code-block style byte. buildTile refuses a tile-component if either one
// is set.
constexpr uint32_t kHighThroughputStyles = 0xC0;
// With the + 2, a code-block side can be at most 2^10 = 1024 samples.
constexpr uint32_t kMaxCodeBlockExp = 8;  // as coded, before the + 2

// Segments read over: where each may stand, the note on one that is not acted on, and the
// report when it runs past the data. The packet order changes and packed packet headers
// would change where every packet lies, so a stream with them is not decoded at all.
struct SkippedSegment {
  uint32_t code;
  bool inMain, inTile;
  // Null means the segment is read over without a note.
  const char* mainNote;
  const char* tileNote;
  const char* error;
  // When true, the caller returns false after a successful skip, so the whole codestream goes
  // undecoded.
  bool refused;
};
// Each code appears once, so the first match in findSkippedSegment is the only one. POC, PPM and
// PPT are refused; the other five are read over silently.
constexpr SkippedSegment kSkippedSegments[] = {
    {kPoc, true, true, "got a JPX POC segment", "Got a JPX POC segment",
     "Error in JPX POC marker segment", true},
    {kPpm, true, false, "Got a JPX PPM segment", nullptr, "Error in JPX PPM marker segment", true},
    {kPpt, false, true, nullptr, "Got a JPX PPT segment", "Error in JPX PPT marker segment", true},
    {kTlm, true, false, nullptr, nullptr, "Error in JPX TLM marker segment", false},
    {kPlm, true, false, nullptr, nullptr, "Error in JPX PLM marker segment", false},
    {kPlt, false, true, nullptr, nullptr, "Error in JPX PLT marker segment", false},
    {kCrg, true, false, nullptr, nullptr, "Error in JPX CRG marker segment", false},
    {kCom, true, true, nullptr, nullptr, "Error in JPX COM marker segment", false},
};

// Returns null when the code is absent or not allowed in that header. The caller then falls
// through to its switch, so a PPT in the main header is reported as an unknown marker there.
const SkippedSegment* findSkippedSegment(uint32_t code, bool inTile) {
  for (const SkippedSegment& s : kSkippedSegments)
    if (s.code == code && (inTile ? s.inTile : s.inMain)) return &s;
  return nullptr;
}

// ceil(v / 2^k) for any k up to 63.
uint32_t ceilShift(uint64_t v, uint32_t k) {
  // Worked example: v = 5, k = 1 gives (5 + 1) >> 1 = 3. With k = 0 it returns v, truncated to 32
  // bits.
  return static_cast<uint32_t>((v + (uint64_t{1} << k) - 1) >> k);
}
// Reports a feature this decoder does not act on: the image is not decoded at all.
bool refuse(const char* message) {
  // Passes -1 as the position. Because it returns false, callers can write `return refuse(...)`.
  reportError(kErrUnimplemented, -1, message);
  return false;
}

uint32_t ceilDiv(uint32_t v, uint32_t d) {
  // The sum is done in 64 bits so it cannot wrap. For example, v = 0xFFFFFFFF and d = 2 give
  // 0x80000000. d must be nonzero; the callers pass XRsiz and YRsiz, which readSiz rejects at 0.
  return static_cast<uint32_t>((uint64_t{v} + d - 1) / d);
}

// The number of tag-tree nodes of a band and its level count.
uint64_t tagTreeNodes(uint32_t nx, uint32_t ny, uint32_t* levels) {
  // l is the smallest value with 2^l >= max(nx, ny). Zero blocks give l = 0 and a total of 0.
  uint32_t m = std::max(nx, ny), l = 0;
  while ((uint64_t{1} << l) < m) ++l;
  *levels = l;
  uint64_t total = 0;
  // Levels are summed from the root down, the same order in which readTagTree lays them out.
  // Example: nx = 5, ny = 3 gives l = 3 and 1 + 2 + 6 + 15 = 24 nodes.
  for (int64_t i = l; i >= 0; --i)
    total +=
        uint64_t{ceilShift(nx, static_cast<uint32_t>(i))} * ceilShift(ny, static_cast<uint32_t>(i));
  return total;
}

}  // namespace

bool Jpeg2000Stream::reserve(uint64_t bytes) {
  // The addition stands even when the check fails. The budget is four bytes for each sample that
  // maxSamples_ allows.
  allocated_ += bytes;
  return allocated_ <= maxSamples_ * 4;
}

bool Jpeg2000Stream::charge(uint64_t units) {
  // On overdraw the budget drops to zero, so every later nonzero charge fails too. For example,
  // with work_ = 10, charge(15) fails, and after that charge(1) also fails.
  if (units > work_) {
    work_ = 0;
    return false;
  }
  work_ -= units;
  return true;
}

bool Jpeg2000Stream::skipSegment(uint32_t segLen, const char* note, const char* error) {
  if (note) reportError(kErrUnimplemented, -1, note);
  // segLen counts its own two length bytes, so only segLen - 2 body bytes remain. The note is
  // reported even when the skip then fails.
  if (segLen >= 2 && skipBytes(segLen - 2)) return true;
  reportError(kErrSyntaxError, position(), error);
  return false;
}

// Scans forward to an 0xFF byte, so any stray bytes between segments are passed over. Example: the
// bytes 12 FF FF 52 00 0C give code 0xFF52 and segLen 12.
bool Jpeg2000Stream::nextMarker(uint32_t* code, uint32_t* segLen) {
  for (;;) {
    int c;
    do {
      c = lookAhead_->getChar();
      if (c < 0) return false;
    } while (c != 0xFF);
    do {
      c = lookAhead_->getChar();
      if (c < 0) return false;
    } while (c == 0xFF);
    // 0xFF followed by 0x00 is not a marker, so scanning resumes.
    if (c == 0x00) continue;
    *code = 0xFF00u | static_cast<uint32_t>(c);
    // These markers have no length field. Every other marker's 16-bit length is read, leaving the
    // stream at the segment body.
    if ((c >= 0x30 && c <= 0x3F) || c == 0x4F || c == 0x92 || c == 0x93 || c == 0xD9) {
      *segLen = 0;
      return true;
    }
    return readU16(segLen);
  }
}

bool Jpeg2000Stream::decodeCodestream() {
  // These flags are cleared on each call, so every codestream must supply its own SIZ, COD and QCD
  // before its first SOT.
  haveSiz_ = haveCod_ = haveQcd_ = false;
  uint32_t code, segLen;
  for (;;) {
    if (!nextMarker(&code, &segLen)) {
      reportError(kErrSyntaxError, position(), "Error in JPX codestream");
      return false;
    }
    // SOT ends the main header. nextMarker has already read its length, so parseTilePartHeader
    // starts at the tile index.
    if (code == kSot) break;
    if (const SkippedSegment* skipped = findSkippedSegment(code, false)) {
      if (!skipSegment(segLen, skipped->mainNote, skipped->error) || skipped->refused) return false;
      continue;
    }
    switch (code) {
      case kSoc:
        break;
      case kRgn:
        if (!readRgn(segLen, false)) return false;
        break;
      case kSiz:
        // A second SIZ is rejected because readSiz reassigns every tile, which would drop the COD
        // and QCD values already copied into them.
        if (haveSiz_) {
          reportError(kErrSyntaxError, position(), "Duplicate SIZ marker segment in JPX stream");
          return false;
        }
        if (!readSiz()) return false;
        break;
      case kCod:
        // COD and QCD write into tiles[].tileComps, and those exist only once readSiz has built
        // them.
        if (!haveSiz_) {
          reportError(kErrSyntaxError, position(), "JPX COD marker segment before SIZ segment");
          return false;
        }
        if (!readCod(nullptr)) return false;
        haveCod_ = true;
        break;
      case kCoc:
        // COC takes only bit 0 of the style byte and keeps the rest, so a COD must already have
        // set those bits.
        if (!haveCod_) {
          reportError(kErrSyntaxError, position(), "JPX COC marker segment before COD segment");
          return false;
        }
        if (!readCoc(nullptr)) return false;
        break;
      case kQcd:
        if (!haveSiz_) {
          reportError(kErrSyntaxError, position(), "JPX QCD marker segment before SIZ segment");
          return false;
        }
        if (!readQcd(segLen, nullptr)) return false;
        haveQcd_ = true;
        break;
      case kQcc:
        // QCC overrides one component on top of the values that QCD set for all of them.
        if (!haveQcd_) {
          reportError(kErrSyntaxError, position(), "JPX QCC marker segment before QCD segment");
          return false;
        }
        if (!readQcc(segLen, nullptr)) return false;
        break;
      default:
        // The report is not fatal. The body is skipped by its length and the main-header scan
        // continues.
        reportError(kErrSyntaxError, position(), "Unknown marker segment {0:02x} in JPX stream",
                    code & 0xFF);
        // A marker of the range without a length field stands alone.
        if (segLen >= 2) skipBytes(segLen - 2);
        break;
    }
  }
  // All three segments must have come before the first SOT; one that appears only in a tile-part
  // header does not count.
  if (!haveSiz_) {
    reportError(kErrSyntaxError, position(), "Missing SIZ marker segment in JPX stream");
    return false;
  }
  if (!haveCod_) {
    reportError(kErrSyntaxError, position(), "Missing COD marker segment in JPX stream");
    return false;
  }
  if (!haveQcd_) {
    reportError(kErrSyntaxError, position(), "Missing QCD marker segment in JPX stream");
    return false;
  }
  for (;;) {
    bool last = false;
    // Each call reads one tile-part's header and its packets. After that, the next marker must be
    // another SOT or the EOC.
    if (!parseTilePartHeader(&last)) return false;
    if (!nextMarker(&code, &segLen)) {
      // A tile-part without a length runs to the end of the codestream.
      if (last) break;
      reportError(kErrSyntaxError, position(), "Error in JPX codestream");
      return false;
    }
    if (code == kEoc) break;
    if (code != kSot) {
      reportError(kErrSyntaxError, position(), "Missing EOC marker in JPX codestream");
      return false;
    }
  }
  // Deferred code-block passes are decoded before each component is reconstructed.
  // finishTileSamples runs once per tile, after all of its components.
  for (uint32_t i = 0; i < img_.tiles.size(); ++i) {
    Jpeg2000Tile& tile = img_.tiles[i];
    // A tile the codestream leaves out reads as zero samples.
    if (!tile.initialised) {
      // buildTile can refuse a style even for a tile that has no data, and that fails the whole
      // image.
      if (!buildTile(i)) return false;
      continue;
    }
    for (Jpeg2000TileComponent& tc : tile.tileComps) {
      if (!decodePendingCodeBlocks(&tc)) return false;
      reconstructTileComponent(&tc);
    }
    if (!finishTileSamples(&tile)) return false;
  }
  return true;
}

bool Jpeg2000Stream::readSiz() {
  auto fail = [this] {
    reportError(kErrSyntaxError, position(), "Error in JPX SIZ marker segment");
    return false;
  };
  uint32_t rsiz, csiz;
  Jpeg2000Image& im = img_;
  // The fields are read in SIZ order. The segment length was already consumed by nextMarker.
  if (!readU16(&rsiz) || !readU32(&im.Xsiz) || !readU32(&im.Ysiz) || !readU32(&im.XOsiz) ||
      !readU32(&im.YOsiz) || !readU32(&im.XTsiz) || !readU32(&im.YTsiz) || !readU32(&im.XTOsiz) ||
      !readU32(&im.YTOsiz) || !readU16(&csiz))
    return fail();
  // When an image header was read earlier, SIZ must agree with its component count.
  if (haveImageHeader_ && csiz != nComps_) {
    reportError(kErrSyntaxError, position(),
                "Different number of components in JPX SIZ marker segment");
    return false;
  }
  im.Csiz = csiz;
  // The image area must be nonempty, the tile grid must start at or before the image, and the
  // first tile must overlap it. Example: XTOsiz = 0, XTsiz = 10 and XOsiz = 10 are rejected.
  if (csiz == 0 || im.Xsiz == 0 || im.Ysiz == 0 || im.XOsiz >= im.Xsiz || im.YOsiz >= im.Ysiz ||
      im.XTsiz == 0 || im.YTsiz == 0 || im.XTOsiz > im.XOsiz || im.YTOsiz > im.YOsiz ||
      uint64_t{im.XTOsiz} + im.XTsiz <= im.XOsiz || uint64_t{im.YTOsiz} + im.YTsiz <= im.YOsiz)
    return fail();
  // Tiles across = ceil((Xsiz - XTOsiz) / XTsiz). Example: Xsiz = 100, XTOsiz = 0 and XTsiz = 30
  // give 4 tiles, of widths 30, 30, 30 and 10.
  im.numXTiles = static_cast<uint32_t>((uint64_t{im.Xsiz} - im.XTOsiz + im.XTsiz - 1) / im.XTsiz);
  im.numYTiles = static_cast<uint32_t>((uint64_t{im.Ysiz} - im.YTOsiz + im.YTsiz - 1) / im.YTsiz);
  const uint64_t numTiles = uint64_t{im.numXTiles} * im.numYTiles;
  // numYTiles is tested for zero before it is used as a divisor. The tile-component count is
  // bounded by both kMaxTileComponents and maxSamples_.
  if (im.numXTiles == 0 || im.numYTiles == 0 || im.numXTiles >= 0x7FFFFFFFu / im.numYTiles ||
      numTiles * csiz > std::min<uint64_t>(kMaxTileComponents, maxSamples_)) {
    reportError(kErrSyntaxError, position(), "Bad tile count in JPX SIZ marker segment");
    return false;
  }
  // Every component is counted at full image size, even when XRsiz or YRsiz subsample it.
  const uint64_t imageSamples = (uint64_t{im.Xsiz} - im.XOsiz) * (im.Ysiz - im.YOsiz) * csiz;
  if (imageSamples > maxSamples_) {
    reportError(kErrSyntaxError, position(), "JPX image is too large");
    return false;
  }
  // Decoding a legitimate image visits each coefficient a few dozen times.
  work_ = imageSamples * 128 + (uint64_t{1} << 24);
  // The space is reserved before assign, so an oversized grid fails before anything is allocated.
  if (!reserve(numTiles * (sizeof(Jpeg2000Tile) + csiz * sizeof(Jpeg2000TileComponent))))
    return fail();
  im.tiles.assign(numTiles, Jpeg2000Tile());
  std::vector<Jpeg2000TileComponent> comps(csiz);
  for (Jpeg2000TileComponent& tc : comps) {
    uint32_t ssiz;
    // Zero subsampling is rejected because buildTile divides tile bounds by these values.
    if (!readU8(&ssiz) || !readU8(&tc.XRsiz) || !readU8(&tc.YRsiz) || tc.XRsiz == 0 ||
        tc.YRsiz == 0)
      return fail();
    tc.isSigned = (ssiz & 0x80) != 0;
    // The low seven bits hold the depth minus one. Example: Ssiz 0x87 means signed with 8 bits.
    tc.precision = (ssiz & 0x7F) + 1;
  }
  // Each tile gets its own copy, so a tile-part's COD, COC, QCD or QCC changes only that tile.
  for (Jpeg2000Tile& tile : im.tiles) tile.tileComps = comps;
  haveSiz_ = true;
  return true;
}

bool Jpeg2000Stream::readCodingValues(Jpeg2000TileComponent* tc) {
  uint32_t nl, w, h, style, transform;
  if (!readU8(&nl) || !readU8(&w) || !readU8(&h) || !readU8(&style) || !readU8(&transform))
    return false;
  // Example: w = 4 is stored as 6, giving 64-sample-wide code-blocks.
  if (nl > kMaxDecompLevels || w > kMaxCodeBlockExp || h > kMaxCodeBlockExp) return false;
  tc->numDecompLevels = nl;
  tc->cbWidthExp = w + 2;
  tc->cbHeightExp = h + 2;
  tc->codeBlockStyle = style;
  tc->transformation = transform;
  return true;
}

bool Jpeg2000Stream::readPrecinctSizes(Jpeg2000TileComponent* tc, uint32_t scod) {
  // Resolutions 0 to numDecompLevels each get a byte, so this must follow readCodingValues.
  // Without bit 0 of the style, every entry stays 0xFF, which buildTile reads as exponent 15 both
  // ways.
  tc->precinctSizes.assign(tc->numDecompLevels + 1, 0xFF);
  for (uint8_t& size : tc->precinctSizes) {
    uint32_t b = 0xFF;
    if ((scod & 1) && !readU8(&b)) return false;
    size = static_cast<uint8_t>(b);
  }
  return true;
}

// The values of a COD or COC segment, the coding style byte aside.
static void copyCodingValues(const Jpeg2000TileComponent& from, Jpeg2000TileComponent* to) {
  to->numDecompLevels = from.numDecompLevels;
  to->cbWidthExp = from.cbWidthExp;
  to->cbHeightExp = from.cbHeightExp;
  to->codeBlockStyle = from.codeBlockStyle;
  to->transformation = from.transformation;
  to->precinctSizes = from.precinctSizes;
}

// The tiles a main-header segment (onlyTile null) or a tile-part segment applies to.
static std::span<Jpeg2000Tile> tilesFor(Jpeg2000Image& img, Jpeg2000Tile* onlyTile) {
  // The span views img.tiles directly, so no tile is copied.
  return onlyTile ? std::span<Jpeg2000Tile>(onlyTile, 1) : std::span<Jpeg2000Tile>(img.tiles);
}

bool Jpeg2000Stream::readCod(Jpeg2000Tile* onlyTile) {
  uint32_t scod, order, layers, mct;
  Jpeg2000TileComponent values;
  if (!readU8(&scod) || !readU8(&order) || !readU16(&layers) || !readU8(&mct) ||
      !readCodingValues(&values) || !readPrecinctSizes(&values, scod)) {
    reportError(kErrSyntaxError, position(), "Error in JPX COD marker segment");
    return false;
  }
  for (Jpeg2000Tile& tile : tilesFor(img_, onlyTile)) {
    tile.progressionOrder = order;
    tile.numLayers = layers;
    tile.multipleComponentTransform = mct;
    // The COD values replace any earlier COC values for every component of the covered tiles.
    for (Jpeg2000TileComponent& tc : tile.tileComps) {
      tc.codingStyle = scod;
      copyCodingValues(values, &tc);
    }
  }
  return true;
}

bool Jpeg2000Stream::readComponentIndex(uint32_t* comp) {
  // The index takes two bytes only when there are more than 256 components. An index at or beyond
  // Csiz fails.
  const bool wide = img_.Csiz > 256;
  return (wide ? readU16(comp) : readU8(comp)) && *comp < img_.Csiz;
}

bool Jpeg2000Stream::readCoc(Jpeg2000Tile* onlyTile) {
  uint32_t comp, scoc;
  Jpeg2000TileComponent values;
  if (!readComponentIndex(&comp) || !readU8(&scoc) || !readCodingValues(&values) ||
      !readPrecinctSizes(&values, scoc)) {
    reportError(kErrSyntaxError, position(), "Error in JPX COC marker segment");
    return false;
  }
  for (Jpeg2000Tile& tile : tilesFor(img_, onlyTile)) {
    Jpeg2000TileComponent& tc = tile.tileComps[comp];
    // Bits 1 and 2, which readPacket tests before skipping packet markers, keep their COD values.
    tc.codingStyle = (tc.codingStyle & ~1u) | (scoc & 1);
    copyCodingValues(values, &tc);
  }
  return true;
}

// The quantisation values of a QCD or QCC segment whose header (the segment length, the
// component index) took headerLen bytes.
bool Jpeg2000Stream::readQuantValues(uint32_t segLen, uint32_t headerLen,
                                     Jpeg2000TileComponent* values) {
  if (!readU8(&values->quantStyle)) return false;
  // The low five bits choose the style. The upper three bits stay in quantStyle.
  const uint32_t style = values->quantStyle & 0x1F;
  uint32_t count;
  if (style == 0) {
    if (segLen <= headerLen) return false;
    // Style 0 has one byte per step. Example: segLen 13 with headerLen 3 gives 10 steps.
    count = segLen - headerLen;
  } else if (style == 1) {
    count = 1;
  } else if (style == 2) {
    if (segLen < headerLen + 2) return false;
    // Style 2 has two bytes per step. Example: segLen 19 with headerLen 3 gives 8 steps.
    count = (segLen - headerLen) / 2;
  } else {
    return false;
  }
  values->quantSteps.resize(count);
  for (uint32_t& step : values->quantSteps)
    if (!(style == 0 ? readU8(&step) : readU16(&step))) return false;
  return true;
}

bool Jpeg2000Stream::readQcd(uint32_t segLen, Jpeg2000Tile* onlyTile) {
  Jpeg2000TileComponent values;
  // The header is 3 bytes: two length bytes and the style byte.
  if (!readQuantValues(segLen, 3, &values)) {
    reportError(kErrSyntaxError, position(), "Error in JPX QCD marker segment");
    return false;
  }
  for (Jpeg2000Tile& tile : tilesFor(img_, onlyTile)) {
    for (Jpeg2000TileComponent& tc : tile.tileComps) {
      tc.quantStyle = values.quantStyle;
      tc.quantSteps = values.quantSteps;
    }
  }
  return true;
}

bool Jpeg2000Stream::readQcc(uint32_t segLen, Jpeg2000Tile* onlyTile) {
  uint32_t comp;
  Jpeg2000TileComponent values;
  // The header is 4 or 5 bytes, because the component index takes one or two.
  if (!readComponentIndex(&comp) || !readQuantValues(segLen, img_.Csiz > 256 ? 5 : 4, &values)) {
    reportError(kErrSyntaxError, position(), "Error in JPX QCC marker segment");
    return false;
  }
  for (Jpeg2000Tile& tile : tilesFor(img_, onlyTile)) {
    tile.tileComps[comp].quantStyle = values.quantStyle;
    tile.tileComps[comp].quantSteps = values.quantSteps;
  }
  return true;
}

bool Jpeg2000Stream::parseTilePartHeader(bool* runsToEnd) {
  uint32_t isot, psot, tpsot, tnsot;
  if (!readU16(&isot) || !readU32(&psot) || !readU8(&tpsot) || !readU8(&tnsot)) {
    reportError(kErrSyntaxError, position(), "Error in JPX SOT marker segment");
    return false;
  }
  // A later tile-part (TPsot > 0) needs the tile that its first tile-part built.
  if (isot >= img_.tiles.size() || (tpsot > 0 && !img_.tiles[isot].initialised)) {
    reportError(kErrSyntaxError, position(), "Weird tile index in JPX stream");
    return false;
  }
  Jpeg2000Tile* tile = &img_.tiles[isot];
  *runsToEnd = psot == 0;
  // Psot counts from the first byte of the SOT marker, 12 bytes back.
  const int64_t end = position() - 12 + int64_t{psot};
  // Each segment then subtracts its marker and length. Example: Psot = 1000, one COD of length 12
  // and then SOD leave 1000 - 12 - 14 - 2 = 972 bytes for packets.
  int64_t remaining = int64_t{psot} - 12;
  for (;;) {
    uint32_t code, segLen;
    if (!nextMarker(&code, &segLen)) {
      reportError(kErrSyntaxError, position(), "Error in JPX tile-part codestream");
      return false;
    }
    remaining -= 2 + int64_t{segLen};
    if (code == kSod) break;
    // Only a first tile-part sets the coding style: later ones find the tile built for it.
    if (tpsot > 0 && (code == kCod || code == kCoc)) {
      skipBytes(segLen >= 2 ? segLen - 2 : 0);
      continue;
    }
    if (const SkippedSegment* skipped = findSkippedSegment(code, true)) {
      if (!skipSegment(segLen, skipped->tileNote, skipped->error) || skipped->refused) return false;
      continue;
    }
    bool ok = true;
    switch (code) {
      case kCod:
        ok = readCod(tile);
        break;
      case kCoc:
        ok = readCoc(tile);
        break;
      case kQcd:
        ok = readQcd(segLen, tile);
        break;
      case kQcc:
        ok = readQcc(segLen, tile);
        break;
      case kRgn:
        ok = readRgn(segLen, true);
        break;
      default:
        reportError(kErrSyntaxError, position(),
                    "Unknown marker segment {0:02x} in JPX tile-part stream", code & 0xFF);
        if (segLen >= 2) skipBytes(segLen - 2);
        break;
    }
    if (!ok) return false;
  }
  // The tile is built only after its first tile-part header, so tile-level COD, COC, QCD and QCC
  // are applied before the geometry and arrays are made.
  if (tpsot == 0 && !buildTile(isot)) return false;
  // Without a length, the packets may take whatever data there is.
  if (*runsToEnd) remaining = static_cast<int64_t>(bytesLeft());
  if (!decodePackets(isot, remaining, *runsToEnd)) return false;
  // The tile-part ends where its length says, whatever its packets took: the tile's last
  // packets may come before its end, and a tile-part may carry no packet at all.
  if (!*runsToEnd && position() < end) skipBytes(static_cast<uint64_t>(end - position()));
  return true;
}

// A region of interest scales its coefficients up by a shift that decoding would have to
// undo; with a shift of 0 the segment changes nothing.
bool Jpeg2000Stream::readRgn(uint32_t segLen, bool inTile) {
  reportError(kErrUnimplemented, -1, inTile ? "Got a JPX RGN segment" : "got a JPX RGN segment");
  // The fields are the component index (one or two bytes), the style and the shift. Any bytes
  // beyond them are skipped.
  const uint32_t fields = img_.Csiz > 256 ? 4 : 3;
  uint32_t comp, style, shift;
  if (segLen < 2 + fields || !readComponentIndex(&comp) || !readU8(&style) || !readU8(&shift) ||
      !skipBytes(segLen - 2 - fields)) {
    reportError(kErrSyntaxError, position(), "Error in JPX RGN marker segment");
    return false;
  }
  return shift == 0 || refuse("JPX stream uses region-of-interest shifts, which are not supported");
}

bool Jpeg2000Stream::buildTile(uint32_t tileIndex) {
  Jpeg2000Tile& tile = img_.tiles[tileIndex];
  const Jpeg2000Image& im = img_;
  // The tile is marked built before the checks below, so a refused tile still counts as
  // initialised.
  tile.initialised = true;
  // Tiles are indexed row by row. Example: with numXTiles = 4, index 6 is tx = 2, ty = 1.
  const uint32_t tx = tileIndex % im.numXTiles, ty = tileIndex / im.numXTiles;
  // Tile bounds are clipped to the image. Example: XTsiz = 30, tx = 3 and Xsiz = 100 give x 90 to
  // 100.
  tile.x0 =
      static_cast<uint32_t>(std::max<uint64_t>(im.XTOsiz + uint64_t{tx} * im.XTsiz, im.XOsiz));
  tile.y0 =
      static_cast<uint32_t>(std::max<uint64_t>(im.YTOsiz + uint64_t{ty} * im.YTsiz, im.YOsiz));
  tile.x1 =
      static_cast<uint32_t>(std::min<uint64_t>(im.XTOsiz + uint64_t{tx + 1} * im.XTsiz, im.Xsiz));
  tile.y1 =
      static_cast<uint32_t>(std::min<uint64_t>(im.YTOsiz + uint64_t{ty + 1} * im.YTsiz, im.Ysiz));
  tile.comp = tile.res = tile.precinct = tile.layer = 0;
  tile.packetsDone = false;
  tile.maxDecompLevels = 0;
  for (Jpeg2000TileComponent& tc : tile.tileComps) {
    // Code-block styles that code the passes otherwise than this decoder reads them.
    if (tc.codeBlockStyle & kBypassStyle)
      return refuse(
          "JPX stream uses the selective arithmetic-coding bypass, which is not supported");
    if (tc.codeBlockStyle & kHighThroughputStyles)
      return refuse("JPX stream uses the high-throughput block coder, which is not supported");
    tile.maxDecompLevels = std::max(tile.maxDecompLevels, tc.numDecompLevels);
    // Example: a tile spanning x 90 to 100 with XRsiz = 2 gives component x 45 to 50.
    tc.x0 = ceilDiv(tile.x0, tc.XRsiz);
    tc.y0 = ceilDiv(tile.y0, tc.YRsiz);
    tc.x1 = ceilDiv(tile.x1, tc.XRsiz);
    tc.y1 = ceilDiv(tile.y1, tc.YRsiz);
    tc.width = tc.x1 - tc.x0;
    const uint64_t samples = uint64_t{tc.width} * (tc.y1 - tc.y0);
    const uint64_t longer = std::max(tc.width, tc.y1 - tc.y0);
    const uint32_t nl = tc.numDecompLevels;
    if (!reserve(samples * sizeof(int32_t) + (longer + 8) * sizeof(int32_t) +
                 (nl + 1) * sizeof(Jpeg2000ResolutionLevel))) {
      reportError(kErrSyntaxError, position(), "JPX image is too large");
      return false;
    }
    tc.cbWidth = 1u << tc.cbWidthExp;
    tc.cbHeight = 1u << tc.cbHeightExp;
    tc.data.assign(samples, 0);
    tc.lineBuffer.assign(longer + 8, 0);
    tc.resLevels.assign(nl + 1, Jpeg2000ResolutionLevel());
    for (uint32_t r = 0; r <= nl; ++r) {
      Jpeg2000ResolutionLevel& rl = tc.resLevels[r];
      if (r < tc.precinctSizes.size()) {
        // The low nibble is the width exponent and the high nibble is the height exponent.
        rl.precinctWidthExp = tc.precinctSizes[r] & 0x0F;
        rl.precinctHeightExp = tc.precinctSizes[r] >> 4;
      }
      // Example: for nl = 2, r = 0 and r = 1 both use k = 2, and r = 2 uses k = 1.
      const uint32_t k = r == 0 ? nl : nl - r + 1;
      rl.x0 = ceilShift(tc.x0, k);
      rl.y0 = ceilShift(tc.y0, k);
      rl.x1 = ceilShift(tc.x1, k);
      rl.y1 = ceilShift(tc.y1, k);
      // Each level is read as one precinct, so a level of several is refused. (Above level
      // 0, rl holds the extent of the level below; level r spans the tile-component
      // reduced NL - r times.) Within one precinct, the bound that the precinct size sets
      // on the code-blocks changes none of them.
      const uint32_t ppx = rl.precinctWidthExp, ppy = rl.precinctHeightExp;
      const uint32_t x0 = ceilShift(tc.x0, nl - r), x1 = ceilShift(tc.x1, nl - r);
      const uint32_t y0 = ceilShift(tc.y0, nl - r), y1 = ceilShift(tc.y1, nl - r);
      // Example: a level spanning 0 to 300 with ppx = 8 covers two 256-wide cells and is refused.
      if (x1 > x0 && y1 > y0 &&
          (ceilShift(x1, ppx) - (x0 >> ppx) > 1 || ceilShift(y1, ppy) - (y0 >> ppy) > 1))
        return refuse("JPX stream uses precinct partitions, which are not supported");
      const uint32_t numBands = r == 0 ? 1 : 3;
      if (r == 0) {
        rl.bx0[0] = rl.x0, rl.by0[0] = rl.y0, rl.bx1[0] = rl.x1, rl.by1[0] = rl.y1;
      } else {
        // (v + 2^(k-1) - 1) >> k gives the high-pass band's bounds. Example: k = 1 and a component
        // spanning 5 to 10 give a high band of 2 to 5 beside the low extent of 3 to 5.
        const uint64_t h = (uint64_t{1} << (k - 1)) - 1;
        const uint32_t sx0 = static_cast<uint32_t>((tc.x0 + h) >> k);
        const uint32_t sx1 = static_cast<uint32_t>((tc.x1 + h) >> k);
        const uint32_t sy0 = static_cast<uint32_t>((tc.y0 + h) >> k);
        const uint32_t sy1 = static_cast<uint32_t>((tc.y1 + h) >> k);
        // HL, LH, HH.
        rl.bx0[0] = sx0, rl.bx1[0] = sx1, rl.by0[0] = rl.y0, rl.by1[0] = rl.y1;
        rl.bx0[1] = rl.x0, rl.bx1[1] = rl.x1, rl.by0[1] = sy0, rl.by1[1] = sy1;
        rl.bx0[2] = sx0, rl.bx1[2] = sx1, rl.by0[2] = sy0, rl.by1[2] = sy1;
      }
      rl.precincts.resize(1);
      Jpeg2000Precinct& precinct = rl.precincts[0];
      precinct.x0 = rl.x0, precinct.y0 = rl.y0, precinct.x1 = rl.x1, precinct.y1 = rl.y1;
      precinct.subbands.resize(numBands);
      // Where each band lies in the data array (the inverse transform's arrangement).
      const uint32_t nL = r == 0 ? 0 : rl.bx1[1] - rl.bx0[1];
      const uint32_t mL = r == 0 ? 0 : rl.by1[0] - rl.by0[0];
      for (uint32_t b = 0; b < numBands; ++b) {
        Jpeg2000Subband& band = precinct.subbands[b];
        band.x0 = rl.bx0[b], band.y0 = rl.by0[b], band.x1 = rl.bx1[b], band.y1 = rl.by1[b];
        // HL and HH lie right of the low columns, and LH and HH lie below the low rows. Example:
        // with nL = 2, HL starts at column 2.
        const uint32_t offX = (r > 0 && b != 1) ? nL : 0;
        const uint32_t offY = (r > 0 && b != 0) ? mL : 0;
        // The grid is anchored at multiples of the block size. Example: a band spanning 2 to 5
        // with exponent 2 gives blocks 2 to 4 and 4 to 5.
        band.numXCodeBlocks = ceilShift(band.x1, tc.cbWidthExp) - (band.x0 >> tc.cbWidthExp);
        band.numYCodeBlocks = ceilShift(band.y1, tc.cbHeightExp) - (band.y0 >> tc.cbHeightExp);
        const uint64_t numBlocks = uint64_t{band.numXCodeBlocks} * band.numYCodeBlocks;
        const uint64_t nodes =
            tagTreeNodes(band.numXCodeBlocks, band.numYCodeBlocks, &band.tagTreeLevels);
        const uint64_t bandSamples = uint64_t{band.x1 - band.x0} * (band.y1 - band.y0);
        // Each block's flag map takes (w + 2)(h + 2) bytes. Summed over a band, that is its
        // samples, plus 2·width per block row, plus 2·height per block column, plus 4 per block.
        if (!reserve(numBlocks * (sizeof(Jpeg2000CodeBlock) + 128) +
                     nodes * 2 * sizeof(Jpeg2000TagTreeNode) + bandSamples +
                     2 * (uint64_t{band.x1 - band.x0} * band.numYCodeBlocks +
                          uint64_t{band.y1 - band.y0} * band.numXCodeBlocks) +
                     4 * numBlocks)) {
          reportError(kErrSyntaxError, position(), "JPX image is too large");
          return false;
        }
        band.inclusionTree.assign(nodes, Jpeg2000TagTreeNode());
        band.zeroBitPlaneTree.assign(nodes, Jpeg2000TagTreeNode());
        band.codeBlocks.resize(numBlocks);
        const uint32_t firstX = band.x0 >> tc.cbWidthExp, firstY = band.y0 >> tc.cbHeightExp;
        for (uint32_t j = 0; j < band.numYCodeBlocks; ++j) {
          for (uint32_t i = 0; i < band.numXCodeBlocks; ++i) {
            // Blocks are stored row by row, the same indexing readPacket uses.
            Jpeg2000CodeBlock& cb = band.codeBlocks[size_t{j} * band.numXCodeBlocks + i];
            const uint64_t cellX = uint64_t{firstX + i} << tc.cbWidthExp;
            const uint64_t cellY = uint64_t{firstY + j} << tc.cbHeightExp;
            cb.x0 = static_cast<uint32_t>(std::max<uint64_t>(cellX, band.x0));
            cb.x1 = static_cast<uint32_t>(std::min<uint64_t>(cellX + tc.cbWidth, band.x1));
            cb.y0 = static_cast<uint32_t>(std::max<uint64_t>(cellY, band.y0));
            cb.y1 = static_cast<uint32_t>(std::min<uint64_t>(cellY + tc.cbHeight, band.y1));
            // When the band is empty, these keep x1 and y1 from falling below x0 and y0.
            if (cb.x1 < cb.x0) cb.x1 = cb.x0;
            if (cb.y1 < cb.y0) cb.y1 = cb.y0;
            // This is the offset of the block's first sample in tc.data, a row-major array with
            // stride tc.width.
            cb.coefficients =
                (size_t{offY} + (cb.y0 - band.y0)) * tc.width + offX + (cb.x0 - band.x0);
            // Empty blocks get no flag map. readPacket skips them before any of their data are
            // read.
            if (cb.x1 > cb.x0 && cb.y1 > cb.y0)
              cb.touched.assign((size_t{cb.x1 - cb.x0} + 2) * (cb.y1 - cb.y0 + 2), 0);
          }
        }
      }
    }
  }
  // 16 fraction bits for data up to 10 bits deep, fewer for deeper data, so that its
  // range, grown by the transforms, still fits in 32 bits. The component transform mixes
  // the first components, so they all take the same count.
  uint32_t deepest = 0;
  for (const Jpeg2000TileComponent& tc : tile.tileComps) deepest = std::max(deepest, tc.precision);
  // Example: a deepest precision of 8 clamps to 10 and gives 16 bits; 12 gives 14 bits; 26 or more
  // gives 0.
  const uint32_t fraction = 26 - std::clamp<uint32_t>(deepest, 10, 26);
  for (Jpeg2000TileComponent& tc : tile.tileComps)
    tc.fractionBits = tc.transformation == 0 ? fraction : 0;
  return true;
}

}  // namespace paxodor
