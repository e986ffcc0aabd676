/*
 * Checks the constant font tables against known rows: CMap names with their orderings and PDF
 * levels, the CJK rows and their shared GB1 defaults, the CID orderings with their supplements,
 * the three built-in encoding records, and the exact-match core name check. The tables are read by
 * position through the span accessors, so reordering a table's rows breaks these tests.
 */
#include "writer/fonts/pw_font_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace paxodor {
namespace {

// Linear search by exact, case-sensitive name; it returns nullptr when no row matches, which the
// lowercase "h" lookup relies on.
const PwCMapInfo* cmap(const char* name) {
  for (const PwCMapInfo& row : pw_cmap_table()) {
    if (std::strcmp(row.name, name) == 0) return &row;
  }
  return nullptr;
}

TEST(WriterFontTables, CMapRows) {
  ASSERT_EQ(pw_cmap_table().size(), 53u);
  const struct {
    const char* name;
    int ordering;
    int minimum;
  } cases[] = {
      {"GB-EUC-H", 0, 12},   {"GBK-EUC-H", 0, 13},        {"GBK2K-V", 0, 14},
      {"HKscs-B5-H", 1, 14}, {"UniCNS-UCS2-V", 1, 13},    {"H", 2, 12},
      {"V", 2, 12},          {"UniJIS-UCS2-HW-V", 2, 13}, {"KSCpc-EUC-H", 3, 12},
      {"Identity-H", 4, 12}, {"Identity-V", 4, 12},
  };
  for (const auto& c : cases) {
    const PwCMapInfo* row = cmap(c.name);
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_EQ(row->cidOrdering, c.ordering) << c.name;
    EXPECT_EQ(row->minCompatibility, c.minimum) << c.name;
  }
  EXPECT_EQ(cmap("h"), nullptr);
  // GB1 rows first, Identity last, orderings never decreasing.
  int last = 0;
  for (const PwCMapInfo& row : pw_cmap_table()) {
    EXPECT_GE(row.cidOrdering, last) << row.name;
    last = row.cidOrdering;
  }
  EXPECT_STREQ(pw_cmap_table().front().name, "GB-EUC-H");
  EXPECT_STREQ(pw_cmap_table().back().name, "Identity-V");
}

TEST(WriterFontTables, CjkFontsAndOrderings) {
  ASSERT_EQ(pw_cjk_fonts().size(), 13u);
  EXPECT_STREQ(pw_cjk_fonts()[0].name, "HeiseiKakuGo-W5");
  EXPECT_EQ(pw_cjk_fonts()[3].bbox[1], -148);
  EXPECT_EQ(pw_cjk_fonts()[1].flags, 0x6);
  // Rows 6 to 12 are STSong-Light and the six escaped names, all given the GB1 defaults.
  for (size_t i = 6; i < 13; ++i) {
    const PwCidFontRow& row = pw_cjk_fonts()[i];
    EXPECT_EQ(row.cidOrdering, 0);
    EXPECT_EQ(row.stemV, 91);
    EXPECT_EQ(row.bbox[0], -250);
  }
  const struct {
    const char* name;
    int supplement;
  } orderings[] = {{"GB1", 0}, {"CNS1", 1}, {"Japan1", 2}, {"Korea1", 1}, {"Identity", 0}};
  ASSERT_EQ(pw_cid_orderings().size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_STREQ(pw_cid_orderings()[i].name, orderings[i].name);
    EXPECT_EQ(pw_cid_orderings()[i].supplement, orderings[i].supplement);
  }
}

TEST(WriterFontTables, BuiltinEncodingRecords) {
  const struct {
    const char* keyword;
    const char* pdfName;
  } slots[] = {{"winansi", "WinAnsiEncoding"}, {"macroman", "MacRomanEncoding"}, {"ebcdic", ""}};
  for (int slot = 0; slot < 3; ++slot) {
    const PwEncoding* e = pw_builtin_encoding(slot);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->keyword, slots[slot].keyword);
    EXPECT_EQ(e->pdfName, slots[slot].pdfName);
    EXPECT_TRUE(e->hasUnicode);
  }
  // Only slots 0 to 2 exist; slot 3 gives nullptr.
  EXPECT_EQ(pw_builtin_encoding(3), nullptr);
  const PwEncoding& win = *pw_builtin_encoding(0);
  EXPECT_EQ(win.glyphNames[0x27], "quotesingle");
  EXPECT_EQ(win.glyphNames[0x80], "Euro");
  // A code with no glyph name reads as an empty string, in winansi as in ebcdic.
  EXPECT_EQ(win.glyphNames[0x1F], "");
  const PwEncoding& ebcdic = *pw_builtin_encoding(2);
  EXPECT_EQ(ebcdic.glyphNames[0x60], "minus");
  EXPECT_EQ(ebcdic.glyphNames[0xC1], "A");
  EXPECT_EQ(ebcdic.glyphNames[0x3F], "");
  EXPECT_EQ(ebcdic.glyphNames[0xFF], "");
  EXPECT_TRUE(pw_is_core_font_name("ZapfDingbats"));
  // The name match is case-sensitive.
  EXPECT_FALSE(pw_is_core_font_name("zapfdingbats"));
  EXPECT_FALSE(pw_is_core_font_name(""));
}

}  // namespace
}  // namespace paxodor
