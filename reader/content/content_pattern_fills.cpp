// Painting with patterns: fills, strokes, text and image masks in a Pattern colour space,
// tiling patterns drawn cell by cell, shading patterns, and the shading operator.
#include <cmath>
#include <memory>

#include "reader/content/content_interpreter.h"
#include "reader/content/mesh_shading.h"
#include "reader/content/pattern.h"
#include "reader/content/shading.h"
#include "reader/content/special_color_space.h"
#include "reader/report_error.h"

namespace paxodor {

namespace {

using Matrix = std::array<double, 6>;

// Patterns drawn inside pattern cells count as forms; this bounds their nesting.
constexpr int kMaxPatternDepth = 100;
// A fill that would need more tiles than this paints none: such a range only comes from
// a step that is tiny against the area.
constexpr double kMaxTiles = 100000;
// The depth limits bound each triangle or patch, not a mesh of very many of them.
constexpr int64_t kMaxShadingShapes = int64_t{1} << 18;

// p first, then q.
Matrix multiply(const Matrix& p, const Matrix& q) {
  // A point (x, y) maps to (x*m0 + y*m2 + m4, x*m1 + y*m3 + m5). If p translates by (1, 0) and q
  // scales by 2, the result translates by (2, 0), because p's translation is scaled by q.
  return {p[0] * q[0] + p[1] * q[2],        p[0] * q[1] + p[1] * q[3],
          p[2] * q[0] + p[3] * q[2],        p[2] * q[1] + p[3] * q[3],
          p[4] * q[0] + p[5] * q[2] + q[4], p[4] * q[1] + p[5] * q[3] + q[5]};
}

// False for a matrix without an inverse.
bool invert(const Matrix& m, Matrix* out) {
  const double det = m[0] * m[3] - m[1] * m[2];
  if (!std::isfinite(det) || det == 0) return false;
  const double k = 1 / det;
  *out = {m[3] * k,
          -m[1] * k,
          -m[2] * k,
          m[0] * k,
          (m[2] * m[5] - m[3] * m[4]) * k,
          (m[1] * m[4] - m[0] * m[5]) * k};
  // A tiny but finite determinant can still overflow the entries: det 1e-300 makes k 1e300. For
  // that reason every entry is checked.
  for (double v : *out)
    if (!std::isfinite(v)) return false;
  return true;
}

// The corners need not be ordered, so a reversed box still forms a closed rectangle.
void rectanglePath(GraphicsState* state, double x0, double y0, double x1, double y1) {
  state->moveTo(x0, y0);
  state->lineTo(x1, y0);
  state->lineTo(x1, y1);
  state->lineTo(x0, y1);
  state->closePath();
}

// Pattern space to the current user space: the pattern matrix under the base matrix,
// then back through the CTM. False when the CTM has no inverse.
bool patternToUser(const Matrix& pattern, const Matrix& base, const Matrix& ctm, Matrix* m1,
                   Matrix* m) {
  // m1 maps pattern space through the base matrix. m then applies the inverse CTM, so that cells
  // are drawn in the current user space.
  Matrix ictm;
  if (!invert(ctm, &ictm)) return false;
  *m1 = multiply(pattern, base);
  *m = multiply(*m1, ictm);
  return true;
}

}  // namespace

namespace {

// The fill or stroke by pattern type; unknown types are reported with the message.
void paintWithPattern(ContentInterpreter* interpreter, const Pattern* pattern, bool stroke,
                      bool evenOdd, bool text, const char* message) {
  if (!interpreter->device()->wantsNonText() || !pattern) return;
  if (pattern->patternType() == 1)
    interpreter->fillWithTilingPattern(static_cast<const TilingPattern*>(pattern), stroke, evenOdd,
                                       text);
  else if (pattern->patternType() == 2)
    interpreter->fillWithShadingPattern(static_cast<const ShadingPattern*>(pattern), stroke,
                                        evenOdd, text);
  else
    reportError(kErrSyntaxError, interpreter->streamPosition(), message, pattern->patternType());
}

}  // namespace

void ContentInterpreter::fillWithPattern(bool evenOdd) {
  paintWithPattern(this, state_->fillPattern.get(), false, evenOdd, false,
                   "Unknown pattern type ({0:d}) in fill");
}

void ContentInterpreter::strokeWithPattern() {
  paintWithPattern(this, state_->strokePattern.get(), true, false, false,
                   "Unknown pattern type ({0:d}) in stroke");
}

void ContentInterpreter::fillTextWithPattern() {
  paintWithPattern(this, state_->fillPattern.get(), false, false, true,
                   "Unknown pattern type ({0:d}) in fill");
}

// The image becomes a stencil soft mask. The unit square, which the current matrix maps onto the
// image, is then filled with the fill pattern through that mask. The save and restore keep the
// mask and the square out of the caller's state.
void ContentInterpreter::fillImageMaskWithPattern(const PdfObject* reference, PdfStream* stream,
                                                  int width, int height, bool invert,
                                                  bool inlineImg) {
  saveState();
  device_->setStencilSoftMask(state_, reference, stream, width, height, invert, inlineImg);
  state_->clearPath();
  rectanglePath(state_, 0, 0, 1, 1);
  fillWithPattern(true);
  restoreState();
}

// Clips to the path being painted, then draws every cell whose box can meet the clip. The device
// draws the cells itself if it can; otherwise each cell's content is run as a form. A snapshot
// undoes the clip, colour spaces and line width at the end.
void ContentInterpreter::fillWithTilingPattern(const TilingPattern* pattern, bool stroke,
                                               bool evenOdd, bool text) {
  // The pattern belongs to the state kept by the snapshot, so it outlives the fill.
  const ColorSpace* cs = stroke ? state_->strokeColorSpace.get() : state_->fillColorSpace.get();
  // An uncoloured pattern paints in the base space of the Pattern space. A copy is taken because
  // both colour spaces are replaced below.
  const ColorSpace* under = cs && cs->family() == kFamilyPattern
                                ? static_cast<const PatternColorSpace*>(cs)->under()
                                : nullptr;
  std::unique_ptr<ColorSpace> underCopy = under ? under->clone() : nullptr;

  Matrix m1, m, imb;
  // imb maps the device-space clip box into pattern space. If either matrix is singular, no cells
  // are drawn, but the state is still restored.
  const bool mapped =
      patternToUser(pattern->matrix(), baseMatrix_, state_->ctm, &m1, &m) && invert(m1, &imb);

  GraphicsState* snapshot = saveStateSnapshot();
  state_->setFillPattern(nullptr);
  state_->setStrokePattern(nullptr);

  // Uncoloured cells use the base space and the current fill colour. Other cells start in
  // DeviceGray and set their own colours.
  if (pattern->paintType() == 2 && underCopy) {
    state_->setFillColorSpace(underCopy->clone());
    device_->onFillColorSpace(state_);
    state_->setStrokeColorSpace(std::move(underCopy));
    device_->onStrokeColorSpace(state_);
    state_->strokeColor = state_->fillColor;
    device_->onFillColor(state_);
    device_->onStrokeColor(state_);
  } else {
    state_->setFillColorSpace(std::make_unique<DeviceGrayColorSpace>());
    device_->onFillColorSpace(state_);
    state_->setStrokeColorSpace(std::make_unique<DeviceGrayColorSpace>());
    device_->onStrokeColorSpace(state_);
  }

  // A fill clips with the requested rule and uses zero line width. Text skips the path clip. A
  // stroke clips to the stroked outline.
  if (!stroke) {
    state_->lineWidth = 0;
    device_->onLineWidth(state_);
    if (!text) {
      state_->clip();
      if (evenOdd)
        device_->clipPathEvenOdd(state_);
      else
        device_->clipPath(state_);
    }
  } else {
    state_->clipToStrokePath();
    device_->clipToStrokedPath(state_);
  }
  state_->clearPath();

  // Only the magnitude of each step is used. A zero step or an empty clip box draws nothing.
  const double sx = std::fabs(pattern->xStep()), sy = std::fabs(pattern->yStep());
  const auto& bb = pattern->bbox();
  if (mapped && sx > 0 && sy > 0 && state_->clipXMin <= state_->clipXMax &&
      state_->clipYMin <= state_->clipYMax) {
    const double cx[4] = {state_->clipXMin, state_->clipXMax, state_->clipXMin, state_->clipXMax};
    const double cy[4] = {state_->clipYMin, state_->clipYMin, state_->clipYMax, state_->clipYMax};
    double pxMin = 0, pyMin = 0, pxMax = 0, pyMax = 0;
    // All four corners are mapped because the matrix may rotate or shear.
    for (int i = 0; i < 4; ++i) {
      const double px = cx[i] * imb[0] + cy[i] * imb[2] + imb[4];
      const double py = cx[i] * imb[1] + cy[i] * imb[3] + imb[5];
      if (i == 0 || px < pxMin) pxMin = px;
      if (i == 0 || px > pxMax) pxMax = px;
      if (i == 0 || py < pyMin) pyMin = py;
      if (i == 0 || py > pyMax) pyMax = py;
    }
    // Cell i spans bb[0]+i*sx to bb[2]+i*sx, and the range end is exclusive. Example with bb
    // 0..10, sx 10 and an area of 5..25: fx0 = ceil(-0.5) = 0 and fx1 = floor(2.5)+1 = 3, so cells
    // 0 to 2 are drawn.
    const double fx0 = std::ceil((pxMin - bb[2]) / sx), fx1 = std::floor((pxMax - bb[0]) / sx) + 1;
    const double fy0 = std::ceil((pyMin - bb[3]) / sy), fy1 = std::floor((pyMax - bb[1]) / sy) + 1;
    const double tiles = std::max(0.0, fx1 - fx0) * std::max(0.0, fy1 - fy0);
    // The negated test also catches a NaN count. When tiles > 0, each range is at most kMaxTiles
    // long and starts within 1e9, so the int casts stay in range.
    if (!(tiles <= kMaxTiles) || std::fabs(fx0) > 1e9 || std::fabs(fy0) > 1e9) {
      reportError(kErrSyntaxError, streamPosition(), "Too many tiles in pattern");
    } else if (tiles > 0 && formDepth_ <= kMaxPatternDepth) {
      const int xi0 = static_cast<int>(fx0), xi1 = static_cast<int>(fx1);
      const int yi0 = static_cast<int>(fy0), yi1 = static_cast<int>(fy1);
      const PdfObject& res = pattern->resources();
      PdfDict* resources = res.isDict() ? res.dict() : nullptr;
      PdfStream* content =
          pattern->contentStream().isStream() ? pattern->contentStream().stream() : nullptr;
      if (device_->paintsTilingPatterns()) {
        device_->paintTilingPattern(state_, this, content, pattern->paintType(), resources,
                                    m.data(), bb.data(), xi0, yi0, xi1, yi1, sx, sy);
      } else {
        ++formDepth_;
        for (int yi = yi0; yi < yi1; ++yi) {
          for (int xi = xi0; xi < xi1; ++xi) {
            // The offset (xi*sx, yi*sy) in pattern space is carried into user space by m's linear
            // part. With m a scale by 2, xi 1 and sx 10, the offset is 20.
            Matrix tile = m;
            tile[4] = xi * sx * m[0] + yi * sy * m[2] + m[4];
            tile[5] = xi * sx * m[1] + yi * sy * m[3] + m[5];
            paintFormContent(pattern->contentStream(), resources, tile.data(), bb.data(), false,
                             false, nullptr, false, false, false, nullptr, nullptr);
          }
        }
        --formDepth_;
      }
    }
  }
  restoreStateSnapshot(snapshot);
}

// Callers hold a snapshot that undoes this BBox clip and the colour space change.
void ContentInterpreter::prepareShadingFill(const Shading* shading) {
  if (shading->hasBBox()) {
    const auto& b = shading->bbox();
    rectanglePath(state_, b[0], b[1], b[2], b[3]);
    state_->clip();
    device_->clipPath(state_);
    state_->clearPath();
  }
  state_->setFillColorSpace(shading->colorSpace()->clone());
  device_->onFillColorSpace(state_);
}

void ContentInterpreter::fillWithShadingPattern(const ShadingPattern* pattern, bool stroke,
                                                bool evenOdd, bool text) {
  Shading* shading = pattern->shading();
  if (!shading || !shading->colorSpace()) return;
  // A singular pattern matrix leaves no area to paint.
  Matrix m1, m, inverse;
  if (!patternToUser(pattern->matrix(), baseMatrix_, state_->ctm, &m1, &m) || !invert(m1, &inverse))
    return;

  GraphicsState* snapshot = saveStateSnapshot();
  // The clip is taken before the matrix change, while the path is still in the painting space.
  if (stroke) {
    state_->clipToStrokePath();
    device_->clipToStrokedPath(state_);
  } else if (!text) {
    state_->clip();
    if (evenOdd)
      device_->clipPathEvenOdd(state_);
    else
      device_->clipPath(state_);
  }
  state_->clearPath();

  // Concatenating m makes pattern space the current space for the shading's coordinates, BBox and
  // background.
  state_->concatCtm(m[0], m[1], m[2], m[3], m[4], m[5]);
  device_->onMatrix(state_, m[0], m[1], m[2], m[3], m[4], m[5]);

  prepareShadingFill(shading);
  if (shading->hasBackground()) {
    state_->fillColor = shading->background();
    device_->onFillColor(state_);
    double xMin, yMin, xMax, yMax;
    state_->userClipBox(&xMin, &yMin, &xMax, &yMax);
    rectanglePath(state_, xMin, yMin, xMax, yMax);
    device_->fillPath(state_);
    state_->clearPath();
  }
  paintShading(shading);
  restoreStateSnapshot(snapshot);
}

// Paints a named shading in the current space with no pattern matrix. Hidden content, an unknown
// name or a shading that fails to parse paints nothing.
void ContentInterpreter::opShFill(PdfObject* args, int) {
  if (!contentVisible_) return;
  PdfObject object;
  if (!resources_->findShadingObject(args[0].name(), &object)) return;
  std::unique_ptr<Shading> shading = Shading::parse(&object);
  if (!shading) return;
  GraphicsState* snapshot = saveStateSnapshot();
  prepareShadingFill(shading.get());
  paintShading(shading.get());
  restoreStateSnapshot(snapshot);
}

// Each shading gets a fresh budget of kMaxShadingShapes in shadingShapesLeft_. The device's
// in-progress flag is raised for the whole call, including for unknown types.
void ContentInterpreter::paintShading(Shading* shading) {
  shadingShapesLeft_ = kMaxShadingShapes;
  device_->setShadingInProgress(1);
  switch (shading->shadingType()) {
    case 1:
      fillFunctionShading(static_cast<FunctionShading*>(shading));
      break;
    case 2:
      fillAxialShading(static_cast<AxialShading*>(shading));
      break;
    case 3:
      fillRadialShading(static_cast<RadialShading*>(shading));
      break;
    case 4:
    case 5:
      fillGouraudTriangles(static_cast<TriangleMeshShading*>(shading));
      break;
    case 6:
    case 7:
      fillPatchMesh(static_cast<PatchMeshShading*>(shading));
      break;
    default:
      break;
  }
  device_->setShadingInProgress(0);
}

}  // namespace paxodor
