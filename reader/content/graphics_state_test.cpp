/*
 * Tests of the graphics state's saved-state chain, its path handling, copying, matrix limits,
 * blend mode names and clip box. States made with new are joined by save and undone by restore,
 * which hands back the state below. Each test deletes only the state it ends holding, so a state
 * below a top is freed through restore. The clip tests set the clip box fields directly so that
 * the intersections have small, known numbers.
 */
#include "reader/content/graphics_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "reader/content/testing/content_test_support.h"

namespace paxodor {
namespace {

using testing::ObjectStore;

// After save both states point to one path. Restore then carries the path and the current point
// (5, 6) down to the state below, while line width, matrix and fill colour space return to the
// values saved below.
TEST(GraphicsStateTest, RestoreHandsPathAndPointDownAndKeepsTheRest) {
  auto* bottom = new GraphicsState();
  EXPECT_EQ(bottom->restore(), bottom);  // nothing saved: unchanged
  bottom->moveTo(1, 2);
  bottom->lineWidth = 3;
  GraphicsState* top = bottom->save();
  EXPECT_TRUE(top->hasSaved());
  EXPECT_EQ(top->path, bottom->path);
  top->lineTo(5, 6);
  top->lineWidth = 9;
  top->concatCtm(2, 0, 0, 2, 0, 0);
  top->setFillColorSpace(std::make_unique<DeviceRgbColorSpace>());
  GraphicsState* restored = top->restore();
  ASSERT_EQ(restored, bottom);
  EXPECT_EQ(restored->path->n, 1);
  EXPECT_EQ(restored->curX, 5);
  EXPECT_EQ(restored->curY, 6);
  EXPECT_EQ(restored->lineWidth, 3);
  EXPECT_EQ(restored->ctm[0], 1);
  EXPECT_EQ(restored->fillColorSpace->family(), kFamilyDeviceGray);
  delete restored;
}

// clearPath on the top replaces the path the two states shared, and restore hands that new empty
// path down, so the state below neither keeps nor reads the old one.
TEST(GraphicsStateTest, ClearPathOnTopLeavesTheRestoredStateTheNewPath) {
  auto* bottom = new GraphicsState();
  bottom->moveTo(0, 0);
  bottom->lineTo(1, 1);
  GraphicsState* top = bottom->save();
  top->clearPath();  // deletes the shared path; the state below must not touch it
  GraphicsState* restored = top->restore();
  EXPECT_FALSE(restored->hasPath());
  EXPECT_FALSE(restored->hasCurrentPoint());
  delete restored;
}

// The copy is made with copyPath true, so clearing the source's dash and path afterwards must
// leave the copy's three dash entries and its one subpath as they were; a copy starts a chain of
// its own.
TEST(GraphicsStateTest, CopyOwnsItsDashColourSpacesTransferAndPath) {
  GraphicsState source;
  source.setLineDash({1, 2, 3}, 0.5);
  source.moveTo(0, 0);
  source.lineTo(4, 4);
  ObjectStore store;
  PdfObject f = store.parse("<< /FunctionType 2 /Domain [0 1] /N 1 >>");
  source.transfer[0] = PdfFunction::parse(&f, 0);
  ASSERT_TRUE(source.transfer[0]);
  auto* copy = new GraphicsState(&source, true);
  EXPECT_NE(copy->path, source.path);
  EXPECT_NE(copy->fillColorSpace.get(), source.fillColorSpace.get());
  EXPECT_NE(copy->transfer[0].get(), source.transfer[0].get());
  source.setLineDash({}, 0);
  source.clearPath();
  EXPECT_EQ(copy->lineDash, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(copy->path->n, 1);
  EXPECT_EQ(copy->saved, nullptr);
  delete copy;
}

// Entries are clamped to plus or minus 1e10: 1e6 times 1e6 is 1e12 and becomes 1e10, while d is 1
// times 1e6. NaN becomes -1e10. The new matrix goes on the left, so e is 1*1 + 1*0 + 10 = 11 and f
// is 1*0 + 1*1 + 20 = 21.
TEST(GraphicsStateTest, MatrixEntriesAreLimited) {
  GraphicsState s;
  s.setCtm(1e6, 0, 0, 1, 0, 0);
  s.concatCtm(1e6, 0, 0, 1e6, 0, 0);
  EXPECT_EQ(s.ctm[0], 1e10);
  EXPECT_EQ(s.ctm[3], 1e6);
  s.setCtm(std::numeric_limits<double>::quiet_NaN(), -1e11, 0, 1, 0, 0);
  EXPECT_EQ(s.ctm[0], -1e10);
  EXPECT_EQ(s.ctm[1], -1e10);
  s.setCtm(1, 0, 0, 1, 10, 20);
  s.concatCtm(2, 0, 0, 3, 1, 1);  // [2 0 0 3 1 1] x ctm
  EXPECT_EQ(s.ctm, (std::array<double, 6>{2, 0, 0, 3, 11, 21}));
}

// /Compatible counts as Normal. An array gives its first known name and skips unknown ones, and an
// empty or all-unknown array gives Normal. A non-name element, an unknown name or a number fails
// and leaves mode at -1.
TEST(GraphicsStateTest, ParseBlendMode) {
  ObjectStore store;
  const struct {
    const char* text;
    bool ok;
    int mode;
  } cases[] = {
      {"/Compatible", true, 0}, {"/Luminosity", true, 15}, {"[/Unknown /Screen]", true, 2},
      {"[/Unknown]", true, 0},  {"[]", true, 0},           {"[3 /Screen]", false, -1},
      {"/Unknown", false, -1},  {"7", false, -1},
  };
  for (const auto& c : cases) {
    int mode = -1;
    PdfObject o = store.parse(c.text);
    EXPECT_EQ(GraphicsState::parseBlendMode(o, &mode), c.ok) << c.text;
    EXPECT_EQ(mode, c.mode) << c.text;
  }
}

// The clip box becomes the larger of the minima and the smaller of the maxima. The second path
// spans 50..60, so the box ends as xMin 50 over xMax 20: it is left empty rather than reset.
TEST(GraphicsStateTest, ClipBoxOnlyShrinks) {
  GraphicsState s;
  s.clipXMin = s.clipYMin = 0;
  s.clipXMax = s.clipYMax = 100;
  s.moveTo(10, 10);
  s.lineTo(20, 10);
  s.lineTo(20, 30);
  s.lineTo(10, 30);
  s.closePath();
  s.clip();
  EXPECT_EQ((std::array<double, 4>{s.clipXMin, s.clipYMin, s.clipXMax, s.clipYMax}),
            (std::array<double, 4>{10, 10, 20, 30}));
  s.clearPath();
  s.moveTo(50, 50);
  s.lineTo(60, 60);
  s.clip();
  EXPECT_EQ((std::array<double, 4>{s.clipXMin, s.clipYMin, s.clipXMax, s.clipYMax}),
            (std::array<double, 4>{50, 50, 20, 30}));
}

// The rotation maps (x, y) to (-y, x), so (10, 10) and (20, 30) land at (-10, 10) and (-30, 20).
// Either way the device box grows by 1, half of line width 2, on every side.
TEST(GraphicsStateTest, StrokeClipWidensByHalfTheLineWidthUnderRotation) {
  for (const auto& m : {std::array<double, 6>{1, 0, 0, 1, 0, 0}, {0, 1, -1, 0, 0, 0}}) {
    GraphicsState s;
    s.setCtm(m[0], m[1], m[2], m[3], m[4], m[5]);
    s.lineWidth = 2;
    s.moveTo(10, 10);
    s.lineTo(20, 30);
    s.clipToStrokePath();
    double bx0 = m[0] ? 10 : -30, by0 = 10, bx1 = m[0] ? 20 : -10, by1 = m[0] ? 30 : 20;
    EXPECT_EQ(s.clipXMin, bx0 - 1);
    EXPECT_EQ(s.clipYMin, by0 - 1);
    EXPECT_EQ(s.clipXMax, bx1 + 1);
    EXPECT_EQ(s.clipYMax, by1 + 1);
  }
}

// The device clip 10..210 maps back through the matrix as (10 - 10) / 2 = 0 up to (210 - 10) / 2 =
// 100. The rectangle (10, 20)-(30, 200) becomes (30, 50)-(70, 410) in device space and is cut to
// 210 at the top.
TEST(GraphicsStateTest, UserClipBoxAndClipToRect) {
  GraphicsState s;
  s.setCtm(2, 0, 0, 2, 10, 10);
  s.clipXMin = s.clipYMin = 10;
  s.clipXMax = s.clipYMax = 210;
  double x0, y0, x1, y1;
  s.userClipBox(&x0, &y0, &x1, &y1);
  EXPECT_EQ((std::array<double, 4>{x0, y0, x1, y1}), (std::array<double, 4>{0, 0, 100, 100}));
  s.clipToRect(10, 20, 30, 200);
  EXPECT_EQ((std::array<double, 4>{s.clipXMin, s.clipYMin, s.clipXMax, s.clipYMax}),
            (std::array<double, 4>{30, 50, 70, 210}));
}

// A text shift of 10 is scaled by the text matrix entry 2, which gives 20. closePath returns the
// current point to the subpath start (1, 1).
TEST(GraphicsStateTest, TextShiftAndClosePathPoint) {
  GraphicsState s;
  s.textMatrix = {2, 0, 0, 2, 0, 0};
  s.textShift(10, 0);
  EXPECT_EQ(s.curX, 20);
  s.moveTo(1, 1);
  s.lineTo(5, 1);
  s.closePath();
  EXPECT_EQ(s.curX, 1);
  EXPECT_EQ(s.curY, 1);
}

}  // namespace
}  // namespace paxodor
