// Handlers of the graphics-state, colour and path operators, and the ExtGState keys.

#include <algorithm>
#include <cstdio>

#include "reader/content/content_interpreter.h"
#include "reader/content/special_color_space.h"
#include "reader/report_error.h"
#include "reader/tokenizer.h"

namespace paxodor {

namespace {

double num(const PdfObject& object) { return object.numValue(); }

// Names in scn/SCN colour positions leave their component as it was.
void setComponents(Color* color, const PdfObject* args, int count) {
  // At most kMaxColorComps components are written whatever count is; a component whose operand is
  // not a number keeps its earlier value.
  for (int i = 0; i < count && i < kMaxColorComps; ++i)
    if (args[i].isNum()) color->c[i] = doubleToColorComp(args[i].numValue());
}

// Opacity is held to [0, 1]: 1.7 becomes 1 and -0.2 becomes 0, while NaN fails the x >= 0 test and
// also becomes 0.
double clampOpacity(double x) { return x >= 0 ? std::min(x, 1.0) : 0.0; }

// Either name means resetting to no transfer, both for the ExtGState TR/TR2 entries and for a soft
// mask's TR.
bool isDefaultTransferName(const PdfObject& object) {
  return object.isName("Default") || object.isName("Identity");
}

}  // namespace

// ---- Graphics state ----

void ContentInterpreter::opSave(PdfObject*, int) {
  // Saves past kMaxSaveDepth are only counted in ignoredSaves_, and only the first of a run of
  // them is reported; nothing is pushed on the state or the device.
  if (saveDepth_ >= kMaxSaveDepth) {
    if (ignoredSaves_++ == 0)
      reportError(kErrSyntaxError, streamPosition(), "Too deeply nested saves in content stream");
    return;
  }
  saveState();
}

void ContentInterpreter::opRestore(PdfObject*, int) {
  // Restores use up the ignored saves first, so a Q matching an ignored q pops nothing, and the
  // pushes and pops reaching the device stay equal.
  if (ignoredSaves_ > 0) {
    --ignoredSaves_;
    return;
  }
  restoreState();
}

void ContentInterpreter::opConcat(PdfObject* args, int) {
  const double m[6] = {num(args[0]), num(args[1]), num(args[2]),
                       num(args[3]), num(args[4]), num(args[5])};
  state_->concatCtm(m[0], m[1], m[2], m[3], m[4], m[5]);
  fontChanged_ = true;
  device_->onMatrix(state_, m[0], m[1], m[2], m[3], m[4], m[5]);
}

void ContentInterpreter::opSetLineWidth(PdfObject* args, int) {
  state_->lineWidth = num(args[0]);
  device_->onLineWidth(state_);
}

void ContentInterpreter::opSetLineCap(PdfObject* args, int) {
  state_->lineCap = args[0].intValue();
  device_->onLineCap(state_);
}

void ContentInterpreter::opSetLineJoin(PdfObject* args, int) {
  state_->lineJoin = args[0].intValue();
  device_->onLineJoin(state_);
}

void ContentInterpreter::opSetMiterLimit(PdfObject* args, int) {
  state_->miterLimit = num(args[0]);
  device_->onMiterLimit(state_);
}

// Shared by the d operator and the ExtGState D entry; an element that is not a number becomes 0
// instead of being dropped, so the dash keeps its length.
void ContentInterpreter::setDash(const PdfArray* array, double phase) {
  std::vector<double> dash;
  dash.reserve(static_cast<size_t>(array->length()));
  for (int i = 0; i < array->length(); ++i) {
    PdfObject element;
    array->get(i, &element);
    dash.push_back(element.isNum() ? element.numValue() : 0.0);
  }
  state_->setLineDash(std::move(dash), phase);
  device_->onLineDash(state_);
}

void ContentInterpreter::opSetDash(PdfObject* args, int) { setDash(args[0].array(), num(args[1])); }

void ContentInterpreter::opSetRenderingIntent(PdfObject*, int) {}

void ContentInterpreter::opSetFlatness(PdfObject* args, int) {
  const double x = num(args[0]);
  // Beyond the int range the truncation would be undefined.
  state_->flatness = x >= INT32_MAX ? INT32_MAX : x > INT32_MIN ? static_cast<int>(x) : INT32_MIN;
  device_->onFlatness(state_);
}

void ContentInterpreter::opSetExtGState(PdfObject* args, int) { applyExtGState(args[0].name()); }

void ContentInterpreter::applyExtGState(const char* name) {
  PdfObject value;
  // An unknown name returns quietly here; the scope lookup gives the unknown-ExtGState report
  // itself.
  if (!resources_->findExtGState(name, &value)) return;
  if (!value.isDict()) {
    reportError(kErrSyntaxError, streamPosition(), "ExtGState '{0:s}' is wrong type", name);
    return;
  }
  if (printOperators_) {
    std::fputs("  gfx state dict: ", stdout);
    value.print(stdout);
    std::fputc('\n', stdout);
  }
  const PdfDict* dict = value.dict();
  PdfObject v;
  // Each key is read and applied on its own, and the device hears of each change right after it; a
  // key of the wrong kind is skipped with no report.
  if (dict->lookup("LW", &v)->isNum()) {
    state_->lineWidth = v.numValue();
    device_->onLineWidth(state_);
  }
  if (dict->lookup("LC", &v)->isInt()) {
    state_->lineCap = v.intValue();
    device_->onLineCap(state_);
  }
  if (dict->lookup("LJ", &v)->isInt()) {
    state_->lineJoin = v.intValue();
    device_->onLineJoin(state_);
  }
  if (dict->lookup("ML", &v)->isNum()) {
    state_->miterLimit = v.numValue();
    device_->onMiterLimit(state_);
  }
  // D must be a two-element array of a dash array and a numeric phase; any other shape leaves the
  // dash unchanged.
  if (dict->lookup("D", &v)->isArray() && v.array()->length() == 2) {
    PdfObject dash, phase;
    v.array()->get(0, &dash);
    v.array()->get(1, &phase);
    if (dash.isArray() && phase.isNum()) setDash(dash.array(), phase.numValue());
  }
  // FL goes through opSetFlatness with a one-operand list, so it is clamped to the int range the
  // same way as the i operator.
  if (dict->lookup("FL", &v)->isNum()) {
    PdfObject arg;
    arg.setReal(v.numValue());
    opSetFlatness(&arg, 1);
  }
  // An absent BM is ignored, but one that parseBlendMode rejects is reported and leaves the blend
  // mode unchanged.
  if (!dict->lookup("BM", &v)->isNull()) {
    int mode;
    if (GraphicsState::parseBlendMode(v, &mode)) {
      state_->blendMode = mode;
      device_->onBlendMode(state_);
    } else {
      reportError(kErrSyntaxError, streamPosition(), "Invalid blend mode in ExtGState");
    }
  }
  if (dict->lookup("ca", &v)->isNum()) {
    state_->fillOpacity = clampOpacity(v.numValue());
    device_->onFillAlpha(state_);
  }
  if (dict->lookup("CA", &v)->isNum()) {
    state_->strokeOpacity = clampOpacity(v.numValue());
    device_->onStrokeAlpha(state_);
  }
  // op is looked up before OP because OP also sets the fill overprint when op is absent; with both
  // present, each side keeps its own value.
  const bool haveFillOverprint = dict->lookup("op", &v)->isBool();
  if (haveFillOverprint) {
    state_->fillOverprint = v.boolValue();
    device_->onFillOverprint(state_);
  }
  if (dict->lookup("OP", &v)->isBool()) {
    state_->strokeOverprint = v.boolValue();
    device_->onStrokeOverprint(state_);
    if (!haveFillOverprint) {
      state_->fillOverprint = v.boolValue();
      device_->onFillOverprint(state_);
    }
  }
  if (dict->lookup("OPM", &v)->isInt()) {
    state_->overprintMode = v.intValue();
    device_->onOverprintMode(state_);
  }
  if (dict->lookup("SA", &v)->isBool()) {
    state_->strokeAdjust = v.boolValue();
    device_->onStrokeAdjust(state_);
  }
  // TR2 wins over TR; when TR2 is absent, the TR lookup overwrites v, and when both are absent v
  // stays null and applyTransfer does nothing.
  if (dict->lookup("TR2", &v)->isNull()) dict->lookup("TR", &v);
  applyTransfer(v);
  // The SMask lookup reuses v; a missing entry gives null, which applySoftMask ignores.
  dict->lookup("SMask", &v);
  applySoftMask(v);
}

// A transfer entry becomes up to four functions: Default or Identity clears all four, a single
// function goes in slot 0, and a four-element array fills every slot. If any function fails to
// parse, the state is left as it was with no report; any other shape, including an array of
// another length, is reported.
void ContentInterpreter::applyTransfer(const PdfObject& value) {
  std::array<std::unique_ptr<PdfFunction>, 4> functions;
  if (value.isNull()) return;
  if (isDefaultTransferName(value)) {
    state_->setTransfer(std::move(functions));
    device_->onTransfer(state_);
  } else if (value.isName() || value.isDict() || value.isStream()) {
    functions[0] = PdfFunction::parse(&value, 0);
    if (!functions[0]) return;
    state_->setTransfer(std::move(functions));
    device_->onTransfer(state_);
  } else if (value.isArray() && value.array()->length() == 4) {
    for (int i = 0; i < 4; ++i) {
      PdfObject element;
      value.array()->get(i, &element);
      functions[i] = PdfFunction::parse(&element, 0);
      if (!functions[i]) return;
    }
    state_->setTransfer(std::move(functions));
    device_->onTransfer(state_);
  } else {
    reportError(kErrSyntaxError, streamPosition(), "Invalid transfer function in ExtGState");
  }
}

// None removes the soft mask; any other name, and any value that is not a dictionary, is reported
// and changes nothing.
void ContentInterpreter::applySoftMask(const PdfObject& value) {
  if (value.isNull()) return;
  if (value.isName()) {
    if (value.isName("None"))
      device_->removeSoftMask(state_);
    else
      reportError(kErrSyntaxError, streamPosition(), "Invalid soft mask in ExtGState");
    return;
  }
  if (!value.isDict()) {
    reportError(kErrSyntaxError, streamPosition(), "Invalid soft mask in ExtGState");
    return;
  }
  const PdfDict* dict = value.dict();
  PdfObject v;
  // Any S other than Alpha, a missing one included, makes alpha false.
  const bool alpha = dict->lookup("S", &v)->isName("Alpha");
  std::unique_ptr<PdfFunction> transfer;
  // The mask's TR must parse as a function with one input and one output; otherwise it is reported
  // and dropped, and the mask is still applied without a transfer.
  if (!dict->lookup("TR", &v)->isNull() && !isDefaultTransferName(v)) {
    transfer = PdfFunction::parse(&v, 0);
    if (!transfer || transfer->inputCount() != 1 || transfer->outputCount() != 1) {
      reportError(kErrSyntaxError, streamPosition(),
                  "Invalid transfer function in soft mask in ExtGState");
      transfer.reset();
    }
  }
  Color backdrop;
  const bool haveBackdrop = dict->lookup("BC", &v)->isArray();
  // BC entries fill the backdrop in order, up to kMaxColorComps; an entry that is not a number
  // keeps its default value.
  if (haveBackdrop) {
    for (int i = 0; i < kMaxColorComps && i < v.array()->length(); ++i) {
      PdfObject element;
      if (v.array()->get(i, &element)->isNum())
        backdrop.c[i] = doubleToColorComp(element.numValue());
    }
  }
  PdfObject group;
  dict->lookup("G", &group);
  PdfObject groupDict;
  // G must be a stream whose dictionary holds a Group dictionary; without one the whole mask is
  // reported and skipped.
  if (group.isStream() && group.stream()->dictionary())
    group.stream()->dictionary()->lookup("Group", &groupDict);
  if (!groupDict.isDict()) {
    reportError(kErrSyntaxError, streamPosition(),
                "Invalid soft mask in ExtGState - missing group");
    return;
  }
  std::unique_ptr<ColorSpace> space;
  if (!groupDict.dict()->lookup("CS", &v)->isNull()) space = ColorSpace::parse(&v, 0);
  const bool isolated = groupDict.dict()->lookup("I", &v)->isBool() && v.boolValue();
  const bool knockout = groupDict.dict()->lookup("K", &v)->isBool() && v.boolValue();
  // A mask that is not Alpha and has no BC takes its backdrop from the group colour space's
  // default colour; with no usable CS the default-constructed Color is passed.
  if (!alpha && !haveBackdrop && space) space->defaultColor(&backdrop);
  applySoftMaskGroup(group, alpha, std::move(space), isolated, knockout, transfer.get(), backdrop);
}

// ---- Colour ----

void ContentInterpreter::clearPattern(bool stroke) {
  if (stroke)
    state_->setStrokePattern(nullptr);
  else
    state_->setFillPattern(nullptr);
}

// The space is installed before the colour and the device is told after each, so the colour
// callback already sees the new space.
void ContentInterpreter::installColor(bool stroke, std::unique_ptr<ColorSpace> space,
                                      const Color& color) {
  if (stroke) {
    state_->setStrokeColorSpace(std::move(space));
    device_->onStrokeColorSpace(state_);
    state_->strokeColor = color;
    device_->onStrokeColor(state_);
  } else {
    state_->setFillColorSpace(std::move(space));
    device_->onFillColorSpace(state_);
    state_->fillColor = color;
    device_->onFillColor(state_);
  }
}

// Writes new components into one side's current colour without touching its space, then tells the
// device.
void ContentInterpreter::setComponentsOf(bool stroke, const PdfObject* args, int count) {
  setComponents(stroke ? &state_->strokeColor : &state_->fillColor, args, count);
  if (stroke)
    device_->onStrokeColor(state_);
  else
    device_->onFillColor(state_);
}

// Used by g/G, rg/RG and k/K: the colour is built from the operands alone, the side's pattern is
// dropped, and the device space and colour are installed together.
void ContentInterpreter::setDeviceColor(bool stroke, std::unique_ptr<ColorSpace> space,
                                        PdfObject* args, int count) {
  Color color;
  setComponents(&color, args, count);
  clearPattern(stroke);
  installColor(stroke, std::move(space), color);
}

void ContentInterpreter::opSetFillGray(PdfObject* args, int count) {
  setDeviceColor(false, std::make_unique<DeviceGrayColorSpace>(), args, count);
}
void ContentInterpreter::opSetStrokeGray(PdfObject* args, int count) {
  setDeviceColor(true, std::make_unique<DeviceGrayColorSpace>(), args, count);
}
void ContentInterpreter::opSetFillRgb(PdfObject* args, int count) {
  setDeviceColor(false, std::make_unique<DeviceRgbColorSpace>(), args, count);
}
void ContentInterpreter::opSetStrokeRgb(PdfObject* args, int count) {
  setDeviceColor(true, std::make_unique<DeviceRgbColorSpace>(), args, count);
}
void ContentInterpreter::opSetFillCmyk(PdfObject* args, int count) {
  setDeviceColor(false, std::make_unique<DeviceCmykColorSpace>(), args, count);
}
void ContentInterpreter::opSetStrokeCmyk(PdfObject* args, int count) {
  setDeviceColor(true, std::make_unique<DeviceCmykColorSpace>(), args, count);
}

void ContentInterpreter::setColorSpace(bool stroke, PdfObject* args) {
  // The pattern is dropped before parsing, so it is gone even when the new space fails.
  clearPattern(stroke);
  PdfObject resource;
  // A name found in the ColorSpace resources is parsed from there; otherwise the operand itself is
  // parsed, which covers names such as /DeviceRGB. A failed parse is reported, and the previous
  // space and colour stay.
  resources_->findColorSpace(args[0].name(), &resource);
  std::unique_ptr<ColorSpace> space =
      ColorSpace::parse(resource.isNull() ? &args[0] : &resource, 0);
  if (!space) {
    reportError(kErrSyntaxError, streamPosition(),
                stroke ? "Bad color space (stroke)" : "Bad color space (fill)");
    return;
  }
  Color color;
  // A new space starts at its own default colour.
  space->defaultColor(&color);
  installColor(stroke, std::move(space), color);
}

void ContentInterpreter::opSetFillColorSpace(PdfObject* args, int) { setColorSpace(false, args); }
void ContentInterpreter::opSetStrokeColorSpace(PdfObject* args, int) { setColorSpace(true, args); }

void ContentInterpreter::setColor(bool stroke, PdfObject* args, int count, const char* message) {
  const ColorSpace* space = stroke ? state_->strokeColorSpace.get() : state_->fillColorSpace.get();
  // The operand count must equal the component count of the side's current space; sc with no
  // operands, or a side with no space, gives the message and changes nothing.
  if (!space || count != space->componentCount()) {
    reportError(kErrSyntaxError, streamPosition(), message);
    return;
  }
  clearPattern(stroke);
  setComponentsOf(stroke, args, count);
}

void ContentInterpreter::opSetFillColor(PdfObject* args, int count) {
  setColor(false, args, count, "Incorrect number of arguments in 'sc' command");
}
void ContentInterpreter::opSetStrokeColor(PdfObject* args, int count) {
  setColor(true, args, count, "Incorrect number of arguments in 'SC' command");
}

// For a space that is not a pattern space, scn behaves as sc and reports with its own message. In
// a pattern space the last operand is the pattern name, and any operands before it are components
// of the underlying space.
void ContentInterpreter::setColorN(bool stroke, PdfObject* args, int count) {
  const ColorSpace* space = stroke ? state_->strokeColorSpace.get() : state_->fillColorSpace.get();
  const char* message = stroke ? "Incorrect number of arguments in 'SCN' command"
                               : "Incorrect number of arguments in 'scn' command";
  if (!space || space->family() != kFamilyPattern) {
    setColor(stroke, args, count, message);
    return;
  }
  if (count == 0) return;
  if (count > 1) {
    // The cast rests on the family check above.
    const ColorSpace* under = static_cast<const PatternColorSpace*>(space)->under();
    // Under DeviceGray, "0.5 /P1 scn" has count 2, so one component is needed and 0.5 is written;
    // "0.5 0.5 /P1 scn" is reported and sets nothing.
    if (!under || under->componentCount() != count - 1) {
      reportError(kErrSyntaxError, streamPosition(), message);
      return;
    }
    setComponentsOf(stroke, args, count - 1);
  }
  // A name that names no usable pattern leaves the old one.
  if (args[count - 1].isName()) {
    PdfObject object;
    if (!resources_->findPatternObject(args[count - 1].name(), &object)) return;
    // A pattern object that fails to parse also leaves the previous pattern; any components
    // written above stay either way.
    if (std::unique_ptr<Pattern> pattern = Pattern::parse(&object)) {
      if (stroke) {
        state_->setStrokePattern(std::move(pattern));
      } else {
        state_->setFillPattern(std::move(pattern));
      }
    }
  }
}

void ContentInterpreter::opSetFillColorN(PdfObject* args, int count) {
  setColorN(false, args, count);
}
void ContentInterpreter::opSetStrokeColorN(PdfObject* args, int count) {
  setColorN(true, args, count);
}

// ---- Path construction ----

void ContentInterpreter::opMoveTo(PdfObject* args, int) {
  state_->moveTo(num(args[0]), num(args[1]));
}

void ContentInterpreter::opLineTo(PdfObject* args, int) {
  // Lines, curves and closepath need a current point; without one the operator is reported and the
  // path is unchanged.
  if (!state_->hasCurrentPoint()) {
    reportError(kErrSyntaxError, streamPosition(), "No current point in lineto");
    return;
  }
  state_->lineTo(num(args[0]), num(args[1]));
}

void ContentInterpreter::opCurveTo(PdfObject* args, int) {
  if (!state_->hasCurrentPoint()) {
    reportError(kErrSyntaxError, streamPosition(), "No current point in curveto");
    return;
  }
  state_->curveTo(num(args[0]), num(args[1]), num(args[2]), num(args[3]), num(args[4]),
                  num(args[5]));
}

void ContentInterpreter::opCurveTo1(PdfObject* args, int) {
  if (!state_->hasCurrentPoint()) {
    reportError(kErrSyntaxError, streamPosition(), "No current point in curveto1");
    return;
  }
  // For v the first control point is the current point.
  state_->curveTo(state_->curX, state_->curY, num(args[0]), num(args[1]), num(args[2]),
                  num(args[3]));
}

void ContentInterpreter::opCurveTo2(PdfObject* args, int) {
  if (!state_->hasCurrentPoint()) {
    reportError(kErrSyntaxError, streamPosition(), "No current point in curveto2");
    return;
  }
  const double x3 = num(args[2]), y3 = num(args[3]);
  // For y the second control point coincides with the end point.
  state_->curveTo(num(args[0]), num(args[1]), x3, y3, x3, y3);
}

// re needs no current point: it starts a new closed subpath at (x, y) through (x+w, y), (x+w, y+h)
// and (x, y+h), counter-clockwise for positive w and h.
void ContentInterpreter::opRectangle(PdfObject* args, int) {
  const double x = num(args[0]), y = num(args[1]), w = num(args[2]), h = num(args[3]);
  state_->moveTo(x, y);
  state_->lineTo(x + w, y);
  state_->lineTo(x + w, y + h);
  state_->lineTo(x, y + h);
  state_->closePath();
}

void ContentInterpreter::opClosePath(PdfObject*, int) {
  if (!state_->hasCurrentPoint()) {
    reportError(kErrSyntaxError, streamPosition(), "No current point in closepath");
    return;
  }
  state_->closePath();
}

// ---- Painting and clipping ----

void ContentInterpreter::paintPath(bool closeFirst, Fill fill, bool stroke) {
  // With no current point the painting operator returns before finishPathOp, leaving pendingClip_
  // and the path as they were.
  if (!state_->hasCurrentPoint()) return;
  // With a current point but no path nothing is painted, yet finishPathOp still applies any
  // pending clip and clears.
  if (state_->hasPath()) {
    if (closeFirst) state_->closePath();
    // In hidden optional content only painting is skipped; the path is still closed, clipped and
    // cleared, so a clip inside a hidden section takes effect.
    if (contentVisible_) {
      if (fill != Fill::kNone) {
        // A pattern fill space sends the fill, with its winding rule, to fillWithPattern instead
        // of the device.
        if (state_->fillColorSpace && state_->fillColorSpace->family() == kFamilyPattern)
          fillWithPattern(fill == Fill::kEvenOdd);
        else if (fill == Fill::kEvenOdd)
          device_->fillPathEvenOdd(state_);
        else
          device_->fillPath(state_);
      }
      // An operator that both fills and strokes gives the device the fill first.
      if (stroke) {
        if (state_->strokeColorSpace && state_->strokeColorSpace->family() == kFamilyPattern)
          strokeWithPattern();
        else
          device_->strokePath(state_);
      }
    }
  }
  finishPathOp();
}

// A W or W* clip applies after painting, to the same path, and only when there is a current point;
// pendingClip_ is reset and the path cleared either way.
void ContentInterpreter::finishPathOp() {
  if (state_->hasCurrentPoint() && pendingClip_ != kClipNone) {
    state_->clip();
    if (pendingClip_ == kClipNonZero)
      device_->clipPath(state_);
    else
      device_->clipPathEvenOdd(state_);
  }
  pendingClip_ = kClipNone;
  state_->clearPath();
}

void ContentInterpreter::opEndPath(PdfObject*, int) { finishPathOp(); }
void ContentInterpreter::opStroke(PdfObject*, int) { paintPath(false, Fill::kNone, true); }
void ContentInterpreter::opCloseStroke(PdfObject*, int) { paintPath(true, Fill::kNone, true); }
void ContentInterpreter::opFill(PdfObject*, int) { paintPath(false, Fill::kNonZero, false); }
void ContentInterpreter::opEOFill(PdfObject*, int) { paintPath(false, Fill::kEvenOdd, false); }
void ContentInterpreter::opFillStroke(PdfObject*, int) { paintPath(false, Fill::kNonZero, true); }
void ContentInterpreter::opEOFillStroke(PdfObject*, int) { paintPath(false, Fill::kEvenOdd, true); }
void ContentInterpreter::opCloseFillStroke(PdfObject*, int) {
  paintPath(true, Fill::kNonZero, true);
}
void ContentInterpreter::opCloseEOFillStroke(PdfObject*, int) {
  paintPath(true, Fill::kEvenOdd, true);
}
// W and W* only record the rule; the next painting operator or n applies it.
void ContentInterpreter::opClip(PdfObject*, int) { pendingClip_ = kClipNonZero; }
void ContentInterpreter::opEOClip(PdfObject*, int) { pendingClip_ = kClipEvenOdd; }

// ---- Operators of the later handlers ----

void ContentInterpreter::opBeginIgnoreUndef(PdfObject*, int) { ++compatDepth_; }

void ContentInterpreter::opEndIgnoreUndef(PdfObject*, int) {
  // An unmatched EX is ignored instead of driving the depth negative, so "EX foo BX bar" still
  // reports foo but not bar.
  if (compatDepth_ > 0) --compatDepth_;
}

}  // namespace paxodor
