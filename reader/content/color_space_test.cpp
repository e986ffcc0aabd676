/*
 * Checks colour-space parsing and conversion. Names and arrays should map to families and
 * component counts, and malformed objects should give null with a report. Nesting past depth eight
 * is refused, and device, CIE and Lab spaces convert colours while clamping fixed-point components
 * to the 0 to 0x10000 range. parseText builds each object in its own ObjectStore and hands it to
 * ColorSpace::parse, so every case parses independently of the others.
 */
#include "reader/content/color_space.h"

#include <gtest/gtest.h>

#include <string>

#include "reader/content/special_color_space.h"
#include "reader/content/testing/content_test_support.h"

namespace paxodor {
namespace {

using testing::color;
using testing::ObjectStore;
using testing::Reports;

// depth is the nesting level the parse starts at; 0 is the outermost level, and the nesting test
// passes 8 and 9 to start close to the bound.
std::unique_ptr<ColorSpace> parseText(const std::string& text, int depth = 0) {
  ObjectStore store;
  PdfObject o = store.parse(text);
  return ColorSpace::parse(&o, depth);
}

// Short names such as /G and /RGB, and one-element arrays, give the same family as the full device
// names. Extra entries after /RGB are ignored, and /Pattern alone reports zero components.
TEST(ColorSpaceTest, NamesAndArraysGiveFamilies) {
  struct Case {
    const char* text;
    ColorSpaceFamily family;
    int comps;
  } cases[] = {
      {"/DeviceGray", kFamilyDeviceGray, 1}, {"/G", kFamilyDeviceGray, 1},
      {"[/G]", kFamilyDeviceGray, 1},        {"/DeviceRGB", kFamilyDeviceRgb, 3},
      {"/RGB", kFamilyDeviceRgb, 3},         {"[/RGB 5 6]", kFamilyDeviceRgb, 3},
      {"/DeviceCMYK", kFamilyDeviceCmyk, 4}, {"[/CMYK]", kFamilyDeviceCmyk, 4},
      {"/Pattern", kFamilyPattern, 0},       {"[/CalGray << >>]", kFamilyCalGray, 1},
      {"[/CalRGB << >>]", kFamilyCalRgb, 3}, {"[/Lab << >>]", kFamilyLab, 3},
  };
  for (const auto& c : cases) {
    auto space = parseText(c.text);
    ASSERT_NE(space, nullptr) << c.text;
    EXPECT_EQ(space->family(), c.family) << c.text;
    EXPECT_EQ(space->componentCount(), c.comps) << c.text;
    // A clone keeps the family of the space it was cloned from.
    EXPECT_EQ(space->clone()->family(), c.family) << c.text;
    // Every family in this table is expected to give mask 15 and to be marking.
    EXPECT_EQ(space->processColorMask(), 15);
    EXPECT_FALSE(space->isNonMarking());
  }
}

// Bare /CalRGB and /Lab names fail because these families need an array with a dictionary. Names
// are matched case-sensitively, so /devicergb fails. A CIE array whose second item is missing or
// is not a dictionary gets a message naming its family.
TEST(ColorSpaceTest, BadObjectsReportWhy) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"/CalRGB", "Bad color space '{0:s}'"},
      {"/Lab", "Bad color space '{0:s}'"},
      {"/devicergb", "Bad color space '{0:s}'"},
      {"[]", "Bad color space - expected name or array"},
      {"5", "Bad color space - expected name or array"},
      {"[/Foo]", "Bad color space"},
      {"[5]", "Bad color space"},
      {"[/CalGray]", "Bad CalGray color space"},
      {"[/CalGray 5]", "Bad CalGray color space"},
      {"[/CalRGB [1]]", "Bad CalRGB color space"},
      {"[/Lab]", "Bad Lab color space"},
  };
  for (const auto& c : cases) {
    // Reports is declared inside the loop, so each case starts with a new one.
    Reports reports;
    EXPECT_EQ(parseText(c.text), nullptr) << c.text;
    EXPECT_TRUE(reports.has(c.message)) << c.text;
  }
}

TEST(ColorSpaceTest, NestingDeeperThanEightIsRefused) {
  // Depth 8 is the deepest accepted level; starting at 9 fails with the loop report.
  EXPECT_NE(parseText("/DeviceRGB", 8), nullptr);
  Reports reports;
  EXPECT_EQ(parseText("/DeviceRGB", 9), nullptr);
  EXPECT_TRUE(reports.has("Loop detected in color space objects"));
  // Each Pattern level parses its underlying space one level deeper.
  std::string nested = "/DeviceGray";
  // Eight wrappers place DeviceGray at depth 8, which is accepted; a ninth wrapper pushes it to 9,
  // which is refused.
  for (int i = 0; i < 8; ++i) nested = "[/Pattern " + nested + "]";
  EXPECT_NE(parseText(nested), nullptr);
  EXPECT_EQ(parseText("[/Pattern " + nested + "]"), nullptr);
  // A space that contains itself ends at the same bound.
  ObjectStore store;
  // Object 1 wraps itself under /Pattern, so each level resolves the same object one level deeper
  // until the depth bound stops it.
  store.define(1, "[/Pattern 1 0 R]");
  PdfObject loop = store.parse("1 0 R");
  EXPECT_EQ(ColorSpace::parse(&loop, 0), nullptr);
}

TEST(ColorSpaceTest, DeviceConversions) {
  DeviceGrayColorSpace gray;
  DeviceRgbColorSpace rgb;
  DeviceCmykColorSpace cmyk;
  auto calRgb = parseText("[/CalRGB << /Gamma [2.2 2.2 2.2] >>]");
  ColorComp g;
  RgbColor r;
  CmykColor k;

  // 0x18000 clamps down to 0x10000, and -5 clamps up to 0.
  gray.toGray(color({0x18000}), &g);
  EXPECT_EQ(g, 0x10000);
  gray.toRgb(color({-5}), &r);
  EXPECT_EQ(r.r, 0);
  // Gray goes to CMYK as its inverse in k: 0x10000 - 0x4000 = 0xC000.
  gray.toCmyk(color({0x4000}), &k);
  EXPECT_EQ(k.k, 0xC000);

  rgb.toGray(color({0x10000, 0x10000, 0x10000}), &g);
  EXPECT_EQ(g, 0x10000);
  // Red alone weighs 0.3 in DeviceRGB: 0.3 * 65536 = 19660.8, which rounds to 19661. CalRGB uses
  // 0.299, which gives 19595.
  rgb.toGray(color({0x10000, 0, 0}), &g);
  EXPECT_EQ(g, 19661);
  calRgb->toGray(color({0x10000, 0, 0}), &g);
  EXPECT_EQ(g, 19595);
  // Black gives only k. Pure red gives full magenta and yellow with no black.
  rgb.toCmyk(color({0, 0, 0}), &k);
  EXPECT_EQ((std::array{k.c, k.m, k.y, k.k}), (std::array{0, 0, 0, 0x10000}));
  rgb.toCmyk(color({0x10000, 0, 0}), &k);
  EXPECT_EQ((std::array{k.c, k.m, k.y, k.k}), (std::array{0, 0x10000, 0x10000, 0}));
  // RGB to RGB still clamps: -1 becomes 0 and 0x20000 becomes 0x10000.
  rgb.toRgb(color({-1, 0x20000, 0x8000}), &r);
  EXPECT_EQ((std::array{r.r, r.g, r.b}), (std::array{0, 0x10000, 0x8000}));

  cmyk.toGray(color({0, 0, 0, 0x10000}), &g);
  EXPECT_EQ(g, 0);
  // Cyan alone takes away red's weight: 0x10000 - 19661 = 45875.
  cmyk.toGray(color({0x10000, 0, 0, 0}), &g);
  EXPECT_EQ(g, 45875);
  // Each component is clamped on its own, so 5 and 6 pass through unchanged.
  cmyk.toCmyk(color({-1, 0x10001, 5, 6}), &k);
  EXPECT_EQ((std::array{k.c, k.m, k.y, k.k}), (std::array{0, 0x10000, 5, 6}));
  // Extreme components neither overflow nor trap.
  cmyk.toGray(color({INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN}), &g);
  // Three INT32_MAX components clamp to full white.
  rgb.toGray(color({INT32_MAX, INT32_MAX, INT32_MAX}), &g);
  EXPECT_EQ(g, 0x10000);

  Color c;
  // The CMYK default colour is black, with only k full.
  cmyk.defaultColor(&c);
  EXPECT_EQ((std::array{c.c[0], c.c[1], c.c[2], c.c[3]}), (std::array{0, 0, 0, 0x10000}));
  double low[32], range[32];
  // Component 2 of RGB spans 0 to 1 whatever the third argument.
  rgb.defaultRanges(low, range, 255);
  EXPECT_EQ((std::array{low[2], range[2]}), (std::array{0.0, 1.0}));
}

#include "testdata/color_expectations.inc"

TEST(ColorSpaceTest, CmykToRgbAgreesWithIndependentComputation) {
  struct Case {
    std::array<ColorComp, 4> in;
    std::array<ColorComp, 3> out;
  } cases[] = {CMYK_CASES};
  DeviceCmykColorSpace cmyk;
  for (const auto& c : cases) {
    RgbColor r;
    cmyk.toRgb(color({c.in[0], c.in[1], c.in[2], c.in[3]}), &r);
    EXPECT_EQ((std::array{r.r, r.g, r.b}), c.out) << c.in[0] << " " << c.in[1];
  }
}

TEST(ColorSpaceTest, LabConversionsAndDefaults) {
  struct Case {
    std::array<ColorComp, 3> in;
    std::array<ColorComp, 3> out;
  } cases[] = {LAB_CASES};
  auto lab = parseText("[/Lab << /WhitePoint [0.9505 1 1.089] >>]");
  ASSERT_NE(lab, nullptr);
  for (const auto& c : cases) {
    RgbColor r;
    lab->toRgb(color({c.in[0], c.in[1], c.in[2]}), &r);
    // The fixed-point a and b factors differ from a / 500 in the last bits.
    EXPECT_NEAR(r.r, c.out[0], 1);
    EXPECT_NEAR(r.g, c.out[1], 1);
    EXPECT_NEAR(r.b, c.out[2], 1);
    ColorComp g;
    lab->toGray(color({c.in[0], c.in[1], c.in[2]}), &g);
    // Gray is weighted from the RGB result, with +0.5 for rounding.
    EXPECT_EQ(g, static_cast<ColorComp>(0.587 * r.g + 0.299 * r.r + 0.114 * r.b + 0.5));
    CmykColor k;
    lab->toCmyk(color({c.in[0], c.in[1], c.in[2]}), &k);
    // k is the inverse of the largest RGB component.
    EXPECT_EQ(k.k, 0x10000 - std::max({r.r, r.g, r.b}));
  }

  // Range limits a to [10, 20] and b to [-5, 5]. The default a of 0 clamps up to 10, which is 10
  // << 16 = 655360, while b = 0 already lies inside its range.
  auto ranged = parseText("[/Lab << /Range [10 20 -5 5] >>]");
  Color c;
  ranged->defaultColor(&c);
  EXPECT_EQ((std::array{c.c[0], c.c[1], c.c[2]}), (std::array{0, 655360, 0}));
  double low[32], range[32];
  ranged->defaultRanges(low, range, 255);
  EXPECT_EQ((std::array{low[0], low[1], low[2]}), (std::array{0.0, 10.0, -5.0}));
  // L keeps its fixed 0 to 100 span; a starts at 10 with width 10, and b starts at -5 with width
  // 10.
  EXPECT_EQ((std::array{range[0], range[1], range[2]}), (std::array{100.0, 10.0, 10.0}));
  // A white point whose row sums are 0 gives infinite factors, limited in the result.
  auto zero = parseText("[/Lab << /WhitePoint [0 0 0] >>]");
  RgbColor r;
  zero->toRgb(color({50 << 16, 0, 0}), &r);
  EXPECT_EQ((std::array{r.r, r.g, r.b}), (std::array{0, 0, 0}));
}

TEST(ColorSpaceTest, CieDictionariesKeepWellFormedValuesOnly) {
  // The two-entry BlackPoint and the eight-entry Matrix are not kept, which leaves zeros and the
  // identity. The well-formed WhitePoint and Gamma arrays are stored as written.
  auto space = parseText(
      "[/CalRGB << /WhitePoint [0.5 1 1.25] /BlackPoint [1 2] /Gamma [1.5 2 2.25] "
      "/Matrix [1 2 3 4 5 6 7 8] >>]");
  auto* cal = dynamic_cast<CalRgbColorSpace*>(space.get());
  ASSERT_NE(cal, nullptr);
  EXPECT_EQ(cal->whitePoint, (std::array{0.5, 1.0, 1.25}));
  EXPECT_EQ(cal->blackPoint, (std::array{0.0, 0.0, 0.0}));
  EXPECT_EQ(cal->gamma, (std::array{1.5, 2.0, 2.25}));
  EXPECT_EQ(cal->matrix, (std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  auto copy = space->clone();
  EXPECT_EQ(dynamic_cast<CalRgbColorSpace*>(copy.get())->gamma, cal->gamma);

  auto grayed = parseText("[/CalGray << /Gamma 2.5 /WhitePoint [0.9 1 1] >>]");
  auto* calGray = dynamic_cast<CalGrayColorSpace*>(grayed.get());
  ASSERT_NE(calGray, nullptr);
  // CalGray takes Gamma as a single number rather than an array.
  EXPECT_EQ(calGray->gamma, 2.5);
  ColorComp g;
  // toGray returns 0x8000 unchanged even though the gamma is 2.5.
  grayed->toGray(color({0x8000}), &g);
  EXPECT_EQ(g, 0x8000);
}

}  // namespace
}  // namespace paxodor
