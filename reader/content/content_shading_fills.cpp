// Shadings approximated by flat-coloured shapes filled through the device: rectangles,
// strips, rings or bands, triangles and patches, split until neighbouring colours are
// close or the depth limit is reached.
#include <algorithm>
#include <cmath>

#include "reader/content/content_interpreter.h"
#include "reader/content/mesh_shading.h"
#include "reader/content/shading.h"
#include "reader/report_error.h"

namespace paxodor {

namespace {

// Deepest split for function rectangles, Gouraud triangles and patches. Each split makes four
// pieces, so one shape yields at most 4^6 = 4096 fills.
constexpr int kMaxDepth = 6;
// Axial and radial parameter ranges are divided into slots 0..256, and breakpoints fall only on
// these slots.
constexpr int kSteps = 256;
// A strip never spans more than 64 slots, so even a constant axial shading is painted as at least
// four strips.
constexpr int kMaxAxialStep = 64;
// Largest per-component difference for two colours to count as one. With 65536 as full intensity,
// as the tests' fill colours show, this is 1/256.
constexpr ColorComp kCloseLimit = 256;
constexpr double kPi = 3.14159265358979323846;

// Clamped so loops over Color::c stay within kMaxColorComps, whatever the colour space reports.
int componentCount(const Shading* shading) {
  return std::clamp(shading->colorSpace()->componentCount(), 0, kMaxColorComps);
}

// Components are widened to int64_t before subtracting, so extreme values do not overflow.
bool isClose(const Color& a, const Color& b, int nComps) {
  for (int i = 0; i < nComps; ++i)
    if (std::abs(static_cast<int64_t>(a.c[i]) - b.c[i]) > kCloseLimit) return false;
  return true;
}

// Componentwise mean, summed in int64_t and truncated, so 0 and 65535 give 32767.
Color average(const Color& a, const Color& b, int nComps) {
  Color out;
  for (int i = 0; i < nComps; ++i)
    out.c[i] = static_cast<ColorComp>((static_cast<int64_t>(a.c[i]) + b.c[i]) / 2);
  return out;
}

// Closed n-gon inscribed in the circle, starting at angle 0. Sign 1 runs counter-clockwise and -1
// clockwise, so a circle drawn with -1 inside one drawn with 1 is wound the other way and left as
// a hole.
void circlePolygon(GraphicsState* state, double x, double y, double r, int n, double sign) {
  state->moveTo(x + r, y);
  for (int k = 1; k < n; ++k) {
    const double w = sign * 2 * kPi * k / n;
    state->lineTo(x + r * std::cos(w), y + r * std::sin(w));
  }
  state->closePath();
}

}  // namespace

// Every shading shape passes through here, and shadingShapesLeft_ is the budget. Once it is spent,
// the path is cleared instead of filled so it cannot merge into the next shape. The error is
// reported only by the call that spends the last shape, and that shape is still filled.
void ContentInterpreter::fillShape(const Color& color) {
  if (shadingShapesLeft_ <= 0) {
    state_->clearPath();
    return;
  }
  if (--shadingShapesLeft_ == 0)
    reportError(kErrSyntaxError, streamPosition(), "Too many shapes in shading");
  state_->fillColor = color;
  device_->onFillColor(state_);
  device_->fillPath(state_);
  state_->clearPath();
}

// ---- Function-based ----

void ContentInterpreter::fillFunctionShading(FunctionShading* shading) {
  // A device that paints the shading itself and reports success takes over. Otherwise the domain
  // is approximated by rectangles.
  if (device_->paintsShadings() && device_->paintFunctionShading(state_, shading)) return;
  const auto& d = shading->domain();
  // Corners in the order (xmin,ymin), (xmin,ymax), (xmax,ymin), (xmax,ymax). fillFunctionRect
  // keeps this order for every quarter.
  Color c[4];
  shading->getColor(d[0], d[1], &c[0]);
  shading->getColor(d[0], d[3], &c[1]);
  shading->getColor(d[2], d[1], &c[2]);
  shading->getColor(d[2], d[3], &c[3]);
  fillFunctionRect(shading, d[0], d[1], d[2], d[3], c, 0);
}

void ContentInterpreter::fillFunctionRect(const FunctionShading* shading, double x0, double y0,
                                          double x1, double y1, const Color* c, int depth) {
  // With the budget spent, splitting stops here rather than recursing to the depth limit.
  if (shadingShapesLeft_ <= 0) return;
  const int nComps = componentCount(shading);
  bool close = true;
  // Walks the cycle 0-1, 1-2, 2-3, 3-0, so each corner is compared with two others.
  for (int i = 0; i < 4 && close; ++i) close = isClose(c[i], c[(i + 1) % 4], nComps);
  const double xM = 0.5 * (x0 + x1), yM = 0.5 * (y0 + y1);
  // Depth 0 never ends here, so a constant shading is still split once, into four rectangles. A
  // leaf takes its colour at its centre and maps its corners from domain space through the
  // shading's matrix.
  if ((close && depth > 0) || depth == kMaxDepth) {
    Color mid;
    shading->getColor(xM, yM, &mid);
    const auto& m = shading->matrix();
    const auto point = [&](double x, double y, bool first) {
      const double tx = m[0] * x + m[2] * y + m[4], ty = m[1] * x + m[3] * y + m[5];
      if (first)
        state_->moveTo(tx, ty);
      else
        state_->lineTo(tx, ty);
    };
    point(x0, y0, true);
    point(x1, y0, false);
    point(x1, y1, false);
    point(x0, y1, false);
    state_->closePath();
    fillShape(mid);
    return;
  }
  // Edge-midpoint and centre samples give each quarter four corners in the same order as c.
  Color left, right, bottom, top, centre;
  shading->getColor(x0, yM, &left);
  shading->getColor(x1, yM, &right);
  shading->getColor(xM, y0, &bottom);
  shading->getColor(xM, y1, &top);
  shading->getColor(xM, yM, &centre);
  const Color q0[4] = {c[0], left, bottom, centre};
  const Color q1[4] = {left, c[1], centre, top};
  const Color q2[4] = {bottom, centre, c[2], right};
  const Color q3[4] = {centre, top, right, c[3]};
  fillFunctionRect(shading, x0, y0, xM, yM, q0, depth + 1);
  fillFunctionRect(shading, x0, yM, xM, y1, q1, depth + 1);
  fillFunctionRect(shading, xM, y0, x1, yM, q2, depth + 1);
  fillFunctionRect(shading, xM, yM, x1, y1, q3, depth + 1);
}

// ---- Axial ----

void ContentInterpreter::fillAxialShading(AxialShading* shading) {
  if (device_->paintsShadings() && device_->paintAxialShading(state_, shading)) return;
  double xMin, yMin, xMax, yMax;
  // The strips only need to cover the clip box, so its corners bound the parameter range.
  state_->userClipBox(&xMin, &yMin, &xMax, &yMax);
  const auto& co = shading->coords();
  const double x0 = co[0], y0 = co[1], dx = co[2] - co[0], dy = co[3] - co[1];
  const double t0 = shading->t0(), t1 = shading->t1();
  const int nComps = componentCount(shading);
  // An axis shorter than 0.01 in both directions has no direction. tMin and tMax stay 0, and every
  // strip collapses onto the start point.
  const bool degenerate = std::fabs(dx) < 0.01 && std::fabs(dy) < 0.01;
  // Decides which pair of clip sides a cross edge is cut against. The division in ends is then by
  // the larger of dx and dy.
  const bool horizontal = std::fabs(dy) < std::fabs(dx);

  double tMin = 0, tMax = 0;
  if (!degenerate) {
    const double len2 = dx * dx + dy * dy;
    const double cx[4] = {xMin, xMax, xMin, xMax}, cy[4] = {yMin, yMin, yMax, yMax};
    for (int i = 0; i < 4; ++i) {
      // Projection of a clip corner onto the axis: 0 at the start point, 1 at the end.
      const double t = ((cx[i] - x0) * dx + (cy[i] - y0) * dy) / len2;
      if (i == 0 || t < tMin) tMin = t;
      if (i == 0 || t > tMax) tMax = t;
    }
    if (tMin < 0 && !shading->extend0()) tMin = 0;
    if (tMax > 1 && !shading->extend1()) tMax = 1;
  }

  // Outside [0,1] the end colours hold, so extended areas are flat.
  const auto colorAt = [&](double ta, Color* color) {
    if (ta < 0)
      shading->getColor(t0, color);
    else if (ta > 1)
      shading->getColor(t1, color);
    else
      shading->getColor(t0 + (t1 - t0) * ta, color);
  };
  // The cross edge at ta runs through the axis point along the normal (-dy, dx). It is cut at yMin
  // and yMax for a mostly horizontal axis, else at xMin and xMax. a is always the smaller-s end,
  // so consecutive edges pair up without crossing.
  const auto ends = [&](double ta, double* ax, double* ay, double* bx, double* by) {
    const double ux = x0 + ta * dx, uy = y0 + ta * dy;
    double s1 = 0, s2 = 0;
    if (degenerate) {
    } else if (horizontal) {
      s1 = (yMin - uy) / dx;
      s2 = (yMax - uy) / dx;
    } else {
      s1 = -(xMin - ux) / dy;
      s2 = -(xMax - ux) / dy;
    }
    const double sMin = std::min(s1, s2), sMax = std::max(s1, s2);
    *ax = ux - sMin * dy;
    *ay = uy + sMin * dx;
    *bx = ux - sMax * dy;
    *by = uy + sMax * dx;
  };

  // ta holds each used slot's parameter, and next links each used slot to the following one. Only
  // slots 0 and 256 start in use.
  double ta[kSteps + 1] = {};
  int next[kSteps + 1] = {};
  ta[0] = tMin;
  ta[kSteps] = tMax;
  next[0] = kSteps;
  Color color0, color1;
  colorAt(tMin, &color0);
  double ax, ay, bx, by;
  ends(tMin, &ax, &ay, &bx, &by);
  int i = 0;
  // From slot i, the far end j is halved until the span is at most 64 slots and its colour is
  // close to color0. For a constant ramp this gives strips 0-64, 64-128 (already linked), 128-192
  // and 192-256.
  while (i < kSteps) {
    int j = next[i];
    while (j > i + 1) {
      colorAt(ta[j], &color1);
      if (j - i <= kMaxAxialStep && isClose(color1, color0, nComps)) break;
      const int k = (i + j) / 2;
      ta[k] = 0.5 * (ta[i] + ta[j]);
      next[i] = k;
      next[k] = j;
      j = k;
    }
    double ax1, ay1, bx1, by1;
    ends(ta[j], &ax1, &ay1, &bx1, &by1);
    state_->moveTo(ax, ay);
    state_->lineTo(bx, by);
    state_->lineTo(bx1, by1);
    state_->lineTo(ax1, ay1);
    state_->closePath();
    // A strip is painted in the mean of its end colours.
    fillShape(average(color0, color1, nComps));
    ax = ax1;
    ay = ay1;
    bx = bx1;
    by = by1;
    // The far edge and colour become the next strip's near ones, so each cross edge is computed
    // once.
    color0 = color1;
    i = j;
  }
}

// ---- Radial ----

void ContentInterpreter::fillRadialShading(RadialShading* shading) {
  if (device_->paintsShadings() && device_->paintRadialShading(state_, shading)) return;
  const auto& co = shading->coords();
  const double x0 = co[0], y0 = co[1], r0 = co[2], x1 = co[3], y1 = co[4], r1 = co[5];
  const double t0 = shading->t0(), t1 = shading->t1();
  const int nComps = componentCount(shading);
  const double dx = x1 - x0, dy = y1 - y0, dr = r1 - r0, d = std::sqrt(dx * dx + dy * dy);

  // Enclosed means concentric or one circle inside the other, painted as rings. Otherwise each
  // band is bounded by the outer tangents. theta is their angle against the centre line, 0 for
  // equal radii, and alpha is the direction from the first centre to the second.
  bool enclosed;
  double theta = 0, alpha = 0;
  if (d == 0) {
    enclosed = true;
  } else if (dr == 0) {
    enclosed = false;
    alpha = std::atan2(dy, dx);
  } else if (d <= std::fabs(dr)) {
    enclosed = true;
  } else {
    enclosed = false;
    theta = std::asin(dr / d);
    alpha = std::atan2(dy, dx);
  }

  double xMin, yMin, xMax, yMax;
  state_->userClipBox(&xMin, &yMin, &xMax, &yMax);

  // A circle at s has centre c0 + s·(c1 - c0) and radius r0 + s·dr. Non-enclosed shadings extend
  // by widening this range; enclosed ones extend by the fills after the loop.
  double sMin = 0, sMax = 1;
  if (!enclosed) {
    const auto candidate = [](double num, double den, double* out) {
      if (std::fabs(den) <= 0.000001) return false;
      *out = num / den;
      return true;
    };
    double sXa = 0, sXb = 0, sYa = 0, sYb = 0, sR0 = 0, sRd = 0;
    // sXa is the s where the circle's rightmost point reaches xMin. The following lines do the
    // same for the leftmost point at xMax, top and bottom against y, radius 0, and radius equal to
    // the clip diagonal.
    const bool hXa = candidate(xMin - (x0 + r0), (x1 + r1) - (x0 + r0), &sXa);
    const bool hXb = candidate(xMax - (x0 - r0), (x1 - r1) - (x0 - r0), &sXb);
    const bool hYa = candidate(yMin - (y0 + r0), (y1 + r1) - (y0 + r0), &sYa);
    const bool hYb = candidate(yMax - (y0 - r0), (y1 - r1) - (y0 - r0), &sYb);
    const bool hR0 = candidate(-r0, dr, &sR0);
    const double diag = std::sqrt((xMax - xMin) * (xMax - xMin) + (yMax - yMin) * (yMax - yMin));
    const bool hRd = candidate(diag - r0, dr, &sRd);
    // Backward extension stops at the nearest exit below 0, for example where a circle moving left
    // has passed xMin, or where the radius shrinks to 0.
    if (shading->extend0()) {
      const auto below = [&](bool has, double s) {
        if (has && s < 0 && (sMin == 0 || s > sMin)) sMin = s;
      };
      if (x0 < x1) below(hXa, sXa);
      if (x0 > x1) below(hXb, sXb);
      if (y0 < y1) below(hYa, sYa);
      if (y0 > y1) below(hYb, sYb);
      below(hR0, sR0);
    }
    // Forward extension stops at the smallest exit above 1, at the latest when the radius reaches
    // the clip diagonal.
    if (shading->extend1()) {
      const auto above = [&](bool has, double s) {
        if (has && s > 1 && (sMax == 1 || s < sMax)) sMax = s;
      };
      if (x1 < x0) above(hXa, sXa);
      if (x1 > x0) above(hXb, sXb);
      if (y1 < y0) above(hYa, sYa);
      if (y1 > y0) above(hYb, sYb);
      above(hRd, sRd);
    }
  }

  // q is the larger radius in device scale, estimated from the largest CTM entry. n = pi / acos(1
  // - 0.1/q) keeps each side within 0.1 of the circle. For q = 10 that is pi / 0.1415, giving n =
  // 22. Below 1, n stays at 3, and 200 is the cap.
  const auto& m = state_->ctm;
  const double scale =
      std::max({std::fabs(m[0]), std::fabs(m[1]), std::fabs(m[2]), std::fabs(m[3])});
  const double q = scale * std::max(r0, r1);
  int n = 3;
  if (q >= 1) {
    const double steps = kPi / std::acos(1 - 0.1 / q);
    n = std::isfinite(steps) ? static_cast<int>(std::clamp(steps, 3.0, 200.0)) : 200;
  }

  const auto colorAt = [&](double s, Color* color) {
    // The clamp holds extension beyond [0,1] at the end colours.
    const double t = std::clamp(t0 + (t1 - t0) * s, std::min(t0, t1), std::max(t0, t1));
    shading->getColor(t, color);
  };

  int ia = 0;
  double sa = sMin;
  double xa = x0 + sa * dx, ya = y0 + sa * dy, ra = r0 + sa * dr;
  Color colorA, colorB;
  colorAt(sMin, &colorA);
  // Same slots as the axial strips, but without links: each band restarts at 256 and halves toward
  // ia. The ib < kSteps test forces one halving, so a constant shading gives bands 0-128, 128-192,
  // …, 254-255, 255-256, which makes nine rings.
  while (ia < kSteps) {
    int ib = kSteps;
    double sb = sMax;
    colorAt(sMax, &colorB);
    while (ib - ia > 1) {
      if (isClose(colorB, colorA, nComps) && ib < kSteps) break;
      ib = (ia + ib) / 2;
      // 0.00390625 is 1/256, the width of one slot.
      sb = sMin + (ib * 0.00390625) * (sMax - sMin);
      colorAt(sb, &colorB);
    }
    const double xb = x0 + sb * dx, yb = y0 + sb * dy, rb = r0 + sb * dr;
    if (enclosed) {
      circlePolygon(state_, xa, ya, ra, n, 1);
      circlePolygon(state_, xb, yb, rb, n, -1);
    } else {
      // phi and psi are where the outer tangents touch. The band is filled as two closed outlines
      // from a's phi point, tracing n points of b and then of a, the first turning clockwise and
      // the second counter-clockwise.
      const double phi = alpha + theta + kPi / 2, psi = alpha - theta - kPi / 2;
      const double px = xa + ra * std::cos(phi), py = ya + ra * std::sin(phi);
      const auto on = [&](double x, double y, double r, double w) {
        state_->lineTo(x + r * std::cos(w), y + r * std::sin(w));
      };
      state_->moveTo(px, py);
      for (int k = 0; k < n; ++k) on(xb, yb, rb, phi - (1.0 * k / n) * (2 * theta + kPi));
      for (int k = 0; k < n; ++k) on(xa, ya, ra, psi + (1.0 * k / n) * (2 * theta - kPi));
      state_->closePath();
      state_->moveTo(px, py);
      for (int k = 0; k < n; ++k) on(xb, yb, rb, phi + (1.0 * k / n) * (kPi - 2 * theta));
      for (int k = 0; k < n; ++k) on(xa, ya, ra, psi + (1.0 * k / n) * (2 * theta + kPi));
      state_->closePath();
    }
    fillShape(average(colorA, colorB, nComps));
    ia = ib;
    xa = xb;
    ya = yb;
    ra = rb;
    colorA = colorB;
  }

  // Enclosed Extend paints the smaller circle's disc in its end colour, then the clip box minus
  // the larger circle in that circle's end colour, each only if that end extends.
  if (!enclosed) return;
  Color color;
  if (shading->extend0() && r0 <= r1) {
    circlePolygon(state_, x0, y0, r0, n, 1);
    shading->getColor(t0, &color);
    fillShape(color);
  } else if (shading->extend1() && r1 < r0) {
    circlePolygon(state_, x1, y1, r1, n, 1);
    shading->getColor(t1, &color);
    fillShape(color);
  }
  // The box is wound clockwise and the circle counter-clockwise, so the circle is cut out.
  const auto outside = [&](double x, double y, double r, double t) {
    state_->moveTo(xMin, yMin);
    state_->lineTo(xMin, yMax);
    state_->lineTo(xMax, yMax);
    state_->lineTo(xMax, yMin);
    state_->closePath();
    circlePolygon(state_, x, y, r, n, 1);
    shading->getColor(t, &color);
    fillShape(color);
  };
  if (shading->extend0() && r0 > r1)
    outside(x0, y0, r0, t0);
  else if (shading->extend1() && r1 >= r0)
    outside(x1, y1, r1, t1);
}

// ---- Gouraud triangles ----

void ContentInterpreter::fillGouraudTriangles(const TriangleMeshShading* shading) {
  const int nComps = componentCount(shading);
  // Stops at the budget; triangles getTriangle cannot give are skipped.
  for (int i = 0; i < shading->triangleCount() && shadingShapesLeft_ > 0; ++i) {
    double x0, y0, x1, y1, x2, y2;
    Color c0, c1, c2;
    if (!shading->getTriangle(i, &x0, &y0, &c0, &x1, &y1, &c1, &x2, &y2, &c2)) continue;
    fillGouraudTriangle(x0, y0, c0, x1, y1, c1, x2, y2, c2, nComps, 0);
  }
}

void ContentInterpreter::fillGouraudTriangle(double x0, double y0, const Color& c0, double x1,
                                             double y1, const Color& c1, double x2, double y2,
                                             const Color& c2, int nComps, int depth) {
  if (shadingShapesLeft_ <= 0) return;
  // Only c0-c1 and c1-c2 are compared, and a leaf is painted in c0 alone. Four-way splits down to
  // depth 6 give up to 4096 leaves per triangle.
  if ((isClose(c0, c1, nComps) && isClose(c1, c2, nComps)) || depth == kMaxDepth) {
    state_->moveTo(x0, y0);
    state_->lineTo(x1, y1);
    state_->lineTo(x2, y2);
    state_->closePath();
    fillShape(c0);
    return;
  }
  const double x01 = 0.5 * (x0 + x1), y01 = 0.5 * (y0 + y1);
  const double x12 = 0.5 * (x1 + x2), y12 = 0.5 * (y1 + y2);
  const double x20 = 0.5 * (x2 + x0), y20 = 0.5 * (y2 + y0);
  const Color c01 = average(c0, c1, nComps), c12 = average(c1, c2, nComps),
              c20 = average(c2, c0, nComps);
  fillGouraudTriangle(x0, y0, c0, x01, y01, c01, x20, y20, c20, nComps, depth + 1);
  fillGouraudTriangle(x01, y01, c01, x1, y1, c1, x12, y12, c12, nComps, depth + 1);
  fillGouraudTriangle(x01, y01, c01, x12, y12, c12, x20, y20, c20, nComps, depth + 1);
  fillGouraudTriangle(x20, y20, c20, x12, y12, c12, x2, y2, c2, nComps, depth + 1);
}

// ---- Patches ----

void ContentInterpreter::fillPatchMesh(const PatchMeshShading* shading) {
  const int nComps = componentCount(shading);
  const int count = shading->patchCount();
  // Larger meshes start deeper, so fewer levels remain. Past 128 patches each yields at most 64
  // leaves, past 64 at most 256, past 16 at most 1024. The test's 100 patches give 100 × 256.
  const int start = count > 128 ? 3 : count > 64 ? 2 : count > 16 ? 1 : 0;
  for (int i = 0; i < count && shadingShapesLeft_ > 0; ++i) {
    MeshPatch patch = shading->patch(i);
    for (auto& row : patch.color)
      for (auto& corner : row) shading->cornerColor(Color(corner), &corner);
    fillPatch(patch, nComps, start);
  }
}

namespace {

// Halves a cubic at its middle: a the first half, b the second.
void halve(const double* p, int stride, double* a, double* b) {
  // De Casteljau at t = 0.5; stride 1 walks a grid row, stride 4 a column. For 0,0,0,3 this gives
  // a = 0,0,0,0.375 and b = 0.375,0.75,1.5,3.
  const double p0 = p[0], p1 = p[stride], p2 = p[2 * stride], p3 = p[3 * stride];
  const double m01 = 0.5 * (p0 + p1), m12 = 0.5 * (p1 + p2), m23 = 0.5 * (p2 + p3);
  const double m012 = 0.5 * (m01 + m12), m123 = 0.5 * (m12 + m23);
  const double mid = 0.5 * (m012 + m123);
  a[0] = p0;
  a[stride] = m01;
  a[2 * stride] = m012;
  a[3 * stride] = mid;
  b[0] = mid;
  b[stride] = m123;
  b[2 * stride] = m23;
  b[3 * stride] = p3;
}

// Splits the control points of one coordinate into the four quarters A (i low, j low),
// B (i high, j low), C (i low, j high), D (i high, j high).
void splitGrid(const double (&p)[4][4], double (*out[4])[4]) {
  double lo[4][4], hi[4][4];  // halves along j
  // Rows are halved first, then every column of both halves, giving the four quarters in the
  // listed order.
  for (int i = 0; i < 4; ++i) halve(&p[i][0], 1, &lo[i][0], &hi[i][0]);
  for (int j = 0; j < 4; ++j) {
    halve(&lo[0][j], 4, &out[0][0][j], &out[1][0][j]);
    halve(&hi[0][j], 4, &out[2][0][j], &out[3][0][j]);
  }
}

}  // namespace

void ContentInterpreter::fillPatch(const MeshPatch& patch, int nComps, int depth) {
  if (shadingShapesLeft_ <= 0) return;
  const Color& c00 = patch.color[0][0];
  const Color& c01 = patch.color[0][1];
  const Color& c11 = patch.color[1][1];
  const Color& c10 = patch.color[1][0];
  // A leaf ends here when the corners are close around c00, c01, c11, c10, or at the depth limit,
  // and is painted in c00.
  if ((isClose(c00, c01, nComps) && isClose(c01, c11, nComps) && isClose(c11, c10, nComps) &&
       isClose(c10, c00, nComps)) ||
      depth == kMaxDepth) {
    const auto& x = patch.x;
    const auto& y = patch.y;
    // The outline follows row 0, column 3, row 3 reversed and column 0 reversed: the four boundary
    // cubics.
    state_->moveTo(x[0][0], y[0][0]);
    state_->curveTo(x[0][1], y[0][1], x[0][2], y[0][2], x[0][3], y[0][3]);
    state_->curveTo(x[1][3], y[1][3], x[2][3], y[2][3], x[3][3], y[3][3]);
    state_->curveTo(x[3][2], y[3][2], x[3][1], y[3][1], x[3][0], y[3][0]);
    state_->curveTo(x[2][0], y[2][0], x[1][0], y[1][0], x[0][0], y[0][0]);
    state_->closePath();
    fillShape(c00);
    return;
  }
  MeshPatch sub[4];
  double(*xs[4])[4] = {sub[0].x, sub[1].x, sub[2].x, sub[3].x};
  double(*ys[4])[4] = {sub[0].y, sub[1].y, sub[2].y, sub[3].y};
  splitGrid(patch.x, xs);
  splitGrid(patch.y, ys);
  // e0 lies on c00-c01, e1 on c01-c11, e2 on c11-c10 and e3 on c10-c00. The centre colour is the
  // mean of e3 and e1.
  const Color e0 = average(c00, c01, nComps), e1 = average(c01, c11, nComps),
              e2 = average(c11, c10, nComps), e3 = average(c10, c00, nComps);
  const Color mid = average(e3, e1, nComps);
  // Corner colours in the order C00, C01, C10, C11.
  const Color* corners[4][4] = {{&c00, &e0, &e3, &mid},
                                {&e3, &mid, &c10, &e2},
                                {&e0, &c01, &mid, &e1},
                                {&mid, &e1, &e2, &c11}};
  // corners[k] matches the quarter splitGrid wrote into sub[k]. sub[0], with i low and j low,
  // keeps c00 and takes e0, e3 and mid.
  for (int k = 0; k < 4; ++k) {
    sub[k].color[0][0] = *corners[k][0];
    sub[k].color[0][1] = *corners[k][1];
    sub[k].color[1][0] = *corners[k][2];
    sub[k].color[1][1] = *corners[k][3];
    fillPatch(sub[k], nComps, depth + 1);
  }
}

}  // namespace paxodor
