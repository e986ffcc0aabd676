// Per-pixel blend functions of the blend modes for 8-bit pixels of one or three bytes,
// in integer arithmetic, gathered in a table indexed by blend-mode code.
#pragma once

#include <array>
#include <cstdint>

namespace paxodor {

// Bytes per pixel of the raster colour modes 0 to 3.
constexpr std::array<int, 4> kRasterModeComps = {1, 1, 3, 3};

// Reads the mode's bytes of src and backdrop and writes as many bytes of result.
using BlendFunction = void (*)(const uint8_t* src, const uint8_t* backdrop, uint8_t* result,
                               int mode);

void blendMultiply(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode);
void blendScreen(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode);
void blendOverlay(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode);
void blendDarken(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode);
void blendLighten(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode);
void blendColorDodge(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode);
void blendColorBurn(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode);
void blendHardLight(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode);
void blendSoftLight(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode);
void blendDifference(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode);
void blendExclusion(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode);
void blendHue(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode);
void blendSaturation(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode);
void blendColor(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode);
void blendLuminosity(const uint8_t* src, const uint8_t* dest, uint8_t* result, int mode);

// Indexed by blend-mode code; Normal (0) is plain compositing and has no entry.
extern const std::array<BlendFunction, 16> kBlendFunctions;

}  // namespace paxodor
