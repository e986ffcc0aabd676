/*
 * Checks the point layout and flag bits that RasterPath produces, and the glyph callbacks'
 * scaling, contour closing and conic conversion. Flags are written as numbers: 1 is first, 2 last,
 * 4 closed and 8 curve.
 */
#include "reader/content/raster_path.h"

#include <gtest/gtest.h>

#include <vector>

namespace paxodor {
namespace {

std::vector<int> flagsOf(const RasterPath& path) {
  return std::vector<int>(path.flags, path.flags + path.length);
}

TEST(RasterPath, MovesLinesAndClosing) {
  RasterPath path;
  // An empty path has no current point, so every drawing call except moveTo is refused and
  // getCurPt leaves x and y untouched.
  EXPECT_EQ(path.lineTo(1, 1), kRasterPathNoCurrentPoint);
  EXPECT_EQ(path.curveTo(1, 1, 2, 2, 3, 3), kRasterPathNoCurrentPoint);
  EXPECT_EQ(path.close(false), kRasterPathNoCurrentPoint);
  double x = -1, y = -1;
  EXPECT_FALSE(path.getCurPt(&x, &y));

  EXPECT_EQ(path.moveTo(0, 0), kRasterPathOk);
  // A second move with nothing drawn in between is refused, and length stays 1.
  EXPECT_EQ(path.moveTo(5, 5), kRasterPathLoneMoveTo);
  EXPECT_EQ(path.length, 1);
  EXPECT_EQ(path.lineTo(10, 0), kRasterPathOk);
  EXPECT_EQ(path.lineTo(10, 10), kRasterPathOk);
  EXPECT_EQ(path.close(false), kRasterPathOk);
  EXPECT_EQ(path.length, 4);
  EXPECT_EQ(path.pts[3].x, 0);
  EXPECT_EQ(path.pts[3].y, 0);
  // Close appended a fourth point back at (0,0). 1|4 and 2|4 mark both ends as closed, and the
  // interior points carry 0.
  EXPECT_EQ(flagsOf(path), (std::vector<int>{1 | 4, 0, 0, 2 | 4}));
  // Closing leaves no current point until the next move.
  EXPECT_EQ(path.lineTo(1, 1), kRasterPathNoCurrentPoint);
  EXPECT_FALSE(path.getCurPt(&x, &y));

  EXPECT_EQ(path.moveTo(20, 20), kRasterPathOk);
  EXPECT_EQ(path.curveTo(21, 21, 22, 22, 23, 20), kRasterPathOk);
  ASSERT_TRUE(path.getCurPt(&x, &y));
  EXPECT_EQ(x, 23);
  // The closed subpath keeps 5 and 6 at its ends. The new subpath is 1, then 8 and 8 for the
  // control points, then 2 for the end.
  EXPECT_EQ(flagsOf(path), (std::vector<int>{5, 0, 0, 6, 1, 8, 8, 2}));
}

// Without force, the closing line is skipped only when the subpath has more than one point and its
// last point equals its first.
TEST(RasterPath, CloseAddsALineOnlyWhenNeeded) {
  struct Case {
    const char* what;
    bool endOnStart;
    bool singlePoint;
    bool force;
    int added;
  } cases[] = {
      {"ends on its start", true, false, false, 0},
      {"ends on its start, forced", true, false, true, 1},
      {"ends elsewhere", false, false, false, 1},
      {"a single point", false, true, false, 1},
  };
  for (const auto& c : cases) {
    RasterPath path;
    path.moveTo(3, 4);
    if (!c.singlePoint) {
      path.lineTo(7, 4);
      path.lineTo(c.endOnStart ? 3 : 5, c.endOnStart ? 4 : 9);
    }
    const int before = path.length;
    EXPECT_EQ(path.close(c.force), kRasterPathOk) << c.what;
    EXPECT_EQ(path.length - before, c.added) << c.what;
    // Whether or not a line was added, the final point ends back at the start x of 3.
    EXPECT_EQ(path.pts[path.length - 1].x, 3) << c.what;
    EXPECT_EQ(path.flags[0] & 4, 4) << c.what;
    EXPECT_EQ(path.flags[path.length - 1] & 6, 6) << c.what;
  }
}

// Capacity becomes 32 with the first point and doubles to 64 when point 33 arrives. grow(1000) at
// length 33 needs 1033 slots, which doubling reaches at 2048.
TEST(RasterPath, Growth) {
  RasterPath path;
  path.moveTo(0, 0);
  EXPECT_EQ(path.size, 32);
  for (int i = 1; i < 32; ++i) path.lineTo(i, 0);
  EXPECT_EQ(path.size, 32);
  path.lineTo(32, 0);
  EXPECT_EQ(path.size, 64);
  EXPECT_EQ(path.pts[32].x, 32);
  EXPECT_EQ(path.pts[17].x, 17);
  path.grow(1000);
  EXPECT_EQ(path.size, 2048);
}

// At scale 2, 64 units (1.0 in 26.6) become 2.0. The cubic adds three points, and the second
// moveTo closes the first contour with a line to (0,0) before starting the next one at (4,4).
TEST(GlyphOutline, ContoursBecomeClosedSubpaths) {
  GlyphPathContext context;
  context.textScale = 2;
  const GlyphOutlineCallbacks& cb = kGlyphOutlineCallbacks;
  EXPECT_EQ(cb.shift, 0);
  EXPECT_EQ(cb.delta, 0);
  const GlyphOutlinePoint p0{0, 0}, p1{64, 0}, p2{64, 64}, q0{128, 128}, q1{192, 128};
  EXPECT_EQ(cb.moveTo(&p0, &context), 0);
  EXPECT_EQ(cb.lineTo(&p1, &context), 0);
  EXPECT_EQ(cb.cubicTo(&p2, &p1, &p2, &context), 0);
  EXPECT_TRUE(context.needClose);
  EXPECT_EQ(cb.moveTo(&q0, &context), 0);  // closes the first contour
  EXPECT_FALSE(context.needClose);
  EXPECT_EQ(cb.lineTo(&q1, &context), 0);
  const RasterPath& path = context.path;
  ASSERT_EQ(path.length, 8);
  EXPECT_EQ(path.pts[1].x, 2);  // 64/64 units at scale 2
  EXPECT_EQ(path.pts[4].y, 2);
  EXPECT_EQ(path.pts[5].x, 0);  // the closing line
  EXPECT_EQ(path.pts[5].y, 0);
  EXPECT_EQ(path.pts[6].x, 4);
  EXPECT_EQ(path.pts[7].x, 6);
  // Point 4 lost Last to the closing line, point 5 is both last and closed, and the second contour
  // is still open: 1, then 2.
  EXPECT_EQ(std::vector<int>(path.flags, path.flags + 8),
            (std::vector<int>{5, 0, 8, 8, 0, 6, 1, 2}));
}

TEST(GlyphOutline, LoneMovesAndConics) {
  GlyphPathContext context;
  const GlyphOutlinePoint origin{0, 0}, control{64, 64}, end{128, 0}, other{640, 640};
  // A conic without a current point adds nothing.
  EXPECT_EQ(glyphConicTo(&control, &end, &context), 0);
  EXPECT_EQ(context.path.length, 0);
  EXPECT_FALSE(context.needClose);

  // The second of two moves is refused inside, so the contour continues from the first.
  glyphMoveTo(&origin, &context);
  EXPECT_EQ(glyphMoveTo(&other, &context), 0);
  EXPECT_EQ(context.path.length, 1);
  EXPECT_EQ(glyphConicTo(&control, &end, &context), 0);
  const RasterPath& path = context.path;
  ASSERT_EQ(path.length, 4);
  // With origin (0,0), control (1,1) and end (2,0) in device units: (2·1 + 0)/3 = 2/3 and (2·1 +
  // 2)/3 = 4/3, while both y values are (2·1 + 0)/3 = 2/3.
  EXPECT_DOUBLE_EQ(path.pts[1].x, 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(path.pts[1].y, 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(path.pts[2].x, 4.0 / 3.0);
  EXPECT_DOUBLE_EQ(path.pts[2].y, 2.0 / 3.0);
  EXPECT_EQ(path.pts[3].x, 2);
  EXPECT_EQ(path.pts[3].y, 0);
}

}  // namespace
}  // namespace paxodor
