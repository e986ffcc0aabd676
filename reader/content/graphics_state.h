// The graphics state of the content interpreter. The interpreter holds the state on top
// of a chain of saved states (q/Q); the current path, the current point and the text
// line start are not saved: they pass down to the state below on restore.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "reader/content/color_space.h"
#include "reader/content/graphics_path.h"
#include "reader/content/pattern.h"
#include "reader/content/pdf_function.h"
#include "reader/pdf_object.h"

namespace paxodor {

class PdfFont;

enum BlendMode : int32_t {
  kBlendNormal = 0,
  kBlendMultiply = 1,
  kBlendScreen = 2,
  kBlendOverlay = 3,
  kBlendDarken = 4,
  kBlendLighten = 5,
  kBlendColorDodge = 6,
  kBlendColorBurn = 7,
  kBlendHardLight = 8,
  kBlendSoftLight = 9,
  kBlendDifference = 10,
  kBlendExclusion = 11,
  kBlendHue = 12,
  kBlendSaturation = 13,
  kBlendColor = 14,
  kBlendLuminosity = 15,
};

class GraphicsState {
 public:
  // The initial state of a page: identity matrix, black DeviceGray, line width 1, miter
  // limit 10, opacities 1, an empty path and an unbounded clip box.
  GraphicsState();
  // An independent copy of every owned object; the path is copied or shared.
  GraphicsState(const GraphicsState* source, bool copyPath);
  ~GraphicsState();
  GraphicsState(const GraphicsState&) = delete;
  GraphicsState& operator=(const GraphicsState&) = delete;

  GraphicsState* copy(bool copyPath) const { return new GraphicsState(this, copyPath); }
  // Returns the new top of the chain.
  GraphicsState* save();
  // Deletes this state and returns the one below; without one, returns this.
  GraphicsState* restore();
  bool hasSaved() const { return saved != nullptr; }

  void setCtm(double a, double b, double c, double d, double e, double f);
  void concatCtm(double a, double b, double c, double d, double e, double f);
  void clip();
  void clipToStrokePath();
  void clipToRect(double xMin, double yMin, double xMax, double yMax);
  void userClipBox(double* xMin, double* yMin, double* xMax, double* yMax) const;

  void setFillColorSpace(std::unique_ptr<ColorSpace> space) { fillColorSpace = std::move(space); }
  void setStrokeColorSpace(std::unique_ptr<ColorSpace> space) {
    strokeColorSpace = std::move(space);
  }
  void setFillPattern(std::unique_ptr<Pattern> pattern) { fillPattern = std::move(pattern); }
  void setStrokePattern(std::unique_ptr<Pattern> pattern) { strokePattern = std::move(pattern); }
  void setTransfer(std::array<std::unique_ptr<PdfFunction>, 4> functions) {
    transfer = std::move(functions);
  }
  void setLineDash(std::vector<double> dash, double start) {
    lineDash = std::move(dash);
    lineDashStart = start;
  }

  void textShift(double tx, double ty) {
    curX += tx * textMatrix[0] + ty * textMatrix[2];
    curY += tx * textMatrix[1] + ty * textMatrix[3];
  }
  void shift(double dx, double dy) {
    curX += dx;
    curY += dy;
  }

  void clearPath();
  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  void closePath();
  bool hasCurrentPoint() const { return path->hasCurrentPoint(); }
  bool hasPath() const { return path->n > 0; }

  static bool parseBlendMode(const PdfObject& object, int* mode);

  std::array<double, 6> ctm{1, 0, 0, 1, 0, 0};
  std::unique_ptr<ColorSpace> fillColorSpace;
  std::unique_ptr<ColorSpace> strokeColorSpace;
  Color fillColor;
  Color strokeColor;
  std::unique_ptr<Pattern> fillPattern;
  std::unique_ptr<Pattern> strokePattern;
  int blendMode = kBlendNormal;
  double fillOpacity = 1;
  double strokeOpacity = 1;
  bool fillOverprint = false;
  bool strokeOverprint = false;
  int overprintMode = 0;
  std::array<std::unique_ptr<PdfFunction>, 4> transfer;
  double lineWidth = 1;
  std::vector<double> lineDash;  // empty for a solid line
  double lineDashStart = 0;
  int flatness = 1;
  int lineJoin = 0;
  int lineCap = 0;
  double miterLimit = 10;
  bool strokeAdjust = false;
  PdfFont* font = nullptr;  // belongs to a resource scope
  double fontSize = 0;
  std::array<double, 6> textMatrix{1, 0, 0, 1, 0, 0};
  double charSpacing = 0;
  double wordSpacing = 0;
  double horizScaling = 1;
  double leading = 0;
  double rise = 0;
  int renderMode = 0;
  GraphicsPath* path;  // owned by the top of the chain only
  double curX = 0, curY = 0;
  double lineX = 0, lineY = 0;
  double clipXMin = -1e10, clipYMin = -1e10, clipXMax = 1e10, clipYMax = 1e10;
  GraphicsState* saved = nullptr;  // owned by whoever holds the top of the chain

 private:
  void limitCtm();
  // The device-space box of every point of the path; false for a path without points.
  bool pathBox(double* xMin, double* yMin, double* xMax, double* yMax) const;
  void intersectClip(double xMin, double yMin, double xMax, double yMax);
};

}  // namespace paxodor
