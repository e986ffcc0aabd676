// Dequantisation, the inverse wavelet transforms, the inverse component transforms and
// the DC level shift of the JPXDecode filter.
#include <algorithm>
#include <cmath>
#include <limits>

#include "reader/decoders/jpx_stream.h"

namespace paxodor {

namespace {

// Lifting coefficients and scale factor of the irreversible wavelet; synthesize1D applies the
// scaling first and then the lifting steps in reverse order: delta, gamma, beta, alpha.
constexpr double kK = 1.230174104914001;
constexpr double kInvK = 0.8128930661159609;
constexpr double kDelta = 0.443506852043971;
constexpr double kGamma = 0.882911075530934;
constexpr double kBeta = -0.052980118572961;
constexpr double kAlpha = -1.586134342059924;

// Hostile data can push any value out of range; it saturates instead of wrapping.
int32_t clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}
int32_t truncate(double v) {
  // Written as a negated comparison so that NaN also lands here and gives the minimum; in-range
  // values truncate toward zero, so -1.7 gives -1.
  if (!(v > -2147483648.0)) return std::numeric_limits<int32_t>::min();
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

}  // namespace

// Only the lowest band is dequantised here; each synthesizeLevel call then dequantises its own
// three detail bands and merges them with the previous level's output, which sits at the top-left
// of tc->data. The levels must therefore run in rising order.
void Jpeg2000Stream::reconstructTileComponent(Jpeg2000TileComponent* tc) {
  if (tc->resLevels.empty()) return;
  dequantiseBand(tc, 0, 0, tc->resLevels[0].precincts[0].subbands[0]);
  for (uint32_t r = 1; r <= tc->numDecompLevels; ++r) synthesizeLevel(tc, r);
}

uint32_t Jpeg2000Stream::quantStep(const Jpeg2000TileComponent& tc, uint32_t r, uint32_t b) {
  const uint32_t style = tc.quantStyle & 0x1F;
  // Only style 1 shares a single step for every band; otherwise the bands are listed three per
  // level after the lowest band, so r=2, b=1 gives index 3*1+1+1=5.
  size_t index = (r == 0 || style == 1) ? 0 : 3 * size_t{r - 1} + 1 + b;
  // A segment with too few steps lends the last one it has.
  if (index >= tc.quantSteps.size()) index = tc.quantSteps.empty() ? 0 : tc.quantSteps.size() - 1;
  return tc.quantSteps.empty() ? 0 : tc.quantSteps[index];
}

int64_t Jpeg2000Stream::magnitudeBitPlanes(const Jpeg2000TileComponent& tc, uint32_t r,
                                           uint32_t b) {
  const uint32_t style = tc.quantStyle & 0x1F, guard = (tc.quantStyle >> 5) & 7;
  const uint32_t step = quantStep(tc, r, b);
  // Style 0 keeps the exponent in bits 3 to 7 of the step; the other styles keep it in the top
  // five bits above an 11-bit mantissa. Guard 2 with exponent 9 gives 10 magnitude bit planes.
  int64_t exponent = style == 0 ? (step >> 3) & 0x1F : step >> 11;
  // Derived steps lose one from the exponent per level above the lowest detail level.
  if (style == 1 && r > 1) exponent = std::max<int64_t>(exponent - (r - 1), 0);
  return int64_t{guard} + exponent - 1;
}

void Jpeg2000Stream::dequantiseBand(Jpeg2000TileComponent* tc, uint32_t r, uint32_t b,
                                    const Jpeg2000Subband& band) {
  const uint32_t style = tc->quantStyle & 0x1F, guard = (tc->quantStyle >> 5) & 7;
  const uint32_t step = quantStep(*tc, r, b);
  int64_t shift;
  double mu = 1.0;
  if (style == 0) {
    shift = magnitudeBitPlanes(*tc, r, b);
  } else {
    // Band 2 gets a gain of 2, the other detail bands 1, and the lowest band 0.
    const int gain = r == 0 ? 0 : b == 2 ? 2 : 1;
    shift = int64_t{tc->precision} + guard - 1 + gain;
    // mu = 1 + mantissa/2048, so a mantissa of 0x400 gives 1.5.
    mu = (0x800 + (step & 0x7FF)) / 2048.0;
  }
  const bool irreversible = tc->transformation == 0;
  // Coefficients carry fractionBits extra low bits as a fixed-point fraction, so every shift
  // target moves up by that many.
  shift += tc->fractionBits;
  for (const Jpeg2000CodeBlock& cb : band.codeBlocks) {
    const uint32_t w = cb.x1 - cb.x0, h = cb.y1 - cb.y0;
    if (w == 0 || h == 0) continue;
    for (uint32_t y = 0; y < h; ++y) {
      int32_t* row = tc->data.data() + cb.coefficients + size_t{y} * tc->width;
      // The flag grid has a one-sample border on every side: its rows are w+2 wide, and the first
      // row and column are skipped.
      const uint8_t* flags = cb.touched.data() + (size_t{y} + 1) * (w + 2) + 1;
      for (uint32_t x = 0; x < w; ++x) {
        int64_t v = row[x];
        if (v == 0) continue;
        // s is how many bit planes remain below those already decoded: the zero planes, the coded
        // passes in len, and one more when the touched flag is set.
        const int64_t s = shift - cb.zeroBitPlanes - cb.len - (flags[x] & kJpxTouched);
        if (s > 0) {
          // Midpoint reconstruction: v=3, s=2 gives 3*4+2=14. When s is 32 or more the value is
          // set to plus or minus 2^40, which clamp32 then saturates.
          v = s >= 32 ? (v > 0 ? INT64_C(1) << 40 : -(INT64_C(1) << 40))
                      : v * (INT64_C(1) << s) + (v > 0 ? 1 : -1) * (INT64_C(1) << (s - 1));
        } else {
          // Arithmetic shift right; the count is capped at 63 so that the shift stays defined.
          v >>= std::min<int64_t>(-s, 63);
        }
        int32_t out = clamp32(v);
        // With no quantisation in the irreversible path, the fraction bits are cleared; with
        // fractionBits 2 the low two bits are dropped.
        if (style == 0 && irreversible)
          out = static_cast<int32_t>(static_cast<uint32_t>(out) & (~0u << tc->fractionBits));
        else if (style != 0)
          out = truncate(out * mu);
        row[x] = out;
      }
    }
  }
}

void Jpeg2000Stream::synthesizeLevel(Jpeg2000TileComponent* tc, uint32_t r) {
  Jpeg2000ResolutionLevel& rl = tc->resLevels[r];
  const std::vector<Jpeg2000Subband>& bands = rl.precincts[0].subbands;
  for (uint32_t b = 0; b < 3; ++b) dequantiseBand(tc, r, b, bands[b]);
  // The low x-count comes from band 1 and the high x-count from band 0; in y the low count comes
  // from band 0 and the high count from band 1.
  const uint32_t nx0 = rl.bx1[1] - rl.bx0[1], nx1 = rl.bx1[0] - rl.bx0[0];
  const uint32_t ny0 = rl.by1[0] - rl.by0[0], ny1 = rl.by1[1] - rl.by0[1];
  const uint32_t nx = nx0 + nx1, ny = ny0 + ny1;
  if (nx == 0 || ny == 0) return;
  const uint32_t ox = r == tc->numDecompLevels ? tc->x0 : tc->resLevels[r + 1].x0;
  const uint32_t oy = r == tc->numDecompLevels ? tc->y0 : tc->resLevels[r + 1].y0;
  int32_t* buf = tc->lineBuffer.data();
  int32_t* data = tc->data.data();
  const size_t stride = tc->width;

  // p is 3 when ox is even and 4 when ox is odd. Buffer parity is thus the opposite of coordinate
  // parity: odd indices hold even coordinates, which are low-pass. At least three free slots stay
  // on the left for the extension.
  const uint32_t p = 3 + (ox & 1);
  // When both bands start at the same coordinate, the low samples take the first slot.
  const bool lowFirstX = rl.bx0[0] == rl.bx0[1];
  for (uint32_t y = 0; y < ny; ++y) {
    int32_t* row = data + y * stride;
    const uint32_t low = lowFirstX ? p : p + 1, high = lowFirstX ? p + 1 : p;
    for (uint32_t i = 0; i < nx0; ++i) buf[low + 2 * i] = row[i];
    for (uint32_t i = 0; i < nx1; ++i) buf[high + 2 * i] = row[nx0 + i];
    synthesize1D(tc, buf, p, nx);
    std::copy_n(buf + p, nx, row);
  }
  const uint32_t q = 3 + (oy & 1);
  const bool lowFirstY = rl.by0[0] == rl.by0[1];
  for (uint32_t x = 0; x < nx; ++x) {
    int32_t* col = data + x;
    const uint32_t low = lowFirstY ? q : q + 1, high = lowFirstY ? q + 1 : q;
    for (uint32_t i = 0; i < ny0; ++i) buf[low + 2 * i] = col[i * stride];
    for (uint32_t i = 0; i < ny1; ++i) buf[high + 2 * i] = col[(ny0 + i) * stride];
    synthesize1D(tc, buf, q, ny);
    for (uint32_t i = 0; i < ny; ++i) col[i * stride] = buf[q + i];
  }
}

// Extends buf[p..p+n) symmetrically by three samples on the right and three on the left (four when
// p is 4), then lifts in place. Each loop starts and stops so that every neighbour it reads is
// already valid.
void Jpeg2000Stream::synthesize1D(Jpeg2000TileComponent* tc, int32_t* buf, uint32_t p, uint32_t n) {
  if (n == 0) return;
  if (n == 1) {
    // A lone sample at an odd position was coded doubled. It is halved toward zero, as
    // other decoders do, so that streams whose encoder left an odd value there read the
    // same everywhere.
    if (p == 4) buf[p] /= 2;
    return;
  }
  const uint32_t e = p + n;
  // The right edge mirrors about the last sample, e-1. For short runs the mirror repeats: with
  // n=2, the samples a b continue as a b a b.
  buf[e] = buf[e - 2];
  if (n >= 5) {
    for (uint32_t k = 1; k <= 3; ++k) buf[e + k] = buf[e - 2 - k];
  } else if (n == 4) {
    buf[e + 1] = buf[e - 3];
    buf[e + 2] = buf[e - 4];
    buf[e + 3] = buf[p + 1];
  } else if (n == 3) {
    buf[e + 1] = buf[e - 3];
    buf[e + 2] = buf[p + 1];
    buf[e + 3] = buf[p + 2];
  } else {
    buf[e + 1] = buf[p + 1];
    buf[e + 2] = buf[p];
    buf[e + 3] = buf[p + 1];
  }
  for (uint32_t k = 1; k <= 3; ++k) buf[p - k] = buf[p + k];
  // With p=4 the left edge needs index 0 as well; its mirror image about 4 is index 8.
  if (p == 4) buf[0] = buf[8];

  // The neighbour sum is widened to 64 bits so that adding two int32 values cannot overflow.
  auto sum = [buf](uint32_t i) { return int64_t{buf[i - 1]} + buf[i + 1]; };
  if (tc->transformation == 0) {
    for (uint32_t i = 1, k = 0; k < (e + 3) / 2; ++k, i += 2) buf[i] = truncate(buf[i] * kK);
    for (uint32_t i = 0, k = 0; k < (e + 5) / 2; ++k, i += 2) buf[i] = truncate(buf[i] * kInvK);
    for (uint32_t i = 1, k = 0; k < (e + 3) / 2; ++k, i += 2)
      buf[i] = truncate(buf[i] - kDelta * static_cast<double>(sum(i)));
    for (uint32_t i = 2, k = 0; k < (e + 1) / 2; ++k, i += 2)
      buf[i] = truncate(buf[i] - kGamma * static_cast<double>(sum(i)));
    if (e >= 3)
      for (uint32_t i = 3, k = 0; k < (e - 1) / 2; ++k, i += 2)
        buf[i] = truncate(buf[i] - kBeta * static_cast<double>(sum(i)));
    if (e >= 5)
      for (uint32_t i = 4, k = 0; k < (e - 3) / 2; ++k, i += 2)
        buf[i] = truncate(buf[i] - kAlpha * static_cast<double>(sum(i)));
  } else {
    // Reversible lifting: odd indices (even coordinates) subtract floor((left+right+2)/4), then
    // even indices add floor((left+right)/2).
    if (e >= 3)
      for (uint32_t i = 3, k = 0; k < (e - 1) / 2; ++k, i += 2)
        buf[i] = clamp32(buf[i] - ((sum(i) + 2) >> 2));
    if (e > 4)
      for (uint32_t i = 4, k = 0; k < (e - 3) / 2; ++k, i += 2)
        buf[i] = clamp32(buf[i] + (sum(i) >> 1));
  }
}

// Returns false only when one of the first three components is subsampled differently from the
// first, since the colour transform pairs the samples one to one.
bool Jpeg2000Stream::finishTileSamples(Jpeg2000Tile* tile) {
  std::vector<Jpeg2000TileComponent>& comps = tile->tileComps;
  // The transform joins the first three components; with fewer the flag means nothing.
  if (tile->multipleComponentTransform == 1 && comps.size() >= 3) {
    for (int c = 1; c <= 2; ++c)
      if (comps[c].XRsiz != comps[0].XRsiz || comps[c].YRsiz != comps[0].YRsiz) return false;
    int32_t* d0 = comps[0].data.data();
    int32_t* d1 = comps[1].data.data();
    int32_t* d2 = comps[2].data.data();
    const size_t n = std::min({comps[0].data.size(), comps[1].data.size(), comps[2].data.size()});
    if (comps[0].transformation == 0) {
      for (size_t i = 0; i < n; ++i) {
        const double y = d0[i], cb = d1[i], cr = d2[i];
        // Adding 0.5 before truncation toward zero rounds non-negative results to the nearest
        // value.
        d0[i] = truncate(y + 1.402 * cr + 0.5);
        d1[i] = truncate(y - 0.34413 * cb - 0.71414 * cr + 0.5);
        d2[i] = truncate(y + 1.772 * cb + 0.5);
      }
    } else {
      for (size_t i = 0; i < n; ++i) {
        const int64_t u = d1[i], v = d2[i];
        // With d0=100, u=8 and v=4: g=100-3=97, giving 101, 97 and 105.
        const int64_t g = d0[i] - ((v + u) >> 2);
        d0[i] = clamp32(v + g);
        d1[i] = clamp32(g);
        d2[i] = clamp32(u + g);
      }
    }
  }
  for (Jpeg2000TileComponent& tc : comps) {
    // Samples are held in 32 bits; wider precisions clip there.
    const uint32_t p = std::min<uint32_t>(tc.precision, 32);
    const int64_t half = int64_t{1} << (p - 1);
    // Irreversible data are rounded to the nearest integer: dropping the fraction would
    // make every sample half a step darker on average.
    const int64_t round = (int64_t{1} << tc.fractionBits) >> 1;
    for (int32_t& s : tc.data) {
      // With fractionBits 3, round is 4, so a value of 12 (1.5) becomes 2; with fractionBits 0
      // nothing is added or shifted.
      int64_t v = (int64_t{s} + round) >> tc.fractionBits;
      if (tc.isSigned) {
        v = std::clamp<int64_t>(v, -half, half - 1);
      } else {
        // For precision 8 the unsigned samples are shifted by 128 and held to 0..255, and signed
        // samples to -128..127.
        v = std::clamp<int64_t>(v + half, 0, 2 * half - 1);
      }
      s = static_cast<int32_t>(static_cast<uint32_t>(v));
    }
  }
  return true;
}

}  // namespace paxodor
