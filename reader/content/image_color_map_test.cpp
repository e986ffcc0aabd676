/*
 * Tests that image colour maps tabulate the right component values for each sample width, decode
 * array and colour space, and refuse bad input. Values are in ColorComp units, where 0x10000
 * stands for 1.0. Indexed and Separation images also get second tables, read from the palette or
 * from the tint transform. The last test builds 16-bit maps one after another on a thread, so that
 * large tables freed by one map are taken up by the next.
 */
#include "reader/content/image_color_map.h"

#include <gtest/gtest.h>

#include <string>

#include "reader/content/special_color_space.h"
#include "reader/content/testing/content_test_support.h"

namespace paxodor {
namespace {

using testing::ObjectStore;
using testing::Reports;

// Parses the space and decode text in one store and hands the parsed colour space over to the map
// it builds.
struct Map {
  ObjectStore store;
  std::unique_ptr<ImageColorMap> map;
  Map(int bits, const std::string& space, const std::string& decode) {
    PdfObject s = store.parse(space);
    PdfObject d = store.parse(decode);
    map = std::make_unique<ImageColorMap>(bits, &d, ColorSpace::parse(&s, 0));
  }
};

// A 2-bit sample of 1 gives 1/3, which is 0x5555. Decode [1 0] inverts a sample. The blue pair [1
// 0] maps 51 to 1 - 51/255 = 0.8, which is 0xCCCC. The Lab a range -20..20 puts sample 255 at 20.
TEST(ImageColorMapTest, DecodeTablesForEveryWidth) {
  struct Case {
    int bits;
    const char* space;
    const char* decode;
    int comp;
    int sample;
    ColorComp value;
  } cases[] = {
      {1, "/DeviceGray", "null", 0, 0, 0},
      {1, "/DeviceGray", "null", 0, 1, 0x10000},
      {2, "/DeviceGray", "null", 0, 1, 0x5555},
      {4, "/DeviceGray", "null", 0, 15, 0x10000},
      {8, "/DeviceGray", "[1 0]", 0, 0, 0x10000},
      {8, "/DeviceGray", "[1 0]", 0, 255, 0},
      {8, "/DeviceRGB", "[0 1 0 0.5 1 0]", 1, 255, 0x8000},
      {8, "/DeviceRGB", "[0 1 0 0.5 1 0]", 2, 51, 0xCCCC},
      {16, "/DeviceCMYK", "null", 3, 0x8000, 0x8000},
      {16, "/DeviceGray", "null", 0, 65535, 0x10000},
      {8, "[/Lab << /Range [-20 20 0 10] >>]", "null", 1, 255, 20 << 16},
      {8, "[/Lab << /Range [-20 20 0 10] >>]", "null", 0, 0, 0},
      {8, "/DeviceGray", "[0 1 (x)]", 0, 255, 0x10000},  // three elements: one pair
  };
  for (const auto& c : cases) {
    Map m(c.bits, c.space, c.decode);
    ASSERT_TRUE(m.map->isOk()) << c.space << " " << c.decode;
    EXPECT_EQ(m.map->lookup(c.comp)[c.sample], c.value) << c.space << " " << c.bits;
    // Spaces that are neither Indexed nor Separation get no second space and no second tables.
    EXPECT_EQ(m.map->colorSpace2(), nullptr);
    EXPECT_EQ(m.map->lookup2(0), nullptr);
  }
}

// Too few decode pairs, a non-number entry, a non-array decode and widths outside 1..16 all fail
// without a report. Four pairs for RGB are cut to three and reported.
TEST(ImageColorMapTest, BadDecodeAndWidthsAreNotOk) {
  struct Case {
    int bits;
    const char* space;
    const char* decode;
  } cases[] = {
      {8, "/DeviceRGB", "[0 1 0 1]"}, {8, "/DeviceGray", "[(x) 1]"}, {8, "/DeviceGray", "5"},
      {0, "/DeviceGray", "null"},     {17, "/DeviceGray", "null"},   {-3, "/DeviceGray", "null"},
  };
  for (const auto& c : cases) {
    Reports reports;
    Map m(c.bits, c.space, c.decode);
    EXPECT_FALSE(m.map->isOk()) << c.decode << " " << c.bits;
    EXPECT_TRUE(reports.formats.empty());
  }
  Reports reports;
  Map m(8, "/DeviceRGB", "[0 1 0 1 0 1 0 1]");
  EXPECT_TRUE(m.map->isOk());
  EXPECT_EQ(m.map->nComps(), 3);
  EXPECT_TRUE(reports.has("Too many elements in Decode array"));
}

// With the default decode an Indexed sample is its palette index, so sample 2 gives 2.0. Samples
// past index 3 clamp to the last entry, 0x80, which gives 128/255, tabulated as 0x8080.
TEST(ImageColorMapTest, IndexedImagesMapThroughThePalette) {
  Map m(8, "[/Indexed /DeviceRGB 3 <FF0000 00FF00 0000FF 808080>]", "null");
  ASSERT_TRUE(m.map->isOk());
  EXPECT_EQ(m.map->nComps(), 1);
  EXPECT_EQ(m.map->lookup(0)[2], 2 << 16);
  ASSERT_NE(m.map->colorSpace2(), nullptr);
  EXPECT_EQ(m.map->colorSpace2()->family(), kFamilyDeviceRgb);
  EXPECT_EQ(m.map->nComps2(), 3);
  EXPECT_EQ(m.map->lookup2(0)[0], 0x10000);
  EXPECT_EQ(m.map->lookup2(1)[1], 0x10000);
  for (int s : {3, 4, 255}) {
    EXPECT_EQ(m.map->lookup2(0)[s], 0x8080) << s;
    EXPECT_EQ(m.map->lookup2(2)[s], 0x8080) << s;
  }
  // A decode array [3 0] reverses the indexes.
  Map reversed(2, "[/Indexed /DeviceGray 3 <00405080>]", "[3 0]");
  ASSERT_TRUE(reversed.map->isOk());
  EXPECT_EQ(reversed.map->lookup2(0)[0], 0x8080);
  EXPECT_EQ(reversed.map->lookup2(0)[3], 0);
}

TEST(ImageColorMapTest, SeparationImagesTabulateTheTintTransform) {
  // The tint transform gives 1 - t, so a 4-bit sample of 5 gives 1 - 5/15, while the first table
  // still holds the tint itself.
  Map m(4,
        "[/Separation /Spot /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 "
        ">>]",
        "null");
  ASSERT_TRUE(m.map->isOk());
  EXPECT_EQ(m.map->colorSpace2()->family(), kFamilyDeviceGray);
  EXPECT_EQ(m.map->lookup2(0)[0], 0x10000);
  EXPECT_EQ(m.map->lookup2(0)[15], 0);
  EXPECT_EQ(m.map->lookup2(0)[5], doubleToColorComp(1 - 5 / 15.0));
  EXPECT_EQ(m.map->lookup(0)[15], 0x10000);
}

// Maps made one after another on a thread reuse the memory of large (16-bit) tables; each
// must still hold its own values, whatever the map before held.
TEST(ImageColorMapTest, LargeTablesAreRightWhateverMapCameBefore) {
  // Neighbouring cases use decodes that differ, and an Indexed map keeps undecoded second tables,
  // so a reused table often holds values from another decode. Inverting CMYK maps 0x4000 to 1 -
  // 0x4000/65535, tabulated as 0xBFFF.
  struct Case {
    const char* space;
    const char* decode;
    int comp;
    int sample;
    ColorComp value;
    int comp2;  // -1: no second table
    ColorComp value2;
  } cases[] = {
      {"/DeviceCMYK", "null", 3, 0x8000, 0x8000, -1, 0},
      {"/DeviceCMYK", "[1 0 0 1 0 1 0 1]", 0, 0x4000, 0xBFFF, -1, 0},
      {"/DeviceCMYK", "null", 0, 0x4000, 0x4000, -1, 0},
      {"/DeviceGray", "[0 0.5]", 0, 65535, 0x8000, -1, 0},
      {"[/Indexed /DeviceRGB 1 <000000 FFFFFF>]", "null", 0, 1, 1 << 16, 0, 0x10000},
      {"/DeviceGray", "[0 0.5]", 0, 65535, 0x8000, -1, 0},
      {"[/Indexed /DeviceRGB 1 <FFFFFF 000000>]", "[1 0]", 0, 0, 1 << 16, 2, 0},
      {"/DeviceRGB", "null", 2, 65535, 0x10000, -1, 0},
  };
  // A second round starts with the spare tables the first round left behind.
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      Map m(16, c.space, c.decode);
      ASSERT_TRUE(m.map->isOk()) << c.space << " " << c.decode;
      EXPECT_EQ(m.map->lookup(c.comp)[c.sample], c.value) << c.space << " " << c.decode;
      if (c.comp2 >= 0) {
        EXPECT_EQ(m.map->lookup2(c.comp2)[c.sample], c.value2) << c.space;
      }
    }
  }
}

}  // namespace
}  // namespace paxodor
