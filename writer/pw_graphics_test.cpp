/*
 * Drives the graphics-state functions through the page fixture, capturing the content-stream bytes
 * with written() and the reported error kinds with kinds(). The cases pin the exact operator text,
 * show that a value already in force or out of range writes nothing, and check the ten-level save
 * stack at both of its ends. They also cover the path scope from the first point to the paint, the
 * fill-rule choice, the ending of an open text object, what a defaults reset writes, refusal
 * outside a page, and the state a new page starts from.
 */
#include "writer/pw_graphics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "writer/pw_parameters.h"
#include "writer/testing/pw_page_test_fixture.h"

namespace paxodor {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class PwGraphicsTest : public testing::PageTest {};

// Each call writes its own operator in call order; the rotation by 90 degrees appears as cos, sin,
// -sin, cos, i.e. 0 1 -1 0, and the dash is written as a two-element array with phase 0.
TEST_F(PwGraphicsTest, OperatorsMatchTheGoldenBytes) {
  EXPECT_EQ(written([&] {
              pw_save_gstate(ctx);
              pw_translate(ctx, 10, 20.5f);
              pw_rotate(ctx, 90);
              pw_scale(ctx, 2, 0.5f);
              pw_set_line_width(ctx, 2.5f);
              pw_set_line_cap(ctx, 1);
              pw_set_line_join(ctx, 2);
              pw_set_miter_limit(ctx, 4);
              pw_set_flatness(ctx, 100);
              pw_set_dash(ctx, 3, 1.5f);
              pw_move_to(ctx, 1, 2);
              pw_line_to(ctx, -3.25f, 4);
              pw_stroke(ctx);
              pw_rect(ctx, 0, 0, 50, 60.125f);
              pw_fill_stroke(ctx);
              pw_restore_gstate(ctx);
            }),
            "q 1 0 0 1 10 20.5 cm 0 1 -1 0 0 0 cm 2 0 0 0.5 0 0 cm 2.5 w 1 J 2 j 4 M 100 i "
            "[3 1.5] 0 d 1 2 m -3.25 4 l S 0 0 50 60.125 re B Q ");
}

// Flatness 100 is accepted in the golden test but 100.5 and -1 are refused here, so the accepted
// range ends at 100; a line width of 0 and a miter limit below 1 are refused as well.
TEST_F(PwGraphicsTest, ValuesInForceOrOutOfRangeWriteNothing) {
  EXPECT_THAT(written([&] {
                pw_translate(ctx, 0, 0);
                pw_scale(ctx, 1, 1);
                pw_rotate(ctx, 0);
                pw_set_line_width(ctx, 1);
                pw_set_line_cap(ctx, 0);
                pw_set_line_join(ctx, 0);
                pw_set_miter_limit(ctx, 10);
                pw_set_dash(ctx, 0, 0);
                // Out of range: ignored without a report.
                pw_set_line_width(ctx, 0);
                pw_set_line_width(ctx, -2);
                pw_set_line_cap(ctx, 3);
                pw_set_line_join(ctx, 7);
                pw_set_line_cap(ctx, -1);
                pw_set_line_join(ctx, -1);
                pw_set_miter_limit(ctx, 0.5f);
                pw_set_flatness(ctx, 100.5f);
                pw_set_flatness(ctx, -1);
                pw_set_dash(ctx, -1, 2);
              }),
              IsEmpty());
  // The refused calls also leave the level untouched: flatness keeps its "never set" marker.
  const PwGState& g = pw_current_gstate(ctx);
  EXPECT_EQ(g.lineWidth, 1);
  EXPECT_EQ(g.flatness, -1);
  EXPECT_TRUE(pw_matrix_is_identity(g.ctm));
}

// A dash pattern is rewritten even when it repeats, but solid is written only while dashFlag shows
// a dash in force, so the second solid call writes nothing.
TEST_F(PwGraphicsTest, ADashIsWrittenEveryTimeAndSolidOnlyToUndoOne) {
  EXPECT_EQ(written([&] {
              pw_set_dash(ctx, 3, 3);
              pw_set_dash(ctx, 3, 3);
              pw_set_dash(ctx, 0, 0);
              pw_set_dash(ctx, 0, 0);
            }),
            "[3 3] 0 d [3 3] 0 d [] 0 d ");
}

// A zero scale is reported as kPwValue, yet its cm is still emitted.
TEST_F(PwGraphicsTest, AZeroScaleIsReportedAndStillWritten) {
  std::string out;
  EXPECT_THAT(kinds([&] { out = written([&] { pw_scale(ctx, 0, 2); }); }), ElementsAre(kPwValue));
  EXPECT_EQ(out, "0 0 0 2 0 0 cm ");
}

// Levels run from 0 to 9: the tenth save is refused with one kPwState report, so nine q are
// written and the depth stops at 9; restores stop the same way at 0.
TEST_F(PwGraphicsTest, TheStackHoldsTenLevelsAndRefusesToLeaveThem) {
  std::string out;
  EXPECT_THAT(kinds([&] {
                out = written([&] {
                  for (int i = 0; i < 10; ++i) pw_save_gstate(ctx);
                });
              }),
              ElementsAre(kPwState));
  EXPECT_EQ(out, "q q q q q q q q q ");
  EXPECT_EQ(ctx->gsaveDepth, 9);
  EXPECT_THAT(kinds([&] {
                out = written([&] {
                  for (int i = 0; i < 10; ++i) pw_restore_gstate(ctx);
                });
              }),
              ElementsAre(kPwState));
  EXPECT_EQ(out, "Q Q Q Q Q Q Q Q Q ");
  EXPECT_EQ(ctx->gsaveDepth, 0);
}

// After Q the tracked level is the saved one (width 2, solid, identity), so re-setting those
// values writes nothing.
TEST_F(PwGraphicsTest, ARestoreBringsBackTheSavedLevelWithoutWriting) {
  pw_set_line_width(ctx, 2);
  pw_save_gstate(ctx);
  pw_set_line_width(ctx, 5);
  pw_translate(ctx, 7, 8);
  pw_set_dash(ctx, 1, 1);
  EXPECT_EQ(pw_current_gstate(ctx).ctm, (PwMatrix{1, 0, 0, 1, 7, 8}));
  EXPECT_EQ(written([&] {
              pw_restore_gstate(ctx);
              pw_set_line_width(ctx, 2);
              pw_set_dash(ctx, 0, 0);
            }),
            "Q ");
  EXPECT_TRUE(pw_matrix_is_identity(pw_current_gstate(ctx).ctm));
}

TEST(PwMatrixTest, ConcatenationMultipliesInPdfOrder) {
  // A translation followed by a rotation and a scale: the product's rows are those of the
  // scale applied to the rotated, translated frame.
  PwMatrix t{1, 0, 0, 1, 10, 20};
  pw_matrix_multiply({0, 1, -1, 0, 0, 0}, t);
  EXPECT_EQ(t, (PwMatrix{0, 1, -1, 0, 10, 20}));
  // Worked example of t = p x t in row-vector form: e = 4*0 + 5*(-1) + 10 = 5 and f = 4*1 + 5*0 +
  // 20 = 24.
  pw_matrix_multiply({2, 0, 0, 3, 4, 5}, t);
  EXPECT_EQ(t, (PwMatrix{0, 2, -3, 0, 5, 24}));
  pw_matrix_multiply({1, 2, 3, 4, 5, 6}, t);
  EXPECT_EQ(t, (PwMatrix{-6, 2, -12, 6, -13, 34}));
}

// Outside a path, line_to and stroke each report kind 0; fill-and-stroke reports nothing.
TEST_F(PwGraphicsTest, PathsHoldTheirScopeFromTheFirstPointToThePaint) {
  EXPECT_THAT(kinds([&] {
                EXPECT_THAT(written([&] {
                              pw_line_to(ctx, 1, 1);
                              pw_stroke(ctx);
                              pw_fill_stroke(ctx);
                            }),
                            IsEmpty());
              }),
              ElementsAre(0, 0))
      << "drawing and stroking outside a path are refused; fill-and-stroke is silent";
  pw_move_to(ctx, 3, 4);
  EXPECT_EQ(pw_current_scope(ctx), PW_SCOPE_PATH);
  EXPECT_EQ(ctx->contentState, 2);
  pw_line_to(ctx, 5, 6);
  // The rectangle's origin becomes both the current point and the subpath start, as the next
  // checks show.
  pw_rect(ctx, 1, 1, 2, 2);
  const PwGState& g = pw_current_gstate(ctx);
  EXPECT_EQ(g.currentX, 1);
  EXPECT_EQ(g.startY, 1);
  EXPECT_EQ(ctx->scopeDepth, 1) << "a rectangle inside a path pushes nothing more";
  EXPECT_THAT(kinds([&] { pw_save_gstate(ctx); }), ElementsAre(0)) << "no save inside a path";
  // Painting ends the path: scope back to page, contentState 1, and the current point cleared to
  // 0.
  pw_stroke(ctx);
  EXPECT_EQ(pw_current_scope(ctx), PW_SCOPE_PAGE);
  EXPECT_EQ(ctx->contentState, 1);
  EXPECT_EQ(g.currentX, 0);
  EXPECT_THAT(kinds([&] { EXPECT_EQ(pw_get_value(ctx, "currenty", 0), 0); }), IsEmpty());
}

// Fill rule 1 selects B*; a value other than 0 or 1 is an internal error that writes no operator
// yet still closes the path.
TEST_F(PwGraphicsTest, TheFillRuleChoosesTheOperator) {
  pw_graphics_state(ctx).fillRule = 1;
  EXPECT_EQ(written([&] {
              pw_rect(ctx, 0, 0, 1, 1);
              pw_fill_stroke(ctx);
            }),
            "0 0 1 1 re B* ");
  pw_graphics_state(ctx).fillRule = 4;
  pw_rect(ctx, 0, 0, 1, 1);
  std::string out;
  EXPECT_THAT(kinds([&] { out = written([&] { pw_fill_stroke(ctx); }); }),
              ElementsAre(kPwInternal));
  EXPECT_EQ(out, "");
  EXPECT_EQ(pw_current_scope(ctx), PW_SCOPE_PAGE) << "the path ends all the same";
}

// contentState 3 marks an open text object: these operators write ET before their own bytes.
TEST_F(PwGraphicsTest, AnOpenTextObjectIsEndedFirst) {
  using Op = std::function<void()>;
  const std::vector<std::pair<Op, std::string>> cases = {
      {[&] { pw_save_gstate(ctx); }, "ET q "},
      {[&] { pw_restore_gstate(ctx); }, "ET Q "},
      {[&] { pw_translate(ctx, 1, 2); }, "ET 1 0 0 1 1 2 cm "},
      {[&] { pw_move_to(ctx, 1, 2); }, "ET 1 2 m "},
  };
  for (const auto& [op, expected] : cases) {
    ctx->contentState = 3;
    EXPECT_EQ(written(op), expected);
    // Closes the path opened by move_to so the next case starts in page scope.
    if (pw_current_scope(ctx) == PW_SCOPE_PATH) pw_stroke(ctx);
  }
  ctx->contentState = 3;
  // Line parameters do not end the text object.
  EXPECT_EQ(written([&] { pw_set_line_width(ctx, 3); }), "3 w ") << "allowed inside text";
}

// At the defaults nothing is written; afterwards only the differing values are, with flatness
// brought back as 1 i and the fill colour as 0 g.
TEST_F(PwGraphicsTest, GraphicsDefaultsWriteOnlyWhatDiffers) {
  EXPECT_THAT(written([&] { pw_reset_graphics_defaults(ctx); }), IsEmpty());
  pw_set_color(ctx, "fill", "rgb", 1, 0, 0, 0);
  pw_set_line_width(ctx, 3);
  pw_set_line_cap(ctx, 1);
  pw_set_line_join(ctx, 1);
  pw_set_miter_limit(ctx, 5);
  pw_set_dash(ctx, 2, 2);
  pw_set_flatness(ctx, 5);
  EXPECT_EQ(written([&] { pw_reset_graphics_defaults(ctx); }), "0 g 1 w 0 J 0 j 10 M [] 0 d 1 i ");
}

// Once the page has ended, each of the three calls reports kind 0 and writes nothing, and the save
// does not raise the depth.
TEST_F(PwGraphicsTest, OperatorsOutsideAPageAreRefused) {
  pw_end_page(ctx);
  EXPECT_THAT(kinds([&] {
                EXPECT_THAT(written([&] {
                              pw_save_gstate(ctx);
                              pw_set_line_width(ctx, 4);
                              pw_move_to(ctx, 1, 1);
                            }),
                            IsEmpty());
              }),
              ElementsAre(0, 0, 0));
  EXPECT_EQ(ctx->gsaveDepth, 0);
}

TEST_F(PwGraphicsTest, ANewPageStartsFromTheDefaultsAtDepthZero) {
  pw_save_gstate(ctx);
  pw_set_line_width(ctx, 4);
  pw_translate(ctx, 5, 5);
  pw_set_color(ctx, "stroke", "gray", 0.5f, 0, 0, 0);
  {
    // Silences the report of the save left open at page end.
    testing::Quiet quiet;  // the open save is reported
    pw_end_page(ctx);
  }
  // The new page starts at depth 0 with level 0 back at its defaults, including a gray stroke
  // colour of 0.
  pw_begin_page(ctx, 200, 200, 0);
  EXPECT_EQ(ctx->gsaveDepth, 0);
  EXPECT_THAT(kinds([&] { pw_restore_gstate(ctx); }), ElementsAre(kPwState))
      << "no Q without its q on this page";
  const PwGState& g = pw_current_gstate(ctx);
  EXPECT_EQ(g.lineWidth, 1);
  EXPECT_TRUE(pw_matrix_is_identity(g.ctm));
  EXPECT_EQ(pw_current_color_state(ctx).stroke.kind, PW_COLOR_GRAY);
  EXPECT_EQ(pw_current_color_state(ctx).stroke.c[0], 0);
}

}  // namespace
}  // namespace paxodor
