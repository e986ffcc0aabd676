/*
 * Checks nameHash's fixed indexes, GlyphNameMap's counting, growth and wrapping probes, and the
 * base-font width tables built from baseFontMetrics.
 */
#include "reader/config/glyph_name_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/config/base_font_widths.h"
#include "reader/string_hash.h"

namespace paxodor {
namespace {

TEST(NameHashTest, KnownIndexes) {
  // An empty name hashes to 0 for any table size.
  for (int size : {1, 7, 31, 16383}) EXPECT_EQ(nameHash("", size), 0) << size;
  EXPECT_EQ(nameHash("A", 31), 3);
  EXPECT_EQ(nameHash("ab", 31), 11);
  EXPECT_EQ(nameHash("\xE9", 31), 16);           // bytes count unsigned
  EXPECT_EQ(nameHash("quotedblright", 31), 18);  // the 32-bit wrap and unsigned remainder
}

TEST(GlyphNameMapTest, AddReplaceAndLookup) {
  GlyphNameMap map;
  map.add("Euro", 0x20AC);
  map.add("Euro", 0x20AD);
  // count counts every add call, so a replacement counts too.
  EXPECT_EQ(map.count(), 2);
  EXPECT_EQ(map.lookup("Euro"), 0x20AD);
  EXPECT_EQ(map.lookup("euro"), 0);
  map.add("zero", 0);
  // A stored 0 and an absent name both look up as 0.
  EXPECT_EQ(map.lookup("zero"), 0);
  EXPECT_EQ(map.lookup("absent"), 0);
}

TEST(GlyphNameMapTest, GrowsOnTheSixteenthAddEvenWhenItReplaces) {
  GlyphNameMap map;
  for (int i = 0; i < 15; ++i) map.add(("n" + std::to_string(i)).c_str(), i + 1);
  EXPECT_EQ(map.slotCount(), 31);
  // The check before the 16th add sees count 15 >= 31/2 = 15, so the table grows to 63.
  map.add("n0", 100);  // a replacement still counts
  EXPECT_EQ(map.slotCount(), 63);
  EXPECT_EQ(map.lookup("n0"), 100);
  for (int i = 1; i < 15; ++i) EXPECT_EQ(map.lookup(("n" + std::to_string(i)).c_str()), i + 1);
  for (int i = 16; i < 4242; ++i) map.add(("m" + std::to_string(i)).c_str(), i);
  // Growth then happens at counts 31, 63, 127 and so on up to 4095, giving 16383 slots. 4242 adds
  // never reach the next limit, 8191.
  EXPECT_EQ(map.slotCount(), 16383);
}

TEST(GlyphNameMapTest, CollidingNamesWrapAndSurviveGrowth) {
  std::vector<std::string> last;  // names that start at the last of 31 slots
  for (int i = 0; last.size() < 2; ++i) {
    std::string name = "g" + std::to_string(i);
    // Searches for the first two names that start at slot 30, the last of 31.
    if (nameHash(name.c_str(), 31) == 30) last.push_back(name);
  }
  GlyphNameMap map;
  map.add(last[0].c_str(), 1);
  map.add(last[1].c_str(), 2);
  EXPECT_EQ(map.slotOf(last[0].c_str()), 30);
  // The second name finds slot 30 taken and wraps around to slot 0.
  EXPECT_EQ(map.slotOf(last[1].c_str()), 0);
  // 20 more adds take the count past 15, which triggers one growth to 63 slots.
  for (int i = 0; i < 20; ++i) map.add(("x" + std::to_string(i)).c_str(), 7);
  ASSERT_EQ(map.slotCount(), 63);
  EXPECT_EQ(map.lookup(last[0].c_str()), 1);
  EXPECT_EQ(map.lookup(last[1].c_str()), 2);
}

int fontIndex(const char* name) {
  for (int i = 0; i < kBaseFontCount; ++i)
    if (std::string(baseFontMetrics[i].name) == name) return i;
  return -1;
}

uint16_t widthIn(const BaseFontWidthSet& set, const char* font, const char* glyph) {
  // 0xFFFF stays in place only if the lookup fails, and that failure is also flagged by
  // EXPECT_TRUE.
  uint16_t width = 0xFFFF;
  EXPECT_TRUE(set.font(fontIndex(font)).widthOf(glyph, width)) << font << " " << glyph;
  return width;
}

TEST(BaseFontWidthsTest, TellingWidths) {
  auto set = buildBaseFontWidths();
  // The rows of record 0 are checked against the "Courier" table.
  for (int r = 0; r < baseFontMetrics[0].rowCount; ++r)
    EXPECT_EQ(widthIn(*set, "Courier", baseFontMetrics[0].rows[r].name), 600);
  EXPECT_EQ(widthIn(*set, "Helvetica", "space"), 278);
  EXPECT_EQ(widthIn(*set, "Times-Roman", "space"), 250);
  EXPECT_EQ(widthIn(*set, "Helvetica-Bold", "dbldaggerumlaut"), 556);
  EXPECT_EQ(widthIn(*set, "Symbol", "Euro"), 750);
  EXPECT_EQ(widthIn(*set, "Symbol", "apple"), 790);
  EXPECT_EQ(widthIn(*set, "ZapfDingbats", "a89"), 390);
  for (int i = 0; i < kBaseFontCount; ++i) {
    uint16_t width = 1234;
    const BaseFontWidths& table = set->font(i);
    EXPECT_EQ(table.widthOf("dbldaggerumlaut", width),
              std::string(baseFontMetrics[i].name) == "Helvetica-Bold");
    width = 1234;
    // Names are case-sensitive, and a failed lookup leaves width unchanged.
    EXPECT_FALSE(table.widthOf("Space", width));
    EXPECT_EQ(width, 1234);
    for (int code = 0; code < 256; ++code) {
      const char* name = baseFontMetrics[i].baseEncoding[code];
      if (!name) continue;
      EXPECT_TRUE(table.widthOf(name, width)) << baseFontMetrics[i].name << " " << name;
    }
  }
}

TEST(BaseFontWidthsTest, PublishedInTheRecordsAndRebuiltAlike) {
  auto set = buildBaseFontWidths();
  // Building stores each font's table in its record's widths pointer, and freeing resets every one
  // of them to null.
  for (int i = 0; i < kBaseFontCount; ++i) EXPECT_EQ(baseFontMetrics[i].widths, &set->font(i));
  freeBaseFontWidths(set);
  for (int i = 0; i < kBaseFontCount; ++i) EXPECT_EQ(baseFontMetrics[i].widths, nullptr);
  set = buildBaseFontWidths();
  EXPECT_EQ(widthIn(*set, "Times-Bold", "W"), 1000);
  EXPECT_EQ(widthIn(*set, "Helvetica-Oblique", "at"), 1015);
  // The shared rows are never written.
  for (int i = 0; i < kBaseFontCount; ++i)
    for (int r = 0; r < baseFontMetrics[i].rowCount; ++r)
      EXPECT_EQ(baseFontMetrics[i].rows[r].next, nullptr);
}

}  // namespace
}  // namespace paxodor
