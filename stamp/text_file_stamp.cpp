/*
 * Turns a text file into stamped page content. DrawTextFileStamp drives the steps in order:
 * LoadStampTextFile reads the bytes, DecodeStampText converts them by their byte-order mark to
 * code page 1252, and ReadStampTextLine splits them into lines. The font is then resolved so that
 * WrapStampText can measure pieces against the sheet width, and PaginateStampText either lengthens
 * the page or inserts page-break lines. The stream is opened and the font selected only after the
 * page-count check, so a refused file writes nothing. The steps share the context's page and stamp
 * sizes, which the autoHeight and autoWidth paths enlarge.
 */
#include "stamp/text_file_stamp.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "stamp/text_stamp.h"
#include "writer/fonts/pw_font.h"
#include "writer/pw_document.h"
#include "writer/pw_graphics.h"
#include "writer/pw_parameters.h"
#include "writer/pw_text.h"

namespace paxodor {

namespace {

// Deleter for the unique_ptr in LoadStampTextFile, so the file is closed on every early return.
struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

// Unicode values of code page 1252's bytes 0x80..0x9F; 0 where the byte is unassigned
// (those map to the control character of the same value, as the system conversion does).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace

// Bytes 0x00..0x7F and 0xA0..0xFF stand for the same code point, so those codes come back as they
// are. Any other code is looked up in kCp1252High: a match at index i gives byte 0x80 + i, and an
// empty slot takes the code equal to its own byte, so 0x81 gives 0x81. Everything else, every code
// above 0xFFFF included, gives '?'.
char AnsiByteOf(char32_t code) {
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<char>(code);
  for (int i = 0; i < 32; ++i) {
    if (kCp1252High[i] == code || (kCp1252High[i] == 0 && code == char32_t(0x80 + i))) {
      return static_cast<char>(0x80 + i);
    }
  }
  return '?';
}

namespace {

// Above 16 becomes 16, and below 1 (zero or negative) becomes 4: 20 gives 16, 0 gives 4.
int32_t tabSizeOf(const TextFileStampSpec& spec) {
  if (spec.tabSize > 16) return 16;
  return spec.tabSize < 1 ? 4 : spec.tabSize;
}

// An empty line returns 0 without asking the library.
int32_t widthOf(PwContext* ctx, std::string_view text, int font, int32_t size) {
  if (text.empty()) return 0;
  return StampTruncate(
      pw_string_width_len(ctx, text.data(), text.size(), font, static_cast<float>(size)));
}

// ASCII letters only, so digits and accented code page 1252 bytes end a word for WordBreakShift.
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// UTF-16 code units of the text after a two-byte mark, as code points: pairs joined,
// a lone surrogate '?', the text ended at a NUL or a last odd byte.
std::string utf16ToAnsi(std::string_view bytes, bool bigEndian) {
  std::string out;
  // Reads the unit at i in the mark's byte order; the loop keeps i + 1 inside the bytes.
  const auto unit = [&](size_t i) {
    const auto a = static_cast<uint8_t>(bytes[i]), b = static_cast<uint8_t>(bytes[i + 1]);
    return static_cast<char32_t>(bigEndian ? a << 8 | b : b << 8 | a);
  };
  // Starts after the two-byte mark, and the i + 1 bound drops a last odd byte.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    char32_t code = unit(i);
    if (code == 0) break;
    // A high surrogate is joined only when a whole unit follows it: the pair D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (code >= 0xD800 && code <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    // An unjoined surrogate becomes '?', and a joined code lies above 0xFFFF, so AnsiByteOf also
    // gives '?'. Either way, one byte is written per character.
    out += AnsiByteOf(code >= 0xD800 && code <= 0xDFFF ? U'?' : code);
  }
  return out;
}

// The font's index, loaded but not yet selected in the content.
int resolveFont(PwContext* ctx, const TextFileStampSpec& spec) {
  // No font name means no font: -1, which DrawTextFileStamp treats as failure.
  if (!spec.fontName) return -1;
  const char* encoding = ctx->stampFontEncoding.empty() ? "host" : ctx->stampFontEncoding.c_str();
  // Names that GetBaseFontId knows go through pw_resolve_font with the context's encoding; any
  // other name is looked up among installed fonts.
  return GetBaseFontId(spec.fontName) != 0 ? pw_resolve_font(ctx, spec.fontName, encoding, 0)
                                           : pw_resolve_installed_font(ctx, spec.fontName, 0);
}

}  // namespace

// substr clips at the end, so input shorter than a mark (empty, or two of the three UTF-8 mark
// bytes) gives 1.
int DetectTextBom(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return 2;
  if (bytes.substr(0, 2) == "\xFF\xFE") return 3;
  if (bytes.substr(0, 2) == "\xFE\xFF") return 4;
  return 1;
}

// Decoding starts at 3, past the UTF-8 mark DecodeStampText has already seen.
std::string ConvertUtf8ToAnsi(std::string_view bytes) {
  std::string out;
  // Every malformed sequence becomes one '?', and decoding picks up at the next byte
  // that can start a character.
  for (size_t i = 3; i < bytes.size();) {
    const auto lead = static_cast<uint8_t>(bytes[i]);
    if (lead == 0) break;
    int extra = 0;
    char32_t code = lead;
    // Leads start at 0xC2, so 0xC0 and 0xC1 fall to the '?' branch and two-byte overlong forms
    // never decode.
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3, code = lead & 0x07;
    } else if (lead >= 0x80) {
      out += '?';
      ++i;
      continue;
    }
    int k = 1;
    // Takes at most extra continuation bytes, stopping at the first byte that is not 10xxxxxx or
    // at the end of the text.
    for (; k <= extra && i + k < bytes.size(); ++k) {
      const auto next = static_cast<uint8_t>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) break;
      code = code << 6 | (next & 0x3F);
    }
    const bool whole = k == extra + 1;
    // Rejects overlong three- and four-byte forms, codes past 0x10FFFF and surrogates; each of
    // these, like a cut-short sequence, yields a single '?'.
    const bool valid = whole && !(extra == 2 && code < 0x800) &&
                       !(extra == 3 && (code < 0x10000 || code > 0x10FFFF)) &&
                       !(code >= 0xD800 && code <= 0xDFFF);
    out += valid ? AnsiByteOf(code) : '?';
    // k is at least 1, so decoding always advances. On a cut-short sequence the continuation bytes
    // already read are skipped, and the byte that stopped them is decoded next: c E2 82 d gives
    // "c?d".
    i += whole ? static_cast<size_t>(k) : static_cast<size_t>(std::max(k, 1));
  }
  return out;
}

std::string ConvertUtf16LeToAnsi(std::string_view bytes) { return utf16ToAnsi(bytes, false); }

std::string ConvertUtf16BeToAnsi(std::string_view bytes) { return utf16ToAnsi(bytes, true); }

size_t ReadStampTextLine(std::string_view text, size_t& position, std::string& line,
                         int32_t tabSize, bool paginate) {
  // line is cleared first, so a call at the end of the text leaves it empty and returns 0.
  line.clear();
  if (position >= text.size()) return 0;
  // The limit is checked before each character, so a tab appended just under it can carry the line
  // up to tabSize - 1 past it. The rest of the text continues as the next line, with no line end
  // consumed.
  while (position < text.size() && line.size() < kStampTextLineLimit) {
    const char c = text[position];
    if (c == '\r' || c == '\n') {
      // CR LF counts as one line end; a lone CR or LF ends the line by itself.
      position += c == '\r' && position + 1 < text.size() && text[position + 1] == '\n' ? 2 : 1;
      break;
    }
    if (c == '\f') {
      if (!paginate) {
        ++position;
        continue;
      }
      // A form feed on an empty line is consumed and returned as the page-break line. After text
      // it is left in place, ending this line, so the next call returns it.
      if (line.empty()) {
        ++position;
        line = kStampPageBreak;
        return line.size();
      }
      break;
    }
    ++position;
    if (c == '\t') {
      line.append(static_cast<size_t>(tabSize), ' ');
    } else {
      line += c;
    }
  }
  // A blank line becomes one space so that its length is never 0, which callers take as the end of
  // the text.
  if (line.empty()) line = " ";
  return line.size();
}

std::string DecodeStampText(std::string_view bytes) {
  switch (DetectTextBom(bytes)) {
    case 2:
      return ConvertUtf8ToAnsi(bytes);
    case 3:
      return ConvertUtf16LeToAnsi(bytes);
    case 4:
      return ConvertUtf16BeToAnsi(bytes);
    default:
      // A C text ends at its first NUL, and so does the file's.
      return std::string(bytes.substr(0, bytes.find('\0')));
  }
}

int LoadStampTextFile(const TextFileStampSpec& spec, StampTextLines& lines) {
  const int32_t tabSize = tabSizeOf(spec);
  // Form feeds break pages only when paginating without autoHeight; otherwise ReadStampTextLine
  // drops them.
  const bool paginate = spec.autoHeight == 0 && spec.paginate == 1;
  if (!spec.filePath) return 0;
  std::unique_ptr<FILE, FileCloser> file(std::fopen(spec.filePath, "rb"));
  if (!file) return 0;
  // lines is cleared only once the file has opened, so a null path or an unopenable file leaves
  // the caller's lines as they were.
  lines.clear();
  // The size comes from fstat before anything is read, so non-regular files and files over
  // kStampTextFileLimit are refused without allocating.
  struct stat info {};
  if (fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
      static_cast<uint64_t>(info.st_size) > kStampTextFileLimit) {
    return 0;
  }
  std::string bytes(static_cast<size_t>(info.st_size), '\0');
  // A short read keeps only the bytes actually read.
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
  file.reset();

  std::string text = DecodeStampText(bytes);
  // Frees the raw bytes before splitting, so only the decoded text and the lines are held at once.
  bytes.clear();
  bytes.shrink_to_fit();
  size_t position = 0;
  std::string line;
  while (ReadStampTextLine(text, position, line, tabSize, paginate) > 0) lines.push_back(line);
  return 1;
}

// DrawTextFileStamp calls this after opening the stream and again after each new page.
int SelectStampFont(PwContext* ctx, const TextFileStampSpec& spec) {
  const int font = resolveFont(ctx, spec);
  if (font >= 0) pw_set_font(ctx, font, static_cast<float>(spec.fontSize));
  return font;
}

int64_t WordBreakShift(std::string_view text, size_t at) {
  int64_t forward = 0, back = 0;
  // forward counts letters from at onward; back counts from at down to the text's start, at itself
  // included.
  for (size_t i = at; i < text.size() && isLetter(text[i]); ++i) ++forward;
  // i runs from at down to 0, and the i < text.size() test makes an at past the end count nothing.
  for (size_t i = at + 1; i-- > 0 && i < text.size() && isLetter(text[i]);) ++back;
  // Ties move back. In "hello world" at 8 ('r'), forward is 3 (r, l, d) and back is 3 (r, o, w),
  // so the result is -3, onto the space.
  return forward < back ? forward : -back;
}

bool WrapStampTextLine(PwContext* ctx, const TextFileStampSpec& spec, int font, int32_t limit,
                       std::string_view& rest, std::string_view& piece) {
  if (rest.empty()) return false;
  // Widths add up character by character, so a long line is measured once rather than
  // again for every piece.
  const double room = static_cast<double>(limit) - spec.marginRight - spec.marginLeft;
  const float size = static_cast<float>(spec.fontSize);
  double width = 0;
  size_t k = 0;
  while (k < rest.size()) {
    const double next = width + pw_string_width_len(ctx, rest.data() + k, 1, font, size);
    // Only the whole-point part of the running width is compared with room.
    if (std::trunc(next) > room) break;
    width = next;
    ++k;
  }
  // k < rest.size() only when something overflowed, so a piece that fits whole is never shifted.
  if (k < rest.size() && spec.wrapMode == 1) {
    // In "alpha beta gamma" at k 13 ('m'), forward is 3 and back is 3, so the break moves back to
    // 10 and " gamma" starts the next piece.
    const int64_t moved = static_cast<int64_t>(k) + WordBreakShift(rest, k);
    // A word longer than the line stays broken where it overflows.
    if (moved > 0) k = static_cast<size_t>(moved);
  }
  // At least one character per piece, so that every line comes to an end.
  k = std::clamp<size_t>(k, 1, rest.size());
  piece = rest.substr(0, k);
  rest.remove_prefix(k);
  return true;
}

void WrapStampText(PwContext* ctx, const TextFileStampSpec& spec, StampSheet& sheet, int font,
                   StampTextLines& lines) {
  // With autoWidth the page widens to the line instead, and wrapMode 0 keeps lines whole.
  if (spec.autoWidth != 0 || spec.wrapMode == 0) return;
  const int32_t limit = sheet.Width(-1);
  StampTextLines pieces;
  for (const std::string& line : lines) {
    // Pieces are views into lines and are copied into strings as they are stored, which is why
    // lines is replaced only after the loop. A page-break line is one character long, so it comes
    // out as one piece of itself.
    std::string_view rest = line, piece;
    while (WrapStampTextLine(ctx, spec, font, limit, rest, piece)) pieces.emplace_back(piece);
  }
  lines.swap(pieces);
}

void PaginateStampText(PwContext* ctx, const TextFileStampSpec& spec, StampSheet& sheet,
                       StampTextLines& lines) {
  // The sheet's height, the same for every page.
  const int64_t height = sheet.Height(-1);
  // autoHeight only grows the page. need is both margins plus one font size per line, capped at
  // kStampPageLimit and written to both pageHeight and stampHeight: 100 lines at 10 with margins
  // of 36 need 1072.
  if (spec.autoHeight != 0) {
    int64_t need = int64_t{spec.marginTop} +
                   int64_t{spec.fontSize} * static_cast<int64_t>(lines.size()) + spec.marginBottom;
    if (height < need) {
      need = std::min<int64_t>(need, kStampPageLimit);
      ctx->pageHeight = static_cast<float>(need);
      ctx->stampHeight = static_cast<int>(need);
    }
    return;
  }
  if (spec.paginate == 0) return;
  StampTextLines paged;
  paged.reserve(lines.size());
  // onPage counts the text lines placed since the last break; a break already in the lines resets
  // it.
  int64_t onPage = 0;
  for (std::string& line : lines) {
    if (line == kStampPageBreak) {
      onPage = 0;
    } else {
      // A break goes in before a line once the lines already placed plus both margins exceed the
      // height. With height 100, margins 10 and size 10, it comes at onPage 9 (110 > 100), so a
      // page holds 9 lines.
      if (height < int64_t{spec.fontSize} * onPage + spec.marginBottom + spec.marginTop) {
        paged.emplace_back(kStampPageBreak);
        onPage = 0;
      }
      ++onPage;
    }
    // The strings are moved out of lines, which paged replaces right after.
    paged.push_back(std::move(line));
  }
  lines.swap(paged);
}

int DrawStampFrame(PwContext* ctx, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                   int32_t lineWidth, int32_t strokeColor, int fill, int32_t fillColor) {
  // Every corner must lie in 0..kStampPageLimit - 1, so 14400 itself is refused.
  for (const int32_t v : {x1, y1, x2, y2}) {
    if (v < 0 || v >= kStampPageLimit) return 0;
  }
  if (x1 == x2 || y1 == y2) return 0;
  // A width of 0 becomes 1, and 5000 becomes 1000.
  lineWidth = std::clamp(lineWidth, 1, 1000);
  const float minX = static_cast<float>(std::min(x1, x2)),
              maxX = static_cast<float>(std::max(x1, x2));
  const float minY = static_cast<float>(std::min(y1, y2)),
              maxY = static_cast<float>(std::max(y1, y2));
  // y runs down from the stamp's top, which is its origin plus its height.
  const float top = static_cast<float>(ctx->stampOriginY + ctx->stampHeight);
  const float left = static_cast<float>(ctx->stampOriginX);
  // Colours and line width are set inside a saved state so that they do not carry over to the text
  // drawn next.
  pw_save_gstate(ctx);
  SetStampColor(ctx, "stroke", static_cast<uint32_t>(strokeColor));
  if (fill) SetStampColor(ctx, "fill", static_cast<uint32_t>(fillColor));
  pw_set_line_width(ctx, static_cast<float>(lineWidth));
  // The rectangle starts at its right, upper corner and runs with negative width and height: (10,
  // 20, 50, 30) on a 792 page at origin 0 gives 50 772 -40 -10.
  pw_rect(ctx, left + maxX, top - minY, minX - maxX, minY - maxY);
  if (fill) {
    pw_fill_stroke(ctx);
  } else {
    pw_stroke(ctx);
  }
  pw_restore_gstate(ctx);
  return 1;
}

int DrawTextFileStamp(PwContext* ctx, const TextFileStampSpec& spec, StampSheet& sheet) {
  if (!pw_check(ctx, PW_SCOPE_PAGE, "DrawTextFileStamp")) return 0;
  int32_t pageWidth = sheet.Width(-1);
  // The text turns against rotation: 90 gives 270, while 0 and 360 give 0.
  const auto textAngle = static_cast<int32_t>((360 - int64_t{spec.rotation}) % 360);
  ctx->pageRotation = sheet.NormalizeRotation(-1);
  StampTextLines lines;
  if (!LoadStampTextFile(spec, lines)) return 0;
  // The font is loaded here only for measuring while wrapping; it is selected once the stream is
  // open.
  int font = resolveFont(ctx, spec);
  if (font < 0) return 0;
  WrapStampText(ctx, spec, sheet, font, lines);
  PaginateStampText(ctx, spec, sheet, lines);
  // Page-break lines are counted before any output, so a file needing more than
  // kStampTextPageLimit new pages writes nothing. In an update the breaks are skipped, so no count
  // is made.
  if (!ctx->updateMode && static_cast<size_t>(std::count(lines.begin(), lines.end(),
                                                         kStampPageBreak)) > kStampTextPageLimit) {
    return 0;
  }
  OpenStampStream(ctx);
  font = SelectStampFont(ctx, spec);

  char rendering[14];
  CopyTextRenderingName(rendering);
  const int32_t size = spec.fontSize;
  const int64_t x = spec.marginLeft;
  int64_t y = spec.marginTop;
  int64_t onPage = 0;
  for (const std::string& line : lines) {
    if (line == kStampPageBreak) {
      // Ending the page being stamped in an update would leave it pointing at the new
      // page's streams and the new page unwritten.
      if (ctx->updateMode) continue;
      // A new page takes the sheet's size, so autoWidth widening starts again from the sheet
      // width, and the font is selected again for the new page.
      pw_end_page(ctx);
      pageWidth = sheet.Width(-1);
      pw_begin_page(ctx, static_cast<float>(pageWidth), static_cast<float>(sheet.Height(-1)), 0);
      font = SelectStampFont(ctx, spec);
      onPage = 0;
      continue;
    }
    // y is the distance from the top to the line's top: marginTop for a page's first line, then
    // one font size more for each line after it.
    y = onPage == 0 ? spec.marginTop : y + size;
    const int32_t lineWidth = widthOf(ctx, line, font, size);
    // autoWidth only widens, up to kStampPageLimit, and the new width holds for the later lines of
    // this page.
    if (spec.autoWidth) {
      const int64_t need = int64_t{lineWidth} + spec.marginRight + spec.marginLeft;
      if (need > pageWidth) {
        pageWidth = static_cast<int32_t>(std::min<int64_t>(need, kStampPageLimit));
        ctx->stampWidth = pageWidth;
        ctx->pageWidth = static_cast<float>(pageWidth);
      }
    }
    const double x0 = ctx->stampOriginX,
                 top = static_cast<double>(ctx->stampOriginY) + ctx->stampHeight;
    if (spec.frameColor != -1) {
      // The band from 2 points below the line's top to 2 below its baseline: reaching
      // higher, each frame would paint over the foot of the line above it.
      const auto coordinate = [](int64_t v) {
        // Clamping to -1..kStampPageLimit keeps the cast in range, and DrawStampFrame refuses both
        // ends, so a band off the page draws nothing.
        return static_cast<int32_t>(std::clamp<int64_t>(v, -1, kStampPageLimit));
      };
      // "one" in Courier 10 with margins of 10 is 18 wide, running from x 10 to 28 with the band
      // 12 to 22 below the top: 28 780 -18 -10 on a 792 page.
      DrawStampFrame(ctx, coordinate(x), coordinate(y + 2), coordinate(x + lineWidth),
                     coordinate(y + size + 2), 1, spec.frameColor, 1, spec.frameColor);
    }
    // The value CopyTextRenderingName names is set to 1 for outlined text and back to 0 after the
    // line; the output shows it as 1 Tr.
    if (spec.outline) pw_set_value(ctx, rendering, 1.0f);
    const auto f = [](double v) { return static_cast<float>(v); };
    if (textAngle == 0) {
      // The baseline sits one font size below the line's top: top 792, y 10 and size 10 give 772.
      pw_set_text_pos(ctx, f(x0 + x), f(top - y - size));
    } else {
      float turnedWidth = static_cast<float>(lineWidth), turnedHeight = static_cast<float>(size);
      // RotatedBoxExtent turns the line's width and height into the extent of the turned box,
      // whose centre becomes the origin before rotating.
      RotatedBoxExtent(turnedWidth, turnedHeight, textAngle);
      pw_save_gstate(ctx);
      pw_translate(ctx, f(x0 + x + turnedWidth / 2.0), f(top - turnedHeight / 2.0 - y));
      pw_rotate(ctx, f(textAngle));
      // The text starts half its width to the left and half its size down, so the line turns about
      // its own centre.
      pw_set_text_pos(ctx, f(-lineWidth / 2.0), f(-size / 2.0));
    }
    // The colour is set for each line, because for a turned line it falls inside the saved state
    // and is lost at the restore.
    SetStampColor(ctx, "both", spec.color);
    pw_show(ctx, line.c_str());
    pw_continue_text(ctx, "");
    if (textAngle != 0) pw_restore_gstate(ctx);
    if (spec.outline) pw_set_value(ctx, rendering, 0);
    ++onPage;
  }
  // The last page is left open for the caller.
  return 1;
}

}  // namespace paxodor
