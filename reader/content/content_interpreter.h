// Executes page content streams: reads operands and operators, checks each operator
// against the constant operator table, keeps the graphics state and the resource scopes,
// and tells a PageDevice what to draw. Problems are reported and the run goes on.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "reader/content/graphics_state.h"
#include "reader/content/mesh_shading.h"
#include "reader/content/page_device.h"
#include "reader/content/pattern.h"
#include "reader/content/pdf_font.h"
#include "reader/cross_ref_resolver.h"
#include "reader/object_parser.h"
#include "reader/pdf_object.h"
#include "reader/pdf_stream.h"

namespace paxodor {

class PdfDocument;

enum OperandKind : int32_t {
  kOperandBool = 0,
  kOperandInt = 1,
  kOperandNumber = 2,
  kOperandString = 3,
  kOperandName = 4,
  kOperandArray = 5,
  kOperandProps = 6,
  kOperandColorComp = 7,
  kOperandNone = 8,
};

enum PendingClip : int32_t { kClipNone = 0, kClipNonZero = 1, kClipEvenOdd = 2 };

enum MarkedContentKind : int32_t { kMarkedOptional, kMarkedActualText, kMarkedOther };

struct MarkedContentEntry {
  MarkedContentKind kind;
  bool contentVisible;
};

constexpr int kMaxOperands = 33;
// Saves nested deeper than this are ignored together with their restores, so that a
// stream of q operators cannot copy the state without bound.
constexpr int kMaxSaveDepth = 4096;

class ContentInterpreter;

struct ContentOperator {
  using Handler = void (ContentInterpreter::*)(PdfObject* args, int count);
  char name[4];
  // n >= 0: exactly n operands; -n: at most n.
  int argCount;
  std::array<OperandKind, kMaxOperands> kinds;
  Handler handler;
};

// One level of the resource chain. It owns its values, not its parent.
class ResourceScope {
 public:
  ResourceScope(PdfDict* resources, ResourceScope* parent);
  ResourceScope(const ResourceScope&) = delete;
  ResourceScope& operator=(const ResourceScope&) = delete;

  ResourceScope* parent() const { return parent_; }

  bool findXObject(const char* name, PdfObject* out) const;
  bool findXObjectRef(const char* name, PdfObject* out) const;
  // out is null when no scope has the name (not reported).
  void findColorSpace(const char* name, PdfObject* out) const;
  bool findExtGState(const char* name, PdfObject* out) const;
  bool findProperties(const char* name, PdfObject* out) const;
  // Whether some scope has a pattern of that name (reported when none has).
  bool findPatternObject(const char* name, PdfObject* out) const;
  bool findShadingObject(const char* name, PdfObject* out) const;

  // The "Font" entry as written; the font objects are built over it.
  const PdfObject& fontEntry() const { return fontEntry_; }
  // The font of the first scope that knows the tag (reported when none does). Each scope
  // builds its fonts on the first lookup.
  PdfFont* findFont(CrossRefResolver* xref, const char* name) const;

 private:
  enum Entry { kXObject, kColorSpace, kPattern, kShading, kExtGState, kProperties, kEntryCount };
  // The first scope, innermost first, whose entry dictionary has a non-null value.
  bool find(Entry entry, const char* name, bool raw, PdfObject* out) const;

  const FontDict* fonts(CrossRefResolver* xref) const;

  PdfObject fontEntry_;
  mutable std::unique_ptr<FontDict> fonts_;
  mutable bool fontsBuilt_ = false;
  std::array<PdfObject, kEntryCount> entries_;
  ResourceScope* parent_;
};

class ContentInterpreter {
 public:
  // The state's matrix is the base matrix; resources (null allowed) are the page's.
  ContentInterpreter(PdfDocument* document, CrossRefResolver* xref, PageDevice* device,
                     std::unique_ptr<GraphicsState> state, PdfDict* resources);
  ~ContentInterpreter();
  ContentInterpreter(const ContentInterpreter&) = delete;
  ContentInterpreter& operator=(const ContentInterpreter&) = delete;

  void display(const PdfObject& content, bool topLevel);
  void run(bool topLevel);
  void execOperator(const PdfObject& command, PdfObject* args, int count);
  static const ContentOperator* findOperator(const char* name);
  static bool checkArgType(const PdfObject& arg, OperandKind kind);
  int64_t streamPosition() const;

  void saveState();
  void restoreState();
  GraphicsState* saveStateSnapshot();
  void restoreStateSnapshot(GraphicsState* snapshot);
  void pushResources(PdfDict* resources);
  void popResources();

  // Non-zero from the check stops the run.
  void setAbortCheck(int (*check)(void*), void* data) {
    abortCheck_ = check;
    abortData_ = data;
  }
  void setPrintOperators(bool on) { printOperators_ = on; }
  // Text and image handlers count their weight towards the next flush and poll.
  void addWork(int64_t amount) {
    workCount_ += amount;
    pollWork_ += amount;
  }

  GraphicsState* state() const { return state_; }
  ResourceScope* resources() const { return resources_; }
  PageDevice* device() const { return device_; }
  int formDepth() const { return formDepth_; }
  PendingClip pendingClip() const { return pendingClip_; }
  bool fontChanged() const { return fontChanged_; }
  const std::array<double, 6>& baseMatrix() const { return baseMatrix_; }
  void setContentVisible(bool visible) { contentVisible_ = visible; }
  bool contentVisible() const { return contentVisible_; }

  // The end of every path: the pending clip is applied and the path emptied.
  void finishPathOp();
  void applyExtGState(const char* name);
  void applySoftMaskGroup(const PdfObject& group, bool alpha, std::unique_ptr<ColorSpace> space,
                          bool isolated, bool knockout, PdfFunction* transfer,
                          const Color& backdrop);

  // Handlers of the operator table.
  void opSave(PdfObject* args, int count);
  void opRestore(PdfObject* args, int count);
  void opConcat(PdfObject* args, int count);
  void opSetLineWidth(PdfObject* args, int count);
  void opSetLineCap(PdfObject* args, int count);
  void opSetLineJoin(PdfObject* args, int count);
  void opSetMiterLimit(PdfObject* args, int count);
  void opSetDash(PdfObject* args, int count);
  void opSetRenderingIntent(PdfObject* args, int count);
  void opSetFlatness(PdfObject* args, int count);
  void opSetExtGState(PdfObject* args, int count);
  void opSetFillGray(PdfObject* args, int count);
  void opSetStrokeGray(PdfObject* args, int count);
  void opSetFillRgb(PdfObject* args, int count);
  void opSetStrokeRgb(PdfObject* args, int count);
  void opSetFillCmyk(PdfObject* args, int count);
  void opSetStrokeCmyk(PdfObject* args, int count);
  void opSetFillColorSpace(PdfObject* args, int count);
  void opSetStrokeColorSpace(PdfObject* args, int count);
  void opSetFillColor(PdfObject* args, int count);
  void opSetStrokeColor(PdfObject* args, int count);
  void opSetFillColorN(PdfObject* args, int count);
  void opSetStrokeColorN(PdfObject* args, int count);
  void opMoveTo(PdfObject* args, int count);
  void opLineTo(PdfObject* args, int count);
  void opCurveTo(PdfObject* args, int count);
  void opCurveTo1(PdfObject* args, int count);
  void opCurveTo2(PdfObject* args, int count);
  void opRectangle(PdfObject* args, int count);
  void opClosePath(PdfObject* args, int count);
  void opEndPath(PdfObject* args, int count);
  void opStroke(PdfObject* args, int count);
  void opCloseStroke(PdfObject* args, int count);
  void opFill(PdfObject* args, int count);
  void opEOFill(PdfObject* args, int count);
  void opFillStroke(PdfObject* args, int count);
  void opEOFillStroke(PdfObject* args, int count);
  void opCloseFillStroke(PdfObject* args, int count);
  void opCloseEOFillStroke(PdfObject* args, int count);
  void opClip(PdfObject* args, int count);
  void opEOClip(PdfObject* args, int count);
  void opBeginIgnoreUndef(PdfObject* args, int count);
  void opEndIgnoreUndef(PdfObject* args, int count);
  void opBeginImage(PdfObject* args, int count);
  // Text state, positioning and showing, and the Type 3 glyph operators.
  void opBeginText(PdfObject* args, int count);
  void opEndText(PdfObject* args, int count);
  void opSetCharSpacing(PdfObject* args, int count);
  void opSetWordSpacing(PdfObject* args, int count);
  void opSetHorizScaling(PdfObject* args, int count);
  void opSetTextLeading(PdfObject* args, int count);
  void opSetFont(PdfObject* args, int count);
  void opSetTextRender(PdfObject* args, int count);
  void opSetTextRise(PdfObject* args, int count);
  void opTextMove(PdfObject* args, int count);
  void opTextMoveSet(PdfObject* args, int count);
  void opSetTextMatrix(PdfObject* args, int count);
  void opTextNextLine(PdfObject* args, int count);
  void opShowText(PdfObject* args, int count);
  void opMoveShowText(PdfObject* args, int count);
  void opMoveSetShowText(PdfObject* args, int count);
  void opShowSpaceText(PdfObject* args, int count);
  void opSetCharWidth(PdfObject* args, int count);
  void opSetCacheDevice(PdfObject* args, int count);
  // Marked content.
  void opBeginMarkedContent(PdfObject* args, int count);
  void opEndMarkedContent(PdfObject* args, int count);
  void opMarkPoint(PdfObject* args, int count);
  // XObjects, images, forms and inline images.
  void opXObject(PdfObject* args, int count);
  void opImageData(PdfObject* args, int count);
  void opEndImage(PdfObject* args, int count);
  void invokeXObject(const char* name);
  // reference is the XObject entry as written, null for an inline image.
  void paintImage(const PdfObject* reference, PdfStream* stream, bool inlineImg);
  // reference, when given, is the entry as written: it tells a form drawing itself.
  void paintForm(const PdfObject& form, const PdfObject* reference = nullptr);
  // Runs a form's content inside its box; backdrop may be null.
  void paintFormContent(const PdfObject& form, PdfDict* resources, const double* matrix,
                        const double* bbox, bool transparencyGroup, bool softMask,
                        ColorSpace* blendingSpace, bool isolated, bool knockout, bool alpha,
                        PdfFunction* transfer, const Color* backdrop);
  // The dictionary and data of the inline image after BI, as a decoded stream.
  std::unique_ptr<PdfStream> readInlineImage();
  void fillImageMaskWithPattern(const PdfObject* reference, PdfStream* stream, int width,
                                int height, bool invert, bool inlineImg);

  // Fills and strokes with a pattern colour space, and the shading operator.
  void fillWithPattern(bool evenOdd);
  void strokeWithPattern();
  void fillTextWithPattern();
  void fillWithTilingPattern(const TilingPattern* pattern, bool stroke, bool evenOdd, bool text);
  void fillWithShadingPattern(const ShadingPattern* pattern, bool stroke, bool evenOdd, bool text);
  void opShFill(PdfObject* args, int count);
  void paintShading(Shading* shading);

  // Shading fills by subdivision into flat-coloured shapes.
  void fillFunctionShading(FunctionShading* shading);
  void fillFunctionRect(const FunctionShading* shading, double x0, double y0, double x1, double y1,
                        const Color* corners, int depth);
  void fillAxialShading(AxialShading* shading);
  void fillRadialShading(RadialShading* shading);
  void fillGouraudTriangles(const TriangleMeshShading* shading);
  void fillGouraudTriangle(double x0, double y0, const Color& color0, double x1, double y1,
                           const Color& color1, double x2, double y2, const Color& color2,
                           int nComps, int depth);
  void fillPatchMesh(const PatchMeshShading* shading);
  void fillPatch(const MeshPatch& patch, int nComps, int depth);

  void showText(const ByteString* text);
  void countText(const ByteString* text);

 private:
  enum class Fill { kNone, kNonZero, kEvenOdd };
  void paintPath(bool closeFirst, Fill fill, bool stroke);
  void setDash(const PdfArray* array, double phase);
  void setDeviceColor(bool stroke, std::unique_ptr<ColorSpace> space, PdfObject* args, int count);
  void setColorSpace(bool stroke, PdfObject* args);
  void setColor(bool stroke, PdfObject* args, int count, const char* message);
  void clearPattern(bool stroke);
  // Installs the space and the colour, each followed by its notification.
  void installColor(bool stroke, std::unique_ptr<ColorSpace> space, const Color& color);
  // Sets the first count components of the current colour and notifies.
  void setComponentsOf(bool stroke, const PdfObject* args, int count);
  void setColorN(bool stroke, PdfObject* args, int count);
  void applyTransfer(const PdfObject& value);
  void applySoftMask(const PdfObject& value);
  void releaseOperands(PdfObject* args, int count);
  // Line start and current point to (x, y) in text space.
  void textMoveTo(double x, double y);
  // Tells the device about the font when it changed; false without a font.
  bool prepareShow(const char* noFontMessage);
  void showType3Glyphs(const ByteString* text, double riseX, double riseY);
  // False (nothing drawn) on any bad image parameter.
  bool paintImageChecked(const PdfObject* reference, PdfStream* stream, PdfDict* dict,
                         int streamBits, StreamColorMode streamMode, bool inlineImg);
  std::unique_ptr<ColorSpace> imageColorSpace(const PdfObject& value);
  bool readFormBoxAndMatrix(const PdfDict* dict, double* bbox, double* matrix);
  // The clip to a shading's bbox and its colour space as the fill space.
  void prepareShadingFill(const Shading* shading);
  // Paints one flat-coloured shape: the colour, the path already built, a fill.
  void fillShape(const Color& color);

  PdfDocument* document_;
  CrossRefResolver* xref_;
  PageDevice* device_;
  bool printOperators_ = false;
  ResourceScope* resources_ = nullptr;
  int64_t workCount_ = 0;
  int64_t pollWork_ = 0;  // since the run began; flushes do not reset it
  GraphicsState* state_;
  bool fontChanged_ = false;
  PendingClip pendingClip_ = kClipNone;
  int compatDepth_ = 0;
  int saveDepth_ = 0;
  int ignoredSaves_ = 0;
  std::array<double, 6> baseMatrix_;
  int formDepth_ = 0;
  bool contentVisible_ = true;
  std::vector<MarkedContentEntry> markedContent_;
  ObjectParser* parser_ = nullptr;
  int type3Depth_ = 0;
  int nestedType3Runs_ = 0;  // procedures run below the outermost Type 3 string
  int (*abortCheck_)(void*) = nullptr;
  void* abortData_ = nullptr;
  // The forms being drawn, by reference (number, generation) or by stream (-1, address).
  using FormKey = std::pair<int64_t, int64_t>;
  std::vector<FormKey> activeForms_;
  int64_t formRuns_ = 0;
  // Flat shapes the current shading may still paint.
  int64_t shadingShapesLeft_ = 0;
};

}  // namespace paxodor
