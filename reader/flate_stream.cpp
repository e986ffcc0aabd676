/*
 * Decodes zlib-wrapped deflate data into a circular window that the raw read methods drain. rewind
 * resets all state and checks the two-byte zlib header; a read that finds the window empty calls
 * decodeMore, which starts a block through startBlock when the previous one ended and then decodes
 * a batch. Input arrives in 4096-byte chunks into a 64-bit buffer consumed least significant bit
 * first, through needBits near the end of input and refillFast in bulk. On any error fail is
 * called: bytes already decoded still read out, then the stream ends. The trailing Adler-32
 * checksum is never read.
 */
#include "reader/flate_stream.h"

#include <endian.h>
#include <algorithm>

#include <cstring>

namespace paxodor {

namespace {

// A base value and the number of extra bits whose value is added to it, used for both lengths and
// distances.
struct LengthCode {
  uint16_t base;
  uint8_t extra;
};

// Symbols 257..287; 286 and 287 also give 258.
constexpr LengthCode kLengths[31] = {
    {3, 0},   {4, 0},   {5, 0},   {6, 0},   {7, 0},   {8, 0},   {9, 0},  {10, 0},
    {11, 1},  {13, 1},  {15, 1},  {17, 1},  {19, 2},  {23, 2},  {27, 2}, {31, 2},
    {35, 3},  {43, 3},  {51, 3},  {59, 3},  {67, 4},  {83, 4},  {99, 4}, {115, 4},
    {131, 5}, {163, 5}, {195, 5}, {227, 5}, {258, 0}, {258, 0}, {258, 0}};

constexpr LengthCode kDistances[30] = {
    {1, 0},     {2, 0},     {3, 0},     {4, 0},      {5, 1},      {7, 1},
    {9, 2},     {13, 2},    {17, 3},    {25, 3},     {33, 4},     {49, 4},
    {65, 5},    {97, 5},    {129, 6},   {193, 6},    {257, 7},    {385, 7},
    {513, 8},   {769, 8},   {1025, 9},  {1537, 9},   {2049, 10},  {3073, 10},
    {4097, 11}, {6145, 11}, {8193, 12}, {12289, 12}, {16385, 13}, {24577, 13}};

constexpr int kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

const FlateDecodeStream::CodeTable& fixedLiteralTable() {
  static const FlateDecodeStream::CodeTable table = [] {
    int lengths[288];
    for (int i = 0; i < 144; ++i) lengths[i] = 8;
    for (int i = 144; i < 256; ++i) lengths[i] = 9;
    for (int i = 256; i < 280; ++i) lengths[i] = 7;
    for (int i = 280; i < 288; ++i) lengths[i] = 8;
    FlateDecodeStream::CodeTable t;
    buildFlateCodeTable(lengths, 288, &t);
    return t;
  }();
  return table;
}

// Only 30 of the 32 five-bit codes get a symbol, so codes 30 and 31 keep length zero and
// decodeSymbol rejects them, which ends the data.
const FlateDecodeStream::CodeTable& fixedDistanceTable() {
  static const FlateDecodeStream::CodeTable table = [] {
    int lengths[30];
    for (int& l : lengths) l = 5;
    FlateDecodeStream::CodeTable t;
    buildFlateCodeTable(lengths, 30, &t);
    return t;
  }();
  return table;
}

constexpr size_t kInputChunk = 4096;

}  // namespace

// Builds a canonical Huffman table indexed by the next maxLength input bits: codes are assigned by
// length, then symbol, bit-reversed because input is read least significant bit first, and copied
// to every index sharing those low bits. For example, code 01 of length 2 reverses to 2, and with
// maxLength 3 entries 2 and 6 get it. Entries left at {0, 0} mark patterns no symbol owns.
void buildFlateCodeTable(const int* lengths, int n, FlateDecodeStream::CodeTable* table) {
  int maxLength = 0;
  for (int i = 0; i < n; ++i) maxLength = std::max(maxLength, lengths[i]);
  table->maxLength = maxLength;
  table->entries.assign(size_t{1} << maxLength, FlateDecodeStream::Code{0, 0});
  uint32_t code = 0;
  for (int len = 1; len <= maxLength; ++len) {
    for (int symbol = 0; symbol < n; ++symbol) {
      if (lengths[symbol] != len) continue;
      uint32_t reversed = 0;
      for (int b = 0; b < len; ++b) reversed |= ((code >> b) & 1u) << (len - 1 - b);
      for (uint32_t i = reversed; i < table->entries.size(); i += 1u << len)
        table->entries[i] = {static_cast<uint16_t>(len), static_cast<uint16_t>(symbol)};
      ++code;
    }
    // The first code of the next length is the one after the last code of this length, shifted
    // left.
    code <<= 1;
  }
}

// The window is cleared by rewind, which comes before any read; until then the stream
// reads as ended.
FlateDecodeStream::FlateDecodeStream(std::unique_ptr<PdfStream> source, int predictor, int columns,
                                     int colors, int bits)
    : PredictedDecodingStream(std::move(source), predictor, columns, colors, bits) {}

FlateDecodeStream::~FlateDecodeStream() = default;

void FlateDecodeStream::fail() { endOfBlock_ = endOfData_ = true; }

void FlateDecodeStream::rewind() {
  index_ = remain_ = 0;
  bitBuffer_ = 0;
  bitCount_ = 0;
  compressedBlock_ = false;
  endOfBlock_ = endOfData_ = true;
  // Data that reach back before their first byte read zeros on every pass, so that two
  // reads of one stream agree.
  std::memset(window_, 0, sizeof window_);
  input_.resize(kInputChunk);
  inputNext_ = inputEnd_ = 0;
  sourceEnded_ = false;
  resetPredictor();
  source_->rewind();

  int cmf = needBits(8) ? getBits(8) : -1;
  int flg = needBits(8) ? getBits(8) : -1;
  // CM must be 8 and CMF*256+FLG a multiple of 31, and a preset dictionary (FDICT, 0x20) is
  // refused. For 0x78 0x01, 30721 = 31 * 991 passes.
  if (cmf < 0 || flg < 0 || (cmf & 0x0F) != 8 || (cmf * 256 + flg) % 31 != 0 || (flg & 0x20))
    return;
  // endOfBlock_ stays set, so the first read goes through startBlock.
  endOfData_ = false;
}

bool FlateDecodeStream::fillInput() {
  if (sourceEnded_) return false;
  inputNext_ = 0;
  inputEnd_ = static_cast<size_t>(std::max(source_->readBlock(input_.data(), kInputChunk), 0));
  if (inputEnd_ == 0) sourceEnded_ = true;
  return inputEnd_ > 0;
}

// Makes at least n bits available when the source has them; false otherwise (whatever
// bits there are stay available).
bool FlateDecodeStream::needBits(int n) {
  while (bitCount_ < n) {
    if (inputNext_ >= inputEnd_ && !fillInput()) return false;
    bitBuffer_ |= static_cast<uint64_t>(input_[inputNext_++]) << bitCount_;
    bitCount_ += 8;
  }
  return true;
}

// One load of eight input bytes gives at least 56 bits, more than a literal/length code,
// its extra bits, a distance code and its extra bits need together (48), so the
// decoding steps that follow find their bits without going back to the input.
inline void FlateDecodeStream::refillFast() {
  if (bitCount_ >= 48 || inputEnd_ - inputNext_ < 8) return;
  uint64_t v;
  std::memcpy(&v, &input_[inputNext_], 8);
  bitBuffer_ |= le64toh(v) << bitCount_;
  // Only the whole bytes that fit are consumed: with 20 bits held, (63-20)>>3 = 5 bytes are taken
  // and 20|56 = 60 = 20+40 bits are counted.
  inputNext_ += static_cast<size_t>((63 - bitCount_) >> 3);
  bitCount_ |= 56;
  // The byte that only partly fit is cleared here; inputNext_ stops before it, so it is loaded
  // again later.
  bitBuffer_ &= (uint64_t{1} << bitCount_) - 1;  // nothing above the bits counted
}

inline int FlateDecodeStream::getBits(int n) {
  if (bitCount_ < n && !needBits(n)) return -1;
  int value = static_cast<int>(bitBuffer_ & ((uint64_t{1} << n) - 1));
  bitBuffer_ >>= n;
  bitCount_ -= n;
  return value;
}

inline int FlateDecodeStream::decodeSymbol(const CodeTable& table) {
  // Near the end of input fewer than maxLength bits may remain; the bits above them are zero, so
  // the lookup still succeeds when the matched code fits in what is held.
  if (bitCount_ < table.maxLength) needBits(table.maxLength);
  if (bitCount_ == 0) return -1;
  const Code& code = table.entries[bitBuffer_ & ((uint64_t{1} << table.maxLength) - 1)];
  if (code.length == 0 || code.length > bitCount_) return -1;
  bitBuffer_ >>= code.length;
  bitCount_ -= code.length;
  return code.symbol;
}

bool FlateDecodeStream::startBlock() {
  if (!fixedTables_) {
    literalTable_.entries.clear();
    distanceTable_.entries.clear();
  }
  fixedTables_ = false;
  int header = getBits(3);
  if (header < 0) return false;
  if (header & 1) endOfData_ = true;
  switch (header >> 1) {
    case 0: {
      // Stored: skip to the byte boundary; whole bytes already buffered are data.
      int drop = bitCount_ & 7;
      bitBuffer_ >>= drop;
      bitCount_ -= drop;
      int len = getBits(16);
      int complement = getBits(16);
      // NLEN is read only to consume it and is not compared with LEN.
      if (len < 0 || complement < 0) return false;
      compressedBlock_ = false;
      blockLength_ = static_cast<uint32_t>(len);
      break;
    }
    case 1:
      compressedBlock_ = true;
      fixedTables_ = true;
      break;
    case 2:
      compressedBlock_ = true;
      if (!readDynamicTables()) return false;
      break;
    default:
      return false;
  }
  endOfBlock_ = false;
  return true;
}

bool FlateDecodeStream::readDynamicTables() {
  int hlit = getBits(5), hdist = getBits(5), hclen = getBits(4);
  if (hlit < 0 || hdist < 0 || hclen < 0) return false;
  hlit += 257;
  hdist += 1;
  hclen += 4;
  if (hlit > 288 || hdist > 30) return false;
  int codeLengthLengths[19] = {};
  for (int i = 0; i < hclen; ++i) {
    int v = getBits(3);
    if (v < 0) return false;
    codeLengthLengths[kCodeLengthOrder[i]] = v;
  }
  CodeTable codeLengthTable;
  buildFlateCodeTable(codeLengthLengths, 19, &codeLengthTable);

  // Literal/length and distance lengths are decoded as one sequence, so a repeat may run from one
  // into the other.
  int lengths[288 + 30] = {};
  int total = hlit + hdist;
  int previous = 0;
  for (int i = 0; i < total;) {
    int symbol = decodeSymbol(codeLengthTable);
    if (symbol < 0) return false;
    int repeat, value;
    if (symbol < 16) {
      lengths[i++] = previous = symbol;
      continue;
    } else if (symbol == 16) {
      int extra = getBits(2);
      if (extra < 0) return false;
      repeat = 3 + extra;
      value = previous;
    } else if (symbol == 17) {
      int extra = getBits(3);
      if (extra < 0) return false;
      repeat = 3 + extra;
      value = previous = 0;
    } else {
      int extra = getBits(7);
      if (extra < 0) return false;
      repeat = 11 + extra;
      value = previous = 0;
    }
    if (i + repeat > total) return false;
    while (repeat-- > 0) lengths[i++] = value;
  }
  buildFlateCodeTable(lengths, hlit, &literalTable_);
  buildFlateCodeTable(lengths + hlit, hdist, &distanceTable_);
  return true;
}

void FlateDecodeStream::decodeMore() {
  if (endOfBlock_ && !startBlock()) {
    fail();
    return;
  }
  if (compressedBlock_) {
    const CodeTable& literals = fixedTables_ ? fixedLiteralTable() : literalTable_;
    const CodeTable& distances = fixedTables_ ? fixedDistanceTable() : distanceTable_;
    // Decode a batch, leaving room so that waiting bytes are never overwritten.
    while (remain_ < kWindowSize - 300) {
      refillFast();
      int symbol = decodeSymbol(literals);
      if (symbol < 0) {
        fail();
        return;
      }
      if (symbol < 256) {
        window_[(index_ + remain_) & kWindowMask] = static_cast<uint8_t>(symbol);
        ++remain_;
        continue;
      }
      if (symbol == 256) {
        endOfBlock_ = true;
        return;
      }
      const LengthCode& lc = kLengths[symbol - 257];
      int extra = lc.extra ? getBits(lc.extra) : 0;
      if (extra < 0) {
        fail();
        return;
      }
      int length = lc.base + extra;
      int dsym = decodeSymbol(distances);
      if (dsym < 0 || dsym >= 30) {
        fail();
        return;
      }
      const LengthCode& dc = kDistances[dsym];
      int dextra = dc.extra ? getBits(dc.extra) : 0;
      if (dextra < 0) {
        fail();
        return;
      }
      int distance = dc.base + dextra;
      copyMatch(length, distance);
    }
    return;
  }

  // Stored block.
  uint32_t n = std::min<uint32_t>(blockLength_, static_cast<uint32_t>(kWindowSize - remain_));
  uint32_t copied = 0;
  while (copied < n) {
    int c;
    // Whole bytes still in the bit buffer come before input_, since they were already taken from
    // it.
    if (bitCount_ >= 8) {
      c = static_cast<int>(bitBuffer_ & 0xFF);
      bitBuffer_ >>= 8;
      bitCount_ -= 8;
    } else {
      if (inputNext_ >= inputEnd_ && !fillInput()) {
        blockLength_ -= copied;
        fail();
        return;
      }
      size_t chunk = std::min<size_t>(n - copied, inputEnd_ - inputNext_);
      for (size_t k = 0; k < chunk; ++k)
        window_[(index_ + remain_ + static_cast<int>(k)) & kWindowMask] = input_[inputNext_ + k];
      inputNext_ += chunk;
      remain_ += static_cast<int>(chunk);
      copied += static_cast<uint32_t>(chunk);
      continue;
    }
    window_[(index_ + remain_) & kWindowMask] = static_cast<uint8_t>(c);
    ++remain_;
    ++copied;
  }
  blockLength_ -= n;
  if (blockLength_ == 0) endOfBlock_ = true;
}

void FlateDecodeStream::copyMatch(int length, int distance) {
  int to = (index_ + remain_) & kWindowMask;
  int from = (to - distance) & kWindowMask;
  // When neither range wraps the window, one direct copy is made; for overlap the forward byte
  // loop repeats the pattern, so distance 1 and length 258 after an x give 258 more x.
  if (from + length <= kWindowSize && to + length <= kWindowSize) {
    if (distance >= length) {
      std::memmove(window_ + to, window_ + from, static_cast<size_t>(length));
    } else {
      // Overlapping: each byte may be one just written (a repeated pattern).
      uint8_t* d = window_ + to;
      const uint8_t* f = window_ + from;
      for (int k = 0; k < length; ++k) d[k] = f[k];
    }
  } else {
    // Ranges that cross the end of the window are copied byte by byte with masked indices.
    for (int k = 0; k < length; ++k)
      window_[(to + k) & kWindowMask] = window_[(from + k) & kWindowMask];
  }
  remain_ += length;
}

int FlateDecodeStream::readRawChar() {
  // decodeMore can add nothing, as after a block header or an empty stored block, so it is called
  // until bytes arrive or both end flags are set.
  while (remain_ == 0) {
    if (endOfBlock_ && endOfData_) return -1;
    decodeMore();
  }
  int c = window_[index_];
  index_ = (index_ + 1) & kWindowMask;
  --remain_;
  return c;
}

int FlateDecodeStream::rawPeekChar() {
  while (remain_ == 0) {
    if (endOfBlock_ && endOfData_) return -1;
    decodeMore();
  }
  return window_[index_];
}

int FlateDecodeStream::rawReadBlock(uint8_t* buffer, int n) {
  int count = 0;
  while (count < n) {
    if (remain_ == 0) {
      if (endOfBlock_ && endOfData_) break;
      decodeMore();
      continue;
    }
    // The chunk also stops at the end of the window so that memcpy never crosses the wrap point.
    int chunk = std::min({n - count, remain_, kWindowSize - index_});
    std::memcpy(buffer + count, window_ + index_, static_cast<size_t>(chunk));
    index_ = (index_ + chunk) & kWindowMask;
    remain_ -= chunk;
    count += chunk;
  }
  return count;
}

}  // namespace paxodor
