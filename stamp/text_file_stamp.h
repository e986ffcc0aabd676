#pragma once

// The text-file stamp painter: a plain text file (ANSI, or UTF-8 or UTF-16 with a
// byte-order mark) laid out as pages of text, with tabs expanded, long lines wrapped,
// page breaks at form feeds or full pages, and optional boxes behind the lines.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stamp/stamp_sheet.h"
#include "writer/pw_context.h"

namespace paxodor {

// Files above this size are refused rather than read whole into memory.
constexpr size_t kStampTextFileLimit = 4u << 20;
// A line that tabs or a missing line end grow beyond this continues on the next line.
constexpr size_t kStampTextLineLimit = 65536;
// A file that would need more new pages than this is refused before anything is drawn.
constexpr size_t kStampTextPageLimit = 10000;
// Pages are never made wider or longer than this, and frames outside it are skipped.
constexpr int32_t kStampPageLimit = 14400;
// The text of a line that stands for a page break.
inline constexpr std::string_view kStampPageBreak = "\f";

using StampTextLines = std::vector<std::string>;

// Lays the file out from the context's current page on, starting new pages where the
// file or the page height asks for one; the last page stays open for the caller. 1 when
// the file was read and the font loaded, else 0 with nothing drawn (also when the file
// would need too many pages). In an update of an existing file the text stays on the
// page being stamped: page breaks are passed over.
int DrawTextFileStamp(PwContext* ctx, const TextFileStampSpec& spec, StampSheet& sheet);

// Reads the file into lines (converted to code page 1252 when it carries a UTF-8 or
// UTF-16 mark). 0 when it cannot be read, is no regular file or is too large.
int LoadStampTextFile(const TextFileStampSpec& spec, StampTextLines& lines);
// 2 UTF-8 mark, 3 UTF-16 little-endian, 4 UTF-16 big-endian, else 1.
int DetectTextBom(std::string_view bytes);
// The file's bytes as ANSI text, converted by their byte-order mark; without one the
// text ends at the first NUL.
std::string DecodeStampText(std::string_view bytes);
// A character's byte in code page 1252, '?' where it has none.
char AnsiByteOf(char32_t code);
// The text after the mark in code page 1252; what it cannot show becomes '?'. The text
// ends at its first NUL, and a last odd byte of UTF-16 is dropped.
std::string ConvertUtf8ToAnsi(std::string_view bytes);
std::string ConvertUtf16LeToAnsi(std::string_view bytes);
std::string ConvertUtf16BeToAnsi(std::string_view bytes);
// The next line of text from position (moved past it): tabs expanded, CR, LF and CR LF
// ending it, a form feed standing alone as a page break when paginating (dropped
// otherwise), an empty line made one space. Its length; 0 at the end of the text.
size_t ReadStampTextLine(std::string_view text, size_t& position, std::string& line,
                         int32_t tabSize, bool paginate);

// Loads and selects the stamp's font; its index, or a negative value.
int SelectStampFont(PwContext* ctx, const TextFileStampSpec& spec);
// Cuts every line into pieces that fit the sheet's width (with the margins).
void WrapStampText(PwContext* ctx, const TextFileStampSpec& spec, StampSheet& sheet, int font,
                   StampTextLines& lines);
// The next piece of rest (at least one character) that fits within limit; rest moves
// past it. false when rest is empty.
bool WrapStampTextLine(PwContext* ctx, const TextFileStampSpec& spec, int font, int32_t limit,
                       std::string_view& rest, std::string_view& piece);
// How far to move a break at text[at] to a word boundary: forward to the word's end when
// fewer letters (A..Z, a..z) follow than lie before it (text[at] counted with those
// before), else back; 0 at a non-letter. The count back stops at text's start.
int64_t WordBreakShift(std::string_view text, size_t at);
// Lengthens the page to hold every line (autoHeight), or puts page breaks where a page
// is full (paginate).
void PaginateStampText(PwContext* ctx, const TextFileStampSpec& spec, StampSheet& sheet,
                       StampTextLines& lines);
// A rectangle given from the page's left edge and down from its top edge, stroked and
// optionally filled. 0, with nothing drawn, when a corner lies outside 0..14,400 or the
// rectangle is flat.
int DrawStampFrame(PwContext* ctx, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                   int32_t lineWidth, int32_t strokeColor, int fill, int32_t fillColor);

}  // namespace paxodor
