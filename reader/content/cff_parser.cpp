/*
 * Parses a CFF font from a byte buffer into a Top DICT, per-font private dicts, FDSelect, charset
 * and encoding. parse() walks the header and the Name, Top DICT, String and Global Subr INDEXes
 * laid end to end, then the structures the Top DICT points at. The reads that can fail clear the
 * shared ok_ flag, and each step stops once it is false, so make() returns a parser only when
 * every step succeeded. All dict readers share one operand stack, stack_ and depth_, which is
 * reset after each operator. FDSelect, charset and encoding need glyphCount_, so they run only
 * after the CharStrings INDEX is read.
 */
#include "reader/content/cff_parser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "reader/byte_string.h"
#include "reader/content/cff_tables.h"
#include "reader/content/type1_parser.h"
#include "reader/gmem.h"
#include "tables/encoding_tables.h"

namespace paxodor {

const char* const* const fontFileExpertEncoding = expertEncodingNames;

namespace {

// Two-byte operators are coded as 0x0C00 plus their second byte, so ROS is 12 30 and 0x0C14 is 12
// 20.
constexpr int kOpRos = 0x0C1E;
constexpr int kOpSyntheticBase = 0x0C14;
// The text of a real number is cut at this many characters; the nibbles that follow are still
// consumed.
constexpr int kMaxRealText = 64;

// Offsets and sizes come from the file as reals; anything outside the 32-bit range
// saturates (and then fails the bounds checks) instead of trapping.
int toInt(double v) {
  // NaN gives 0.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// Positions computed in 64 bits; one that does not fit is out of the data anyway.
int clampPosition(int64_t v) {
  // Negative values come back as -1 as well as those above INT_MAX.
  if (v > std::numeric_limits<int>::max() || v < 0) return -1;
  return static_cast<int>(v);
}

}  // namespace

std::unique_ptr<CffFontParser> CffFontParser::make(const uint8_t* bytes, int length) {
  std::unique_ptr<CffFontParser> parser(new CffFontParser(bytes, length));
  // A partly parsed font is dropped, so callers only ever hold one that parsed fully.
  if (!parser->parse()) return nullptr;
  return parser;
}

CffFontParser::CffFontParser(const uint8_t* bytes, int length)
    : FontFileParser(bytes, length, false) {}

CffFontParser::~CffFontParser() {
  delete name_;
  // ownedEncoding_ is only allocated by buildEncoding, for a custom encoding; each of its 256
  // entries is a copied string or null.
  if (ownedEncoding_) {
    for (int i = 0; i < 256; ++i) memFree(ownedEncoding_[i]);
    memFree(ownedEncoding_);
  }
}

const char* CffFontParser::name() const { return name_ ? name_->text() : nullptr; }

// Only the first operator is checked, so ROS must open the Top DICT for the font to count as
// CID-keyed.
bool CffFontParser::isCidKeyed() const { return topDict_.firstOperator == kOpRos; }

int CffFontParser::charsetId(int glyph) const {
  // Glyphs beyond the charset or the glyph count read as string ID 0.
  return glyph >= 0 && glyph < charsetLength_ && glyph < glyphCount_ ? charset_[glyph] : 0;
}

bool CffFontParser::parse() {
  ok_ = true;
  bool dummy = true;
  // The probe reads into a throwaway flag so that it cannot clear ok_.
  if (length() > 0 && byteAt(0, dummy) != 1) skipBytes(1);

  // Header byte 2 gives the header size, which is where the Name INDEX starts.
  const int headerSize = byteAt(2, ok_);
  if (!ok_) return false;
  // Each INDEX begins where the one before it ends, so the chain stops at the first failure.
  readIndex(headerSize, nameIndex_);
  if (ok_) readIndex(nameIndex_.end, topDictIndex_);
  if (ok_) readIndex(topDictIndex_.end, stringIndex_);
  if (ok_) readIndex(stringIndex_.end, globalSubrIndex_);
  if (!ok_) return false;

  // The bias depends on the number of global subrs; for example, 500 gives 107 and 2000 gives
  // 1131.
  globalSubrBias_ = globalSubrIndex_.count < 1240    ? 107
                    : globalSubrIndex_.count < 33900 ? 1131
                                                     : 32768;

  int position = 0;
  int size = 0;
  // Only the first font name is used.
  indexEntry(nameIndex_, 0, position, size, ok_);
  if (!ok_) return false;
  name_ = new ByteString(reinterpret_cast<const char*>(data()) + position, size);

  readTopDict();
  if (!ok_) return false;

  if (isCidKeyed()) {
    // A CID font without an FDArray gets one default private dict.
    if (topDict_.fdArrayOffset == 0) {
      fdCount_ = 1;
      privateDicts_.resize(1);
    } else {
      CffIndex fdArray;
      readIndex(topDict_.fdArrayOffset, fdArray);
      if (!ok_) return false;
      fdCount_ = fdArray.count;
      privateDicts_.resize(fdCount_);
      // Each FDArray entry is a Font DICT, which points to its own Private DICT.
      for (int i = 0; i < fdCount_ && ok_; ++i) {
        indexEntry(fdArray, i, position, size, ok_);
        if (ok_) readFontDict(position, size, privateDicts_[i]);
      }
    }
  } else {
    fdCount_ = 1;
    privateDicts_.resize(1);
    // A zero Private offset or size leaves the defaults.
    readPrivateDict(topDict_.privateOffset, topDict_.privateSize, privateDicts_[0]);
  }
  if (!ok_) return false;

  // A font without CharStrings is rejected.
  if (topDict_.charStringsOffset <= 0) return false;
  readIndex(topDict_.charStringsOffset, charStringsIndex_);
  if (!ok_) return false;
  // The glyph count is the number of CharStrings entries.
  glyphCount_ = charStringsIndex_.count;

  if (isCidKeyed()) {
    readFdSelect();
    if (!ok_) return false;
  }
  if (!readCharset()) return false;
  // Encodings are built only for fonts that are neither CID-keyed nor synthetic.
  if (topDict_.firstOperator != kOpRos && topDict_.firstOperator != kOpSyntheticBase) {
    buildEncoding();
  }
  return ok_;
}

void CffFontParser::readIndex(int position, CffIndex& index) {
  // Reset first, so a failed read leaves no stale offsets behind.
  index = CffIndex{};
  index.position = position;
  index.count = static_cast<int>(u16BE(position, ok_));
  if (!ok_) return;
  if (index.count == 0) {
    // An empty INDEX is just its two-byte count, so the next structure starts 2 bytes on.
    index.origin = index.end = clampPosition(int64_t{position} + 2);
    if (index.origin < 0) ok_ = false;
    return;
  }
  index.offsetSize = byteAt(position + 2, ok_);
  if (!ok_ || index.offsetSize < 1 || index.offsetSize > 4) {
    ok_ = false;
    return;
  }
  // Offsets count from 1, so origin is one byte before the data. For example, an INDEX at 100 with
  // count 2 and offSize 1 has origin 105, and its first entry starts at 106.
  const int64_t origin = int64_t{position} + 2 + (int64_t{index.count} + 1) * index.offsetSize;
  if (origin < 0 || origin >= length()) {
    ok_ = false;
    return;
  }
  index.origin = static_cast<int>(origin);
  // lastAt is where the final offset, the count + 1th, sits; origin plus that offset is the end of
  // the data.
  const int64_t lastAt = int64_t{position} + 3 + int64_t{index.count} * index.offsetSize;
  const int64_t end = origin + uVarBE(clampPosition(lastAt), index.offsetSize, ok_);
  if (!ok_ || end < origin || end > length()) {
    ok_ = false;
    return;
  }
  index.end = static_cast<int>(end);
}

void CffFontParser::indexEntry(const CffIndex& index, int i, int& position, int& size,
                               bool& ok) const {
  position = size = 0;
  if (i < 0 || i >= index.count) {
    ok = false;
    return;
  }
  // Entry i runs from origin + offset[i] to origin + offset[i + 1]. For example, offsets 1 and 4
  // give position origin + 1 and size 3.
  const int64_t at = int64_t{index.position} + 3 + int64_t{i} * index.offsetSize;
  const int64_t start = int64_t{index.origin} + uVarBE(clampPosition(at), index.offsetSize, ok);
  const int64_t stop =
      int64_t{index.origin} + uVarBE(clampPosition(at + index.offsetSize), index.offsetSize, ok);
  // Empty entries are allowed, but an offset of 0, or one running past end or backwards, fails.
  if (!ok || start < index.origin || start > index.end || stop <= index.origin ||
      stop > index.end || stop < start) {
    ok = false;
    return;
  }
  position = static_cast<int>(start);
  size = static_cast<int>(stop - start);
}

void CffFontParser::pushOperand(bool isReal, double value) {
  // Operands beyond kMaxOperands are silently dropped.
  if (depth_ < kMaxOperands) stack_[depth_++] = Operand{true, isReal, value};
}

int CffFontParser::intOperand(int i) const { return toInt(operandAt(i)); }

// Returns the position after the item. op is -1 when an operand was pushed, otherwise the operator
// code. Values 29 and 30 are operands only in dicts, and 255 only in charstrings; otherwise each
// falls through to be an operator.
int CffFontParser::readOperand(int position, bool charstring, int& op) {
  op = -1;
  const int b0 = byteAt(position, ok_);
  // A failed read ends every caller's loop; the position may be the largest int.
  if (!ok_) return position;
  if (b0 == 28) {
    const auto v = static_cast<int16_t>(u16BE(position + 1, ok_));
    pushOperand(false, v);
    return position + 3;
  }
  if (b0 == 29 && !charstring) {
    uint32_t v = u16BE(position + 1, ok_) << 16;
    v |= u16BE(position + 3, ok_);
    pushOperand(false, static_cast<int32_t>(v));
    return position + 5;
  }
  if (b0 == 30 && !charstring) {
    static const char* const kNibbles[16] = {"0", "1", "2", "3", "4",  "5", "6", "7",
                                             "8", "9", ".", "e", "e-", " ", "-", ""};
    char text[kMaxRealText + 2] = {};
    int used = 0;
    // Each byte holds two nibbles, read high first; for example, 1E E2 A2 5F gives "-2.25". Nibble
    // 0x0F ends the number.
    int at = position + 1;
    while (ok_) {
      const int b = byteAt(at++, ok_);
      if (!ok_) break;
      bool end = false;
      for (int nibble : {b >> 4, b & 0x0F}) {
        if (nibble == 0x0F) {
          end = true;
          break;
        }
        for (const char* c = kNibbles[nibble]; *c && used < kMaxRealText; ++c) text[used++] = *c;
      }
      if (end) break;
    }
    pushOperand(true, std::atof(text));
    return at;
  }
  if (b0 >= 32 && b0 <= 246) {
    // One-byte integers are offset by 139, so 0x8B is 0.
    pushOperand(false, b0 - 139);
    return position + 1;
  }
  if (b0 >= 247 && b0 <= 254) {
    const int b1 = byteAt(position + 1, ok_);
    // For example, F7 00 gives 108, and FB 00 gives -108.
    pushOperand(false, b0 <= 250 ? (b0 - 247) * 256 + b1 + 108 : -(b0 - 251) * 256 - b1 - 108);
    return position + 2;
  }
  if (b0 == 255 && charstring) {
    uint32_t v = u16BE(position + 1, ok_) << 16;
    v |= u16BE(position + 3, ok_);
    // A 16.16 fixed-point value.
    pushOperand(true, static_cast<int32_t>(v) / 65536.0);
    return position + 5;
  }
  if (b0 == 12) {
    op = 0x0C00 + byteAt(position + 1, ok_);
    return position + 2;
  }
  op = b0;
  return position + 1;
}

void CffFontParser::readTopDict() {
  int position = 0;
  int size = 0;
  indexEntry(topDictIndex_, 0, position, size, ok_);
  const int64_t stop = int64_t{position} + size;
  depth_ = 0;
  // If entry 0 could not be read, ok_ is already false and the loop does not run.
  while (ok_ && position < stop) {
    int op = -1;
    position = readOperand(position, false, op);
    // An operand was pushed, so reading goes on until an operator consumes the stack.
    if (!ok_ || op < 0) continue;
    if (topDict_.firstOperator < 0) topDict_.firstOperator = op;
    storeTopDictValue(op);
    // Operands belong only to the operator that follows them.
    depth_ = 0;
  }
}

void CffFontParser::storeTopDictValue(int op) {
  CffTopDict& t = topDict_;
  switch (op) {
    case 0:
      t.version = intOperand(0);
      break;
    case 1:
      t.notice = intOperand(0);
      break;
    case 0x0C00:
      t.copyright = intOperand(0);
      break;
    case 2:
      t.fullName = intOperand(0);
      break;
    case 3:
      t.familyName = intOperand(0);
      break;
    case 4:
      t.weight = intOperand(0);
      break;
    case 0x0C01:
      t.isFixedPitch = intOperand(0);
      break;
    case 0x0C02:
      t.italicAngle = operandAt(0);
      break;
    case 0x0C03:
      t.underlinePosition = operandAt(0);
      break;
    case 0x0C04:
      t.underlineThickness = operandAt(0);
      break;
    case 0x0C05:
      t.paintType = intOperand(0);
      break;
    case 0x0C06:
      t.charstringType = intOperand(0);
      break;
    case 0x0C07:
      for (int i = 0; i < 6; ++i) t.fontMatrix[i] = operandAt(i);
      t.hasFontMatrix = true;
      break;
    case 13:
      t.uniqueId = intOperand(0);
      break;
    case 5:
      for (int i = 0; i < 4; ++i) t.fontBBox[i] = operandAt(i);
      break;
    case 0x0C08:
      t.strokeWidth = operandAt(0);
      break;
    case 15:
      t.charsetOffset = intOperand(0);
      break;
    case 16:
      t.encodingOffset = intOperand(0);
      break;
    case 17:
      t.charStringsOffset = intOperand(0);
      break;
    case 18:
      // Private takes the size first and the offset second.
      t.privateSize = intOperand(0);
      t.privateOffset = intOperand(1);
      break;
    case kOpRos:
      t.registry = intOperand(0);
      t.ordering = intOperand(1);
      t.supplement = intOperand(2);
      break;
    case 0x0C24:
      t.fdArrayOffset = intOperand(0);
      break;
    case 0x0C25:
      t.fdSelectOffset = intOperand(0);
      break;
    default:
      break;
  }
}

void CffFontParser::readFontDict(int offset, int length, CffPrivateDict& privateDict) {
  double fontMatrix[6] = {};
  bool hasFontMatrix = false;
  int privateSize = 0;
  int privateOffset = 0;
  const int64_t stop = int64_t{offset} + length;
  depth_ = 0;
  int position = offset;
  // Only FontMatrix and Private are taken from a Font DICT, and reading stops at Private.
  while (ok_ && position < stop) {
    int op = -1;
    position = readOperand(position, false, op);
    if (!ok_ || op < 0) continue;
    if (op == 0x0C07) {
      for (int i = 0; i < 6; ++i) fontMatrix[i] = operandAt(i);
      hasFontMatrix = true;
    } else if (op == 18) {
      // Private needs both its size and its offset.
      if (depth_ < 2) {
        ok_ = false;
        return;
      }
      privateSize = intOperand(0);
      privateOffset = intOperand(1);
      break;
    }
    depth_ = 0;
  }
  if (!ok_) return;
  readPrivateDict(privateOffset, privateSize, privateDict);
  // The matrix is copied after readPrivateDict, because that call resets privateDict to defaults.
  if (hasFontMatrix) {
    std::memcpy(privateDict.fontMatrix, fontMatrix, sizeof fontMatrix);
    privateDict.hasFontMatrix = true;
  }
}

void CffFontParser::readPrivateDict(int offset, int size, CffPrivateDict& privateDict) {
  privateDict = CffPrivateDict{};
  // A missing Private DICT leaves the defaults in place.
  if (offset == 0 || size == 0) return;
  const int64_t stop = int64_t{offset} + size;
  depth_ = 0;
  int position = offset;
  while (ok_ && position < stop) {
    int op = -1;
    position = readOperand(position, false, op);
    if (!ok_ || op < 0) continue;
    storePrivateValue(op, offset, privateDict);
    depth_ = 0;
  }
}

void CffFontParser::storePrivateValue(int op, int offset, CffPrivateDict& p) {
  // Arrays are delta-encoded: each operand adds to the one before.
  auto delta = [this]<typename T>(T* out, int& count, int capacity) {
    T sum = 0;
    count = 0;
    for (int i = 0; i < depth_ && count < capacity; ++i) {
      if constexpr (std::is_integral_v<T>) {
        sum = toInt(static_cast<double>(sum) + intOperand(i));
      } else {
        sum += operandAt(i);
      }
      out[count++] = sum;
    }
  };
  switch (op) {
    case 6:
      delta(p.blueValues, p.blueValueCount, 14);
      break;
    case 7:
      delta(p.otherBlues, p.otherBlueCount, 10);
      break;
    case 8:
      delta(p.familyBlues, p.familyBlueCount, 14);
      break;
    case 9:
      delta(p.familyOtherBlues, p.familyOtherBlueCount, 10);
      break;
    case 10:
      p.stdHW = operandAt(0);
      p.hasStdHW = true;
      break;
    case 11:
      p.stdVW = operandAt(0);
      p.hasStdVW = true;
      break;
    case 0x0C09:
      p.blueScale = operandAt(0);
      break;
    case 0x0C0A:
      p.blueShift = intOperand(0);
      break;
    case 0x0C0B:
      p.blueFuzz = intOperand(0);
      break;
    case 0x0C0C:
      delta(p.stemSnapH, p.stemSnapHCount, 12);
      break;
    case 0x0C0D:
      delta(p.stemSnapV, p.stemSnapVCount, 12);
      break;
    case 0x0C0E:
      p.forceBold = operandAt(0) != 0;
      p.hasForceBold = true;
      break;
    case 0x0C0F:
      p.forceBoldThreshold = operandAt(0);
      break;
    case 0x0C11:
      p.languageGroup = intOperand(0);
      break;
    case 0x0C12:
      p.expansionFactor = operandAt(0);
      break;
    case 0x0C13:
      p.initialRandomSeed = intOperand(0);
      break;
    case 19:
      // The Subrs offset counts from the start of the Private DICT.
      p.subrsOffset = toInt(static_cast<double>(offset) + operandAt(0));
      break;
    case 20:
      p.defaultWidthX = operandAt(0);
      // Whether a width was written as a real is kept alongside the value.
      p.defaultWidthXIsReal = depth_ > 0 && stack_[0].isReal;
      break;
    case 21:
      p.nominalWidthX = operandAt(0);
      p.nominalWidthXIsReal = depth_ > 0 && stack_[0].isReal;
      break;
    default:
      break;
  }
}

void CffFontParser::readFdSelect() {
  // Every glyph defaults to font dict 0, which is what stays when there is no FDSelect or its
  // format is not 0 or 3.
  fdSelect_.assign(glyphCount_, 0);
  const int offset = topDict_.fdSelectOffset;
  if (offset == 0) return;
  const int format = byteAt(offset, ok_);
  if (!ok_) return;
  if (format == 0) {
    if (!checkRegion(offset + 1, glyphCount_)) {
      ok_ = false;
      return;
    }
    if (glyphCount_ > 0) std::memcpy(fdSelect_.data(), data() + offset + 1, glyphCount_);
  } else if (format == 3) {
    const int ranges = static_cast<int>(u16BE(offset + 1, ok_));
    int first = static_cast<int>(u16BE(offset + 3, ok_));
    int position = offset + 5;
    // Each range holds its font dict and is followed by the next range's first glyph, with the
    // last one acting as the sentinel. For example, first 0, fd 0, next 10, fd 1, sentinel 20
    // gives glyphs 0 to 9 dict 0 and glyphs 10 to 19 dict 1.
    for (int i = 0; i < ranges && ok_; ++i, position += 3) {
      const int fd = byteAt(position, ok_);
      const int next = static_cast<int>(u16BE(position + 1, ok_));
      if (!ok_ || first > next || next > glyphCount_) {
        ok_ = false;
        return;
      }
      if (next > first) std::memset(fdSelect_.data() + first, fd, next - first);
      first = next;
    }
  }
}

bool CffFontParser::readCharset() {
  const int offset = topDict_.charsetOffset;
  if (offset == 0) {
    // Offsets 0, 1 and 2 select predefined charsets rather than positions in the file.
    charset_ = cffIsoAdobeCharset;
    charsetLength_ = kCffIsoAdobeCharsetSize;
    return true;
  }
  if (offset == 1) {
    charset_ = cffExpertCharset;
    charsetLength_ = kCffExpertCharsetSize;
    return true;
  }
  if (offset == 2) {
    charset_ = cffExpertSubsetCharset;
    charsetLength_ = kCffExpertSubsetCharsetSize;
    return true;
  }
  const int format = byteAt(offset, ok_);
  if (!ok_) return false;
  // Glyph 0 is not stored in the file and keeps ID 0.
  ownedCharset_.assign(glyphCount_, 0);
  int position = offset + 1;
  if (format == 0) {
    for (int glyph = 1; glyph < glyphCount_ && ok_; ++glyph, position += 2) {
      ownedCharset_[glyph] = static_cast<uint16_t>(u16BE(position, ok_));
    }
  } else if (format == 1 || format == 2) {
    for (int glyph = 1; glyph < glyphCount_ && ok_;) {
      const uint32_t first = u16BE(position, ok_);
      const uint32_t left =
          format == 1 ? static_cast<uint32_t>(byteAt(position + 2, ok_)) : u16BE(position + 2, ok_);
      position += format == 1 ? 3 : 4;
      // A range covers left + 1 IDs counting up from first; for example, first 5 and left 2 give
      // 5, 6 and 7.
      for (uint32_t j = 0; j <= left && glyph < glyphCount_ && ok_; ++j) {
        ownedCharset_[glyph++] = static_cast<uint16_t>(first + j);
      }
    }
  }
  // A truncated charset fails the whole parse and frees the partial table.
  if (!ok_) {
    ownedCharset_.clear();
    return false;
  }
  charset_ = ownedCharset_.data();
  charsetLength_ = glyphCount_;
  return true;
}

void CffFontParser::stringFor(int id, char (&text)[256], bool& ok) const {
  text[0] = '\0';
  // IDs below the standard count name built-in strings; higher IDs index the String INDEX, and the
  // text is capped at 255 characters.
  if (id >= 0 && id < kCffStandardStringCount) {
    std::strncpy(text, cffStandardStrings[id], 255);
    text[255] = '\0';
    return;
  }
  int position = 0;
  int size = 0;
  indexEntry(stringIndex_, id - kCffStandardStringCount, position, size, ok);
  if (!ok) return;
  size = std::min(size, 255);
  std::memcpy(text, data() + position, size);
  text[size] = '\0';
}

void CffFontParser::setEncodingName(int code, const char* name) {
  // A later assignment, such as a supplement, replaces the earlier name for the code.
  memFree(ownedEncoding_[code]);
  ownedEncoding_[code] = memStrdup(name);
}

void CffFontParser::buildEncoding() {
  const int offset = topDict_.encodingOffset;
  // Offsets 0 and 1 select the standard and expert encodings; any other value is a position in the
  // file.
  if (offset == 0) {
    encoding_ = fontFileStandardEncoding;
    return;
  }
  if (offset == 1) {
    encoding_ = fontFileExpertEncoding;
    return;
  }
  ownedEncoding_ = static_cast<char**>(memAllocArray(256, sizeof(char*)));
  std::memset(ownedEncoding_, 0, 256 * sizeof(char*));
  encoding_ = ownedEncoding_;
  char text[256];
  const int format = byteAt(offset, ok_);
  if (!ok_) return;
  int position = offset + 1;
  // The low 7 bits give the format, and the high bit says supplements follow.
  if ((format & 0x7F) == 0) {
    const int codeCount = byteAt(position, ok_);
    // Format 0 lists one code per glyph starting at glyph 1, and each name comes from that glyph's
    // charset string.
    const int n = std::min(1 + codeCount, glyphCount_);
    for (int glyph = 1; glyph < n && ok_; ++glyph) {
      const int code = byteAt(position + glyph, ok_);
      stringFor(charsetId(glyph), text, ok_);
      if (ok_) setEncodingName(code, text);
    }
    // This moves past the code list so that any supplements are read from the right place.
    position += 1 + codeCount;
  } else if ((format & 0x7F) == 1) {
    const int ranges = byteAt(position, ok_);
    ++position;
    int glyph = 1;
    for (int r = 0; r < ranges && ok_; ++r, position += 2) {
      const int first = byteAt(position, ok_);
      const int left = byteAt(position + 1, ok_);
      // Each range gives left + 1 consecutive codes to consecutive glyphs; for example, first 65
      // and left 2 give codes 65 to 67 to glyphs 1 to 3. Codes above 255 are skipped, but they
      // still use up a glyph.
      for (int code = first; code <= first + left && glyph < glyphCount_ && ok_; ++code) {
        if (code <= 255) {
          stringFor(charsetId(glyph), text, ok_);
          if (ok_) setEncodingName(code, text);
        }
        ++glyph;
      }
    }
  }
  if ((format & 0x80) && ok_) {
    const int supplements = byteAt(position, ok_);
    ++position;
    // Each supplement is 3 bytes: a code and a string ID that names it directly.
    for (int i = 0; i < supplements && ok_; ++i, position += 3) {
      const int code = byteAt(position, ok_);
      const int id = static_cast<int>(u16BE(position + 1, ok_));
      stringFor(id, text, ok_);
      if (ok_) setEncodingName(code, text);
    }
  }
}

}  // namespace paxodor
