/*
 * Decodes integers coded with JBIG2 Huffman tables and builds such tables. Each table is an array
 * of lines ending in a kJbig2HuffEnd line. assignPrefixes orders the lines by prefix length and
 * gives them canonical prefixes. The fifteen standard tables are built once from lengths and
 * ranges, and a code-table segment is read into the same form. The decoder takes bits most
 * significant first from its source through a one-byte buffer. byteCount and linesTried record the
 * bytes consumed and the lines compared.
 */
#include "reader/decoders/jbig2_huffman.h"

#include <array>

#include "reader/decoders/jbig2_stream.h"

namespace paxodor {

namespace {

struct StandardLine {
  int32_t rangeLow;
  uint32_t prefixLen;
  int32_t rangeLen;
};

// Short names for the rangeLen markers of the lower-range and out-of-band lines, so each table row
// fits on one line.
constexpr int32_t L = kJbig2HuffLower;
constexpr int32_t O = kJbig2HuffOob;

// Lines in the order in which the standard lists them; prefixes are assigned from the
// lengths, so each table is its lengths and ranges only.
const std::vector<StandardLine> kStandardLines[15] = {
    {{0, 1, 4}, {16, 2, 8}, {272, 3, 16}, {65808, 3, 32}},
    {{0, 1, 0}, {1, 2, 0}, {2, 3, 0}, {3, 4, 3}, {11, 5, 6}, {75, 6, 32}, {0, 6, O}},
    {{-256, 8, 8},
     {0, 1, 0},
     {1, 2, 0},
     {2, 3, 0},
     {3, 4, 3},
     {11, 5, 6},
     {-257, 8, L},
     {75, 7, 32},
     {0, 6, O}},
    {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 3}, {12, 5, 6}, {76, 5, 32}},
    {{-255, 7, 8},
     {1, 1, 0},
     {2, 2, 0},
     {3, 3, 0},
     {4, 4, 3},
     {12, 5, 6},
     {-256, 7, L},
     {76, 6, 32}},
    {{-2048, 5, 10},
     {-1024, 4, 9},
     {-512, 4, 8},
     {-256, 4, 7},
     {-128, 5, 6},
     {-64, 5, 5},
     {-32, 4, 5},
     {0, 2, 7},
     {128, 3, 7},
     {256, 3, 8},
     {512, 4, 9},
     {1024, 4, 10},
     {-2049, 6, L},
     {2048, 6, 32}},
    {{-1024, 4, 9},
     {-512, 3, 8},
     {-256, 4, 7},
     {-128, 5, 6},
     {-64, 5, 5},
     {-32, 4, 5},
     {0, 4, 5},
     {32, 5, 5},
     {64, 5, 6},
     {128, 4, 7},
     {256, 3, 8},
     {512, 3, 9},
     {1024, 3, 10},
     {-1025, 5, L},
     {2048, 5, 32}},
    {{-15, 8, 3}, {-7, 9, 1},  {-5, 8, 1},  {-3, 9, 0},   {-2, 7, 0},  {-1, 4, 0},    {0, 2, 1},
     {2, 5, 0},   {3, 6, 0},   {4, 3, 4},   {20, 6, 1},   {22, 4, 4},  {38, 4, 5},    {70, 5, 6},
     {134, 5, 7}, {262, 6, 7}, {390, 7, 8}, {646, 6, 10}, {-16, 9, L}, {1670, 9, 32}, {0, 2, O}},
    {{-31, 8, 4},   {-15, 9, 2}, {-11, 8, 2},   {-7, 9, 1},  {-5, 7, 1},  {-3, 4, 1},
     {-1, 3, 1},    {1, 3, 1},   {3, 5, 1},     {5, 6, 1},   {7, 3, 5},   {39, 6, 2},
     {43, 4, 5},    {75, 4, 6},  {139, 5, 7},   {267, 5, 8}, {523, 6, 8}, {779, 7, 9},
     {1291, 6, 11}, {-32, 9, L}, {3339, 9, 32}, {0, 2, O}},
    {{-21, 7, 4}, {-5, 8, 0},    {-4, 7, 0},  {-3, 5, 0},  {-2, 2, 2},    {2, 5, 0},
     {3, 6, 0},   {4, 7, 0},     {5, 8, 0},   {6, 2, 6},   {70, 5, 5},    {102, 6, 5},
     {134, 6, 6}, {198, 6, 7},   {326, 6, 8}, {582, 6, 9}, {1094, 6, 10}, {2118, 7, 11},
     {-22, 8, L}, {4166, 8, 32}, {0, 2, O}},
    {{1, 1, 0},
     {2, 2, 1},
     {4, 4, 0},
     {5, 4, 1},
     {7, 5, 1},
     {9, 5, 2},
     {13, 6, 2},
     {17, 7, 2},
     {21, 7, 3},
     {29, 7, 4},
     {45, 7, 5},
     {77, 7, 6},
     {141, 7, 32}},
    {{1, 1, 0},
     {2, 2, 0},
     {3, 3, 1},
     {5, 5, 0},
     {6, 5, 1},
     {8, 6, 1},
     {10, 7, 0},
     {11, 7, 1},
     {13, 7, 2},
     {17, 7, 3},
     {25, 7, 4},
     {41, 8, 5},
     {73, 8, 32}},
    {{1, 1, 0},
     {2, 3, 0},
     {3, 4, 0},
     {4, 5, 0},
     {5, 4, 1},
     {7, 3, 3},
     {15, 6, 1},
     {17, 6, 2},
     {21, 6, 3},
     {29, 6, 4},
     {45, 6, 5},
     {77, 7, 6},
     {141, 7, 32}},
    {{-2, 3, 0}, {-1, 3, 0}, {0, 1, 0}, {1, 3, 0}, {2, 3, 0}},
    {{-24, 7, 4},
     {-8, 6, 2},
     {-4, 5, 1},
     {-2, 4, 0},
     {-1, 3, 0},
     {0, 1, 0},
     {1, 3, 0},
     {2, 4, 0},
     {3, 5, 1},
     {5, 6, 2},
     {9, 7, 4},
     {-25, 7, L},
     {25, 7, 32}},
};

// Cap on the lines of a table read from a segment, since each decoded value may compare against
// every line.
constexpr size_t kMaxCodeTableLines = 4096;

using StandardTables = std::array<std::vector<Jbig2HuffmanLine>, 15>;

// Each standard table gets an end line; prefixes are assigned over the lines before it.
StandardTables buildStandardTables() {
  StandardTables tables;
  for (size_t t = 0; t < tables.size(); ++t) {
    for (const StandardLine& l : kStandardLines[t])
      tables[t].push_back({l.rangeLow, l.prefixLen, l.rangeLen, 0});
    tables[t].push_back({0, 0, kJbig2HuffEnd, 0});
    Jbig2HuffmanDecoder::assignPrefixes(tables[t].data(), tables[t].size() - 1);
  }
  return tables;
}

}  // namespace

// Built on first use by a function-local static. Numbers outside 1 to 15 give nullptr.
const Jbig2HuffmanLine* jbig2StandardTable(int n) {
  static const StandardTables tables = buildStandardTables();
  return n >= 1 && n <= 15 ? tables[static_cast<size_t>(n - 1)].data() : nullptr;
}

// The count rises on every call, also with no source, so it can exceed the bytes really present;
// handleCodeTable compares it with the segment's length.
int Jbig2HuffmanDecoder::nextByte() {
  ++byteCount;
  return source_ ? source_->readChar() : -1;
}

uint32_t Jbig2HuffmanDecoder::readBit() {
  if (bitCount_ == 0) {
    bitBuffer_ = nextByte();
    bitCount_ = 8;
  }
  --bitCount_;
  return static_cast<uint32_t>(bitBuffer_ >> bitCount_) & 1;
}

// Takes what is left in the buffer, then whole bytes, then the top bits of one more byte. Example:
// 3 bits buffered and n = 12 gives those 3 bits, 8 bits from a fresh byte, and the top bit of the
// next byte, leaving 7 buffered.
uint32_t Jbig2HuffmanDecoder::readBits(uint32_t n) {
  const auto mask = [](uint32_t bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1; };
  const auto buffered = static_cast<uint32_t>(bitBuffer_);
  if (static_cast<uint32_t>(bitCount_) >= n) {
    bitCount_ -= static_cast<int>(n);
    return n == 0 ? 0 : (buffered >> bitCount_) & mask(n);
  }
  uint64_t v = buffered & mask(static_cast<uint32_t>(bitCount_));
  n -= static_cast<uint32_t>(bitCount_);
  bitCount_ = 0;
  for (; n >= 8; n -= 8) v = v << 8 | (static_cast<uint32_t>(nextByte()) & 0xFF);
  if (n > 0) {
    bitBuffer_ = nextByte();
    bitCount_ = 8 - static_cast<int>(n);
    v = v << n | ((static_cast<uint32_t>(bitBuffer_) >> bitCount_) & mask(n));
  }
  return static_cast<uint32_t>(v);
}

bool Jbig2HuffmanDecoder::decodeValue(int32_t* out, const Jbig2HuffmanLine* table) {
  uint32_t code = 0, length = 0;
  // Lines are in ascending prefix length, so the code only grows: length carries over from line to
  // line and each bit is read once.
  for (const Jbig2HuffmanLine* line = table; line->rangeLen != kJbig2HuffEnd; ++line) {
    ++linesTried;
    for (; length < line->prefixLen; ++length) code = code << 1 | readBit();
    if (code != line->prefix) continue;
    const auto low = static_cast<uint32_t>(line->rangeLow);
    switch (line->rangeLen) {
      case kJbig2HuffOob:
        return false;
      // The offset is subtracted in unsigned arithmetic, so the result wraps rather than
      // overflows. In standard table 3 the lower line starts at -257, so an offset of 5 gives
      // -262.
      case kJbig2HuffLower:
        *out = static_cast<int32_t>(low - readBits(32));
        return true;
      default:
        *out = static_cast<int32_t>(low + readBits(static_cast<uint32_t>(line->rangeLen)));
        return true;
    }
  }
  return false;
}

// Moves each line with a non-zero length, shortest first, into place; ties keep their order.
// Prefixes then follow the canonical rule: the first is 0, and each next one is the previous plus
// one shifted by the growth in length. Lengths 1, 2, 3, 3 give 0, 10, 110, 111.
void Jbig2HuffmanDecoder::assignPrefixes(Jbig2HuffmanLine* table, size_t n) {
  size_t placed = 0;
  for (; placed < n; ++placed) {
    size_t best = n;
    for (size_t j = placed; j < n; ++j)
      if (table[j].prefixLen != 0 && (best == n || table[j].prefixLen < table[best].prefixLen))
        best = j;
    if (best == n) break;
    const Jbig2HuffmanLine chosen = table[best];
    for (size_t j = best; j > placed; --j) table[j] = table[j - 1];
    table[placed] = chosen;
  }
  // The end line moves right after the placed lines, so lines of length 0 drop out of the table.
  table[placed] = table[n];
  // Codes longer than 32 bits keep their low 32 bits, like the code that decoding builds.
  uint64_t prefix = 0;
  for (size_t i = 0; i < placed; ++i) {
    if (i > 0) {
      const uint32_t shift = table[i].prefixLen - table[i - 1].prefixLen;
      // A shift of 64 or more would be undefined, so the prefix becomes 0.
      prefix = shift >= 64 ? 0 : (prefix + 1) << shift;
    }
    table[i].prefix = static_cast<uint32_t>(prefix);
  }
}

void Jbig2Stream::handleCodeTable(uint32_t number, uint32_t dataLength) {
  uint32_t flags, low, high;
  if (!getU8(&flags) || !getU32(&low) || !getU32(&high)) {
    report("Unexpected EOF in JBIG2 stream");
    return;
  }
  const bool oob = flags & 1;
  // Example: flags 0x23 mean out-of-band present, 2 prefix bits and 3 range bits.
  const uint32_t prefixBits = ((flags >> 1) & 7) + 1;
  const uint32_t rangeBits = ((flags >> 4) & 7) + 1;
  const auto lowest = static_cast<int32_t>(low);
  const auto highest = static_cast<int32_t>(high);
  huff_.reset();
  std::vector<Jbig2HuffmanLine> lines;
  // The running value is 64-bit so that it cannot wrap. A table whose lines read past its
  // own data, whose ranges are wider than 32 bits or which is far longer than any real
  // one (every value decoded scans it) is refused.
  const int64_t available = int64_t{dataLength} - segmentBytes_;
  for (int64_t value = lowest; value < highest;) {
    const uint32_t prefixLen = huff_.readBits(prefixBits);
    const uint32_t rangeLen = huff_.readBits(rangeBits);
    // Checked after both fields are read, so a table that runs past its data is refused once its
    // bits have been consumed.
    if (huff_.byteCount > available || rangeLen > 32 || lines.size() >= kMaxCodeTableLines) {
      report("Invalid code table in JBIG2 stream");
      return;
    }
    lines.push_back({static_cast<int32_t>(value), prefixLen, static_cast<int32_t>(rangeLen), 0});
    value += int64_t{1} << (rangeLen % 32);
  }
  const uint32_t lowerLen = huff_.readBits(prefixBits);
  lines.push_back(
      {static_cast<int32_t>(static_cast<uint32_t>(lowest) - 1), lowerLen, kJbig2HuffLower, 0});
  const uint32_t upperLen = huff_.readBits(prefixBits);
  lines.push_back({highest, upperLen, 32, 0});
  if (oob) lines.push_back({0, huff_.readBits(prefixBits), kJbig2HuffOob, 0});
  lines.push_back({0, 0, kJbig2HuffEnd, 0});
  Jbig2HuffmanDecoder::assignPrefixes(lines.data(), lines.size() - 1);
  keepSegment(std::make_unique<Jbig2CodeTable>(number, std::move(lines)));
}

}  // namespace paxodor
