#include "reader/ccitt_fax_stream.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>

namespace paxodor {

namespace {

using Code = CcittFaxDecodeStream::Code;

// Two-dimensional mode codes, as the values the row decoder switches on.
enum Mode : int16_t {
  kPass = 0,
  kHorizontal = 1,
  kVertical0 = 2,
  kVerticalR1 = 3,
  kVerticalL1 = 4,
  kVerticalR2 = 5,
  kVerticalL2 = 6,
  kVerticalR3 = 7,
  kVerticalL3 = 8,
};

// How far each vertical mode puts a1 from b1.
constexpr int kDisplacement[] = {0, 0, 0, 1, -1, 2, -2, 3, -3};

constexpr int16_t kEolValue = -2;
constexpr int kEol = 0x001;

struct CodeDef {
  const char* bits;
  int16_t value;
};

constexpr CodeDef kModeCodes[] = {
    {"0001", kPass},      {"001", kHorizontal},    {"1", kVertical0},
    {"011", kVerticalR1}, {"000011", kVerticalR2}, {"0000011", kVerticalR3},
    {"010", kVerticalL1}, {"000010", kVerticalL2}, {"0000010", kVerticalL3},
};

// Terminating codes of runs 0 to 63, by run length.
constexpr const char* kWhiteTerminating[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100"};

constexpr const char* kBlackTerminating[64] = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111"};

// Make-up codes of runs 64, 128, ... 1728.
constexpr const char* kWhiteMakeUp[27] = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011"};

constexpr const char* kBlackMakeUp[27] = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",
    "000000110100",  "000000110101",  "0000001101100", "0000001101101", "0000001001010",
    "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011",
    "0000001110100", "0000001110101", "0000001110110", "0000001110111", "0000001010010",
    "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101"};

// Make-up codes of runs 1792, 1856, ... 2560, the same for both colours.
constexpr const char* kExtendedMakeUp[13] = {
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
    "000000011101", "000000011110", "000000011111"};

constexpr const char* kEolBits = "000000000001";

// Fills every entry of a one-step table whose index begins with the code's bits.
void put(Code* table, int width, const char* bits, int16_t value) {
  int length = static_cast<int>(std::strlen(bits));
  int code = 0;
  for (int i = 0; i < length; ++i) code = code * 2 + (bits[i] == '1');
  int first = code << (width - length), count = 1 << (width - length);
  for (int i = 0; i < count; ++i) table[first + i] = {static_cast<int16_t>(length), value};
}

template <size_t N>
void putRuns(Code* table, int width, const char* const (&codes)[N], int first, int step) {
  for (size_t i = 0; i < N; ++i)
    put(table, width, codes[i], static_cast<int16_t>(first + static_cast<int>(i) * step));
}

using CodeTables = CcittFaxDecodeStream::CodeTables;

}  // namespace

const CodeTables& CcittFaxDecodeStream::codeTables() {
  static const CodeTables tables = [] {
    CodeTables t;
    for (const CodeDef& def : kModeCodes) put(t.mode.data(), kModeWidth, def.bits, def.value);
    struct Colour {
      Code* table;
      int width;
      const char* const (&terminating)[64];
      const char* const (&makeUp)[27];
    };
    for (const Colour& c : {Colour{t.white.data(), kWhiteWidth, kWhiteTerminating, kWhiteMakeUp},
                            Colour{t.black.data(), kBlackWidth, kBlackTerminating, kBlackMakeUp}}) {
      putRuns(c.table, c.width, c.terminating, 0, 1);
      putRuns(c.table, c.width, c.makeUp, 64, 64);
      putRuns(c.table, c.width, kExtendedMakeUp, 1792, 64);
      put(c.table, c.width, kEolBits, kEolValue);
    }
    return t;
  }();
  return tables;
}

CcittFaxDecodeStream::CcittFaxDecodeStream(std::unique_ptr<PdfStream> source,
                                           const CcittFaxParams& params)
    : DecodingStream(std::move(source)),
      params_(params),
      columns_(std::clamp(params.columns, 1, INT_MAX - 2)) {}

void CcittFaxDecodeStream::rewind() {
  source_->rewind();
  windowNext_ = windowEnd_ = nullptr;
  eof_ = true;
  row_ = 0;
  bitBuffer_ = 0;
  bitCount_ = 0;
  sourceEnded_ = false;
  endOfLine_ = params_.endOfLine;
  nextLine2D_ = params_.k < 0;
  a0i_ = 0;
  if (lineMemory(columns_) > kMaxStreamAllocation) return;
  codingLine_.resize(static_cast<size_t>(columns_) + 1);
  referenceLine_.resize(static_cast<size_t>(columns_) + 3);
  rowBytes_.resize((static_cast<size_t>(columns_) + 7) / 8);
  codingLine_[0] = columns_;  // an all-white row before the first one
  eof_ = false;

  if (skipZeroBits() == kEol) {
    eatBits(12);
    endOfLine_ = true;
  }
  if (params_.k > 0) {
    nextLine2D_ = lookBits(1) == 0;
    eatBits(1);
  }
  // No coded data at all: no rows, rather than one made up from nothing.
  if (lookBits(1) < 0) eof_ = true;
}

bool CcittFaxDecodeStream::fillByte() {
  if (sourceEnded_) return false;
  int c = source_->getChar();
  if (c < 0) {
    sourceEnded_ = true;
    return false;
  }
  bitBuffer_ = (bitBuffer_ << 8) | static_cast<uint64_t>(c);
  bitCount_ += 8;
  return true;
}

// The next n bits (n <= 24); near the end of the data the bits held, with zeros below;
// -1 when no bit is left.
int CcittFaxDecodeStream::lookBits(int n) {
  while (bitCount_ < n && fillByte()) {
  }
  if (bitCount_ == 0) return -1;
  uint64_t bits = bitCount_ >= n ? bitBuffer_ >> (bitCount_ - n) : bitBuffer_ << (n - bitCount_);
  return static_cast<int>(bits & ((uint64_t{1} << n) - 1));
}

// Looks the next code up in a one-step table of `width` bits. Input is read only while
// the bits held cannot decide the code, so a code is never read past its last byte (an
// image without EndOfBlock may be followed by other data). Null at the end of the data.
const Code* CcittFaxDecodeStream::findCode(const Code* table, int width) {
  const uint64_t mask = (uint64_t{1} << width) - 1;
  for (;;) {
    if (bitCount_ >= width) return &table[(bitBuffer_ >> (bitCount_ - width)) & mask];
    const Code* code = &table[(bitBuffer_ << (width - bitCount_)) & mask];
    if (code->length > 0 && code->length <= bitCount_) return code;
    if (!fillByte()) return bitCount_ > 0 ? code : nullptr;
  }
}

int CcittFaxDecodeStream::readModeCode() {
  const Code* code = findCode(codeTables().mode.data(), kModeWidth);
  if (!code || code->length == 0) return -1;
  eatBits(code->length);
  return code->value;
}

// One run code. A bad code costs one bit and the end of the data gives a run of 1, so
// that a row always moves on.
int CcittFaxDecodeStream::readRunCode(bool black) {
  const Code* code = black ? findCode(codeTables().black.data(), kBlackWidth)
                           : findCode(codeTables().white.data(), kWhiteWidth);
  if (!code) return 1;
  if (code->length == 0) {
    eatBits(1);
    return 1;
  }
  eatBits(code->length);
  return code->value;
}

// Make-up codes followed by a terminating code. The sum is 64-bit: a long chain of
// make-up codes would pass the range of an int.
int64_t CcittFaxDecodeStream::readRunLength(bool black) {
  int64_t total = 0;
  int code;
  do {
    code = readRunCode(black);
    total += code;
  } while (code >= 64);
  return total;
}

// Skips bits while the next 12 are all zero, several at a time when they can, and
// returns the next 12 bits (-1 at the end of the data).
int CcittFaxDecodeStream::skipZeroBits() {
  for (;;) {
    int code = lookBits(12);
    if (code != 0) return code;
    if (bitCount_ <= 12) {
      eatBits(1);
      continue;
    }
    // All but the last 11 of the leading zeros held can go at once.
    uint64_t held = bitBuffer_ << (64 - bitCount_);
    int zeros = held ? std::countl_zero(held) : bitCount_;
    eatBits(zeros - 11);
  }
}

void CcittFaxDecodeStream::addChange(int64_t a, bool black) {
  if (a <= codingLine_[a0i_]) return;
  if (a > columns_) {
    rowError_ = true;
    a = columns_;
  }
  if ((a0i_ & 1) != static_cast<int>(black)) ++a0i_;
  codingLine_[a0i_] = static_cast<int>(a);
}

void CcittFaxDecodeStream::addChangeBackwards(int64_t a, bool black) {
  if (a >= codingLine_[a0i_]) {
    addChange(a, black);
    return;
  }
  if (a < 0) {
    rowError_ = true;
    a = 0;
  }
  while (a0i_ > 0 && a <= codingLine_[a0i_ - 1]) --a0i_;
  codingLine_[a0i_] = static_cast<int>(a);
}

int CcittFaxDecodeStream::advanceReference(int b1) const {
  while (referenceLine_[b1] <= codingLine_[a0i_] && referenceLine_[b1] < columns_) b1 += 2;
  return b1;
}

void CcittFaxDecodeStream::decodeTwoDimensional() {
  // The previous row's changes end at its entry a0i_, which holds columns_.
  int n = a0i_;
  std::copy_n(codingLine_.begin(), n, referenceLine_.begin());
  std::fill_n(referenceLine_.begin() + n, 3, columns_);
  codingLine_[0] = 0;
  a0i_ = 0;
  bool black = false;
  int b1 = 0;
  while (codingLine_[a0i_] < columns_) {
    int mode = readModeCode();
    switch (mode) {
      case kPass:
        addChange(referenceLine_[b1 + 1], black);
        if (referenceLine_[b1 + 1] < columns_) b1 += 2;
        break;
      case kHorizontal: {
        int64_t first = readRunLength(black);
        int64_t second = readRunLength(!black);
        addChange(codingLine_[a0i_] + first, black);
        if (codingLine_[a0i_] < columns_) addChange(codingLine_[a0i_] + second, !black);
        b1 = advanceReference(b1);
        break;
      }
      case kVertical0:
      case kVerticalR1:
      case kVerticalR2:
      case kVerticalR3:
        addChange(int64_t{referenceLine_[b1]} + kDisplacement[mode], black);
        black = !black;
        if (codingLine_[a0i_] < columns_) b1 = advanceReference(b1 + 1);
        break;
      case kVerticalL1:
      case kVerticalL2:
      case kVerticalL3:
        addChangeBackwards(int64_t{referenceLine_[b1]} + kDisplacement[mode], black);
        black = !black;
        if (codingLine_[a0i_] < columns_) b1 = advanceReference(b1 > 0 ? b1 - 1 : b1 + 1);
        break;
      default:
        // A bad mode code, or the end of the data: the rest of the row is white and the
        // image ends here.
        addChange(columns_, false);
        eof_ = true;
        break;
    }
  }
}

void CcittFaxDecodeStream::decodeOneDimensional() {
  codingLine_[0] = 0;
  a0i_ = 0;
  bool black = false;
  while (codingLine_[a0i_] < columns_) {
    addChange(codingLine_[a0i_] + readRunLength(black), black);
    black = !black;
  }
}

// The codes between this row and the next: EOL, alignment, the next row's tag bit and
// the end of the block. False when the data end while looking for an EOL after a bad
// row; that row is then dropped.
bool CcittFaxDecodeStream::finishRow() {
  const CcittFaxParams& p = params_;
  bool gotEol = false;
  if (!p.endOfBlock && row_ == int64_t{p.rows} - 1) {
    // The last row: nothing behind it is read (an inline image's data end here).
    eof_ = true;
    return true;
  }
  if (endOfLine_ || !p.encodedByteAlign) {
    int code;
    if (endOfLine_) {
      for (code = lookBits(12); code >= 0 && code != kEol; code = lookBits(12)) eatBits(1);
    } else {
      code = skipZeroBits();
    }
    if (code == kEol) {
      eatBits(12);
      gotEol = true;
    }
  }
  if (p.encodedByteAlign && !gotEol) bitCount_ &= ~7;
  if (lookBits(1) < 0) {
    eof_ = true;
  } else if (p.k > 0) {
    nextLine2D_ = lookBits(1) == 0;
    eatBits(1);
  }
  // Without EndOfLine the EOL before an end-of-block pair was not looked for above.
  if (p.endOfBlock && !endOfLine_ && p.encodedByteAlign && lookBits(24) == ((kEol << 12) | kEol)) {
    eatBits(12);
    gotEol = true;
  }
  if (p.endOfBlock && gotEol) {
    if (lookBits(12) == kEol) {
      // End of the block; in T.4 data five more EOLs (each with its tag bit) follow.
      int codes = p.k >= 0 ? 5 : 1;
      for (int i = 0; i < codes; ++i) skipBits(p.k > 0 ? 13 : 12);
      eof_ = true;
    }
  } else if (rowError_ && endOfLine_ && !gotEol) {
    // After a bad row, look for the next EOL; when one was just consumed the decoder is
    // in step already, and searching on would drop the good row that follows.
    int code;
    while ((code = lookBits(13)) >> 1 != kEol) {
      if (code < 0) {
        eof_ = true;
        return false;
      }
      eatBits(1);
    }
    eatBits(12);
    if (p.k > 0) {
      eatBits(1);
      nextLine2D_ = !(code & 1);
    }
  }
  return true;
}

void CcittFaxDecodeStream::renderRow() {
  // Black everywhere, padding included; then the white runs.
  const bool whiteIsOne = !params_.blackIs1;
  const uint8_t blackByte = whiteIsOne ? 0x00 : 0xFF;
  uint8_t* row = rowBytes_.data();
  std::memset(row, blackByte, rowBytes_.size());
  auto paint = [&](size_t index, uint8_t mask) {
    row[index] = whiteIsOne ? row[index] | mask : row[index] & ~mask;
  };
  int start = 0;
  for (int i = 0; i <= a0i_; start = codingLine_[i++]) {
    int end = codingLine_[i];
    if ((i & 1) || end <= start) continue;
    size_t first = static_cast<size_t>(start) >> 3, last = static_cast<size_t>(end - 1) >> 3;
    uint8_t head = static_cast<uint8_t>(0xFF >> (start & 7));
    uint8_t tail = static_cast<uint8_t>(0xFF << (7 - ((end - 1) & 7)));
    if (first == last) {
      paint(first, head & tail);
      continue;
    }
    paint(first, head);
    std::memset(row + first + 1, whiteIsOne ? 0xFF : 0x00, last - first - 1);
    paint(last, tail);
  }
  windowNext_ = row;
  windowEnd_ = row + rowBytes_.size();
}

bool CcittFaxDecodeStream::nextRow() {
  if (eof_) return false;
  rowError_ = false;
  if (nextLine2D_) {
    decodeTwoDimensional();
  } else {
    decodeOneDimensional();
  }
  if (!finishRow()) return false;
  renderRow();
  ++row_;
  return true;
}

int CcittFaxDecodeStream::readBlock(uint8_t* buffer, int n) {
  int count = 0;
  while (count < n && (windowNext_ < windowEnd_ || nextRow())) {
    int chunk = static_cast<int>(std::min<ptrdiff_t>(n - count, windowEnd_ - windowNext_));
    std::memcpy(buffer + count, windowNext_, static_cast<size_t>(chunk));
    windowNext_ += chunk;
    count += chunk;
  }
  return count;
}

}  // namespace paxodor
