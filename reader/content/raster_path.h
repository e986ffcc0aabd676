// A raster device's flat path in device units, and the callbacks that turn a glyph
// outline, delivered contour by contour, into one.
#pragma once

#include <cstdint>

namespace paxodor {

enum RasterPathError : int {
  kRasterPathOk = 0,
  kRasterPathNoCurrentPoint = 1,
  kRasterPathLoneMoveTo = 3,
};

enum RasterPathFlag : uint8_t {
  kRasterPathFirst = 1,
  kRasterPathLast = 2,
  kRasterPathClosed = 4,
  kRasterPathCurve = 8,
};

struct RasterPoint {
  double x;
  double y;
};

class RasterPath {
 public:
  RasterPath() = default;
  ~RasterPath();
  RasterPath(const RasterPath&) = delete;
  RasterPath& operator=(const RasterPath&) = delete;

  void grow(int count);
  RasterPathError moveTo(double x, double y);
  RasterPathError lineTo(double x, double y);
  RasterPathError curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  // Without force a subpath that already ends on its start point gets no extra line.
  RasterPathError close(bool force);
  bool getCurPt(double* x, double* y) const;

  bool hasCurrentPoint() const { return curSubpath < length; }

  RasterPoint* pts = nullptr;
  uint8_t* flags = nullptr;
  int32_t length = 0;
  int32_t size = 0;
  // First point of the open subpath; equal to length when none is open.
  int32_t curSubpath = 0;
};

struct GlyphPathContext {
  RasterPath path;
  bool needClose = false;
  // Font units to device units; outline coordinates are 26.6 fixed point.
  double textScale = 1;
};

struct GlyphOutlinePoint {
  int32_t x;
  int32_t y;
};

int glyphMoveTo(const GlyphOutlinePoint* point, void* context);
int glyphLineTo(const GlyphOutlinePoint* point, void* context);
int glyphConicTo(const GlyphOutlinePoint* control, const GlyphOutlinePoint* point, void* context);
int glyphCubicTo(const GlyphOutlinePoint* control1, const GlyphOutlinePoint* control2,
                 const GlyphOutlinePoint* point, void* context);

// The layout an outline decomposer expects: the four callbacks, then shift and delta.
struct GlyphOutlineCallbacks {
  int (*moveTo)(const GlyphOutlinePoint*, void*);
  int (*lineTo)(const GlyphOutlinePoint*, void*);
  int (*conicTo)(const GlyphOutlinePoint*, const GlyphOutlinePoint*, void*);
  int (*cubicTo)(const GlyphOutlinePoint*, const GlyphOutlinePoint*, const GlyphOutlinePoint*,
                 void*);
  int shift;
  long delta;
};

extern const GlyphOutlineCallbacks kGlyphOutlineCallbacks;

}  // namespace paxodor
