/*
 * Unit tests of the TrueType reader, loaders, subset builder and font dictionaries, run on
 * synthetic programs built by TestFont rather than on system fonts. The fixture swaps the
 * installed-face lookup for `fakeFace`, which serves programs from a static map. Each test fills
 * the map before resolving, and SetUp clears it between tests. Subset tests load a record through
 * that source with charset 128 and embedding, enter characters with `pw_font_use_char`, and read
 * the built program back through its table directory. Dictionary and text tests inspect the
 * buffered output after `pw_write_fonts`.
 */
#include "writer/fonts/pw_truetype.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "writer/fonts/pw_installed_fonts.h"
#include "writer/fonts/testing/pw_truetype_test_font.h"
#include "writer/pw_document.h"
#include "writer/pw_encryption.h"
#include "writer/pw_parameters.h"
#include "writer/pw_text.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

using testing::Bytes;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::TestFont;

std::string asText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The fake system font list of the installed-font tests: face name -> program, charset.
std::map<std::string, std::pair<Bytes, int>>& fakeFaces() {
  // A function-local static outlives each test, which is why SetUp clears it.
  static std::map<std::string, std::pair<Bytes, int>> faces;
  return faces;
}

// Returns 0 for a face the map lacks, which the loaders treat as a face that is not installed.
int fakeFace(PwContext*, const char* face, PwInstalledFace* out) {
  auto it = fakeFaces().find(face);
  if (it == fakeFaces().end()) return 0;
  out->data = it->second.first;
  out->charset = it->second.second;
  return 1;
}

class TrueTypeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = testing::newMemoryDocument();
    // Set before anything resolves, so no test reaches the real system font list.
    pw_font_state(ctx).loaders.installedFace = fakeFace;
    fakeFaces().clear();
  }
  void TearDown() override { pw_delete(ctx); }

  // Loads a program as a font file.
  int loadFile(const TestFont& f, int encoding, int embed, PwFont& font) {
    // Each call overwrites the same file, so a test can load several variants one after another.
    const auto path = dir / "font.ttf";
    testing::writeFile(path, asText(f.build()));
    return pw_load_truetype_font(ctx, &font, nullptr, encoding, path.c_str(), embed);
  }

  PwContext* ctx = nullptr;
  testing::TempDir dir;
  testing::Quiet quiet;
};

TEST_F(TrueTypeTest, EncodingFollowsRequestAndSubtables) {
  using Sub = std::tuple<uint16_t, uint16_t, Bytes>;
  // `cmap4` takes segments of start code, end code and delta. Here glyph = code − 29, so 'A' (65)
  // maps to glyph 36.
  const Sub unicode{3, 1, testing::cmap4({{32, 126, -29}})};
  // Maps 0xF020 to glyph 1 and the rest of the range on from there.
  const Sub symbol{3, 0, testing::cmap4({{0xF020, 0xF0FF, static_cast<int16_t>(-0xF020 + 1)}})};
  const Sub mac0{1, 0, testing::macFormat0(2)};
  struct Case {
    std::vector<Sub> subtables;
    int requested;
    int loads;
    int encoding;
    const char* scheme;
    bool symbolic;
  } cases[] = {
      {{unicode}, -1, 1, 0, "AdobeStandardEncoding", false},
      {{unicode}, 0, 1, 0, "AdobeStandardEncoding", false},
      {{unicode}, 1, 0, 0, "", false},
      {{symbol}, 0, 1, -1, "FontSpecific", true},
      {{symbol}, -1, 1, -1, "FontSpecific", true},
      // Not symbolic by its subtable, but a font-specific scheme sets the flag.
      {{mac0}, -1, 1, 1, "FontSpecific", true},
      {{mac0}, 0, 0, 0, "", false},
      {{mac0, unicode}, 1, 1, 1, "AdobeStandardEncoding", false},
      {{symbol, unicode}, -1, 0, 0, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    TestFont f;
    f.subtables = c.subtables;
    PwFont font;
    ASSERT_EQ(loadFile(f, c.requested, 0, font), c.loads);
    if (!c.loads) {
      // A refused font leaves no program data in the record.
      EXPECT_TRUE(font.fontData.empty());
      continue;
    }
    EXPECT_EQ(font.encoding, c.encoding);
    EXPECT_EQ(font.encodingScheme, c.scheme);
    // Bit value 4 of the descriptor flags is the symbolic flag.
    EXPECT_EQ((font.flags & 4) != 0, c.symbolic);
    EXPECT_EQ(font.kind, PW_FONT_TRUETYPE);
  }
}

TEST_F(TrueTypeTest, WidthsGoThroughTheChosenSubtable) {
  TestFont f;
  f.advances = {100, 200, 300, 400};
  // 'A' (0x41): glyph 36, past the long metrics, so the last advance.
  f.subtables = {{3, 1, testing::cmap4({{0x41, 0x42, static_cast<int16_t>(1 - 0x41)}})}};
  PwFont font;
  ASSERT_EQ(loadFile(f, 0, 0, font), 1);
  // Advances {100, 200, 300, 400}. 'A' maps to glyph 1 (advance 200) and 'B' to glyph 2 (advance
  // 300).
  EXPECT_EQ(font.widths['A'], 200);
  EXPECT_EQ(font.widths['B'], 300);
  EXPECT_EQ(font.widths['C'], 100);  // no glyph: glyph 0

  // Symbol font: code x is character (usFirstCharIndex & 0xFF00) + x.
  f.firstChar = 0xF020;
  f.subtables = {{3, 0, testing::cmap4({{0xF041, 0xF041, static_cast<int16_t>(2 - 0xF041)}})}};
  PwFont symbol;
  ASSERT_EQ(loadFile(f, 0, 0, symbol), 1);
  EXPECT_EQ(symbol.widths[0x41], 300);
  EXPECT_EQ(symbol.widths[0x42], 100);

  // Macintosh format 6 with glyph 0x0102, past the long metrics: the last advance, not the
  // advance of glyph 2.
  f.subtables = {{1, 0, testing::macFormat6(32, 224, 0x0102)}};
  PwFont mac;
  ASSERT_EQ(loadFile(f, -1, 0, mac), 1);
  EXPECT_EQ(mac.encoding, 1);
  EXPECT_EQ(mac.widths[40], 400);
  EXPECT_EQ(mac.widths[10], 100);
  // 225 entries from code 32 would reach code 256, past the 256 codes a `PwCmapBytes` holds, so
  // the load fails.
  f.subtables = {{1, 0, testing::macFormat6(32, 225, 1)}};
  PwFont tooLong;
  EXPECT_EQ(loadFile(f, -1, 0, tooLong), 0);
}

TEST_F(TrueTypeTest, MetricsScaleToThousandUnits) {
  TestFont f;
  // With 2048 units per em, −434 scales to −211.9 and rounds to −212, and 1434 becomes 700. The
  // advances 1229 and 1139 become 600 and 556.
  f.unitsPerEm = 2048;
  f.bbox[0] = -434;
  f.bbox[3] = 1434;
  f.advances = {1229, 1139};
  f.capHeight = 0;
  f.weight = 700;
  f.subtables = {{3, 1, testing::cmap4({{0x41, 0x41, static_cast<int16_t>(1 - 0x41)}})}};
  PwFont font;
  ASSERT_EQ(loadFile(f, 0, 0, font), 1);
  EXPECT_EQ(font.bbox[0], -212.0f);
  EXPECT_EQ(font.bbox[3], 700.0f);
  EXPECT_EQ(font.widths[0], 600);
  EXPECT_EQ(font.widths['A'], 556);
  EXPECT_EQ(font.capHeight, 666);
  // With the same outlines, the stem width depends on the weight class: 700 gives 165 here and 400
  // gives 87 below.
  EXPECT_EQ(font.stemV, 165);
  EXPECT_EQ(font.italicAngle, -12.0f);
  EXPECT_EQ(font.underlinePosition, -49);
  EXPECT_EQ(font.ascender, 391);
  EXPECT_EQ(font.name, "Test Font");
  EXPECT_EQ(font.secondName, "TestFont-Regular");

  // An OS/2 version 1 table leaves the record's xHeight at 0.
  f.os2Version = 1;
  f.weight = 400;
  PwFont v1;
  ASSERT_EQ(loadFile(f, 0, 0, v1), 1);
  EXPECT_EQ(v1.xHeight, 0);
  EXPECT_EQ(v1.stemV, 87);
}

TEST_F(TrueTypeTest, StrictReaderRefusesMalformedFonts) {
  struct Case {
    const char* what;
    void (*change)(TestFont&);
    int embed;
    int loads;
  } cases[] = {
      {"name format 1", [](TestFont& f) { f.nameFormat = 1; }, 0, 0},
      {"odd Windows name", [](TestFont& f) { f.oddWindowsName = true; }, 0, 0},
      {"no full name",
       [](TestFont& f) {
         f.names = {{6, 3, "PS"}};
       },
       0, 0},
      {"no loca", [](TestFont& f) { f.loca = false; }, 0, 0},
      {"restricted embedding", [](TestFont& f) { f.fsType = 2; }, 1, 0},
      {"restricted, not embedded", [](TestFont& f) { f.fsType = 2; }, 0, 1},
      {"editable embedding", [](TestFont& f) { f.fsType = 8; }, 1, 1},
      {"unitsPerEm 0", [](TestFont& f) { f.unitsPerEm = 0; }, 0, 0},
      {"numGlyphs below long metrics", [](TestFont& f) { f.numGlyphs = 2; }, 0, 0},
      {"no cmap subtable we use", [](TestFont& f) { f.subtables = {}; }, 0, 0},
      {"no 0xFFFF segment",
       [](TestFont& f) {
         // The format-4 endCode array starts at byte 14 of the subtable. Byte 16 is the high byte
         // of the second segment's end code, which here is the 0xFFFF terminator.
         auto& sub = std::get<2>(f.subtables[0]);
         sub[14 + 2] = 0x00;  // last endCode 0xFFFF -> 0x00FF
       },
       0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestFont f;
    c.change(f);
    PwFont font;
    EXPECT_EQ(loadFile(f, 0, c.embed, font), c.loads);
  }
}

TEST_F(TrueTypeTest, CffFontLoadsAsType1C) {
  TestFont f;
  f.cff = true;
  f.glyf = f.loca = false;
  PwFont font;
  ASSERT_EQ(loadFile(f, -1, 1, font), 1);
  EXPECT_EQ(font.kind, PW_FONT_TYPE1C);
  EXPECT_GT(font.cffOffset, 0);
  // TestFont's CFF table is 4 bytes long. Its offset lies past the directory, so it is above 0.
  EXPECT_EQ(font.cffLength, 4);
}

TEST_F(TrueTypeTest, EveryTruncationFailsCleanly) {
  const Bytes whole = TestFont{}.build();
  PwTrueTypeInfo info;
  ASSERT_TRUE(pw_read_truetype_tables(info, whole));
  // Every table the reader takes ends before glyf and loca, which it does not read.
  size_t readEnd = 0;
  for (const char* tag : {"cmap", "head", "hhea", "hmtx", "maxp", "name", "post", "OS/2"}) {
    const auto& t = info.tables[static_cast<size_t>(pw_tt_table_index(info, tag))];
    readEnd = std::max<size_t>(readEnd, t.offset + t.length);
  }
  // Tries every prefix length. The strict read must succeed exactly when the prefix holds all the
  // tables it reads. The lenient read's result is ignored: it only has to return without reading
  // past the span.
  for (size_t n = 0; n < whole.size(); ++n) {
    PwTrueTypeInfo cut;
    EXPECT_EQ(pw_read_truetype_tables(cut, std::span(whole.data(), n)), n >= readEnd) << n;
    PwTrueTypeInfo lenient;
    pw_read_installed_tables(lenient, std::span(whole.data(), n));
  }
}

TEST_F(TrueTypeTest, HugeCountsAndOffsetsFailCleanly) {
  Bytes data = TestFont{}.build();
  Bytes manyTables = data;
  // numTables becomes 0xFFFF, far more directory entries than the data holds.
  manyTables[4] = manyTables[5] = 0xFF;
  Bytes farTable = data;
  // Byte 20 is the high byte of the first directory entry's offset, so that table begins at
  // 0xFF000000 or later.
  farTable[12 + 8] = 0xFF;  // first table's offset
  Bytes hugeSegments = data;
  PwTrueTypeInfo info;
  EXPECT_FALSE(pw_read_truetype_tables(info, manyTables));
  PwTrueTypeInfo info2;
  EXPECT_FALSE(pw_read_truetype_tables(info2, farTable));
}

TEST_F(TrueTypeTest, InstalledFontLoadsThroughTheFontSource) {
  TestFont f;
  f.advances = {100, 200};
  f.subtables = {{3, 1, testing::cmap4({{0x41, 0x42, static_cast<int16_t>(1 - 0x41)}})}};
  fakeFaces()["Test Face"] = {f.build(), 0};
  fakeFaces()["Test CJK"] = {f.build(), 134};
  // Face names of 31 characters are accepted and 32 are refused, as the resolutions below check.
  fakeFaces()[std::string(31, 'x')] = {f.build(), 0};
  fakeFaces()[std::string(32, 'x')] = {f.build(), 0};
  // 64 bytes that are not a font program; the loader must refuse them.
  fakeFaces()["Not A Font"] = {Bytes(64, 'x'), 0};

  const int index = pw_resolve_installed_font(ctx, "Test Face", 0);
  ASSERT_GE(index, 0);
  const PwFont* font = pw_font(ctx, index);
  // The record is named after the requested face. secondName comes from the program's name table.
  EXPECT_EQ(font->name, "Test Face");
  EXPECT_EQ(font->secondName, "TestFont-Regular");
  EXPECT_EQ(font->encoding, 0);
  EXPECT_EQ(font->kind, PW_FONT_TRUETYPE);
  EXPECT_EQ(font->cjk, 0);
  EXPECT_EQ(font->widths['A'], 200);  // glyph 1
  // Advances {100, 200}: glyph 2 lies past numberOfHMetrics and takes the last long advance.
  EXPECT_EQ(font->widths['B'], 200);  // glyph 2, past numberOfHMetrics
  EXPECT_EQ(font->widths['Z'], 100);  // no glyph

  const int cjk = pw_resolve_installed_font(ctx, "Test CJK", 1);
  ASSERT_GE(cjk, 0);
  EXPECT_EQ(pw_font(ctx, cjk)->windowsCharset, 134);
  EXPECT_EQ(pw_font(ctx, cjk)->cjk, 1);
  // An embedded East Asian face keeps its table info with loca read, which the subset needs.
  EXPECT_FALSE(pw_font(ctx, cjk)->trueType->loca.empty());

  EXPECT_GE(pw_resolve_installed_font(ctx, std::string(31, 'x').c_str(), 0), 0);
  EXPECT_EQ(pw_resolve_installed_font(ctx, std::string(32, 'x').c_str(), 0), -1);
  EXPECT_EQ(pw_resolve_installed_font(ctx, "Not A Font", 0), -1);
  EXPECT_EQ(pw_resolve_installed_font(ctx, "Missing", 0), -1);

  // The whole-font route of the resolution (no resource file): named after the face.
  const int whole = pw_resolve_font(ctx, "Test Face", "winansi", 1);
  ASSERT_GE(whole, 0);
  EXPECT_EQ(pw_font(ctx, whole)->name, "Test Face");
  EXPECT_FALSE(pw_font(ctx, whole)->fontData.empty());
}

// An installed OpenType face with CFF outlines is a Type 1 font whose embedded program
// is its CFF table, as when it is loaded from a file; East Asian, it cannot be embedded
// as a TrueType subset and is refused (shown over its charset's CMap it is taken).
TEST_F(TrueTypeTest, InstalledCffFaceEmbedsItsCffTable) {
  TestFont f;
  f.cff = true;
  f.glyf = f.loca = false;
  fakeFaces()["Cff Face"] = {f.build(), 0};
  fakeFaces()["Cff Cjk"] = {f.build(), 128};
  const int index = pw_resolve_installed_font(ctx, "Cff Face", 1);
  ASSERT_GE(index, 0);
  EXPECT_EQ(pw_font(ctx, index)->kind, PW_FONT_TYPE1C);
  EXPECT_EQ(pw_resolve_installed_font(ctx, "Cff Cjk", 1), -1);
  EXPECT_GE(pw_resolve_installed_font(ctx, "Cff Cjk", 0), 0);
  const size_t at = testing::buffered(ctx).size();
  // Only output written after `at` is inspected: the dictionaries of every resolved font.
  pw_write_fonts(ctx);
  const std::string text = testing::buffered(ctx).substr(at);
  // The space of the face name is escaped as #20 in the PDF name.
  EXPECT_THAT(text, HasSubstr("/Subtype /Type1 /Name /F0 /BaseFont /Cff#20Face "));
  EXPECT_THAT(text, HasSubstr("/FontFile3 "));
  EXPECT_THAT(text, Not(HasSubstr("/FontFile2 ")));
  // The stream body is exactly the four bytes of TestFont's CFF table.
  EXPECT_THAT(text, HasSubstr("/Subtype /Type1C >>  stream\r\n" + std::string("\1\0\4\1", 4) +
                              "\rendstream "));
}

TEST(TrueTypeCharsetTest, CodePagesGiveTheCharset) {
  EXPECT_EQ(pw_charset_from_code_pages(1), 0);
  // An East Asian code-page bit gives its charset even when bit 0 is also set.
  EXPECT_EQ(pw_charset_from_code_pages(1u | 1u << 17), 128);
  EXPECT_EQ(pw_charset_from_code_pages(1u << 18), 134);
  EXPECT_EQ(pw_charset_from_code_pages(1u << 19), 129);
  EXPECT_EQ(pw_charset_from_code_pages(1u << 20), 136);
  EXPECT_EQ(pw_charset_from_code_pages(1u << 31), 2);
}

TEST(TrueTypeCollectionTest, FaceOfACollectionBecomesAFontOfItsOwn) {
  const Bytes a = TestFont{}.build();
  TestFont second;
  second.names = {{4, 3, "Second Face"}};
  const Bytes b = second.build();
  // ttcf header, two offsets; each face's table offsets are made absolute.
  Bytes ttc = {'t', 't', 'c', 'f', 0, 1, 0, 0};
  testing::put32(ttc, 2);
  const uint32_t first = 20, secondAt = first + static_cast<uint32_t>(a.size());
  testing::put32(ttc, first);
  testing::put32(ttc, secondAt);
  for (auto [face, base] : {std::pair{a, first}, std::pair{b, secondAt}}) {
    Bytes shifted = face;
    // Table offsets in a collection count from the start of the file, so each face's directory
    // entries are shifted by that face's start.
    const size_t tables = shifted[4] << 8 | shifted[5];
    for (size_t i = 0; i < tables; ++i) {
      const size_t at = 12 + 16 * i + 8;
      uint32_t offset = static_cast<uint32_t>(shifted[at] << 24 | shifted[at + 1] << 16 |
                                              shifted[at + 2] << 8 | shifted[at + 3]);
      offset += base;
      for (int k = 0; k < 4; ++k) shifted[at + k] = static_cast<uint8_t>(offset >> (24 - 8 * k));
    }
    ttc.insert(ttc.end(), shifted.begin(), shifted.end());
  }
  // Extracting face 1 must give a program the strict reader accepts as a font on its own.
  const Bytes extracted = pw_extract_face(ttc, 1);
  PwTrueTypeInfo info;
  ASSERT_TRUE(pw_read_truetype_tables(info, extracted));
  EXPECT_EQ(info.names[4], "Second Face");
  // Face index 2 is out of range for a two-face collection and yields an empty result.
  EXPECT_TRUE(pw_extract_face(ttc, 2).empty());
  Bytes broken = ttc;
  // Byte 12 is the high byte of face 0's offset.
  broken[12] = 0xFF;  // first face's offset far outside
  EXPECT_TRUE(pw_extract_face(broken, 0).empty());
}

class SubsetTest : public TrueTypeTest {
 protected:
  // An installed-font record over the program, with the given characters used.
  PwFont record(const TestFont& f, const std::vector<uint16_t>& chars) {
    PwFont font;
    // Charset 128 with embedding makes an embedded East Asian font. The characters are entered in
    // the given order, so a character's code is its list index.
    fakeFaces()["Subset Face"] = {f.build(), 128};
    EXPECT_EQ(pw_load_installed_font(ctx, &font, "Subset Face", 1), 1);
    for (uint16_t c : chars) pw_font_use_char(&font, c);
    return font;
  }
};

uint32_t be32at(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
}
uint16_t be16at(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

// Directory entries (offset, length) by tag.
std::map<std::string, std::pair<uint32_t, uint32_t>> directory(const Bytes& program) {
  std::map<std::string, std::pair<uint32_t, uint32_t>> tables;
  // numTables sits at byte 4. Each 16-byte directory entry from byte 12 holds tag, checksum,
  // offset (+8) and length (+12).
  for (size_t i = 0; i < be16at(program, 4); ++i) {
    const size_t at = 12 + 16 * i;
    tables[std::string(program.begin() + static_cast<long>(at),
                       program.begin() + static_cast<long>(at) + 4)] = {be32at(program, at + 8),
                                                                        be32at(program, at + 12)};
  }
  return tables;
}

TEST_F(SubsetTest, TableLayoutFollowsTheUsedCharacters) {
  TestFont f;
  f.fpgm = {1, 2, 3, 4, 5};
  f.names = {{4, 1, "Odd"}};  // a name table of odd length
  f.subtables = {{3, 1, testing::cmap4({{0x41, 0x43, static_cast<int16_t>(1 - 0x41)}})}};
  f.glyphs = {{1, testing::simpleGlyph(0xA1)}, {2, testing::simpleGlyph(0xA2, 20)}};
  // Runs with no used characters and with 'A', 'B', 'C'.
  for (size_t n : {0u, 3u}) {
    SCOPED_TRACE(n);
    std::vector<uint16_t> chars = {'A', 'B', 'C'};
    chars.resize(n);
    const PwFont font = record(f, chars);
    const Bytes program = pw_build_truetype_subset(font);
    ASSERT_FALSE(program.empty());
    auto tables = directory(program);
    EXPECT_EQ(tables.size(), 12u);
    // 12 tables: the 12-byte header plus 12 × 16 directory bytes puts the first table, head, at
    // 204.
    EXPECT_EQ(tables["head"].first, 204u);
    // The 5 fpgm bytes are recorded with length 8.
    EXPECT_EQ(tables["fpgm"].second, 8u);
    EXPECT_EQ(tables["loca"].second, 4 * (n + 1));
    EXPECT_EQ(tables["hmtx"].second, 4 * n);
    // The 12 cmap header bytes plus a format-6 subtable of 10 + 2n bytes give 22 for n=0 and 28
    // for n=3. The recorded length is 24 and 28.
    EXPECT_EQ(tables["cmap"].second, n == 0 ? 24u : 28u);
    EXPECT_EQ(tables["glyf"].first, tables["name"].first + tables["name"].second);
    // The odd-length name table is recorded at its odd length, and glyf starts right after it.
    EXPECT_EQ(tables["name"].second % 2, 1u);
    // Glyphs 1 and 2 give 22 and 30 bytes. 'C' maps to glyph 3, which has no outline and adds
    // nothing.
    EXPECT_EQ(tables["glyf"].second, n == 0 ? 0u : 22u + 30u + 0u);
    const uint32_t cmap = tables["cmap"].first;
    // The subtable starts at cmap + 12, after the 4-byte header and one 8-byte encoding record.
    // Its entry count is at +8 and its glyph array at +10, so at cmap + 22.
    EXPECT_EQ(be16at(program, cmap + 12), 6);
    EXPECT_EQ(be16at(program, cmap + 12 + 2), 10 + 2 * n);  // the subtable's own length
    EXPECT_EQ(be16at(program, cmap + 12 + 8), n);
    // Code i maps to subset glyph i: glyph order follows the used list.
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(be16at(program, cmap + 22 + 2 * i), i);
    EXPECT_EQ(program.size(), tables["glyf"].first + tables["glyf"].second);
    // The subset has exactly n glyphs; maxp's numGlyphs sits at +4.
    EXPECT_EQ(be16at(program, tables["maxp"].first + 4), n);
  }
}

// The post table's italic angle is copied as the font gives it, extreme values included
// (a float holds only 24 of its 32 bits).
TEST_F(SubsetTest, ItalicAngleIsCopiedExactly) {
  for (uint32_t angle :
       {static_cast<uint32_t>(-12 * 65536), 0x7FFFFFFFu, 0x80000000u, 0xFFFF8000u, 0x00123457u}) {
    SCOPED_TRACE(angle);
    TestFont f;
    f.italicAngle = angle;
    const Bytes program = pw_build_truetype_subset(record(f, {'A'}));
    ASSERT_FALSE(program.empty());
    // The post table's italic angle follows its 4-byte version, at +4.
    EXPECT_EQ(be32at(program, directory(program)["post"].first + 4), angle);
  }
}

TEST_F(SubsetTest, CompositeComponentsAreCarriedAndRenumbered) {
  TestFont f;
  f.subtables = {{3, 1, testing::cmap4({{0x41, 0x43, static_cast<int16_t>(1 - 0x41)}})}};
  // 'A' -> glyph 1, a composite of 5 and 6; glyph 5 is itself composite of 6; 'B' -> glyph
  // 2, which refers to itself; 'C' -> glyph 3 refers to a glyph past the font.
  f.glyphs = {{1, testing::compositeGlyph({5, 6})},
              {2, testing::compositeGlyph({2})},
              {3, testing::compositeGlyph({999})},
              {5, testing::compositeGlyph({6})},
              {6, testing::simpleGlyph(0x66)}};
  const PwFont font = record(f, {'A', 'B', 'C', 'A'});
  // The repeated 'A' reuses its entry, so the list has three characters.
  ASSERT_EQ(font.usedChars.size(), 3u);
  const Bytes program = pw_build_truetype_subset(font);
  auto tables = directory(program);
  const uint32_t loca = tables["loca"].first, glyf = tables["glyf"].first;
  // Subset glyphs: A B C, then 5 -> 3, 6 -> 4, 2 (self) -> 5, 999 -> 6.
  EXPECT_EQ(be16at(program, tables["maxp"].first + 4), 7);
  // loca holds 4-byte offsets relative to glyf, one per subset glyph, plus an end offset.
  const auto glyphAt = [&](int i) { return glyf + be32at(program, loca + 4 * i); };
  // After the 10-byte glyph header, the first component's glyph index is at +12. Each component
  // record here is 8 bytes, so the second index is at +20.
  EXPECT_EQ(be16at(program, glyphAt(0) + 12), 3);  // first component of A: old 5
  EXPECT_EQ(be16at(program, glyphAt(0) + 20), 4);  // second: old 6
  EXPECT_EQ(be16at(program, glyphAt(3) + 12), 4);  // old 5 refers to old 6
  // The component past the font's glyph count becomes an empty glyph: its two loca offsets are
  // equal.
  EXPECT_EQ(be32at(program, loca + 4 * 7) - be32at(program, loca + 4 * 6), 0u);  // 999: empty
}

TEST_F(SubsetTest, ComponentLoopsEnd) {
  TestFont f;
  f.numGlyphs = 300;
  f.subtables = {{3, 1, testing::cmap4({{0x41, 0x41, static_cast<int16_t>(1 - 0x41)}})}};
  // A chain 1 -> 2 -> ... -> 299 -> 1, deeper than any font nests.
  for (uint16_t g = 1; g < 300; ++g)
    f.glyphs[g] = testing::compositeGlyph({static_cast<uint16_t>(g == 299 ? 1 : g + 1)});
  const PwFont font = record(f, {'A'});
  const Bytes program = pw_build_truetype_subset(font);
  ASSERT_FALSE(program.empty());
  // The chain loops back to glyph 1. Carrying components must stop while the subset is still at
  // most 20 glyphs.
  EXPECT_LE(be16at(program, directory(program)["maxp"].first + 4), 20);
}

TEST_F(TrueTypeTest, SimpleFontDictionaries) {
  TestFont f;
  f.subtables = {{3, 1, testing::cmap4({{32, 126, -29}})}};
  fakeFaces()["Test Face"] = {f.build(), 0};
  f.subtables = {{3, 0, testing::cmap4({{0xF020, 0xF0FF, static_cast<int16_t>(-0xF020 + 1)}})}};
  // Charset 2 with a symbol subtable; parentheses and a space in the face name test name escaping.
  fakeFaces()["Sym (1)"] = {f.build(), 2};
  const int plain = pw_resolve_installed_font(ctx, "Test Face", 0);
  const int symbol = pw_resolve_installed_font(ctx, "Sym (1)", 0);
  ASSERT_GE(plain, 0);
  ASSERT_GE(symbol, 0);
  const size_t at = testing::buffered(ctx).size();
  pw_write_fonts(ctx);
  const std::string text = testing::buffered(ctx).substr(at);
  EXPECT_THAT(text, HasSubstr("/Subtype /TrueType /Name /F0 /BaseFont /Test#20Face  /FirstChar 0 "
                              "/LastChar 255 /Widths [  500 500"));
  EXPECT_THAT(text, HasSubstr("/Encoding /WinAnsiEncoding /FontDescriptor "));
  // Space and both parentheses are escaped as #20, #28 and #29.
  EXPECT_THAT(text, HasSubstr("/BaseFont /Sym#20#281#29  "));
  // The symbol font has no /Encoding.
  const std::string symbolObject = text.substr(text.find("/Name /F1 "));
  EXPECT_THAT(symbolObject.substr(0, symbolObject.find("endobj")), Not(HasSubstr("/Encoding")));
  // A simple font that is not embedded keeps no table info once written.
  EXPECT_EQ(pw_font(ctx, plain)->trueType, nullptr);
}

TEST_F(TrueTypeTest, EastAsianFontDictionaries) {
  TestFont f;
  fakeFaces()["Cjk"] = {f.build(), 134};
  const int index = pw_resolve_installed_font(ctx, "Cjk", 0);
  ASSERT_GE(index, 0);
  const size_t at = testing::buffered(ctx).size();
  pw_write_fonts(ctx);
  const std::string text = testing::buffered(ctx).substr(at);
  EXPECT_THAT(text, HasSubstr("/Subtype /Type0 /BaseFont /Cjk /DescendantFonts ["));
  // Charset 134 writes the Type 0 font over GBK-EUC-H with the GB1 ordering.
  EXPECT_THAT(text, HasSubstr("/Encoding /GBK-EUC-H >> endobj"));
  EXPECT_THAT(text, HasSubstr("/WinCharSet 134/FontDescriptor "));
  EXPECT_THAT(text, HasSubstr("<< /Registry(Adobe) /Ordering(GB1) /Supplement 2 >> >> endobj"));
  EXPECT_THAT(text, HasSubstr("/Leading 141 /MaxWidth 1000 /AvgWidth 500 /Style << /Panose "
                              "<000000000000000000000000> >> >> endobj"));
}

TEST_F(TrueTypeTest, IdentityFontWithEmptyListWritesAnEmptyMap) {
  TestFont f;
  fakeFaces()["Cjk"] = {f.build(), 128};
  const int index = pw_resolve_installed_font(ctx, "Cjk", 1);
  ASSERT_GE(index, 0);
  const size_t at = testing::buffered(ctx).size();
  pw_write_fonts(ctx);
  const std::string text = testing::buffered(ctx).substr(at);
  // An embedded East Asian font gets the subset prefix ABCDEF+ on its base font.
  EXPECT_THAT(text, HasSubstr("/BaseFont /ABCDEF+Cjk /DescendantFonts ["));
  EXPECT_THAT(text, HasSubstr("/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000"));
  EXPECT_THAT(text, HasSubstr("/Flags 4 "));
  EXPECT_THAT(text, HasSubstr("/Registry /ABCDEF+Cjk/Ordering (Pirk1) "));
  // With no used characters, the ToUnicode map has a range count of 0 and no ranges.
  EXPECT_THAT(text, HasSubstr("0 beginbfrange endbfrange "));
}

// Text shown in an embedded East Asian font is written as 2-byte indexes into its list of
// used characters, which its subset and its ToUnicode map are made from; a font that is
// not embedded shows the caller's bytes.
TEST_F(TrueTypeTest, TextShownInAnIdentityFontBecomesItsCodes) {
  TestFont f;
  fakeFaces()["Cjk"] = {f.build(), 134};
  fakeFaces()["Cjk Plain"] = {f.build(), 134};
  const int identity = pw_resolve_installed_font(ctx, "Cjk", 1);
  const int plain = pw_resolve_installed_font(ctx, "Cjk Plain", 0);
  ASSERT_GE(identity, 0);
  ASSERT_GE(plain, 0);
  pw_begin_page(ctx, 200, 200, 0);
  pw_set_font(ctx, identity, 10);
  pw_set_text_pos(ctx, 10, 100);
  const auto shown = [&](const char* text) {
    const size_t at = testing::buffered(ctx).size();
    pw_show(ctx, text);
    return testing::buffered(ctx).substr(at);
  };
  // The UTF-8 of U+4E2D, U+6587, U+4E2D becomes codes 0, 1, 0. The first show after `pw_set_font`
  // also writes the leading.
  EXPECT_EQ(shown("\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD"),
            std::string("10 TL (\0\0\0\1\0\0)Tj ", 17));
  // A repeated character keeps its code.
  EXPECT_EQ(shown("\xE6\x96\x87 ("), std::string("(\0\1\0\2\0\3)Tj ", 11));
  // Not UTF-8: Latin-1. Above U+FFFF: the replacement character.
  EXPECT_EQ(shown("\xE9"), std::string("(\0\4)Tj ", 7));
  // A character above U+FFFF becomes U+FFFD with code 5.
  EXPECT_EQ(shown("\xF0\x9F\x98\x80"), std::string("(\0\5)Tj ", 7));
  std::vector<uint16_t> used;
  for (const auto& entry : pw_font(ctx, identity)->usedChars)
    used.push_back(pw_used_char_unicode(entry));
  EXPECT_EQ(used, (std::vector<uint16_t>{0x4E2D, 0x6587, 0x20, 0x28, 0xE9, 0xFFFD}));

  // Every code is as wide as the descendant font's default width; word spacing, which
  // applies to the single byte 32 only, does not widen them.
  pw_set_value(ctx, "wordspacing", 5);
  // Three codes at size 10 with the default width of 1000 give 3 × 10 = 30. Word spacing does not
  // add to the space's 2-byte code.
  EXPECT_FLOAT_EQ(pw_string_width(ctx, "\xE4\xB8\xAD \xE6\x97\xA5", identity, 10), 30);
  pw_set_value(ctx, "charspacing", 1);
  // Character spacing of 1 adds to every code: 30 + 3 × 1 = 33.
  EXPECT_FLOAT_EQ(pw_string_width(ctx, "\xE4\xB8\xAD \xE6\x97\xA5", identity, 10), 33);
  // The last character, U+65E5, is only measured, so the list still holds six entries.
  EXPECT_EQ(pw_font(ctx, identity)->usedChars.size(), 6u) << "measuring enters nothing";
  pw_set_value(ctx, "charspacing", 0);
  pw_set_value(ctx, "wordspacing", 0);

  // Not embedded: the bytes as they are, each code of the charset's CMap as wide as the
  // default width; word spacing widens the single-byte space.
  pw_set_font(ctx, plain, 10);
  // Without embedding, the bytes go out as given and nothing enters the list.
  EXPECT_EQ(shown("\x92\x86"), "10 TL (\x92\x86)Tj ");
  EXPECT_TRUE(pw_font(ctx, plain)->usedChars.empty());
  pw_set_value(ctx, "wordspacing", 5);
  // Under charset 134, 0x92 0x86 is one code, then the space and 'A': 3 × 10 = 30, plus 5 of word
  // spacing for the single-byte space, gives 35.
  EXPECT_FLOAT_EQ(pw_string_width(ctx, "\x92\x86 A", plain, 10), 35);
  pw_set_value(ctx, "wordspacing", 0);
  pw_end_page(ctx);

  const size_t at = testing::buffered(ctx).size();
  pw_write_fonts(ctx);
  const std::string fonts = testing::buffered(ctx).substr(at);
  // One range per used code, in list order, mapping code i to its character.
  EXPECT_THAT(fonts, HasSubstr("6 beginbfrange <0000> <0000> <4E2D>  <0001> <0001> <6587>  "
                               "<0002> <0002> <0020>  <0003> <0003> <0028>  <0004> <0004> <00E9>  "
                               "<0005> <0005> <FFFD>  endbfrange "));
}

// The codes of bytes shown through each East Asian charset's CMap: a lead byte and the byte
// after it make one code, a lead byte at the end one of its own.
TEST(TrueTypeCharsetTest, CodesOfTheCharsetCMaps) {
  struct Case {
    int charset;
    std::string bytes;
    size_t codes, spaces;
  } cases[] = {
      {128, "\x92\x86\xA0\xE0\x40 \x81", 5, 1},  // Shift-JIS: 81-9F, E0-FC lead
      {128, "\xFD\xFE", 2, 0},
      {129, "\x81\x41 \xFE", 3, 1},
      {134, "\x81\x40\xFE\xFE", 2, 0},
      {136, "\x92\x86\xA1\x40", 3, 0},  // Big5: A1-FE lead only
      {0, "\x92\x86 ", 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset);
    // Starts at 9, so the check proves the function sets the space count rather than adding to it.
    size_t spaces = 9;
    EXPECT_EQ(pw_cjk_code_count(c.charset, c.bytes, spaces), c.codes);
    EXPECT_EQ(spaces, c.spaces);
  }
}

}  // namespace
}  // namespace paxodor
