/*
 * Carries the graphics state of a content stream: the transformation matrix, colours, line and
 * text parameters, a rectangular clip in device space and the current path. save pushes a copy
 * that shares the path pointer with the state below, and restore pops it, handing its path and
 * current point down, so path building carries across a save/restore pair. The clip is kept as a
 * box: each clip call maps points through the matrix and intersects the box with their bounds.
 * setCtm and concatCtm clamp every matrix entry to plus or minus 1e10.
 */
#include "reader/content/graphics_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "reader/pdf_object.h"

namespace paxodor {

namespace {

constexpr double kCtmLimit = 1e10;

struct BlendModeName {
  const char* name;
  int mode;
};

constexpr BlendModeName kBlendModeNames[] = {
    {"Normal", kBlendNormal},         {"Compatible", kBlendNormal},
    {"Multiply", kBlendMultiply},     {"Screen", kBlendScreen},
    {"Overlay", kBlendOverlay},       {"Darken", kBlendDarken},
    {"Lighten", kBlendLighten},       {"ColorDodge", kBlendColorDodge},
    {"ColorBurn", kBlendColorBurn},   {"HardLight", kBlendHardLight},
    {"SoftLight", kBlendSoftLight},   {"Difference", kBlendDifference},
    {"Exclusion", kBlendExclusion},   {"Hue", kBlendHue},
    {"Saturation", kBlendSaturation}, {"Color", kBlendColor},
    {"Luminosity", kBlendLuminosity},
};

// Linear search of the table, where Compatible is a second name for Normal.
bool findBlendMode(const char* name, int* mode) {
  for (const BlendModeName& row : kBlendModeNames) {
    if (std::strcmp(row.name, name) == 0) {
      *mode = row.mode;
      return true;
    }
  }
  return false;
}

// The first point sets all four bounds and clears first; later points only widen them, so first
// tells the caller whether any point arrived.
void widen(double x, double y, bool* first, double* xMin, double* yMin, double* xMax,
           double* yMax) {
  if (*first) {
    *xMin = *xMax = x;
    *yMin = *yMax = y;
    *first = false;
    return;
  }
  *xMin = std::min(*xMin, x);
  *xMax = std::max(*xMax, x);
  *yMin = std::min(*yMin, y);
  *yMax = std::max(*yMax, y);
}

}  // namespace

GraphicsState::GraphicsState()
    : fillColorSpace(std::make_unique<DeviceGrayColorSpace>()),
      strokeColorSpace(std::make_unique<DeviceGrayColorSpace>()),
      path(new GraphicsPath()) {}

// Colour spaces, patterns and transfer functions are cloned, and the font is assigned directly;
// the path is deep-copied only with copyPath, otherwise both states point at the same path.
GraphicsState::GraphicsState(const GraphicsState* s, bool copyPath)
    : ctm(s->ctm),
      fillColorSpace(s->fillColorSpace ? s->fillColorSpace->clone() : nullptr),
      strokeColorSpace(s->strokeColorSpace ? s->strokeColorSpace->clone() : nullptr),
      fillColor(s->fillColor),
      strokeColor(s->strokeColor),
      fillPattern(s->fillPattern ? s->fillPattern->clone() : nullptr),
      strokePattern(s->strokePattern ? s->strokePattern->clone() : nullptr),
      blendMode(s->blendMode),
      fillOpacity(s->fillOpacity),
      strokeOpacity(s->strokeOpacity),
      fillOverprint(s->fillOverprint),
      strokeOverprint(s->strokeOverprint),
      overprintMode(s->overprintMode),
      lineWidth(s->lineWidth),
      lineDash(s->lineDash),
      lineDashStart(s->lineDashStart),
      flatness(s->flatness),
      lineJoin(s->lineJoin),
      lineCap(s->lineCap),
      miterLimit(s->miterLimit),
      strokeAdjust(s->strokeAdjust),
      font(s->font),
      fontSize(s->fontSize),
      textMatrix(s->textMatrix),
      charSpacing(s->charSpacing),
      wordSpacing(s->wordSpacing),
      horizScaling(s->horizScaling),
      leading(s->leading),
      rise(s->rise),
      renderMode(s->renderMode),
      path(copyPath ? s->path->copy() : s->path),
      curX(s->curX),
      curY(s->curY),
      lineX(s->lineX),
      lineY(s->lineY),
      clipXMin(s->clipXMin),
      clipYMin(s->clipYMin),
      clipXMax(s->clipXMax),
      clipYMax(s->clipYMax) {
  for (size_t i = 0; i < transfer.size(); ++i)
    if (s->transfer[i]) transfer[i] = s->transfer[i]->clone();
}

GraphicsState::~GraphicsState() { delete path; }

GraphicsState* GraphicsState::save() {
  // The new top shares this state's path, so the path being built carries on after the save.
  GraphicsState* top = copy(false);
  top->saved = this;
  return top;
}

GraphicsState* GraphicsState::restore() {
  // With no saved state below, restore changes nothing and returns this state.
  if (!saved) return this;
  GraphicsState* below = saved;
  // The state below still points at the path it shared with this one, which may since
  // have been deleted by clearPath: replace the pointer without touching it.
  below->path = path;
  below->curX = curX;
  below->curY = curY;
  below->lineX = lineX;
  below->lineY = lineY;
  // Clearing path before the delete keeps the destructor from freeing the path now held by the
  // state below.
  path = nullptr;
  saved = nullptr;
  delete this;
  return below;
}

// The negated comparison also catches NaN, which becomes -1e10.
void GraphicsState::limitCtm() {
  for (double& v : ctm) {
    if (v > kCtmLimit)
      v = kCtmLimit;
    else if (!(v >= -kCtmLimit))
      v = -kCtmLimit;
  }
}

void GraphicsState::setCtm(double a, double b, double c, double d, double e, double f) {
  ctm = {a, b, c, d, e, f};
  limitCtm();
}

void GraphicsState::concatCtm(double a, double b, double c, double d, double e, double f) {
  const auto m = ctm;
  // The new matrix is multiplied by the old one, so the new transform applies first. Example: a
  // translation by (10, 0) over a CTM scaling by 2 gives e = 10*2 = 20.
  ctm = {a * m[0] + b * m[2], a * m[1] + b * m[3],        c * m[0] + d * m[2],
         c * m[1] + d * m[3], e * m[0] + f * m[2] + m[4], e * m[1] + f * m[3] + m[5]};
  limitCtm();
}

// Bounds of every path point mapped to device space, control points included; with no points the
// box is all zeros and the result is false.
bool GraphicsState::pathBox(double* xMin, double* yMin, double* xMax, double* yMax) const {
  bool first = true;
  for (int i = 0; i < path->n; ++i) {
    const GraphicsSubpath* sub = path->subpaths[i];
    for (int j = 0; j < sub->n; ++j) {
      const double x = sub->x[j], y = sub->y[j];
      widen(ctm[0] * x + ctm[2] * y + ctm[4], ctm[1] * x + ctm[3] * y + ctm[5], &first, xMin, yMin,
            xMax, yMax);
    }
  }
  if (first) *xMin = *yMin = *xMax = *yMax = 0;
  return !first;
}

void GraphicsState::intersectClip(double xMin, double yMin, double xMax, double yMax) {
  if (xMin > clipXMin) clipXMin = xMin;
  if (yMin > clipYMin) clipYMin = yMin;
  if (xMax < clipXMax) clipXMax = xMax;
  if (yMax < clipYMax) clipYMax = yMax;
}

void GraphicsState::clip() {
  double x0, y0, x1, y1;
  // An empty path yields the box 0,0,0,0, which is intersected like any other box.
  pathBox(&x0, &y0, &x1, &y1);
  intersectClip(x0, y0, x1, y1);
}

void GraphicsState::clipToStrokePath() {
  double x0, y0, x1, y1;
  pathBox(&x0, &y0, &x1, &y1);
  // Half the line width is added on each side, scaled by the larger matrix coefficient feeding
  // each device axis. Example: lineWidth 2 under a scale of 3 pads each side by 3 device units.
  const double xPad = std::max(std::fabs(ctm[0]), std::fabs(ctm[2])) * lineWidth * 0.5;
  const double yPad = std::max(std::fabs(ctm[1]), std::fabs(ctm[3])) * lineWidth * 0.5;
  intersectClip(x0 - xPad, y0 - yPad, x1 + xPad, y1 + yPad);
}

void GraphicsState::clipToRect(double xMin, double yMin, double xMax, double yMax) {
  bool first = true;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // All four corners are mapped, since under rotation any corner can set a device bound.
  for (double x : {xMin, xMax})
    for (double y : {yMin, yMax})
      widen(ctm[0] * x + ctm[2] * y + ctm[4], ctm[1] * x + ctm[3] * y + ctm[5], &first, &x0, &y0,
            &x1, &y1);
  intersectClip(x0, y0, x1, y1);
}

void GraphicsState::userClipBox(double* xMin, double* yMin, double* xMax, double* yMax) const {
  const auto& m = ctm;
  // Inverts the matrix to map the device clip box back to user space, then returns the bounds of
  // its four mapped corners.
  const double det = 1 / (m[0] * m[3] - m[2] * m[1]);
  const double ia = m[3] * det, ib = -m[1] * det, ic = -m[2] * det, id = m[0] * det;
  const double ie = (m[2] * m[5] - m[3] * m[4]) * det, iff = (m[1] * m[4] - m[0] * m[5]) * det;
  bool first = true;
  for (double x : {clipXMin, clipXMax})
    for (double y : {clipYMin, clipYMax})
      widen(ia * x + ic * y + ie, ib * x + id * y + iff, &first, xMin, yMin, xMax, yMax);
}

void GraphicsState::clearPath() {
  delete path;
  path = new GraphicsPath();
}

void GraphicsState::moveTo(double x, double y) {
  path->moveTo(x, y);
  curX = x;
  curY = y;
}

void GraphicsState::lineTo(double x, double y) {
  path->lineTo(x, y);
  curX = x;
  curY = y;
}

void GraphicsState::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  path->curveTo(x1, y1, x2, y2, x3, y3);
  curX = x3;
  curY = y3;
}

void GraphicsState::closePath() {
  path->close();
  // close may add a point, so the current point is taken from the last subpath's final point; with
  // no subpath it stays as it was.
  if (path->n > 0) {
    const GraphicsSubpath* last = path->subpaths[path->n - 1];
    if (last->n > 0) {
      curX = last->x[last->n - 1];
      curY = last->y[last->n - 1];
    }
  }
}

bool GraphicsState::parseBlendMode(const PdfObject& object, int* mode) {
  // A name must be a known mode. An array is scanned in order and its first known name wins; a
  // non-name element met first makes it fail, and an array with no known name gives Normal and
  // succeeds.
  if (object.isName()) return findBlendMode(object.name(), mode);
  if (!object.isArray()) return false;
  for (int i = 0; i < object.array()->length(); ++i) {
    PdfObject element;
    object.array()->get(i, &element);
    if (!element.isName()) return false;
    if (findBlendMode(element.name(), mode)) return true;
  }
  *mode = kBlendNormal;
  return true;
}

}  // namespace paxodor
