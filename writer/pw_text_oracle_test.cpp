// Text set with the writer's text operators, checked with qpdf and placed, read back and
// drawn by mutool.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "writer/fonts/pw_font.h"
#include "writer/fonts/pw_truetype.h"
#include "writer/pw_color.h"
#include "writer/pw_document.h"
#include "writer/pw_graphics.h"
#include "writer/pw_parameters.h"
#include "writer/pw_text.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

using ::testing::HasSubstr;
using testing::quote;
using testing::run;
using testing::TempDir;

constexpr float kPageHeight = 792;

// One glyph as mutool reads it, in PDF page coordinates: its origin on the baseline and
// the length of its advance.
struct Glyph {
  double x, y, advance;
  std::string c;  // UTF-8
};

// The character of an stext "c" attribute: entities decoded, as UTF-8.
std::string decodeChar(const std::string& text) {
  if (text == "&amp;") return "&";
  if (text == "&lt;") return "<";
  if (text == "&gt;") return ">";
  if (text == "&quot;") return "\"";
  if (text.rfind("&#x", 0) != 0) return text;
  const auto code = static_cast<uint32_t>(std::stoul(text.substr(3), nullptr, 16));
  std::string utf8;
  if (code < 0x80) {
    utf8 += static_cast<char>(code);
  } else if (code < 0x800) {
    utf8 += static_cast<char>(0xC0 | (code >> 6));
    utf8 += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    utf8 += static_cast<char>(0xE0 | (code >> 12));
    utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (code & 0x3F));
  }
  return utf8;
}

std::vector<Glyph> glyphsOf(const std::filesystem::path& pdf) {
  const auto result = run("mutool draw -q -F stext -o - " + quote(pdf));
  EXPECT_EQ(result.status, 0) << result.output;
  std::vector<Glyph> glyphs;
  static const std::regex kChar(
      R"re(<char quad="([-0-9. ]+)" x="([-0-9.]+)" y="([-0-9.]+)"[^>]* c="([^"]*)")re");
  for (auto it = std::sregex_iterator(result.output.begin(), result.output.end(), kChar);
       it != std::sregex_iterator(); ++it) {
    std::istringstream quad((*it)[1]);
    double ulx, uly, urx, ury;
    quad >> ulx >> uly >> urx >> ury;
    glyphs.push_back({std::stod((*it)[2]), kPageHeight - std::stod((*it)[3]),
                      std::hypot(urx - ulx, ury - uly), decodeChar((*it)[4])});
  }
  return glyphs;
}

// A line as written: its text as mutool gives it back, where it starts, its width along
// the baseline and its angle in degrees. The quad of the last glyph leaves out the
// spacing after it, which the width counts: trailing.
struct Line {
  std::string text;
  double x, y, width, angle = 0, trailing = 0;
};

// The run of glyphs spelling text: its first index and its count; count 0 when there
// is none.
std::pair<size_t, size_t> find(const std::vector<Glyph>& glyphs, const std::string& text) {
  for (size_t i = 0; i < glyphs.size(); ++i) {
    std::string spelled;
    size_t k = i;
    while (k < glyphs.size() && spelled.size() < text.size()) spelled += glyphs[k++].c;
    if (spelled == text) return {i, k - i};
  }
  return {0, 0};
}

// Each line found by mutool where it was put, as long as its widths say.
void expectWhereTheWidthsSay(const std::filesystem::path& pdf, const std::vector<Line>& lines) {
  const std::vector<Glyph> glyphs = glyphsOf(pdf);
  for (const Line& line : lines) {
    SCOPED_TRACE(line.text);
    const auto [first, count] = find(glyphs, line.text);
    ASSERT_GT(count, 0u);
    const Glyph& start = glyphs[first];
    const Glyph& last = glyphs[first + count - 1];
    EXPECT_NEAR(start.x, line.x, 1);
    EXPECT_NEAR(start.y, line.y, 1);
    const double angle = line.angle * M_PI / 180;
    const double end =
        (last.x - start.x) * std::cos(angle) + (last.y - start.y) * std::sin(angle) + last.advance;
    EXPECT_NEAR(end, line.width - line.trailing, 1);
  }
}

// A copy in the folder PAXODOR_KEEP_OUTPUT names, when it names one, for a person to look at.
void keepForLooking(const std::filesystem::path& pdf) {
  if (const char* keep = std::getenv("PAXODOR_KEEP_OUTPUT")) {
    std::filesystem::copy_file(pdf, std::filesystem::path(keep) / pdf.filename(),
                               std::filesystem::copy_options::overwrite_existing);
  }
}

// One page with text in several fonts, sizes, rendering modes, a rotation and an
// underline. Fills lines with where each line was put.
void writeTextPage(const std::filesystem::path& pdf, int compress, std::vector<Line>& lines) {
  PwContext* ctx = pw_new();
  testing::makeRepeatable(ctx);
  ctx->compress = compress;
  ASSERT_EQ(pw_open_output_file(ctx, pdf.c_str()), 1);
  pw_begin_page(ctx, 612, kPageHeight, 0);
  const auto place = [&](const char* fontName, const char* encoding, float size, float x, float y,
                         const std::string& text) {
    const int font = pw_resolve_font(ctx, fontName, encoding, 0);
    ASSERT_GE(font, 0) << fontName;
    pw_set_font(ctx, font, size);
    pw_set_text_pos(ctx, x, y);
    pw_show(ctx, text.c_str());
    lines.push_back({text, x, y, pw_string_width(ctx, text.c_str(), font, size)});
  };
  place("Helvetica", "host", 24, 72, 720, "Helvetica 24 filled");
  place("Times-Roman", "host", 14, 72, 680, "Times (parens) and \\ back");
  pw_set_color(ctx, "fill", "rgb", 0.1f, 0.3f, 0.8f, 0);
  place("Courier-Bold", "host", 18, 72, 640, "Courier-Bold blue");
  pw_set_value(ctx, "textrendering", 1);
  place("Helvetica-Bold", "host", 36, 72, 580, "Outlined 36");
  pw_set_value(ctx, "textrendering", 0);
  pw_set_color(ctx, "fill", "gray", 0, 0, 0, 0);

  // Three lines of one paragraph, the later ones by the leading.
  const int times = pw_resolve_font(ctx, "Times-Bold", "host", 0);
  pw_set_font(ctx, times, 12);
  pw_set_value(ctx, "leading", 15);
  pw_set_text_pos(ctx, 72, 530);
  const char* paragraph[] = {"First line of three", "second line", "third caf\xe9 line"};
  for (int i = 0; i < 3; ++i) {
    if (i == 0) {
      pw_show(ctx, paragraph[i]);
    } else {
      pw_continue_text(ctx, paragraph[i]);
    }
    lines.push_back({i == 2 ? "third café line" : paragraph[i], 72, 530 - 15.0f * i,
                     pw_string_width(ctx, paragraph[i], times, 12)});
  }

  // A line shown in two text objects; the next line still starts below its start.
  pw_set_text_pos(ctx, 320, 530);
  pw_show(ctx, "Left part,");
  pw_save_gstate(ctx);
  pw_restore_gstate(ctx);
  pw_show(ctx, " right part");
  pw_continue_text(ctx, "Below the left");
  lines.push_back({"Below the left", 320, 515, pw_string_width(ctx, "Below the left", times, 12)});

  // Spacing and scaling move the glyphs as the widths say.
  pw_set_value(ctx, "charspacing", 2);
  pw_set_value(ctx, "wordspacing", 6);
  pw_set_value(ctx, "horizscaling", 80);
  place("Courier", "host", 14, 72, 450, "spaced and scaled");
  lines.back().trailing = 2 * 0.8;
  pw_set_value(ctx, "charspacing", 0);
  pw_set_value(ctx, "wordspacing", 0);
  pw_set_value(ctx, "horizscaling", 100);

  pw_text_flags(ctx).underline = 1;
  place("Helvetica-Oblique", "host", 16, 72, 400, "Underlined oblique");
  pw_text_flags(ctx).underline = 0;

  pw_save_gstate(ctx);
  pw_translate(ctx, 300, 250);
  pw_rotate(ctx, 30);
  place("Times-Italic", "host", 20, 0, 0, "Turned thirty degrees");
  lines.back().angle = 30;
  lines.back().x = 300;
  lines.back().y = 250;
  pw_restore_gstate(ctx);

  place("Symbol", "builtin", 18, 72, 120, "abgd");
  lines.back().text = "αβγδ";
  pw_end_page(ctx);
  EXPECT_EQ(pw_close_document(ctx), 1);
}

TEST(TextOracle, TextPassesQpdfAndSitsWhereTheWidthsSay) {
  TempDir dir;
  for (int compress : {0, 6}) {
    SCOPED_TRACE(compress);
    const auto pdf = dir / ("text" + std::to_string(compress) + ".pdf");
    std::vector<Line> lines;
    writeTextPage(pdf, compress, lines);
    keepForLooking(pdf);
    testing::expectClean(pdf);
    const auto json = run("qpdf --json=1 --json-key=objects " + quote(pdf));
    EXPECT_THAT(json.output, HasSubstr("\"/Text\"")) << "the page's ProcSet names the text";

    expectWhereTheWidthsSay(pdf, lines);
    // The underline: one stroke from the start of its line to the end, 1.6 below the
    // baseline (the font's underline position at size 16), 0.8 thick.
    const Line& underlined = lines[lines.size() - 3];
    ASSERT_EQ(underlined.text, "Underlined oblique");
    const auto trace = run("mutool draw -q -F trace -o - " + quote(pdf)).output;
    static const std::regex kStroke(
        R"re(<stroke_path linewidth="([-0-9.]+)"[^>]*>\s*<moveto x="([-0-9.]+)" y="([-0-9.]+)"/>\s*<lineto x="([-0-9.]+)" y="([-0-9.]+)"/>)re");
    std::smatch stroke;
    ASSERT_TRUE(std::regex_search(trace, stroke, kStroke)) << trace;
    EXPECT_NEAR(std::stod(stroke[1]), 0.8, 0.01);
    EXPECT_NEAR(std::stod(stroke[2]), underlined.x, 0.01);
    EXPECT_NEAR(std::stod(stroke[3]), underlined.y - 1.6, 0.01);
    EXPECT_NEAR(std::stod(stroke[4]), underlined.x + underlined.width, 0.01);
    EXPECT_NEAR(std::stod(stroke[5]), underlined.y - 1.6, 0.01);
  }
}

constexpr const char* kDroid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

// Chinese and Japanese lines shown with the operators in an embedded East Asian font: one
// line in two shows, the next by the leading. Fills lines with where each line was put.
void writeEastAsianPage(const std::filesystem::path& pdf, int compress, std::vector<Line>& lines) {
  PwContext* ctx = pw_new();
  testing::makeRepeatable(ctx);
  ctx->compress = compress;
  ASSERT_EQ(pw_open_output_file(ctx, pdf.c_str()), 1);
  const int font = pw_resolve_installed_font(ctx, "Droid Sans Fallback", 1);
  ASSERT_GE(font, 0);
  pw_begin_page(ctx, 612, kPageHeight, 0);
  pw_set_font(ctx, font, 24);
  pw_set_text_pos(ctx, 72, 700);
  const std::string first = "\u4E2D\u6587\u5B57\u4F53", second = "\u6D4B\u8BD5\u4E2D\u6587";
  pw_show(ctx, first.c_str());
  pw_show(ctx, second.c_str());
  lines.push_back(
      {first + second, 72, 700, pw_string_width(ctx, (first + second).c_str(), font, 24)});
  const std::string japanese = "\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8";
  pw_continue_text(ctx, japanese.c_str());
  lines.push_back({japanese, 72, 676, pw_string_width(ctx, japanese.c_str(), font, 24)});
  pw_end_page(ctx);
  EXPECT_EQ(pw_close_document(ctx), 1);
}

TEST(TextOracle, EastAsianTextComesBackFromItsEmbeddedSubset) {
  if (!std::filesystem::exists(kDroid)) GTEST_SKIP() << "fonts-droid-fallback is needed";
  TempDir dir;
  for (int compress : {0, 6}) {
    SCOPED_TRACE(compress);
    const auto pdf = dir / ("cjk" + std::to_string(compress) + ".pdf");
    std::vector<Line> lines;
    writeEastAsianPage(pdf, compress, lines);
    keepForLooking(pdf);
    testing::expectClean(pdf);
    expectWhereTheWidthsSay(pdf, lines);
    const auto draw = run("mutool draw -r 50 -o " + quote(dir / "cjk.png") + " " + quote(pdf));
    EXPECT_EQ(draw.status, 0);
    EXPECT_THAT(draw.output, ::testing::Not(HasSubstr("font"))) << "the subset is taken as it is";
  }
  // The subset holds the installed font's glyph and advance of every character shown, in
  // the order they were first shown.
  const auto extract =
      run("cd " + quote(dir.path()) + " && mutool extract " + quote(dir / "cjk6.pdf"));
  ASSERT_EQ(extract.status, 0) << extract.output;
  testing::writeFile(dir / "subset.py", R"PY(
import glob, sys
from fontTools.ttLib import TTFont
[path] = glob.glob(sys.argv[1] + '/font-*.ttf')
sub, droid = TTFont(path), TTFont(sys.argv[2])
cmap = droid.getBestCmap()
order = sub.getGlyphOrder()
chars = list(dict.fromkeys(sys.argv[3]))
# Components of composite glyphs follow the shown characters' glyphs.
print('glyphs', sub['maxp'].numGlyphs >= len(chars), 'chars', len(chars))
for i, ch in enumerate(chars):
    src, dst = droid['glyf'][cmap[ord(ch)]], sub['glyf'][order[i]]
    same = src.getCoordinates(droid['glyf'])[0] == dst.getCoordinates(sub['glyf'])[0]
    advance = droid['hmtx'][cmap[ord(ch)]][0] == sub['hmtx'][order[i]][0]
    print(ch, 'same' if same and advance and dst.numberOfContours != 0 else 'different')
)PY");
  const std::string shown =
      "\u4E2D\u6587\u5B57\u4F53\u6D4B\u8BD5\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8";
  const auto check = run("/usr/bin/python3 " + quote(dir / "subset.py") + " " + quote(dir.path()) +
                         " " + kDroid + " " + shown);
  ASSERT_EQ(check.status, 0) << check.output;
  EXPECT_THAT(check.output, HasSubstr("glyphs True chars 14"));
  EXPECT_THAT(check.output, ::testing::Not(HasSubstr("different"))) << check.output;
}

}  // namespace
}  // namespace paxodor
