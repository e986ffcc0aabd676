#include "reader/dct_stream.h"

#include <algorithm>
#include <cstring>

namespace paxodor {

namespace {

// Natural-order index of each zigzag position.
constexpr uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The coefficient store of a progressive or one-scan-per-component image is held whole.
// Its pages are only touched where entropy data write coefficients, but the address space
// is bounded all the same: beyond this the image reads as empty.
constexpr int64_t kMaxStoreBytes = int64_t{1} << 30;
// Each scan walks the whole image even when its data are a few end-of-band runs, so the
// number of scans is bounded; real files have a few dozen at most.
constexpr int kMaxScans = 1000;
// So are the blocks walked by all the scans together, as a number of walks over the whole
// frame: enough for a scan of its own for every coefficient of every component and one
// refinement scan of each. The largest frame then takes about a second however many
// scans a few bytes each hold.
constexpr int64_t kMaxFrameWalks = 128;
// DC predictions are clamped to 16 bits: those of 8-bit data stay far below, and hostile
// data cannot make the shifted coefficients overflow.
constexpr int kMaxDc = 32767;
// Dequantised coefficients beyond this come only from hostile data; the bound keeps the
// 64-bit transform below from overflowing.
constexpr int64_t kMaxDequantised = int64_t{1} << 20;

inline int64_t clampCoefficient(int64_t v) {
  return std::clamp(v, -kMaxDequantised, kMaxDequantised);
}

// The separable 8 x 8 inverse DCT after Loeffler, Ligtenberg and Moschytz with 12-bit
// constants; rows carry four more fraction bits than columns. T is int32_t for the
// coefficients of real 8-bit data (dequantised magnitudes up to kMax32, whose sums stay
// below a quarter of the 32-bit range) and int64_t for anything larger, so that hostile
// coefficients cannot overflow.
constexpr int64_t kMax32 = 2048;

// (a, b) = ((a + b) / 2, (a - b) / 2), rounded.
template <typename T>
inline void butterfly(T& a, T& b) {
  const T sum = (a + b + 1) >> 1;
  b = (a - b + 1) >> 1;
  a = sum;
}

// (a, b) rotated by the angle whose cosine and sine are c and s (fixed point, kShift
// fraction bits).
template <int kShift, typename T>
inline void rotate(T& a, T& b, T c, T s) {
  constexpr T kRound = T{1} << (kShift - 1);
  const T x = (c * a - s * b + kRound) >> kShift;
  b = (s * a + c * b + kRound) >> kShift;
  a = x;
}

template <bool kRowPass, typename T>
inline void idct8(T* p, ptrdiff_t step) {
  constexpr T kSqrt2 = 5793, kHalfSqrt2 = 2896;
  constexpr T kCos1 = 4017, kSin1 = 799, kCos3 = 3406, kSin3 = 2276, kCos6 = 1567, kSin6 = 3784;
  const T p0 = p[0], p1 = p[step], p2 = p[2 * step], p3 = p[3 * step], p4 = p[4 * step],
          p5 = p[5 * step], p6 = p[6 * step], p7 = p[7 * step];
  if ((p1 | p2 | p3 | p4 | p5 | p6 | p7) == 0) {
    const T t = kRowPass ? (kSqrt2 * p0 + 512) >> 10 : (kSqrt2 * p0 + 8192) >> 14;
    for (int i = 0; i < 8; ++i) p[i * step] = t;
    return;
  }
  constexpr int kShift = kRowPass ? 8 : 12;
  constexpr T kRound = T{1} << (kShift - 1);
  T t0 = (kSqrt2 * p0 + kRound) >> kShift;
  T t1 = (kSqrt2 * p4 + kRound) >> kShift;
  T t2 = p2;
  T t3 = p6;
  T t4 = (kHalfSqrt2 * (p1 - p7) + kRound) >> kShift;
  T t7 = (kHalfSqrt2 * (p1 + p7) + kRound) >> kShift;
  T t5 = kRowPass ? p3 * 16 : p3;
  T t6 = kRowPass ? p5 * 16 : p5;
  // Stage 3.
  butterfly(t0, t1);
  rotate<kShift>(t2, t3, kCos6, kSin6);
  butterfly(t4, t6);
  butterfly(t7, t5);
  // Stage 2.
  butterfly(t0, t3);
  butterfly(t1, t2);
  rotate<12>(t4, t7, kCos3, kSin3);
  rotate<12>(t5, t6, kCos1, kSin1);
  // Stage 1.
  p[0] = t0 + t7;
  p[7 * step] = t0 - t7;
  p[step] = t1 + t6;
  p[6 * step] = t1 - t6;
  p[2 * step] = t2 + t5;
  p[5 * step] = t2 - t5;
  p[3 * step] = t3 + t4;
  p[4 * step] = t3 - t4;
}

template <typename T>
inline uint8_t clip(T v) {
  return static_cast<uint8_t>(std::clamp<T>(v, 0, 255));
}

template <typename T>
void idctBlock(T* p, uint8_t* out, size_t stride) {
  for (int r = 0; r < 8; ++r) idct8<true>(p + r * 8, 1);
  for (int col = 0; col < 8; ++col) idct8<false>(p + col, 8);
  for (int r = 0; r < 8; ++r)
    for (int col = 0; col < 8; ++col)
      out[r * stride + col] = clip<T>(128 + ((p[r * 8 + col] + 8) >> 4));
}

// YCbCr to RGB in 16.16 fixed point; the result, into out, may be inverted (YCCK).
template <bool kInvert>
inline void yccToRgb(int y, int cb, int cr, uint8_t* out) {
  cb -= 128;
  cr -= 128;
  const int r = clip(y + ((91881 * cr + 32768) >> 16));
  const int g = clip(y + ((-22553 * cb - 46802 * cr + 32768) >> 16));
  const int b = clip(y + ((116130 * cb + 32768) >> 16));
  out[0] = static_cast<uint8_t>(kInvert ? 255 - r : r);
  out[1] = static_cast<uint8_t>(kInvert ? 255 - g : g);
  out[2] = static_cast<uint8_t>(kInvert ? 255 - b : b);
}

// Builds a decoding table from the 16 code counts and the symbols; false when the counts
// add up to more than 256.
bool buildDctHuffmanTable(const uint8_t* counts, const uint8_t* symbols,
                          DctDecodeStream::HuffmanTable* table) {
  int total = 0;
  for (int n = 0; n < 16; ++n) total += counts[n];
  if (total > 256) return false;
  *table = DctDecodeStream::HuffmanTable();
  std::copy(symbols, symbols + total, table->symbols.begin());
  // Codes are counted in 32 bits: the counts of a malformed table can carry them past 16
  // bits, where such codes simply never match.
  int32_t code = 0;
  int index = 0;
  for (int n = 1; n <= 16; ++n) {
    const int count = counts[n - 1];
    table->maxCode[n] = code + count - 1;
    table->offset[n] = index - code;
    if (n <= DctDecodeStream::kLookupBits) {
      const int shift = DctDecodeStream::kLookupBits - n;
      for (int k = 0; k < count && code + k < (1 << n); ++k) {
        const uint16_t entry = static_cast<uint16_t>((n << 8) | symbols[index + k]);
        std::fill_n(table->lookup.begin() + ((code + k) << shift), 1 << shift, entry);
      }
    }
    index += count;
    code = (code + count) << 1;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Input

void DctDecodeStream::Input::reset(PdfStream* source) {
  source_ = source;
  pos_ = end_ = 0;
  ended_ = false;
}

bool DctDecodeStream::Input::fill(size_t need) {
  if (pos_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  while (end_ < need && !ended_) {
    const int n =
        source_->readBlock(buffer_.data() + end_, static_cast<int>(buffer_.size() - end_));
    if (n <= 0)
      ended_ = true;
    else
      end_ += static_cast<size_t>(n);
  }
  return end_ >= need;
}

int DctDecodeStream::Input::slowGet() { return fill(1) ? buffer_[pos_++] : -1; }

int DctDecodeStream::Input::slowPeek(size_t k) { return fill(k + 1) ? buffer_[pos_ + k] : -1; }

void DctDecodeStream::Input::skip(size_t n) {
  while (n > 0) {
    if (pos_ >= end_ && !fill(1)) return;
    const size_t step = std::min(n, end_ - pos_);
    pos_ += step;
    n -= step;
  }
}

// ---------------------------------------------------------------------------------------
// Construction, rewind, close

DctDecodeStream::DctDecodeStream(std::unique_ptr<PdfStream> source, int colorTransform)
    : DecodingStream(std::move(source)), colorTransformParam_(colorTransform) {}

DctDecodeStream::~DctDecodeStream() = default;

void DctDecodeStream::close() {
  for (auto& c : coefficients_) c.reset();
  for (auto& m : masks_) m.reset();
  for (auto& p : planes_) p.reset();
  for (auto& m : columnMap_) m = std::vector<int32_t>();
  rows_.reset();
  windowNext_ = windowEnd_ = nullptr;
  ended_ = true;
  source_->close();
}

void DctDecodeStream::rewind() {
  close();
  source_->rewind();
  in_.reset(source_.get());
  progressive_ = frameSeen_ = interleaved_ = frameMode_ = false;
  width_ = height_ = numComps_ = 0;
  comps_ = {};
  scanComps_ = 0;
  transform_ = colorTransformParam_;
  jfif_ = adobe_ = false;
  restartInterval_ = 0;
  // Tables start empty on every pass, so that a table used before the data define it
  // reads the same on a second pass.
  quant_ = {};
  dcTables_ = {};
  acTables_ = {};
  mcuRow_ = rowInMcu_ = rowsInMcu_ = 0;
  eobRun_ = 0;
  bits_ = 0;
  bitCount_ = 0;
  bitsEnded_ = false;

  if (!readHeader() || !setUpGeometry()) return;
  decideColorTransform();
  frameMode_ = progressive_ || !interleaved_;
  if (frameMode_ && !decodeFrame()) return;
  if (!frameMode_) {
    nextRestart_ = 0xD0;
    restart();
  }
  ended_ = false;
}

void DctDecodeStream::decideColorTransform() {
  if (transform_ != -1) return;
  if (numComps_ == 3) {
    const bool rgbIds = comps_[0].id == 'R' && comps_[1].id == 'G' && comps_[2].id == 'B';
    transform_ = jfif_ || !rgbIds ? 1 : 0;
  } else {
    transform_ = 0;
  }
}

// Sizes of the MCU grid and the buffers of one MCU row (planes) and one output row, which
// are bounded by the 16-bit image size (at most 32 rows of 65,536 samples per component). The
// buffers are left uninitialised: every sample is written before it is read, and pages that data
// never reach cost nothing.
bool DctDecodeStream::setUpGeometry() {
  if (width_ <= 0 || height_ <= 0) return false;
  if (numComps_ == 1) comps_[0].h = comps_[0].v = 1;
  hMax_ = vMax_ = 1;
  for (int c = 0; c < numComps_; ++c) {
    hMax_ = std::max(hMax_, comps_[c].h);
    vMax_ = std::max(vMax_, comps_[c].v);
  }
  mcuWidth_ = 8 * hMax_;
  mcuHeight_ = 8 * vMax_;
  mcusAcross_ = (width_ + mcuWidth_ - 1) / mcuWidth_;
  mcusDown_ = (height_ + mcuHeight_ - 1) / mcuHeight_;
  for (int c = 0; c < numComps_; ++c) {
    Component& comp = comps_[c];
    comp.blocksAcross = mcusAcross_ * comp.h;
    comp.blocksDown = mcusDown_ * comp.v;
    planes_[c] = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(comp.blocksAcross) *
                                                           64 * comp.v);
    // Each output pixel takes the component sample that covers it; with whole-number
    // factors that repeats every sample hMax / h times.
    columnMap_[c].resize(static_cast<size_t>(width_));
    for (int x = 0; x < width_; ++x) columnMap_[c][x] = x * comp.h / hMax_;
  }
  rows_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(width_) * numComps_);
  return true;
}

// ---------------------------------------------------------------------------------------
// Header

int DctDecodeStream::read16() {
  const int hi = in_.get();
  const int lo = in_.get();
  return hi < 0 || lo < 0 ? -1 : (hi << 8) | lo;
}

bool DctDecodeStream::skipBytes(int n) {
  if (n <= 0) return true;
  in_.skip(static_cast<size_t>(n - 1));
  return in_.get() >= 0;
}

// The next marker code: skips to an 0xFF, over fill bytes, and past stuffed FF 00 pairs.
int DctDecodeStream::readMarker() {
  for (;;) {
    int c;
    do c = in_.get();
    while (c != 0xFF && c >= 0);
    if (c < 0) return -1;
    do c = in_.get();
    while (c == 0xFF);
    if (c != 0) return c;
  }
}

// Reads marker segments up to and including the next scan header. False at EOI, at the
// end of the data, and on any segment we cannot use.
bool DctDecodeStream::readHeader() {
  for (;;) {
    const int marker = readMarker();
    switch (marker) {
      case 0xC0:
      case 0xC1:
      case 0xC2:
        if (!readFrame(marker == 0xC2)) return false;
        break;
      case 0xC4:
        if (!readHuffmanTables()) return false;
        break;
      case 0xDB:
        if (!readQuantTables()) return false;
        break;
      case 0xDD:
        if (read16() != 4) return false;
        restartInterval_ = read16();
        if (restartInterval_ < 0) return false;
        break;
      case 0xD8:
        break;
      case 0xDA:
        return readScanHeader();
      case 0xE0: {
        int length = read16() - 2;
        if (length >= 5) {
          uint8_t id[5];
          for (uint8_t& b : id) {
            const int c = in_.get();
            if (c < 0) return false;
            b = static_cast<uint8_t>(c);
          }
          if (std::memcmp(id, "JFIF", 5) == 0) jfif_ = true;
          length -= 5;
        }
        if (!skipBytes(length)) return false;
        break;
      }
      case 0xEE:
        if (!readAdobe(read16())) return false;
        break;
      default:
        // APPn, COM and the like are skipped; anything else below them (EOI, DNL,
        // arithmetic and lossless frames, restart markers out of place) ends the header.
        if (marker < 0xE0) return false;
        {
          const int length = read16();
          if (length < 0 || !skipBytes(length - 2)) return false;
        }
        break;
    }
  }
}

bool DctDecodeStream::readFrame(bool progressive) {
  // A second frame header would change the geometry under buffers already sized.
  if (frameSeen_) return false;
  frameSeen_ = true;
  progressive_ = progressive;
  if (read16() < 0) return false;
  if (in_.get() != 8) return false;
  height_ = read16();
  width_ = read16();
  const int n = in_.get();
  if (height_ < 0 || width_ < 0 || n < 1 || n > 4) {
    numComps_ = 0;
    return false;
  }
  numComps_ = n;
  for (int c = 0; c < n; ++c) {
    const int id = in_.get();
    const int sampling = in_.get();
    const int quant = in_.get();
    if (id < 0 || sampling < 0 || quant < 0) return false;
    Component& comp = comps_[c];
    comp.id = id;
    comp.h = sampling >> 4;
    comp.v = sampling & 0x0F;
    comp.quant = quant;
    if (comp.h < 1 || comp.h > 4 || comp.v < 1 || comp.v > 4 || quant > 3) return false;
  }
  return true;
}

bool DctDecodeStream::readHuffmanTables() {
  int length = read16() - 2;
  while (length > 0) {
    const int index = in_.get();
    if (index < 0 || (index & 0x0F) > 3) return false;
    uint8_t counts[16];
    uint8_t symbols[256];
    int total = 0;
    for (uint8_t& count : counts) {
      const int c = in_.get();
      if (c < 0) return false;
      count = static_cast<uint8_t>(c);
      total += c;
    }
    // The symbols of one table are bytes; more than 256 of them is not a table.
    if (total > 256) return false;
    for (int i = 0; i < total; ++i) {
      const int c = in_.get();
      if (c < 0) return false;
      symbols[i] = static_cast<uint8_t>(c);
    }
    auto& tables = (index & 0x10) ? acTables_ : dcTables_;
    buildDctHuffmanTable(counts, symbols, &tables[index & 0x0F]);
    length -= 17 + total;
  }
  return true;
}

bool DctDecodeStream::readQuantTables() {
  int length = read16() - 2;
  while (length > 0) {
    const int index = in_.get();
    if (index < 0 || (index >> 4) > 1 || (index & 0x0F) > 3) return false;
    const bool wide = (index >> 4) == 1;
    auto& table = quant_[index & 0x0F];
    for (int i = 0; i < 64; ++i) {
      const int v = wide ? read16() : in_.get();
      if (v < 0) return false;
      table[kZigzag[i]] = static_cast<uint16_t>(v);
    }
    length -= wide ? 129 : 65;
  }
  return true;
}

bool DctDecodeStream::readAdobe(int length) {
  if (length < 14) return false;
  uint8_t data[12];
  for (uint8_t& b : data) {
    const int c = in_.get();
    if (c < 0) return false;
    b = static_cast<uint8_t>(c);
  }
  if (std::memcmp(data, "Adobe", 5) != 0) return false;
  adobe_ = true;
  transform_ = static_cast<int8_t>(data[11]);
  return skipBytes(length - 14);
}

bool DctDecodeStream::readScanHeader() {
  const int length = read16();
  const int n = in_.get();
  if (n < 1 || n > 4 || n > numComps_) {
    scanComps_ = 0;
    return false;
  }
  scanComps_ = n;
  if (length != 6 + 2 * n) return false;
  interleaved_ = n == numComps_;
  for (int c = 0; c < numComps_; ++c) comps_[c].inScan = false;
  for (int i = 0; i < n; ++i) {
    const int id = in_.get();
    const int tables = in_.get();
    if (id < 0 || tables < 0) return false;
    int j = i;
    if (comps_[j].id != id) {
      for (j = 0; j < numComps_ && comps_[j].id != id; ++j) {
      }
      if (j == numComps_) return false;
    }
    // A component named twice would leave another one out of an "interleaved" scan.
    if (comps_[j].inScan) return false;
    comps_[j].inScan = true;
    comps_[j].dcTable = tables >> 4;
    comps_[j].acTable = tables & 0x0F;
  }
  specStart_ = in_.get();
  specEnd_ = in_.get();
  const int approx = in_.get();
  if (specStart_ < 0 || specEnd_ < 0 || approx < 0 || specStart_ > specEnd_ || specEnd_ > 63)
    return false;
  approxHigh_ = approx >> 4;
  approxLow_ = approx & 0x0F;
  uint64_t band = 0;
  for (int k = 63; k >= 0; --k) {
    if (k <= specEnd_) band |= uint64_t{1} << kZigzag[k];
    bandFrom_[k] = band;
  }
  // There are four tables of each kind: a scan that needs a selector beyond them is
  // unusable.
  for (int c = 0; c < numComps_; ++c)
    if (comps_[c].inScan && !tablesUsable(comps_[c])) return false;
  return true;
}

bool DctDecodeStream::tablesUsable(const Component& c) const {
  const bool needsDc = !progressive_ || (specStart_ == 0 && approxHigh_ == 0);
  const bool needsAc = !progressive_ || specEnd_ > 0;
  return (!needsDc || c.dcTable <= 3) && (!needsAc || c.acTable <= 3);
}

// ---------------------------------------------------------------------------------------
// Entropy-coded data

// Tops the bit buffer up to at least 57 bits, stopping at a marker (left unread for the
// restart and header readers) or at the end of the source. Stuffed FF 00 gives FF.
void DctDecodeStream::fillBits() {
  while (bitCount_ <= 56 && !bitsEnded_) {
    int c = in_.peek(0);
    if (c == 0xFF) {
      int next;
      while ((next = in_.peek(1)) == 0xFF) in_.skip(1);
      if (next != 0) {
        bitsEnded_ = true;
        return;
      }
      in_.skip(2);
    } else if (c < 0) {
      bitsEnded_ = true;
      return;
    } else {
      in_.skip(1);
    }
    bits_ |= static_cast<uint64_t>(c) << (56 - bitCount_);
    bitCount_ += 8;
  }
}

int DctDecodeStream::getBits(int n) {
  if (n == 0) return 0;
  if (bitCount_ < n) fillBits();
  if (bitCount_ < n) return -1;
  const int v = static_cast<int>(bits_ >> (64 - n));
  bits_ <<= n;
  bitCount_ -= n;
  return v;
}

// The signed value of s bits (s <= 16); kBadValue when the data end.
constexpr int kBadValue = 1 << 30;

int DctDecodeStream::receiveExtend(int s) {
  const int v = getBits(s);
  if (v < 0) return kBadValue;
  if (s > 0 && v < (1 << (s - 1))) return v - (1 << s) + 1;
  return v;
}

// The next symbol, or -1 for an invalid code or the end of the data. Codes of up to
// kLookupBits bits are found in one look-up; the longer ones are compared length by
// length as in a bit-by-bit decoder. Bits beyond the data read as zeros in the look-ahead,
// and a code that needs them is an end of data.
int DctDecodeStream::decodeSymbol(const HuffmanTable& table) {
  if (bitCount_ < 16) fillBits();
  const uint32_t ahead = static_cast<uint32_t>(bits_ >> 48);
  const uint16_t entry = table.lookup[ahead >> (16 - kLookupBits)];
  int length = entry >> 8;
  int symbol = entry & 0xFF;
  if (length == 0) {
    for (length = kLookupBits + 1; length <= 16; ++length) {
      const int32_t code = static_cast<int32_t>(ahead >> (16 - length));
      if (code <= table.maxCode[length]) break;
    }
    if (length > 16) return -1;
    symbol =
        table.symbols[(table.offset[length] + static_cast<int32_t>(ahead >> (16 - length))) & 0xFF];
  }
  if (length > bitCount_) return -1;
  bits_ <<= length;
  bitCount_ -= length;
  return symbol;
}

void DctDecodeStream::restart() {
  bits_ = 0;
  bitCount_ = 0;
  bitsEnded_ = false;
  restartCount_ = restartInterval_;
  for (Component& c : comps_) c.prevDc = 0;
  eobRun_ = 0;
}

// Restart handling before each MCU (or block of a one-component scan). False when the
// expected restart marker is not there.
bool DctDecodeStream::beforeUnit() {
  if (restartInterval_ > 0) {
    if (restartCount_ == 0) {
      if (readMarker() != nextRestart_) return false;
      nextRestart_ = nextRestart_ == 0xD7 ? 0xD0 : nextRestart_ + 1;
      restart();
    }
    --restartCount_;
  }
  return true;
}

// A sequential data unit: the 64 coefficients (natural order) of one block.
bool DctDecodeStream::decodeSequential(int32_t* block, Component& c) {
  const int s = decodeSymbol(dcTables_[c.dcTable]);
  if (s < 0 || s > 16) return false;
  const int diff = receiveExtend(s);
  if (diff == kBadValue) return false;
  c.prevDc = std::clamp(c.prevDc + diff, -kMaxDc, kMaxDc);
  block[0] = c.prevDc;
  std::fill(block + 1, block + 64, 0);
  const HuffmanTable& ac = acTables_[c.acTable];
  for (int k = 1; k < 64;) {
    const int rs = decodeSymbol(ac);
    if (rs < 0) return false;
    if (rs == 0) break;
    // Any other symbol of size 0 stands for its run and one zero: 0xF0 is the run of 16.
    k += rs >> 4;
    const int value = receiveExtend(rs & 0x0F);
    if (value == kBadValue) return false;
    if (k < 64) block[kZigzag[k]] = value;
    ++k;
  }
  return true;
}

// A progressive data unit (spectral selection and successive approximation). The mask
// holds a bit per natural-order coefficient that is nonzero, so that end-of-band runs
// pass blocks without any to correct at once.
bool DctDecodeStream::decodeProgressive(int32_t* block, uint64_t* mask, Component& c) {
  const int low = approxLow_;
  int k = specStart_;
  if (k == 0) {
    if (approxHigh_ == 0) {
      const int s = decodeSymbol(dcTables_[c.dcTable]);
      if (s < 0 || s > 16) return false;
      const int diff = receiveExtend(s);
      if (diff == kBadValue) return false;
      c.prevDc = std::clamp(c.prevDc + diff, -kMaxDc, kMaxDc);
      block[0] = c.prevDc * (1 << low);
    } else {
      const int bit = getBits(1);
      if (bit < 0) return false;
      block[0] |= bit << low;
    }
    *mask = block[0] != 0 ? *mask | 1 : *mask & ~uint64_t{1};
    ++k;
  }
  if (specEnd_ == 0) return true;

  const int32_t p1 = 1 << low;
  // A nonzero coefficient takes one correction bit: a 1 adds to its magnitude the bit
  // this scan refines, unless that bit is set already.
  auto correct = [&](int z) {
    const int bit = getBits(1);
    if (bit < 0) return false;
    int32_t& v = block[z];
    if (bit && (v & p1) == 0) v += v >= 0 ? p1 : -p1;
    return true;
  };
  auto correctRest = [&](int from) {
    if ((*mask & bandFrom_[from]) == 0) return true;
    for (int i = from; i <= specEnd_; ++i)
      if (block[kZigzag[i]] != 0 && !correct(kZigzag[i])) return false;
    return true;
  };

  if (eobRun_ > 0) {
    --eobRun_;
    return correctRest(k);
  }
  const HuffmanTable& ac = acTables_[c.acTable];
  while (k <= specEnd_) {
    const int rs = decodeSymbol(ac);
    if (rs < 0) return false;
    int run = rs >> 4;
    const int size = rs & 0x0F;
    int value = 0;
    if (size == 0 && run < 15) {
      const int extra = getBits(run);
      if (extra < 0) return false;
      eobRun_ = (1 << run) + extra - 1;
      return correctRest(k);
    }
    if (size != 0) {
      value = receiveExtend(size);
      if (value == kBadValue) return false;
    }
    // Skip run zero coefficients, correcting the nonzero ones passed; the value goes to
    // the next zero one (0xF0 skips 16 and stores nothing).
    for (; k <= specEnd_; ++k) {
      const int z = kZigzag[k];
      if (block[z] != 0) {
        if (!correct(z)) return false;
      } else if (run > 0) {
        --run;
      } else {
        if (size != 0) {
          block[z] = value * p1;
          *mask |= uint64_t{1} << z;
        }
        ++k;
        break;
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Frame images

// Sizes are checked before the store is allocated. calloc leaves untouched pages to the
// system, so memory is committed only where scans write coefficients.
bool DctDecodeStream::decodeFrame() {
  const int64_t bufferWidth = int64_t{mcusAcross_} * mcuWidth_;
  const int64_t bufferHeight = int64_t{mcusDown_} * mcuHeight_;
  if (bufferWidth * bufferHeight * 4 > 2147483647) return false;
  int64_t total = 0;
  for (int c = 0; c < numComps_; ++c)
    total += int64_t{comps_[c].blocksAcross} * comps_[c].blocksDown * (64 * 4 + 8);
  if (total > kMaxStoreBytes) return false;
  for (int c = 0; c < numComps_; ++c) {
    const size_t blocks = static_cast<size_t>(comps_[c].blocksAcross) * comps_[c].blocksDown;
    coefficients_[c].reset(static_cast<int32_t*>(std::calloc(blocks * 64, sizeof(int32_t))));
    masks_[c].reset(static_cast<uint64_t*>(std::calloc(blocks, sizeof(uint64_t))));
    if (!coefficients_[c] || !masks_[c]) return false;
  }
  const auto blocksOf = [this](bool inScanOnly) {
    int64_t blocks = 0;
    for (int c = 0; c < numComps_; ++c)
      if (!inScanOnly || comps_[c].inScan)
        blocks += int64_t{comps_[c].blocksAcross} * comps_[c].blocksDown;
    return blocks;
  };
  int64_t walksLeft = blocksOf(false) * kMaxFrameWalks;
  int scans = 0;
  do {
    // Scans past the bound are left out, like those past kMaxScans: the image keeps what
    // the scans before gave it.
    const int64_t scanBlocks = blocksOf(true);
    if (scanBlocks > walksLeft) break;
    walksLeft -= scanBlocks;
    nextRestart_ = 0xD0;
    restart();
    decodeScanIntoStore();
  } while (++scans < kMaxScans && readHeader());
  return true;
}

bool DctDecodeStream::decodeStoredBlock(Component& c, int bx, int by) {
  const int index = static_cast<int>(&c - comps_.data());
  const size_t block = static_cast<size_t>(by) * c.blocksAcross + bx;
  int32_t* coefficients = coefficients_[index].get() + block * 64;
  uint64_t* mask = masks_[index].get() + block;
  if (progressive_) return decodeProgressive(coefficients, mask, c);
  if (!decodeSequential(coefficients, c)) return false;
  uint64_t m = 0;
  for (int i = 0; i < 64; ++i) m |= uint64_t{coefficients[i] != 0} << i;
  *mask = m;
  return true;
}

// One scan into the store; bad data or a wrong restart marker end it, leaving what was
// decoded.
void DctDecodeStream::decodeScanIntoStore() {
  if (scanComps_ == 1) {
    int index = 0;
    while (!comps_[index].inScan) ++index;
    Component& c = comps_[index];
    // The blocks that cover the component's part of the image.
    const int64_t compWidth = (int64_t{width_} * c.h + hMax_ - 1) / hMax_;
    const int64_t compHeight = (int64_t{height_} * c.v + vMax_ - 1) / vMax_;
    const int across = static_cast<int>((compWidth + 7) / 8);
    const int down = static_cast<int>((compHeight + 7) / 8);
    // A block in an end-of-band run with nothing to correct takes no data: it is passed
    // here, without the call.
    const uint64_t* masks = masks_[index].get();
    const uint64_t band = bandFrom_[specStart_];
    for (int by = 0; by < down; ++by)
      for (int bx = 0; bx < across; ++bx) {
        if (!beforeUnit()) return;
        if (eobRun_ > 0 && specStart_ > 0 &&
            (masks[static_cast<size_t>(by) * c.blocksAcross + bx] & band) == 0) {
          --eobRun_;
          continue;
        }
        if (!decodeStoredBlock(c, bx, by)) return;
      }
    return;
  }
  for (int my = 0; my < mcusDown_; ++my) {
    for (int mx = 0; mx < mcusAcross_; ++mx) {
      if (!beforeUnit()) return;
      for (int ci = 0; ci < numComps_; ++ci) {
        Component& c = comps_[ci];
        if (!c.inScan) continue;
        for (int y = 0; y < c.v; ++y)
          for (int x = 0; x < c.h; ++x)
            if (!decodeStoredBlock(c, mx * c.h + x, my * c.v + y)) return;
      }
    }
  }
}

void DctDecodeStream::transformStoredMcuRow() {
  for (int ci = 0; ci < numComps_; ++ci) {
    const Component& c = comps_[ci];
    for (int y = 0; y < c.v; ++y) {
      const int by = mcuRow_ * c.v + y;
      for (int bx = 0; bx < c.blocksAcross; ++bx) {
        const size_t block = static_cast<size_t>(by) * c.blocksAcross + bx;
        if (masks_[ci].get()[block] == 0) {
          // No coefficients: a flat block of the middle value.
          uint8_t* out = planes_[ci].get() + static_cast<size_t>(y) * 8 * c.blocksAcross * 8 +
                         static_cast<size_t>(bx) * 8;
          for (int r = 0; r < 8; ++r) std::memset(out + r * c.blocksAcross * 8, 128, 8);
          continue;
        }
        idctIntoPlane(coefficients_[ci].get() + block * 64, ci, bx, y);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// Output

// Dequantises and transforms one block into the MCU-row plane of component c.
void DctDecodeStream::idctIntoPlane(const int32_t* block, int c, int bx, int by) {
  const auto& q = quant_[comps_[c].quant];
  const size_t stride = static_cast<size_t>(comps_[c].blocksAcross) * 8;
  uint8_t* out = planes_[c].get() + static_cast<size_t>(by) * 8 * stride + bx * 8;
  int64_t wide[64];
  int64_t largest = 0;
  for (int i = 0; i < 64; ++i) {
    wide[i] = clampCoefficient(int64_t{block[i]} * q[i]);
    largest = std::max(largest, std::abs(wide[i]));
  }
  if (largest > kMax32) {
    idctBlock(wide, out, stride);
    return;
  }
  int32_t p[64];
  for (int i = 0; i < 64; ++i) p[i] = static_cast<int32_t>(wide[i]);
  idctBlock(p, out, stride);
}

// Decodes the next MCU row of a sequential interleaved image into the planes.
bool DctDecodeStream::decodeStreamedMcuRow() {
  int32_t block[64];
  for (int mx = 0; mx < mcusAcross_; ++mx) {
    if (!beforeUnit()) return false;
    for (int ci = 0; ci < numComps_; ++ci) {
      Component& c = comps_[ci];
      for (int y = 0; y < c.v; ++y) {
        for (int x = 0; x < c.h; ++x) {
          if (!decodeSequential(block, c)) return false;
          idctIntoPlane(block, ci, mx * c.h + x, y);
        }
      }
    }
  }
  return true;
}

// Interleaves row r of the current MCU row from the planes, repeating subsampled samples,
// applies the colour transform, and opens the row as the read window.
void DctDecodeStream::emitRow(int r) {
  uint8_t* out = rows_.get();
  const uint8_t* src[4];
  const int32_t* map[4];
  for (int ci = 0; ci < numComps_; ++ci) {
    const Component& c = comps_[ci];
    src[ci] = planes_[ci].get() + static_cast<size_t>(r * c.v / vMax_) * c.blocksAcross * 8;
    map[ci] = columnMap_[ci].data();
  }
  if (numComps_ == 1) {
    std::memcpy(out, src[0], static_cast<size_t>(width_));
  } else if (transform_ != 0 && numComps_ == 3) {
    for (int x = 0; x < width_; ++x)
      yccToRgb<false>(src[0][map[0][x]], src[1][map[1][x]], src[2][map[2][x]], out + x * 3);
  } else if (transform_ != 0 && numComps_ == 4) {
    for (int x = 0; x < width_; ++x) {
      yccToRgb<true>(src[0][map[0][x]], src[1][map[1][x]], src[2][map[2][x]], out + x * 4);
      out[x * 4 + 3] = src[3][map[3][x]];
    }
  } else {
    for (int ci = 0; ci < numComps_; ++ci)
      for (int x = 0; x < width_; ++x) out[x * numComps_ + ci] = src[ci][map[ci][x]];
  }
  windowNext_ = out;
  windowEnd_ = out + static_cast<size_t>(width_) * numComps_;
}

// Makes the next row readable, decoding (or transforming) the next MCU row when the
// current one is used up; false at the end of the image. A sequential image whose data
// fail ends before the MCU row that failed.
bool DctDecodeStream::nextRow() {
  if (ended_) return false;
  if (rowInMcu_ == rowsInMcu_) {
    if (mcuRow_ >= mcusDown_) return false;
    if (frameMode_) {
      transformStoredMcuRow();
    } else if (!decodeStreamedMcuRow()) {
      ended_ = true;
      return false;
    }
    rowsInMcu_ = std::min(mcuHeight_, height_ - mcuRow_ * mcuHeight_);
    rowInMcu_ = 0;
    ++mcuRow_;
  }
  emitRow(rowInMcu_++);
  return true;
}

int DctDecodeStream::readChar() {
  if (windowNext_ < windowEnd_ || nextRow()) return *windowNext_++;
  return -1;
}

int DctDecodeStream::peekChar() {
  if (windowNext_ < windowEnd_ || nextRow()) return *windowNext_;
  return -1;
}

int DctDecodeStream::readBlock(uint8_t* buffer, int n) {
  int count = 0;
  while (count < n && (windowNext_ < windowEnd_ || nextRow())) {
    const int chunk = static_cast<int>(std::min<ptrdiff_t>(n - count, windowEnd_ - windowNext_));
    std::memcpy(buffer + count, windowNext_, static_cast<size_t>(chunk));
    windowNext_ += chunk;
    count += chunk;
  }
  return count;
}

std::unique_ptr<ByteString> DctDecodeStream::postScriptFilter(int level, const char* indent) {
  if (level < 2) return nullptr;
  auto text = source_->postScriptFilter(level, indent);
  if (!text) return nullptr;
  text->appendCString(indent).appendCString("<< >> /DCTDecode filter\n");
  return text;
}

}  // namespace paxodor
