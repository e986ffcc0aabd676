/*
 * Draws one text stamp on the context's current page. DrawTextStamp expands macros, resolves the
 * font, moves the text into the font's code page, splits it into lines and pads them for
 * alignment. It then turns the box by the stamp's and page's rotation, anchors it on the page, and
 * writes the lines and an optional link. The geometry helpers read the context's stamp fields:
 * stampWidth, stampHeight, stampRotation and the stamp origin. Lines are split before they are
 * aligned, because padding uses the split widths; OpenStampStream is called before drawing and
 * CloseStampStream after it.
 */
#include "stamp/text_stamp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "stamp/stamp_macros.h"
#include "stamp/text_file_stamp.h"
#include "writer/fonts/pw_font.h"
#include "writer/pw_annotation.h"
#include "writer/pw_document.h"
#include "writer/pw_graphics.h"
#include "writer/pw_output.h"
#include "writer/pw_parameters.h"
#include "writer/pw_text.h"

namespace paxodor {

namespace {

// Caps the leading spaces AlignStampLines may insert; it is also the length of the string of
// spaces it measures with.
constexpr size_t kMaxPadding = 2047;

struct BaseFontName {
  const char* name;
  int id;
};

constexpr BaseFontName kBaseFonts[] = {
    {"Times-Roman", 100},
    {"Times-Bold", 101},
    {"Times-Italic", 102},
    {"Times-BoldItalic", 103},
    {"Courier", 200},
    {"Courier-Bold", 201},
    {"Courier-Oblique", 202},
    {"Courier-BoldOblique", 203},
    {"Helvetica", 300},
    {"Helvetica-Bold", 301},
    {"Helvetica-Oblique", 302},
    {"Helvetica-BoldOblique", 303},
    {"Symbol", 400},
    {"ZapfDingbats", 500},
};

// Saturates 64-bit results into int32 range, so negating INT32_MIN gives INT32_MAX instead of
// overflowing.
int32_t clampToInt(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

int32_t truncated(float value) { return StampTruncate(value); }

// The width of text[0..length) in points, truncated toward zero.
int32_t measure(PwContext* ctx, std::string_view text, size_t length, int font, int32_t size) {
  // An empty prefix is 0 without asking the font for a width.
  if (length == 0) return 0;
  return truncated(pw_string_width_len(ctx, text.data(), length, font, static_cast<float>(size)));
}

// Writes widths[count] before incrementing it; the fixed array stays in range only because
// SplitStampLines stops after the line that fills the last of kStampMaxLines slots.
void emitLine(PwContext* ctx, int font, int32_t size, std::string_view line, StampLines& out) {
  const int32_t width = measure(ctx, line, line.size(), font, size);
  out.lines.emplace_back(line.data(), line.size(), PwAllocator<char>(ctx));
  out.widths[out.count] = width;
  out.widest = std::max(out.widest, width);
  ++out.count;
}

// The last space of text[1..before), or 0 when there is none: a space at index 0 is no
// break point.
size_t lastSpaceBefore(std::string_view text, size_t before) {
  // Walks k from before-1 down to 1: for "ab cd" with before 4 it checks indexes 3 and 2 and
  // returns 2.
  for (size_t k = before; k-- > 1;) {
    if (text[k] == ' ') return k;
  }
  return 0;
}

// The link's page made to lie in 1..pageCount, and at least 1 when there are no pages.
int32_t linkPageFor(PwContext* ctx, int32_t page) {
  // Page 7 of 5 becomes 5, page -3 becomes 1, and any page with no pages becomes 1.
  if (page > ctx->pageCount) page = ctx->pageCount;
  return std::max(page, 1);
}

}  // namespace

int32_t StampTruncate(float value) {
  // NaN and infinities give 0; other values are clamped to ±2e9 and then cast, which truncates
  // toward zero (3.9 gives 3, -3.9 gives -3).
  if (!std::isfinite(value)) return 0;
  return static_cast<int32_t>(std::clamp(value, -2e9f, 2e9f));
}

int GetBaseFontId(const char* name) {
  if (!name) return 0;
  for (const auto& font : kBaseFonts) {
    if (pw_stricmp(name, font.name) == 0) return font.id;
  }
  return 0;
}

// Thirteen letters plus the terminating NUL make the 14 bytes copied.
void CopyTextRenderingName(char* buffer) { std::memcpy(buffer, "textrendering", 14); }

void RotatePoint(float& x, float& y, int32_t angle) {
  // Degrees to radians (π/180).
  const float a = static_cast<float>(angle) * 0.017453292f;
  const double c = std::cos(a), s = std::sin(a);
  // With y up this turns clockwise: (1,0) at 90 degrees becomes about (0,-1).
  const double nx = x * c + y * s;
  const double ny = y * c - x * s;
  x = static_cast<float>(nx);
  y = static_cast<float>(ny);
}

void RotatedBoxExtent(float& width, float& height, int32_t angle) {
  // Taken into 0..359: the corner table below holds for turns in that range only.
  int32_t a = angle % 360;
  if (a < 0) a += 360;
  float x1 = width, y1 = 0, x2 = width, y2 = height, x3 = 0, y3 = height;
  RotatePoint(x1, y1, a);
  RotatePoint(x2, y2, a);
  RotatePoint(x3, y3, a);
  float maxX = 0, minX = 0, maxY = 0, minY = 0;
  // The origin corner stays at (0,0), so each quadrant takes its extremes from the other corners
  // or 0. Example: 100 x 20 at 90 gives corners (0,-100), (20,-100) and (20,0), so the result is
  // about 20 wide and 100 high.
  if (a <= 90) {
    maxX = x2, maxY = y3, minY = y1;
  } else if (a <= 180) {
    maxX = x3, minX = x1, minY = y2;
  } else if (a <= 270) {
    minX = x2, maxY = y1, minY = y3;
  } else {
    maxX = x1, minX = x3, maxY = y2;
  }
  width = maxX - minX;
  height = maxY - minY;
}

void RotateStampOffset(PwContext* ctx, int32_t dx, int32_t dy, int32_t& x, int32_t& y) {
  // Offsets are given down the page; the unturned case negates dy into y-up user space. For
  // example, dx 10 and dy 5 give (10,-5) at 0 and (5,10) at 90.
  switch (ctx->stampRotation) {
    case 90:
      x = dy, y = dx;
      break;
    case 180:
      x = clampToInt(-int64_t{dx}), y = dy;
      break;
    case 270:
      x = clampToInt(-int64_t{dy}), y = clampToInt(-int64_t{dx});
      break;
    default:
      x = dx, y = clampToInt(-int64_t{dy});
      break;
  }
}

void StampAnchor(PwContext* ctx, int32_t boxWidth, int32_t boxHeight, int32_t marginX,
                 int32_t marginY, int32_t& x, int32_t& y, int32_t& cx, int32_t& cy) {
  const int64_t pw = ctx->stampWidth, ph = ctx->stampHeight;
  const int64_t bw = boxWidth, bh = boxHeight, mx = marginX, my = marginY;
  // Equal x and y inside the code range select a position code; any other pair is a coordinate.
  const bool code = x == y && x >= kStampCentre && x <= kStampTopLeft;
  // A code of the ring about the page moves two places a quarter turn, so the stamp keeps
  // its place on the page as it is seen. Coordinates are never turned.
  constexpr int32_t ring = kStampTopLeft - kStampMiddleLeft + 1;
  // The centre code needs no turning. The other eight form a ring, and each quarter turn shifts a
  // code two places round it, wrapping back into kStampMiddleLeft..kStampTopLeft.
  if (code && x != kStampCentre) {
    int32_t c = x;
    switch (ctx->stampRotation) {
      case 270:
        c -= 2;
        if (c < kStampMiddleLeft) c += ring;
        break;
      case 90:
        c += 2;
        if (c > kStampTopLeft) c -= ring;
        break;
      case 180:
        c -= 4;
        if (c < kStampMiddleLeft) c += ring;
        break;
      default:
        break;
    }
    x = y = c;
  }
  if (!code) {
    // Coordinates are the box's top left corner; its centre follows from them.
    cx = clampToInt(x + bw / 2);
    cy = clampToInt(y + bh / 2);
    return;
  }
  // The defaults hold for codes on the left or top edge; the other codes override them. Example:
  // TopRight on a 612-wide page with a 100-wide box and margin 1 gives nx 511 and ncx 561.
  int64_t nx = 0, ny = 0, ncx = mx + bw / 2, ncy = my + bh / 2;
  const int64_t right = pw - bw - mx, bottom = ph - bh - my;
  const int64_t centreX = (pw - bw) / 2, middleY = (ph - bh) / 2;
  switch (x) {
    case kStampTopLeft:
      nx = mx, ny = my;
      break;
    case kStampTopCentre:
      nx = centreX, ny = my, ncx = pw / 2;
      break;
    case kStampTopRight:
      nx = right, ny = my, ncx = pw - bw / 2 - mx;
      break;
    case kStampMiddleRight:
      nx = right, ny = middleY, ncx = pw - bw / 2 - mx, ncy = ph / 2;
      break;
    case kStampBottomRight:
      nx = right, ny = bottom, ncx = pw - bw / 2 - mx, ncy = ph - bh / 2 - my;
      break;
    case kStampBottomCentre:
      nx = centreX, ny = bottom, ncx = pw / 2, ncy = ph - bh / 2 - my;
      break;
    case kStampBottomLeft:
      nx = mx, ny = bottom, ncy = ph - bh / 2 - my;
      break;
    case kStampMiddleLeft:
      nx = mx, ny = middleY, ncy = ph / 2;
      break;
    default:  // kStampCentre
      nx = centreX, ny = middleY, ncx = pw / 2, ncy = ph / 2;
      break;
  }
  x = clampToInt(nx), y = clampToInt(ny), cx = clampToInt(ncx), cy = clampToInt(ncy);
}

void SplitStampLines(PwContext* ctx, int font, int32_t fontSize, int32_t boxWidth,
                     int32_t boxHeight, int32_t wordWrap, std::string_view text,
                     StampLines& lines) {
  // The text ends at its first NUL, as a C text would.
  text = text.substr(0, std::min(text.size(), text.find('\0')));
  // The page-width limit applies when no box width cuts a line first.
  const int64_t pageLimit = int64_t{ctx->stampWidth} - 2;
  // Example: box height 100 with font size 24 allows 4 lines. A box height of 0 or less gives 0,
  // and full() then ignores the box limit.
  const int32_t maxLines =
      boxHeight > 0 ? (fontSize > 0 ? boxHeight / fontSize : kStampMaxLines) : 0;
  // Lines that the page width breaks use full(false), so only the overall kStampMaxLines cap stops
  // them.
  const auto full = [&](bool boxLimit) {
    return lines.count >= kStampMaxLines || (boxLimit && boxHeight > 0 && lines.count >= maxLines);
  };
  size_t start = 0, pos = 0;
  bool cut = false;
  for (;;) {
    const std::string_view s = text.substr(start);
    const bool atEnd = pos >= s.size();
    // The prefix measured includes the character at pos; at the end it is the whole remainder.
    const int32_t w = measure(ctx, s, atEnd ? pos : pos + 1, font, fontSize);
    if (!atEnd && s[pos] == '\n') {
      emitLine(ctx, font, fontSize, s.substr(0, pos), lines);
      if (full(true)) break;
      start += pos + 1;
      pos = 0;
    } else if (atEnd) {
      if (pos > 0) emitLine(ctx, font, fontSize, s.substr(0, pos), lines);
      break;
    } else if (boxWidth > 0 && w > boxWidth) {
      size_t j = pos;
      if (wordWrap) {
        if (const size_t space = lastSpaceBefore(s, pos)) j = space;
      }
      // Nothing fits: the character goes on a line of its own rather than every line
      // coming out empty.
      if (j == 0) j = 1;
      emitLine(ctx, font, fontSize, s.substr(0, j), lines);
      if (full(true)) break;
      start += j;
      pos = 0;
    } else if (w > pageLimit) {
      // With wrapping on and no earlier space, the word's characters from pos up to the next space
      // or newline are dropped. For "abcdefgh ij" overflowing at pos 5 this gives "abcde", skips
      // "fgh", and continues with "ij".
      size_t j = pos, skip = 0;
      if (wordWrap) {
        if (const size_t space = lastSpaceBefore(s, pos)) {
          j = space;
        } else {
          while (pos + skip < s.size() && s[pos + skip] != ' ' && s[pos + skip] != '\n') ++skip;
        }
      }
      // Forces progress so the loop cannot emit empty lines forever.
      if (j == 0 && skip == 0) j = 1;
      cut = cut || skip > 0;
      emitLine(ctx, font, fontSize, s.substr(0, j), lines);
      if (full(false)) break;
      start += j + skip;
      while (start < text.size() && text[start] == ' ') ++start;
      pos = 0;
    } else {
      ++pos;
    }
  }
  const auto blank = [](const PwString& line) {
    return line.find_first_not_of(' ') == PwString::npos;
  };
  // kNothing only when a word was cut and every emitted line is blank or empty.
  lines.fit = !cut                                                         ? StampTextFit::kWhole
              : std::all_of(lines.lines.begin(), lines.lines.end(), blank) ? StampTextFit::kNothing
                                                                           : StampTextFit::kCut;
}

void AlignStampLines(PwContext* ctx, int font, int32_t fontSize, int32_t boxWidth, bool centre,
                     bool right, StampLines& lines) {
  // Left alignment leaves the lines as split.
  if (!centre && !right) return;
  const PwString spaces(kMaxPadding, ' ', PwAllocator<char>(ctx));
  const auto spaceWidth = [&](size_t n) { return measure(ctx, spaces, n, font, fontSize); };
  // The padding grows with every space only when a space has a width.
  if (!(pw_string_width_len(ctx, " ", 1, font, static_cast<float>(fontSize)) > 0)) return;
  for (int32_t i = 0; i < lines.count; ++i) {
    // Lines already as wide as the box are left unpadded.
    if (lines.widths[i] >= boxWidth) continue;
    int64_t gap = int64_t{boxWidth} - lines.widths[i];
    if (centre) gap /= 2;
    if (gap <= 0) continue;
    // The first count of spaces whose width reaches the gap; one fewer stays below it.
    size_t low = 1, high = kMaxPadding + 1;
    while (low < high) {
      const size_t mid = low + (high - low) / 2;
      if (spaceWidth(mid) >= gap) {
        high = mid;
      } else {
        low = mid + 1;
      }
    }
    const size_t n = low - 1;
    if (n > 0) lines.lines[i].insert(0, n, ' ');
  }
}

void PlaceStampText(PwContext* ctx, int32_t fontSize, int32_t boxWidth, int32_t boxHeight,
                    int32_t angle, int32_t linkKind, const char* linkTarget, int32_t linkPage,
                    int32_t unrotatedWidth, int32_t unrotatedHeight, int32_t offsetX,
                    int32_t offsetY, int32_t centreX, int32_t centreY, int32_t x, int32_t y) {
  const double x0 = ctx->stampOriginX, y0 = ctx->stampOriginY, ph = ctx->stampHeight;
  const double size = fontSize, bw = boxWidth, bh = boxHeight;
  double llx, lly, urx, ury;
  if (angle != 0) {
    // The box centre is turned from top-down to PDF y-up page coordinates. After the rotation, the
    // text starts at the unturned box's top left relative to that centre, one font size down for
    // the first baseline.
    const double px = x0 + offsetX + centreX, py = y0 + ph - centreY + offsetY;
    pw_translate(ctx, static_cast<float>(px), static_cast<float>(py));
    pw_rotate(ctx, static_cast<float>(angle));
    pw_set_text_pos(ctx, static_cast<float>(-(unrotatedWidth / 2)),
                    static_cast<float>(unrotatedHeight / 2 - size));
    // The link covers the turned box's axis-aligned extent around its centre.
    llx = px - bw / 2, lly = py - bh / 2, urx = px + bw / 2, ury = py + bh / 2;
  } else {
    // The first baseline lies size-2 below the box's top.
    const double tx = x0 + offsetX + x, ty = y0 + ph - y - size + offsetY + 2;
    pw_set_text_pos(ctx, static_cast<float>(tx), static_cast<float>(ty));
    llx = tx, lly = ty + size - bh, urx = tx + bw, ury = ty + size;
  }
  // The destination kind is used only by local links (kind 2).
  AddStampLink(ctx, linkKind, linkTarget, linkPage, "retain", llx, lly, urx, ury);
}

void AddStampLink(PwContext* ctx, int32_t linkKind, const char* linkTarget, int32_t linkPage,
                  const char* localDestination, double llx, double lly, double urx, double ury) {
  if (linkKind < 1 || linkKind > 4) return;
  // A local link needs no target; the other kinds return without a target.
  if (linkKind != 2 && !linkTarget) return;
  pw_set_border_style(ctx, "solid", 0);
  const auto f = [](double v) { return static_cast<float>(v); };
  switch (linkKind) {
    case 1:
      pw_add_web_link(ctx, f(llx), f(lly), f(urx), f(ury), linkTarget);
      break;
    case 2:
      pw_add_local_link(ctx, f(llx), f(lly), f(urx), f(ury), linkPageFor(ctx, linkPage),
                        localDestination);
      break;
    case 3: {
      PwString target(linkTarget, PwAllocator<char>(ctx));
      // For example "dir\a.pdf" becomes "dir/a.pdf".
      std::replace(target.begin(), target.end(), '\\', '/');
      pw_add_launch_link(ctx, f(llx), f(lly), f(urx), f(ury), target.c_str());
      break;
    }
    default:
      pw_add_file_link(ctx, f(llx), f(lly), f(urx), f(ury), linkTarget, linkPageFor(ctx, linkPage),
                       nullptr);
      break;
  }
}

namespace {

// Stamp texts come in the host's code page, which is UTF-8 here, while a font set up with
// the host encoding is written in code page 1252: each character becomes its byte there,
// '?' where it has none. A text that is not UTF-8 is taken to be in code page 1252
// already, as older callers hand it in.
void toFontCodePage(PwContext* ctx, int font, const char* encoding, PwString& text) {
  const PwFont* record = pw_font(ctx, font);
  // Only the host encoding on a font whose encoding slot is in range is converted.
  if (std::strcmp(encoding, "host") != 0 || !record || record->encoding < 0 ||
      record->encoding >= PW_ENCODING_SLOTS) {
    return;
  }
  const PwEncoding* slot = pw_font_state(ctx).slots[static_cast<size_t>(record->encoding)];
  if (!slot || slot->keyword != "winansi") return;
  const auto codes = pw_utf8_characters(std::string_view(text.data(), text.size()));
  // Text that is not UTF-8 is kept byte for byte.
  if (!codes) return;
  text.clear();
  // Example: U+20AC becomes byte 0x80, and U+4E2D, which code page 1252 lacks, becomes '?'.
  for (const char32_t code : *codes) text.push_back(AnsiByteOf(code));
}

}  // namespace

int DrawTextStamp(PwContext* ctx, const StampSpec& spec, StampTextFit* fit) {
  // Set first so every early return reports kWhole.
  if (fit) *fit = StampTextFit::kWhole;
  if (!pw_check(ctx, PW_SCOPE_PAGE, "DrawTextStamp")) return 0;
  const std::string_view text = spec.text ? spec.text : "";
  PwString buffer{PwAllocator<char>(ctx)};
  try {
    // Leaves room for macro expansion; when the allocation fails the stamp is not drawn.
    buffer.reserve(text.size() + kStampMacroRoom);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  ExpandStampMacros(ctx, text, buffer);

  const char* encoding = ctx->stampFontEncoding.empty() ? "host" : ctx->stampFontEncoding.c_str();
  // Standard base fonts are resolved with the chosen encoding; other names are looked up as
  // installed fonts. A null name gives -1, and the stamp is not drawn.
  const int font = !spec.fontName ? -1
                   : GetBaseFontId(spec.fontName) != 0
                       ? pw_resolve_font(ctx, spec.fontName, encoding, 0)
                       : pw_resolve_installed_font(ctx, spec.fontName, 0);
  if (font < 0) return 0;
  toFontCodePage(ctx, font, encoding, buffer);
  // Every failure return comes before this point, so a stamp that is not drawn opens no stream.
  const int start = OpenStampStream(ctx);

  const int32_t size = spec.fontSize;
  pw_set_font(ctx, font, static_cast<float>(size));
  int32_t x = spec.x == 0 ? 1 : spec.x;
  int32_t y = spec.y == 0 ? 1 : spec.y;

  StampLines lines(ctx);
  SplitStampLines(ctx, font, size, spec.boxWidth, spec.boxHeight, spec.wordWrap, buffer, lines);
  if (fit) *fit = lines.fit;
  buffer.clear();
  buffer.shrink_to_fit();

  // Without a box, the widest line and (size+2) per line set the box: size 24 with 2 lines gives
  // height 52.
  int32_t w = spec.boxWidth > 0 ? spec.boxWidth : lines.widest;
  int32_t h = spec.boxHeight > 0 ? spec.boxHeight : clampToInt((int64_t{size} + 2) * lines.count);
  // Alignment 17 centres the lines, 18 right-aligns them, and any other value leaves them
  // unpadded.
  AlignStampLines(ctx, font, size, w, spec.alignment == 17, spec.alignment == 18, lines);

  const int32_t angle = StampAngle(ctx, spec.rotation);
  // The unturned size places the text; the turned extent anchors the box and the link.
  const int32_t w0 = w, h0 = h;
  TurnStampBox(w, h, angle);
  int32_t cx = 0, cy = 0;
  StampAnchor(ctx, w, h, 1, 1, x, y, cx, cy);
  int32_t ox = 0, oy = 0;
  RotateStampOffset(ctx, spec.offsetX, spec.offsetY, ox, oy);

  pw_save_gstate(ctx);
  pw_set_font(ctx, font, static_cast<float>(size));
  SetStampColor(ctx, "both", spec.color);
  char rendering[14];
  CopyTextRenderingName(rendering);
  // Text rendering mode 1 strokes the glyph outlines; it is reset to 0, fill, after the lines are
  // shown.
  if (spec.outline) pw_set_value(ctx, rendering, 1.0f);
  PlaceStampText(ctx, size, w, h, angle, spec.linkKind, spec.linkTarget, spec.linkPage, w0, h0, ox,
                 oy, cx, cy, x, y);
  for (const PwString& line : lines.lines) {
    pw_show(ctx, line.c_str());
    // An empty continue moves the text position to the next line before the following one is
    // shown.
    pw_continue_text(ctx, "");
  }
  if (spec.outline) pw_set_value(ctx, rendering, 0);
  pw_restore_gstate(ctx);
  lines.lines.clear();

  CloseStampStream(ctx, start, spec.background);
  return 1;
}

int32_t StampAngle(const PwContext* ctx, int32_t rotation) {
  // Summed in 64 bits and reduced only when outside int32, so 400 plus 90 stays 490;
  // RotatedBoxExtent reduces it further.
  int64_t turn = int64_t{rotation} + ctx->stampRotation;
  if (turn < INT32_MIN || turn > INT32_MAX) turn %= 360;
  return static_cast<int32_t>(turn);
}

void TurnStampBox(int32_t& width, int32_t& height, int32_t angle) {
  // A zero angle keeps the integer box exactly as it is.
  if (angle == 0) return;
  float w = static_cast<float>(width), h = static_cast<float>(height);
  RotatedBoxExtent(w, h, angle);
  width = truncated(w);
  height = truncated(h);
}

int OpenStampStream(PwContext* ctx) {
  // The stamp's operators must land inside a content stream of the page.
  if (ctx->contentState == 0) pw_begin_content_stream(ctx);
  return ctx->contentStreamCount;
}

void CloseStampStream(PwContext* ctx, int start, int32_t background) {
  pw_end_content_stream(ctx);
  pw_begin_content_stream(ctx);
  // These are the streams written since opening, without the fresh one at the end. For example,
  // start 1 followed by an end and a begin gives count 2, so only index 0 is flagged.
  for (int i = std::max(start - 1, 0); i <= ctx->contentStreamCount - 2; ++i) {
    ctx->streamBeforeFlags[static_cast<size_t>(i)] = background != 0 ? 1 : 0;
  }
}

void SetStampColor(PwContext* ctx, const char* which, uint32_t color) {
  // The low byte is red: 0x000000FF gives red 1, green 0 and blue 0.
  pw_set_color(ctx, which, "rgb", static_cast<float>(color & 0xFF) / 255.0f,
               static_cast<float>((color >> 8) & 0xFF) / 255.0f,
               static_cast<float>((color >> 16) & 0xFF) / 255.0f, 0);
}

}  // namespace paxodor
