/*
 * Buffers a whole JPEG 2000 source in memory, parses either a JP2/JPX box sequence or a bare
 * codestream, and then serves the decoded image as packed sample bytes one row at a time. rewind
 * drives the work: close frees earlier state, loadInput buffers the source, and parseFileFormat
 * reads the header boxes and hands the codestream to decodeCodestream. All parsing reads through
 * lookAhead_, a memory stream over input_, so input_ must outlive it and must not reallocate while
 * it exists. readChar, readBlock and peekChar pull rows built by refillOutputBits, and after close
 * they return -1 until rewind parses again. imageColorParams makes its own pass over the bytes,
 * leaving decoding state alone.
 */
#include "reader/decoders/jpx_stream.h"

#include <algorithm>

#include "reader/filters.h"
#include "reader/report_error.h"

namespace paxodor {

namespace {

// Packs four characters with the first in the top byte, the same order in which readU32 yields a
// box type field.
constexpr uint32_t boxType(const char (&t)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(t[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(t[3]));
}

constexpr uint32_t kBoxJp2h = boxType("jp2h");
constexpr uint32_t kBoxIhdr = boxType("ihdr");
constexpr uint32_t kBoxBpcc = boxType("bpcc");
constexpr uint32_t kBoxColr = boxType("colr");
constexpr uint32_t kBoxPclr = boxType("pclr");
constexpr uint32_t kBoxCmap = boxType("cmap");
constexpr uint32_t kBoxCdef = boxType("cdef");
constexpr uint32_t kBoxJp2c = boxType("jp2c");

constexpr uint32_t kMarkerSiz = 0xFF51;

std::unique_ptr<PdfStream> makeJpxStream(std::unique_ptr<PdfStream> source) {
  return std::make_unique<Jpeg2000Stream>(std::move(source));
}

}  // namespace

void registerJpxDecoder(LibrarySession& session) { session.imageDecoders().jpx = makeJpxStream; }

Jpeg2000Stream::Jpeg2000Stream(std::unique_ptr<PdfStream> source)
    : DecodingStream(std::move(source)) {}

Jpeg2000Stream::~Jpeg2000Stream() = default;

// Reads the source from its start in 16 KiB blocks. The cap keeps the size within the uint32
// length handed to MemorySourceStream.
void Jpeg2000Stream::loadInput() {
  input_.clear();
  source_->rewind();
  uint8_t block[16384];
  // The memory stream counts in 32 bits; anything beyond that is treated as missing.
  constexpr size_t kMaxInput = 0xFFFFFFFFu;
  // Stops when a read returns zero or less, or when the cap is reached. The min trims the final
  // block so the total never passes the cap.
  for (int n; input_.size() < kMaxInput && (n = source_->readBlock(block, sizeof block)) > 0;)
    input_.insert(input_.end(), block,
                  block + std::min<size_t>(static_cast<size_t>(n), kMaxInput - input_.size()));
  lookAhead_ = std::make_unique<MemorySourceStream>(
      input_.data(), 0, static_cast<uint32_t>(input_.size()), PdfObject());
}

// Returns the byte k places ahead without consuming it, or -1 if fewer than k+1 bytes remain; with
// 3 bytes left, peekAt(2) gives the third and peekAt(3) gives -1.
int Jpeg2000Stream::peekAt(size_t k) const {
  const uint8_t* p = lookAhead_->windowNext();
  return static_cast<size_t>(lookAhead_->windowEnd() - p) > k ? p[k] : -1;
}

size_t Jpeg2000Stream::bytesLeft() const {
  return static_cast<size_t>(lookAhead_->windowEnd() - lookAhead_->windowNext());
}

// Clamps a declared length to the bytes left and to INT32_MAX; a declared 1000 with 200 bytes left
// gives 200.
uint32_t Jpeg2000Stream::segmentLength(uint32_t declared) const {
  return static_cast<uint32_t>(std::min<uint64_t>({declared, bytesLeft(), uint64_t{INT32_MAX}}));
}

int64_t Jpeg2000Stream::position() const { return lookAhead_->tell(); }

// On end of data this returns false and leaves *x untouched; the wider readers build on it, so the
// same holds for them.
bool Jpeg2000Stream::readU8(uint32_t* x) {
  const int c = lookAhead_->getChar();
  if (c < 0) return false;
  *x = static_cast<uint32_t>(c);
  return true;
}

// Reads the byte as two's complement: 0xFF gives -1 and 0x80 gives -128.
bool Jpeg2000Stream::readS8(int* x) {
  uint32_t v;
  if (!readU8(&v)) return false;
  *x = static_cast<int>(static_cast<int8_t>(static_cast<uint8_t>(v)));
  return true;
}

// Big-endian: bytes 0x12 0x34 give 0x1234. readU32 joins two of these, high half first.
bool Jpeg2000Stream::readU16(uint32_t* x) {
  uint32_t a, b;
  if (!readU8(&a) || !readU8(&b)) return false;
  *x = (a << 8) | b;
  return true;
}

bool Jpeg2000Stream::readU32(uint32_t* x) {
  uint32_t a, b;
  if (!readU16(&a) || !readU16(&b)) return false;
  *x = (a << 16) | b;
  return true;
}

// Reads n bytes big-endian. For signed widths of 1 to 3 bytes it sign-extends from the top bit:
// n=1 with byte 0xF0 becomes 0xFFFFFFF0, which is -16. At n=4 the cast already carries the sign,
// and n=0 yields 0.
bool Jpeg2000Stream::readUIntN(int n, bool isSigned, int32_t* x) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) {
    uint32_t c;
    if (!readU8(&c)) return false;
    v = (v << 8) | c;
  }
  if (isSigned && n > 0 && n < 4 && (v & (1u << (8 * n - 1)))) v |= ~0u << (8 * n);
  *x = static_cast<int32_t>(v);
  return true;
}

// Past the end, this consumes everything left and returns false, so the caller's next read also
// fails.
bool Jpeg2000Stream::skipBytes(uint64_t n) {
  const size_t left = bytesLeft();
  if (n > left) {
    lookAhead_->consumeWindow(lookAhead_->windowEnd());
    return false;
  }
  lookAhead_->consumeWindow(lookAhead_->windowNext() + n);
  return true;
}

// decoded_ is true only if parsing succeeded and produced at least one tile. curY_ then starts at
// the image's top row; otherwise it starts at Ysiz, so refillOutputBits ends at once.
void Jpeg2000Stream::rewind() {
  close();
  loadInput();
  decoded_ = parseFileFormat() && !img_.tiles.empty();
  curY_ = decoded_ ? img_.YOsiz : img_.Ysiz;
  row_.clear();
  rowPos_ = 0;
}

void Jpeg2000Stream::close() {
  bpc_.clear();
  palette_ = Jpeg2000Palette();
  havePalette_ = false;
  componentMap_ = Jpeg2000ComponentMap();
  haveComponentMap_ = false;
  channelDefinitions_ = Jpeg2000ChannelDefinitions();
  haveChannelDefinitions_ = false;
  img_.tiles.clear();
  img_.tiles.shrink_to_fit();
  allocated_ = 0;
  work_ = 0;
  workExceeded_ = false;
  extraPassesReported_ = false;
  decoded_ = false;
  row_.clear();
  rowPos_ = 0;
  // lookAhead_ points into input_, so it is dropped before that buffer is freed.
  lookAhead_.reset();
  input_.clear();
  input_.shrink_to_fit();
  source_->close();
}

bool Jpeg2000Stream::parseFileFormat() {
  haveImageHeader_ = false;
  // A leading 0xFF byte is taken as the start of a bare codestream rather than a box length.
  if (peekAt(0) == 0xFF) {
    reportError(kErrSyntaxWarning, position(),
                "Naked JPEG 2000 codestream, missing JP2/JPX wrapper");
    if (!decodeCodestream()) return false;
    nComps_ = img_.Csiz;
    bpc_.assign(nComps_, 0);
    for (uint32_t i = 0; i < nComps_; ++i) bpc_[i] = img_.tiles[0].tileComps[i].precision;
    width_ = img_.Xsiz - img_.XOsiz;
    height_ = img_.Ysiz - img_.YOsiz;
    return true;
  }
  uint32_t type, boxLen, dataLen;
  // A failed header read, including at end of data, ends the loop with success. jp2h is a
  // container box: only its header was consumed, so the loop goes straight on into its children.
  while (readBoxHeader(&type, &boxLen, &dataLen)) {
    if (type == kBoxJp2h) continue;
    if (type == kBoxIhdr) {
      uint32_t h, w, n, depth, compression, unknownCS, ipr;
      if (!readU32(&h) || !readU32(&w) || !readU16(&n) || !readU8(&depth) ||
          !readU8(&compression) || !readU8(&unknownCS) || !readU8(&ipr)) {
        reportError(kErrSyntaxError, position(), "Unexpected EOF in JPX stream");
        return false;
      }
      if (compression != 7) {
        reportError(kErrSyntaxError, position(), "Unknown compression type in JPX stream");
        return false;
      }
      height_ = h;
      width_ = w;
      nComps_ = n;
      // Every component starts with the header's depth byte; a later bpcc box may override each
      // one.
      bpc_.assign(nComps_, depth);
      haveImageHeader_ = true;
    } else if (type == kBoxBpcc) {
      if (!haveImageHeader_) {
        reportError(kErrSyntaxError, position(),
                    "Found bits per component box before image header box in JPX stream");
        return false;
      }
      // bpcc must hold exactly one byte per component.
      if (dataLen != nComps_) {
        reportError(kErrSyntaxError, position(), "Invalid bits per component box in JPX stream");
        return false;
      }
      for (uint32_t i = 0; i < nComps_; ++i) {
        if (!readU8(&bpc_[i])) {
          reportError(kErrSyntaxError, position(), "Unexpected EOF in JPX stream");
          return false;
        }
      }
    } else if (type == kBoxColr) {
      if (!parseColourBox(dataLen)) return false;
    } else if (type == kBoxPclr) {
      // Each column's depth byte is stored plus one and then decides the entry width and sign.
      // Byte 7 is stored as 8, giving one unsigned byte per entry; byte 0x8F is stored as 0x90,
      // giving two signed bytes.
      uint32_t entries = 0, columns = 0;
      bool ok = readU16(&entries) && readU8(&columns);
      // Every entry takes at least a byte per column, so the data must be there.
      ok = ok && uint64_t{entries} * columns <= bytesLeft();
      Jpeg2000Palette pal;
      pal.nEntries = entries;
      pal.nComps = columns;
      for (uint32_t i = 0; ok && i < columns; ++i) {
        uint32_t d = 0;
        ok = readU8(&d);
        pal.bpc.push_back(d + 1);
      }
      // Entries are stored row-major: entry i, column j sits at i*columns+j.
      if (ok) pal.entries.resize(size_t{entries} * columns);
      for (uint32_t i = 0; ok && i < entries; ++i) {
        for (uint32_t j = 0; ok && j < columns; ++j) {
          const uint32_t d = pal.bpc[j];
          ok = readUIntN(static_cast<int>(((d & 0x7F) + 7) / 8), (d & 0x80) != 0,
                         &pal.entries[size_t{i} * columns + j]);
        }
      }
      if (!ok) {
        reportError(kErrSyntaxError, position(), "Unexpected EOF in JPX stream");
        return false;
      }
      palette_ = std::move(pal);
      havePalette_ = true;
    } else if (type == kBoxCmap) {
      Jpeg2000ComponentMap map;
      // Each channel takes 4 bytes: a 16-bit component, an 8-bit kind and an 8-bit palette column.
      // A 12-byte box gives 3 channels.
      const uint32_t channels = dataLen / 4;
      bool ok = uint64_t{channels} * 4 <= bytesLeft();
      for (uint32_t i = 0; ok && i < channels; ++i) {
        uint32_t comp = 0, kind = 0, column = 0;
        ok = readU16(&comp) && readU8(&kind) && readU8(&column);
        map.channels.push_back({static_cast<uint16_t>(comp), static_cast<uint8_t>(kind),
                                static_cast<uint8_t>(column)});
      }
      if (!ok) {
        reportError(kErrSyntaxError, position(), "Unexpected EOF in JPX stream");
        return false;
      }
      componentMap_ = std::move(map);
      haveComponentMap_ = true;
    } else if (type == kBoxCdef) {
      Jpeg2000ChannelDefinitions defs;
      uint32_t channels;
      // A 16-bit count comes first, then 6 bytes per channel, checked against the data left before
      // any are read.
      bool ok = readU16(&channels) && uint64_t{channels} * 6 <= bytesLeft();
      for (uint32_t i = 0; ok && i < channels; ++i) {
        uint32_t index = 0, kind = 0, assoc = 0;
        ok = readU16(&index) && readU16(&kind) && readU16(&assoc);
        defs.channels.push_back({static_cast<uint16_t>(index), static_cast<uint16_t>(kind),
                                 static_cast<uint16_t>(assoc)});
      }
      if (!ok) {
        reportError(kErrSyntaxError, position(), "Unexpected EOF in JPX stream");
        return false;
      }
      channelDefinitions_ = std::move(defs);
      haveChannelDefinitions_ = true;
    } else if (type == kBoxJp2c) {
      // A missing header or colour spec only reports an error; decoding still goes ahead.
      if (bpc_.empty())
        reportError(kErrSyntaxError, position(), "JPX stream is missing the image header box");
      if (!haveColourSpec_)
        reportError(kErrSyntaxError, position(), "JPX stream has no supported color spec");
      // After the codestream is decoded, the loop goes on to any boxes that follow.
      if (!decodeCodestream()) return false;
    } else if (!skipBytes(dataLen)) {
      reportError(kErrSyntaxError, position(), "Unexpected EOF in JPX stream");
      return false;
    }
  }
  return true;
}

// Reads a 32-bit length and a type. Length 1 means a 64-bit length follows, accepted only if its
// high word is zero; the data then excludes 16 header bytes. Length 0 yields zero for both.
// Otherwise a length of 20 gives 12 data bytes.
bool Jpeg2000Stream::readBoxHeader(uint32_t* type, uint32_t* boxLen, uint32_t* dataLen) {
  uint32_t len;
  if (!readU32(&len) || !readU32(type)) return false;
  if (len == 1) {
    uint32_t high, low;
    if (!readU32(&high) || !readU32(&low)) return false;
    if (high) {
      reportError(kErrSyntaxError, position(), "JPX stream contains a box larger than 2^32 bytes");
      return false;
    }
    *boxLen = low;
    *dataLen = low - 16;
  } else if (len == 0) {
    *boxLen = 0;
    *dataLen = 0;
  } else {
    *boxLen = len;
    *dataLen = len - 8;
  }
  return true;
}

// Reads method, signed precedence and approximation, then handles the rest by method. Method 1
// needs an accepted enumerated space. Methods 2 to 4 skip their remaining bytes and fail if those
// are short. Any other method is skipped quietly.
bool Jpeg2000Stream::parseColourBox(uint32_t dataLen) {
  Jpeg2000ColorSpec spec;
  uint32_t approx;
  if (!readU8(&spec.method) || !readS8(&spec.precedence) || !readU8(&approx)) {
    reportError(kErrSyntaxError, position(), "Error in JPX color spec");
    return false;
  }
  if (spec.method == 1) {
    if (!readU32(&spec.enumCS)) {
      reportError(kErrSyntaxError, position(), "Error in JPX color spec");
      return false;
    }
    bool ok = false;
    switch (spec.enumCS) {
      case 0:
      case 1:
      case 3:
      case 4:
      case 9:
      case 11:
      case 12:
      case 13:
      case 16:
      case 17:
      case 18:
      case 20:
      case 21:
      case 22:
      case 23:
      case 24:
        ok = true;
        break;
      case 14:
        // 35 is the 3 leading bytes, the 4-byte space and seven 32-bit parameters; 7 is the
        // leading bytes plus the space alone.
        if (dataLen == 35) {
          ok = readU32(&spec.rl) && readU32(&spec.ol) && readU32(&spec.ra) && readU32(&spec.oa) &&
               readU32(&spec.rb) && readU32(&spec.ob) && readU32(&spec.il);
        } else if (dataLen == 7) {
          // These defaults are used when the box carries no parameters.
          spec.rl = 100, spec.ol = 0, spec.ra = 255, spec.oa = 128, spec.rb = 255, spec.ob = 96;
          spec.il = 0x00443530;
          ok = true;
        }
        break;
      default:
        break;
    }
    if (!ok) {
      reportError(kErrSyntaxError, position(), "Error in JPX color spec");
      return false;
    }
    // A higher precedence replaces the stored spec; on a tie the first one seen is kept.
    if (!haveColourSpec_ || spec.precedence > colourSpec_.precedence) {
      colourSpec_ = spec;
      haveColourSpec_ = true;
    }
  } else if (spec.method >= 2 && spec.method <= 4) {
    if (dataLen < 3 || !skipBytes(dataLen - 3)) {
      reportError(kErrSyntaxError, position(), "Error in JPX color spec");
      return false;
    }
  } else if (dataLen >= 3) {
    // An unknown method: its remaining bytes are no box header.
    skipBytes(dataLen - 3);
  }
  return true;
}

// Writes *bitsPerComponent and *mode only when it finds them. If nothing was buffered, it loads
// the source; afterwards it restores the saved reader, or, when there was none, frees the buffer
// and closes the source.
void Jpeg2000Stream::imageColorParams(int* bitsPerComponent, StreamColorMode* mode) {
  // A pass of its own over the data, which leaves the decoded image alone.
  std::unique_ptr<MemorySourceStream> saved = std::move(lookAhead_);
  if (!saved) {
    loadInput();
  } else {
    lookAhead_ = std::make_unique<MemorySourceStream>(
        input_.data(), 0, static_cast<uint32_t>(input_.size()), PdfObject());
  }
  int bpc = 0;
  bool haveBpc = false, haveMode = false;
  StreamColorMode found = kColorModeGray;
  int bestPrecedence = 0;
  if (peekAt(0) == 0xFF) {
    codestreamColorParams(bitsPerComponent, mode);
  } else {
    uint32_t type, boxLen, dataLen;
    bool done = false;
    while (!done && readBoxHeader(&type, &boxLen, &dataLen)) {
      if (type == kBoxJp2h) continue;
      if (type == kBoxIhdr) {
        uint32_t v[7];
        if (readU32(&v[0]) && readU32(&v[1]) && readU16(&v[2]) && readU8(&v[3]) && readU8(&v[4]) &&
            readU8(&v[5]) && readU8(&v[6])) {
          // The header depth byte plus one: 7 gives 8.
          bpc = static_cast<int>(v[3]) + 1;
          haveBpc = true;
        }
      } else if (type == kBoxColr) {
        int method, precedence, approx;
        if (!readS8(&method) || !readS8(&precedence) || !readS8(&approx)) break;
        if (method == 1) {
          uint32_t cs;
          if (!readU32(&cs)) break;
          bool mapped = true;
          StreamColorMode m = kColorModeGray;
          // Of the enumerated spaces, 0 and 17 map to gray, 12 to CMYK, and 16, 20 and 21 to RGB.
          // Any other value leaves the mode as found so far.
          if (cs == 0 || cs == 17)
            m = kColorModeGray;
          else if (cs == 12)
            m = kColorModeCmyk;
          else if (cs == 16 || cs == 20 || cs == 21)
            m = kColorModeRgb;
          else
            mapped = false;
          if (mapped && (!haveMode || precedence > bestPrecedence)) {
            found = m;
            haveMode = true;
            bestPrecedence = precedence;
          }
          // 7 is the 3 leading bytes plus the 4-byte space; anything more in the box is skipped.
          if (dataLen > 7) skipBytes(dataLen - 7);
        } else if (dataLen > 3) {
          skipBytes(dataLen - 3);
        }
      } else if (type == kBoxJp2c) {
        // The codestream's SIZ segment is consulted only for what the boxes left unknown, with -1
        // marking an unset mode. The scan stops at jp2c either way.
        if (!(haveBpc && haveMode)) {
          int csBpc = 0;
          auto csMode = static_cast<StreamColorMode>(-1);
          codestreamColorParams(&csBpc, &csMode);
          if (csBpc > 0) bpc = csBpc, haveBpc = true;
          if (csMode != static_cast<StreamColorMode>(-1)) found = csMode, haveMode = true;
        }
        done = true;
      } else {
        skipBytes(dataLen);
      }
    }
    if (haveBpc && bpc > 0) *bitsPerComponent = bpc;
    if (haveMode) *mode = found;
  }
  lookAhead_ = std::move(saved);
  if (!lookAhead_) {
    input_.clear();
    source_->close();
  }
}

// Skips segments until SIZ, then reads the capabilities, eight 32-bit size fields, the component
// count and the first component's precision byte. The low 7 bits plus one give bpc, so 0x07 and
// 0x87 both give 8. One, three or four components give gray, RGB or CMYK; other counts leave the
// mode alone.
void Jpeg2000Stream::codestreamColorParams(int* bpc, StreamColorMode* mode) {
  uint32_t code, segLen;
  while (nextMarker(&code, &segLen)) {
    if (code == kMarkerSiz) {
      uint32_t caps, sizes[8], comps, precision;
      bool ok = readU16(&caps);
      for (uint32_t& s : sizes) ok = ok && readU32(&s);
      ok = ok && readU16(&comps) && readU8(&precision);
      if (ok) {
        *bpc = static_cast<int>(precision & 0x7F) + 1;
        if (comps == 1)
          *mode = kColorModeGray;
        else if (comps == 3)
          *mode = kColorModeRgb;
        else if (comps == 4)
          *mode = kColorModeCmyk;
      }
      return;
    }
    // The segment length includes its own 2 bytes.
    if (segLen > 2) skipBytes(segLen - 2);
  }
}

// Output.

bool Jpeg2000Stream::refillOutputBits() {
  row_.clear();
  rowPos_ = 0;
  // Builds one image row in row_, with components interleaved per pixel, and returns false once
  // every row has been produced or nothing was decoded.
  if (!decoded_ || curY_ >= img_.Ysiz) return false;
  const uint32_t y = curY_++;
  // The tile row holding y: with YTOsiz 0 and YTsiz 256, y=300 gives 1.
  const uint32_t ty = (y - img_.YTOsiz) / img_.YTsiz;
  const size_t numComps = img_.Csiz;
  // Per tile of this row and component: the samples' row, or null for an empty
  // tile-component.
  rowStarts_.assign(size_t{img_.numXTiles} * numComps, nullptr);
  // Samples are copied as single bytes only if every component of every tile in this row has
  // precision 8; otherwise they are bit-packed.
  bool allBytes = true;
  for (uint32_t tx = 0; tx < img_.numXTiles; ++tx) {
    const Jpeg2000Tile& tile = img_.tiles[size_t{ty} * img_.numXTiles + tx];
    for (size_t c = 0; c < numComps; ++c) {
      const Jpeg2000TileComponent& tc = tile.tileComps[c];
      allBytes = allBytes && tc.precision == 8;
      if (tc.x1 <= tc.x0 || tc.y1 <= tc.y0) continue;
      // The row covering y, kept inside the tile-component.
      const uint32_t cy = static_cast<uint32_t>((uint64_t{y} + tc.YRsiz - 1) / tc.YRsiz);
      const uint32_t rowIndex = std::clamp(cy, tc.y0, tc.y1 - 1) - tc.y0;
      rowStarts_[tx * numComps + c] = tc.data.data() + size_t{rowIndex} * tc.width;
    }
  }
  uint64_t acc = 0;
  int nBits = 0;
  // Appends the low n bits, most significant first, and flushes each byte as it fills: 4-bit
  // samples 0xA then 0x5 make 0xA5. At most 7 bits stay pending, so 64 bits hold them plus 32
  // more.
  auto push = [&](uint32_t value, int n) {
    acc = (acc << n) | (value & (n == 32 ? 0xFFFFFFFFu : (1u << n) - 1));
    nBits += n;
    while (nBits >= 8) {
      nBits -= 8;
      row_.push_back(static_cast<uint8_t>(acc >> nBits));
    }
  };
  // The first tile column and the x where it ends: XTOsiz 0, XTsiz 100 and XOsiz 150 give tx 1 and
  // tileEnd 200.
  uint32_t tx = (img_.XOsiz - img_.XTOsiz) / img_.XTsiz;
  uint64_t tileEnd = uint64_t{img_.XTOsiz} + uint64_t{tx + 1} * img_.XTsiz;
  for (uint32_t x = img_.XOsiz; x < img_.Xsiz; ++x) {
    if (x >= tileEnd) {
      ++tx;
      tileEnd += img_.XTsiz;
    }
    const Jpeg2000Tile& tile = img_.tiles[size_t{ty} * img_.numXTiles + tx];
    const int32_t* const* starts = rowStarts_.data() + tx * numComps;
    for (size_t c = 0; c < numComps; ++c) {
      const Jpeg2000TileComponent& tc = tile.tileComps[c];
      int32_t v = 0;
      if (starts[c]) {
        // The sample covering x, kept inside the tile-component.
        uint32_t col;
        // Without horizontal subsampling the offset is taken directly, with no clamp.
        if (tc.XRsiz == 1) {
          col = x - tc.x0;
        } else {
          const uint32_t cx = static_cast<uint32_t>((uint64_t{x} + tc.XRsiz - 1) / tc.XRsiz);
          col = std::clamp(cx, tc.x0, tc.x1 - 1) - tc.x0;
        }
        v = starts[c][col];
      }
      if (allBytes) {
        // Only the low 8 bits of the sample are kept.
        row_.push_back(static_cast<uint8_t>(v));
        continue;
      }
      int p = static_cast<int>(tc.precision);
      // Precisions beyond 32 bits carry the sample's sign (or zeros) above it.
      const uint32_t extension = (tc.isSigned && v < 0) ? 0xFFFFFFFFu : 0;
      // Precision 38 pushes 6 extension bits, then the 32 sample bits.
      for (; p > 32; p -= std::min(p - 32, 32)) push(extension, std::min(p - 32, 32));
      push(static_cast<uint32_t>(v), p);
    }
  }
  // A partial last byte is padded with zeros on the right: pending bits 101 become 0xA0.
  if (nBits > 0) row_.push_back(static_cast<uint8_t>(acc << (8 - nBits)));
  return true;
}

int Jpeg2000Stream::readChar() {
  // Loops because a freshly built row can be empty, as when Xsiz equals XOsiz.
  while (rowPos_ >= row_.size())
    if (!refillOutputBits()) return -1;
  return row_[rowPos_++];
}

// Copies across row boundaries and returns fewer than n bytes only at the end of the image.
int Jpeg2000Stream::readBlock(uint8_t* buffer, int n) {
  int done = 0;
  while (done < n && (rowPos_ < row_.size() || refillOutputBits())) {
    const size_t k = std::min(row_.size() - rowPos_, static_cast<size_t>(n - done));
    std::copy_n(row_.data() + rowPos_, k, buffer + done);
    rowPos_ += k;
    done += static_cast<int>(k);
  }
  return done;
}

// Refills in the same way as readChar but leaves rowPos_ unchanged.
int Jpeg2000Stream::peekChar() {
  while (rowPos_ >= row_.size())
    if (!refillOutputBits()) return -1;
  return row_[rowPos_];
}

}  // namespace paxodor
