/*
 * Tests the special colour spaces through ColorSpace::parse on PDF text. ObjectStore gives
 * numbered objects, streams among them, for references to resolve to. Reports collects the report
 * formats made while it lives, so a test can check both the result and the exact message. Colours
 * use fixed point where 0x10000 is 1.0. The cases cover refusal messages, the ICC alternate and
 * its ranges, palette rounding and limits, tint transforms, DeviceN colorant masks and caps, and
 * pattern defaults.
 */
#include "reader/content/special_color_space.h"

#include <gtest/gtest.h>

#include <string>

#include "reader/content/testing/content_test_support.h"

namespace paxodor {
namespace {

using testing::color;
using testing::ObjectStore;
using testing::Reports;
using testing::streamText;

// Returns an array so that a single EXPECT_EQ compares all three components at once.
std::array<ColorComp, 3> rgbOf(const ColorSpace& space, const Color& c) {
  RgbColor r;
  space.toRgb(c, &r);
  return {r.r, r.g, r.b};
}

// A tint transform 1 - x into one output, and x into three.
const char* kInvert = "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>";
// A type 2 function with N 1 gives C0 + x * (C1 - C0), so kSpread maps x to (x, x/2, 0).
const char* kSpread = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0] /N 1 >>";

// Each malformed array must give null and the exact report format; only the too-many ICC case is
// exempt from the null check.
TEST(SpecialColorSpaceTest, BadArraysReportWhy) {
  ObjectStore store;
  // Object 1 has /N 2 and no /Alternate, object 2 a name for /N, and object 3 five components.
  store.define(1, streamText("/N 2", ""));
  store.define(2, streamText("/N /x", ""));
  store.define(3, streamText("/N 5", ""));
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"[/ICCBased]", "Bad ICCBased color space"},
      {"[/ICCBased << /N 3 >>]", "Bad ICCBased color space (stream)"},
      {"[/ICCBased 2 0 R]", "Bad ICCBased color space (N)"},
      {"[/ICCBased 1 0 R]", "Bad ICCBased color space - invalid N"},
      {"[/ICCBased 3 0 R]", "ICCBased color space with too many ({0:d} > 4) components"},
      {"[/Indexed /DeviceRGB 1]", "Bad Indexed color space"},
      {"[/Indexed /Foo 1 (abc)]", "Bad Indexed color space (base color space)"},
      {"[/Indexed /DeviceGray 1.5 (ab)]", "Bad Indexed color space (hival)"},
      {"[/Indexed /DeviceGray 256 (ab)]", "Bad Indexed color space (invalid indexHigh value)"},
      {"[/I /DeviceGray -1 (ab)]", "Bad Indexed color space (invalid indexHigh value)"},
      {"[/I /DeviceGray 1 5]", "Bad Indexed color space (lookup table)"},
      {"[/Separation /Spot /DeviceGray]", "Bad Separation color space"},
      {"[/Separation (Spot) /DeviceGray /Identity]", "Bad Separation color space (name)"},
      {"[/Separation /Spot /Foo /Identity]", "Bad Separation color space (alternate color space)"},
      {"[/DeviceN [/A] /DeviceGray]", "Bad DeviceN color space"},
      {"[/DeviceN /A /DeviceGray /Identity]", "Bad DeviceN color space (names)"},
      {"[/DeviceN [/A (B)] /DeviceGray /Identity]", "Bad DeviceN color space (names)"},
      {"[/DeviceN [/A] /Foo /Identity]", "Bad DeviceN color space (alternate color space)"},
      {"[/Pattern /DeviceRGB /DeviceRGB]", "Bad Pattern color space"},
      {"[/Pattern /Foo]", "Bad Pattern color space (underlying color space)"},
  };
  // A fresh Reports for each case, so a message left by an earlier case cannot satisfy this one.
  for (const auto& c : cases) {
    Reports reports;
    PdfObject o = store.parse(c.text);
    auto space = ColorSpace::parse(&o, 0);
    if (std::string(c.message).find("too many") == std::string::npos) {
      EXPECT_EQ(space, nullptr) << c.text;
    }
    EXPECT_TRUE(reports.has(c.message)) << c.text;
  }
  // A tint transform that does not parse fails without a message of the space's own.
  Reports reports;
  // The number 5 is neither a function dictionary nor a stream.
  PdfObject o = store.parse("[/Separation /Spot /DeviceGray 5]");
  EXPECT_EQ(ColorSpace::parse(&o, 0), nullptr);
  EXPECT_FALSE(reports.has("Bad Separation color space"));
  EXPECT_TRUE(reports.has("Expected function dictionary or stream"));
}

TEST(SpecialColorSpaceTest, IccBasedUsesAlternateAndRange) {
  ObjectStore store;
  // No /Alternate here, so the alternate comes from /N 3 and is DeviceRGB.
  store.define(7, streamText("/N 3", "profile"));
  store.define(8, streamText("/N 6 /Alternate /DeviceCMYK", ""));
  store.define(9, streamText("/N 2 /Alternate /DeviceRGB /Range [-1 -0.5 0.25 2]", ""));
  store.define(10, streamText("/N 3 /Alternate /Foo /Range [0 1 0 1 0]", ""));
  store.define(11, streamText("/N 0 /Alternate /DeviceRGB", ""));

  PdfObject o = store.parse("[/ICCBased 7 0 R]");
  auto space = ColorSpace::parse(&o, 0);
  ASSERT_NE(space, nullptr);
  auto* icc = static_cast<IccBasedColorSpace*>(space.get());
  EXPECT_EQ(icc->componentCount(), 3);
  EXPECT_EQ(icc->alt()->family(), kFamilyDeviceRgb);
  EXPECT_EQ(icc->profileRefNumber(), 7);
  ColorComp g;
  space->toGray(color({0x10000, 0, 0}), &g);
  // 19661 is 0.3 of 0x10000, rounded.
  EXPECT_EQ(g, 19661);

  o = store.parse("[/ICCBased 8 0 R]");
  space = ColorSpace::parse(&o, 0);
  ASSERT_NE(space, nullptr);
  // /N 6 with a DeviceCMYK alternate gives four components.
  EXPECT_EQ(space->componentCount(), 4);

  o = store.parse("[/ICCBased 9 0 R]");
  space = ColorSpace::parse(&o, 0);
  ASSERT_NE(space, nullptr);
  // /Range holds one min/max pair per component: [-1, -0.5] and [0.25, 2].
  Color c;
  space->defaultColor(&c);
  EXPECT_EQ(c.c[0], -0x8000);  // zero moved into [-1, -0.5]
  EXPECT_EQ(c.c[1], 0x4000);   // and into [0.25, 2]
  auto copy = space->clone();
  // The clone keeps the parsed ranges and the component count.
  EXPECT_EQ(static_cast<IccBasedColorSpace*>(copy.get())->rangeMax(1), 2.0);
  EXPECT_EQ(copy->componentCount(), 2);

  // A bad alternate falls back on N; five range numbers for three components are ignored.
  o = store.parse("[/ICCBased 10 0 R]");
  space = ColorSpace::parse(&o, 0);
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(static_cast<IccBasedColorSpace*>(space.get())->alt()->family(), kFamilyDeviceRgb);
  // The malformed /Range left the third component at its default maximum of 1.
  EXPECT_EQ(static_cast<IccBasedColorSpace*>(space.get())->rangeMax(2), 1.0);
  // No components: refused even with an alternate.
  o = store.parse("[/ICCBased 11 0 R]");
  EXPECT_EQ(ColorSpace::parse(&o, 0), nullptr);
}

TEST(SpecialColorSpaceTest, IndexedLookupAsStringAndStream) {
  ObjectStore store;
  // Entry 0 is FF0000 (red) and entry 1 is 0000FF (blue).
  PdfObject o = store.parse("[/Indexed /DeviceRGB 1 <FF00000000FF>]");
  auto space = ColorSpace::parse(&o, 0);
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(space->componentCount(), 1);
  EXPECT_EQ(rgbOf(*space, color({0})), (std::array{0x10000, 0, 0}));
  // 0x8000 is index 0.5, which rounds up to entry 1; 0x17FFF, just under 1.5, also maps to entry
  // 1.
  EXPECT_EQ(rgbOf(*space, color({0x8000})), (std::array{0, 0, 0x10000}));
  EXPECT_EQ(rgbOf(*space, color({0x17FFF})), (std::array{0, 0, 0x10000}));
  // Indexes beyond the palette are limited to it.
  EXPECT_EQ(rgbOf(*space, color({0x70000})), (std::array{0, 0, 0x10000}));
  // A negative index is limited to entry 0.
  EXPECT_EQ(rgbOf(*space, color({-0x70000})), (std::array{0x10000, 0, 0}));
  EXPECT_EQ(rgbOf(*space->clone(), color({1 << 16})), (std::array{0, 0, 0x10000}));
  double low[32], range[32];
  // Arrays larger than needed, since defaultRanges writes through raw pointers.
  space->defaultRanges(low, range, 15);
  EXPECT_EQ((std::array{low[0], range[0]}), (std::array{0.0, 15.0}));

  Reports reports;
  // A gray base with hival 2 needs 3 bytes; with 2 given, indexHigh falls to 1 and the shortage is
  // reported.
  o = store.parse("[/I /DeviceGray 2 <1020>]");
  space = ColorSpace::parse(&o, 0);
  ASSERT_NE(space, nullptr);
  EXPECT_TRUE(reports.has("Bad Indexed color space (lookup table string too short)"));
  auto* indexed = static_cast<IndexedColorSpace*>(space.get());
  EXPECT_EQ(indexed->indexHigh(), 1);

  // Four bytes for two RGB entries: entry 1 is short, so only entry 0 remains.
  store.define(1, streamText("", "\x11\x22\x33\x44"));
  // Cleared so that the count below covers only this parse.
  reports.formats.clear();
  o = store.parse("[/Indexed /DeviceRGB 1 1 0 R]");
  space = ColorSpace::parse(&o, 0);
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(reports.formats.size(), 2u);
  indexed = static_cast<IndexedColorSpace*>(space.get());
  EXPECT_EQ(indexed->indexHigh(), 0);
  // Byte 2 is entry 0's blue component.
  EXPECT_EQ(indexed->lookup()[2], 0x33);
  // A byte b becomes b * 257 here: 0x11 gives 0x1111.
  EXPECT_EQ(rgbOf(*space, color({0x10000})), (std::array{0x1111, 0x2222, 0x3333}));

  // An empty table has no entry to map to.
  store.define(2, streamText("", ""));
  o = store.parse("[/Indexed /DeviceRGB 3 2 0 R]");
  // Without bytes there is no entry at all, so the space is refused.
  EXPECT_EQ(ColorSpace::parse(&o, 0), nullptr);

  // Palette bytes span a Lab base's ranges; the mask is the base's.
  o = store.parse("[/Indexed [/Lab << /Range [-50 50 0 20] >>] 0 <FF00FF>]");
  space = ColorSpace::parse(&o, 0);
  ASSERT_NE(space, nullptr);
  Color base;
  static_cast<IndexedColorSpace*>(space.get())->mapToBase(color({0}), &base);
  EXPECT_EQ((std::array{base.c[0], base.c[1], base.c[2]}),
            (std::array{100 << 16, -50 << 16, 20 << 16}));
  o = store.parse("[/Indexed [/Separation /Cyan /DeviceGray /Identity] 0 <FF>]");
  space = ColorSpace::parse(&o, 0);
  ASSERT_NE(space, nullptr);
  // The mask comes from the Cyan base, not from the palette.
  EXPECT_EQ(space->processColorMask(), 1);
}

TEST(SpecialColorSpaceTest, SeparationThroughTintTransform) {
  ObjectStore store;
  PdfObject o = store.parse(std::string("[/Separation /Spot /DeviceRGB ") + kSpread + "]");
  auto space = ColorSpace::parse(&o, 0);
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(space->family(), kFamilySeparation);
  // kSpread at full tint gives (1, 0.5, 0), and at half tint (0.5, 0.25, 0).
  EXPECT_EQ(rgbOf(*space, color({0x10000})), (std::array{0x10000, 0x8000, 0}));
  EXPECT_EQ(rgbOf(*space, color({0x8000})), (std::array{0x8000, 0x4000, 0}));
  CmykColor k;
  space->toCmyk(color({0x10000}), &k);
  // The CMYK result of RGB (1, 0.5, 0) is C 0, M 0.5, Y 1 and K 0.
  EXPECT_EQ((std::array{k.c, k.m, k.y, k.k}), (std::array{0, 0x8000, 0x10000, 0}));
  Color c;
  space->defaultColor(&c);
  EXPECT_EQ(c.c[0], 0x10000);
  // A spot colorant name gives the full mask 15.
  EXPECT_EQ(space->processColorMask(), 15);
  EXPECT_EQ(rgbOf(*space->clone(), color({0x10000})), (std::array{0x10000, 0x8000, 0}));

  struct Case {
    const char* name;
    int mask;
    bool nonMarking;
  } names[] = {{"None", 15, true},   {"Cyan", 1, false},  {"Magenta", 2, false},
               {"Yellow", 4, false}, {"Black", 8, false}, {"All", 15, false}};
  for (const auto& n : names) {
    o = store.parse(std::string("[/Separation /") + n.name + " /DeviceGray " + kInvert + "]");
    space = ColorSpace::parse(&o, 0);
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->processColorMask(), n.mask) << n.name;
    EXPECT_EQ(space->isNonMarking(), n.nonMarking) << n.name;
  }
  // A transform with fewer outputs than the alternate leaves the rest at 0.
  o = store.parse(std::string("[/Separation /Spot /DeviceRGB ") + kInvert + "]");
  space = ColorSpace::parse(&o, 0);
  // kInvert has one output, so at tint 0 red gets 1 and green and blue stay 0.
  EXPECT_EQ(rgbOf(*space, color({0})), (std::array{0x10000, 0, 0}));
}

TEST(SpecialColorSpaceTest, DeviceNColorantsAndTransform) {
  ObjectStore store;
  // A type 4 function giving the mean of its two inputs.
  store.define(
      1, testing::streamText("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ add 2 div }"));
  // The trailing empty dictionary after the function is accepted as a fifth array element.
  PdfObject o = store.parse("[/DeviceN [/Spot1 /Spot2] /DeviceGray 1 0 R << >>]");
  auto space = ColorSpace::parse(&o, 0);
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(space->componentCount(), 2);
  ColorComp g;
  space->toGray(color({0x10000, 0}), &g);
  // Inputs (1, 0) average to 0.5, which is 0x8000.
  EXPECT_EQ(g, 0x8000);
  Color c;
  space->defaultColor(&c);
  EXPECT_EQ((std::array{c.c[0], c.c[1]}), (std::array{0x10000, 0x10000}));
  space->clone()->toGray(color({0x10000, 0x10000}), &g);
  EXPECT_EQ(g, 0x10000);

  struct Case {
    const char* names;
    int mask;
    bool nonMarking;
    int comps;
  } cases[] = {
      {"[/Cyan /Magenta /Yellow /Black]", 15, false, 4},
      {"[/Cyan /Magenta]", 3, false, 2},
      {"[/Cyan /Spot1]", 15, false, 2},
      {"[/None]", 15, true, 1},
      {"[/None /None]", 15, true, 2},
      {"[]", 0, true, 0},
  };
  for (const auto& n : cases) {
    o = store.parse(std::string("[/DeviceN ") + n.names + " /DeviceCMYK /Identity]");
    space = ColorSpace::parse(&o, 0);
    ASSERT_NE(space, nullptr) << n.names;
    EXPECT_EQ(space->processColorMask(), n.mask) << n.names;
    EXPECT_EQ(space->isNonMarking(), n.nonMarking) << n.names;
    EXPECT_EQ(space->componentCount(), n.comps) << n.names;
  }
  std::string many = "[/DeviceN [";
  // 33 names: one more than the 32 the space keeps.
  for (int i = 0; i < 33; ++i) many += "/S" + std::to_string(i) + " ";
  Reports reports;
  o = store.parse(many + "] /DeviceGray /Identity]");
  space = ColorSpace::parse(&o, 0);
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(space->componentCount(), 32);
  EXPECT_TRUE(reports.has("DeviceN color space with too many ({0:d} > {1:d}) components"));
}

TEST(SpecialColorSpaceTest, PatternSpaces) {
  ObjectStore store;
  // The bare name and the one-element array both leave under null.
  for (const char* text : {"/Pattern", "[/Pattern]"}) {
    PdfObject o = store.parse(text);
    auto space = ColorSpace::parse(&o, 0);
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(static_cast<PatternColorSpace*>(space.get())->under(), nullptr);
    EXPECT_EQ(space->clone()->family(), kFamilyPattern);
  }
  PdfObject o = store.parse("[/Pattern /DeviceRGB]");
  auto space = ColorSpace::parse(&o, 0);
  ASSERT_NE(space, nullptr);
  auto clone = space->clone();
  EXPECT_EQ(static_cast<PatternColorSpace*>(clone.get())->under()->family(), kFamilyDeviceRgb);
  EXPECT_EQ(space->componentCount(), 0);
  CmykColor k;
  space->toCmyk(color({}), &k);
  // K is 1 and C, M and Y are 0: black.
  EXPECT_EQ((std::array{k.c, k.m, k.y, k.k}), (std::array{0, 0, 0, 0x10000}));
  // Starts at 5 so that the check sees toGray overwrite it.
  ColorComp g = 5;
  space->toGray(color({}), &g);
  EXPECT_EQ(g, 0);
}

}  // namespace
}  // namespace paxodor
