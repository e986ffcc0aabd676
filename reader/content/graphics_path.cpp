/*
 * Stores a path as subpaths that each keep parallel coordinate and curve-flag arrays, grown by
 * doubling from 16 entries through the memory helpers. GraphicsPath holds the pending moveto and
 * an array of subpath pointers it owns. Line, curve and close calls first decide whether a new
 * subpath must begin, then extend the last one. Copies are deep, so a copy and its source share no
 * arrays.
 */
#include "reader/content/graphics_path.h"

#include <cstring>

#include "reader/gmem.h"

namespace paxodor {

namespace {

constexpr int32_t kInitialSize = 16;

template <typename T>
T* allocArray(int32_t count) {
  return static_cast<T*>(memAllocArray(count, sizeof(T)));
}

template <typename T>
T* reallocArray(T* block, int32_t count) {
  return static_cast<T*>(memReallocArray(block, count, sizeof(T)));
}

// Doubling anything larger would overflow int32_t; 0x3FFFFFFF * 2 is the largest product that
// still fits.
int32_t doubled(int32_t size) {
  // The allocation helpers refuse such sizes long before this; keep the arithmetic sound.
  if (size > 0x3FFFFFFF) throw GMemException();
  return size * 2;
}

}  // namespace

GraphicsSubpath::GraphicsSubpath(double x0, double y0)
    : x(allocArray<double>(kInitialSize)),
      y(allocArray<double>(kInitialSize)),
      curve(allocArray<int32_t>(kInitialSize)),
      n(1),
      size(kInitialSize),
      closed(false) {
  x[0] = x0;
  y[0] = y0;
  curve[0] = 0;
}

// Only the n used entries are copied, but other->size slots are allocated, so the copy keeps the
// same room to grow.
GraphicsSubpath::GraphicsSubpath(const GraphicsSubpath* other)
    : x(allocArray<double>(other->size)),
      y(allocArray<double>(other->size)),
      curve(allocArray<int32_t>(other->size)),
      n(other->n),
      size(other->size),
      closed(other->closed) {
  std::memcpy(x, other->x, n * sizeof(double));
  std::memcpy(y, other->y, n * sizeof(double));
  std::memcpy(curve, other->curve, n * sizeof(int32_t));
}

GraphicsSubpath::~GraphicsSubpath() {
  memFree(x);
  memFree(y);
  memFree(curve);
}

void GraphicsSubpath::growTo(int32_t newSize) {
  x = reallocArray(x, newSize);
  y = reallocArray(y, newSize);
  curve = reallocArray(curve, newSize);
  size = newSize;
}

void GraphicsSubpath::lineTo(double px, double py) {
  if (n >= size) growTo(doubled(size));
  x[n] = px;
  y[n] = py;
  curve[n] = 0;
  ++n;
}

void GraphicsSubpath::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  // One doubling is always enough: size is at least 16 and n never exceeds it, so twice size
  // leaves at least 16 free slots for the 3 needed.
  if (size < n + 3) growTo(doubled(size));
  x[n] = x1;
  y[n] = y1;
  x[n + 1] = x2;
  y[n + 1] = y2;
  x[n + 2] = x3;
  y[n + 2] = y3;
  // Only the two control points are flagged; the end point gets 0 and counts as an ordinary
  // vertex.
  curve[n] = curve[n + 1] = 1;
  curve[n + 2] = 0;
  n += 3;
}

void GraphicsSubpath::close() {
  // Unordered pairs (NaN) count as equal, as "neither less nor greater" does.
  auto same = [](double a, double b) { return !(a < b) && !(a > b); };
  // A line back to the start is added only when the last point differs, so a subpath already
  // ending on its start gains no extra point.
  if (!same(x[n - 1], x[0]) || !same(y[n - 1], y[0])) lineTo(x[0], y[0]);
  closed = true;
}

GraphicsPath::GraphicsPath()
    : justMoved(false),
      firstX(0),
      firstY(0),
      subpaths(allocArray<GraphicsSubpath*>(kInitialSize)),
      n(0),
      size(kInitialSize) {}

GraphicsPath::GraphicsPath(const GraphicsPath* other)
    : justMoved(other->justMoved),
      firstX(other->firstX),
      firstY(other->firstY),
      subpaths(allocArray<GraphicsSubpath*>(other->size)),
      n(0),
      size(other->size) {
  for (int32_t i = 0; i < other->n; ++i) {
    subpaths[i] = new GraphicsSubpath(other->subpaths[i]);
    n = i + 1;
  }
}

GraphicsPath::~GraphicsPath() {
  for (int32_t i = 0; i < n; ++i) delete subpaths[i];
  memFree(subpaths);
}

GraphicsPath* GraphicsPath::copy() const { return new GraphicsPath(this); }

void GraphicsPath::moveTo(double px, double py) {
  justMoved = true;
  firstX = px;
  firstY = py;
}

void GraphicsPath::append(double x0, double y0) {
  if (n >= size) {
    const int32_t newSize = doubled(size);
    subpaths = reallocArray(subpaths, newSize);
    size = newSize;
  }
  // Adding a subpath ends any pending moveto.
  subpaths[n++] = new GraphicsSubpath(x0, y0);
  justMoved = false;
}

// A segment after a pending moveto or after a closed subpath starts a new subpath.
void GraphicsPath::startSubpath() {
  if (justMoved) {
    append(firstX, firstY);
  } else if (n > 0 && subpaths[n - 1]->closed) {
    const GraphicsSubpath* last = subpaths[n - 1];
    // The new subpath starts at the closed one's last point, which close made equal to its start.
    append(last->x[last->n - 1], last->y[last->n - 1]);
  }
}

// Without a current point there is no subpath to extend; such calls change nothing.
void GraphicsPath::lineTo(double px, double py) {
  startSubpath();
  if (n > 0) subpaths[n - 1]->lineTo(px, py);
}

void GraphicsPath::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  startSubpath();
  if (n > 0) subpaths[n - 1]->curveTo(x1, y1, x2, y2, x3, y3);
}

void GraphicsPath::close() {
  // A close right after a moveto still makes a one-point subpath, so that moveto is not lost.
  if (justMoved) append(firstX, firstY);
  if (n > 0) subpaths[n - 1]->close();
}

}  // namespace paxodor
