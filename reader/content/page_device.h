// The output device that the content interpreter drives. The interpreter keeps the
// graphics state; every call tells the device what changed (the new value is already in
// the state) or what to paint. Every operation has a do-nothing default, so a device
// overrides only what it uses.
#pragma once

#include <cstdint>

#include "reader/byte_string.h"
#include "reader/content/color_space.h"
#include "reader/pdf_object.h"

namespace paxodor {

class GraphicsState;
class ContentInterpreter;
class ImageColorMap;
class PdfFunction;
class PdfStream;
class Shading;

class PageDevice {
 public:
  virtual ~PageDevice() = default;

  // Capabilities, asked at every use.
  virtual bool wantsGlyphCalls() { return false; }
  virtual bool paintsTilingPatterns() { return false; }
  virtual bool paintsShadings() { return false; }
  virtual bool paintsFormsByReference() { return false; }
  virtual bool wantsType3Procedures() { return false; }
  virtual bool wantsNonText() { return true; }
  virtual bool wantsCharCount() { return false; }

  virtual void flushOutput() {}

  virtual void pushState(GraphicsState*) {}
  virtual void popState(GraphicsState*) {}

  virtual void onMatrix(GraphicsState*, double, double, double, double, double, double) {}
  virtual void onLineDash(GraphicsState*) {}
  virtual void onFlatness(GraphicsState*) {}
  virtual void onLineJoin(GraphicsState*) {}
  virtual void onLineCap(GraphicsState*) {}
  virtual void onMiterLimit(GraphicsState*) {}
  virtual void onLineWidth(GraphicsState*) {}
  virtual void onStrokeAdjust(GraphicsState*) {}
  virtual void onFillColorSpace(GraphicsState*) {}
  virtual void onStrokeColorSpace(GraphicsState*) {}
  virtual void onFillColor(GraphicsState*) {}
  virtual void onStrokeColor(GraphicsState*) {}
  virtual void onBlendMode(GraphicsState*) {}
  virtual void onFillAlpha(GraphicsState*) {}
  virtual void onStrokeAlpha(GraphicsState*) {}
  virtual void onFillOverprint(GraphicsState*) {}
  virtual void onStrokeOverprint(GraphicsState*) {}
  virtual void onOverprintMode(GraphicsState*) {}
  virtual void onTransfer(GraphicsState*) {}
  virtual void onFont(GraphicsState*) {}
  virtual void onTextMatrix(GraphicsState*) {}
  virtual void onCharSpacing(GraphicsState*) {}
  virtual void onRenderMode(GraphicsState*) {}
  virtual void onRise(GraphicsState*) {}
  virtual void onWordSpacing(GraphicsState*) {}
  virtual void onHorizScale(GraphicsState*) {}
  virtual void onTextPosition(GraphicsState*) {}
  virtual void onTextAdjust(GraphicsState*, double /*amount*/) {}
  virtual void keepTextPosition(GraphicsState*) {}
  virtual void recallTextPosition(GraphicsState*) {}

  virtual void strokePath(GraphicsState*) {}
  virtual void fillPath(GraphicsState*) {}
  virtual void fillPathEvenOdd(GraphicsState*) {}
  // m is the pattern matrix, bbox the pattern cell, (xi0, yi0)-(xi1, yi1) the tiles to
  // paint and (sx, sy) the step. Answers true when the device painted the tiles.
  virtual bool paintTilingPattern(GraphicsState*, ContentInterpreter*, PdfStream* /*content*/,
                                  int /*paintType*/, PdfDict* /*resources*/, const double* /*m*/,
                                  const double* /*bbox*/, int /*xi0*/, int /*yi0*/, int /*xi1*/,
                                  int /*yi1*/, double /*sx*/, double /*sy*/) {
    return false;
  }
  // True when the device painted the shading itself.
  virtual bool paintFunctionShading(GraphicsState*, Shading*) { return false; }
  virtual bool paintAxialShading(GraphicsState*, Shading*) { return false; }
  virtual bool paintRadialShading(GraphicsState*, Shading*) { return false; }
  virtual void clipPath(GraphicsState*) {}
  virtual void clipPathEvenOdd(GraphicsState*) {}
  virtual void clipToStrokedPath(GraphicsState*) {}

  virtual void beginShowOp(GraphicsState*) {}
  virtual void endShowOp(GraphicsState*) {}
  virtual void beginGlyphRun(GraphicsState*, const ByteString*) {}
  virtual void endGlyphRun(GraphicsState*) {}
  virtual void paintGlyph(GraphicsState*, double /*x*/, double /*y*/, double /*dx*/, double /*dy*/,
                          double /*originX*/, double /*originY*/, uint32_t /*code*/,
                          int /*byteCount*/, const uint32_t* /*unicode*/, int /*unicodeLength*/) {}
  virtual void paintString(GraphicsState*, const ByteString*) {}
  // True when the device already has the glyph: its procedure is then not run.
  virtual bool openType3Glyph(GraphicsState*, double /*x*/, double /*y*/, double /*dx*/,
                              double /*dy*/, uint32_t /*code*/, const uint32_t* /*unicode*/,
                              int /*unicodeLength*/) {
    return false;
  }
  virtual void closeType3Glyph(GraphicsState*) {}
  virtual void closeTextObject(GraphicsState*) {}
  virtual void addCharCount(int /*count*/) {}
  virtual void openActualText(GraphicsState*, const uint32_t* /*text*/, int /*length*/) {}
  virtual void closeActualText(GraphicsState*) {}

  virtual void paintStencilMask(GraphicsState*, const PdfObject* /*reference*/, PdfStream*,
                                int /*width*/, int /*height*/, bool /*invert*/,
                                bool /*inlineImg*/) {}
  virtual void setStencilSoftMask(GraphicsState*, const PdfObject* /*reference*/, PdfStream*,
                                  int /*width*/, int /*height*/, bool /*invert*/,
                                  bool /*inlineImg*/) {}
  virtual void paintImage(GraphicsState*, const PdfObject* /*reference*/, PdfStream*, int /*width*/,
                          int /*height*/, ImageColorMap*, const int* /*colorKeyRanges*/,
                          bool /*inlineImg*/) {}
  virtual void paintImageWithStencil(GraphicsState*, const PdfObject* /*reference*/, PdfStream*,
                                     int /*width*/, int /*height*/, ImageColorMap*,
                                     PdfStream* /*mask*/, int /*maskWidth*/, int /*maskHeight*/,
                                     bool /*maskInvert*/) {}
  virtual void paintImageWithSoftMask(GraphicsState*, const PdfObject* /*reference*/, PdfStream*,
                                      int /*width*/, int /*height*/, ImageColorMap*,
                                      PdfStream* /*mask*/, int /*maskWidth*/, int /*maskHeight*/,
                                      ImageColorMap* /*maskColorMap*/) {}

  virtual void setType3Width(GraphicsState*, double /*wx*/, double /*wy*/) {}
  virtual void setType3WidthAndBox(GraphicsState*, double /*wx*/, double /*wy*/, double /*llx*/,
                                   double /*lly*/, double /*urx*/, double /*ury*/) {}

  virtual void paintFormByReference(int /*number*/, int /*generation*/) {}
  virtual void passPostScriptXObject(PdfStream* /*stream*/, PdfStream* /*level1*/) {}

  // bbox is four reals x0, y0, x1, y1 in form space.
  virtual void openGroup(GraphicsState*, const double* /*bbox*/, ColorSpace* /*blendingSpace*/,
                         bool /*isolated*/, bool /*knockout*/, bool /*forSoftMask*/) {}
  virtual void closeGroup(GraphicsState*) {}
  virtual void compositeGroup(GraphicsState*, const double* /*bbox*/) {}
  virtual void installSoftMask(GraphicsState*, const double* /*bbox*/, bool /*alpha*/,
                               PdfFunction* /*transfer*/, const Color& /*backdrop*/) {}
  virtual void removeSoftMask(GraphicsState*) {}

  virtual void setShadingInProgress(int /*flag*/) {}
};

}  // namespace paxodor
