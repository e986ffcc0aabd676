/*
 * Exercises SimpleFont by building fonts from dictionary text through the fixture's font() and
 * store, then checking the per-code glyph names, Unicode text and widths. The cases cover several
 * areas: metrics borrowed from standard fonts when no Widths are given, encodings assembled from a
 * base encoding plus Differences, encodings and names read from embedded Type 1 and CFF programs,
 * Widths arrays with MissingWidth fallback, Type 3 procedures and matrices, numeric glyph names,
 * and ToUnicode overriding names. Widths come out in text space, so a Widths entry of 700 reads
 * back as 0.7.
 */
#include "reader/content/simple_font.h"

#include <gtest/gtest.h>

#include "reader/config/to_unicode_map.h"
#include "reader/content/testing/font_test_support.h"
#include "reader/content/testing/pdf_font_test_support.h"

namespace paxodor {
namespace {

using testing::FontFixture;
using testing::Reports;
using testing::streamText;
using testing::unicodeOf;

class SimpleFontTest : public FontFixture {};

// The descriptor's Ascent of 900 is expected to be ignored: each case asserts the standard font's
// own ascent and descent, such as 0.718 for Helvetica.
TEST_F(SimpleFontTest, StandardFontsWithoutWidths) {
  struct Case {
    const char* name;
    double ascent, descent, widthA, widthSpace;
  } cases[] = {
      {"Helvetica", 0.718, -0.207, 0.667, 0.278},
      {"Arial,Bold", 0.718, -0.207, 0.722, 0.278},
      {"TimesNewRomanPSMT", 0.683, -0.217, 0.722, 0.25},
      {"Courier", 0.629, -0.157, 0.6, 0.6},
      // A space inside the name is dropped before the lookup.
      {"Times#20New#20Roman", 0.683, -0.217, 0.722, 0.25},
  };
  for (const auto& c : cases) {
    auto f = font(std::string("<< /Subtype /Type1 /BaseFont /") + c.name +
                  " /FontDescriptor << /Ascent 900 >> >>");
    ASSERT_TRUE(f->ok()) << c.name;
    SimpleFont* s = simple(f);
    EXPECT_DOUBLE_EQ(s->ascent(), c.ascent) << c.name;
    EXPECT_DOUBLE_EQ(s->descent(), c.descent) << c.name;
    EXPECT_DOUBLE_EQ(s->width('A'), c.widthA) << c.name;
    EXPECT_DOUBLE_EQ(s->width(' '), c.widthSpace) << c.name;
    EXPECT_TRUE(s->hasEncoding());
    EXPECT_EQ(unicodeOf(*s, "A"), U"A");
  }
}

// The flags are PDF descriptor bits: 2 is serif, so a font with no descriptor gets 2 and Times
// widths (A = 0.722). 1 is fixed pitch, giving Courier's 0.6. 262176 is 262144 (force bold) + 32
// with no serif bit, giving a bold sans face. 96 is 64 (italic) + 32. Every case still expects an
// ascent of 0.95.
TEST_F(SimpleFontTest, SubstitutionNeedsAnExactName) {
  // A subset prefix and a space-separated style do not match; the flags pick the widths.
  struct Case {
    const char* dict;
    double widthA;
    uint32_t flags;
  } cases[] = {
      {"<< /Subtype /Type1 /BaseFont /ABCDEF+Helvetica >>", 0.722, 2},  // Times-Roman
      {"<< /Subtype /Type1 /BaseFont /Arial#20Bold >>", 0.722, 2},
      {"<< /Subtype /Type1 /BaseFont /Unknown /FontDescriptor << /Flags 1 >> >>", 0.6, 1},
      {"<< /Subtype /Type1 /BaseFont /Unknown /FontDescriptor << /Flags 262176 >> >>", 0.722,
       262176},  // sans serif bold: Helvetica-Bold
      {"<< /Subtype /Type1 /FontDescriptor << /Flags 96 >> >>", 0.667, 96},
  };
  for (const auto& c : cases) {
    auto f = font(c.dict);
    ASSERT_TRUE(f->ok()) << c.dict;
    EXPECT_DOUBLE_EQ(simple(f)->width('A'), c.widthA) << c.dict;
    EXPECT_EQ(f->flags(), c.flags) << c.dict;
    EXPECT_DOUBLE_EQ(f->ascent(), 0.95) << c.dict;
  }
}

// The Differences array mixes valid runs with codes of 300, -5 and 2147483647. Entries that fall
// outside 0..255 must not land in the table; code 0 staying null shows the run after INT_MAX did
// not wrap around. The string (x) is reported rather than read as a name.
TEST_F(SimpleFontTest, EncodingsAndDifferences) {
  Reports reports;
  auto f = font(
      "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding /MacRomanEncoding "
      "/Differences [32 /space /a 300 /b /c (x) -5 /d 2147483647 /e /f 65 /eacute /uni20AC] >> >>");
  SimpleFont* s = simple(f);
  EXPECT_STREQ(s->glyphName(32), "space");
  EXPECT_STREQ(s->glyphName(33), "a");
  EXPECT_STREQ(s->glyphName(0xA5), "bullet");  // from MacRoman
  EXPECT_EQ(s->glyphName(0), nullptr);
  EXPECT_STREQ(s->glyphName(65), "eacute");
  EXPECT_STREQ(s->glyphName(66), "uni20AC");
  EXPECT_TRUE(s->usesMacRoman());
  EXPECT_TRUE(reports.has("Wrong type in font encoding resource differences ({0:s})"));
  EXPECT_EQ(unicodeOf(*s, "!"), U"a");
  EXPECT_EQ(unicodeOf(*s, "A"), U"\u00E9");
  EXPECT_EQ(unicodeOf(*s, "B"), U"\u20AC");
  EXPECT_DOUBLE_EQ(s->width(33), 0.556);  // the width of "a" in Helvetica
  // Code 0 has no glyph name, so there is no built-in width to borrow and it stays 0.
  EXPECT_DOUBLE_EQ(s->width(0), 0);

  // These cases fix the default base encoding. TrueType falls back to WinAnsi (0x80 is Euro) even
  // with the symbolic flag 4. Type 1 falls back to Standard, where 0x80 is unused. Symbol uses its
  // own encoding, and MacExpert is used when named.
  struct Case {
    const char* dict;
    uint8_t code;
    const char* name;
  } cases[] = {
      {"<< /Subtype /TrueType /BaseFont /Foo >>", 0x80, "Euro"},  // WinAnsi
      {"<< /Subtype /TrueType /BaseFont /Foo /FontDescriptor << /Flags 4 >> >>", 0x80, "Euro"},
      {"<< /Subtype /Type1 /BaseFont /Foo >>", 0x80, nullptr},  // Standard
      {"<< /Subtype /Type1 /BaseFont /Foo /Encoding /WinAnsiEncoding >>", 0x80, "Euro"},
      {"<< /Subtype /Type1 /BaseFont /Symbol >>", 0x61, "alpha"},
      {"<< /Subtype /Type1 /BaseFont /Foo /Encoding /MacExpertEncoding >>", 0x61, "Asmall"},
  };
  for (const auto& c : cases) {
    auto g = font(c.dict);
    if (c.name)
      EXPECT_STREQ(simple(g)->glyphName(c.code), c.name) << c.dict;
    else
      EXPECT_EQ(simple(g)->glyphName(c.code), nullptr) << c.dict;
  }
}

// The embedded program's FontName wins over both BaseFont and the descriptor's /Other. Its
// encoding becomes the base the Differences apply to, so code 67 is null here rather than the
// Standard "C".
TEST_F(SimpleFontTest, EmbeddedProgramsGiveNameAndEncoding) {
  store.define(10, streamText("",
                              "%!PS-AdobeFont-1.0: Sample 001\n12 dict begin\n"
                              "/FontName /XYZABC+Sample def\n/Encoding 256 array\n"
                              "dup 65 /Q put\nreadonly def\ncurrentdict end\n"));
  auto f = font(
      "<< /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor << /FontName /Other "
      "/FontFile 10 0 R >> /Encoding << /Differences [66 /R] >> >>");
  SimpleFont* s = simple(f);
  EXPECT_EQ(f->kind(), kFontType1);
  EXPECT_EQ(f->embeddedName()->compareCString("XYZABC+Sample"), 0);
  EXPECT_STREQ(s->glyphName(65), "Q");
  EXPECT_STREQ(s->glyphName(66), "R");
  EXPECT_EQ(s->glyphName(67), nullptr);
  EXPECT_EQ(unicodeOf(*s, "A"), U"Q");
  // Code 65 is named Q by the program, and 0.778 is Helvetica's width for Q: widths are found by
  // glyph name, not by code.
  EXPECT_DOUBLE_EQ(s->width(65), 0.778);  // the built-in widths still serve

  // A CFF program's encoding, the Standard encoding filling its gaps.
  testing::CffBuilder cff;
  // The stream's /Subtype /Type1C is what marks the FontFile3 program as CFF, giving kFontType1C.
  store.define(11, streamText("/Subtype /Type1C", cff.build()));
  auto g = font("<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor << /FontFile3 11 0 R >> >>");
  EXPECT_EQ(g->kind(), kFontType1C);
  EXPECT_EQ(g->embeddedName()->compareCString("TestFont"), 0);
  EXPECT_STREQ(simple(g)->glyphName(0x41), "A");
  EXPECT_STREQ(simple(g)->glyphName(0x61), "a");
}

// Codes below FirstChar, or within the range but past the array's end, take MissingWidth 100
// (0.1). Fixed pitch is derived from the widths, since Flags 32 lacks the fixed-pitch bit. Widths
// of 600 and 600.000001 count as equal, a non-number is skipped, and an out-of-range FirstChar of
// 300 puts the first width at code 0. With FirstChar 250, widths past code 255 are dropped, so
// code 255 gets the sixth width, 6 (0.006).
TEST_F(SimpleFontTest, WidthsArray) {
  struct Case {
    const char* entries;
    int code;
    double width;
    bool fixedPitch;
  } cases[] = {
      {"/FirstChar 65 /LastChar 90 /Widths [500 600 700]", 67, 0.7, false},
      {"/FirstChar 65 /LastChar 90 /Widths [500 600 700]", 68, 0.1, false},
      {"/FirstChar 65 /LastChar 90 /Widths [500 600 700]", 64, 0.1, false},
      {"/FirstChar 65 /LastChar 67 /Widths [600 600.000001 600]", 66, 0.6000000010, true},
      {"/FirstChar 65 /LastChar 66 /Widths [600 /x]", 66, 0.1, true},
      {"/FirstChar 300 /LastChar -4 /Widths [250]", 0, 0.25, true},
      {"/FirstChar 250 /LastChar 255 /Widths [1 2 3 4 5 6 7 8 9]", 255, 0.006, false},
  };
  for (const auto& c : cases) {
    auto f = font(std::string("<< /Subtype /TrueType /BaseFont /Helvetica "
                              "/FontDescriptor << /MissingWidth 100 /Flags 32 >> ") +
                  c.entries + " >>");
    EXPECT_NEAR(simple(f)->width(c.code), c.width, 1e-9) << c.entries;
    EXPECT_EQ((f->flags() & kFontFlagFixedPitch) != 0, c.fixedPitch) << c.entries;
  }
}

// Type 3 widths go through the FontMatrix, so 500 × 0.002 = 1.0. The non-numeric fourth
// bounding-box entry reads as 0. Codes without a CharProcs entry yield a null procedure.
TEST_F(SimpleFontTest, Type3Font) {
  store.define(20, streamText("", "0 0 d0"));
  Reports reports;
  auto f = font(
      "<< /Subtype /Type3 /FontMatrix [0.002 0 0 0.002 0 0] /FontBBox [0 -100 500 (x)] "
      "/FirstChar 65 /LastChar 65 /Widths [500] /Encoding << /Differences [65 /g1] >> "
      "/CharProcs << /g1 20 0 R >> /Resources << /Font << >> >> >>");
  SimpleFont* s = simple(f);
  EXPECT_DOUBLE_EQ(s->width(65), 1.0);
  EXPECT_DOUBLE_EQ(s->fontMatrix()[0], 0.002);
  EXPECT_DOUBLE_EQ(s->boundingBox()[1], -100);
  EXPECT_DOUBLE_EQ(s->boundingBox()[3], 0);
  PdfObject proc;
  EXPECT_TRUE(s->glyphProcedure(65, &proc)->isStream());
  EXPECT_TRUE(s->glyphProcedure(66, &proc)->isNull());
  EXPECT_TRUE(s->glyphProcedure(999, &proc)->isNull());
  EXPECT_NE(s->resourceDict(), nullptr);
  EXPECT_FALSE(reports.has("Missing or invalid CharProcs dictionary in Type 3 font"));

  // A CharProcs value that is not a dictionary is reported but leaves the font usable, with no
  // procedures and no resources.
  auto g = font("<< /Subtype /Type3 /CharProcs 5 >>");
  EXPECT_TRUE(g->ok());
  EXPECT_TRUE(reports.has("Missing or invalid CharProcs dictionary in Type 3 font"));
  EXPECT_TRUE(simple(g)->glyphProcedure(65, &proc)->isNull());
  EXPECT_EQ(simple(g)->resourceDict(), nullptr);
}

// The cases show that the radix of numeric names depends on the whole encoding. Alone, g12 is
// decimal 12 (U+000C). Beside Cb1 it reads as hex (U+0012), and Cb1 itself gives U+00B1. The uni
// prefix yields U+20AC even with a trailing x. Values beyond Unicode (glyph99999, uniFFFFF) and
// unknown names yield no text.
TEST_F(SimpleFontTest, NumericGlyphNames) {
  struct Case {
    const char* differences;
    uint8_t code;
    std::u32string text;
  } cases[] = {
      {"65 /Cb1 /g12", 65, U"\u00B1"},
      {"65 /Cb1 /g12", 66, U"\u0012"},
      {"65 /g12", 65, U"\u000C"},
      {"65 /uni20AC /g12", 65, U"\u20AC"},
      {"65 /Cb1 /uni20ACx", 66, U"\u20AC"},
      {"65 /12 /g12", 65, U"\u000C"},
      {"65 /ab12 /g12", 65, U"\u000C"},
      {"65 /glyph99999", 65, U""},
      {"65 /uniFFFFF", 65, U""},
      {"65 /.notdef /zzz", 65, U""},
  };
  for (const auto& c : cases) {
    auto f = font(std::string("<< /Subtype /Type1 /BaseFont /Foo /Encoding << /Differences [") +
                  c.differences + "] >> >>");
    EXPECT_EQ(unicodeOf(*f, std::string(1, static_cast<char>(c.code))), c.text) << c.differences;
  }
}

// The CMap maps 0x41 to two code points and 0x7F to one. Codes it lacks fall back to the glyph
// name, so B still yields "B".
TEST_F(SimpleFontTest, ToUnicodeOverridesNames) {
  store.define(30, streamText("",
                              "begincmap\n1 begincodespacerange <00> <FF> endcodespacerange\n"
                              "2 beginbfchar\n<41> <00660069>\n<7F> <263A>\nendbfchar\n"
                              "endcmap\n"));
  auto f = font("<< /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 30 0 R >>");
  EXPECT_EQ(unicodeOf(*f, "A"), U"fi");
  EXPECT_EQ(unicodeOf(*f, "\x7F"), U"\u263A");
  EXPECT_EQ(unicodeOf(*f, "B"), U"B");
  uint32_t code;
  int count;
  double dx, dy, ox, oy;
  uint32_t out[1];
  const uint8_t bytes[] = {0xE9, 0x41};
  // With room for one code point, byte 0xE9 alone is consumed; it is absent from the CMap. Its
  // Standard encoding name gives U+00D8, and the advance of 0.778 is Helvetica's width for that
  // glyph.
  EXPECT_EQ(f->nextChar(bytes, 2, code, out, 1, count, dx, dy, ox, oy), 1);
  EXPECT_EQ(code, 0xE9u);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(out[0], 0xD8u);  // "Oslash" in the Standard encoding
  EXPECT_DOUBLE_EQ(dx, 0.778);
  EXPECT_EQ(dy, 0);
}

}  // namespace
}  // namespace paxodor
