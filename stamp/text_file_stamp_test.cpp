/*
 * Checks the text-file stamp step by step. Mark detection and UTF-8 and UTF-16 conversion run on
 * byte strings, line reading and word-break shifts on plain text. Then, on the fixture's fresh 612
 * x 792 page, it covers loading real files, wrapping, paginating, frames and whole stamps.
 * TextFileStampTest writes each file into a temporary folder and points spec at it, so file() must
 * come before loaded() or a draw. The widths rely on Courier at size 10 being 6 points a
 * character, which makes room counts exact.
 */
#include "stamp/text_file_stamp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "stamp/testing/stamp_page_test_fixture.h"

namespace paxodor {
namespace {

using ::testing::ElementsAre;
using namespace std::string_literals;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(TextBomTest, MarksOfTheThreeEncodings) {
  EXPECT_EQ(DetectTextBom("\xEF\xBB\xBFtext"), 2);
  EXPECT_EQ(DetectTextBom("\xFF\xFEt\0"), 3);
  EXPECT_EQ(DetectTextBom("\xFE\xFF\0t"), 4);
  // Two of the three UTF-8 mark bytes are not a mark.
  EXPECT_EQ(DetectTextBom("\xEF\xBB"), 1);
  EXPECT_EQ(DetectTextBom("plain"), 1);
  EXPECT_EQ(DetectTextBom(""), 1);
}

TEST(TextConversionTest, Utf8BecomesCodePage1252) {
  struct Case {
    std::string in, out;
  };
  // The loop below adds the UTF-8 mark to each input. In the malformed case, 0xFF is no lead, C3
  // and E2 82 are cut short by the next letter, C0 is never a lead so C0 AF gives two '?', and ED
  // A0 80 decodes to the surrogate 0xD800, giving one. A four-byte sequence yields a single '?'.
  const Case cases[] = {
      {"\xE2\x82\xAC caf\xC3\xA9 \xC3\xBC \xE2\x80\x9Cq\xE2\x80\x9D \xC5\x93",
       "\x80 caf\xE9 \xFC \x93q\x94 \x9C"},
      {"\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80!", "?? ?!"},  // nothing to show them with
      {"a\xFF"
       "b\xC3"
       "c\xE2\x82"
       "d\xC0\xAF"
       "e\xED\xA0\x80"
       "f",
       "a?b?c?d??e?f"},         // malformed
      {"end\xE2\x82", "end?"},  // cut short
      {std::string("be\0hind", 7), "be"},
      {"\xC2\x81\xC2\x8D", "\x81\x8D"},  // unassigned bytes keep their controls
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConvertUtf8ToAnsi("\xEF\xBB\xBF" + c.in), c.out) << c.in;
  }
}

TEST(TextConversionTest, Utf16InBothByteOrders) {
  // The supplementary character is stored as a surrogate pair of two units, which the conversion
  // joins into one '?'.
  const std::u16string units = u"A\u20AC\u00E9\U0001F600Z";
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  // Each unit is written low byte first after the little-endian mark and high byte first after the
  // big-endian one.
  for (const char16_t u : units) {
    le += static_cast<char>(u & 0xFF), le += static_cast<char>(u >> 8);
    be += static_cast<char>(u >> 8), be += static_cast<char>(u & 0xFF);
  }
  EXPECT_EQ(ConvertUtf16LeToAnsi(le), "A\x80\xE9?Z");
  EXPECT_EQ(ConvertUtf16BeToAnsi(be), "A\x80\xE9?Z");
  // A lone surrogate, a NUL that ends the text, a last odd byte.
  EXPECT_EQ(ConvertUtf16LeToAnsi(std::string("\xFF\xFE"
                                             "a\0\x00\xD8"
                                             "b\0",
                                             8)),
            "a?b");
  // A 0 unit ends the text, so the 'b' after it is never read.
  EXPECT_EQ(ConvertUtf16LeToAnsi(std::string("\xFF\xFE"
                                             "a\0\0\0b\0",
                                             8)),
            "a");
  // After the mark come the unit 0x0061 and a lone odd byte, which is dropped.
  EXPECT_EQ(ConvertUtf16BeToAnsi(std::string("\xFE\xFF\0a\0", 5)), "a");
  // A mark alone gives empty text.
  EXPECT_EQ(ConvertUtf16LeToAnsi("\xFF\xFE"), "");
}

// Collects lines as LoadStampTextFile does, until ReadStampTextLine returns 0.
std::vector<std::string> readLines(std::string_view text, int32_t tabSize, bool paginate) {
  std::vector<std::string> lines;
  size_t position = 0;
  std::string line;
  while (ReadStampTextLine(text, position, line, tabSize, paginate) > 0) lines.push_back(line);
  return lines;
}

TEST(ReadStampTextLineTest, LineEndsTabsAndFormFeeds) {
  EXPECT_THAT(readLines("one\r\ntwo\rthree\nfour", 4, false),
              ElementsAre("one", "two", "three", "four"));
  // The last line end adds no line, while each blank line before it becomes one space.
  EXPECT_THAT(readLines("a\n\n\r\n", 4, false), ElementsAre("a", " ", " "));
  EXPECT_THAT(readLines("\tx\ty", 3, false), ElementsAre("   x   y"));
  // A form feed after text ends the line unread and comes back alone on the next call; right after
  // a line end it is returned at once.
  EXPECT_THAT(readLines("ab\fcd\n\fe", 4, true), ElementsAre("ab", "\f", "cd", "\f", "e"));
  // Without pagination the form feeds vanish and the text around them joins.
  EXPECT_THAT(readLines("ab\fcd\n\fe", 4, false), ElementsAre("abcd", "e"));
  EXPECT_THAT(readLines("", 4, false), ElementsAre());
  // Tabs cannot grow a line without bound: it continues on the next.
  const std::vector<std::string> tabs = readLines(std::string(20000, '\t'), 16, false);
  // Each line takes 65536 / 16 = 4096 tabs. Four full lines use 16384, leaving 3616 tabs, or 57856
  // spaces, for the fifth.
  ASSERT_EQ(tabs.size(), 5u);
  EXPECT_EQ(tabs[0].size(), kStampTextLineLimit);
  EXPECT_EQ(tabs[4].size(), 20000 * 16 - 4 * kStampTextLineLimit);
}

TEST(WordBreakShiftTest, MovesToTheNearerEndOfTheWord) {
  const std::string_view text = "hello world";
  EXPECT_EQ(WordBreakShift(text, 8), -3);  // "wor|ld": back, onto the space
  EXPECT_EQ(WordBreakShift(text, 7), -2);  // "wo|rld"
  EXPECT_EQ(WordBreakShift(text, 9), 2);   // "worl|d": forward to the end
  EXPECT_EQ(WordBreakShift(text, 5), 0);   // a space stays
  // At 0, 'h' has 5 letters forward and 1 back, so the break moves back by 1.
  EXPECT_EQ(WordBreakShift(text, 0), -1);
  // At the end of the text nothing is counted either way.
  EXPECT_EQ(WordBreakShift(text, 11), 0);
  // A digit is not a letter.
  EXPECT_EQ(WordBreakShift("x1y", 1), 0);
}

class TextFileStampTest : public testing::StampPageTest {
 protected:
  void SetUp() override {
    StampPageTest::SetUp();
    spec.fontName = "Courier";  // 6 points a character at size 10
    spec.fontSize = 10;
    spec.marginLeft = spec.marginRight = 10;
    spec.marginTop = spec.marginBottom = 10;
  }

  // path is a member, so the c_str() stored in spec stays valid until the next call.
  const char* file(const std::string& bytes) {
    path = (dir / "text.txt").string();
    testing::writeFile(path, bytes);
    spec.filePath = path.c_str();
    return spec.filePath;
  }

  StampTextLines loaded() {
    StampTextLines lines;
    EXPECT_EQ(LoadStampTextFile(spec, lines), 1);
    return lines;
  }

  // The sheet is width by 200, and the font is selected first so that WrapStampText measures with
  // it.
  StampTextLines wrapped(StampTextLines lines, int32_t width) {
    StampSheet sheet(0, width, 200, 0, 0, 0, 0, 0, 0);
    const int font = SelectStampFont(ctx, spec);
    EXPECT_GE(font, 0);
    WrapStampText(ctx, spec, sheet, font, lines);
    return lines;
  }

  testing::TempDir dir;
  std::string path;
  TextFileStampSpec spec;
};

TEST_F(TextFileStampTest, LoadingReadsMarksTabsAndPageBreaks) {
  file("a\tb\fc\r\n");
  spec.tabSize = 0;  // four
  spec.paginate = 1;
  // With paginate and no autoHeight the form feed becomes a line of its own, and CR LF ends "c".
  EXPECT_THAT(loaded(), ElementsAre("a    b", "\f", "c"));
  spec.tabSize = 20;    // sixteen
  spec.autoHeight = 1;  // form feeds are then dropped
  EXPECT_THAT(loaded(), ElementsAre("a" + std::string(16, ' ') + "bc"));
  file(
      "\xFF\xFE"
      "A\0\r\0\n\0\xAC\x20"s);
  // Little-endian units with CR LF between them; the last unit maps through kCp1252High.
  EXPECT_THAT(loaded(), ElementsAre("A", "\x80"));
  file("\xFE\xFF\0A\0\n\0\xE9"s);
  // Big-endian; 0x00E9 lies in 0xA0..0xFF and stays one byte.
  EXPECT_THAT(loaded(), ElementsAre("A", "\xE9"));
  file("\xEF\xBB\xBFk\xC3\xB6ln");
  // A two-byte UTF-8 sequence becomes one byte.
  EXPECT_THAT(loaded(), ElementsAre("k\xF6ln"));
  // Binary junk: read up to its first NUL as a C text would be.
  file(std::string("\x01\x02\x7F\xFE\xFD\n\x80\0rest", 11));
  // Without a mark no byte is converted, so 0xFE and 0x80 pass through and the text ends at the
  // NUL.
  EXPECT_THAT(loaded(), ElementsAre("\x01\x02\x7F\xFE\xFD", "\x80"));
}

TEST_F(TextFileStampTest, FilesThatCannotBeReadAreRefused) {
  StampTextLines lines{"kept"};
  spec.filePath = nullptr;
  // A null path is refused before opening.
  EXPECT_EQ(LoadStampTextFile(spec, lines), 0);
  const std::string missing = (dir / "missing.txt").string();
  spec.filePath = missing.c_str();
  EXPECT_EQ(LoadStampTextFile(spec, lines), 0);
  const std::string folder = dir.path().string();
  spec.filePath = folder.c_str();
  EXPECT_EQ(LoadStampTextFile(spec, lines), 0);
  // Too large to take whole: refused before anything is read.
  file("");
  std::filesystem::resize_file(path, kStampTextFileLimit + 1);
  EXPECT_EQ(LoadStampTextFile(spec, lines), 0);
  // lines was cleared once the file opened, so the refusal still leaves it empty.
  EXPECT_TRUE(lines.empty());
  std::filesystem::resize_file(path, 3);
  // Cut to 3 zero bytes: there is no mark and the text ends at the first NUL, so loading succeeds
  // with no lines.
  EXPECT_EQ(LoadStampTextFile(spec, lines), 1);
}

TEST_F(TextFileStampTest, WrappingByCharacterAndByWord) {
  // Room for (100 - 20) / 6 = 13 characters.
  spec.wrapMode = 2;
  EXPECT_THAT(wrapped({"abcdefghijklmnopqrstuvwxyz", "short"}, 100),
              ElementsAre("abcdefghijklm", "nopqrstuvwxyz", "short"));
  spec.wrapMode = 1;
  // "alpha beta ga|mma": 2 letters before the break, 3 after: back to before the word.
  EXPECT_THAT(wrapped({"alpha beta gamma"}, 100), ElementsAre("alpha beta", " gamma"));
  // "alpha beta gamm|a": forward to the word's end.
  EXPECT_THAT(wrapped({"alpha beta gamma"}, 106), ElementsAre("alpha beta gamma"));
  // Fewer letters after the break than before: the line runs on to the word's end.
  EXPECT_THAT(wrapped({"abcdefghijklmnopqrstuvwxyz"}, 100),
              ElementsAre("abcdefghijklmnopqrstuvwxyz"));
  // Back to the word's start would leave nothing: the break stays where it overflows,
  // until the letters after it are fewer.
  const std::string w(13, 'w');
  // Trace: the first cut at 13 has 27 letters ahead and 14 behind, and moving back would go past
  // the start, so it stays. The second does the same (14 against 14, and ties go back). The last
  // 14 letters have 1 ahead, so the run to the end wins.
  EXPECT_THAT(wrapped({w + w + w + "w"}, 100), ElementsAre(w, w, w + "w"));
  // Not even one character fits: one a piece, and every line comes to an end.
  EXPECT_THAT(wrapped({"abc"}, 20), ElementsAre("a", "b", "c"));
  spec.wrapMode = 0;
  // wrapMode 0 leaves lines whole.
  EXPECT_THAT(wrapped({"abcdefghijklmnopqrstuvwxyz"}, 100),
              ElementsAre("abcdefghijklmnopqrstuvwxyz"));
  spec.wrapMode = 2;
  spec.autoWidth = 1;
  // autoWidth skips wrapping even in mode 2.
  EXPECT_THAT(wrapped({"abcdefghijklmnopqrstuvwxyz"}, 100),
              ElementsAre("abcdefghijklmnopqrstuvwxyz"));
}

TEST_F(TextFileStampTest, HugeLineIsCutIntoPiecesOfTheWidth) {
  spec.wrapMode = 1;
  const std::string line(1 << 18, 'w');
  // Each cut at 98 has 99 letters behind it and more ahead, so it stays, until fewer than 197
  // remain. After 2673 pieces 190 letters are left, and the last piece takes them all, for 262144
  // / 98 = 2674 pieces.
  const StampTextLines pieces = wrapped({line}, 612);
  // (612 - 20) / 6 = 98 characters; the last piece takes the end of the word with it.
  ASSERT_EQ(pieces.size(), line.size() / 98);
  size_t total = 0;
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    EXPECT_EQ(pieces[i].size(), 98u) << i;
    total += pieces[i].size();
  }
  EXPECT_EQ(total + pieces.back().size(), line.size());
}

TEST_F(TextFileStampTest, PagesAreLengthenedOrBroken) {
  StampSheet sheet(0, 300, 100, 0, 0, 0, 0, 0, 0);
  // 100 lines of size 10 with margins 36: 1072 points.
  spec.autoHeight = 1;
  spec.marginTop = spec.marginBottom = 36;
  StampTextLines lines(100, "x");
  PaginateStampText(ctx, spec, sheet, lines);
  // The page only grows, and the stamp and page heights both follow.
  EXPECT_EQ(ctx->stampHeight, 1072);
  EXPECT_FLOAT_EQ(ctx->pageHeight, 1072);
  EXPECT_EQ(lines.size(), 100u);
  lines.assign(2000, "x");
  PaginateStampText(ctx, spec, sheet, lines);
  // 72 + 20000 points exceed the limit, so the height stops at 14400.
  EXPECT_EQ(ctx->stampHeight, kStampPageLimit);

  // A page of 100 with margins 10 holds 9 lines of 10.
  spec.autoHeight = 0;
  spec.paginate = 1;
  spec.marginTop = spec.marginBottom = 10;
  lines.assign(20, "x");
  lines[3] = kStampPageBreak;
  PaginateStampText(ctx, spec, sheet, lines);
  std::vector<size_t> breaks;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == kStampPageBreak) breaks.push_back(i);
  }
  // The given break at 3 resets the count, and nine lines later a break is inserted at 13.
  EXPECT_THAT(breaks, ElementsAre(3, 13));
  // Only one break was added: 20 lines plus that one.
  EXPECT_EQ(lines.size(), 21u);
}

TEST_F(TextFileStampTest, FramesInsideThePageOnly) {
  std::string out = drawn([&] { return DrawStampFrame(ctx, 10, 20, 50, 30, 0, 0xFF, 1, 0xFF00); });
  EXPECT_THAT(out, HasSubstr("1 0 0 RG"));
  EXPECT_THAT(out, HasSubstr("0 1 0 rg"));
  // Corners (10, 20) and (50, 30) on a 792 page give x 50, y 792 - 20 = 772, width -40 and height
  // -10; B fills and strokes.
  EXPECT_THAT(out, HasSubstr("50 772 -40 -10 re B"));
  // Swapped corners give the same rectangle, and without fill it is only stroked.
  out = drawn([&] { return DrawStampFrame(ctx, 50, 30, 10, 20, 5000, 0, 0, 0); });
  EXPECT_THAT(out, HasSubstr("1000 w"));
  EXPECT_THAT(out, HasSubstr("50 772 -40 -10 re S"));
  // Left of the page, at the limit itself, flat in x and flat in y: each returns 0 and writes
  // nothing.
  for (const auto& box : std::vector<std::array<int32_t, 4>>{
           {-1, 0, 10, 10}, {0, 0, 14400, 10}, {5, 5, 5, 10}, {0, 7, 10, 7}}) {
    EXPECT_EQ(
        drawn([&] { return DrawStampFrame(ctx, box[0], box[1], box[2], box[3], 1, 0, 1, 0); }, 0),
        "");
  }
}

TEST_F(TextFileStampTest, LinesAreSetDownThePageWithFramesAndTurns) {
  StampSheet sheet(0, 612, 792, 0, 0, 0, 0, 0, 0);
  file("one\ntwo");
  spec.frameColor = 0x00FFFF;
  spec.outline = 1;
  std::string out = drawn([&] { return DrawTextFileStamp(ctx, spec, sheet); });
  // Baselines 10 + 10 below the top, then 10 further; frames from 12 to 22 below the
  // top, then 22 to 32: no frame reaches into the line above it.
  EXPECT_THAT(out, HasSubstr("28 780 -18 -10 re B"));
  EXPECT_THAT(out, HasSubstr("28 770 -18 -10 re B"));
  EXPECT_THAT(out, HasSubstr("1 1 0 rg"));
  // Each baseline lies one font size below the line's top: 792 - 10 - 10 = 772, then 762.
  EXPECT_THAT(out, HasSubstr("1 0 0 1 10 772 Tm"));
  EXPECT_THAT(out, HasSubstr("1 0 0 1 10 762 Tm"));
  EXPECT_THAT(out, HasSubstr("(one)Tj"));
  EXPECT_THAT(out, HasSubstr("(two)Tj"));
  EXPECT_THAT(out, HasSubstr("1 Tr"));

  spec.frameColor = -1;
  spec.outline = 0;
  spec.rotation = 90;  // clockwise about each line's centre
  out = drawn([&] { return DrawTextFileStamp(ctx, spec, sheet); });
  // Rotation 90 becomes a text angle of 270 in the cm matrix.
  EXPECT_THAT(out, HasSubstr("0 -1 1 0 0 0 cm"));
  // A frameColor of -1 draws no frames.
  EXPECT_THAT(out, Not(HasSubstr("re B")));

  spec.fontName = "No Such Font Anywhere";
  // An unknown font fails before the stream is opened, so nothing is written.
  EXPECT_EQ(drawn([&] { return DrawTextFileStamp(ctx, spec, sheet); }, 0), "");
  spec.fontName = "Courier";
  const std::string missing = (dir / "missing.txt").string();
  spec.filePath = missing.c_str();
  // A missing file fails the same way.
  EXPECT_EQ(drawn([&] { return DrawTextFileStamp(ctx, spec, sheet); }, 0), "");
}

TEST_F(TextFileStampTest, FileThatWouldNeedTooManyPagesIsRefused) {
  StampSheet sheet(0, 612, 792, 0, 0, 0, 0, 0, 0);
  spec.paginate = 1;
  // Each form feed on its own is one break line, so 10001 breaks exceed the limit and no page is
  // added.
  file(std::string(kStampTextPageLimit + 1, '\f'));
  const int pages = ctx->pageCount;
  EXPECT_TRUE(drawn([&] { return DrawTextFileStamp(ctx, spec, sheet); }, 0).empty());
  EXPECT_EQ(ctx->pageCount, pages);
  file(std::string(kStampTextPageLimit, '\f'));
  // Exactly the limit passes and adds that many pages.
  EXPECT_EQ(DrawTextFileStamp(ctx, spec, sheet), 1);
  EXPECT_EQ(ctx->pageCount, pages + static_cast<int>(kStampTextPageLimit));
}

TEST_F(TextFileStampTest, InAnUpdatePageBreaksArePassedOver) {
  StampSheet sheet(0, 612, 792, 0, 0, 0, 0, 0, 0);
  file("one\ftwo");
  spec.paginate = 1;
  ctx->updateMode = true;
  const int pages = ctx->pageCount;
  const std::string out = drawn([&] { return DrawTextFileStamp(ctx, spec, sheet); });
  ctx->updateMode = false;
  // Breaks are skipped in an update, so both lines land on the stamped page and the page count is
  // unchanged.
  EXPECT_EQ(ctx->pageCount, pages);
  EXPECT_THAT(out, HasSubstr("(one)Tj"));
  EXPECT_THAT(out, HasSubstr("(two)Tj"));
}

}  // namespace
}  // namespace paxodor
