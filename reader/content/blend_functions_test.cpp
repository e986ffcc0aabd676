/*
 * Checks kBlendFunctions against kBlendCases, a table of source, backdrop and expected results
 * included from testdata. Every mode 1 to 15 is run in both three-byte modes and in both one-byte
 * modes. A sentinel byte past the pixel must survive every call. Hand-worked single-byte pairs
 * then cover the edge cases of each formula.
 */
#include "reader/content/blend_functions.h"

#include <gtest/gtest.h>

#include <array>

#include "reader/content/graphics_state.h"

namespace paxodor {
namespace {

// results[m - 1] holds the expected pixel for blend mode m.
struct BlendCase {
  uint8_t src[3], dest[3];
  // Multiply to Luminosity, in blend-mode order.
  uint8_t results[15][3];
};
#include "reader/content/testdata/blend_expectations.inc"

TEST(BlendFunctionsTest, EveryModeMatchesTheFormulasInRgb) {
  EXPECT_EQ(kBlendFunctions[kBlendNormal], nullptr);
  for (const auto& c : kBlendCases) {
    for (int m = 1; m < 16; ++m) {
      for (int mode : {2, 3}) {
        // 0xee past the three colour bytes detects writes beyond the pixel.
        std::array<uint8_t, 4> out = {0, 0, 0, 0xee};
        kBlendFunctions[m](c.src, c.dest, out.data(), mode);
        const uint8_t* expected = c.results[m - 1];
        EXPECT_EQ((std::array<uint8_t, 3>{out[0], out[1], out[2]}),
                  (std::array<uint8_t, 3>{expected[0], expected[1], expected[2]}))
            << "mode " << m << " src " << int{c.src[0]} << "," << int{c.src[1]} << ","
            << int{c.src[2]} << " dest " << int{c.dest[0]} << "," << int{c.dest[1]} << ","
            << int{c.dest[2]};
        EXPECT_EQ(out[3], 0xee) << "wrote past the pixel";
      }
    }
  }
  EXPECT_EQ(kBlendFunctions[kBlendLuminosity], &blendLuminosity);
  EXPECT_EQ(kBlendFunctions[kBlendMultiply], &blendMultiply);
}

TEST(BlendFunctionsTest, OneBytePixels) {
  // Separable modes blend the single byte like the first of three; the others keep the
  // backdrop.
  for (const auto& c : kBlendCases) {
    for (int m = 1; m < 16; ++m) {
      for (int mode : {0, 1}) {
        std::array<uint8_t, 2> out = {0, 0xee};
        kBlendFunctions[m](c.src, c.dest, out.data(), mode);
        // Modes 1 to 11 are separable and match the first channel of the RGB result; modes 12 to
        // 15 must keep the backdrop byte.
        EXPECT_EQ(out[0], m < 12 ? c.results[m - 1][0] : c.dest[0]) << "mode " << m;
        EXPECT_EQ(out[1], 0xee);
      }
    }
  }
  // Single-byte values worked by hand from the formulas; for example, Multiply gives 128 * 128 /
  // 255 = 64.
  struct Pair {
    BlendFunction f;
    uint8_t s, d, result;
  } pairs[] = {
      {blendMultiply, 128, 128, 64},   {blendScreen, 128, 128, 192},
      {blendOverlay, 0, 255, 255},     {blendOverlay, 255, 0, 0},
      {blendColorDodge, 254, 1, 255},  {blendColorBurn, 1, 254, 0},
      {blendColorBurn, 255, 255, 255}, {blendSoftLight, 128, 100, 100},
      {blendSoftLight, 255, 100, 159}, {blendSoftLight, 0, 100, 40},
      {blendSoftLight, 255, 10, 35},   {blendSoftLight, 255, 0, 0},
      {blendSoftLight, 255, 255, 255}, {blendDifference, 10, 250, 240},
      {blendExclusion, 255, 255, 0},
  };
  for (const auto& p : pairs) {
    uint8_t out = 0;
    p.f(&p.s, &p.d, &out, 0);
    EXPECT_EQ(out, p.result) << int{p.s} << " " << int{p.d};
  }
}

}  // namespace
}  // namespace paxodor
