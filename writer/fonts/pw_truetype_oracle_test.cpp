// Documents with the system's TrueType fonts, checked with qpdf, mutool and fontTools.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "writer/fonts/pw_installed_fonts.h"
#include "writer/fonts/pw_truetype.h"
#include "writer/fonts/testing/pw_font_oracle_support.h"
#include "writer/pw_document.h"
#include "writer/pw_encryption.h"
#include "writer/pw_output.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

using ::testing::HasSubstr;
using testing::quote;
using testing::run;

// Path of the Liberation Sans file; the resource hook below returns it, and `haveFonts` skips the
// tests that need it when it is absent.
constexpr const char* kLiberation =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
// Path of the Droid fallback font, which serves as the East Asian font. Its outlines are the
// reference the subset check compares against.
constexpr const char* kDroid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

// Resource hook: only the `FontOutline` lookup of the key `LiberationFile` yields a path, so only
// that face resolves through a font file. Every other lookup returns null and leaves resolution to
// the other routes.
const char* outlineResource(PwContext*, const char* category, const char* key, int) {
  return std::string(category) == "FontOutline" && std::string(key) == "LiberationFile"
             ? kLiberation
             : nullptr;
}

struct Document {
  std::vector<int> fonts;
  // The list of used characters gets three entries from these four characters. The fourth code
  // repeats the first code, 0000.
  std::u16string cjkText = u"\u4E2D\u6587\u5B57\u4E2D";  // repeats a character on purpose
};

// One page: a line per simple font, then the East Asian line in the embedded subset.
void writeDocument(const std::filesystem::path& pdf, int compress, int encryption, Document& doc) {
  // Writes the document that the qpdf, mutool and fontTools checks read back. `makeRepeatable` is
  // called on the fresh context before any output is opened.
  PwContext* ctx = pw_new();
  testing::makeRepeatable(ctx);
  ctx->compress = compress;
  ASSERT_EQ(pw_open_output_file(ctx, pdf.c_str()), 1);
  if (encryption) {
    // The password setup must follow the opening of the output file and precede any content.
    ASSERT_EQ(pw_set_encryption(ctx, encryption, -4, 16, "owner", "user"), 1);
  }
  // Installed before the fonts are resolved, so the `LiberationFile` lookup below finds the
  // Liberation file.
  pw_font_state(ctx).loaders.findResource = outlineResource;
  // Four fonts: an installed face not embedded, a face and a resource file resolved with
  // embedding, and the Droid face embedded as an East Asian subset. Only three programs are
  // therefore embedded.
  doc.fonts = {
      pw_resolve_installed_font(ctx, "DejaVu Sans", 0),
      pw_resolve_font(ctx, "DejaVu Serif", "winansi", 1),
      pw_resolve_font(ctx, "LiberationFile", "winansi", 1),
      pw_resolve_installed_font(ctx, "Droid Sans Fallback", 1),
  };
  for (int f : doc.fonts) ASSERT_GE(f, 0);
  pw_begin_page(ctx, 400, 160, 0);
  float y = 130;
  // Stops one short so the East Asian font, last in the list, is left for its own hex-coded line.
  for (size_t i = 0; i + 1 < doc.fonts.size(); ++i) {
    // Marks the font as used so that closing the document writes it.
    pw_font(ctx, doc.fonts[i])->used = 1;
    // The octal escapes are the bytes 0xC9 and 0xE9, which the expected text reads as É and é
    // under WinAnsiEncoding. Each line ends with its font's index.
    pw_printf(ctx, "BT /F%s%d 16 Tf 20 %d Td (Hello World \\311t\\351 %d) Tj ET ", ctx->resourceTag,
              doc.fonts[i], static_cast<int>(y), static_cast<int>(i));
    y -= 30;
  }
  PwFont* cjk = pw_font(ctx, doc.fonts.back());
  cjk->used = 1;
  pw_printf(ctx, "BT /F%s%d 24 Tf 20 %d Td <", ctx->resourceTag, doc.fonts.back(),
            static_cast<int>(y));
  // `pw_font_use_char` returns the character's index in the used list, added when new. The hex
  // string is therefore 0000 0001 0002 0000.
  for (char16_t c : doc.cjkText) pw_printf(ctx, "%04X", pw_font_use_char(cjk, c));
  pw_puts(ctx, "> Tj ET ");
  pw_end_page(ctx);
  EXPECT_EQ(pw_close_document(ctx), 1);
}

bool haveFonts() { return std::filesystem::exists(kLiberation) && std::filesystem::exists(kDroid); }

TEST(TrueTypeOracleTest, DocumentPassesQpdfAndShowsItsText) {
  // Skips rather than fails on systems without the two font packages.
  if (!haveFonts()) GTEST_SKIP() << "fonts-liberation2 and fonts-droid-fallback are needed";
  testing::TempDir dir;
  // Runs once without compression and once with level 6, so both stream forms pass the same
  // checks.
  for (int compress : {0, 6}) {
    SCOPED_TRACE(compress);
    const auto pdf = dir / ("doc" + std::to_string(compress) + ".pdf");
    Document doc;
    writeDocument(pdf, compress, 0, doc);
    testing::expectClean(pdf);
    const auto text = run("mutool draw -F txt -o - " + quote(pdf));
    EXPECT_EQ(text.status, 0) << text.output;
    // The three simple fonts' lines, told apart by their trailing index, then the East Asian text.
    // mutool can only extract that text through the font's ToUnicode map.
    for (const char* line : {"Hello World Été 0", "Hello World Été 1", "Hello World Été 2",
                             "\u4E2D\u6587\u5B57\u4E2D"})
      EXPECT_THAT(text.output, HasSubstr(line));
    const auto png = dir / ("doc" + std::to_string(compress) + ".png");
    // The renderer takes every embedded program as it is.
    const auto draw = run("mutool draw -r 72 -o " + quote(png) + " " + quote(pdf));
    EXPECT_EQ(draw.status, 0);
    // mutool reports font trouble in messages containing the word "font". An embedded program it
    // could not use would show up here.
    EXPECT_THAT(draw.output, ::testing::Not(HasSubstr("font")));
  }
}

TEST(TrueTypeOracleTest, EncryptedDocumentPassesQpdf) {
  if (!haveFonts()) GTEST_SKIP() << "fonts-liberation2 and fonts-droid-fallback are needed";
  testing::TempDir dir;
  // Two encryption modes, each checked with the user password by qpdf and mutool.
  for (int mode : {2, 3}) {
    const auto pdf = dir / ("enc" + std::to_string(mode) + ".pdf");
    Document doc;
    writeDocument(pdf, 6, mode, doc);
    testing::expectClean(pdf, "user");
    const auto text = run("mutool draw -p user -F txt -o - " + quote(pdf));
    // The first three characters suffice, because the fourth repeats the first.
    EXPECT_THAT(text.output, HasSubstr("\u4E2D\u6587\u5B57"));
  }
}

// Not embedded, an East Asian font shows the bytes of its charset's code page.
TEST(TrueTypeOracleTest, EastAsianFontWithoutProgramUsesTheCharsetCMap) {
  if (!haveFonts()) GTEST_SKIP() << "fonts-droid-fallback is needed";
  testing::TempDir dir;
  const auto pdf = dir / "cjk.pdf";
  PwContext* ctx = pw_new();
  testing::makeRepeatable(ctx);
  ASSERT_EQ(pw_open_output_file(ctx, pdf.c_str()), 1);
  // With embed 0 the font is written over its charset's CMap rather than as a subset.
  const int font = pw_resolve_installed_font(ctx, "Droid Sans Fallback", 0);
  ASSERT_GE(font, 0);
  pw_begin_page(ctx, 200, 60, 0);
  pw_font(ctx, font)->used = 1;
  // Shift-JIS for two characters.
  pw_printf(ctx, "BT /F%s%d 20 Tf 20 20 Td <928695B6> Tj ET ", ctx->resourceTag, font);
  pw_end_page(ctx);
  ASSERT_EQ(pw_close_document(ctx), 1);
  testing::expectClean(pdf);
  const auto text = run("mutool draw -F txt -o - " + quote(pdf));
  EXPECT_THAT(text.output, HasSubstr("\u4E2D\u6587"));
}

// Every embedded program opens in fontTools; the subset holds the used characters' glyphs
// of the installed font, in list order, and simple fonts' widths are their hmtx advances.
TEST(TrueTypeOracleTest, EmbeddedProgramsMatchTheirSources) {
  if (!haveFonts()) GTEST_SKIP() << "fonts-liberation2 and fonts-droid-fallback are needed";
  testing::TempDir dir;
  const auto pdf = dir / "fonts.pdf";
  Document doc;
  writeDocument(pdf, 6, 0, doc);
  // `mutool extract` writes each embedded program into the temporary directory as a `font-*` file,
  // which the script globs.
  const auto extract = run("cd " + quote(dir.path()) + " && mutool extract " + quote(pdf));
  ASSERT_EQ(extract.status, 0) << extract.output;
  // The script takes a program with fewer than 10 glyphs for the subset and the others for whole
  // fonts. For the subset, it compares each used character's glyph outline and advance with the
  // Droid glyph of that character. Subset glyph i holds used character i.
  const std::string script = R"PY(
import glob, sys
from fontTools.ttLib import TTFont
fonts = sorted(glob.glob(sys.argv[1] + '/font-*.ttf'))
print('programs', len(fonts))
droid = TTFont(sys.argv[2])
dcmap = droid.getBestCmap()
for path in fonts:
    f = TTFont(path)
    order = f.getGlyphOrder()
    for g in order:
        f['glyf'][g]
    if f['maxp'].numGlyphs < 10:
        sub = f.getBestCmap() or {c: n for t in f['cmap'].tables for c, n in t.cmap.items()}
        # Components of composite glyphs follow the used characters' glyphs.
        print('subset glyphs', f['maxp'].numGlyphs >= 3, 'codes', sorted(sub))
        for i, ch in enumerate(sys.argv[3].split(',')):
            src = droid['glyf'][dcmap[int(ch)]]
            dst = f['glyf'][order[i]]
            same = src.getCoordinates(droid['glyf'])[0] == dst.getCoordinates(f['glyf'])[0]
            adv = droid['hmtx'][dcmap[int(ch)]][0] == f['hmtx'][order[i]][0]
            print('glyph', i, 'same' if same and adv else 'different')
    else:
        print('whole', f['name'].getDebugName(4), f['maxp'].numGlyphs)
)PY";
  testing::writeFile(dir / "check.py", script);
  // The three code points are 0x4E2D, 0x6587 and 0x5B57 in decimal, in the order the document
  // entered them.
  const auto check = run("/usr/bin/python3 " + quote(dir / "check.py") + " " + quote(dir.path()) +
                         " " + kDroid + " 20013,25991,23383");
  ASSERT_EQ(check.status, 0) << check.output;
  // Three programs: the DejaVu Sans face is written without one.
  EXPECT_THAT(check.output, HasSubstr("programs 3"));
  EXPECT_THAT(check.output, HasSubstr("subset glyphs True codes [1, 2]"));
  for (int i = 0; i < 3; ++i)
    EXPECT_THAT(check.output, HasSubstr("glyph " + std::to_string(i) + " same"));
  EXPECT_THAT(check.output, HasSubstr("whole DejaVu Serif"));
  EXPECT_THAT(check.output, HasSubstr("whole Liberation Sans"));
}

TEST(TrueTypeOracleTest, WidthsAreHmtxAdvances) {
  if (!haveFonts()) GTEST_SKIP() << "fonts-liberation2 and fonts-droid-fallback are needed";
  PwContext* ctx = testing::newMemoryDocument();
  PwFont font;
  // The same Liberation Sans font loaded twice: from its file with no face name, and as an
  // installed face. The two loaders must give equal widths.
  ASSERT_EQ(pw_load_truetype_font(ctx, &font, nullptr, 0, kLiberation, 0), 1);
  PwFont installed;
  ASSERT_EQ(pw_load_installed_font(ctx, &installed, "Liberation Sans", 0), 1);
  EXPECT_EQ(installed.widths, font.widths);
  pw_delete(ctx);
  testing::TempDir dir;
  // The reference widths are the hmtx advances × 1000 // unitsPerEm. For example, an advance of
  // 1139 with unitsPerEm 2048 gives 556, matching the loaders' truncation for non-negative
  // advances.
  testing::writeFile(dir / "w.py", R"PY(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1]); cmap = f.getBestCmap(); upem = f['head'].unitsPerEm
out = []
for code in range(32, 256):
    # Codes that the code page leaves unused show a bullet in WinAnsiEncoding.
    ch = bytes([code]).decode('cp1252', errors='replace')
    ch = '\u2022' if ch in ('\ufffd', '\x7f') else ch
    g = cmap.get(ord(ch), '.notdef')
    out.append(str(f['hmtx'][g][0] * 1000 // upem))
print(' '.join(out))
)PY");
  const auto widths = run("/usr/bin/python3 " + quote(dir / "w.py") + " " + kLiberation);
  ASSERT_EQ(widths.status, 0) << widths.output;
  std::string ours;
  // Lays out codes 32..255 with single spaces, the same layout as the script's `join`. The script
  // also prints a newline.
  for (int code = 32; code < 256; ++code)
    ours += (code > 32 ? " " : "") + std::to_string(font.widths[static_cast<size_t>(code)]);
  EXPECT_EQ(widths.output, ours + "\n");
}

// Installed OpenType faces with CFF outlines embed their CFF table as a Type 1 font
// program, which renders and parses as the source's.
TEST(TrueTypeOracleTest, InstalledCffFacesEmbedTheirCffProgram) {
  const std::vector<std::pair<const char*, const char*>> faces = {
      {"C059", "/usr/share/fonts/opentype/urw-base35/C059-Roman.otf"},
      {"Nimbus Sans", "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"},
  };
  // Only the first face's file is checked for. The second is assumed to come from the same
  // package.
  if (!std::filesystem::exists(faces[0].second)) GTEST_SKIP() << "fonts-urw-base35 is needed";
  testing::TempDir dir;
  for (const auto& entry : faces) {
    const char* face = entry.first;
    SCOPED_TRACE(face);
    const auto pdf = dir / "cff.pdf";
    const int font = testing::writeOneFontPage(
        pdf, [&](PwContext* ctx) { return pw_resolve_installed_font(ctx, face, 1); },
        "(Hello World \\311t\\351)");
    ASSERT_GE(font, 0);
    testing::expectClean(pdf);
    const auto draw = run("mutool draw -q -o " + quote(dir / "cff.png") + " " + quote(pdf));
    EXPECT_THAT(draw.output, ::testing::Not(HasSubstr("font")));
    EXPECT_THAT(run("mutool draw -F txt -o - " + quote(pdf)).output, HasSubstr("Hello World Été"));
    // Finding a `.cff` program proves the CFF table was embedded as its own program, not as a
    // TrueType program.
    EXPECT_THAT(testing::extractFontPrograms(dir.path(), pdf), HasSubstr(".cff"));
    testing::writeFile(dir / "cff.py", R"PY(
import glob, sys
from fontTools.ttLib import TTFont
from fontTools.cffLib import CFFFontSet
from fontTools.pens.recordingPen import RecordingPen
emb = CFFFontSet()
emb.decompile(open(glob.glob(sys.argv[1] + '/font-*.cff')[0], 'rb'), None)
src = TTFont(sys.argv[2])['CFF '].cff
a, b = emb[emb.fontNames[0]].CharStrings, src[src.fontNames[0]].CharStrings
for name in ('H', 'e', 'Eacute', 'eacute'):
    pa, pb = RecordingPen(), RecordingPen()
    a[name].draw(pa); b[name].draw(pb)
    print(name, 'same' if pa.value == pb.value else 'different')
)PY");
    const auto check = run("/usr/bin/python3 " + quote(dir / "cff.py") + " " + quote(dir.path()) +
                           " " + entry.second);
    EXPECT_THAT(check.output, HasSubstr("H same\ne same\nEacute same\neacute same"));
  }
}

TEST(TrueTypeOracleTest, FontconfigFindsFacesByName) {
  PwContext* ctx = pw_new();
  PwInstalledFace face;
  ASSERT_EQ(pw_fontconfig_face(ctx, "DejaVu Sans", &face), 1);
  PwTrueTypeInfo info;
  ASSERT_TRUE(pw_read_truetype_tables(info, face.data));
  // `names` index 1 is name ID 1, the family name.
  EXPECT_EQ(info.names[1], "DejaVu Sans");
  // A Latin face reports charset 0, the Droid face 128. The East Asian tests use 128 as the
  // Shift-JIS charset.
  EXPECT_EQ(face.charset, 0);
  // An unknown face gives 0, and the face record is not used afterwards.
  EXPECT_EQ(pw_fontconfig_face(ctx, "No Such Face Anywhere", &face), 0);
  if (std::filesystem::exists(kDroid)) {
    ASSERT_EQ(pw_fontconfig_face(ctx, "Droid Sans Fallback", &face), 1);
    EXPECT_EQ(face.charset, 128);
  }
  pw_delete(ctx);
}

}  // namespace
}  // namespace paxodor
