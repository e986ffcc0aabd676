/*
 * Checks the writer's tables: each of the fourteen core font records field by field against an
 * expected list in the same array order, chosen widths and the fallback to the space width, the
 * keywords, values and names of the three built-in encodings, and the list of core font names. The
 * font helper finds a record by name, so the width cases do not depend on array order. The
 * encoding test also requires a code to have a Unicode value exactly when it has a glyph name.
 */
#include "tables/writer_font_tables.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace paxodor {
namespace {

// Linear search by name; for an unknown name it records a non-fatal failure and returns the first
// record, so callers need no null check and the test goes on.
const WriterCoreFontMetrics& font(const char* name) {
  for (const WriterCoreFontMetrics& f : writerCoreFontMetrics) {
    if (std::strcmp(f.name, name) == 0) return f;
  }
  ADD_FAILURE() << "no font " << name;
  return writerCoreFontMetrics[0];
}

TEST(WriterFontTables, CoreFontRecords) {
  // clang-format off
  const struct {
    const char* name;
    int encodingIndex;
    const char* scheme;
    int flags;
    float italicAngle;
    int fixedPitch;
    std::array<float, 4> bbox;
    int capHeight, xHeight, ascender, descender, stemV, stemH;
  } expected[kWriterCoreFontCount] = {
      {"Courier-Bold", 0, "AdobeStandardEncoding", 0x40021, 0, 1, {-113, -250, 749, 801}, 562, 439, 629, -157, 106, 84},
      {"Courier-BoldOblique", 0, "AdobeStandardEncoding", 0x40061, -12, 1, {-57, -250, 869, 801}, 562, 439, 629, -157, 106, 84},
      {"Courier-Oblique", 0, "AdobeStandardEncoding", 0x61, -12, 1, {-27, -250, 849, 805}, 562, 426, 629, -157, 51, 51},
      {"Courier", 0, "AdobeStandardEncoding", 0x21, 0, 1, {-23, -250, 715, 805}, 562, 426, 629, -157, 51, 51},
      {"Helvetica-Bold", 0, "AdobeStandardEncoding", 0x40020, 0, 0, {-170, -228, 1003, 962}, 718, 532, 718, -207, 140, 118},
      {"Helvetica-BoldOblique", 0, "AdobeStandardEncoding", 0x40060, -12, 0, {-174, -228, 1114, 962}, 718, 532, 718, -207, 140, 118},
      {"Helvetica-Oblique", 0, "AdobeStandardEncoding", 0x60, -12, 0, {-170, -225, 1116, 931}, 718, 523, 718, -207, 88, 76},
      {"Helvetica", 0, "AdobeStandardEncoding", 0x20, 0, 0, {-166, -225, 1000, 931}, 718, 523, 718, -207, 88, 76},
      {"Symbol", -1, "FontSpecific", 0x4, 0, 0, {-180, -293, 1090, 1010}, 700, 0, 800, -200, 85, 92},
      {"Times-Bold", 0, "AdobeStandardEncoding", 0x40020, 0, 0, {-168, -218, 1000, 935}, 676, 461, 683, -217, 139, 44},
      {"Times-BoldItalic", 0, "AdobeStandardEncoding", 0x40060, -15, 0, {-200, -218, 996, 921}, 669, 462, 683, -217, 121, 42},
      {"Times-Italic", 0, "AdobeStandardEncoding", 0x60, -15.5f, 0, {-169, -217, 1010, 883}, 653, 441, 683, -217, 76, 32},
      {"Times-Roman", 0, "AdobeStandardEncoding", 0x20, 0, 0, {-168, -218, 1000, 898}, 662, 450, 683, -217, 84, 28},
      {"ZapfDingbats", -1, "FontSpecific", 0x4, 0, 0, {-1, -143, 981, 820}, 700, 0, 800, -200, 90, 28},
  };
  // clang-format on
  for (int i = 0; i < kWriterCoreFontCount; ++i) {
    const WriterCoreFontMetrics& f = writerCoreFontMetrics[i];
    const auto& e = expected[i];
    EXPECT_STREQ(f.name, e.name);
    EXPECT_EQ(f.encodingIndex, e.encodingIndex) << e.name;
    EXPECT_STREQ(f.encodingScheme, e.scheme) << e.name;
    EXPECT_EQ(f.flags, e.flags) << e.name;
    // Exact float equality works here because values such as -12 and -15.5 are represented
    // exactly.
    EXPECT_EQ(f.italicAngle, e.italicAngle) << e.name;
    EXPECT_EQ(f.fixedPitch, e.fixedPitch) << e.name;
    // Copying the box into a std::array compares all four corners in one check with one message.
    EXPECT_EQ((std::array<float, 4>{f.fontBBox[0], f.fontBBox[1], f.fontBBox[2], f.fontBBox[3]}),
              e.bbox)
        << e.name;
    EXPECT_EQ(f.underlinePosition, -100) << e.name;
    EXPECT_EQ(f.underlineThickness, 50) << e.name;
    EXPECT_EQ(f.capHeight, e.capHeight) << e.name;
    EXPECT_EQ(f.xHeight, e.xHeight) << e.name;
    EXPECT_EQ(f.ascender, e.ascender) << e.name;
    EXPECT_EQ(f.descender, e.descender) << e.name;
    EXPECT_EQ(f.stemV, e.stemV) << e.name;
    EXPECT_EQ(f.stemH, e.stemH) << e.name;
  }
}

TEST(WriterFontTables, WidthsByCode) {
  const struct {
    const char* font;
    int code;
    int width;
  } cases[] = {
      {"Helvetica", 0x20, 278},    {"Helvetica", 0x27, 191}, {"Helvetica", 0x60, 333},
      {"Helvetica", 0x7F, 350},    {"Helvetica", 0x95, 350}, {"Helvetica", 0x80, 556},
      {"Helvetica", 0xA0, 278},    {"Helvetica", 0xAD, 333}, {"Times-Roman", 0x27, 180},
      {"Symbol", 0x20, 250},       {"Symbol", 0x61, 631},    {"ZapfDingbats", 0x21, 974},
      {"ZapfDingbats", 0xFE, 918},
  };
  for (const auto& c : cases)
    EXPECT_EQ(font(c.font).widths[c.code], c.width) << c.font << " " << c.code;

  // Codes without a glyph take the width of the space.
  const std::pair<const char*, int> space[] = {{"Courier", 600},
                                               {"Helvetica-Bold", 278},
                                               {"Times-Italic", 250},
                                               {"Symbol", 250},
                                               {"ZapfDingbats", 278}};
  for (const auto& [name, w] : space) {
    // Codes 0 to 31 have no glyph, so each must carry that font's space width, for example 600 for
    // Courier.
    for (int c = 0; c < 32; ++c) EXPECT_EQ(font(name).widths[c], w) << name << " " << c;
  }
  // Courier-BoldOblique is monospaced, so all 256 codes, glyph or not, must be 600.
  for (int c = 0; c < 256; ++c) EXPECT_EQ(font("Courier-BoldOblique").widths[c], 600);
}

TEST(WriterFontTables, BuiltinEncodings) {
  const WriterBuiltinEncoding& win = writerBuiltinEncodings[0];
  const WriterBuiltinEncoding& mac = writerBuiltinEncodings[1];
  const WriterBuiltinEncoding& ebcdic = writerBuiltinEncodings[2];
  EXPECT_STREQ(win.keyword, "winansi");
  EXPECT_STREQ(win.pdfName, "WinAnsiEncoding");
  EXPECT_STREQ(mac.keyword, "macroman");
  EXPECT_STREQ(mac.pdfName, "MacRomanEncoding");
  EXPECT_STREQ(ebcdic.keyword, "ebcdic");
  // ebcdic has no PDF name because it is written with a /Differences array.
  EXPECT_EQ(ebcdic.pdfName, nullptr);

  const struct {
    const WriterBuiltinEncoding* enc;
    int code;
    std::uint16_t unicode;
    const char* name;
  } cases[] = {
      {&win, 0x27, 0x0027, "quotesingle"},
      {&win, 0x60, 0x0060, "grave"},
      {&win, 0x80, 0x20AC, "Euro"},
      {&win, 0x7F, 0x2022, "bullet"},
      {&win, 0x81, 0x2022, "bullet"},
      {&win, 0x9D, 0x2022, "bullet"},
      {&win, 0xA0, 0x0020, "space"},
      {&win, 0xAD, 0x002D, "hyphen"},
      {&win, 0xB5, 0x03BC, "mu"},
      {&win, 0x8A, 0x0160, "Scaron"},
      {&win, 0x10, 0, nullptr},
      {&mac, 0xB5, 0x03BC, "mu"},
      {&mac, 0xCA, 0x0020, "space"},
      {&mac, 0xDB, 0x00A4, "currency"},
      {&mac, 0x80, 0x00C4, "Adieresis"},
      {&mac, 0xF0, 0, nullptr},
      {&mac, 0xBD, 0, nullptr},
      {&ebcdic, 0x41, 0x0020, "space"},
      {&ebcdic, 0x60, 0x2212, "minus"},
      {&ebcdic, 0xA0, 0x03BC, "mu"},
      {&ebcdic, 0xB3, 0x02D9, "dotaccent"},
      {&ebcdic, 0xCA, 0x002D, "hyphen"},
      {&ebcdic, 0x40, 0x0020, "space"},
      {&ebcdic, 0xC1, 0x0041, "A"},
      {&ebcdic, 0xF0, 0x0030, "zero"},
      {&ebcdic, 0x3F, 0, nullptr},
      {&ebcdic, 0xFF, 0, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.enc->unicode[c.code], c.unicode) << c.enc->keyword << " " << c.code;
    if (c.name == nullptr) {
      EXPECT_EQ(c.enc->glyphNames[c.code], nullptr) << c.enc->keyword << " " << c.code;
    } else {
      EXPECT_STREQ(c.enc->glyphNames[c.code], c.name) << c.enc->keyword << " " << c.code;
    }
  }
  // The writer's macroman leaves these codes empty; for example 0xF0 has no glyph here, while the
  // reader's macRomanEncodingNames holds "apple" at 240.
  for (int c : {0x7F, 0xAD, 0xB0, 0xB2, 0xB3, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBD, 0xC3, 0xC5, 0xC6,
                0xD7, 0xF0}) {
    EXPECT_EQ(mac.glyphNames[c], nullptr) << c;
  }
  // A code has a glyph exactly when it has a value.
  for (const WriterBuiltinEncoding& e : writerBuiltinEncodings) {
    for (int c = 0; c < 256; ++c) {
      EXPECT_EQ(e.unicode[c] != 0, e.glyphNames[c] != nullptr) << e.keyword << " " << c;
    }
  }
}

TEST(WriterFontTables, CoreFontNames) {
  // This order differs from writerCoreFontMetrics: here each family lists its regular face first,
  // and the list ends with an empty string.
  const char* expected[] = {"Courier",
                            "Courier-Bold",
                            "Courier-Oblique",
                            "Courier-BoldOblique",
                            "Helvetica",
                            "Helvetica-Bold",
                            "Helvetica-Oblique",
                            "Helvetica-BoldOblique",
                            "Symbol",
                            "Times-Roman",
                            "Times-Bold",
                            "Times-Italic",
                            "Times-BoldItalic",
                            "ZapfDingbats",
                            ""};
  // i runs up to kWriterCoreFontCount inclusive, so the empty terminating entry is compared too.
  for (int i = 0; i <= kWriterCoreFontCount; ++i) EXPECT_STREQ(writerCoreFontNames[i], expected[i]);
}

}  // namespace
}  // namespace paxodor
