/*
 * Builds a flat point list in which each point carries flag bits. First and Last mark the ends of
 * a subpath, Closed marks both ends of a closed subpath, and Curve marks the two control points
 * before a curve's end point. pts and flags always grow together through grow(), and curSubpath
 * holds the open subpath's first point. The glyph callbacks take a decomposer's 26.6 coordinates,
 * scale them into a GlyphPathContext's path, and close each drawn contour when the next one
 * starts.
 */
#include "reader/content/raster_path.h"

#include <cstdint>

#include "reader/gmem.h"

namespace paxodor {

// Shift and delta are 0, so coordinates arrive as given and the callbacks do their own scaling.
const GlyphOutlineCallbacks kGlyphOutlineCallbacks = {glyphMoveTo,  glyphLineTo, glyphConicTo,
                                                      glyphCubicTo, 0,           0};

RasterPath::~RasterPath() {
  memFree(pts);
  memFree(flags);
}

// Capacity starts at 32 and doubles until it holds length + count; the sum is computed in 64 bits
// so it cannot overflow. For example, with length 33 and size 64, grow(1000) needs 1033 and
// doubles 64 through 128, 256, 512 and 1024 to 2048.
void RasterPath::grow(int count) {
  const int64_t needed = int64_t{length} + count;
  if (size >= needed) return;
  int64_t newSize = size == 0 ? 32 : size;
  while (newSize < needed) newSize *= 2;
  // The allocation helpers refuse such sizes too; checked here so the count stays 32-bit.
  if (newSize > 0x7FFFFFFF) throw GMemException();
  pts = static_cast<RasterPoint*>(
      memReallocArray(pts, static_cast<int>(newSize), sizeof(RasterPoint)));
  flags = static_cast<uint8_t*>(memReallocArray(flags, static_cast<int>(newSize), 1));
  size = static_cast<int32_t>(newSize);
}

RasterPathError RasterPath::moveTo(double x, double y) {
  // A move straight after a move is refused and its point is dropped, so the earlier point stays
  // the subpath's start.
  if (length == curSubpath + 1) return kRasterPathLoneMoveTo;
  grow(1);
  pts[length] = {x, y};
  // A one-point subpath is both its first and its last point.
  flags[length] = kRasterPathFirst | kRasterPathLast;
  curSubpath = length;
  ++length;
  return kRasterPathOk;
}

RasterPathError RasterPath::lineTo(double x, double y) {
  if (!hasCurrentPoint()) return kRasterPathNoCurrentPoint;
  // Only the newest point of a subpath keeps Last.
  flags[length - 1] &= ~kRasterPathLast;
  grow(1);
  pts[length] = {x, y};
  flags[length] = kRasterPathLast;
  ++length;
  return kRasterPathOk;
}

RasterPathError RasterPath::curveTo(double x1, double y1, double x2, double y2, double x3,
                                    double y3) {
  if (!hasCurrentPoint()) return kRasterPathNoCurrentPoint;
  flags[length - 1] &= ~kRasterPathLast;
  grow(3);
  pts[length] = {x1, y1};
  // The two control points carry only Curve; the end point carries Last.
  flags[length] = kRasterPathCurve;
  pts[length + 1] = {x2, y2};
  flags[length + 1] = kRasterPathCurve;
  pts[length + 2] = {x3, y3};
  flags[length + 2] = kRasterPathLast;
  length += 3;
  return kRasterPathOk;
}

RasterPathError RasterPath::close(bool force) {
  if (!hasCurrentPoint()) return kRasterPathNoCurrentPoint;
  const RasterPoint first = pts[curSubpath];
  const RasterPoint last = pts[length - 1];
  // A single-point subpath always gets a line back to itself, so every closed subpath has at least
  // two points.
  if (force || curSubpath == length - 1 || last.x != first.x || last.y != first.y) {
    lineTo(first.x, first.y);
  }
  flags[curSubpath] |= kRasterPathClosed;
  flags[length - 1] |= kRasterPathClosed;
  // Setting curSubpath to length leaves no current point, so any lineTo, curveTo or close before
  // the next moveTo is refused.
  curSubpath = length;
  return kRasterPathOk;
}

bool RasterPath::getCurPt(double* x, double* y) const {
  if (!hasCurrentPoint()) return false;
  *x = pts[length - 1].x;
  *y = pts[length - 1].y;
  return true;
}

namespace {

GlyphPathContext& contextOf(void* context) { return *static_cast<GlyphPathContext*>(context); }

double scaled(int32_t v, const GlyphPathContext& context) {
  // 26.6 fixed point: the value is divided by 64 and then scaled, so 64 at textScale 2 becomes
  // 2.0.
  return v * context.textScale * (1.0 / 64.0);
}

}  // namespace

int glyphMoveTo(const GlyphOutlinePoint* point, void* context) {
  GlyphPathContext& c = contextOf(context);
  // Starting a contour closes the previous one, but only if something was drawn after its move.
  if (c.needClose) {
    c.path.close(false);
    c.needClose = false;
  }
  c.path.moveTo(scaled(point->x, c), scaled(point->y, c));
  return 0;
}

int glyphLineTo(const GlyphOutlinePoint* point, void* context) {
  GlyphPathContext& c = contextOf(context);
  c.path.lineTo(scaled(point->x, c), scaled(point->y, c));
  c.needClose = true;
  return 0;
}

int glyphConicTo(const GlyphOutlinePoint* control, const GlyphOutlinePoint* point, void* context) {
  GlyphPathContext& c = contextOf(context);
  double x0 = 0;
  double y0 = 0;
  // Without a current point there is no start for the curve, so the conic is dropped and needClose
  // is left unchanged.
  if (!c.path.getCurPt(&x0, &y0)) return 0;
  // The quadratic's control point raised to two cubic control points.
  constexpr double kThird = 1.0 / 3.0;
  const double xc = scaled(control->x, c);
  const double yc = scaled(control->y, c);
  const double x3 = scaled(point->x, c);
  const double y3 = scaled(point->y, c);
  // For example, a start of (0,0), a control of (1,1) and an end of (2,0) give cubic controls at
  // (2/3, 2/3) and (4/3, 2/3).
  c.path.curveTo((2 * xc + x0) * kThird, (2 * yc + y0) * kThird, (2 * xc + x3) * kThird,
                 (2 * yc + y3) * kThird, x3, y3);
  c.needClose = true;
  return 0;
}

int glyphCubicTo(const GlyphOutlinePoint* control1, const GlyphOutlinePoint* control2,
                 const GlyphOutlinePoint* point, void* context) {
  GlyphPathContext& c = contextOf(context);
  c.path.curveTo(scaled(control1->x, c), scaled(control1->y, c), scaled(control2->x, c),
                 scaled(control2->y, c), scaled(point->x, c), scaled(point->y, c));
  c.needClose = true;
  return 0;
}

}  // namespace paxodor
