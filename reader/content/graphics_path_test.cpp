/*
 * Tests GraphicsPath and GraphicsSubpath through their public fields: pending movetos, closing,
 * growth of the point and subpath arrays, and deep copying. points() flattens a subpath into a
 * vector of Pt so whole point lists compare at once.
 */
#include "reader/content/graphics_path.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace paxodor {
namespace {

struct Pt {
  double x, y;
  bool operator==(const Pt&) const = default;
};

std::vector<Pt> points(const GraphicsSubpath* s) {
  std::vector<Pt> out;
  for (int i = 0; i < s->n; ++i) out.push_back({s->x[i], s->y[i]});
  return out;
}

TEST(GraphicsPath, PendingMovesAndClosing) {
  {  // Only the last of several movetos starts the subpath.
    GraphicsPath path;
    EXPECT_FALSE(path.hasCurrentPoint());
    path.moveTo(1, 1);
    path.moveTo(2, 2);
    EXPECT_TRUE(path.hasCurrentPoint());
    // Movetos alone make no subpath; n stays 0 until a segment follows.
    EXPECT_EQ(path.n, 0);
    path.lineTo(3, 3);
    ASSERT_EQ(path.n, 1);
    EXPECT_EQ(points(path.subpaths[0]), (std::vector<Pt>{{2, 2}, {3, 3}}));
    EXPECT_FALSE(path.justMoved);
  }
  {  // A close right after a moveto keeps the single point.
    GraphicsPath path;
    path.moveTo(0, 0);
    path.close();
    ASSERT_EQ(path.n, 1);
    EXPECT_EQ(points(path.subpaths[0]), (std::vector<Pt>{{0, 0}}));
    EXPECT_TRUE(path.subpaths[0]->closed);
  }
  // A rectangle closes back to its start whether or not its last side was drawn.
  for (bool drawLastSide : {false, true}) {
    GraphicsPath path;
    path.moveTo(0, 0);
    path.lineTo(10, 0);
    path.lineTo(10, 5);
    path.lineTo(0, 5);
    // With the last side drawn the subpath already ends at (0,0) and close adds nothing; without
    // it close adds that point, so both cases end as the same five points.
    if (drawLastSide) path.lineTo(0, 0);
    path.close();
    ASSERT_EQ(path.n, 1);
    EXPECT_EQ(points(path.subpaths[0]),
              (std::vector<Pt>{{0, 0}, {10, 0}, {10, 5}, {0, 5}, {0, 0}}));
    EXPECT_TRUE(path.subpaths[0]->closed);

    // A segment after the close starts a new subpath at the closed one's start.
    path.curveTo(1, 2, 3, 4, 5, 6);
    ASSERT_EQ(path.n, 2);
    EXPECT_EQ(points(path.subpaths[1]), (std::vector<Pt>{{0, 0}, {1, 2}, {3, 4}, {5, 6}}));
    // Only the two control points are flagged; the start and end points are 0.
    EXPECT_EQ(std::vector<int>(path.subpaths[1]->curve, path.subpaths[1]->curve + 4),
              (std::vector<int>{0, 1, 1, 0}));
    EXPECT_FALSE(path.subpaths[1]->closed);
  }
}

TEST(GraphicsPath, NoCurrentPointChangesNothing) {
  GraphicsPath path;
  path.lineTo(1, 1);
  path.curveTo(1, 1, 2, 2, 3, 3);
  path.close();
  EXPECT_EQ(path.n, 0);
}

TEST(GraphicsPath, GrowthOfPointsAndSubpaths) {
  GraphicsSubpath line(0, 0);
  for (int i = 1; i < 16; ++i) line.lineTo(i, i);
  EXPECT_EQ(line.size, 16);
  // Sixteen points fill the initial size, so the seventeenth doubles it to 32.
  line.lineTo(16, 16);  // the seventeenth point
  EXPECT_EQ(line.size, 32);
  EXPECT_EQ(line.n, 17);
  EXPECT_EQ(line.x[16], 16);
  EXPECT_EQ(line.x[7], 7);

  GraphicsSubpath curve(0, 0);
  for (int i = 1; i < 15; ++i) curve.lineTo(i, 0);
  // The 15 points plus 3 more exceed 16, so curveTo doubles once before writing, leaving n at 18.
  curve.curveTo(1, 1, 2, 2, 3, 3);  // 15 points + 3 > 16
  EXPECT_EQ(curve.size, 32);
  EXPECT_EQ(curve.n, 18);
  EXPECT_EQ(curve.y[17], 3);

  GraphicsPath path;
  for (int i = 0; i < 40; ++i) {
    path.moveTo(i, 0);
    path.lineTo(i, 1);
  }
  EXPECT_EQ(path.n, 40);
  // Forty subpaths pass 16 and then 32, so the pointer array doubles twice, to 64.
  EXPECT_EQ(path.size, 64);
  EXPECT_EQ(path.subpaths[39]->x[0], 39);
}

TEST(GraphicsPath, CopyIsIndependent) {
  GraphicsPath path;
  path.moveTo(0, 0);
  path.lineTo(1, 0);
  path.close();
  path.moveTo(7, 8);
  std::unique_ptr<GraphicsPath> copy(path.copy());
  // The pending moveto is copied as well, so the copy's next segment starts a second subpath at
  // (7, 8).
  EXPECT_TRUE(copy->justMoved);
  EXPECT_EQ(copy->firstX, 7);
  EXPECT_EQ(copy->firstY, 8);
  EXPECT_EQ(copy->size, path.size);
  ASSERT_EQ(copy->n, 1);
  EXPECT_TRUE(copy->subpaths[0]->closed);
  EXPECT_EQ(points(copy->subpaths[0]), points(path.subpaths[0]));
  copy->lineTo(9, 9);
  EXPECT_EQ(copy->n, 2);
  EXPECT_EQ(path.n, 1);
  // Different arrays show that the subpaths were copied rather than shared.
  EXPECT_NE(copy->subpaths[0]->x, path.subpaths[0]->x);
}

}  // namespace
}  // namespace paxodor
