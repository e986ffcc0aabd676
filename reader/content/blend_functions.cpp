/*
 * Implements the blend modes for pixels of one or three bytes. The separable modes run one integer
 * formula per byte through separable(), over as many bytes as the raster mode has. The
 * non-separable modes (Hue, Saturation, Color, Luminosity) combine the hue, saturation and
 * luminosity of source and backdrop through setSat, setLum and clipColor, and only in three-byte
 * modes. Every function fills kBlendFunctions at its blend-mode code.
 */
#include "reader/content/blend_functions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace paxodor {

namespace {

// An unknown mode blends nothing rather than reading past the pixel.
int byteCount(int mode) {
  // For example, mode 2 gives 3 bytes and mode 1 gives 1; any other mode gives 0, so nothing is
  // read or written.
  return mode >= 0 && mode < static_cast<int>(kRasterModeComps.size()) ? kRasterModeComps[mode] : 0;
}

// Each op works in int on byte values. Integer division truncates, and the result is narrowed back
// to a byte.
template <typename Op>
void separable(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode, Op op) {
  for (int i = 0, n = byteCount(mode); i < n; ++i)
    result[i] = static_cast<uint8_t>(op(int{src[i]}, int{dest[i]}));
}

// Weighted luminosity truncated to int; for example, (255, 0, 0) gives 76.
int lum(int r, int g, int b) { return static_cast<int>(0.11 * b + 0.59 * g + 0.3 * r); }

// Pulls channels that left 0..255 back toward the luminosity l, scaling their distance from l so
// that l stays the same. For example, (300, 200, 100) has l = 219 and x = 300 and becomes (255,
// 211, 167).
void clipColor(int r, int g, int b, uint8_t* out) {
  const int l = lum(r, g, b);
  const int n = std::min({r, g, b});
  const int x = std::max({r, g, b});
  int c[3] = {r, g, b};
  if (n < 0) {
    for (int& v : c) v = l + (v - l) * l / (l - n);
  } else if (x > 255) {
    for (int& v : c) v = l + (v - l) * (255 - l) / (x - l);
  }
  for (int i = 0; i < 3; ++i) out[i] = static_cast<uint8_t>(c[i]);
}

void setLum(int r, int g, int b, int l, uint8_t* out) {
  const int delta = l - lum(r, g, b);
  clipColor(r + delta, g + delta, b + delta, out);
}

// c becomes the colour with saturation s and the hue of c.
void setSat(int c[3], int s) {
  // The three pointers are sorted so that hi >= mid >= lo, while the values stay in their own
  // channels.
  int* hi = &c[0];
  int* mid = &c[1];
  int* lo = &c[2];
  if (*hi < *mid) std::swap(hi, mid);
  if (*mid < *lo) std::swap(mid, lo);
  if (*hi < *mid) std::swap(hi, mid);
  // A grey input, with all channels equal, would divide by zero, so it becomes black instead. For
  // example, (200, 100, 50) with s = 60 becomes (60, 20, 0).
  if (*hi > *lo) {
    *mid = (*mid - *lo) * s / (*hi - *lo);
    *hi = s;
  } else {
    *mid = 0;
    *hi = 0;
  }
  *lo = 0;
}

// Saturation is the spread between the largest and the smallest channel.
int sat(const uint8_t* c) { return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}); }
int lum(const uint8_t* c) { return lum(c[0], c[1], c[2]); }

// In the one-byte modes the non-separable modes leave the backdrop.
bool oneByte(const uint8_t* dest, uint8_t* result, int mode) {
  // Only three-byte modes go on to the colour math. A mode outside the table has 0 bytes and
  // returns true without writing.
  if (byteCount(mode) == 3) return false;
  if (byteCount(mode) == 1) result[0] = dest[0];
  return true;
}

// The hue comes from hueFrom, the saturation from satFrom and the luminosity from dest. Lum is set
// last, so setLum's clipping gives the final bytes.
void hueOrSaturation(const uint8_t* hueFrom, const uint8_t* satFrom, const uint8_t* dest,
                     uint8_t* result) {
  int c[3] = {hueFrom[0], hueFrom[1], hueFrom[2]};
  setSat(c, sat(satFrom));
  setLum(c[0], c[1], c[2], lum(dest), result);
}

}  // namespace

void blendMultiply(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode) {
  separable(src, dest, result, mode, [](int s, int d) { return s * d / 255; });
}

void blendScreen(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode) {
  separable(src, dest, result, mode, [](int s, int d) { return s + d - s * d / 255; });
}

void blendOverlay(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode) {
  // Overlay chooses its branch by the backdrop. Hard light below uses the same formula with source
  // and backdrop swapped.
  separable(src, dest, result, mode, [](int s, int d) {
    return d < 128 ? 2 * s * d / 255 : 255 + ((s - 255) * (255 - d) * 2) / 255;
  });
}

void blendDarken(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode) {
  separable(src, dest, result, mode, [](int s, int d) { return std::min(s, d); });
}

void blendLighten(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode) {
  separable(src, dest, result, mode, [](int s, int d) { return std::max(s, d); });
}

void blendColorDodge(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode) {
  separable(src, dest, result, mode, [](int s, int d) {
    // s == 255 would divide by zero; for example, s = 254 and d = 1 give 255.
    if (s == 255) return 255;
    const int x = d * 255 / (255 - s);
    return x > 255 ? 255 : x;
  });
}

void blendColorBurn(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode) {
  separable(src, dest, result, mode, [](int s, int d) {
    // s == 0 would divide by zero; for example, s = 1 and d = 254 give x = 255 and so 0.
    if (s == 0) return 0;
    const int x = (255 - d) * 255 / s;
    return x > 255 ? 0 : 255 - x;
  });
}

void blendHardLight(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode) {
  separable(src, dest, result, mode, [](int s, int d) {
    return s < 128 ? 2 * s * d / 255 : 255 + ((d - 255) * (255 - s) * 2) / 255;
  });
}

void blendSoftLight(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode) {
  separable(src, dest, result, mode, [](int s, int d) {
    // Below the midpoint the backdrop darkens. Above it, it moves toward e: a cubic for d < 64,
    // otherwise sqrt(255 * d). For example, s = 255 and d = 100 give e = 159 and a result of 159.
    if (s < 128) return d - (255 - 2 * s) * (255 - d) * d / 65025;
    const int e = d < 64 ? ((16 * d - 3060) * d / 255 + 1020) * d / 255
                         : static_cast<int>(std::sqrt(255.0 * d));
    return d + (2 * s - 255) * (e - d) / 255;
  });
}

void blendDifference(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode) {
  separable(src, dest, result, mode, [](int s, int d) { return std::abs(d - s); });
}

void blendExclusion(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode) {
  separable(src, dest, result, mode, [](int s, int d) { return s + d - 2 * s * d / 255; });
}

void blendHue(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode) {
  // The hue comes from the source; saturation and luminosity come from the backdrop.
  if (!oneByte(dest, result, mode)) hueOrSaturation(src, dest, dest, result);
}

void blendSaturation(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode) {
  // The saturation comes from the source; hue and luminosity come from the backdrop.
  if (!oneByte(dest, result, mode)) hueOrSaturation(dest, src, dest, result);
}

void blendColor(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode) {
  // Hue and saturation come from the source, and luminosity from the backdrop.
  if (!oneByte(dest, result, mode)) setLum(src[0], src[1], src[2], lum(dest), result);
}

void blendLuminosity(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode) {
  // The backdrop's colour takes on the source's luminosity.
  if (!oneByte(dest, result, mode)) setLum(dest[0], dest[1], dest[2], lum(src), result);
}

// The order must follow the blend-mode codes 1 to 15, from Multiply through Luminosity; the test
// checks both ends.
const std::array<BlendFunction, 16> kBlendFunctions = {
    nullptr,        blendMultiply,   blendScreen,     blendOverlay,
    blendDarken,    blendLighten,    blendColorDodge, blendColorBurn,
    blendHardLight, blendSoftLight,  blendDifference, blendExclusion,
    blendHue,       blendSaturation, blendColor,      blendLuminosity};

}  // namespace paxodor
