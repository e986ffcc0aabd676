/*
 * Checks ExpandStampMacros and ExpandNumberMacro against a memory document whose clock, page
 * number, page count and file name are fixed in SetUp, so each expansion has one exact expected
 * text. The table test runs short texts through the expand helper. The other tests vary the page
 * state, file name, field width and title length, and the last calls ExpandNumberMacro directly to
 * see where it leaves the index.
 */
#include "stamp/stamp_macros.h"

#include <gtest/gtest.h>

#include <string>

#include "writer/pw_document.h"
#include "writer/pw_info.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

// 5 March 2021, 09:05:07.
void marchClock(PwContext*, PwLocalTime* out) { *out = PwLocalTime{2021, 3, 5, 9, 5, 7, 0}; }

class StampMacrosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = testing::newMemoryDocument();
    // A fixed clock gives \t, \d and \D one known result.
    ctx->clock = marchClock;
    // These are the bases of the number macros: \p, \P and \b start from 3 and \c and \B from 12.
    // For example, \P+2 gives 3 + 2 = 5 and \b[5] gives 3 + 5 - 1 = 7.
    ctx->currentPageNumber = 3;
    ctx->pageCount = 12;
    ctx->fileName = "C:\\docs\\out.pdf";
  }
  void TearDown() override { pw_delete_context(ctx); }

  std::string expand(std::string_view text) {
    PwString out{PwAllocator<char>(ctx)};
    ExpandStampMacros(ctx, text, out);
    return std::string(out.data(), out.size());
  }

  PwContext* ctx = nullptr;
};

TEST_F(StampMacrosTest, Table) {
  pw_set_info(ctx, PW_INFO_TITLE, "Report");
  // An empty subject makes \S expand to nothing, as the [\S] case shows.
  pw_set_info(ctx, PW_INFO_SUBJECT, "");
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"plain text, no macros", "plain text, no macros"},
      {"", ""},
      {"a\\\\nb", "a\\nb"},
      {"a\\nb", "a\nb"},
      {"\\x stays", "\\x stays"},
      {"ends in \\", "ends in \\"},
      {"\\t", "09:05:07"},
      {"\\d", "03-05-2021"},
      {"\\D", "05-03-2021"},
      {"page \\p of \\c", "page 3 of 12"},
      {"\\P+2", "5"},
      {"\\P-5", "-2"},
      {"\\P3+0", "003"},
      {"\\P3-1", "002"},
      {"\\P4-10", "-007"},
      {"\\P12", "15"},
      {"\\P 5", "8 5"},
      {"\\P+", "3"},
      {"\\Px", "3x"},
      {"\\P0+1", "3+1"},
      {"\\T", "Report"},
      {"\\A", "\\A"},
      {"[\\S]", "[]"},
      {"\\f", "out.pdf"},
      {"\\F", "C:\\docs"},
      {"\\b[001]", "003"},
      {"\\b[5]", "7"},
      {"\\b[]", "3"},
      {"\\b[0]x", "3x"},
      {"\\B[1]", "12"},
      {"\\B[-4]", "12"},
      {"\\b[7", "[7"},
      {"\\b[7 x]", "[7 x]"},
      {"\\b", ""},
      {"\\h\\H", "1XXX"},
      {"\\P99999999999999999999", "1000000003"},
  };
  for (const auto& c : cases) EXPECT_EQ(expand(c.text), c.expected) << c.text;
}

// A page the writer makes is numbered by its place in the document, an inserted page of
// an update by its insertion position.
TEST_F(StampMacrosTest, PageNumberOfPagesTheWriterMakes) {
  // With the count cleared, \c follows the pages begun so far, so each page reads as n of n.
  ctx->pageCount = 0;
  for (int page = 1; page <= 2; ++page) {
    pw_begin_page(ctx, 200, 100, 0);
    EXPECT_EQ(expand("\\p of \\c \\b[01]"),
              std::to_string(page) + " of " + std::to_string(page) + " 0" + std::to_string(page));
    pw_end_page(ctx);
  }
  ctx->objectBase = 40;
  ctx->sourcePageCount = 2;
  // With an object base and two source pages set, a page begun with 2 as its last argument is
  // expected to read 2 of 3.
  pw_begin_page(ctx, 200, 100, 2);
  EXPECT_EQ(expand("\\p of \\c"), "2 of 3");
  pw_end_page(ctx);
}

TEST_F(StampMacrosTest, FileNameWithoutFolderAndSystemPaths) {
  ctx->fileName = "out.pdf";
  EXPECT_EQ(expand("[\\F][\\f]"), "[][out.pdf]");
  ctx->fileName = "/home/user/My Doc/a.pdf";
  EXPECT_EQ(expand("\\F|\\f"), "/home/user/My Doc|a.pdf");
}

TEST_F(StampMacrosTest, NumberFieldWidthIsBounded) {
  const std::string digits(127, '1');
  // The field 111 gives 3 + 111 - 1 = 113, padded to its three digits.
  EXPECT_EQ(expand("\\b[" + digits.substr(0, 3) + "]"), "113");
  // 127 digits: padded to 127 characters.
  EXPECT_EQ(expand("\\b[" + std::string(126, '0') + "1]").size(), 127u);
  // A longer field is not a macro: its letters vanish, the rest stays.
  const std::string tooLong(128, '0');
  // 128 digits exceed kStampNumberFieldMax, so only the backslash and the letter are dropped.
  EXPECT_EQ(expand("\\b[" + tooLong + "]"), "[" + tooLong + "]");
}

TEST_F(StampMacrosTest, ExpansionStaysWithinItsRoom) {
  // Four 4000-byte titles would add 16000 bytes, more than kStampMacroRoom. So the output stops at
  // the 10-byte text plus 10240 bytes, inside a title and before the closing angle bracket.
  const std::string title(4000, 'T');
  pw_set_info(ctx, PW_INFO_TITLE, title);
  const std::string text = "<\\T\\T\\T\\T>";
  const std::string out = expand(text);
  EXPECT_EQ(out.size(), text.size() + kStampMacroRoom);
  EXPECT_EQ(out.substr(0, 3), "<TT");
  EXPECT_EQ(out.back(), 'T');
}

TEST_F(StampMacrosTest, NumberMacroLeavesIndexAtItsLastCharacter) {
  PwString out{PwAllocator<char>(ctx)};
  size_t index = 2;
  // The backslash is at index 2 and the macro ends at the bracket at index 7. Base 7 with field 01
  // gives 7 + 1 - 1 = 7, padded to 07.
  EXPECT_EQ(ExpandNumberMacro("ab\\b[01]cd", out, index, 7), 1);
  EXPECT_EQ(std::string(out.data(), out.size()), "07");
  EXPECT_EQ(index, 7u);
  index = 0;
  // A parenthesis is not a bracket, so out keeps its earlier 07.
  EXPECT_EQ(ExpandNumberMacro("\\B(3)", out, index, 7), 1);
  EXPECT_EQ(index, 1u);  // no closing bracket: only the letter is consumed
  EXPECT_EQ(std::string(out.data(), out.size()), "07");
}

}  // namespace
}  // namespace paxodor
