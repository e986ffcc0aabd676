/*
 * Tests the AFM and PFM metric loaders and their use by font resolution. The Metrics fixture gives
 * each test a fresh in-memory document and a temporary directory. loadAfmText writes text to a
 * file and loads it inside a testing::Quiet scope. The afm helper and the Pfm struct build small
 * metric files whose fields each case varies. Tables of cases check the result, flags, stemV,
 * kind, scheme and widths. Other tests cover the token reader, truncated PFM files, and
 * pw_resolve_font reaching both loaders through a replaced findResource.
 */
#include "writer/fonts/pw_font_metrics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "writer/fonts/pw_font_tables.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

using testing::TempDir;
using testing::writeFile;

// The directory the first test reads the core fonts' AFM files from; each core font's file must
// exist there.
const std::filesystem::path kCoreAfms = "/usr/share/matplotlib/mpl-data/fonts/pdfcorefonts";

class Metrics : public ::testing::Test {
 protected:
  // Each test gets its own context, which TearDown deletes.
  void SetUp() override { ctx = testing::newMemoryDocument(); }
  void TearDown() override { pw_delete_context(ctx); }

  int loadAfmText(const std::string& text, PwFont& font, const char* name = "Test",
                  int encoding = 0) {
    // Every call writes the same file name, replacing the previous text.
    const auto path = dir / "test.afm";
    writeFile(path, text);
    testing::Quiet quiet;
    return pw_load_afm_font(ctx, &font, name, encoding, path.c_str());
  }

  PwContext* ctx = nullptr;
  TempDir dir;
};

// The published metrics give the same records as the built-in tables.
TEST_F(Metrics, StandardAfmFilesMatchTheBuiltInRecords) {
  // Each core row is read twice, from its AFM file and from the built-in table, and the two
  // records are compared field by field.
  for (const WriterCoreFontMetrics& core : pw_core_fonts()) {
    SCOPED_TRACE(core.name);
    PwFont font;
    const auto path = kCoreAfms / (std::string(core.name) + ".afm");
    ASSERT_EQ(pw_load_afm_font(ctx, &font, core.name, core.encodingIndex, path.c_str()), 1);
    PwFont expected;
    ASSERT_EQ(pw_lookup_core_font(ctx, &expected, core.name, core.encodingIndex), 1);
    EXPECT_EQ(font.name, expected.name);
    EXPECT_EQ(font.encoding, expected.encoding);
    EXPECT_EQ(font.encodingScheme, expected.encodingScheme);
    EXPECT_EQ(font.flags, expected.flags);
    EXPECT_EQ(font.italicAngle, expected.italicAngle);
    EXPECT_EQ(font.fixedPitch, expected.fixedPitch);
    EXPECT_EQ(font.bbox, expected.bbox);
    EXPECT_EQ(font.stemV, expected.stemV);
    EXPECT_EQ(font.stemH, expected.stemH);
    EXPECT_EQ(font.widths, expected.widths);
    EXPECT_EQ(font.kind, PW_FONT_TYPE1);
    // The file also yields its per-character entries, more than 100 of them.
    EXPECT_GT(font.charMetrics.size(), 100u);
  }
}

// Places a header and a metrics section between fixed start lines and a trailer; an empty trailer
// makes a file without EndFontMetrics.
std::string afm(const std::string& header, const std::string& metrics,
                const std::string& trailer = "EndFontMetrics\n") {
  return "StartFontMetrics 4.1\nComment made for a test\nFontName Test\n" + header + metrics +
         trailer;
}

// Two entries: space at 32 with width 278, and A at 65 with width 667 and one ligature.
const std::string kTwoChars =
    "StartCharMetrics 2\nC 32 ; WX 278 ; N space ; B 0 0 0 0 ;\n"
    "C 65 ; WX 667 ; N A ; B 14 0 654 718 ; L A B ;\nEndCharMetrics\n";

TEST_F(Metrics, AfmCases) {
  // Each case gives the expected load result and, when that is 1, the fields read. widthOfZ is 278
  // wherever the file has a space, because a code without a glyph takes the space's width; it is
  // 250 in the "no space" case.
  const struct {
    const char* what;
    std::string text;
    int result;
    int stemV;
    long flags;
    int kind;
    const char* scheme;
    int widthOfA, widthOfZ;
  } cases[] = {
      {"plain", afm("EncodingScheme AdobeStandardEncoding\nStdVW 80\n", kTwoChars), 1, 80, 0x20, 0,
       "AdobeStandardEncoding", 667, 278},
      {"StandardEncoding", afm("EncodingScheme StandardEncoding\nStdVW 80\n", kTwoChars), 1, 80,
       0x20, 0, "AdobeStandardEncoding", 667, 278},
      {"no scheme", afm("StdVW 80\n", kTwoChars), 1, 80, 0x4, 0, "FontSpecific", 667, 278},
      {"weight Bold", afm("Weight Bold\n", kTwoChars), 1, 165, 0x40004, 0, "FontSpecific", 667,
       278},
      {"weight Light", afm("Weight Light\n", kTwoChars), 1, 71, 0x4, 0, "FontSpecific", 667, 278},
      {"no weight", afm("", kTwoChars), 1, 109, 0x4, 0, "FontSpecific", 667, 278},
      {"multiple master", afm("FamilyName Test MM\nStdVW 80\n", kTwoChars), 1, 80, 0x4, 3,
       "FontSpecific", 667, 278},
      {"no space", afm("StdVW 80\n", "StartCharMetrics 1\nC 65 ; WX 667 ; N A ;\nEndCharMetrics\n"),
       1, 80, 0x4, 0, "FontSpecific", 667, 250},
      {"kerning read over",
       afm("StdVW 80\n", kTwoChars,
           "StartKernData\nStartKernPairs 1\nKPX A space -20\nEndKernPairs\nStartTrackKern 1\n"
           "TrackKern 1 6 0 72 -1\nEndTrackKern\nEndKernData\nStartComposites 1\n"
           "CC Aacute 2 ; PCC A 0 0 ; PCC acute 167 170 ;\nEndComposites\nEndFontMetrics\n"),
       1, 80, 0x4, 0, "FontSpecific", 667, 278},
      {"ends inside the kerning",
       afm("StdVW 80\n", kTwoChars, "StartKernPairs 1\nEndFontMetrics\n"), 1, 80, 0x4, 0,
       "FontSpecific", 667, 278},
      {"no EndFontMetrics", afm("StdVW 80\n", kTwoChars, ""), 0, 0, 0, 0, "", 0, 0},
      {"too many entries",
       afm("",
           "StartCharMetrics 1\nC 32 ; WX 278 ; N space ;\nC 65 ; WX 667 ; N A ;\n"
           "EndCharMetrics\n"),
       0, 0, 0, 0, "", 0, 0},
      {"too few entries",
       afm("", "StartCharMetrics 3\nC 32 ; WX 278 ; N space ;\nEndCharMetrics\n"), 0, 0, 0, 0, "",
       0, 0},
      {"a field before any entry", afm("", "StartCharMetrics 0\nWX 5\nEndCharMetrics\n"), 0, 0, 0,
       0, "", 0, 0},
      {"an unknown field", afm("", "StartCharMetrics 1\nC 32 ; WX 278 ; Q 1 ;\nEndCharMetrics\n"),
       0, 0, 0, 0, "", 0, 0},
      {"negative count", afm("", "StartCharMetrics -1\nEndCharMetrics\n"), 0, 0, 0, 0, "", 0, 0},
      {"empty", "", 0, 0, 0, 0, "", 0, 0},
  };
  // Failing cases return 0: no EndFontMetrics, a StartCharMetrics count above or below the
  // entries, a field before any C entry, the unknown field Q, a negative count, and an empty file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PwFont font;
    EXPECT_EQ(loadAfmText(c.text, font), c.result);
    if (!c.result) continue;
    EXPECT_EQ(font.stemV, c.stemV);
    EXPECT_EQ(font.flags, c.flags);
    EXPECT_EQ(font.kind, c.kind);
    EXPECT_EQ(font.encodingScheme, c.scheme);
    EXPECT_EQ(font.widths['A'], c.widthOfA);
    EXPECT_EQ(font.widths['Z'], c.widthOfZ);  // no glyph: the space's width
  }
}

TEST_F(Metrics, AfmEntriesAndEncodings) {
  PwFont font;
  // Loaded with the built-in encoding under a requested name that differs from the file's.
  ASSERT_EQ(loadAfmText(afm("", kTwoChars), font, "Other", PW_ENC_BUILTIN), 1);
  ASSERT_EQ(font.charMetrics.size(), 2u);
  const PwCharMetric& a = font.charMetrics[1];
  EXPECT_EQ(a.code, 65);
  EXPECT_EQ(a.advanceX, 667);
  EXPECT_EQ(a.name, "A");
  EXPECT_EQ(a.bbox, (std::array<float, 4>{14, 0, 654, 718}));
  ASSERT_EQ(a.ligatures.size(), 1u);
  EXPECT_EQ(a.ligatures[0].successor, "A");
  EXPECT_EQ(a.ligatures[0].ligature, "B");
  EXPECT_EQ(font.name, "Test");  // the file's name is kept
  EXPECT_EQ(font.encoding, PW_ENC_BUILTIN);
  // Built-in encoding: widths by the codes of the file.
  EXPECT_EQ(font.widths[65], 667);
  // 0xC1 has no entry among the file's codes, so it takes the space's width of 278.
  EXPECT_EQ(font.widths[0xC1], 278);
  // The ebcdic slot: widths by glyph name.
  ASSERT_EQ(loadAfmText(afm("", kTwoChars), font, "Test", 2), 1);
  // In slot 2 the glyph A sits at 0xC1, while code 65 has no glyph and falls back to 278.
  EXPECT_EQ(font.widths[0xC1], 667);
  EXPECT_EQ(font.widths[65], 278);
  // A missing file returns 0.
  EXPECT_EQ(pw_load_afm_font(ctx, &font, "Test", 0, (dir / "missing.afm").c_str()), 0);
}

TEST_F(Metrics, AfmTokens) {
  const auto path = dir / "tokens.afm";
  // Spaces, commas, semicolons, colons, tabs and CR all separate tokens; the last line is 5000 'x'
  // characters without a newline.
  writeFile(path, "  ,;Key:value ;next\tlast\r\n  rest of line\r\n" + std::string(5000, 'x'));
  FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string token;
  std::vector<std::string> tokens;
  for (int i = 0; i < 4 && pw_afm_token(f, token); ++i) tokens.push_back(token);
  EXPECT_THAT(tokens, ::testing::ElementsAre("Key", "value", "next", "last"));
  EXPECT_EQ(pw_afm_line(f), "");  // the rest of the "last" line
  ASSERT_TRUE(pw_afm_token(f, token));
  EXPECT_EQ(token, "rest");
  EXPECT_EQ(pw_afm_line(f), "of line");
  ASSERT_TRUE(pw_afm_token(f, token));
  // The 5000-character token is cut to 4095, and the remaining 905 characters are not returned as
  // another token.
  EXPECT_EQ(token.size(), 4095u);
  EXPECT_FALSE(pw_afm_token(f, token));
  std::fclose(f);
  // Keyword lookup is case-sensitive: "WX" is found, "wx" is not, and an empty token gives -1.
  EXPECT_EQ(pw_afm_keyword("Ascender"), 0);
  EXPECT_EQ(pw_afm_keyword("XHeight"), 44);
  EXPECT_EQ(pw_afm_keyword("WX"), 42);
  EXPECT_EQ(pw_afm_keyword("wx"), -1);
  EXPECT_EQ(pw_afm_keyword(""), -1);
}

// A printer metrics file with the fields the loader reads.
struct Pfm {
  // The fields the loader reads, stored little-endian at fixed offsets by bytes().
  uint16_t version = 0x100;
  uint16_t ascent = 718, weight = 400, maxWidth = 1000;
  // first 32 and last 34 call for three widths, one per code.
  uint8_t italic = 0, charset = 0, pitchAndFamily = 0x20, first = 32, last = 34;
  int16_t capHeight = 718, xHeight = 523, descent = 207, slant = 0, underline = 100, thickness = 50;
  std::vector<uint16_t> widths = {278, 278, 355};
  std::string device = "PostScript";
  std::string name = "Test-Font";
  bool nameEnds = true;

  // Builds a 209-byte header, then the widths, then the name. Offset 123 receives where the widths
  // start (209), and offset 139 where the name starts (209 + 6 = 215).
  std::string bytes() const {
    std::string b(209, '\0');
    const auto put16 = [&b](size_t at, uint32_t v) {
      b[at] = static_cast<char>(v & 0xFF);
      b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    };
    const auto put32 = [&](size_t at, uint32_t v) {
      put16(at, v & 0xFFFF);
      put16(at + 2, v >> 16);
    };
    put16(0, version);
    put16(74, ascent);
    b[80] = static_cast<char>(italic);
    put16(83, weight);
    b[85] = static_cast<char>(charset);
    b[90] = static_cast<char>(pitchAndFamily);
    put16(93, maxWidth);
    b[95] = static_cast<char>(first);
    b[96] = static_cast<char>(last);
    put16(161, static_cast<uint16_t>(capHeight));
    put16(163, static_cast<uint16_t>(xHeight));
    put16(167, static_cast<uint16_t>(descent));
    put16(169, static_cast<uint16_t>(slant));
    put16(179, static_cast<uint16_t>(underline));
    put16(181, static_cast<uint16_t>(thickness));
    // The device name occupies up to 10 bytes at 199, with zero bytes after a shorter name.
    b.replace(199, 10, device.substr(0, 10));
    put32(123, static_cast<uint32_t>(b.size()));
    for (uint16_t w : widths) {
      b += static_cast<char>(w & 0xFF);
      b += static_cast<char>(w >> 8);
    }
    put32(139, static_cast<uint32_t>(b.size()));
    b += name;
    if (nameEnds) b += '\0';
    return b;
  }
};

TEST_F(Metrics, PfmCases) {
  const auto load = [&](const Pfm& pfm, PwFont& font, int encoding = 0) {
    const auto path = dir / "test.pfm";
    writeFile(path, pfm.bytes());
    testing::Quiet quiet;
    return pw_load_pfm_font(ctx, &font, "Test-Font", encoding, path.c_str());
  };
  PwFont font;
  ASSERT_EQ(load(Pfm{}, font), 1);
  EXPECT_EQ(font.name, "Test-Font");
  EXPECT_EQ(font.encoding, 0);
  EXPECT_EQ(font.encodingScheme, "AdobeStandardEncoding");
  EXPECT_EQ(font.stemV, 87);  // (400 / 65)^2 + 50
  EXPECT_EQ(font.descender, -207);
  EXPECT_EQ(font.underlinePosition, -100);
  // Bottom is the negated descent, right is maxWidth 1000, and top is the ascent 718.
  EXPECT_EQ(font.bbox, (std::array<float, 4>{-200, -207, 1000, 718}));
  // Codes below first take 250; codes 32..34 take the file's widths.
  EXPECT_EQ(font.widths[31], 250);
  EXPECT_EQ(font.widths[32], 278);
  EXPECT_EQ(font.widths[34], 355);
  EXPECT_EQ(font.fixedPitch, 0);
  EXPECT_EQ(font.flags, 0x20);

  const struct {
    const char* what;
    Pfm pfm;
    int requested;
    int result;
    int encoding;
    long flags;
    int stemV;
    float italic;
  } cases[] = {
      {"bold",
       [] {
         Pfm p;
         // By the formula at stemV 87 above, (700 / 65)^2 + 50 ≈ 165.98, stored as 165.
         p.weight = 700;
         return p;
       }(),
       0, 1, 0, 0x40020, 165, 0},
      {"roman keeps its index",
       [] {
         Pfm p;
         p.pitchAndFamily = 0x10;
         return p;
       }(),
       1, 1, 0, 0x22, 87, 0},
      {"script",
       [] {
         Pfm p;
         p.pitchAndFamily = 0x40;
         return p;
       }(),
       0, 1, 0, 0x28, 87, 0},
      {"symbol set",
       [] {
         Pfm p;
         p.charset = 2;
         return p;
       }(),
       -1, 1, -1, 0x4, 87, 0},
      {"decorative",
       [] {
         Pfm p;
         p.pitchAndFamily = 0x50;
         return p;
       }(),
       -1, 1, -1, 0x4, 87, 0},
      {"italic",
       [] {
         Pfm p;
         p.italic = 1;
         // The slant -120 becomes an italic angle of -12, but only when italic is set, as the next
         // case shows.
         p.slant = -120;
         return p;
       }(),
       0, 1, 0, 0x60, 87, -12},
      {"slant without italic",
       [] {
         Pfm p;
         p.slant = -120;
         return p;
       }(),
       0, 1, 0, 0x20, 87, 0},
      {"other character set",
       [] {
         Pfm p;
         p.charset = 128;
         return p;
       }(),
       0, 0, 0, 0, 0, 0},
      {"version",
       [] {
         Pfm p;
         p.version = 0x300;
         return p;
       }(),
       0, 0, 0, 0, 0, 0},
      {"device",
       [] {
         Pfm p;
         p.device = "PCL       ";
         return p;
       }(),
       0, 0, 0, 0, 0, 0},
      {"extents past the end",
       [] {
         // last 60 calls for 29 widths (58 bytes), while the file holds only 6 bytes after the
         // header and no name.
         Pfm p;
         p.last = 60;
         p.name.clear();
         p.nameEnds = false;
         return p;
       }(),
       0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PwFont f;
    EXPECT_EQ(load(c.pfm, f, c.requested), c.result);
    if (!c.result) continue;
    EXPECT_EQ(f.encoding, c.encoding);
    EXPECT_EQ(f.flags, c.flags);
    EXPECT_EQ(f.stemV, c.stemV);
    EXPECT_FLOAT_EQ(f.italicAngle, c.italic);
  }
}

TEST_F(Metrics, PfmFilesCutShort) {
  const std::string whole = Pfm{}.bytes();
  const auto path = dir / "cut.pfm";
  // Every prefix is refused or read within its bytes.
  for (size_t n = 0; n < whole.size(); ++n) {
    writeFile(path, whole.substr(0, n));
    PwFont font;
    testing::Quiet quiet;
    const int result = pw_load_pfm_font(ctx, &font, "Test-Font", 0, path.c_str());
    // whole is 209 + 6 + 10 = 225 bytes. Only prefixes longer than 215 load: those keeping all the
    // widths and at least one byte of the name.
    EXPECT_EQ(result, n > whole.size() - 10 ? 1 : 0) << n;
  }
  // A name without its NUL ends with the file.
  Pfm open;
  open.nameEnds = false;
  writeFile(path, open.bytes());
  PwFont font;
  testing::Quiet quiet;
  ASSERT_EQ(pw_load_pfm_font(ctx, &font, "Test-Font", 0, path.c_str()), 1);
  EXPECT_EQ(font.name, "Test-Font");
  Pfm fixed;
  // Equal widths make the font fixed-pitch, giving fixedPitch 1 and flags 0x21.
  fixed.widths = {600, 600, 600};
  writeFile(path, fixed.bytes());
  ASSERT_EQ(pw_load_pfm_font(ctx, &font, "Test-Font", 0, path.c_str()), 1);
  EXPECT_EQ(font.fixedPitch, 1);
  EXPECT_EQ(font.flags, 0x21);
}

TEST_F(Metrics, ResolutionUsesTheMetricsFiles) {
  // The paths are static because the capture-less lambda below must convert to a function pointer
  // and so cannot capture them.
  static std::string afmPath, pfmPath;
  afmPath = (dir / "garamond.afm").string();
  pfmPath = (dir / "test.pfm").string();
  writeFile(afmPath, afm("EncodingScheme AdobeStandardEncoding\nStdVW 80\n", kTwoChars));
  writeFile(pfmPath, Pfm{}.bytes());
  pw_font_state(ctx).loaders.findResource = [](PwContext*, const char* category, const char* key,
                                               int) -> const char* {
    const std::string c = category, k = key;
    if (c == "FontAFM" && k == "Test") return afmPath.c_str();
    if (c == "FontPFM" && k == "Test-Font") return pfmPath.c_str();
    return nullptr;
  };
  testing::Quiet quiet;
  // macroman is built-in slot 1, and the first record gets index 0; code 0x41 there is A with
  // width 667.
  const int fromAfm = pw_resolve_font(ctx, "Test", "macroman", 0);
  ASSERT_EQ(fromAfm, 0);
  EXPECT_EQ(pw_font(ctx, fromAfm)->widths[0x41], 667);
  EXPECT_EQ(pw_font(ctx, fromAfm)->encoding, 1);
  // "host" becomes winansi, slot 0; Test-Font has no AFM entry, so resolution falls through to the
  // PFM, and the record gets index 1.
  const int fromPfm = pw_resolve_font(ctx, "Test-Font", "host", 0);
  ASSERT_EQ(fromPfm, 1);
  EXPECT_EQ(pw_font(ctx, fromPfm)->widths[0x22], 355);
}

}  // namespace
}  // namespace paxodor
