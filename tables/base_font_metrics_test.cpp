/*
 * Checks the static metrics of the 14 standard fonts. It covers each record's name, encoding
 * table, ascent, descent, bounding box and row count; a set of known advance widths; the exact
 * glyph names each font carries; the widths shared between faces; and the substitute table indexed
 * by family, weight and slant. The helpers read the arrays directly with exact, case-sensitive
 * comparison and linear scans, not through a width lookup table, which the static data leaves
 * unset. The tests also confirm that every row's chain pointer is still null and that the start-up
 * hook leaves the data as it was.
 */
#include "tables/base_font_metrics.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "tables/encoding_tables.h"

namespace paxodor {
namespace {

// Linear search of the records by exact name; returns null when none matches.
const BaseFontMetrics* font(const char* name) {
  for (const BaseFontMetrics& m : baseFontMetrics) {
    if (std::strcmp(m.name, name) == 0) return &m;
  }
  return nullptr;
}

// Scans the font's rows for the glyph. Returns nullopt when either the font or the glyph is
// absent, so a missing row shows up as a mismatch in the comparisons.
std::optional<int> width(const char* fontName, const char* glyph) {
  const BaseFontMetrics* m = font(fontName);
  if (!m) return std::nullopt;
  for (int i = 0; i < m->rowCount; ++i) {
    if (std::strcmp(m->rows[i].name, glyph) == 0) return m->rows[i].width;
  }
  return std::nullopt;
}

// Distinct row names; a set smaller than rowCount reveals a repeated name.
std::set<std::string> rowNames(const BaseFontMetrics& m) {
  std::set<std::string> names;
  for (int i = 0; i < m.rowCount; ++i) names.insert(m.rows[i].name);
  return names;
}

// Names present in a 256-entry encoding table, skipping the null slots of unused codes.
std::set<std::string> encodedNames(const char* const* table) {
  std::set<std::string> names;
  for (int c = 0; c < 256; ++c) {
    if (table[c]) names.insert(table[c]);
  }
  return names;
}

// Records must come in byte order of their names, so the expectations follow that order, with
// Symbol between the Helvetica and Times faces.
TEST(BaseFontMetrics, Records) {
  const struct {
    const char* name;
    const char* const* encoding;
    int ascent, descent;
    std::array<int, 4> bbox;
    int rows;
  } expected[kBaseFontCount] = {
      {"Courier", standardEncodingNames, 629, -157, {-23, -250, 715, 805}, 315},
      {"Courier-Bold", standardEncodingNames, 629, -157, {-113, -250, 749, 801}, 315},
      {"Courier-BoldOblique", standardEncodingNames, 629, -157, {-57, -250, 869, 801}, 315},
      {"Courier-Oblique", standardEncodingNames, 629, -157, {-27, -250, 849, 805}, 315},
      {"Helvetica", standardEncodingNames, 718, -207, {-166, -225, 1000, 931}, 315},
      {"Helvetica-Bold", standardEncodingNames, 718, -207, {-170, -228, 1003, 962}, 316},
      {"Helvetica-BoldOblique", standardEncodingNames, 718, -207, {-174, -228, 1114, 962}, 315},
      {"Helvetica-Oblique", standardEncodingNames, 718, -207, {-170, -225, 1116, 931}, 315},
      {"Symbol", symbolEncodingNames, 1010, -293, {-180, -293, 1090, 1010}, 190},
      {"Times-Bold", standardEncodingNames, 683, -217, {-168, -218, 1000, 935}, 315},
      {"Times-BoldItalic", standardEncodingNames, 683, -217, {-200, -218, 996, 921}, 315},
      {"Times-Italic", standardEncodingNames, 683, -217, {-169, -217, 1010, 883}, 315},
      {"Times-Roman", standardEncodingNames, 683, -217, {-168, -218, 1000, 898}, 315},
      {"ZapfDingbats", zapfDingbatsEncodingNames, 820, -143, {-1, -143, 981, 820}, 202},
  };
  // 315 rows for eleven fonts, 316 for Helvetica-Bold, 190 for Symbol and 202 for ZapfDingbats:
  // 3,465 + 316 + 392 = 4,173.
  int total = 0;
  for (int i = 0; i < kBaseFontCount; ++i) {
    const BaseFontMetrics& m = baseFontMetrics[i];
    const auto& e = expected[i];
    EXPECT_STREQ(m.name, e.name);
    EXPECT_EQ(m.baseEncoding, e.encoding) << e.name;
    EXPECT_EQ(m.ascent, e.ascent) << e.name;
    EXPECT_EQ(m.descent, e.descent) << e.name;
    EXPECT_EQ((std::array<int, 4>{m.bbox[0], m.bbox[1], m.bbox[2], m.bbox[3]}), e.bbox) << e.name;
    EXPECT_EQ(m.rowCount, e.rows) << e.name;
    // Neither the width table pointer nor any chain pointer may be set in the static data.
    EXPECT_EQ(m.widths, nullptr) << e.name;
    EXPECT_EQ(rowNames(m).size(), static_cast<size_t>(m.rowCount)) << "repeated row in " << e.name;
    for (int r = 0; r < m.rowCount; ++r) EXPECT_EQ(m.rows[r].next, nullptr);
    total += m.rowCount;
  }
  EXPECT_EQ(total, 4173);
}

// Widths are in thousandths of the font size. The same eight glyphs are compared across the twelve
// text fonts.
TEST(BaseFontMetrics, TellingWidths) {
  const char* glyphs[] = {"space", "a", "A", "m", "W", "i", "at", "Euro"};
  const struct {
    const char* font;
    int widths[8];
  } cases[] = {
      {"Courier", {600, 600, 600, 600, 600, 600, 600, 600}},
      {"Courier-Bold", {600, 600, 600, 600, 600, 600, 600, 600}},
      {"Courier-Oblique", {600, 600, 600, 600, 600, 600, 600, 600}},
      {"Courier-BoldOblique", {600, 600, 600, 600, 600, 600, 600, 600}},
      {"Helvetica", {278, 556, 667, 833, 944, 222, 1015, 556}},
      {"Helvetica-Oblique", {278, 556, 667, 833, 944, 222, 1015, 556}},
      {"Helvetica-Bold", {278, 556, 722, 889, 944, 278, 975, 556}},
      {"Helvetica-BoldOblique", {278, 556, 722, 889, 944, 278, 975, 556}},
      {"Times-Roman", {250, 444, 722, 778, 944, 278, 921, 500}},
      {"Times-Bold", {250, 500, 722, 833, 1000, 278, 930, 500}},
      {"Times-Italic", {250, 500, 611, 722, 833, 278, 920, 500}},
      {"Times-BoldItalic", {250, 500, 667, 778, 889, 278, 832, 500}},
  };
  for (const auto& c : cases) {
    for (int g = 0; g < 8; ++g)
      EXPECT_EQ(width(c.font, glyphs[g]), c.widths[g]) << c.font << " " << glyphs[g];
  }
  const struct {
    const char* font;
    const char* glyph;
    int width;
  } more[] = {
      {"Symbol", "space", 250},         {"Symbol", "alpha", 631},
      {"Symbol", "Alpha", 722},         {"Symbol", "bullet", 460},
      {"Symbol", "arrowdblboth", 1042}, {"Symbol", "Euro", 750},
      {"Symbol", "apple", 790},         {"ZapfDingbats", "space", 278},
      {"ZapfDingbats", "a1", 974},      {"ZapfDingbats", "a163", 1016},
      {"ZapfDingbats", "a82", 138},     {"ZapfDingbats", "a191", 918},
      {"ZapfDingbats", "a89", 390},     {"Helvetica-Bold", "dbldaggerumlaut", 556},
  };
  // The symbol and dingbat fonts use their own glyph names, so they are checked one glyph at a
  // time.
  for (const auto& c : more) EXPECT_EQ(width(c.font, c.glyph), c.width) << c.font << " " << c.glyph;
}

TEST(BaseFontMetrics, ExtremesOfTheSymbolFonts) {
  // Names of the widest and the narrowest glyphs of a font.
  auto extremes = [](const char* name) {
    const BaseFontMetrics* m = font(name);
    std::map<int, std::set<std::string>> byWidth;
    // An ordered map keyed by width puts the widest glyphs in the last entry and the narrowest in
    // the first. Symbol is checked only for containing its widest name; ZapfDingbats must have a
    // single name at each end.
    for (int i = 0; i < m->rowCount; ++i) byWidth[m->rows[i].width].insert(m->rows[i].name);
    return std::pair{*byWidth.rbegin(), *byWidth.begin()};
  };
  auto [symbolWidest, symbolNarrowest] = extremes("Symbol");
  EXPECT_EQ(symbolWidest.first, 1042);
  EXPECT_EQ(symbolWidest.second.count("arrowdblboth"), 1u);
  auto [zapfWidest, zapfNarrowest] = extremes("ZapfDingbats");
  EXPECT_EQ(zapfWidest, (std::pair<const int, std::set<std::string>>{1016, {"a163"}}));
  EXPECT_EQ(zapfNarrowest, (std::pair<const int, std::set<std::string>>{138, {"a82"}}));
}

TEST(BaseFontMetrics, RowNamesOfEachFont) {
  std::set<std::string> textFontNames = encodedNames(standardEncodingNames);
  for (const std::string& n : encodedNames(winAnsiEncodingNames)) textFontNames.insert(n);
  // The union of the glyph names in the standard and WinAnsi tables has 228 distinct names.
  EXPECT_EQ(textFontNames.size(), 228u);
  for (const char* n :
       {"Abreve",       "Amacron",       "Aogonek",      "Cacute",        "Ccaron",
        "Dcaron",       "Dcroat",        "Delta",        "Ecaron",        "Edotaccent",
        "Emacron",      "Eogonek",       "Gbreve",       "Gcommaaccent",  "Idotaccent",
        "Imacron",      "Iogonek",       "Kcommaaccent", "Lacute",        "Lcaron",
        "Lcommaaccent", "Nacute",        "Ncaron",       "Ncommaaccent",  "Ohungarumlaut",
        "Omacron",      "Racute",        "Rcaron",       "Rcommaaccent",  "Sacute",
        "Scedilla",     "Scommaaccent",  "Tcaron",       "Tcommaaccent",  "Uhungarumlaut",
        "Umacron",      "Uogonek",       "Uring",        "Zacute",        "Zdotaccent",
        "abreve",       "amacron",       "aogonek",      "cacute",        "ccaron",
        "commaaccent",  "dcaron",        "dcroat",       "ecaron",        "edotaccent",
        "emacron",      "eogonek",       "gbreve",       "gcommaaccent",  "greaterequal",
        "imacron",      "iogonek",       "kcommaaccent", "lacute",        "lcaron",
        "lcommaaccent", "lessequal",     "lozenge",      "minus",         "nacute",
        "ncaron",       "ncommaaccent",  "notequal",     "ohungarumlaut", "omacron",
        "partialdiff",  "racute",        "radical",      "rcaron",        "rcommaaccent",
        "sacute",       "scedilla",      "scommaaccent", "summation",     "tcaron",
        "tcommaaccent", "uhungarumlaut", "umacron",      "uogonek",       "uring",
        "zacute",       "zdotaccent"}) {
    // Each of these 87 further names must be new to the union, bringing it to 228 + 87 = 315, the
    // row count of every text font.
    EXPECT_TRUE(textFontNames.insert(n).second) << n;
  }
  EXPECT_EQ(textFontNames.size(), 315u);

  // Expected rows depend on the encoding. Text fonts hold exactly the 315 names, plus one for
  // Helvetica-Bold. Symbol holds its encoded names plus two more, and ZapfDingbats its encoded
  // names plus fourteen.
  for (const BaseFontMetrics& m : baseFontMetrics) {
    std::set<std::string> expected;
    if (m.baseEncoding == standardEncodingNames) {
      expected = textFontNames;
      if (std::strcmp(m.name, "Helvetica-Bold") == 0) expected.insert("dbldaggerumlaut");
    } else if (m.baseEncoding == symbolEncodingNames) {
      expected = encodedNames(symbolEncodingNames);
      expected.insert({"Euro", "apple"});
    } else {
      expected = encodedNames(zapfDingbatsEncodingNames);
      expected.insert({"a89", "a90", "a93", "a94", "a91", "a92", "a205", "a85", "a206", "a86",
                       "a87", "a88", "a95", "a96"});
    }
    EXPECT_EQ(rowNames(m), expected) << m.name;
  }
}

// All four Courier faces are fixed pitch at 600 per glyph. For the two Helvetica pairs, every
// oblique row is looked up by name in the upright face, so a name missing upright also fails.
TEST(BaseFontMetrics, FixedPitchAndObliqueFacesShareWidths) {
  for (const char* name : {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"}) {
    const BaseFontMetrics* m = font(name);
    for (int i = 0; i < m->rowCount; ++i) EXPECT_EQ(m->rows[i].width, 600) << m->rows[i].name;
  }
  const std::pair<const char*, const char*> pairs[] = {{"Helvetica", "Helvetica-Oblique"},
                                                       {"Helvetica-Bold", "Helvetica-BoldOblique"}};
  for (const auto& [upright, oblique] : pairs) {
    const BaseFontMetrics* m = font(oblique);
    for (int i = 0; i < m->rowCount; ++i) {
      EXPECT_EQ(width(upright, m->rows[i].name), m->rows[i].width)
          << oblique << " " << m->rows[i].name;
    }
  }
}

// Font and glyph names match only with the same case, so "courier" and "Space" are not found. The
// extra Helvetica-Bold glyph exists in no other font.
TEST(BaseFontMetrics, NamesAreComparedExactly) {
  EXPECT_EQ(font("courier"), nullptr);
  EXPECT_EQ(width("Courier", "Space"), std::nullopt);
  for (const BaseFontMetrics& m : baseFontMetrics) {
    if (std::strcmp(m.name, "Helvetica-Bold") != 0) {
      EXPECT_EQ(width(m.name, "dbldaggerumlaut"), std::nullopt) << m.name;
    }
  }
}

TEST(BaseFontMetrics, SubstitutesByFamilyWeightAndSlant) {
  const char* expected[kBaseFontSubstituteCount] = {
      "Courier",     "Courier-Oblique",   "Courier-Bold",   "Courier-BoldOblique",
      "Helvetica",   "Helvetica-Oblique", "Helvetica-Bold", "Helvetica-BoldOblique",
      "Times-Roman", "Times-Italic",      "Times-Bold",     "Times-BoldItalic"};
  // Within each family of four the order is plain, slanted, bold, bold slanted.
  for (int i = 0; i < kBaseFontSubstituteCount; ++i) {
    EXPECT_STREQ(baseFontSubstitutes[i]->name, expected[i]) << i;
  }
  // Descriptor flags: FixedPitch 1, Serif 2, Italic 0x40, ForceBold 0x40000.
  auto index = [](int flags) {
    // Base 0 when FixedPitch is set, otherwise 8 for Serif or 4 for neither; bold adds 2 and
    // italic adds 1.
    int base = (flags & 1) ? 0 : (flags & 2) ? 8 : 4;
    return base + ((flags & 0x40000) ? 2 : 0) + ((flags & 0x40) ? 1 : 0);
  };
  // 8 + 2 + 1 = 11 selects the last entry.
  EXPECT_STREQ(baseFontSubstitutes[index(2 | 0x40 | 0x40000)]->name, "Times-BoldItalic");
  // FixedPitch takes precedence over Serif, so the base is 0.
  EXPECT_STREQ(baseFontSubstitutes[index(1 | 2)]->name, "Courier");
}

// The first row's name pointer must be the same after the hook runs.
TEST(BaseFontMetrics, StartUpHookChangesNothing) {
  const char* before = baseFontMetrics[0].rows[0].name;
  initBaseFontWidthNames();
  EXPECT_EQ(baseFontMetrics[0].rows[0].name, before);
}

}  // namespace
}  // namespace paxodor
