/*
 * Checks the glyph-name-to-Unicode table: that walking it up to its null terminator meets exactly
 * kGlyphUnicodeTableSize distinct, well-formed pairs; how values are shared among names; its
 * extreme entries; chosen pairs and absent names; the one-byte names; and that the start-up hook
 * changes nothing. Most tests go through glyphUnicodeEntries(), whose span ends before the
 * terminator. The walk test and the hook test index the raw array so that they can reach the null
 * entry. tableAsMap turns the span into a name-keyed map for lookups.
 */
#include "tables/glyph_unicode_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace paxodor {
namespace {

// emplace keeps the first value of a repeated name; because the walk test requires distinct names,
// the map holds all 4242 pairs.
std::map<std::string, std::uint32_t> tableAsMap() {
  std::map<std::string, std::uint32_t> map;
  for (const GlyphUnicodeEntry& e : glyphUnicodeEntries()) map.emplace(e.name, e.unicode);
  return map;
}

TEST(GlyphUnicodeTable, WalkEndsAtNullNameAfterDistinctWellFormedPairs) {
  int count = 0;
  std::set<std::string_view> names;
  // Stops at the first null name, so the test checks where the terminator sits instead of trusting
  // the size constant.
  for (const GlyphUnicodeEntry* e = glyphUnicodeTable; e->name != nullptr; ++e) {
    std::string_view name = e->name;
    ASSERT_GE(name.size(), 1u);
    ASSERT_LE(name.size(), 39u);
    // 0x21 to 0x7E is printable ASCII without the space.
    for (char c : name) ASSERT_TRUE(c >= 0x21 && c <= 0x7E) << name;
    ASSERT_GE(e->unicode, 0x0001u) << name;
    ASSERT_LE(e->unicode, 0xFFE6u) << name;
    // The string_views point into the table's static strings, so the set needs no copies.
    EXPECT_TRUE(names.insert(name).second) << "repeated name " << name;
    ++count;
  }
  EXPECT_EQ(count, kGlyphUnicodeTableSize);
  EXPECT_EQ(count, 4242);
}

TEST(GlyphUnicodeTable, ValueFiguresMatchTheList) {
  std::map<std::uint32_t, int> namesPerValue;
  // operator[] starts each new value at 0 before the increment.
  for (const GlyphUnicodeEntry& e : glyphUnicodeEntries()) ++namesPerValue[e.unicode];
  EXPECT_EQ(namesPerValue.size(), 3674u);

  // Keyed by the number of names sharing a value; {2, 348} means that 348 values carry exactly two
  // names. Values with one name are not recorded.
  std::map<int, int> valuesBySharing;  // names per value -> how many values
  std::set<std::uint32_t> nineOrMore;
  int privateUse = 0;
  for (const auto& [value, n] : namesPerValue) {
    if (n > 1) ++valuesBySharing[n];
    if (n >= 9) nineOrMore.insert(value);
    // U+E000 to U+F8FF is the Private Use Area; each value in it must belong to one name only, 186
    // names in all.
    if (value >= 0xE000 && value <= 0xF8FF) {
      privateUse += n;
      EXPECT_EQ(n, 1) << std::hex << value;
    }
  }
  // As a cross-check, 348 + 54 + 5 + 9 + 1 + 1 = 418 shared values carry 696 + 162 + 20 + 81 + 10
  // + 17 = 986 names, and 3674 - 418 = 3256 single-name values make 3256 + 986 = 4242.
  const std::map<int, int> expected = {{2, 348}, {3, 54}, {4, 5}, {9, 9}, {10, 1}, {17, 1}};
  EXPECT_EQ(valuesBySharing, expected);
  const std::set<std::uint32_t> hebrewPoints = {0x05B0, 0x05B1, 0x05B2, 0x05B3, 0x05B4, 0x05B5,
                                                0x05B6, 0x05B7, 0x05B8, 0x05B9, 0x05BB};
  // The values with nine or more names are the 9 + 1 + 1 = 11 values counted above, and they must
  // be exactly these eleven.
  EXPECT_EQ(nineOrMore, hebrewPoints);
  EXPECT_EQ(namesPerValue[0x05B8], 17);
  EXPECT_EQ(privateUse, 186);
}

TEST(GlyphUnicodeTable, LongestNameAndValueRange) {
  const GlyphUnicodeEntry* longest = nullptr;
  const GlyphUnicodeEntry* lowest = nullptr;
  const GlyphUnicodeEntry* highest = nullptr;
  for (const GlyphUnicodeEntry& e : glyphUnicodeEntries()) {
    // The strict comparisons keep the first entry on a tie, so the names expected below depend on
    // table order only if another entry ties them.
    if (!longest || std::strlen(e.name) > std::strlen(longest->name)) longest = &e;
    if (!lowest || e.unicode < lowest->unicode) lowest = &e;
    if (!highest || e.unicode > highest->unicode) highest = &e;
  }
  EXPECT_STREQ(longest->name, "whitediamondcontainingblacksmalldiamond");
  EXPECT_EQ(std::strlen(longest->name), 39u);
  EXPECT_STREQ(lowest->name, "controlSTX");
  EXPECT_STREQ(highest->name, "wonmonospace");
}

TEST(GlyphUnicodeTable, SpotValues) {
  const auto map = tableAsMap();
  const struct {
    const char* name;
    std::uint32_t value;
  } cases[] = {
      // Private-use values of the list replaced by the ordinary characters.
      {"copyrightsans", 0x00A9},
      {"copyrightserif", 0x00A9},
      {"registersans", 0x00AE},
      {"registerserif", 0x00AE},
      {"trademarksans", 0x2122},
      {"trademarkserif", 0x2122},
      // Added names.
      {"exclamleft", 0x0021},
      {"exclam", 0x0021},
      {"!", 0x0021},
      {"0", 0x0030},
      {"\"", 0x0022},
      {"\\", 0x005C},
      {"~", 0x007E},
      {"bracketleft", 0x005B},
      // The list's values, also where they look odd.
      {"controlSTX", 0x0001},
      {"controlSOT", 0x0002},
      {"dblarrowleft", 0x21D4},
      {"zerowidthjoiner", 0xFEFF},
      {"lsquare", 0x2113},
      {"mu1", 0x00B5},
      {"ll", 0xF6C0},
      {"union", 0x222A},
      {"universal", 0x2200},
      {"Euro", 0x20AC},
      {"euro", 0x20AC},
      {"space", 0x0020},
      {"spacehackarabic", 0x0020},
      {"nbspace", 0x00A0},
      {"nonbreakingspace", 0x00A0},
      {"A", 0x0041},
      {"a", 0x0061},
      {"Z", 0x005A},
      {"z", 0x007A},
      {"AE", 0x00C6},
      {"AEsmall", 0xF7E6},
      {"afii10017", 0x0410},
      {"afii57636", 0x20AA},
      {"afii61352", 0x2116},
      {"dollaroldstyle", 0xF724},
      {"ff", 0xFB00},
      {"sfthyphen", 0x00AD},
      {"Delta", 0x2206},
      {"Omega", 0x2126},
      {"mu", 0x00B5},
      {"zukatakana", 0x30BA},
      {"whitediamondcontainingblacksmalldiamond", 0x25C8},
      {"wonmonospace", 0xFFE6},
      {"Lslashsmall", 0xF6F9},
      {"zerooldstyle", 0xF730},
      {"Asmall", 0xF761},
      {"Agravesmall", 0xF7E0},
      {"apple", 0xF8FF},
  };
  // ASSERT stops before a missing name would dereference map.end().
  for (const auto& c : cases) {
    auto it = map.find(c.name);
    ASSERT_NE(it, map.end()) << c.name;
    EXPECT_EQ(it->second, c.value) << c.name;
  }
}

TEST(GlyphUnicodeTable, AbsentNames) {
  const auto map = tableAsMap();
  // Multi-value entries of the list, the left bracket alone, case variants.
  for (const char* name : {"dalethatafpatah", "[", "EURO", "Space", "", "uni0041"}) {
    EXPECT_EQ(map.count(name), 0u) << name;
  }
  // rfind(prefix, 0) == 0 is a starts-with test, so no name of the "uniXXXX" form may be present;
  // only "union" and "universal" may begin with "uni".
  for (const auto& [name, value] : map) {
    if (name.rfind("uni", 0) == 0) {
      EXPECT_TRUE(name == "union" || name == "universal") << name;
    }
  }
}

TEST(GlyphUnicodeTable, OneByteNamesAreThePrintableNonLetters) {
  std::string oneByte;
  for (const GlyphUnicodeEntry& e : glyphUnicodeEntries()) {
    // Names are at least one byte long, so name[1] is in bounds and equals '\0' exactly for
    // one-byte names.
    if (e.name[1] == '\0') {
      if (std::isalpha(static_cast<unsigned char>(e.name[0]))) continue;
      // Each non-letter one-byte name must map to its own byte; for example "!" maps to 0x21.
      EXPECT_EQ(e.unicode, static_cast<unsigned char>(e.name[0])) << e.name;
      oneByte += e.name[0];
    }
  }
  std::string expected;
  for (char c = 0x21; c <= 0x7E; ++c) {
    // 94 printable bytes, minus 52 letters, minus '[' leaves 41.
    if (!std::isalpha(static_cast<unsigned char>(c)) && c != '[') expected += c;
  }
  // The table is in no meaningful order, so the collected bytes are sorted to match the ascending
  // expected string.
  std::sort(oneByte.begin(), oneByte.end());
  EXPECT_EQ(oneByte, expected);
  EXPECT_EQ(oneByte.size(), 41u);
}

TEST(GlyphUnicodeTable, StartUpHookLeavesTheTableAsItIs) {
  const char* first = glyphUnicodeTable[0].name;
  std::string before = first;
  // The hook is called twice to show that repeated calls leave the first entry and the terminator
  // unchanged.
  initGlyphUnicodeNames();
  initGlyphUnicodeNames();
  EXPECT_EQ(glyphUnicodeTable[0].name, first);
  EXPECT_EQ(before, first);
  EXPECT_EQ(glyphUnicodeTable[kGlyphUnicodeTableSize].name, nullptr);
}

}  // namespace
}  // namespace paxodor
