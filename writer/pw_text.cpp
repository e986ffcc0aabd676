/*
 * Keeps each graphics-state level's text state and writes the text operators into the content
 * stream, opening a text object with "BT " when a setter or show needs one and closing it with "ET
 * ". Setters check the scope, store the value in the current level and, unless only storing, write
 * their operator. Leading and nonzero spacing are instead written before the next string, which
 * the stateWritten flag tracks. Each show draws any enabled decoration lines first, then writes
 * the string, encoded by the font module when it encodes for the font, and advances the text
 * matrix's x by the measured width. Widths come from the font module's metrics, scaled by size,
 * spacing, horizontal scaling and the text matrix.
 */
#include "writer/pw_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "reader/report_error.h"
#include "writer/pw_document.h"
#include "writer/pw_graphics.h"
#include "writer/pw_output.h"

namespace paxodor {

namespace {

// Scopes for showing, placing, decorations and setting leading, rendering mode, rise and font.
constexpr int kTextScopes = PW_SCOPE_PAGE | PW_SCOPE_PATTERN | PW_SCOPE_TEMPLATE;
// Spacing and scaling may also be set between pages.
constexpr int kSpacingScopes = PW_SCOPE_DOCUMENT | kTextScopes;
// Widths can also be measured while a path is being built.
constexpr int kWidthScopes = kSpacingScopes | PW_SCOPE_PATH;
// contentState while a text object is open; pw_end_text sets it back to 1, and 0 means no content
// stream.
constexpr int kTextObject = 3;

PwTextFonts* fontTable(PwContext* ctx) {
  return dynamic_cast<PwTextFonts*>(pw_module(ctx, PW_MODULE_FONTS));
}

bool fontMetrics(PwContext* ctx, int font, PwTextFontMetrics& out) {
  const PwTextFonts* table = fontTable(ctx);
  return table && table->textMetrics(font, out);
}

bool inFontTable(PwContext* ctx, int font) {
  PwTextFontMetrics ignored;
  return fontMetrics(ctx, font, ignored);
}

// Between pages, or with no content stream open, values are kept for later and nothing
// is written.
bool storeOnly(const PwContext* ctx) {
  return pw_current_scope(ctx) == PW_SCOPE_DOCUMENT || ctx->contentState == 0;
}

void writeTextMatrix(PwContext* ctx, const std::array<float, 6>& m) {
  pw_printf(ctx, "%f %f %f %f %f %f Tm ", m[0], m[1], m[2], m[3], m[4], m[5]);
}

// A changed leading clears stateWritten so the next show writes TL; the same value changes
// nothing.
void storeLeading(PwContext* ctx, float leading) {
  PwTextState& t = pw_current_text_state(ctx);
  if (leading == t.leading) return;
  t.leading = leading;
  pw_text_flags(ctx).stateWritten = 0;
}

// Spacing is written when it is shown, except a return to 0, which the lazy writing
// would never bring into the content.
void setSpacing(PwContext* ctx, float value, float PwTextState::*field, const char* format,
                const char* operation) {
  if (!pw_check(ctx, kSpacingScopes, operation)) return;
  if (value == 0 && !storeOnly(ctx)) {
    pw_begin_text(ctx, 0);
    pw_printf(ctx, format, value);
  }
  // Stored on every call, even with the same value, and stateWritten is cleared, so the next show
  // writes TL and any nonzero spacing again.
  pw_current_text_state(ctx).*field = value;
  pw_text_flags(ctx).stateWritten = 0;
}

bool showChecks(PwContext* ctx, const char* operation) {
  if (!pw_check(ctx, kTextScopes, operation)) return false;
  // A missing font is reported, but the show still goes on.
  if (pw_current_text_state(ctx).font == -1) reportWriterError(kPwState, "no font selected");
  return true;
}

// 0 means the text runs to its NUL, so a NUL inside the text is only shown with an explicit
// length.
size_t textLength(const char* text, size_t length) {
  return length != 0 ? length : std::strlen(text);
}

void drawDecorations(PwContext* ctx, const char* text, size_t length, float x, float y) {
  const PwTextFlags flags = pw_text_flags(ctx);
  if (flags.underline) pw_draw_underline(ctx, text, length, x, y);
  if (flags.overline) pw_draw_overline(ctx, text, length, x, y);
  if (flags.strikeout) pw_draw_strikeout(ctx, text, length, x, y);
}

// The last steps of every show: the pending text state, the string and its operator;
// then the position moves past the string.
void writeShown(PwContext* ctx, const char* text, size_t length, const char* op) {
  PwTextState& t = pw_current_text_state(ctx);
  PwTextFlags& flags = pw_text_flags(ctx);
  // Written as a group once per change: TL always, Tw and Tc only when nonzero, since the setter
  // writes a return to 0 itself.
  if (!flags.stateWritten) {
    pw_printf(ctx, "%f TL ", t.leading);
    if (t.wordSpacing != 0) pw_printf(ctx, "%f Tw ", t.wordSpacing);
    if (t.charSpacing != 0) pw_printf(ctx, "%f Tc ", t.charSpacing);
    flags.stateWritten = 1;
  }
  PwTextFonts* table = fontTable(ctx);
  PwEncodedText encoded;
  // The font module's codes when it encodes for this font, else the bytes as given; enter is true
  // because the text is shown.
  if (table && table->encodeText(t.font, {text, length}, true, encoded)) {
    pw_put_literal_string(ctx, encoded.codes.data(), encoded.codes.size());
  } else {
    pw_put_literal_string(ctx, text, length);
  }
  pw_puts(ctx, op);
  // Clipping modes take effect at the end of the text object.
  if (t.renderingMode >= 4) pw_end_text(ctx);
  // The advance is measured from the unencoded text with the current spacing and scaling; the line
  // matrix stays put, so a later continue returns to the line start.
  t.textMatrix[4] += pw_text_width(ctx, text, length, t.font, t.fontSize);
}

enum class Decoration { kUnder, kOver, kStrike };

void drawDecoration(PwContext* ctx, const char* text, size_t length, float x, float y,
                    Decoration which) {
  if (!pw_check(ctx, kTextScopes, "text decoration")) return;
  const PwTextState t = pw_current_text_state(ctx);
  PwTextFontMetrics m;
  // Nothing is drawn without text, a known font with single-byte widths, or a nonzero width.
  if (!text || !fontMetrics(ctx, t.font, m) || !m.widths) return;
  const float width = pw_text_width(ctx, text, length, t.font, t.fontSize);
  if (width == 0) return;
  // s is the larger scale term of the text matrix, so the line grows with the text; em turns
  // 1/1000-em metrics into user units, 0.012 for a 12-point font.
  const double s = std::max(std::fabs(t.textMatrix[0]), std::fabs(t.textMatrix[3]));
  const double em = t.fontSize * 0.001;
  const double lineWidth = std::fabs(m.underlineThickness * t.horizScaling * em * s);
  // Position -100 at size 10 with rise 0 gives offset -1, so an underline lies 1 unit below y.
  const double offset = (m.underlinePosition * em + t.rise) * std::fabs(t.horizScaling) * s;
  double at = y + offset;
  // The overline sits at the ascender less that offset; the strike-out sits halfway up the
  // ascender plus it.
  if (which == Decoration::kOver) at = y + m.ascender * em - offset;
  if (which == Decoration::kStrike) at = y + 0.5 * m.ascender * em + offset;
  const int depth = ctx->gsaveDepth;
  pw_save_gstate(ctx);
  // A full stack: no line rather than a restore that would pop the caller's level.
  if (ctx->gsaveDepth == depth) return;
  // Width, cap and dash are set inside the save, so the restore gives the caller's values back.
  pw_set_line_width(ctx, static_cast<float>(lineWidth));
  pw_set_line_cap(ctx, 0);
  pw_set_dash(ctx, 0, 0);
  pw_move_to(ctx, x, static_cast<float>(at));
  pw_line_to(ctx, x + width, static_cast<float>(at));
  pw_stroke(ctx);
  pw_restore_gstate(ctx);
}

}  // namespace

PwTextFlags& pw_text_flags(PwContext* ctx) { return pw_graphics_state(ctx).textFlags; }

// Font goes back to -1 and every flag to 0, including the decoration flags.
void pw_reset_text_state(PwContext* ctx) {
  if (!pw_valid(ctx)) return;
  pw_current_text_state(ctx) = PwTextState{};
  pw_text_flags(ctx) = PwTextFlags{};
}

void pw_begin_text(PwContext* ctx, int writeMatrix) {
  if (!pw_valid(ctx)) return;
  const PwTextState& t = pw_current_text_state(ctx);
  PwTextFlags& flags = pw_text_flags(ctx);
  bool opened = false;
  // Only when none is open: marks the text proc set used, records the open object and puts the
  // current point at 0, 0.
  if (ctx->contentState != kTextObject) {
    ctx->procSetFlags |= PW_PROCSET_TEXT;
    ctx->contentState = kTextObject;
    flags.stateWritten = 0;
    pw_puts(ctx, "BT ");
    PwGState& g = pw_current_gstate(ctx);
    g.currentX = g.currentY = 0;
    // With no matrix written, the object's line matrix is the identity, so the line start is in
    // force only when the tracked line start x is 0.
    flags.lineStartInForce = t.lineMatrix[4] == 0;
    opened = true;
  }
  // "BT " puts the text matrix back to the identity; text shown in this object must
  // start where the tracked position says, even when a setter opened it.
  if (writeMatrix || (opened && !pw_matrix_is_identity(t.textMatrix))) {
    writeTextMatrix(ctx, t.textMatrix);
    // After Tm the object's line matrix equals the text matrix, so it matches the tracked line
    // start only when the position is at the line's x, as right after pw_set_text_pos.
    flags.lineStartInForce = t.textMatrix[4] == t.lineMatrix[4];
  }
}

void pw_end_text(PwContext* ctx) {
  if (!pw_valid(ctx) || ctx->contentState != kTextObject) return;
  pw_puts(ctx, "ET ");
  // 1: a content stream is still open, but no text object.
  ctx->contentState = 1;
}

void pw_set_char_spacing(PwContext* ctx, float spacing) {
  setSpacing(ctx, spacing, &PwTextState::charSpacing, "%f Tc ", "pw_set_char_spacing");
}

void pw_set_word_spacing(PwContext* ctx, float spacing) {
  setSpacing(ctx, spacing, &PwTextState::wordSpacing, "%f Tw ", "pw_set_word_spacing");
}

void pw_set_horiz_scaling(PwContext* ctx, float percent) {
  if (!pw_check(ctx, kSpacingScopes, "pw_set_horiz_scaling")) return;
  // A zero is reported, yet still stored and written.
  if (percent == 0) reportWriterError(kPwValue, "horizontal scaling 0");
  PwTextState& t = pw_current_text_state(ctx);
  // 150 percent is stored as 1.5 and written as "150 Tz".
  const float fraction = percent * 0.01f;
  if (!storeOnly(ctx)) {
    // Compared as stored: the fraction times 100 need not give the percent back.
    if (t.horizScaling == fraction) return;
    pw_begin_text(ctx, 0);
    pw_printf(ctx, "%f Tz ", percent);
  }
  t.horizScaling = fraction;
}

void pw_set_leading(PwContext* ctx, float leading) {
  if (!pw_check(ctx, kTextScopes, "pw_set_leading")) return;
  storeLeading(ctx, leading);
}

void pw_set_text_rendering(PwContext* ctx, int mode) {
  if (!pw_check(ctx, kTextScopes, "pw_set_text_rendering")) return;
  // Out-of-range modes are reported and ignored; modes 4 to 7 also make writeShown end the text
  // object after each string.
  if (mode < 0 || mode > 7) {
    reportWriterError(kPwRange, " %d", mode);
    return;
  }
  PwTextState& t = pw_current_text_state(ctx);
  // The same mode writes nothing, whether or not it would only be stored.
  if (mode == t.renderingMode) return;
  if (!storeOnly(ctx)) {
    pw_begin_text(ctx, 0);
    pw_printf(ctx, "%d Tr ", mode);
  }
  t.renderingMode = mode;
}

void pw_set_text_rise(PwContext* ctx, float rise) {
  if (!pw_check(ctx, kTextScopes, "pw_set_text_rise")) return;
  PwTextState& t = pw_current_text_state(ctx);
  if (!storeOnly(ctx)) {
    if (rise == t.rise) return;
    pw_begin_text(ctx, 0);
    pw_printf(ctx, "%f Ts ", rise);
  }
  t.rise = rise;
}

void pw_set_text_pos(PwContext* ctx, float x, float y) {
  if (!pw_check(ctx, kTextScopes, "pw_set_text_pos")) return;
  PwTextState& t = pw_current_text_state(ctx);
  // Both matrices move, so continue returns to this x; the Tm is always written.
  t.textMatrix[4] = t.lineMatrix[4] = x;
  t.textMatrix[5] = t.lineMatrix[5] = y;
  pw_begin_text(ctx, 1);
}

void pw_set_font(PwContext* ctx, int font, float size) {
  if (!pw_check(ctx, kTextScopes, "pw_set_font")) return;
  if (!inFontTable(ctx, font)) {
    // A resource name for a font that is not in the table would name nothing.
    reportWriterError(kPwValue, "font index %d not in the table", font);
    return;
  }
  // A size of 0 is reported, but the font is still selected and written.
  if (size == 0) reportWriterError(kPwValue, "font size 0");
  fontTable(ctx)->markUsed(font);
  PwTextState& t = pw_current_text_state(ctx);
  t.font = font;
  t.fontSize = size;
  pw_begin_text(ctx, 0);
  // The resource name joins the context's resource tag and the font index.
  pw_printf(ctx, "/F%s%d %f Tf ", ctx->resourceTag, font, size);
  // Leading follows the size: 12-point text gets a leading of 12, which clears stateWritten if it
  // changed.
  storeLeading(ctx, size);
}

int pw_get_current_font(PwContext* ctx) {
  if (!pw_valid(ctx)) return 0;
  const int font = pw_current_text_state(ctx).font;
  const PwTextFonts* table = fontTable(ctx);
  // Reports a missing table, an empty table or no font, but still returns the stored index, -1
  // when none is selected.
  if (!table || table->fontCount() == 0 || font == -1) {
    reportWriterError(kPwState, "no font selected");
  }
  return font;
}

float pw_get_current_font_size(PwContext* ctx) {
  if (!pw_valid(ctx)) return 0;
  // Called only for its report.
  pw_get_current_font(ctx);
  return pw_current_text_state(ctx).fontSize;
}

float pw_text_width(PwContext* ctx, const char* text, size_t length, int font, float size) {
  PwTextFontMetrics m;
  // 0 for no text, a font not in the table, or one without single-byte widths.
  if (!text || !fontMetrics(ctx, font, m) || !m.widths) return 0;
  length = textLength(text, length);
  const PwTextState& t = pw_current_text_state(ctx);
  PwEncodedText encoded;
  // enter is false: measuring adds nothing to what the font must carry.
  if (fontTable(ctx)->encodeText(font, {text, length}, false, encoded)) {
    // Word spacing applies to the single-byte code 32 only.
    const double sum = encoded.width * static_cast<double>(size) * 0.001 +
                       static_cast<double>(encoded.count) * t.charSpacing +
                       static_cast<double>(encoded.spaces) * t.wordSpacing;
    return static_cast<float>(sum * t.textMatrix[0] * t.horizScaling);
  }
  double sum = 0;
  size_t spaces = 0;
  for (size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<uint8_t>(text[i]);
    // Each byte adds width × size / 1000 plus charSpacing: "a b" with widths 500, 250, 500 at size
    // 10, no charSpacing and wordSpacing 2 gives 5 + 2.5 + 5 + 2 = 14.5, then times textMatrix[0]
    // and horizScaling.
    sum += (*m.widths)[byte] * static_cast<double>(size) * 0.001 + t.charSpacing;
    if (byte == 0x20) ++spaces;
  }
  sum += static_cast<double>(spaces) * t.wordSpacing;
  return static_cast<float>(sum * t.textMatrix[0] * t.horizScaling);
}

float pw_string_width_len(PwContext* ctx, const char* text, size_t length, int font, float size) {
  if (!pw_check(ctx, kWidthScopes, "pw_string_width")) return 0;
  // A null or empty string measures 0 before the font is checked, so it is never reported.
  if (!text || !*text) return 0;
  if (!inFontTable(ctx, font)) {
    reportWriterError(kPwValue, "font index %d not in the table", font);
    return 0;
  }
  if (size == 0) reportWriterError(kPwValue, "font size 0");
  return pw_text_width(ctx, text, length, font, size);
}

float pw_string_width(PwContext* ctx, const char* text, int font, float size) {
  return pw_string_width_len(ctx, text, 0, font, size);
}

void pw_show_text_len(PwContext* ctx, const char* text, size_t length) {
  if (!showChecks(ctx, "pw_show")) return;
  // A null or empty string writes nothing, not even a text object.
  if (!text) return;
  length = textLength(text, length);
  if (length == 0) return;
  const PwTextState& t = pw_current_text_state(ctx);
  // Decorations come first: their graphics-state and path operators end any open text object,
  // which the next line reopens with a Tm at the tracked position.
  drawDecorations(ctx, text, length, t.textMatrix[4], t.textMatrix[5]);
  if (ctx->contentState != kTextObject) pw_begin_text(ctx, 1);
  writeShown(ctx, text, length, "Tj ");
}

void pw_show(PwContext* ctx, const char* text) { pw_show_text_len(ctx, text, 0); }

void pw_show_xy_len(PwContext* ctx, const char* text, size_t length, float x, float y) {
  if (!showChecks(ctx, "pw_show_xy")) return;
  PwTextState& t = pw_current_text_state(ctx);
  // A null text only moves the position and writes nothing.
  if (!text) {
    t.textMatrix[4] = t.lineMatrix[4] = x;
    t.textMatrix[5] = t.lineMatrix[5] = y;
    return;
  }
  length = textLength(text, length);
  if (length == 0) return;
  drawDecorations(ctx, text, length, x, y);
  t.textMatrix[4] = t.lineMatrix[4] = x;
  t.textMatrix[5] = t.lineMatrix[5] = y;
  // Tm is always written, since x, y need not match the open object's position.
  pw_begin_text(ctx, 1);
  writeShown(ctx, text, length, "Tj ");
}

void pw_show_xy(PwContext* ctx, const char* text, float x, float y) {
  pw_show_xy_len(ctx, text, 0, x, y);
}

void pw_continue_text_len(PwContext* ctx, const char* text, size_t length) {
  if (!showChecks(ctx, "pw_continue_text")) return;
  // A null text still moves to the next line and shows an empty string.
  if (!text) text = "";
  length = textLength(text, length);
  PwTextState& t = pw_current_text_state(ctx);
  // Next line: x goes back to the line start and y drops by the leading, so a leading of 12 from y
  // 700 gives 688.
  t.textMatrix[4] = t.lineMatrix[4];
  t.textMatrix[5] -= t.leading;
  drawDecorations(ctx, text, length, t.textMatrix[4], t.textMatrix[5]);
  // A text object reopened in the middle of a line moves its own line start there.
  if (ctx->contentState != kTextObject || !pw_text_flags(ctx).lineStartInForce) {
    pw_begin_text(ctx, 1);
    writeShown(ctx, text, length, "Tj ");
  } else {
    // The operator that moves to the next line by the leading and shows.
    writeShown(ctx, text, length, "'\n");
  }
}

void pw_continue_text(PwContext* ctx, const char* text) { pw_continue_text_len(ctx, text, 0); }

void pw_draw_underline(PwContext* ctx, const char* text, size_t length, float x, float y) {
  drawDecoration(ctx, text, length, x, y, Decoration::kUnder);
}

void pw_draw_overline(PwContext* ctx, const char* text, size_t length, float x, float y) {
  drawDecoration(ctx, text, length, x, y, Decoration::kOver);
}

void pw_draw_strikeout(PwContext* ctx, const char* text, size_t length, float x, float y) {
  drawDecoration(ctx, text, length, x, y, Decoration::kStrike);
}

}  // namespace paxodor
