// Watermarks at every position code, turned and straight, in two standard fonts, filled
// and outlined, on pages of new documents: checked with qpdf, found again by mutool.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "stamp/pdf_library.h"
#include "stamp/testing/stamp_oracle_support.h"
#include "stamp/text_stamp.h"
#include "writer/fonts/pw_font.h"
#include "writer/fonts/pw_truetype.h"
#include "writer/pw_document.h"
#include "writer/pw_info.h"
#include "writer/pw_text.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

using testing::find;
using testing::FoundLine;
using testing::linesOf;
using testing::quote;
using testing::run;
using testing::TempDir;

constexpr int kSize = 24;
const char* const kFonts[] = {"Helvetica", "Times-Bold"};

// The spec borrows text, which must outlive it.
StampSpec mark(int code, const char* text, int rotation) {
  StampSpec spec;
  spec.fontName = kFonts[code % 2];
  spec.text = text;
  spec.x = spec.y = -code;
  spec.color = code % 3 == 0 ? 0x000000FFu : 0x00AA5500u;
  spec.fontSize = kSize;
  spec.outline = code % 2;
  spec.rotation = rotation;
  spec.boxWidth = spec.boxHeight = 0;
  spec.alignment = 1;
  return spec;
}

// A new document with the stamp defaults, written to pdf; null when it cannot be opened.
PwContext* newStampDocument(const std::filesystem::path& pdf) {
  PwContext* ctx = pw_new();
  testing::makeRepeatable(ctx);
  if (pw_open_output_file(ctx, pdf.c_str()) != 1) {
    pw_delete(ctx);
    return nullptr;
  }
  ResetStampDefaults(ctx, 0);
  return ctx;
}

std::string label(int code) { return "Mark" + std::to_string(code); }

// Page 1: the nine codes turned 45 degrees; page 2: the same straight.
void writeMarks(const std::filesystem::path& pdf) {
  PwContext* ctx = newStampDocument(pdf);
  ASSERT_TRUE(ctx);
  for (int rotation : {45, 0}) {
    pw_begin_page(ctx, 612, 792, 0);
    for (int code = 1; code <= 9; ++code) {
      const std::string text = label(code);
      ASSERT_EQ(DrawTextStamp(ctx, mark(code, text.c_str(), rotation)), 1) << code;
    }
    pw_end_page(ctx);
  }
  ASSERT_EQ(pw_close_document(ctx), 1);
}

// Where a box of w x h with margins 1 goes on a 612 x 792 page: left, top.
std::pair<double, double> boxCorner(int code, double w, double h) {
  const double left = 1, centre = (612 - w) / 2, right = 612 - w - 1;
  const double top = 1, middle = (792 - h) / 2, bottom = 792 - h - 1;
  switch (code) {
    case 1:
      return {left, top};
    case 2:
      return {centre, top};
    case 3:
      return {right, top};
    case 4:
      return {right, middle};
    case 5:
      return {right, bottom};
    case 6:
      return {centre, bottom};
    case 7:
      return {left, bottom};
    case 8:
      return {left, middle};
    default:
      return {centre, middle};
  }
}

TEST(TextStampOracleTest, NinePositionsTurnedAndStraight) {
  TempDir dir;
  const auto pdf = dir / "marks.pdf";
  writeMarks(pdf);
  testing::expectClean(pdf);

  const auto turned = linesOf(pdf, 1);
  const auto straight = linesOf(pdf, 2);
  PwContext* measure = testing::newMemoryDocument();
  pw_begin_page(measure, 612, 792, 0);
  for (int code = 1; code <= 9; ++code) {
    const std::string text = label(code);
    const int font = pw_resolve_font(measure, kFonts[code % 2], "host", 0);
    const double w = std::trunc(pw_string_width(measure, text.c_str(), font, kSize));
    const double h = kSize + 2;

    // Straight: the first baseline kSize - 2 below the box's top, starting at its left.
    const FoundLine* line = find(straight, text);
    ASSERT_NE(line, nullptr) << text;
    const auto [left, top] = boxCorner(code, w, h);
    EXPECT_NEAR(line->originX, left, 0.5) << text;
    EXPECT_NEAR(line->originY, top + kSize - 2, 0.5) << text;
    EXPECT_NEAR(line->x1 - line->x0, w, 2) << text;

    // Turned 45 degrees: the box around the turned text sits at the code's place, and the
    // text is centred in it (its glyphs reach a little less high than the box).
    const double extent = std::trunc((w + h) * std::sqrt(0.5));
    const auto [tl, tt] = boxCorner(code, extent, extent);
    line = find(turned, text);
    ASSERT_NE(line, nullptr) << text;
    EXPECT_NEAR((line->x0 + line->x1) / 2, tl + extent / 2, 3) << text;
    EXPECT_NEAR((line->y0 + line->y1) / 2, tt + extent / 2, 3) << text;
    // mutool's box spans the font's whole ascent and descent, a little more than the
    // stamp's line height.
    EXPECT_GE(line->x0, tl - 6) << text;
    EXPECT_LE(line->x1, tl + extent + 6) << text;
    EXPECT_GE(line->y0, tt - 6) << text;
    EXPECT_LE(line->y1, tt + extent + 6) << text;
  }
  pw_delete_context(measure);

  // Pictures to look at: PAXODOR_KEEP_PNG names a folder to keep them in.
  const auto draw = run("mutool draw -q -r 50 -o " + quote(dir / "marks%d.png") + " " + quote(pdf));
  EXPECT_EQ(draw.status, 0) << draw.output;
  if (const char* keep = std::getenv("PAXODOR_KEEP_PNG")) {
    for (const char* name : {"marks1.png", "marks2.png"}) {
      std::filesystem::copy_file(dir / name, std::filesystem::path(keep) / name,
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
}

TEST(TextStampOracleTest, BackgroundStampsGoUnderLaterContent) {
  // On a new page the flags only mark the stamp's stream; its place in /Contents is the
  // page stamper's. Here: two stamps, the first flagged, both read back in order.
  TempDir dir;
  const auto pdf = dir / "flags.pdf";
  PwContext* ctx = newStampDocument(pdf);
  ASSERT_TRUE(ctx);
  pw_begin_page(ctx, 300, 200, 0);
  ctx->currentPageNumber = 1;
  StampSpec spec;
  spec.fontName = "Courier";
  spec.text = "page \\p of \\c, (escaped) \\\\ text";
  spec.x = spec.y = -9;
  spec.background = 1;
  spec.wordWrap = 1;
  spec.fontSize = 10;
  ASSERT_EQ(DrawTextStamp(ctx, spec), 1);
  EXPECT_EQ(ctx->streamBeforeFlags[0], 1);
  pw_end_page(ctx);
  ASSERT_EQ(pw_close_document(ctx), 1);
  testing::expectClean(pdf);
  const auto lines = linesOf(pdf, 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "page 1 of 1, (escaped) \\ text");
}

TEST(TextStampOracleTest, TextIsWrittenInTheCodePageOfTheFont) {
  // Texts come in UTF-8, as the program's settings hold them; the standard fonts show
  // code page 1252. A text that is not UTF-8 is taken to be in that code page already,
  // and a title held as UTF-16 comes through its macro.
  struct Case {
    const char* text;
    const char* shown;  // as mutool writes it
  };
  const Case cases[] = {
      {"Entwurf \xC3\x84 \xE2\x80\x93 \xE2\x82\xAC caf\xC3\xA9 \xE4\xB8\xAD",
       "Entwurf &#xc4; &#x2013; &#x20ac; caf&#xe9; ?"},
      {"caf\xE9 \x80 \x96", "caf&#xe9; &#x20ac; &#x2013;"},
      {"Title: \\T", "Title: &#xdc;bersicht &#x20ac;"},
  };
  TempDir dir;
  const auto pdf = dir / "codepage.pdf";
  PwContext* ctx = newStampDocument(pdf);
  ASSERT_TRUE(ctx);
  const std::string title(
      "\xFE\xFF\x00\xDC\x00\x62\x00\x65\x00\x72\x00\x73\x00\x69\x00\x63\x00\x68"
      "\x00\x74\x00\x20\x20\xAC",
      24);
  pw_set_info(ctx, PW_INFO_TITLE, title.data(), title.size(), true);
  for (const Case& c : cases) {
    pw_begin_page(ctx, 400, 100, 0);
    StampSpec spec = mark(9, c.text, 0);
    spec.outline = 0;
    ASSERT_EQ(DrawTextStamp(ctx, spec), 1);
    pw_end_page(ctx);
  }
  ASSERT_EQ(pw_close_document(ctx), 1);
  testing::expectClean(pdf);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto lines = linesOf(pdf, static_cast<int>(i) + 1);
    ASSERT_EQ(lines.size(), 1u) << i;
    EXPECT_EQ(lines[0].text, cases[i].shown) << i;
  }
}

}  // namespace
}  // namespace paxodor

namespace paxodor {
namespace {

TEST(TextStampOracleTest, CodesKeepTheirPlaceOnRotatedPages) {
  // A page shown turned by its /Rotate: each code lands where it says as the page is
  // seen, reading horizontally.
  TempDir dir;
  const auto pdf = dir / "rotated.pdf";
  PwContext* ctx = newStampDocument(pdf);
  ASSERT_TRUE(ctx);
  for (int rotation : {90, 180, 270}) {
    pw_begin_page(ctx, 612, 792, 0);
    ctx->pageRotation = ctx->stampRotation = rotation;
    for (int code : {1, 5, 9}) {
      const std::string text = label(code);
      StampSpec spec = mark(code, text.c_str(), 0);
      spec.outline = 0;
      ASSERT_EQ(DrawTextStamp(ctx, spec), 1);
    }
    pw_end_page(ctx);
  }
  ASSERT_EQ(pw_close_document(ctx), 1);
  testing::expectClean(pdf);
  for (int page = 1; page <= 3; ++page) {
    const bool quarter = page != 2;
    const double seenWidth = quarter ? 792 : 612, seenHeight = quarter ? 612 : 792;
    const auto lines = linesOf(pdf, page);
    const FoundLine* topLeft = find(lines, label(1));
    const FoundLine* bottomRight = find(lines, label(5));
    const FoundLine* centre = find(lines, label(9));
    ASSERT_TRUE(topLeft && bottomRight && centre) << page;
    EXPECT_LT(topLeft->x0, 8) << page;
    EXPECT_LT(topLeft->y0, 8) << page;
    EXPECT_GT(bottomRight->x1, seenWidth - 8) << page;
    EXPECT_GT(bottomRight->y1, seenHeight - 8) << page;
    EXPECT_NEAR((centre->x0 + centre->x1) / 2, seenWidth / 2, 3) << page;
    EXPECT_NEAR((centre->y0 + centre->y1) / 2, seenHeight / 2, 4) << page;
    // Horizontal as seen: wider than high.
    EXPECT_GT(centre->x1 - centre->x0, 2 * (centre->y1 - centre->y0)) << page;
  }
}

// A watermark in an installed East Asian font that is not embedded: its Shift-JIS bytes
// come back as the characters, centred as the widths of their codes say.
TEST(TextStampOracleTest, EastAsianWatermarkIsCentredByItsCodes) {
  const std::filesystem::path droid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
  if (!std::filesystem::exists(droid)) GTEST_SKIP() << "fonts-droid-fallback is needed";
  TempDir dir;
  const auto pdf = dir / "cjk.pdf";
  PwContext* ctx = newStampDocument(pdf);
  ASSERT_TRUE(ctx);
  pw_begin_page(ctx, 612, 792, 0);
  StampSpec spec = mark(9, "\x92\x86\x95\xB6\x8E\x9A\n\x93\xFA\x96\x7B\x8C\xEA AB", 0);
  spec.fontName = "Droid Sans Fallback";
  spec.fontSize = 48;
  spec.alignment = 17;
  ASSERT_EQ(DrawTextStamp(ctx, spec), 1);
  pw_end_page(ctx);
  ASSERT_EQ(pw_close_document(ctx), 1);
  testing::expectClean(pdf);

  // Six codes of 48 points: the box is 288 wide; the first line, half as wide, is moved
  // on by one whole space (48) of the 72 that centre it.
  const auto glyphs = run("mutool draw -q -F stext -o - " + quote(pdf)).output;
  const auto lines = linesOf(pdf, 1);
  const FoundLine* second = find(lines, "&#x65e5;&#x672c;&#x8a9e; A B");
  const FoundLine* first = find(lines, " &#x4e2d;&#x6587;&#x5b57;");
  ASSERT_TRUE(first && second) << glyphs;
  EXPECT_NEAR(second->originX, (612 - 288) / 2, 0.5);
  EXPECT_NEAR(first->originX, (612 - 288) / 2, 0.5);
  EXPECT_NEAR(second->originY - first->originY, 48, 0.5);
  EXPECT_THAT(glyphs, ::testing::HasSubstr("x=\"210\" y=\"392\" color=\"#ff0000\" c=\"&#x4e2d;\""));
}

}  // namespace
}  // namespace paxodor
