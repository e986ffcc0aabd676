/*
 * Decodes a JBIG2 stream, together with an optional globals stream, into a page bitmap when the
 * stream is rewound, then serves the page bytes through readBlock. rewind clears all state and
 * grants the base budgets. It then parses the globals' segments into globalSegments_ and the main
 * stream's segments into segments_. parseSegments reads each segment header and hands the data to
 * a handler chosen by type. It then checks that the bytes counted by the header readers and by the
 * arithmetic, MMR and Huffman decoders fit the declared length. Handlers either compose regions
 * onto pageBitmap_ or keep their results as numbered segments for later segments to refer to. Two
 * budgets, work_ and decoding_, grow with the page size and are charged as bitmaps are made and
 * decoded.
 */
#include "reader/decoders/jbig2_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "reader/filters.h"
#include "reader/report_error.h"

namespace paxodor {

namespace {

// Marks an unknown length: of a segment's data, or of the page height, in which case the page
// grows as regions arrive.
constexpr uint32_t kUnknownLength = 0xFFFFFFFF;
// The largest number of bytes a handler may leave unread in its segment before parsing stops.
constexpr uint32_t kMaxUntakenBytes = 65536;

std::unique_ptr<PdfStream> makeJbig2Stream(std::unique_ptr<PdfStream> source, PdfObject globals) {
  return std::make_unique<Jbig2Stream>(std::move(source), globals);
}

// Segment types treated as regions; any of them arriving before a page exists stops parsing.
bool isRegionType(uint32_t type) { return (type >= 4 && type <= 7) || (type >= 20 && type <= 43); }

}  // namespace

void registerJbig2Decoder(LibrarySession& session) {
  session.imageDecoders().jbig2 = makeJbig2Stream;
}

// The context tables start with two contexts; prepareContexts replaces them with tables of the
// size each template needs.
Jbig2Stream::Jbig2Stream(std::unique_ptr<PdfStream> source, const PdfObject& globals)
    : DecodingStream(std::move(source)),
      genericContexts_(std::make_unique<ArithDecoderStats>(2)),
      refinementContexts_(std::make_unique<ArithDecoderStats>(2)) {
  globals.copyTo(&globals_);
}

Jbig2Stream::~Jbig2Stream() { Jbig2Stream::close(); }

void Jbig2Stream::close() {
  pageBitmap_.reset();
  segments_.clear();
  globalSegments_.clear();
  outPos_ = outEnd_ = nullptr;
  DecodingStream::close();
}

void Jbig2Stream::rewind() {
  // A rewind without close starts from nothing, like the first one.
  pageBitmap_.reset();
  segments_.clear();
  globalSegments_.clear();
  outPos_ = outEnd_ = nullptr;
  pageWidth_ = pageHeight_ = pageRows_ = 0;
  // Both budgets restart from zero with only their base amounts; a known page size adds more
  // through allowPage.
  work_ = decoding_ = Budget();
  grant(&work_, kBaseWork);
  grant(&decoding_, kBaseDecode);
  pagePixels_ = 0;
  if (globals_.isStream() && globals_.stream()) {
    // The globals' symbols are decoded before the page is read; they may use what it
    // allows, as the page's own symbols do.
    allowPage(peekPagePixels());
    // While this flag is set, keepSegment stores results in globalSegments_.
    parsingGlobals_ = true;
    input_ = globals_.stream();
    input_->rewind();
    parseSegments();
    input_->close();
    parsingGlobals_ = false;
  }
  input_ = source_.get();
  input_->rewind();
  parseSegments();
  input_ = nullptr;
  // The decoders are detached from the input, so none of them keeps a pointer to it after parsing.
  arith_.setStream(nullptr);
  mmr_.setStream(nullptr);
  huff_.setStream(nullptr);
  // Without a page, outPos_ and outEnd_ stay null and readBlock returns nothing.
  if (pageBitmap_) {
    outPos_ = pageBitmap_->data();
    outEnd_ = outPos_ + static_cast<size_t>(pageBitmap_->lineBytes()) * pageBitmap_->height();
  }
}

int Jbig2Stream::readBlock(uint8_t* buffer, int n) {
  if (n <= 0 || outPos_ >= outEnd_) return 0;
  const int count = static_cast<int>(std::min<ptrdiff_t>(n, outEnd_ - outPos_));
  // Each byte is inverted on output, so set pixels read as 0 bits.
  for (int i = 0; i < count; ++i) buffer[i] = static_cast<uint8_t>(~outPos_[i]);
  outPos_ += count;
  return count;
}

void Jbig2Stream::report(const char* message) {
  reportError(kErrSyntaxError, input_ ? input_->tell() : source_->tell(), message);
}

// All the readers below are big-endian and add to segmentBytes_ only on success; a failed
// multi-byte read leaves the bytes it did take uncounted.
bool Jbig2Stream::getU8(uint32_t* x) {
  const int c = input_->readChar();
  if (c < 0) return false;
  *x = static_cast<uint32_t>(c);
  ++segmentBytes_;
  return true;
}

bool Jbig2Stream::getS8(int* x) {
  uint32_t v;
  if (!getU8(&v)) return false;
  *x = static_cast<int8_t>(static_cast<uint8_t>(v));
  return true;
}

bool Jbig2Stream::getU16(uint32_t* x) {
  const int c0 = input_->readChar();
  const int c1 = c0 < 0 ? -1 : input_->readChar();
  if (c1 < 0) return false;
  *x = static_cast<uint32_t>(c0 << 8 | c1);
  segmentBytes_ += 2;
  return true;
}

bool Jbig2Stream::getU32(uint32_t* x) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const int c = input_->readChar();
    if (c < 0) return false;
    v = v << 8 | static_cast<uint32_t>(c);
  }
  *x = v;
  segmentBytes_ += 4;
  return true;
}

void Jbig2Stream::skipSegmentData(uint32_t length) {
  // Stops early at the end of the data; only bytes actually read are counted.
  for (uint32_t i = 0; i < length && input_->readChar() >= 0; ++i) ++segmentBytes_;
}

Jbig2Segment* Jbig2Stream::lookupSegment(uint32_t number) const {
  // Global segments are searched first, so a global segment wins over a page segment with the same
  // number.
  for (const SegmentList* list : {&globalSegments_, &segments_})
    for (const auto& s : *list)
      if (s->number == number) return s.get();
  return nullptr;
}

void Jbig2Stream::dropSegment(uint32_t number) {
  // Removes only the first match, searching in the same order as lookupSegment.
  for (SegmentList* list : {&globalSegments_, &segments_}) {
    auto it = std::find_if(list->begin(), list->end(),
                           [number](const auto& s) { return s->number == number; });
    if (it != list->end()) {
      list->erase(it);
      return;
    }
  }
}

void Jbig2Stream::keepSegment(std::unique_ptr<Jbig2Segment> segment) {
  (parsingGlobals_ ? globalSegments_ : segments_).push_back(std::move(segment));
}

// A failed charge also empties the budget, so every later non-zero charge against it fails as
// well.
bool Jbig2Stream::charge(Budget* budget, uint64_t units) {
  if (units > budget->left) {
    budget->left = 0;
    return false;
  }
  budget->left -= units;
  return true;
}

void Jbig2Stream::grant(Budget* budget, uint64_t units) {
  // The total granted over a budget's life is capped at maxPixels_ times kWorkFactor, saturating
  // at UINT64_MAX. Because granted never exceeds the cap, cap - granted cannot wrap.
  const uint64_t cap =
      maxPixels_ > UINT64_MAX / kWorkFactor ? UINT64_MAX : maxPixels_ * kWorkFactor;
  units = std::min(units, cap - budget->granted);
  budget->granted += units;
  budget->left += units;
}

void Jbig2Stream::allowPage(uint64_t pixels) {
  // Grants only for growth. A page larger than maxPixels_, or no larger than one already granted
  // for, adds nothing. For example, a 100 x 100 page that grows to 100 x 300 first grants for
  // 10000 pixels, then for 20000 more.
  if (pixels > maxPixels_ || pixels <= pagePixels_) return;
  grant(&work_, (pixels - pagePixels_) * kPageWorkFactor);
  grant(&decoding_, (pixels - pagePixels_) * kDecodeFactor);
  pagePixels_ = pixels;
}

uint64_t Jbig2Stream::peekPagePixels() {
  // Reads the main stream's first segment header. Only when it is a page information segment with
  // a zero count byte does it go on to read that segment's width and height. The stream is rewound
  // again before the real parse.
  input_ = source_.get();
  input_->rewind();
  uint32_t number, flags, count, page, length, width, height;
  const bool found = getU32(&number) && getU8(&flags) && (flags & 0x3F) == 48 && getU8(&count) &&
                     count == 0 && ((flags & 0x40) ? getU32(&page) : getU8(&page)) &&
                     getU32(&length) && getU32(&width) && getU32(&height);
  input_ = nullptr;
  // An unknown height gives 0, so no page budget is granted until the page segment itself is
  // parsed.
  return found && height != kUnknownLength ? uint64_t{width} * height : 0;
}

std::unique_ptr<Jbig2Bitmap> Jbig2Stream::newBitmap(int64_t width, int64_t height) {
  // Fails, with a report, on an invalid or too-large size or when the charge for its pixels fails.
  if (!Jbig2Bitmap::sizeValid(width, height) ||
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > maxPixels_) {
    report("JBIG2 bitmap size is out of range");
    return nullptr;
  }
  if (!charge(static_cast<uint64_t>(width) * static_cast<uint64_t>(height))) {
    report("Too much work in JBIG2 stream");
    return nullptr;
  }
  return std::make_unique<Jbig2Bitmap>(0, static_cast<int>(width), static_cast<int>(height));
}

void Jbig2Stream::parseSegments() {
  arith_.setStream(input_);
  mmr_.setStream(input_);
  huff_.setStream(input_);
  for (;;) {
    segmentBytes_ = 0;
    uint32_t number;
    if (!getU32(&number)) return;
    uint32_t flags = 0, countByte = 0, page = 0, dataLength = 0;
    bool ok = getU8(&flags) && getU8(&countByte);
    // The top three bits of the count byte give the referred-segment count, and 7 selects the long
    // form.
    uint32_t count = countByte >> 5;
    if (ok && count == 7) {
      uint32_t v = countByte;
      for (int i = 0; ok && i < 3; ++i) {
        const int c = input_->readChar();
        ok = c >= 0;
        v = v << 8 | static_cast<uint32_t>(c & 0xFF);
      }
      // In the long form, the low 29 bits of the 4-byte field are the count. Retention flags
      // follow it: for example, a count of 10 takes (10 + 8) / 8 = 2 bytes.
      count = v & 0x1FFFFFFF;
      // The retention flags of a long count are one bit per referred segment plus one.
      for (uint64_t i = 0; ok && i < (uint64_t{count} + 8) / 8; ++i) ok = input_->readChar() >= 0;
    }
    // Every referred number takes at least one byte, so a count beyond the data ends
    // at the end of the data without a large allocation.
    std::vector<uint32_t> referred;
    for (uint32_t i = 0; ok && i < count; ++i) {
      uint32_t r = 0;
      // The width of each referred number depends on this segment's own number: one byte up to
      // 256, two bytes up to 65536, otherwise four.
      ok = number <= 256 ? getU8(&r) : number <= 65536 ? getU16(&r) : getU32(&r);
      if (ok) referred.push_back(r);
    }
    // The page association takes four bytes when flag bit 0x40 is set, and one byte otherwise.
    ok = ok && ((flags & 0x40) ? getU32(&page) : getU8(&page)) && getU32(&dataLength);
    if (!ok) {
      report("Unexpected EOF in JBIG2 stream");
      return;
    }
    const uint32_t type = flags & 0x3F;
    // This also applies after a page segment whose bitmap could not be made, since pageBitmap_ is
    // then null.
    if (!pageBitmap_ && isRegionType(type)) {
      report("First JBIG2 segment associated with a page must be a page information segment");
      return;
    }
    // Counters restart here, after the header, so that used below covers only the segment data.
    arith_.resetByteCounter();
    mmr_.byteCount = 0;
    huff_.byteCount = 0;
    segmentBytes_ = 0;
    switch (type) {
      case 0:
        // A failed symbol dictionary ends all parsing; it is the only handler that can do so.
        if (!handleSymbolDictionary(number, referred)) return;
        break;
      case 4:
      case 6:
      case 7:
        handleTextRegion(number, type != 4, referred);
        break;
      case 53:
        handleCodeTable(number, dataLength);
        break;
      case 36:
      case 38:
      case 39:
        // For generic and refinement regions, the first type in each case is kept as a segment,
        // and the others are composed onto the page at once.
        handleGenericRegion(number, type != 36, dataLength);
        break;
      case 40:
      case 42:
      case 43:
        handleRefinementRegion(number, type != 40, referred);
        break;
      case 16:
        handlePatternDictionary(number, dataLength);
        break;
      case 20:
      case 22:
      case 23:
        handleHalftoneRegion(number, type != 20, referred);
        break;
      case 48:
        handlePageInformation();
        break;
      case 50:
      case 52:
      case 62:
        // Data of these types is skipped without being read.
        skipSegmentData(dataLength);
        break;
      default:
        report("Unknown segment type in JBIG2 stream");
        skipSegmentData(dataLength);
        break;
    }
    // An immediate generic region of unknown length ends with its end code and row count, so there
    // is no length to check.
    if (type == 38 && dataLength == kUnknownLength) continue;
    // Bytes used are the header-reader bytes plus those the three decoders pulled from the input.
    const uint64_t used = uint64_t{segmentBytes_} + static_cast<uint32_t>(arith_.getByteCounter()) +
                          static_cast<uint64_t>(mmr_.byteCount) +
                          static_cast<uint64_t>(huff_.byteCount);
    // For example, a 100-byte segment whose handler used 90 bytes has the remaining 10 skipped
    // below. Using more than declared, or leaving more than kMaxUntakenBytes, stops parsing
    // instead.
    if (used > dataLength || dataLength - used > kMaxUntakenBytes) {
      report("Invalid segment length in JBIG2 stream");
      return;
    }
    skipSegmentData(static_cast<uint32_t>(dataLength - used));
  }
}

void Jbig2Stream::handlePageInformation() {
  uint32_t width, height, xRes, yRes, flags, striping;
  // Reads the 19 bytes of page information; the resolutions are not used here.
  if (!getU32(&width) || !getU32(&height) || !getU32(&xRes) || !getU32(&yRes) || !getU8(&flags) ||
      !getU16(&striping)) {
    report("Unexpected EOF in JBIG2 stream");
    return;
  }
  pageWidth_ = width;
  pageHeight_ = height;
  // Flag bits 3 and 4 give the combination operator, and bit 2 gives the default pixel value.
  pageCombOp_ = static_cast<int>((flags >> 3) & 3);
  pageDefaultPixel_ = static_cast<int>((flags >> 2) & 1);
  // With an unknown height, the page starts with the low 15 bits of the striping field as its row
  // count and grows later.
  pageRows_ = height == kUnknownLength ? (striping & 0x7FFF) : height;
  // The page being replaced is freed first, so two pages never coexist.
  pageBitmap_.reset();
  // A page larger than maxPixels_ gets no grant, newBitmap then refuses it, and pageBitmap_ stays
  // null.
  allowPage(uint64_t{pageWidth_} * pageRows_);
  pageBitmap_ = newBitmap(pageWidth_, pageRows_);
  if (!pageBitmap_) return;
  if (pageDefaultPixel_)
    pageBitmap_->fillOne();
  else
    pageBitmap_->fillZero();
}

void Jbig2Stream::growPage(uint32_t y, uint32_t h) {
  // Only pages of unknown height grow, down to the bottom row y + h of a region. For example,
  // width 100 with 50 rows and a region at y 40 of height 30 gives 70 rows: 2000 added pixels are
  // charged and 7000 are checked against maxPixels_.
  if (!pageBitmap_ || pageHeight_ != kUnknownLength) return;
  const uint32_t rows = y + h;
  if (rows <= pageRows_ || rows <= static_cast<uint32_t>(pageBitmap_->height())) return;
  const uint64_t added = uint64_t{rows - static_cast<uint32_t>(pageBitmap_->height())} *
                         static_cast<uint64_t>(pageBitmap_->width());
  const uint64_t grown = uint64_t{rows} * static_cast<uint64_t>(pageBitmap_->width());
  // Growth past 0x7FFFFFFF rows or maxPixels_ pixels, or a failed charge, leaves the page as it
  // is.
  if (rows > 0x7FFFFFFF || grown > maxPixels_) return;
  allowPage(grown);
  if (!charge(added)) return;
  pageBitmap_->growTo(static_cast<int>(rows), pageDefaultPixel_);
}

bool Jbig2Stream::readRegionInfo(RegionInfo* info) {
  uint32_t x, y;
  // Region information is 17 bytes: width, height, x, y and flags. x and y are read as two's
  // complement and may be negative.
  if (!getU32(&info->width) || !getU32(&info->height) || !getU32(&x) || !getU32(&y) ||
      !getU8(&info->flags))
    return false;
  info->x = static_cast<int32_t>(x);
  info->y = static_cast<int32_t>(y);
  return true;
}

void Jbig2Stream::drawRegion(const Jbig2Bitmap& region, const RegionInfo& info) {
  // The page grows first, so that a region below the current rows of a page of unknown height can
  // land on it. The low 3 flag bits give the combination operator.
  growPage(static_cast<uint32_t>(info.y), info.height);
  if (pageBitmap_) pageBitmap_->compose(region, info.x, info.y, static_cast<int>(info.flags & 7));
}

void Jbig2Stream::handleGenericRegion(uint32_t number, bool immediate, uint32_t dataLength) {
  RegionInfo info;
  uint32_t flags;
  int atx[4] = {}, aty[4] = {};
  if (!readRegionInfo(&info) || !getU8(&flags)) {
    report("Unexpected EOF in JBIG2 stream");
    return;
  }
  // Flag bit 0 selects MMR, bits 1 and 2 the template, and bit 3 typical prediction.
  const bool mmr = flags & 1;
  const int templ = static_cast<int>((flags >> 1) & 3);
  const bool tpgdOn = (flags >> 3) & 1;
  // For MMR, the length excludes the 17 bytes of region information and the flag byte: for
  // example, a data length of 1018 leaves 1000 bytes.
  int64_t mmrDataLength = 0;
  if (!mmr) {
    // Template 0 has four adaptive pixels and the other templates one; MMR data has none.
    const int pairs = templ == 0 ? 4 : 1;
    for (int i = 0; i < pairs; ++i) {
      if (!getS8(&atx[i]) || !getS8(&aty[i])) {
        report("Unexpected EOF in JBIG2 stream");
        return;
      }
    }
  } else {
    // The region information and the flags are not MMR data; an unknown length makes
    // the EOFB the end.
    mmrDataLength = dataLength == kUnknownLength ? -1 : int64_t{dataLength} - 18;
  }
  // The size is checked before the decoder starts, so a refused region reads no data.
  if (!Jbig2Bitmap::sizeValid(info.width, info.height) ||
      uint64_t{info.width} * info.height > maxPixels_) {
    report("JBIG2 bitmap size is out of range");
    return;
  }
  if (!mmr) {
    // Contexts start from zero for each generic region, and the arithmetic decoder starts at the
    // first data byte.
    prepareGenericContexts(templ, nullptr);
    arith_.start();
  }
  std::unique_ptr<Jbig2Bitmap> bitmap =
      decodeGenericBitmap(mmr, static_cast<int>(info.width), static_cast<int>(info.height), templ,
                          tpgdOn, false, nullptr, atx, aty, mmrDataLength);
  if (!bitmap) return;
  if (immediate) {
    drawRegion(*bitmap, info);
    // An unknown-length region is followed by its row count, which is read to consume it but not
    // used.
    if (dataLength == kUnknownLength) {
      uint32_t rows;
      getU32(&rows);
    }
  } else {
    // An intermediate region is kept under its segment number for later segments to refer to.
    bitmap->number = number;
    keepSegment(std::move(bitmap));
  }
}

namespace {

// Makes a context table of n contexts: a copy of the retained one when it fits, else zeroed.
void prepareContexts(std::unique_ptr<ArithDecoderStats>* table, int n,
                     const ArithDecoderStats* retained) {
  // Reuses the existing table, copying into it or resetting it, when its size already matches; a
  // new table is allocated only otherwise.
  if (retained && retained->contextSize() == n) {
    if ((*table)->contextSize() == n)
      (*table)->copyFrom(*retained);
    else
      *table = retained->copy();
  } else if ((*table)->contextSize() == n) {
    (*table)->reset();
  } else {
    *table = std::make_unique<ArithDecoderStats>(n);
  }
}

}  // namespace

void Jbig2Stream::prepareGenericContexts(int templ, const ArithDecoderStats* retained) {
  // Sizes follow the context bits each template gathers in decodeGenericBitmap: 16 for template 0,
  // 13 for template 1, and 10 for templates 2 and 3.
  prepareContexts(&genericContexts_,
                  templ == 0   ? 1 << 16
                  : templ == 1 ? 1 << 13
                               : 1 << 10,
                  retained);
}

void Jbig2Stream::prepareRefinementContexts(int templ, const ArithDecoderStats* retained) {
  // Refinement template 0 gathers 13 context bits and template 1 gathers 10.
  prepareContexts(&refinementContexts_, templ == 0 ? 1 << 13 : 1 << 10, retained);
}

void Jbig2Stream::handleRefinementRegion(uint32_t number, bool immediate,
                                         const std::vector<uint32_t>& referred) {
  RegionInfo info;
  uint32_t flags;
  int atx[2] = {}, aty[2] = {};
  bool ok = readRegionInfo(&info) && getU8(&flags);
  // Flag bit 0 is the template and bit 1 enables typical prediction; only template 0 reads two
  // adaptive-pixel pairs.
  const int templ = static_cast<int>(flags & 1);
  const bool tpgrOn = (flags >> 1) & 1;
  for (int i = 0; ok && templ == 0 && i < 2; ++i) ok = getS8(&atx[i]) && getS8(&aty[i]);
  if (!ok) {
    report("Unexpected EOF in JBIG2 stream");
    return;
  }
  // The page grows when the page itself is the reference or when the result is drawn at once, and
  // this happens before the reference checks.
  if (referred.empty() || immediate) growPage(static_cast<uint32_t>(info.y), info.height);
  if (referred.size() > 1) {
    report("Bad reference in JBIG2 generic refinement segment");
    return;
  }
  if (!Jbig2Bitmap::sizeValid(info.width, info.height) ||
      uint64_t{info.width} * info.height > maxPixels_) {
    report("JBIG2 bitmap size is out of range");
    return;
  }
  std::unique_ptr<Jbig2Bitmap> pageWindow;
  const Jbig2Bitmap* reference = nullptr;
  // A referred segment must be a kept bitmap. Without one, the reference is a copy of the page
  // under the region, charged for its pixels.
  if (referred.size() == 1) {
    Jbig2Segment* s = lookupSegment(referred[0]);
    if (!s || s->type() != kJbig2SegBitmap) {
      report("Bad bitmap reference in JBIG2 generic refinement segment");
      return;
    }
    reference = static_cast<Jbig2Bitmap*>(s);
  } else {
    // Without a page, or when the charge fails, the segment is dropped without a report.
    if (!pageBitmap_ || !charge(uint64_t{info.width} * info.height)) return;
    pageWindow = pageBitmap_->extract(info.x, info.y, static_cast<int>(info.width),
                                      static_cast<int>(info.height));
    reference = pageWindow.get();
  }
  // Contexts start from zero and the arithmetic decoder restarts for each refinement region.
  prepareRefinementContexts(templ, nullptr);
  arith_.start();
  std::unique_ptr<Jbig2Bitmap> bitmap =
      decodeRefinementBitmap(static_cast<int>(info.width), static_cast<int>(info.height), templ,
                             tpgrOn, *reference, 0, 0, atx, aty);
  if (!bitmap) return;
  if (immediate) {
    // compose is called directly here because the page was already grown above.
    if (pageBitmap_)
      pageBitmap_->compose(*bitmap, info.x, info.y, static_cast<int>(info.flags & 7));
  } else {
    bitmap->number = number;
    keepSegment(std::move(bitmap));
  }
  // After a successful refinement the referred bitmap is removed, so a later lookup of its number
  // no longer finds it.
  if (referred.size() == 1) dropSegment(referred[0]);
}

std::unique_ptr<Jbig2Bitmap> Jbig2Stream::decodeRefinementBitmap(int width, int height, int templ,
                                                                 bool tpgrOn,
                                                                 const Jbig2Bitmap& reference,
                                                                 int dx, int dy, const int* atx,
                                                                 const int* aty) {
  std::unique_ptr<Jbig2Bitmap> bitmap = newBitmap(width, height);
  if (!bitmap) return nullptr;
  // The region is charged twice: once in newBitmap and once against decoding_ for the pixels to
  // decode.
  if (!charge(&decoding_, static_cast<uint64_t>(width) * static_cast<uint64_t>(height))) {
    report("Too much work in JBIG2 stream");
    return nullptr;
  }
  const Jbig2Bitmap& b = *bitmap;
  ArithDecoderStats* stats = refinementContexts_.get();
  // As in generic decoding, each context row is a window of pixels sliding one column per
  // pixel: bit k holds the pixel at x + 3 - k of the row (of the reference: shifted by
  // dx and dy). Adaptive pixels within the windows are read from them.
  const auto lineOf = [](const Jbig2Bitmap& m, int64_t r) -> const uint8_t* {
    return r >= 0 && r < m.height() ? m.data() + static_cast<size_t>(r) * m.lineBytes() : nullptr;
  };
  const auto pixelOf = [](const Jbig2Bitmap& m, const uint8_t* line, int64_t x) {
    return line && x >= 0 && x < m.width()
               ? static_cast<uint32_t>(line[x >> 3] >> (7 - (x & 7))) & 1
               : 0u;
  };
  const auto window = [](const Jbig2Bitmap& m, int64_t x0, int64_t r) {
    uint32_t w = 0;
    for (int i = -4; i <= 3; ++i) w = w << 1 | static_cast<uint32_t>(m.getPixel(x0 + i, r));
    return w;
  };
  const auto at = [](uint32_t w, int i) { return (w >> (3 - i)) & 1; };
  // Adaptive pixels that fall inside the windows are read from them: the own pixel from the row
  // above or from left of x, the reference pixel from the three reference rows.
  const bool ownAtAbove = aty[0] == -1 && atx[0] >= -4 && atx[0] <= 3;
  const bool ownAtLeft = aty[0] == 0 && atx[0] >= -4 && atx[0] <= -1;
  const bool refAtNear = aty[1] >= -1 && aty[1] <= 1 && atx[1] >= -4 && atx[1] <= 3;
  // Typical-prediction state, toggled for each row by a decoded bit.
  int ltp = 0;
  for (int y = 0; y < height; ++y) {
    if (arith_.exhausted()) {
      report("Unexpected EOF in JBIG2 stream");
      break;
    }
    // The typical-prediction bit shares the context of a neighbourhood where only one
    // reference pixel is set: ref(x, y) for template 0, ref(x + 1, y) for template 1.
    if (tpgrOn) ltp ^= arith_.decodeBit(templ == 0 ? 0x0040 : 0x0004, stats);
    const uint8_t* ownLine = lineOf(b, y - 1);
    // own1 starts at column -1, so the first shift brings it to x = 0. own0 starts empty, since no
    // pixel of this row has been decoded yet.
    uint32_t own1 = window(b, -1, y - 1), own0 = 0;
    const uint8_t* refLines[3];
    uint32_t refs[3];
    for (int j = 0; j < 3; ++j) {
      // Reference rows y - 1, y and y + 1, shifted by dy; pixelOf reads rows outside the reference
      // as 0.
      const int64_t r = int64_t{y} + j - 1 - dy;
      refLines[j] = lineOf(reference, r);
      refs[j] = window(reference, int64_t{-1} - dx, r);
    }
    for (int x = 0; x < width; ++x) {
      // Each pixel shifts every window by one column, and the 0xFF mask keeps eight columns.
      own1 = (own1 << 1 | pixelOf(b, ownLine, int64_t{x} + 3)) & 0xFF;
      own0 = (own0 << 1) & 0xFF;
      for (int j = 0; j < 3; ++j)
        refs[j] = (refs[j] << 1 | pixelOf(reference, refLines[j], int64_t{x} + 3 - dx)) & 0xFF;
      // In a typical row, a pixel whose 3 x 3 reference neighbourhood is all set or all clear
      // copies it without decoding. For example, a sum of 9 sets the pixel and records it in own0.
      if (tpgrOn && ltp) {
        // The 3 x 3 reference pixels around x are bits 2 to 4 of the three windows.
        const int sum = std::popcount(refs[0] >> 2 & 7) + std::popcount(refs[1] >> 2 & 7) +
                        std::popcount(refs[2] >> 2 & 7);
        if (sum == 9) {
          bitmap->setPixel(x, y);
          // Bit 3 of own0 is column x, so after the next shift the pixel becomes the left
          // neighbour at bit 4.
          own0 |= 8;
        }
        if (sum == 0 || sum == 9) continue;
      }
      uint32_t cx = 0;
      const auto add = [&cx](uint32_t bit) { cx = cx << 1 | bit; };
      // The 13 template-0 bits, from most significant: two own pixels above, one to the left, two
      // reference pixels above, three reference pixels at y and three below, then the two adaptive
      // pixels.
      if (templ == 0) {
        add(at(own1, 0));
        add(at(own1, 1));
        add(at(own0, -1));
        add(at(refs[0], 0));
        add(at(refs[0], 1));
        for (int j = 1; j <= 2; ++j)
          for (int i = -1; i <= 1; ++i) add(at(refs[j], i));
        if (ownAtAbove)
          add(at(own1, atx[0]));
        else if (ownAtLeft)
          add(at(own0, atx[0]));
        else
          add(static_cast<uint32_t>(b.getPixel(int64_t{x} + atx[0], int64_t{y} + aty[0])));
        if (refAtNear)
          add(at(refs[aty[1] + 1], atx[1]));
        else
          add(static_cast<uint32_t>(
              reference.getPixel(int64_t{x} + atx[1] - dx, int64_t{y} + aty[1] - dy)));
      } else {
        // The 10 template-1 bits: three own pixels above, one to the left, one reference pixel
        // above, three at y and two below.
        for (int i = -1; i <= 1; ++i) add(at(own1, i));
        add(at(own0, -1));
        add(at(refs[0], 0));
        for (int i = -1; i <= 1; ++i) add(at(refs[1], i));
        add(at(refs[2], 0));
        add(at(refs[2], 1));
      }
      if (arith_.decodeBit(cx, stats)) {
        bitmap->setPixel(x, y);
        own0 |= 8;
      }
    }
  }
  return bitmap;
}

std::unique_ptr<Jbig2Bitmap> Jbig2Stream::decodeGenericBitmap(bool mmr, int width, int height,
                                                              int templ, bool tpgdOn, bool useSkip,
                                                              const Jbig2Bitmap* skip,
                                                              const int* atx, const int* aty,
                                                              int64_t mmrDataLength) {
  std::unique_ptr<Jbig2Bitmap> bitmap = newBitmap(width, height);
  if (!bitmap) return nullptr;
  // MMR data needs no context setup and is not charged against decoding_; after a reported error,
  // the bitmap comes back as far as it was decoded.
  if (mmr) {
    mmr_.decodeBitmap(bitmap.get(), mmrDataLength);
    return bitmap;
  }
  if (!charge(&decoding_, static_cast<uint64_t>(width) * static_cast<uint64_t>(height))) {
    report("Too much work in JBIG2 stream");
    return nullptr;
  }
  // One context per template for the bit that toggles typical prediction.
  static constexpr uint32_t kTypicalContext[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};
  const Jbig2Bitmap& b = *bitmap;
  ArithDecoderStats* stats = genericContexts_.get();
  // An adaptive pixel within the sliding windows below (as the nominal ones are) is read
  // from them; any other from the bitmap.
  enum AtSource { kFromRow2, kFromRow1, kFromRow0, kFromBitmap };
  // The unused entries of atSource stay kFromBitmap and are never read.
  const int atCount = templ == 0 ? 4 : 1;
  AtSource atSource[4] = {kFromBitmap, kFromBitmap, kFromBitmap, kFromBitmap};
  for (int i = 0; i < atCount; ++i) {
    if (aty[i] == -2 && atx[i] >= -4 && atx[i] <= 3)
      atSource[i] = kFromRow2;
    else if (aty[i] == -1 && atx[i] >= -4 && atx[i] <= 3)
      atSource[i] = kFromRow1;
    else if (aty[i] == 0 && atx[i] >= -4 && atx[i] <= -1)
      atSource[i] = kFromRow0;
  }
  const size_t lineBytes = static_cast<size_t>(b.lineBytes());
  int ltp = 0;
  for (int y = 0; y < height; ++y) {
    // The rows left are kept as they are (white): what was decoded still shows.
    if (arith_.exhausted()) {
      report("Unexpected EOF in JBIG2 stream");
      break;
    }
    if (tpgdOn) {
      ltp ^= arith_.decodeBit(kTypicalContext[templ & 3], stats);
      if (ltp) {
        // A typical row repeats the one above it; row 0 is left as it is.
        if (y > 0) bitmap->copyRow(y, y - 1);
        continue;
      }
    }
    // Each context row is kept as a window of pixels that slides one column per pixel;
    // the window of row r holds the pixels from x - 4 (bit 7 and up) to x + 2 (bit 1).
    const auto window = [&b](int x0, int r) {
      uint32_t w = 0;
      for (int dx = -4; dx <= 3; ++dx) w = w << 1 | static_cast<uint32_t>(b.getPixel(x0 + dx, r));
      return w;
    };
    // Rows above the bitmap are white; so are columns past its width.
    const uint8_t* line2 = y >= 2 ? b.data() + static_cast<size_t>(y - 2) * lineBytes : nullptr;
    const uint8_t* line1 = y >= 1 ? b.data() + static_cast<size_t>(y - 1) * lineBytes : nullptr;
    const auto pixelOf = [width](const uint8_t* line, int x) {
      return line && x < width ? static_cast<uint32_t>(line[x >> 3] >> (7 - (x & 7))) & 1 : 0u;
    };
    // Starting the windows at column -1 means the first shift brings them to x = 0, holding pixels
    // -4 to 3.
    uint32_t row2 = window(-1, y - 2), row1 = window(-1, y - 1), row0 = 0;
    for (int x = 0; x < width; ++x) {
      // Slide each window to x: bit 0 becomes pixel x + 3 of its row.
      row2 = (row2 << 1 | pixelOf(line2, x + 3)) & 0xFF;
      row1 = (row1 << 1 | pixelOf(line1, x + 3)) & 0xFF;
      // The current row left of x is known only from what this loop decoded.
      row0 = (row0 << 1) & 0xFF;
      // Pixels marked in skip are left unset and not decoded, and row0 keeps them as 0.
      if (useSkip && skip && skip->getPixel(x, y)) continue;
      // Window bit k holds pixel x + 3 - k.
      const auto at = [](uint32_t w, int dx) { return (w >> (3 - dx)) & 1; };
      uint32_t cx = 0;
      const auto add = [&cx](uint32_t bit) { cx = cx << 1 | bit; };
      const auto addAt = [&](int i) {
        switch (atSource[i]) {
          case kFromRow2:
            add(at(row2, atx[i]));
            break;
          case kFromRow1:
            add(at(row1, atx[i]));
            break;
          case kFromRow0:
            add(at(row0, atx[i]));
            break;
          default:
            add(static_cast<uint32_t>(b.getPixel(int64_t{x} + atx[i], int64_t{y} + aty[i])));
            break;
        }
      };
      // Context layouts: template 0 takes 3 + 5 + 4 nominal pixels and 4 adaptive ones (16 bits);
      // template 1 takes 4 + 5 + 3 + 1 (13 bits); template 2 takes 3 + 4 + 2 + 1 (10 bits);
      // template 3 takes 5 + 4 + 1 (10 bits) and uses no row two above.
      switch (templ) {
        case 0:
          for (int dx = -1; dx <= 1; ++dx) add(at(row2, dx));
          for (int dx = -2; dx <= 2; ++dx) add(at(row1, dx));
          for (int dx = -4; dx <= -1; ++dx) add(at(row0, dx));
          for (int i = 0; i < 4; ++i) addAt(i);
          break;
        case 1:
          for (int dx = -1; dx <= 2; ++dx) add(at(row2, dx));
          for (int dx = -2; dx <= 2; ++dx) add(at(row1, dx));
          for (int dx = -3; dx <= -1; ++dx) add(at(row0, dx));
          addAt(0);
          break;
        case 2:
          for (int dx = -1; dx <= 1; ++dx) add(at(row2, dx));
          for (int dx = -2; dx <= 1; ++dx) add(at(row1, dx));
          for (int dx = -2; dx <= -1; ++dx) add(at(row0, dx));
          addAt(0);
          break;
        default:
          for (int dx = -3; dx <= 1; ++dx) add(at(row1, dx));
          for (int dx = -4; dx <= -1; ++dx) add(at(row0, dx));
          addAt(0);
          break;
      }
      if (arith_.decodeBit(cx, stats)) {
        bitmap->setPixel(x, y);
        // Records the pixel at bit 3, which is column x, so it becomes the left neighbour after
        // the next shift.
        row0 |= 8;
      }
    }
  }
  return bitmap;
}

}  // namespace paxodor
