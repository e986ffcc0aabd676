/*
 * Exercises the text stamp code of a writing context: the case-blind lookup of standard font
 * names, the helpers that turn boxes, points and offsets, the anchor codes that place a box on the
 * page, the splitter that breaks text into lines and reports whether anything was cut, the aligner
 * that pads lines with spaces, and the painter that writes the stamp as page content and link
 * annotations. Each fixture test starts on a fresh in-memory document with one 612 by 792 page and
 * Helvetica resolved, and the expected coordinates below are derived from that page size. Aligning
 * works on the widths that splitting recorded, so a split always comes first.
 */
#include "stamp/text_stamp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "stamp/pdf_library.h"
#include "writer/fonts/pw_font.h"
#include "writer/pw_annotation.h"
#include "writer/pw_text.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class TextStampTest : public ::testing::Test {
 protected:
  // Every expected position in these tests assumes this 612 x 792 page; a font that cannot be
  // resolved stops the test at once.
  void SetUp() override {
    ctx = testing::newMemoryDocument();
    ResetStampDefaults(ctx, 0);
    pw_begin_page(ctx, 612, 792, 0);
    font = pw_resolve_font(ctx, "Helvetica", "host", 0);
    ASSERT_GE(font, 0);
  }
  void TearDown() override {
    testing::Quiet quiet;
    pw_delete_context(ctx);
  }

  // Splits text with the fixture font and returns the lines as strings. A box width or height of
  // -1 removes that limit, and the page width still applies. The count is checked against the
  // lines produced. When keep is given, the count and widths are copied into it so the caller can
  // read them after the local StampLines is gone.
  std::vector<std::string> split(std::string_view text, int32_t size, int32_t boxWidth,
                                 int32_t boxHeight, int32_t wrap, StampLines* keep = nullptr) {
    StampLines lines(ctx);
    SplitStampLines(ctx, font, size, boxWidth, boxHeight, wrap, text, lines);
    std::vector<std::string> out;
    for (const auto& line : lines.lines) out.emplace_back(line.data(), line.size());
    EXPECT_EQ(lines.count, static_cast<int32_t>(out.size()));
    if (keep) {
      keep->count = lines.count;
      keep->widest = lines.widest;
      keep->widths = lines.widths;
    }
    return out;
  }

  // Width in points, truncated toward zero so it can be compared with the integer widths the
  // splitter records.
  int32_t width(const std::string& text, int32_t size) {
    return static_cast<int32_t>(pw_string_width(ctx, text.c_str(), font, static_cast<float>(size)));
  }

  // Returns only the bytes the action appended to the document's buffer, by noting the buffer's
  // size before running it, so earlier output such as page set-up is left out.
  std::string written(const std::function<void()>& action) {
    const size_t at = testing::buffered(ctx).size();
    action();
    return testing::buffered(ctx).substr(at);
  }

  PwContext* ctx = nullptr;
  int font = -1;
};

// The lookup ignores case but not spelling. Names outside the standard fonts, the empty string and
// null all give 0.
TEST(BaseFontIdTest, StandardNamesIgnoringCase) {
  EXPECT_EQ(GetBaseFontId("Times-Roman"), 100);
  EXPECT_EQ(GetBaseFontId("times-bolditalic"), 103);
  EXPECT_EQ(GetBaseFontId("COURIER-BOLDOBLIQUE"), 203);
  EXPECT_EQ(GetBaseFontId("Helvetica-Oblique"), 302);
  EXPECT_EQ(GetBaseFontId("Symbol"), 400);
  EXPECT_EQ(GetBaseFontId("zapfdingbats"), 500);
  EXPECT_EQ(GetBaseFontId("Helvetica-Narrow"), 0);
  EXPECT_EQ(GetBaseFontId("DejaVu Sans"), 0);
  EXPECT_EQ(GetBaseFontId(""), 0);
  EXPECT_EQ(GetBaseFontId(nullptr), 0);
  // The buffer holds the 13 letters of the name plus the terminating null.
  char name[14];
  CopyTextRenderingName(name);
  EXPECT_STREQ(name, "textrendering");
}

// The width and height are replaced by those of the upright box around the turned rectangle. At 45
// degrees, 100 x 20 gives 100·cos45 + 20·sin45 ≈ 84.85 both ways. At 30 degrees it gives 86.6 + 10
// = 96.6 by 50 + 17.32 = 67.32. Negative angles and 405 behave like their equivalents modulo 360.
TEST(RotatedBoxExtentTest, BoxAroundTurnedRectangle) {
  const struct {
    int32_t angle;
    float w, h;
  } cases[] = {{0, 100, 20},   {45, 84.85f, 84.85f},  {90, 20, 100},         {135, 84.85f, 84.85f},
               {180, 100, 20}, {270, 20, 100},        {315, 84.85f, 84.85f}, {-45, 84.85f, 84.85f},
               {-90, 20, 100}, {405, 84.85f, 84.85f}, {30, 96.6f, 67.32f}};
  for (const auto& c : cases) {
    float w = 100, h = 20;
    RotatedBoxExtent(w, h, c.angle);
    EXPECT_NEAR(w, c.w, 0.05) << c.angle;
    EXPECT_NEAR(h, c.h, 0.05) << c.angle;
  }
}

// A positive angle turns clockwise with y pointing up: (10, 0) turned by 90 ends at (0, -10).
TEST(RotatePointTest, TurnsClockwiseInPageSpace) {
  float x = 10, y = 0;
  RotatePoint(x, y, 90);
  EXPECT_NEAR(x, 0, 1e-4);
  EXPECT_NEAR(y, -10, 1e-4);
}

// At 0 degrees (5, 7) becomes (5, -7), because the offset's y runs down the page. Each right angle
// turns it a further quarter. An angle that is not a multiple of 90, such as 45, is treated like
// 0.
TEST_F(TextStampTest, OffsetsTurnWithThePage) {
  const struct {
    int rotation, x, y;
  } cases[] = {{0, 5, -7}, {90, 7, 5}, {180, -5, 7}, {270, -7, -5}, {45, 5, -7}};
  for (const auto& c : cases) {
    ctx->stampRotation = c.rotation;
    int32_t x = 0, y = 0;
    RotateStampOffset(ctx, 5, 7, x, y);
    EXPECT_EQ(x, c.x) << c.rotation;
    EXPECT_EQ(y, c.y) << c.rotation;
  }
}

// Codes -1 to -9 name nine anchor spots, each 1 from the page edges or centred. For example, -3
// puts x at 612 - 100 - 1 = 511, -2 puts it at (612 - 100) / 2 = 256, -5 puts y at 792 - 20 - 1 =
// 771 and -4 puts it at (792 - 20) / 2 = 386. The centre outputs are always x + 50 and y + 10.
TEST_F(TextStampTest, AnchorOfEveryCode) {
  // 612 x 792, box 100 x 20, margins 1.
  const struct {
    int code, x, y, cx, cy;
  } cases[] = {
      {-1, 1, 1, 51, 11},       {-2, 256, 1, 306, 11},    {-3, 511, 1, 561, 11},
      {-4, 511, 386, 561, 396}, {-5, 511, 771, 561, 781}, {-6, 256, 771, 306, 781},
      {-7, 1, 771, 51, 781},    {-8, 1, 386, 51, 396},    {-9, 256, 386, 306, 396},
  };
  for (const auto& c : cases) {
    int32_t x = c.code, y = c.code, cx = 0, cy = 0;
    StampAnchor(ctx, 100, 20, 1, 1, x, y, cx, cy);
    EXPECT_EQ(x, c.x) << c.code;
    EXPECT_EQ(y, c.y) << c.code;
    EXPECT_EQ(cx, c.cx) << c.code;
    EXPECT_EQ(cy, c.cy) << c.code;
  }
}

// On a turned page a code is first mapped to another code, then placed as that code would be at 0
// degrees. At 90 degrees -1 acts as -7, at 270 as -3 and at 180 as -5, while -9, the centre, never
// changes.
TEST_F(TextStampTest, CodesTurnWithThePageCoordinatesDoNot) {
  const struct {
    int rotation, code, turned;
  } cases[] = {{90, -1, -7},  {90, -3, -1},  {90, -8, -6},  {270, -1, -3}, {270, -7, -1},
               {270, -8, -2}, {180, -1, -5}, {180, -5, -1}, {180, -6, -2}, {90, -9, -9},
               {270, -9, -9}, {180, -9, -9}, {0, -4, -4}};
  // The turned code lands where the code it became puts a box.
  for (const auto& c : cases) {
    // The expected place is computed with the mapped code on an unturned page.
    ctx->stampRotation = 0;
    int32_t ex = c.turned, ey = c.turned, ecx, ecy;
    StampAnchor(ctx, 100, 20, 1, 1, ex, ey, ecx, ecy);
    ctx->stampRotation = c.rotation;
    int32_t x = c.code, y = c.code, cx, cy;
    StampAnchor(ctx, 100, 20, 1, 1, x, y, cx, cy);
    EXPECT_EQ(x, ex) << c.rotation << " " << c.code;
    EXPECT_EQ(y, ey) << c.rotation << " " << c.code;
    EXPECT_EQ(cx, ecx) << c.rotation << " " << c.code;
  }
  // Coordinates, and two different negative values, stay; the centre follows the box.
  for (int rotation : {0, 90, 180, 270}) {
    // Explicit coordinates are never turned; the centre is still x + 50 and y + 10.
    ctx->stampRotation = rotation;
    int32_t x = 200, y = 300, cx, cy;
    StampAnchor(ctx, 100, 20, 1, 1, x, y, cx, cy);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 300);
    EXPECT_EQ(cx, 250);
    EXPECT_EQ(cy, 310);
    // Unequal negative values are not read as an anchor code and are left as given.
    x = -2, y = -3;
    StampAnchor(ctx, 100, 20, 1, 1, x, y, cx, cy);
    EXPECT_EQ(x, -2);
    EXPECT_EQ(y, -3);
  }
}

// Each line feed ends a line, so an empty line between two feeds is kept. The widths array holds
// one entry per line, and widest is the largest of them.
TEST_F(TextStampTest, LineFeedsAndEmptyText) {
  EXPECT_THAT(split("first\nsecond", 12, -1, -1, 1), ::testing::ElementsAre("first", "second"));
  EXPECT_THAT(split("", 12, -1, -1, 1), ::testing::IsEmpty());
  // A line feed at the very end starts no further line.
  EXPECT_THAT(split("a\n\nb\n", 12, -1, -1, 1), ::testing::ElementsAre("a", "", "b"));
  StampLines lines(ctx);
  split("wide line\nw", 12, -1, -1, 1, &lines);
  EXPECT_EQ(lines.widths[0], width("wide line", 12));
  EXPECT_EQ(lines.widest, width("wide line", 12));
  EXPECT_EQ(lines.widths[1], width("w", 12));
}

// "aaaa bbbb" is 2 × 44.48 + 5.56 ≈ 94.5 points, and adding " cccc" would pass 100. The break
// leaves the space at the head of the next line.
TEST_F(TextStampTest, BoxLimitBreaksAtTheLastSpaceKeepingIt) {
  // "aaaa bbbb cccc" at 20 points; each word is about 44 points wide.
  const auto lines = split("aaaa bbbb cccc", 20, 100, -1, 1);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "aaaa bbbb");
  EXPECT_EQ(lines[1], " cccc");
  // Without wrapping, or for a word with no space before, the break falls at the limit.
  const auto unwrapped = split("aaaaaaaaaaaa", 20, 100, -1, 1);
  // Twelve a's are 133.4 points, so the first line takes eight (88.96); a ninth would make 100.08.
  // The join checks that breaks at the box width lose no characters.
  ASSERT_GE(unwrapped.size(), 2u);
  EXPECT_LE(width(unwrapped[0], 20), 100);
  EXPECT_GT(width(unwrapped[0] + unwrapped[1][0], 20), 100);
  std::string joined;
  for (const auto& l : unwrapped) joined += l;
  EXPECT_EQ(joined, "aaaaaaaaaaaa");
}

TEST_F(TextStampTest, BoxHeightLimitsTheLines) {
  // A box 25 high holds two lines at size 10, and one 40 high holds two at size 20, although the
  // 60-point width alone would give four lines of one word each.
  EXPECT_EQ(split("1\n2\n3\n4", 10, -1, 25, 1).size(), 2u);
  EXPECT_EQ(split("aaaa bbbb cccc dddd", 20, 60, 40, 1).size(), 2u);
  // A character wider than the box goes alone on its line instead of every line
  // coming out empty.
  EXPECT_THAT(split("WW", 40, 10, -1, 1), ::testing::ElementsAre("W", "W"));
}

TEST_F(TextStampTest, PageLimitDropsLeadingSpacesAndTheRestOfALongWord) {
  // The page is 612 wide: the limit is 610.
  const std::string word(200, 'm');  // far wider than the page at 20 points
  // With no box width the limit is the page width less 2. The space after "ab" would lead the
  // second line and is dropped. The 200 m's, 16.66 points each, are cut after 36 (599.76 points)
  // and the rest is lost, so " tail" follows as "tail".
  const auto lines = split("ab " + word + " tail", 20, -1, -1, 1);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "ab");
  EXPECT_EQ(lines[1].find_first_not_of('m'), std::string::npos);
  EXPECT_LE(width(lines[1], 20), 610);
  EXPECT_GT(width(lines[1] + "m", 20), 610);
  EXPECT_EQ(lines[2], "tail");
  // Without wrapping the rest of the word goes on.
  const auto unwrapped = split(word, 20, -1, -1, 0);
  // With wrap 0 nothing is lost: the word continues over further lines.
  std::string joined;
  for (const auto& l : unwrapped) joined += l;
  EXPECT_EQ(joined, word);
  // At size 200 an m is 166.6 points, so a line holds three. With wrapping the remaining 4,997 are
  // dropped and a single line is left.
  EXPECT_EQ(split(std::string(5000, 'm'), 200, -1, -1, 1).size(), 1u);
}

// The splitter says when the page's width cut a word, and when nothing but spaces is left
// of the text. Times-Roman on the 612-wide page (limit 610): "DRAFT" is 3,278 thousandths
// of the size wide, "DRAF" 2,667, "D" 722, "I" 333, a space 250.
TEST_F(TextStampTest, SplitterReportsWordsCutAtThePageLimit) {
  // Switches the fixture font so the widths in the comment above apply. At 200, "DRAFT" is 655.6
  // points, over 610, while "DRAF" is 533.4 and fits. At 1000, even "D" is 722, yet "I" plus a
  // space is 583 and fits.
  font = pw_resolve_font(ctx, "Times-Roman", "host", 0);
  ASSERT_GE(font, 0);
  const struct {
    std::string text;
    int32_t size, boxWidth, wrap;
    std::vector<std::string> lines;
    StampTextFit fit;
  } cases[] = {
      {"DRAFT COPY", 48, -1, 1, {"DRAFT COPY"}, StampTextFit::kWhole},
      {"DRAFT COPY", 200, -1, 1, {"DRAF", "COPY"}, StampTextFit::kCut},
      {"DRAFT COPY", 300, -1, 1, {"DR", "COP"}, StampTextFit::kCut},
      {"DRAFT COPY", 1000, -1, 1, {"", ""}, StampTextFit::kNothing},
      // A word that fits keeps the text visible although the next one is lost whole.
      {"I DRAFT", 1000, -1, 1, {"I", ""}, StampTextFit::kCut},
      {"DRAFT\nI", 1000, -1, 1, {"", "", "I"}, StampTextFit::kCut},
      // Spaces that fit show nothing.
      {"  DRAFT", 1000, -1, 1, {" ", ""}, StampTextFit::kNothing},
      // Breaks at a space, at the box's width, or without wrapping lose nothing.
      {"DRAFT COPY DRAFT", 90, -1, 1, {"DRAFT COPY", "DRAFT"}, StampTextFit::kWhole},
      {"DRAFT", 200, 300, 1, {"DR", "AF", "T"}, StampTextFit::kWhole},
      {"DRAFT", 200, -1, 0, {"DRAF", "T"}, StampTextFit::kWhole},
      {"", 1000, -1, 1, {}, StampTextFit::kWhole},
      {"   ", 1000, -1, 1, {" "}, StampTextFit::kWhole},
  };
  // kCut means a visible piece survived while something was lost at the page limit. kNothing means
  // only spaces, or nothing, remained. kWhole means no visible character was lost, which includes
  // empty or all-space text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " at " + std::to_string(c.size));
    StampLines lines(ctx);
    lines.fit = StampTextFit::kNothing;  // the splitter sets it either way
    SplitStampLines(ctx, font, c.size, c.boxWidth, -1, c.wrap, c.text, lines);
    std::vector<std::string> got;
    for (const auto& line : lines.lines) got.emplace_back(line.data(), line.size());
    EXPECT_EQ(got, c.lines);
    EXPECT_EQ(lines.fit, c.fit);
  }
}

// The painter draws what the splitter kept and hands its report on; a stamp it does not
// draw reports no cut.
TEST_F(TextStampTest, PainterReportsTheFitOfWhatItDrew) {
  StampSpec spec;
  spec.fontName = "Times-Roman";
  spec.text = "DRAFT COPY";
  spec.x = spec.y = kStampCentre;
  // Same text and font as the splitter cases, so the painter's report at 48, 200 and 1000 matches
  // theirs.
  const struct {
    int32_t size;
    StampTextFit fit;
    std::vector<std::string> shown;  // the texts shown that are not empty, in order
  } cases[] = {
      {48, StampTextFit::kWhole, {"DRAFT COPY"}},
      {200, StampTextFit::kCut, {"DRAF", "COPY"}},
      {1000, StampTextFit::kNothing, {}},
  };
  // Captures the string operand of each Tj or ' show operator. Empty strings do not match [^)]+,
  // so lines cut to nothing are not listed.
  const std::regex shownText(R"re(\(([^)]+)\) *(Tj|'))re");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    spec.fontSize = c.size;
    StampTextFit fit = StampTextFit::kNothing;
    const std::string out = written([&] { EXPECT_EQ(DrawTextStamp(ctx, spec, &fit), 1); });
    EXPECT_EQ(fit, c.fit);
    std::vector<std::string> shown;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), shownText);
         it != std::sregex_iterator(); ++it) {
      shown.push_back((*it)[1]);
    }
    EXPECT_EQ(shown, c.shown) << out;
  }
  // A font that cannot be resolved draws nothing, returns 0 and replaces the preset kNothing with
  // kWhole.
  spec.fontName = "No Such Font Anywhere";
  testing::Quiet quiet;
  StampTextFit fit = StampTextFit::kNothing;
  EXPECT_EQ(DrawTextStamp(ctx, spec, &fit), 0);
  EXPECT_EQ(fit, StampTextFit::kWhole);
}

// Text of 1,100 lines yields 1,024; the later lines are dropped.
TEST_F(TextStampTest, LinesStopAt1024) {
  std::string text;
  for (int i = 0; i < 1100; ++i) text += "x\n";
  EXPECT_EQ(split(text, 10, -1, -1, 1).size(), 1024u);
}

TEST_F(TextStampTest, AlignmentPadsWithWholeSpacesBelowTheGap) {
  StampLines lines(ctx);
  SplitStampLines(ctx, font, 10, -1, -1, 1, "x\nxxxxxxxxxx", lines);
  const int32_t box = lines.widths[0] + 37;
  AlignStampLines(ctx, font, 10, box, false, true, lines);
  const std::string padded(lines.lines[0].data(), lines.lines[0].size());
  const size_t n = padded.find('x');
  EXPECT_EQ(padded.substr(n), "x");
  // As many spaces as stay below 37 points: one more would reach it.
  EXPECT_LT(width(std::string(n, ' '), 10), 37);
  EXPECT_GE(width(std::string(n + 1, ' '), 10), 37);
  EXPECT_EQ(lines.widths[0], box - 37);  // the recorded width stays

  // Centring pads by half the 37-point gap, compared here against 18. Six spaces (16.68) stay
  // below it, and seven (19.46) reach it.
  StampLines centred(ctx);
  SplitStampLines(ctx, font, 10, -1, -1, 1, "x", centred);
  AlignStampLines(ctx, font, 10, centred.widths[0] + 37, true, false, centred);
  const size_t m = std::string(centred.lines[0].data()).find('x');
  EXPECT_LT(width(std::string(m, ' '), 10), 18);
  EXPECT_GE(width(std::string(m + 1, ' '), 10), 18);

  StampLines left(ctx);
  SplitStampLines(ctx, font, 10, -1, -1, 1, "x", left);
  // With neither flag set the line is left as it was.
  AlignStampLines(ctx, font, 10, 500, false, false, left);
  EXPECT_STREQ(left.lines[0].c_str(), "x");
  // A huge box with a tiny font: at most 2,047 spaces.
  AlignStampLines(ctx, font, 1, 1000000, false, true, left);
  // The single "x" grows by 2,047 spaces to 2,048 characters.
  EXPECT_EQ(left.lines[0].size(), 2048u);
}

// Each stamp is written as one new content stream. With a background, the flag of the stream just
// before it (index before - 1) is set to 1, while the new stream's own entry stays 0.
TEST_F(TextStampTest, DrawsAFlaggedStreamOfItsOwn) {
  StampSpec spec;
  spec.fontName = "Helvetica";
  spec.text = "Draft\ncopy";
  spec.x = spec.y = -1;
  // Packed as 0x00BBGGRR; green 128 / 255 rounds to 0.502, giving the fill colour "0 0.502 1 rg".
  spec.color = 0x00FF8000;  // blue 255, green 128, red 0
  spec.fontSize = 20;
  spec.outline = 1;
  spec.background = 1;
  const int before = ctx->contentStreamCount;
  const std::string out = written([&] { EXPECT_EQ(DrawTextStamp(ctx, spec), 1); });
  EXPECT_EQ(ctx->contentStreamCount, before + 1);
  EXPECT_EQ(ctx->streamBeforeFlags[before - 1], 1);
  EXPECT_EQ(ctx->streamBeforeFlags[before], 0);
  // The outline is drawn as text render mode 1 around both lines and set back to 0 before the
  // graphics state is restored.
  const size_t q = out.find("q "), tr1 = out.find("1 Tr"), draft = out.find("(Draft)"),
               copy = out.find("(copy)"), tr0 = out.find("0 Tr"), restore = out.find("Q ");
  ASSERT_NE(q, std::string::npos) << out;
  ASSERT_NE(tr1, std::string::npos) << out;
  ASSERT_NE(tr0, std::string::npos) << out;
  EXPECT_LT(q, tr1);
  EXPECT_LT(tr1, draft);
  EXPECT_LT(draft, copy);
  EXPECT_LT(copy, tr0);
  EXPECT_LT(tr0, restore);
  EXPECT_THAT(out, HasSubstr("0 0.502 1 rg"));
  EXPECT_THAT(out, HasSubstr("endstream"));

  // Without a background, the entry before the newly drawn stream stays 0.
  spec.background = 0;
  spec.outline = 0;
  const int next = ctx->contentStreamCount;
  EXPECT_EQ(DrawTextStamp(ctx, spec), 1);
  EXPECT_EQ(ctx->streamBeforeFlags[next - 1], 0);
}

TEST_F(TextStampTest, PlacementWithoutAndWithAngle) {
  StampSpec spec;
  spec.fontName = "Helvetica";
  spec.text = "AB";
  spec.x = 100;
  spec.y = 50;
  spec.fontSize = 10;
  spec.offsetX = 3;
  spec.offsetY = 4;
  // 792 - 50 - 4 - 8 = 730 for y, and 100 + 3 = 103 for x.
  std::string out = written([&] { DrawTextStamp(ctx, spec); });
  // First baseline size - 2 below the box top; the offset goes down the page.
  EXPECT_THAT(out, HasSubstr("1 0 0 1 103 730 Tm")) << out;
  // With an angle, code -9 moves the origin to the page centre, 306 by 396, and a second matrix
  // turns the text by 90 degrees.
  spec.rotation = 90;
  spec.x = spec.y = -9;
  spec.offsetX = spec.offsetY = 0;
  out = written([&] { DrawTextStamp(ctx, spec); });
  EXPECT_THAT(out, HasSubstr("1 0 0 1 306 396 cm")) << out;
  EXPECT_THAT(out, HasSubstr("0 1 -1 0 0 0 cm")) << out;
}

// An unresolvable or null font name, or no open page, gives 0 with nothing written and no stream
// added.
TEST_F(TextStampTest, RefusedWithoutFontOrOutsideAPage) {
  StampSpec spec;
  spec.fontName = "No Such Font Anywhere";
  spec.text = "x";
  testing::Quiet quiet;
  const int streams = ctx->contentStreamCount;
  EXPECT_EQ(written([&] { EXPECT_EQ(DrawTextStamp(ctx, spec), 0); }), "");
  spec.fontName = nullptr;
  EXPECT_EQ(DrawTextStamp(ctx, spec), 0);
  EXPECT_EQ(ctx->contentStreamCount, streams);
  // After the page ends, even a valid font is refused.
  pw_end_page(ctx);
  spec.fontName = "Helvetica";
  EXPECT_EQ(written([&] { EXPECT_EQ(DrawTextStamp(ctx, spec), 0); }), "");
}

// Returns 1 like a drawn stamp, although no string is shown.
TEST_F(TextStampTest, EmptyTextStillSetsColourAndFont) {
  StampSpec spec;
  spec.fontName = "Courier";
  spec.text = "";
  const std::string out = written([&] { EXPECT_EQ(DrawTextStamp(ctx, spec), 1); });
  EXPECT_THAT(out, HasSubstr("rg"));
  EXPECT_THAT(out, HasSubstr("Tf"));
  EXPECT_THAT(out, Not(HasSubstr("Tj")));
}

// The annotation covers the text box: left at x, right at x plus the truncated width of "link".
// The first baseline is 792 - 100 - 8 = 684, the top is 684 + 10, and the bottom is 12 below the
// top, the box height of one line at size 10.
TEST_F(TextStampTest, LinksOverTheBox) {
  StampSpec spec;
  spec.fontName = "Helvetica";
  spec.text = "link";
  spec.x = 100;
  spec.y = 100;
  spec.fontSize = 10;
  // Ten pages let the local-link cases show that page 0 becomes 1 and page 999 is clamped to 10.
  ctx->pageCount = 10;
  const struct {
    int kind;
    const char* target;
    int page;
    int annotKind;
    int annotPage;
    const char* annotTarget;
  } cases[] = {
      {1, "https://example.org/", 0, PW_ANNOT_WEB_LINK, 0, "https://example.org/"},
      {2, nullptr, 0, PW_ANNOT_LOCAL_LINK, 1, nullptr},
      {2, nullptr, 999, PW_ANNOT_LOCAL_LINK, 10, nullptr},
      {3, "C:\\dir\\run.pdf", 0, PW_ANNOT_LAUNCH, 0, "C:/dir/run.pdf"},
      {4, "other.pdf", 5, PW_ANNOT_FILE_LINK, 5, "other.pdf"},
      {1, nullptr, 0, -1, 0, nullptr},
      {7, "x", 0, -1, 0, nullptr},
  };
  // Kind 1 links to the web, 2 to a local page, 3 to a launch target with backslashes turned into
  // slashes, and 4 to another file at a page. Kind 1 without a target and the unknown kind 7 add
  // no annotation, but the stamp is still drawn.
  for (const auto& c : cases) {
    pw_clear_annotations(ctx);
    spec.linkKind = c.kind;
    spec.linkTarget = c.target;
    spec.linkPage = c.page;
    EXPECT_EQ(DrawTextStamp(ctx, spec), 1);
    const PwAnnotation* a = pw_annotation_list(ctx);
    if (c.annotKind < 0) {
      EXPECT_EQ(a, nullptr) << c.kind;
      continue;
    }
    ASSERT_NE(a, nullptr) << c.kind;
    EXPECT_EQ(a->kind, c.annotKind);
    // A page of 0 in the table means the page is not checked.
    if (c.annotPage) {
      EXPECT_EQ(a->page, c.annotPage);
    }
    if (c.annotTarget) {
      EXPECT_STREQ(a->target, c.annotTarget);
    }
    const float w = pw_string_width(ctx, "link", font, 10);
    EXPECT_FLOAT_EQ(a->llx, 100);
    EXPECT_NEAR(a->urx, 100 + static_cast<int>(w), 1e-3);
    // From the first baseline (684) up by the size, down by the box height (12).
    EXPECT_FLOAT_EQ(a->ury, 694);
    EXPECT_FLOAT_EQ(a->lly, 682);
  }
}

}  // namespace
}  // namespace paxodor
