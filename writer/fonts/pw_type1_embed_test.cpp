/*
 * Tests the embedding of Type 1 font files: PFB segments, PFA files with hex lines, text files
 * whose encrypted part stays binary, and damaged files that must be reported. The fixture's
 * writeFonts points the font loaders at a fixed AFM and at whatever outline path gOutline holds,
 * resolves NimbusSans-Regular, writes the fonts, and returns only the text pw_write_fonts added.
 * lengthEntry follows a /LengthN reference to its object to read the number. The last two tests
 * write whole documents and check them with external tools: mutool renders them and fontTools
 * compares glyphs. Every test skips when the urw-base35 fonts are not installed.
 */
#include "writer/fonts/pw_type1_embed.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "writer/fonts/pw_font_metrics.h"
#include "writer/fonts/testing/pw_font_oracle_support.h"
#include "writer/pw_encryption.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

using ::testing::HasSubstr;
using testing::quote;
using testing::run;

// Each test uses the same metrics file; only the outline path changes from test to test.
constexpr const char* kAfm = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.afm";
constexpr const char* kPfb = "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb";

// This has to be a global because resources is a plain function pointer with no user data; assign
// it before pw_resolve_font so the loader sees the new path.
std::string gOutline;

// Any category other than FontAFM or FontOutline gets null. The returned c_str pointer stays valid
// until gOutline is assigned again.
const char* resources(PwContext*, const char* category, const char*, int) {
  const std::string c = category;
  if (c == "FontAFM") return kAfm;
  if (c == "FontOutline") return gOutline.c_str();
  return nullptr;
}

// The value of a length object that the font file names under key.
long lengthEntry(const std::string& pdf, const std::string& key) {
  std::smatch m;
  // The trailing space in the pattern keeps "/Length" from matching "/Length1" and its siblings.
  // Either search failing gives -1.
  if (!std::regex_search(pdf, m, std::regex(key + " (\\d+) 0 R "))) return -1;
  const std::regex value(m[1].str() + " 0 obj (\\d+) endobj");
  if (!std::regex_search(pdf, m, value)) return -1;
  return std::stol(m[1].str());
}

// PFB segment header: 0x80, the type, then the length as four little-endian bytes. For example, n
// = 2000 gives D0 07 00 00, followed by n copies of fill.
std::string pfbSegment(int type, size_t n, char fill) {
  std::string s = {'\x80', static_cast<char>(type)};
  for (int i = 0; i < 4; ++i) s += static_cast<char>((n >> (8 * i)) & 0xFF);
  return s + std::string(n, fill);
}

class Type1EmbedTest : public ::testing::Test {
 protected:
  // The font objects of NimbusSans-Regular embedded from the outline file.
  std::string writeFonts(const std::string& outline, int* reports = nullptr) {
    gOutline = outline;
    PwContext* ctx = testing::newMemoryDocument();
    // Resolving the font goes through resources, so the outline loaded is the one in gOutline.
    pw_font_state(ctx).loaders.findResource = resources;
    int count = 0;
    // Only reports in the output category are counted, so warnings of any other kind do not affect
    // the tests' expected counts.
    ScopedErrorHook hook([&](const ErrorReport& r) { count += r.category == kPwOutput; });
    const int font = pw_resolve_font(ctx, "NimbusSans-Regular", "winansi", 1);
    EXPECT_GE(font, 0);
    // Everything buffered before this offset belongs to document setup. Cutting it off leaves only
    // the font objects.
    const size_t at = testing::buffered(ctx).size();
    pw_write_fonts(ctx);
    const std::string text = testing::buffered(ctx).substr(at);
    pw_delete(ctx);
    if (reports) *reports = count;
    return text;
  }
  testing::TempDir dir;
};

// The three lengths come from the segment headers. /Length is their sum, 100 + 2000 + 532 = 2632,
// because the six-byte headers and the closing 0x80 0x03 are not copied into the stream.
TEST_F(Type1EmbedTest, PfbSegmentsGiveTheThreeLengths) {
  if (!std::filesystem::exists(kAfm)) GTEST_SKIP() << "fonts-urw-base35 is needed";
  const auto pfb = dir / "font.pfb";
  testing::writeFile(pfb, pfbSegment(1, 100, 'a') + pfbSegment(2, 2000, '\x01') +
                              pfbSegment(1, 532, 'c') + "\x80\x03");
  const std::string text = writeFonts(pfb.string());
  EXPECT_THAT(text, HasSubstr("/FontFile "));
  EXPECT_EQ(lengthEntry(text, "/Length1"), 100);
  EXPECT_EQ(lengthEntry(text, "/Length2"), 2000);
  EXPECT_EQ(lengthEntry(text, "/Length3"), 532);
  EXPECT_EQ(lengthEntry(text, "/Length"), 2632);
}

// The cases, in order: a type-1 segment where type 2 is expected; a length of 0x7FFFFFFF with only
// 5 bytes left; an 'X' inside the hex part; and binary ciphertext with no run of 64 zeros. Each
// must give exactly one report and still close the stream.
TEST_F(Type1EmbedTest, BadFilesAreReported) {
  if (!std::filesystem::exists(kAfm)) GTEST_SKIP() << "fonts-urw-base35 is needed";
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"second segment of type 1", pfbSegment(1, 10, 'a') + pfbSegment(1, 10, 'b')},
      {"segment longer than the file",
       pfbSegment(1, 10, 'a') + std::string("\x80\x02\xFF\xFF\xFF\x7F", 6) + "short"},
      {"bad hex in the encrypted part", "%!PS\ncurrentfile eexec\nA1B2XZ\n"},
      {"binary encrypted part without the trailer's zeros",
       "%!PS\ncurrentfile eexec\n\xE9\x8D\x01\xD7 and no trailer\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = dir / "bad";
    // Every case writes to the same path, replacing the previous case's bytes.
    testing::writeFile(path, c.bytes);
    int reports = 0;
    const std::string text = writeFonts(path.string(), &reports);
    EXPECT_EQ(reports, 1);
    EXPECT_THAT(text, HasSubstr("endstream "));
  }
}

TEST_F(Type1EmbedTest, PfaLinesSplitIntoTheThreeSections) {
  if (!std::filesystem::exists(kAfm)) GTEST_SKIP() << "fonts-urw-base35 is needed";
  const auto pfa = dir / "font.pfa";
  // CR LF and CR line ends become LF; hex pairs run across white space and line ends.
  testing::writeFile(pfa,
                     "%!FontType1\r\ncurrentfile eexec\rA1 b2\nC\n3\n0000\n0000\ncleartomark\n");
  const std::string text = writeFonts(pfa.string());
  // The clear text becomes "%!FontType1\n" (12 bytes) plus "currentfile eexec\n" (18 bytes),
  // giving 30 bytes. The hex digits A1 b2 C 3 become three bytes. The trailer is "0000\n" twice
  // plus "cleartomark\n", giving 10 + 12 = 22 bytes.
  EXPECT_EQ(lengthEntry(text, "/Length1"), 30);
  EXPECT_EQ(lengthEntry(text, "/Length2"), 3);
  EXPECT_EQ(lengthEntry(text, "/Length3"), 22);
  EXPECT_THAT(text, HasSubstr(std::string("%!FontType1\ncurrentfile eexec\n\xA1\xB2\xC3") +
                              "0000\n0000\ncleartomark\n"));
}

// The same program as a text file: the binary part as lines of hex digits, or left binary
// (as the .t1 files of fonts-urw-base35 carry it).
std::string pfaOf(const std::string& pfb, bool hex = true) {
  std::string pfa;
  size_t at = 0;
  // The loop stops at the end-of-file header (type 3) or when fewer than six bytes remain for a
  // header.
  while (at + 6 <= pfb.size() && static_cast<uint8_t>(pfb[at]) == 0x80 && pfb[at + 1] != 3) {
    const int type = pfb[at + 1];
    size_t n = 0;
    for (int i = 0; i < 4; ++i)
      n |= static_cast<size_t>(static_cast<uint8_t>(pfb[at + 2 + i])) << (8 * i);
    const std::string body = pfb.substr(at + 6, n);
    // Type-1 segments are always copied as they are. In binary mode, type-2 segments are copied as
    // they are too; otherwise each byte becomes two lowercase hex digits, with a line end after
    // every 32 bytes and one more at the end.
    if (type == 1 || !hex) {
      pfa += body;
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      for (size_t i = 0; i < body.size(); ++i) {
        pfa += kHex[static_cast<uint8_t>(body[i]) >> 4];
        pfa += kHex[static_cast<uint8_t>(body[i]) & 15];
        if (i % 32 == 31) pfa += '\n';
      }
      pfa += '\n';
    }
    at += 6 + n;
  }
  return pfa;
}

// Text font files may carry the encrypted part as binary after the eexec line (as the
// .t1 files of fonts-urw-base35 do): it ends where the trailer's zeros begin, even when
// it holds line ends, zeros and hex digits.
TEST_F(Type1EmbedTest, PfaWithBinaryEncryptedPartKeepsItsBytes) {
  if (!std::filesystem::exists(kAfm)) GTEST_SKIP() << "fonts-urw-base35 is needed";
  const std::string clear = "%!FontType1\r\ncurrentfile eexec\r";
  // The explicit length of 16 keeps the embedded NUL. Its first byte other than white space, 0xE9,
  // is not a hex digit, so the part is read as binary. Its CR and LF bytes, "00AB" and 0x80 0x01
  // must all pass through unchanged.
  const std::string binary("\xE9\x8D\t\xD7\n\r00AB\x80\x01\0\xFF\r\n", 16);
  const std::string trailer =
      std::string(64, '0') + "\r" + std::string(64, '0') + "\rcleartomark\r";
  const auto t1 = dir / "font.t1";
  testing::writeFile(t1, clear + binary + trailer);
  int reports = 0;
  const std::string text = writeFonts(t1.string(), &reports);
  EXPECT_EQ(reports, 0);
  // The clear part's CR LF and CR line ends are turned into LF, so its length is 30 as in the PFA
  // test. The trailer is copied raw, CRs included, so its length equals trailer.size().
  EXPECT_EQ(lengthEntry(text, "/Length1"), 30);
  EXPECT_EQ(lengthEntry(text, "/Length2"), 16);
  EXPECT_EQ(lengthEntry(text, "/Length3"), static_cast<long>(trailer.size()));
  EXPECT_THAT(text, HasSubstr("%!FontType1\ncurrentfile eexec\n" + binary + trailer));
}

// The same font program goes in as the original PFB, as a hex PFA and as a binary text file. Each
// one is written plain and with encryption. The document must cause no reports, pass expectClean
// with the user password, and render.
TEST_F(Type1EmbedTest, EmbeddedProgramsPassQpdfAndRender) {
  if (!std::filesystem::exists(kPfb)) GTEST_SKIP() << "fonts-urw-base35 is needed";
  const auto pfa = dir / "font.pfa";
  // The hex and binary text versions are rebuilt from the installed PFB, so all three inputs carry
  // the same program.
  testing::writeFile(pfa, pfaOf(testing::readFile(kPfb)));
  const auto t1 = dir / "font.t1";
  testing::writeFile(t1, pfaOf(testing::readFile(kPfb), false));
  const auto pdf = dir / "type1.pdf";
  for (const std::string& outline : {std::string(kPfb), pfa.string(), t1.string()}) {
    for (int encryption : {0, 2}) {
      SCOPED_TRACE(outline + " " + std::to_string(encryption));
      gOutline = outline;
      PwContext* ctx = pw_new();
      testing::makeRepeatable(ctx);
      ctx->compress = 6;
      ASSERT_EQ(pw_open_output_file(ctx, pdf.c_str()), 1);
      if (encryption) {
        ASSERT_EQ(pw_set_encryption(ctx, encryption, -4, 16, "owner", "user"), 1);
      }
      pw_font_state(ctx).loaders.findResource = resources;
      int reports = 0;
      ScopedErrorHook hook([&](const ErrorReport&) { ++reports; });
      const int font = pw_resolve_font(ctx, "NimbusSans-Regular", "winansi", 1);
      ASSERT_GE(font, 0);
      pw_begin_page(ctx, 300, 60, 0);
      pw_font(ctx, font)->used = 1;
      pw_printf(ctx, "BT /F%s%d 18 Tf 20 20 Td (Embedded Type 1 \\311t\\351) Tj ET ",
                ctx->resourceTag, font);
      pw_end_page(ctx);
      ASSERT_EQ(pw_close_document(ctx), 1);
      EXPECT_EQ(reports, 0);
      testing::expectClean(pdf, encryption ? "user" : "");
      // The renderer takes the embedded program, not a font of the system.
      const auto draw =
          run("mutool draw -p user -o " + quote(dir / "type1.png") + " " + quote(pdf));
      EXPECT_THAT(draw.output, ::testing::Not(HasSubstr("font")));
      const auto text = run("mutool draw -p user -F txt -o - " + quote(pdf));
      // The octal escapes \311 and \351 are É and é in WinAnsiEncoding, so this checks that the
      // encoding was applied.
      EXPECT_THAT(text.output, HasSubstr("Embedded Type 1 Été"));
      const auto info = run("mutool info -p user -F " + quote(pdf));
      EXPECT_THAT(info.output, HasSubstr("Type1 'NimbusSans-Regular' WinAnsiEncoding"));
    }
  }
}

// The installed Type 1 fonts of fonts-urw-base35 (text files with a binary encrypted part),
// embedded: each program parses as its source, glyph for glyph, and renders.
TEST(Type1EmbedOracleTest, InstalledTextFontFilesEmbedWhole) {
  // Each case embeds an installed .t1 file (a text file with a binary encrypted part) and checks
  // it in three ways: a clean document, a render with no font complaints, and a glyph-by-glyph
  // comparison of the extracted program against its source.
  const std::string dir = "/usr/share/fonts/type1/urw-base35/";
  struct Case {
    const char* name;
    const char* encoding;
  } cases[] = {
      {"C059-Roman", "winansi"},
      {"NimbusMonoPS-Bold", "winansi"},
      {"URWGothic-BookOblique", "winansi"},
      {"StandardSymbolsPS", "builtin"},
      {"D050000L", "builtin"},
  };
  if (!std::filesystem::exists(dir + "C059-Roman.t1")) GTEST_SKIP() << "fonts-urw-base35 is needed";
  testing::TempDir temp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These are static because the lambda given to findResource must capture nothing to convert to
    // a function pointer, so it reads them instead of c.
    static std::string afm, outline;
    afm = dir + c.name + ".afm";
    outline = dir + c.name + ".t1";
    const auto pdf = temp / "t1.pdf";
    int reports = 0;
    ScopedErrorHook hook([&](const ErrorReport&) { ++reports; });
    const int font = testing::writeOneFontPage(
        pdf,
        [&](PwContext* ctx) {
          pw_font_state(ctx).loaders.findResource = [](PwContext*, const char* category,
                                                       const char*, int) -> const char* {
            const std::string k = category;
            return k == "FontAFM" ? afm.c_str() : k == "FontOutline" ? outline.c_str() : nullptr;
          };
          return pw_resolve_font(ctx, c.name, c.encoding, 1);
        },
        "(ABC abc)");
    ASSERT_GE(font, 0);
    EXPECT_EQ(reports, 0);
    testing::expectClean(pdf);
    const auto draw = run("mutool draw -q -o " + quote(temp / "t1.png") + " " + quote(pdf));
    EXPECT_THAT(draw.output, ::testing::Not(HasSubstr("font")));
    // mutool extracts the embedded program as font-*.pfa. The script below takes the first file
    // that matches.
    testing::extractFontPrograms(temp.path(), pdf);
    testing::writeFile(temp / "t1.py", R"PY(
import glob, sys
from fontTools import t1Lib
from fontTools.pens.recordingPen import RecordingPen
emb, src = t1Lib.T1Font(glob.glob(sys.argv[1] + '/font-*.pfa')[0]), t1Lib.T1Font(sys.argv[2])
emb.parse(); src.parse()
a, b = emb.font['CharStrings'], src.font['CharStrings']
differ = 0
for name in b.keys():
    pa, pb = RecordingPen(), RecordingPen()
    a[name].draw(pa); b[name].draw(pb)
    differ += pa.value != pb.value
print('glyphs', len(b), 'differ', differ)
)PY");
    // The script draws every glyph of the source and of the embedded program with a RecordingPen
    // and counts the glyphs whose recorded paths differ; a count of zero is expected.
    const auto check =
        run("/usr/bin/python3 " + quote(temp / "t1.py") + " " + quote(temp.path()) + " " + outline);
    EXPECT_THAT(check.output, HasSubstr(" differ 0\n"));
  }
}

}  // namespace
}  // namespace paxodor
