// The current path of the graphics state: subpaths of points in user space joined by
// lines and cubic Bezier curves. A moveto stays pending until a segment or a close
// follows, so a run of movetos leaves only the last one.
#pragma once

#include <cstdint>

namespace paxodor {

class GraphicsSubpath {
 public:
  GraphicsSubpath(double x0, double y0);
  explicit GraphicsSubpath(const GraphicsSubpath* other);
  ~GraphicsSubpath();
  GraphicsSubpath(const GraphicsSubpath&) = delete;
  GraphicsSubpath& operator=(const GraphicsSubpath&) = delete;

  void lineTo(double px, double py);
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  // A closed subpath always ends on its start point.
  void close();

  // Read directly by the state and the devices.
  double* x;
  double* y;
  int32_t* curve;  // set on the two control points of each curve
  int32_t n;
  int32_t size;
  bool closed;

 private:
  void growTo(int32_t newSize);
};

class GraphicsPath {
 public:
  GraphicsPath();
  ~GraphicsPath();
  GraphicsPath(const GraphicsPath&) = delete;
  GraphicsPath& operator=(const GraphicsPath&) = delete;

  GraphicsPath* copy() const;

  void moveTo(double px, double py);
  // The callers make sure there is a current point first; without one they do nothing.
  void lineTo(double px, double py);
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  void close();

  bool hasCurrentPoint() const { return n > 0 || justMoved; }

  bool justMoved;
  double firstX;
  double firstY;
  GraphicsSubpath** subpaths;
  int32_t n;
  int32_t size;

 private:
  GraphicsPath(const GraphicsPath* other);
  void startSubpath();
  void append(double x0, double y0);
};

}  // namespace paxodor
