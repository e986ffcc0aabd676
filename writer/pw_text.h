#pragma once

// The text operators: the text state of each graphics-state level, text objects, font
// selection, placing, showing and measuring strings (single bytes, or the codes of an East
// Asian font), and the underline, overline and strike-out lines drawn under, over and
// through them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "writer/pw_context.h"

namespace paxodor {

// One text-state level; a save copies it with the rest of the level.
struct PwTextState {
  float charSpacing = 0;   // Tc, text space units
  float wordSpacing = 0;   // Tw
  float horizScaling = 1;  // a fraction: 1 is 100 %
  float leading = 0;       // TL
  int32_t font = -1;       // index into the font table; -1 none selected
  float fontSize = 0;
  std::array<float, 6> textMatrix{1, 0, 0, 1, 0, 0};  // e, f: the current text position
  int32_t renderingMode = 0;                          // Tr 0..7
  float rise = 0;                                     // Ts
  std::array<float, 6> lineMatrix{1, 0, 0, 1, 0, 0};  // e, f: where the current line starts
};

// Text flags of the context, not of a level.
struct PwTextFlags {
  // Leading, word and character spacing have been written since the last change or the
  // last "BT ".
  int stateWritten = 0;
  // The open text object's line matrix starts where the current line does, so the
  // next-line operator lands at the line's start.
  int lineStartInForce = 0;
  // Lines drawn with each string shown. No operation sets them yet.
  int underline = 0, overline = 0, strikeout = 0;
};

// What the text operators read of a font record.
struct PwTextFontMetrics {
  // Null for a font on a predefined CMap: its codes are not single bytes and it is
  // measured as 0 wide.
  const std::array<int, 256>* widths = nullptr;
  // In 1/1000 em.
  int underlinePosition = 0, underlineThickness = 0;
  int ascender = 0, descender = 0, capHeight = 0;
};

// Text in a font whose codes are not single bytes of the text.
struct PwEncodedText {
  std::string codes;  // the string operand; empty when the text is only measured
  size_t count = 0;   // codes in it
  size_t spaces = 0;  // single-byte codes 32 among them, which word spacing widens
  double width = 0;   // their widths summed, in 1/1000 em
};

// The font table as the text operators see it. The fonts module in the context's fonts
// slot provides it, so the writer core needs nothing of the font code.
class PwTextFonts : public PwModule {
 public:
  virtual int fontCount() const = 0;
  // False when index is outside the table.
  virtual bool textMetrics(int index, PwTextFontMetrics& out) const = 0;
  // The font is used on the current page: it goes into the page's font resources.
  virtual void markUsed(int index) = 0;
  // For a font whose codes are not single bytes of the text: fills out and gives true.
  // enter: the text is shown, so its characters join what the font must carry.
  virtual bool encodeText(int /*index*/, std::string_view /*text*/, bool /*enter*/,
                          PwEncodedText& /*out*/) {
    return false;
  }
};

// The current level's text state and the context's text flags.
PwTextState& pw_current_text_state(PwContext* ctx);
PwTextFlags& pw_text_flags(PwContext* ctx);

// The current level to its page-start values; writes nothing.
void pw_reset_text_state(PwContext* ctx);

void pw_begin_text(PwContext* ctx, int writeMatrix);
// Ends an open text object ("ET "); graphics-state and path operators call it first.
void pw_end_text(PwContext* ctx);

// Reached through the parameters "charspacing", "wordspacing", "horizscaling" (in
// percent), "leading", "textrendering" and "textrise".
void pw_set_char_spacing(PwContext* ctx, float spacing);
void pw_set_word_spacing(PwContext* ctx, float spacing);
void pw_set_horiz_scaling(PwContext* ctx, float percent);
void pw_set_leading(PwContext* ctx, float leading);
void pw_set_text_rendering(PwContext* ctx, int mode);
void pw_set_text_rise(PwContext* ctx, float rise);

void pw_set_text_pos(PwContext* ctx, float x, float y);
// Selects a font of the table (an index from font resolution) at a size; the leading
// becomes the size.
void pw_set_font(PwContext* ctx, int font, float size);
// The current font index and size; 0 for a context that is not live.
int pw_get_current_font(PwContext* ctx);
float pw_get_current_font_size(PwContext* ctx);

// Widths along the baseline in user-space units, with the current level's spacing,
// scaling and text matrix. A length of 0 means up to the NUL.
float pw_string_width(PwContext* ctx, const char* text, int font, float size);
float pw_string_width_len(PwContext* ctx, const char* text, size_t length, int font, float size);
float pw_text_width(PwContext* ctx, const char* text, size_t length, int font, float size);

// Showing text at the current text position, at x, y, or at the start of the next line
// (the leading below the current one). The _len forms take a byte count; 0 means up to
// the NUL.
void pw_show(PwContext* ctx, const char* text);
void pw_show_text_len(PwContext* ctx, const char* text, size_t length);
void pw_show_xy(PwContext* ctx, const char* text, float x, float y);
void pw_show_xy_len(PwContext* ctx, const char* text, size_t length, float x, float y);
void pw_continue_text(PwContext* ctx, const char* text);
void pw_continue_text_len(PwContext* ctx, const char* text, size_t length);

// The line under, over or through a string that starts at x, y.
void pw_draw_underline(PwContext* ctx, const char* text, size_t length, float x, float y);
void pw_draw_overline(PwContext* ctx, const char* text, size_t length, float x, float y);
void pw_draw_strikeout(PwContext* ctx, const char* text, size_t length, float x, float y);

}  // namespace paxodor
