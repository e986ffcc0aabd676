/*
 * Checks the pattern colour operators and pattern page resources on a page fixture. Each pattern
 * is defined between pages, and the test goes on in a new page. The tests cover an empty table, a
 * coloured pattern, an uncoloured pattern over device colours, and calls that are refused. Each
 * case checks what is written, which errors are reported, the resulting colour state and whether
 * the entry is marked as used.
 */
#include "writer/pw_pattern.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "writer/pw_color.h"
#include "writer/pw_graphics.h"
#include "writer/testing/pw_page_test_fixture.h"

namespace paxodor {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class PwPatternTest : public testing::PageTest {
 protected:
  // A pattern defined between pages; the test goes on in a new page.
  int definePattern(int paintType) {
    // The pattern is added with no page open; a new 200 by 200 page then receives the colour
    // operators.
    pw_end_page(ctx);
    const int index = testing::addTilingPattern(ctx, paintType, "0 0 5 5 re f");
    pw_begin_page(ctx, 200, 200, 0);
    return index;
  }
};

TEST_F(PwPatternTest, WithoutPatternsNothingIsWrittenOrMerged) {
  std::string out;
  // With an empty table, index 0 is outside it: a bad-value report and no output.
  EXPECT_THAT(
      kinds([&] { out = written([&] { pw_set_color(ctx, "fill", "pattern", 0, 0, 0, 0); }); }),
      ElementsAre(kPwValue));
  EXPECT_EQ(out, "");
  std::string resources = "<</Font<</F1 5 0 R>>>>";
  EXPECT_THAT(written([&] { pw_merge_pattern_resources(ctx, resources); }), IsEmpty());
  EXPECT_EQ(resources, "<</Font<</F1 5 0 R>>>>");
  const size_t page = testing::buffered(ctx).size();
  pw_end_page(ctx);
  // Ending the page writes no /Pattern resource, since nothing was marked as used.
  EXPECT_THAT(testing::buffered(ctx).substr(page), Not(HasSubstr("/Pattern")));
}

TEST_F(PwPatternTest, AColouredPatternBecomesTheColour) {
  const int index = definePattern(1);
  const long number = pw_pattern_table(ctx).entries[0].number;
  const std::string name = resource("/P", index);
  // Setting both sides writes the fill operators first, then the stroke ones, each naming the same
  // pattern.
  EXPECT_EQ(written([&] { pw_set_color(ctx, "both", "pattern", 0.7f, 0, 0, 0); }),
            "/Pattern cs " + name + " scn /Pattern CS " + name + " SCN ");
  EXPECT_EQ(pw_current_color_state(ctx).fill.kind, PW_COLOR_PATTERN);
  EXPECT_EQ(pw_current_color_state(ctx).stroke.index, index);
  const size_t page = testing::buffered(ctx).size();
  // Ending the page lists the pattern under /Pattern with its object number and clears its used
  // flag.
  pw_end_page(ctx);
  EXPECT_THAT(testing::buffered(ctx).substr(page),
              HasSubstr("/Pattern <<" + name + " " + std::to_string(number) + " 0 R >> "));
  EXPECT_EQ(pw_pattern_table(ctx).entries[0].used, 0);

  // The flag is set by hand so the merge has an entry to add. The entry goes inside the existing
  // /Pattern dictionary, after its last entry.
  pw_pattern_table(ctx).entries[0].used = 1;
  std::string resources = "<</Pattern<</Q 3 0 R>>>>";
  pw_merge_pattern_resources(ctx, resources);
  EXPECT_EQ(resources, "<</Pattern<</Q 3 0 R" + name + " " + std::to_string(number) + " 0 R >>>>");
}

TEST_F(PwPatternTest, AnUncolouredPatternGetsAPatternSpaceOverEachSidesColour) {
  const int index = definePattern(2);
  pw_set_color(ctx, "fill", "rgb", 1, 0, 0, 0);
  pw_set_color(ctx, "stroke", "gray", 0.5f, 0, 0, 0);
  const std::string name = resource("/P", index);
  // Colour spaces 0 and 1 are made over the fill's RGB and the stroke's gray. The components
  // written are those colours: "1 0 0" and "0.5".
  EXPECT_EQ(written([&] { pw_set_color(ctx, "both", "pattern", 0, 0, 0, 0); }),
            resource("/CS", 0) + " cs 1 0 0" + name + " scn " + resource("/CS", 1) + " CS 0.5" +
                name + " SCN ");
  EXPECT_EQ(pw_current_color_state(ctx).fill.kind, PW_COLOR_RGB) << "the colour stays";
  EXPECT_EQ(pw_colorspace(ctx, 0)->base.kind, PW_COLOR_RGB);
  EXPECT_EQ(pw_colorspace(ctx, 1)->base.kind, PW_COLOR_GRAY);
  const std::string objects = written([&] { pw_write_colorspaces(ctx); });
  EXPECT_THAT(objects, HasSubstr("[/Pattern/DeviceRGB] endobj "));
  EXPECT_THAT(objects, HasSubstr("[/Pattern/DeviceGray] endobj "));

  // Over a colour that is no device colour there is nothing to give the tile.
  pw_add_colorspace(ctx, PW_COLOR_SEPARATION, "S");
  // A separation colour is not gray, RGB or CMYK, so an uncoloured pattern over it is reported and
  // writes nothing.
  pw_set_color(ctx, "fill", "spot", 2, 1, 0, 0);
  std::string out;
  EXPECT_THAT(
      kinds([&] { out = written([&] { pw_set_color(ctx, "fill", "pattern", 0, 0, 0, 0); }); }),
      ElementsAre(kPwValue));
  EXPECT_EQ(out, "");
}

TEST_F(PwPatternTest, RefusedCalls) {
  const int index = definePattern(1);
  std::string out;
  // A null type, an index past the one-entry table, and the pattern under definition are each
  // reported once. None writes anything or marks the entry as used.
  EXPECT_THAT(kinds([&] { out = written([&] { pw_set_pattern_color(ctx, nullptr, index); }); }),
              ElementsAre(kPwValue));
  EXPECT_THAT(kinds([&] { out += written([&] { pw_set_pattern_color(ctx, "fill", 1); }); }),
              ElementsAre(kPwValue));
  pw_set_scope(ctx, PW_SCOPE_PATTERN);
  EXPECT_THAT(kinds([&] { out += written([&] { pw_set_pattern_color(ctx, "fill", index); }); }),
              ElementsAre(kPwValue))
      << "the pattern being defined";
  pw_set_scope(ctx, PW_SCOPE_PAGE);
  EXPECT_EQ(out, "");
  EXPECT_EQ(pw_pattern_table(ctx).entries[0].used, 0);
}

}  // namespace
}  // namespace paxodor
