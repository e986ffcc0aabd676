/*
 * Tests build Type 0 font dictionaries through FontFixture and feed byte strings to nextChar
 * through metricsOf, or to unicodeOf for text. They check the CID, advance and vertical origin
 * that come back, and the Unicode result whether it is taken by code or by CID. They also cover
 * predefined CMaps and collection maps read from files set by reconfigure, and the messages a
 * Reports object catches when construction fails.
 */
#include "reader/content/cid_font.h"

#include <gtest/gtest.h>

#include "reader/config/cmap.h"
#include "reader/content/testing/pdf_font_test_support.h"

namespace paxodor {
namespace {

using testing::FontFixture;
using testing::Reports;
using testing::streamText;
using testing::unicodeOf;

struct Metrics {
  uint32_t code = 0;
  int used = 0;
  double dx = 0, dy = 0, ox = 0, oy = 0;
};

// Offers the whole string as available bytes and an eight-slot Unicode buffer whose output is
// thrown away; used holds nextChar's return, the number of bytes consumed.
Metrics metricsOf(PdfFont& font, const std::string& bytes) {
  Metrics m;
  uint32_t out[8];
  int count = 0;
  m.used =
      font.nextChar(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
                    m.code, out, 8, count, m.dx, m.dy, m.ox, m.oy);
  return m;
}

// Big-endian two-byte code, so 0x263A gives the bytes 0x26 0x3A, which Identity-H maps to the same
// CID.
std::string cid2(uint32_t cid) {
  return std::string{static_cast<char>(cid >> 8), static_cast<char>(cid & 0xFF)};
}

class CidFontTest : public FontFixture {
 protected:
  // A Type 0 font over Identity-H (or the encoding given) with descendant entries.
  std::unique_ptr<PdfFont> type0(const std::string& descendantEntries,
                                 const std::string& encoding = "/Identity-H",
                                 const std::string& fontEntries = "") {
    // descendantEntries go inside the CIDFontType2 descendant with an Adobe-Identity
    // CIDSystemInfo, and fontEntries go into the Type 0 dictionary itself.
    return font("<< /Subtype /Type0 /BaseFont /Test /Encoding " + encoding + " " + fontEntries +
                " /DescendantFonts [<< /Subtype /CIDFontType2 /CIDSystemInfo << /Registry "
                "(Adobe) /Ordering (Identity) /Supplement 0 >> " +
                descendantEntries + " >>] >>");
  }
};

// With /W [1 [500 600] 10 20 1000], CID 1 gets 500/1000 = 0.5, CID 2 gets 0.6 and CIDs 10..20 get
// 1.0. An uncovered CID such as 3 falls back to /DW, which is 1.0 when absent and 0.3 for /DW 300.
// A non-number inside a list is skipped without using a CID, so 600 still lands on CID 2.
TEST_F(CidFontTest, HorizontalWidths) {
  struct Case {
    const char* entries;
    uint32_t cid;
    double width;
  } cases[] = {
      {"/W [1 [500 600] 10 20 1000]", 1, 0.5},
      {"/W [1 [500 600] 10 20 1000]", 2, 0.6},
      {"/W [1 [500 600] 10 20 1000]", 15, 1.0},
      {"/W [1 [500 600] 10 20 1000]", 3, 1.0},
      {"/W [1 [500 600] 10 20 1000] /DW 300", 3, 0.3},
      {"/W [1 [500 600] 10 20 1000] /DW 300", 0, 0.3},
      {"/W [1 [500 /x 600]]", 2, 0.6},
      {"/W [20 [300] 1 [400]]", 1, 0.4},
      {"/W [20 [300] 1 [400]]", 20, 0.3},
      {"/DW 1000.0", 7, 1.0},
      {"/W [5 6]", 5, 1.0},
      // Huge ranges stay ranges: nothing is allocated per CID.
      {"/W [0 2147483647 250 -1 -1 700]", 65535, 0.25},
      {"/W [0 2147483647 250]", 0, 0.25},
  };
  for (const auto& c : cases) {
    auto f = type0(c.entries);
    ASSERT_TRUE(f->ok()) << c.entries;
    Metrics m = metricsOf(*f, cid2(c.cid));
    EXPECT_EQ(m.used, 2);
    EXPECT_EQ(m.code, c.cid);
    EXPECT_DOUBLE_EQ(m.dx, c.width) << c.entries << " cid " << c.cid;
    EXPECT_EQ(m.dy, 0);
  }
  Reports reports;
  auto f = type0("/W [5 6]");
  // The malformed pair /W [5 6] yields no ranges and exactly one format report.
  EXPECT_EQ(cid(f)->widths().size(), 0u);
  EXPECT_EQ(reports.formats.size(), 1u);
  // The valid 1 [500 /x 600] start survives as two entries, and the broken tail is reported.
  auto g = type0("/W [1 [500 /x 600] /y (z) 3 4 /w]");
  EXPECT_EQ(cid(g)->widths().size(), 2u);
  EXPECT_TRUE(reports.has("Bad widths array in Type 0 font"));
}

TEST_F(CidFontTest, VerticalMetrics) {
  auto f =
      type0("/DW 800 /DW2 [700 -950] /W2 [10 20 -900 400 800 30 [-500 100 200 /x 0 0 -600 1 2]]",
            "/Identity-V");
  ASSERT_TRUE(f->ok());
  EXPECT_EQ(f->writingMode(), 1);
  struct Case {
    uint32_t cid;
    double dy, ox, oy;
  } cases[] = {
      {15, -0.9, 0.4, 0.8}, {10, -0.9, 0.4, 0.8},     {21, -0.95, 0.4, 0.7},
      {30, -0.5, 0.1, 0.2}, {31, -0.6, 0.001, 0.002}, {32, -0.95, 0.4, 0.7},
  };
  for (const auto& c : cases) {
    Metrics m = metricsOf(*f, cid2(c.cid));
    EXPECT_EQ(m.dx, 0);
    EXPECT_DOUBLE_EQ(m.dy, c.dy) << c.cid;
    EXPECT_DOUBLE_EQ(m.ox, c.ox) << c.cid;
    EXPECT_DOUBLE_EQ(m.oy, c.oy) << c.cid;
  }
  // Without DW or DW2, dy is -1.0, ox is 0.5 (half the default width 1.0) and oy is 0.88.
  auto g = type0("", "/Identity-V");
  Metrics m = metricsOf(*g, cid2(3));
  EXPECT_DOUBLE_EQ(m.dy, -1.0);
  EXPECT_DOUBLE_EQ(m.ox, 0.5);
  EXPECT_DOUBLE_EQ(m.oy, 0.88);
}

TEST_F(CidFontTest, UnicodeByCodeOrByCid) {
  // Identity collection without ToUnicode: the CID itself.
  auto f = type0("");
  EXPECT_EQ(unicodeOf(*f, cid2(0x263A)), U"\u263A");
  EXPECT_FALSE(cid(f)->unicodeKeyedByCode());

  // A ToUnicode stream is keyed by the character code, here different from the CID.
  store.define(40, streamText("",
                              "/CIDInit /ProcSet findresource begin\n"
                              "1 begincodespacerange <00> <FF> endcodespacerange\n"
                              "1 begincidrange <41> <5A> 100 endcidrange\n"));
  store.define(41, streamText("",
                              "1 begincodespacerange <00> <FF> endcodespacerange\n"
                              "1 beginbfchar <41> <0078> endbfchar\n"));
  auto g = type0("", "40 0 R", "/ToUnicode 41 0 R");
  ASSERT_TRUE(g->ok());
  EXPECT_TRUE(cid(g)->unicodeKeyedByCode());
  int used = 0;
  // A yields x through code 0x41 even though its CID is 100, and it uses one byte.
  EXPECT_EQ(unicodeOf(*g, "A", &used), U"x");
  EXPECT_EQ(used, 1);
  EXPECT_EQ(metricsOf(*g, "A").code, 100u);
  // B is CID 101 with no ToUnicode entry for code 0x42, so it yields no text.
  EXPECT_EQ(unicodeOf(*g, "B"), U"");
}

// UniTest-H maps 0x3042..0x3044 to CIDs 842..844. The 845-line collection map sends those three
// CIDs to U+3042 and every other CID to 0.
TEST_F(CidFontTest, PredefinedCMapAndCollectionMap) {
  testing::TempDir files;
  files.write("UniTest-H",
              "/WMode 0 def 1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
              "1 begincidrange <3042> <3044> 842 endcidrange\n");
  std::string cidToUnicode;
  for (int cid = 0; cid < 845; ++cid) cidToUnicode += cid >= 842 ? "3042\n" : "0\n";
  const std::string map = files.write("Adobe-Japan1.cidToUnicode", cidToUnicode);
  // Points both the CMap directory and the cidToUnicode file of Adobe-Japan1 at the temporary
  // files.
  reconfigure("cMapDir Adobe-Japan1 " + files.path().string() + "\ncidToUnicode Adobe-Japan1 " + map + "\n");
  auto f = font(
      "<< /Subtype /Type0 /BaseFont /MS-Mincho /Encoding /UniTest-H /DescendantFonts [<< "
      "/Subtype /CIDFontType0 /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >> >>] >>");
  ASSERT_TRUE(f->ok());
  EXPECT_EQ(f->kind(), kFontCidType0);
  EXPECT_EQ(cid(f)->collection()->compareCString("Adobe-Japan1"), 0);
  EXPECT_EQ(metricsOf(*f, "\x30\x43").code, 843u);
  EXPECT_EQ(unicodeOf(*f, "\x30\x42"), U"\u3042");

  // Only Adobe-Japan1 is configured, so the Korea1 font draws the unknown-collection message.
  Reports reports;
  auto g = font(
      "<< /Subtype /Type0 /Encoding /UniTest-H /DescendantFonts [<< /Subtype /CIDFontType0 "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Korea1) >> >>] >>");
  EXPECT_TRUE(reports.has("Unknown character collection '{0:t}'"));
  EXPECT_FALSE(g->ok());  // no CMap of that name for the collection
}

TEST_F(CidFontTest, RemappingLeavesOtherFontsOfTheCollectionAlone) {
  testing::TempDir files;
  // Line i of the collection file is CID i, so CID 1 is U+0041 and CID 2 is U+0042. The remap
  // table sends U+0041 to U+0061.
  const std::string collection = files.write("japan1", "0\n0041\n0042\n");
  const std::string remap = files.write("remap", "0041 0061\n");
  reconfigure("cidToUnicode Adobe-Japan1 " + collection + "\nunicodeToUnicode Remapped " + remap +
              "\n");
  auto fontNamed = [&](const char* name) {
    return font(std::string("<< /Subtype /Type0 /BaseFont /") + name +
                " /Encoding /Identity-H /DescendantFonts [<< /Subtype /CIDFontType0 "
                "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >> >>] >>");
  };
  auto plain = fontNamed("Plain");
  auto remapped = fontNamed("XRemappedX");
  auto later = fontNamed("Later");
  // Plain is built before XRemappedX and Later after it; both keep the unremapped A, so the remap
  // does not alter the shared collection table.
  ASSERT_TRUE(plain->ok() && remapped->ok() && later->ok());
  EXPECT_EQ(unicodeOf(*remapped, cid2(1)), U"a");
  EXPECT_EQ(unicodeOf(*remapped, cid2(2)), U"B");  // not covered: kept
  EXPECT_EQ(unicodeOf(*plain, cid2(1)), U"A");
  EXPECT_EQ(unicodeOf(*later, cid2(1)), U"A");
}

TEST_F(CidFontTest, ConstructionFailures) {
  struct Case {
    const char* dict;
    const char* report;
  } cases[] = {
      {"<< /Subtype /Type0 /Encoding /Identity-H >>",
       "Missing or empty DescendantFonts entry in Type 0 font"},
      {"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [] >>",
       "Missing or empty DescendantFonts entry in Type 0 font"},
      {"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [5] >>",
       "Bad descendant font in Type 0 font"},
      {"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /Subtype /CIDFontType2 >>] "
       ">>",
       "Missing CIDSystemInfo dictionary in Type 0 descendant font"},
      {"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /Subtype /CIDFontType2 "
       "/CIDSystemInfo << /Registry /Adobe /Ordering (Identity) >> >>] >>",
       "Invalid CIDSystemInfo dictionary in Type 0 descendant font"},
      {"<< /Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType2 /CIDSystemInfo << "
       "/Registry (Adobe) /Ordering (Identity) >> >>] >>",
       "Missing Encoding entry in Type 0 font"},
      // A descendant that names the Type 0 font itself is read once, not followed.
      {"8 0 R", "Missing CIDSystemInfo dictionary in Type 0 descendant font"},
  };
  store.define(8, "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [8 0 R] >>");
  for (const auto& c : cases) {
    Reports reports;
    PdfObject dict = store.parse(c.dict);
    // The CidFont is built straight from the parsed dictionary with no name, the CidType2 kind and
    // an empty embedded-file reference.
    CidFont f(&store, "F1", 1, 0, nullptr, kFontCidType2, PdfFontRef{}, dict.dict());
    EXPECT_FALSE(f.ok()) << c.dict;
    EXPECT_TRUE(reports.has(c.report)) << c.dict;
  }
}

TEST_F(CidFontTest, CidToGidMap) {
  // The stream is read as big-endian pairs, 00 05 giving 5 and 01 00 giving 0x100; the odd
  // trailing 07 is dropped.
  store.define(50, streamText("", std::string("\x00\x05\x01\x00\x07", 5)));
  auto f = type0("/CIDToGIDMap 50 0 R");
  ASSERT_TRUE(f->ok());
  EXPECT_EQ(cid(f)->cidToGid(), (std::vector<uint32_t>{5, 0x100}));
  EXPECT_TRUE(cid(type0("/CIDToGIDMap /Identity"))->cidToGid().empty());
  Reports reports;
  // An integer CIDToGIDMap is reported, yet the font stays usable with an empty map.
  auto g = type0("/CIDToGIDMap 7");
  EXPECT_TRUE(g->ok());
  EXPECT_TRUE(reports.has("Invalid CIDToGIDMap entry in CID font"));
}

}  // namespace
}  // namespace paxodor
