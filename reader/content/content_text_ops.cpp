// Handlers of the text operators: text state, positioning, the show operators and the
// Type 3 glyph operators, and the drawing of one shown string.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "reader/content/content_interpreter.h"
#include "reader/content/simple_font.h"
#include "reader/report_error.h"

namespace paxodor {

namespace {

double num(const PdfObject& object) { return object.numValue(); }

// Size of CharInfo::unicode; nextChar clamps the count the font reports to it, so every loop over
// the unicode values stays inside the array.
constexpr int kMaxUnicodePerChar = 8;
// A Type 3 glyph may show text in a Type 3 font again. Deeper or more nested glyphs than
// these are not drawn, so that a glyph showing itself ends soon.
constexpr int kMaxType3Depth = 4;
// Counts glyph procedures run below the top level during one top-level show; showType3Glyphs
// resets it when type3Depth_ is 0, so each top-level string gets a fresh allowance.
constexpr int kMaxNestedType3Runs = 10000;

// One decoded character: its byte length, code, unicode values, and its advance (wx, wy) and
// origin offset (ox, oy) in units that callers multiply by the font size.
struct CharInfo {
  int bytes;
  uint32_t code;
  uint32_t unicode[kMaxUnicodePerChar];
  int unicodeCount;
  double wx, wy, ox, oy;
};

// Decodes the next character; always takes at least one byte, so that every loop over a
// string ends.
void nextChar(PdfFont* font, const uint8_t* p, int left, CharInfo* c) {
  // The font may report zero bytes or more bytes than remain, so the result is clamped afterwards.
  c->bytes = font->nextChar(p, left, c->code, c->unicode, kMaxUnicodePerChar, c->unicodeCount,
                            c->wx, c->wy, c->ox, c->oy);
  // For example, a return of 0 with 3 bytes left becomes 1, and a return of 4 with 2 bytes left
  // becomes 2, so p never passes the string's end.
  c->bytes = std::clamp(c->bytes, 1, left);
  c->unicodeCount = std::clamp(c->unicodeCount, 0, kMaxUnicodePerChar);
}

// The text-space advance of one character.
void advance(const GraphicsState* s, const CharInfo& c, bool space, bool vertical, double* dx,
             double* dy) {
  // Tc always applies; Tw applies only when the caller has found the one-byte code 32. Horizontal:
  // (w*size + extra)*scaling, so Helvetica A at size 10 with Tc 1 and Tz 50 gives (6.67+1)*0.5 =
  // 3.835. Vertical: the spacing goes to dy and horizontal scaling is not applied.
  const double extra = s->charSpacing + (space ? s->wordSpacing : 0);
  if (vertical) {
    *dx = c.wx * s->fontSize;
    *dy = c.wy * s->fontSize + extra;
  } else {
    *dx = (c.wx * s->fontSize + extra) * s->horizScaling;
    *dy = c.wy * s->fontSize;
  }
}

// Applies only the linear part of the text matrix, because the inputs are displacements and not
// points. With Tm [0 1 -1 0 ...], an advance of (6.67, 0) becomes (0, 6.67).
void throughTextMatrix(const GraphicsState* s, double dx, double dy, double* tdx, double* tdy) {
  const auto& tm = s->textMatrix;
  *tdx = dx * tm[0] + dy * tm[2];
  *tdy = dx * tm[1] + dy * tm[3];
}

// Hidden content only counts its characters.
void showOrCount(ContentInterpreter* interpreter, const ByteString* text) {
  // Hidden content neither paints nor moves the text position; it only passes the byte count on.
  if (!interpreter->contentVisible()) {
    interpreter->countText(text);
    return;
  }
  // The begin/end pair brackets the whole string, so a device sees one show operation however many
  // glyphs follow.
  PageDevice* device = interpreter->device();
  device->beginShowOp(interpreter->state());
  interpreter->showText(text);
  device->endShowOp(interpreter->state());
}

}  // namespace

// ---- Fonts of the resource scopes ----

const FontDict* ResourceScope::fonts(CrossRefResolver* xref) const {
  // The flag is set before building, so a missing or non-dictionary font entry is resolved only
  // once and later calls return null straight away.
  if (fontsBuilt_) return fonts_.get();
  fontsBuilt_ = true;
  // An indirect /Font entry is resolved and its reference is passed to FontDict with the
  // dictionary. A direct dictionary is passed with nullptr.
  if (fontEntry_.isRef()) {
    PdfObject dict;
    fontEntry_.resolve(xref, &dict, 0);
    if (dict.isDict()) {
      const PdfFontRef ref{fontEntry_.refNumber(), fontEntry_.refGeneration()};
      fonts_ = std::make_unique<FontDict>(xref, &ref, dict.dict());
    }
  } else if (fontEntry_.isDict()) {
    fonts_ = std::make_unique<FontDict>(xref, nullptr, fontEntry_.dict());
  }
  return fonts_.get();
}

PdfFont* ResourceScope::findFont(CrossRefResolver* xref, const char* name) const {
  // Walks from the innermost scope out through the parents, and the first dictionary that has the
  // name wins. This lets glyph or form resources shadow page fonts of the same tag.
  for (const ResourceScope* scope = this; scope; scope = scope->parent_) {
    const FontDict* dict = scope->fonts(xref);
    if (PdfFont* font = dict ? dict->lookup(name) : nullptr) return font;
  }
  // Reported only after every scope has failed.
  reportError(kErrSyntaxError, -1, "Unknown font tag '{0:s}'", name);
  return nullptr;
}

// ---- Text objects and text state ----

void ContentInterpreter::textMoveTo(double x, double y) {
  // lineX/lineY keep the line start in text space, which Td and T* move from. curX/curY are that
  // point through the full text matrix, translation included. For example, Tm 2 0 0 3 100 200
  // followed by 10 10 Td gives (120, 230).
  GraphicsState* s = state_;
  s->lineX = x;
  s->lineY = y;
  const auto& tm = s->textMatrix;
  s->curX = x * tm[0] + y * tm[2] + tm[4];
  s->curY = x * tm[1] + y * tm[3] + tm[5];
}

// BT resets the matrix but not the font, so fontChanged_ makes the next show tell the device about
// the font again.
void ContentInterpreter::opBeginText(PdfObject*, int) {
  state_->textMatrix = {1, 0, 0, 1, 0, 0};
  textMoveTo(0, 0);
  device_->onTextMatrix(state_);
  device_->onTextPosition(state_);
  fontChanged_ = true;
}

// ET restores nothing. Only the device is told, and an unbalanced ET is harmless.
void ContentInterpreter::opEndText(PdfObject*, int) { device_->closeTextObject(state_); }

void ContentInterpreter::opSetCharSpacing(PdfObject* args, int) {
  state_->charSpacing = num(args[0]);
  device_->onCharSpacing(state_);
}

void ContentInterpreter::opSetWordSpacing(PdfObject* args, int) {
  state_->wordSpacing = num(args[0]);
  device_->onWordSpacing(state_);
}

// The operand is a percentage: 50 becomes 0.5. The font flag is set so the device hears of the new
// scaling with the next onFont.
void ContentInterpreter::opSetHorizScaling(PdfObject* args, int) {
  state_->horizScaling = num(args[0]) * 0.01;
  device_->onHorizScale(state_);
  fontChanged_ = true;
}

// Leading only matters to T*, ' and ", so no device call is made.
void ContentInterpreter::opSetTextLeading(PdfObject* args, int) { state_->leading = num(args[0]); }

void ContentInterpreter::opSetFont(PdfObject* args, int) {
  PdfFont* font = resources_->findFont(xref_, args[0].name());
  // An unknown tag keeps the previous font and size; findFont has already reported it.
  if (!font) return;
  if (printOperators_) {
    std::printf("  font: tag=%s name='%s' %g\n", font->tag().text(),
                font->name() ? font->name()->text() : "???", num(args[1]));
    std::fflush(stdout);
  }
  state_->font = font;
  state_->fontSize = num(args[1]);
  // The device is not told here; prepareShow tells it once before the next string, however many
  // Tf, Tz or Tm come first.
  fontChanged_ = true;
}

void ContentInterpreter::opSetTextRender(PdfObject* args, int) {
  // The mode is not range-checked here; showText reads only its low bits.
  state_->renderMode = args[0].intValue();
  device_->onRenderMode(state_);
}

void ContentInterpreter::opSetTextRise(PdfObject* args, int) {
  state_->rise = num(args[0]);
  device_->onRise(state_);
}

void ContentInterpreter::opTextMove(PdfObject* args, int) {
  // Td is relative to the line start, not to the current position reached by earlier shows.
  textMoveTo(state_->lineX + num(args[0]), state_->lineY + num(args[1]));
  device_->onTextPosition(state_);
}

void ContentInterpreter::opTextMoveSet(PdfObject* args, int) {
  // TD sets the leading to minus ty, so 5 -14 TD leaves a leading of 14, then moves as Td.
  state_->leading = -num(args[1]);
  opTextMove(args, 2);
}

void ContentInterpreter::opSetTextMatrix(PdfObject* args, int) {
  // Tm replaces the matrix rather than concatenating with it, and puts both the line start and the
  // current point at its origin.
  for (int i = 0; i < 6; ++i) state_->textMatrix[static_cast<size_t>(i)] = num(args[i]);
  textMoveTo(0, 0);
  device_->onTextMatrix(state_);
  device_->onTextPosition(state_);
  fontChanged_ = true;
}

void ContentInterpreter::opTextNextLine(PdfObject*, int) {
  // Moves down by the leading in text space, starting from the line start.
  textMoveTo(state_->lineX, state_->lineY - state_->leading);
  device_->onTextPosition(state_);
}

// ---- Show operators ----

bool ContentInterpreter::prepareShow(const char* noFontMessage) {
  // Without a font, nothing is moved or shown; the caller-specific message lets each operator be
  // told apart in reports.
  if (!state_->font) {
    reportError(kErrSyntaxError, streamPosition(), noFontMessage);
    return false;
  }
  // This is the only place onFont is sent, so a run of font changes between strings costs one
  // device call.
  if (fontChanged_) {
    device_->onFont(state_);
    fontChanged_ = false;
  }
  return true;
}

void ContentInterpreter::countText(const ByteString* text) {
  // The length is in bytes, not decoded characters.
  if (device_->wantsCharCount()) device_->addCharCount(text->length());
}

void ContentInterpreter::opShowText(PdfObject* args, int) {
  if (!prepareShow("No font in show")) return;
  showOrCount(this, args[0].string());
}

void ContentInterpreter::opMoveShowText(PdfObject* args, int) {
  // The font check comes before the move, so a failed ' leaves the position unchanged.
  if (!prepareShow("No font in move/show")) return;
  opTextNextLine(nullptr, 0);
  showOrCount(this, args[0].string());
}

void ContentInterpreter::opMoveSetShowText(PdfObject* args, int) {
  if (!prepareShow("No font in move/set/show")) return;
  // The " operator's first operand is the word spacing and its second is the character spacing.
  state_->wordSpacing = num(args[0]);
  state_->charSpacing = num(args[1]);
  // This repeats T* inline so the device hears Tw, Tc and the new position in that order before
  // the show.
  textMoveTo(state_->lineX, state_->lineY - state_->leading);
  device_->onWordSpacing(state_);
  device_->onCharSpacing(state_);
  device_->onTextPosition(state_);
  showOrCount(this, args[2].string());
}

void ContentInterpreter::opShowSpaceText(PdfObject* args, int) {
  if (!prepareShow("No font in show/space")) return;
  const PdfArray* array = args[0].array();
  // Hidden TJ counts only the string elements and skips the numbers and the position updates.
  if (!contentVisible_) {
    for (int i = 0; i < array->length(); ++i) {
      PdfObject element;
      array->get(i, &element);
      if (element.isString()) countText(element.string());
    }
    return;
  }
  device_->beginShowOp(state_);
  const bool vertical = state_->font->writingMode() != 0;
  for (int i = 0; i < array->length(); ++i) {
    PdfObject element;
    array->get(i, &element);
    if (element.isNum()) {
      const double n = element.numValue();
      // The number is in thousandths of text-space units and moves against the writing direction.
      // Horizontally, 1000 at size 10 with Tz 50 moves -5, and a doubling text matrix makes that
      // -10.
      if (vertical)
        state_->textShift(0, n * state_->fontSize * -0.001);
      else
        state_->textShift(n * (state_->horizScaling * state_->fontSize) * -0.001, 0);
      // The device gets the raw number after the position has already moved.
      device_->onTextAdjust(state_, n);
    } else if (element.isString()) {
      showText(element.string());
    } else {
      // A bad element is reported but the loop goes on, so the closing endShowOp is still sent
      // once.
      reportError(kErrSyntaxError, streamPosition(),
                  "Element of show/space array must be number or string");
    }
  }
  device_->endShowOp(state_);
}

void ContentInterpreter::opSetCharWidth(PdfObject* args, int) {
  // d0/d1 in a glyph procedure go only to the device; the interpreter keeps no Type 3 width
  // itself.
  device_->setType3Width(state_, num(args[0]), num(args[1]));
}

void ContentInterpreter::opSetCacheDevice(PdfObject* args, int) {
  device_->setType3WidthAndBox(state_, num(args[0]), num(args[1]), num(args[2]), num(args[3]),
                               num(args[4]), num(args[5]));
}

// ---- One shown string ----

void ContentInterpreter::showText(const ByteString* text) {
  PdfFont* font = state_->font;
  const bool vertical = font->writingMode() != 0;
  const bool glyphCalls = device_->wantsGlyphCalls();
  // When the device wants glyph calls, every string is wrapped in a glyph run, the Type 3
  // procedure path included.
  if (glyphCalls) device_->beginGlyphRun(state_, text);

  // Pattern-filled text becomes a clip that the pattern fills afterwards.
  const bool patternText = (state_->renderMode & 1) == 0 && state_->fillColorSpace &&
                           state_->fillColorSpace->family() == kFamilyPattern;
  // Fill modes 0, 2, 4 and 6 become clip modes inside a saved state. Modes 2 and 6 also stroke, so
  // they become 5 (stroke and clip); 0 and 4 become 7 (clip only).
  if (patternText) {
    saveState();
    state_->renderMode = (state_->renderMode & 2) ? 5 : 7;
    device_->onRenderMode(state_);
  }

  // The rise moves along the text matrix's y column. It offsets where glyphs are drawn but never
  // curX/curY; x0/y0 mark the string's start for the clip box.
  const double riseX = state_->rise * state_->textMatrix[2];
  const double riseY = state_->rise * state_->textMatrix[3];
  const double x0 = state_->curX + riseX, y0 = state_->curY + riseY;
  const uint8_t* p = text->bytes();
  int left = text->length();

  // Only simple Type 3 fonts run their procedures, and only for a device that asks. All other text
  // goes glyph by glyph or as one string.
  if (font->kind() == kFontType3 && !font->isCid() && device_->wantsType3Procedures()) {
    showType3Glyphs(text, riseX, riseY);
  } else if (glyphCalls) {
    CharInfo c;
    while (left > 0) {
      nextChar(font, p, left, &c);
      double dx, dy, tdx, tdy, ox, oy;
      // Only the one-byte code 32 gets word spacing, so a two-byte code that contains byte 32 does
      // not.
      advance(state_, c, c.bytes == 1 && *p == ' ', vertical, &dx, &dy);
      throughTextMatrix(state_, dx, dy, &tdx, &tdy);
      // The origin offset (nonzero for vertical fonts) goes through the text matrix like the
      // advance, but is only reported; the position does not move by it.
      throughTextMatrix(state_, c.ox * state_->fontSize, c.oy * state_->fontSize, &ox, &oy);
      device_->paintGlyph(state_, state_->curX + riseX, state_->curY + riseY, tdx, tdy, ox, oy,
                          c.code, c.bytes, c.unicode, c.unicodeCount);
      // Each glyph's advance is applied before the next is decoded, so paintGlyph always receives
      // that glyph's own start.
      state_->shift(tdx, tdy);
      p += c.bytes;
      left -= c.bytes;
    }
  } else {
    // Without glyph calls, the widths, characters and spaces are summed and the device paints the
    // string at its start, then the position moves once. For (A B) with Tc 1, Tw 2 and Tz 50: (3*1
    // + 2 + 10*1.612)*0.5 = 10.56.
    double wx = 0, wy = 0;
    int chars = 0, spaces = 0;
    CharInfo c;
    while (left > 0) {
      nextChar(font, p, left, &c);
      wx += c.wx;
      wy += c.wy;
      ++chars;
      if (c.bytes == 1 && *p == ' ') ++spaces;
      p += c.bytes;
      left -= c.bytes;
    }
    const double extra = state_->wordSpacing * spaces + state_->charSpacing * chars;
    double dx, dy, tdx, tdy;
    if (vertical) {
      dx = state_->fontSize * wx;
      dy = extra + state_->fontSize * wy;
    } else {
      dx = (extra + state_->fontSize * wx) * state_->horizScaling;
      dy = state_->fontSize * wy;
    }
    throughTextMatrix(state_, dx, dy, &tdx, &tdy);
    device_->paintString(state_, text);
    state_->shift(tdx, tdy);
  }

  if (glyphCalls) device_->endGlyphRun(state_);

  if (patternText) {
    // The text position is kept before ET and restoreState, and recalled afterwards, so the device
    // picks up where the string ended.
    device_->keepTextPosition(state_);
    device_->closeTextObject(state_);
    const double x1 = state_->curX + riseX, y1 = state_->curY + riseY;
    const auto& tm = state_->textMatrix;
    const double size = state_->fontSize;
    // Padding per axis is the font size through the larger text-matrix component; the box spanning
    // start and end grows by twice that on each side.
    const double tx = std::max(std::fabs(size * tm[0]), std::fabs(size * tm[2]));
    const double ty = std::max(std::fabs(size * tm[1]), std::fabs(size * tm[3]));
    // The clip is set inside the state saved above, so restoreState removes it again.
    state_->clipToRect(std::min(x0, x1) - 2 * tx, std::min(y0, y1) - 2 * ty,
                       std::max(x0, x1) + 2 * tx, std::max(y0, y1) + 2 * ty);
    // The mode goes back to 0 before the pattern fill, and restoreState then returns the
    // operator's own mode.
    state_->renderMode = 0;
    device_->onRenderMode(state_);
    fillTextWithPattern();
    restoreState();
    device_->recallTextPosition(state_);
  }
  // Work grows by 10 per byte, whichever path painted the string.
  addWork(10 * static_cast<int64_t>(text->length()));
}

void ContentInterpreter::showType3Glyphs(const ByteString* text, double riseX, double riseY) {
  auto* font = static_cast<SimpleFont*>(state_->font);
  const auto& c = state_->ctm;
  const auto& tm = state_->textMatrix;
  const double* f = font->fontMatrix();
  // pm is the text matrix's linear part times the CTM. m then puts the font matrix in front and
  // applies size and horizontal scaling. For font matrix 0.1, size 20 and CTM scale 2, this gives
  // 4.
  const double pm[4] = {tm[0] * c[0] + tm[1] * c[2], tm[0] * c[1] + tm[1] * c[3],
                        tm[2] * c[0] + tm[3] * c[2], tm[2] * c[1] + tm[3] * c[3]};
  double m[4] = {f[0] * pm[0] + f[1] * pm[2], f[0] * pm[1] + f[1] * pm[3],
                 f[2] * pm[0] + f[3] * pm[2], f[2] * pm[1] + f[3] * pm[3]};
  for (double& v : m) v *= state_->fontSize;
  m[0] *= state_->horizScaling;
  m[2] *= state_->horizScaling;

  // Running a glyph procedure replaces parser_, so the show operator's parser is put back after
  // the loop.
  ObjectParser* keptParser = parser_;
  // A top-level show starts the nested-run count from zero.
  if (type3Depth_ == 0) nestedType3Runs_ = 0;
  const uint8_t* p = text->bytes();
  int left = text->length();
  CharInfo ch;
  while (left > 0) {
    nextChar(font, p, left, &ch);
    double dx, dy, tdx, tdy;
    // Type 3 glyphs always advance horizontally here, whatever the writing mode.
    advance(state_, ch, ch.bytes == 1 && *p == ' ', false, &dx, &dy);
    throughTextMatrix(state_, dx, dy, &tdx, &tdy);
    const double x = state_->curX + riseX, y = state_->curY + riseY;
    const auto& ctm = state_->ctm;
    // The glyph origin in device space becomes the translation of the glyph's CTM.
    const double devX = x * ctm[0] + y * ctm[2] + ctm[4];
    const double devY = x * ctm[1] + y * ctm[3] + ctm[5];

    // The snapshot lets restoreStateSnapshot drop all state the procedure leaves behind,
    // unbalanced q included.
    GraphicsState* snapshot = saveStateSnapshot();
    state_->setCtm(m[0], m[1], m[2], m[3], devX, devY);
    device_->onMatrix(state_, 1, 0, 0, 1, 0, 0);
    const auto& g = state_->ctm;
    // The text-space advance goes through the glyph CTM: 20 through scale 4 gives 80.
    const double ddx = dx * g[0] + dy * g[2], ddy = dx * g[1] + dy * g[3];
    // True means the device already has this glyph. Then the procedure, resources and
    // closeType3Glyph are all skipped.
    if (!device_->openType3Glyph(state_, x, y, ddx, ddy, ch.code, ch.unicode, ch.unicodeCount)) {
      PdfObject procedure;
      font->glyphProcedure(static_cast<int>(ch.code), &procedure);
      PdfDict* glyphResources = font->resourceDict();
      // The font's own resources are searched first while the procedure runs, then popped.
      if (glyphResources) pushResources(glyphResources);
      if (!procedure.isStream()) {
        reportError(kErrSyntaxError, streamPosition(), "Missing or bad Type3 CharProc entry");
      } else if (type3Depth_ == 0 ||
                 (type3Depth_ < kMaxType3Depth && nestedType3Runs_++ < kMaxNestedType3Runs)) {
        ++type3Depth_;
        display(procedure, false);
        --type3Depth_;
      }
      // This closes the glyph even when its procedure was missing or skipped, so every open
      // reached here has a close.
      device_->closeType3Glyph(state_);
      if (glyphResources) popResources();
    }
    restoreStateSnapshot(snapshot);
    // The advance comes after the snapshot is restored; otherwise the restore would undo it.
    state_->shift(tdx, tdy);
    state_->moveTo(state_->curX, state_->curY);
    p += ch.bytes;
    left -= ch.bytes;
  }
  // The parser is restored once after the loop; each iteration does not need it.
  parser_ = keptParser;
}

}  // namespace paxodor
