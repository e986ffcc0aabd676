/*
 * Reads objects back from the source file and scans PDF object text. A PwScan holds a window of up
 * to kWindow bytes filled through ctx->read. pw_scan_seek_object flushes pending output, seeks to
 * the object's source offset and fills the first window, and the integer and whitespace readers
 * then move the cursor and refill it. The text helpers match keywords without regard to case, skip
 * literal strings when matching brackets, and find keys at the top level of a dictionary.
 * pw_text_get_value returns a dictionary or array value, or follows a number by reading that
 * source object.
 */
#include "writer/pw_object_text.h"

#include <strings.h>

#include <cstring>

#include "reader/report_error.h"
#include "writer/pw_output.h"

namespace paxodor {

namespace {

// NUL, tab, LF, FF, CR and space count as white.
bool isWhite(int c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// c == 0 is excluded because strchr would match the string's terminator.
bool isDelimiter(int c) { return c != 0 && std::strchr("()<>[]{}/%", c) != nullptr; }

bool isRegular(int c) { return !isWhite(c) && !isDelimiter(c); }

bool startsWithNoCase(std::string_view text, size_t at, std::string_view word) {
  return at + word.size() <= text.size() &&
         strncasecmp(text.data() + at, word.data(), word.size()) == 0;
}

// Whole token: the keyword is not followed by more of the same token. A keyword that
// ends in a delimiter ("<<", "[") needs no check.
bool tokenEndsAt(std::string_view text, size_t at, std::string_view word) {
  // A keyword ending in a regular character must not be followed by one, so "obj" does not match
  // inside "objx".
  if (word.empty() || !isRegular(static_cast<unsigned char>(word.back()))) return true;
  return at + word.size() >= text.size() ||
         !isRegular(static_cast<unsigned char>(text[at + word.size()]));
}

// Skips a literal string starting at text[i] == '('; returns the position after it.
size_t skipLiteralString(std::string_view text, size_t i) {
  // Counts nested unescaped parentheses, and a backslash skips the next byte; an unterminated
  // string runs to the end of text.
  int depth = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      ++i;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return i + 1;
    }
  }
  return text.size();
}

// Fails when no read callback is set or nothing is read; the cursor always restarts at 0.
bool refill(PwContext* ctx, PwScan& scan) {
  if (!ctx->read) return false;
  scan.data.resize(PwScan::kWindow);
  scan.length = ctx->read(ctx, scan.data.data(), PwScan::kWindow);
  scan.cursor = 0;
  return scan.length > 0;
}

// An object is readable only if it is inside the offset table and not compressed. In update mode
// it must also be numbered no higher than objectBase and lie before the current write position.
bool sourceReadable(PwContext* ctx, int number) {
  if (number <= 0 || static_cast<size_t>(number) >= ctx->sourceOffsets.size()) return false;
  if (ctx->updateMode && number > ctx->objectBase) return false;
  if (ctx->sourceCompressed[number]) return false;
  const int64_t offset = ctx->sourceOffsets[number];
  return offset >= 0 && (!ctx->updateMode || offset < pw_tell(ctx));
}

}  // namespace

bool pw_scan_seek_object(PwContext* ctx, PwScan& scan, int sourceNumber) {
  // Emptying the window first means a failed seek leaves nothing to scan.
  scan.length = scan.cursor = 0;
  if (!pw_valid(ctx) || !sourceReadable(ctx, sourceNumber)) {
    reportWriterError(kPwValue, "source object %d cannot be read", sourceNumber);
    return false;
  }
  // Bytes still buffered belong to the file as well: write them out first. The next
  // flush seeks back to the end before it writes.
  pw_flush(ctx);
  if (!ctx->seek || !ctx->seek(ctx, ctx->sourceOffsets[sourceNumber], 0)) return false;
  return refill(ctx, scan);
}

// Skips to the first digit and reads digits, stopping growth once the value reaches 100000000,
// then skips any '.' and trailing digits, so "12.5" returns 12. It returns 0 when no digit is
// found.
long pw_scan_read_int(PwContext* ctx, PwScan& scan) {
  auto at = [&](size_t i) { return static_cast<unsigned char>(scan.data[i]); };
  while (scan.length != 0 && !(at(scan.cursor) >= '0' && at(scan.cursor) <= '9')) {
    if (++scan.cursor >= scan.length && !refill(ctx, scan)) return 0;
  }
  if (scan.length == 0) return 0;
  long value = 0;
  while (scan.cursor < scan.length && at(scan.cursor) >= '0' && at(scan.cursor) <= '9') {
    if (value < 100000000L) value = value * 10 + (at(scan.cursor) - '0');
    if (++scan.cursor >= scan.length && !refill(ctx, scan)) return value;
  }
  while (scan.cursor < scan.length &&
         (at(scan.cursor) == '.' || (at(scan.cursor) >= '0' && at(scan.cursor) <= '9'))) {
    if (++scan.cursor >= scan.length && !refill(ctx, scan)) break;
  }
  return value;
}

// Returns the first non-white byte without consuming it, or -1 at the end of input.
int pw_scan_skip_white(PwContext* ctx, PwScan& scan) {
  while (scan.cursor < scan.length && isWhite(static_cast<unsigned char>(scan.data[scan.cursor]))) {
    if (++scan.cursor >= scan.length && !refill(ctx, scan)) return -1;
  }
  return scan.cursor < scan.length ? static_cast<unsigned char>(scan.data[scan.cursor]) : -1;
}

// Searches only the current window, so an object whose "endobj" lies beyond it is not copied.
bool pw_scan_copy_object(PwContext*, const PwScan& scan, std::string& copy) {
  const std::string_view text(scan.data.data(), scan.length);
  size_t cursor = scan.cursor;
  if (!pw_text_find(text, cursor, "endobj")) return false;
  // The length adds 6 so that the copy ends with "endobj" itself.
  copy.assign(text.substr(scan.cursor, cursor + 6 - scan.cursor));
  return true;
}

bool pw_read_source_object(PwContext* ctx, int sourceNumber, std::string& text) {
  PwScan scan;
  if (!pw_scan_seek_object(ctx, scan, sourceNumber)) return false;
  return pw_scan_copy_object(ctx, scan, text);
}

// Stops at a NUL byte even though isWhite counts it as white.
void pw_text_skip_white(std::string_view text, size_t& cursor) {
  while (cursor < text.size() && text[cursor] != 0 &&
         isWhite(static_cast<unsigned char>(text[cursor]))) {
    ++cursor;
  }
}

// Leaves the cursor on the stopping byte and returns it, or returns 0 at the end; parentheses do
// not stop it.
char pw_text_skip_to_delimiter(std::string_view text, size_t& cursor) {
  while (cursor < text.size()) {
    const char c = text[cursor];
    if (isWhite(static_cast<unsigned char>(c)) || c == '/' || c == '<' || c == '>' || c == '[' ||
        c == ']') {
      return c;
    }
    ++cursor;
  }
  return 0;
}

// Returns 1 with the cursor on the match, or 0 with the cursor at the end, at a NUL, or at
// "endobj" when stopAtEndobj is set.
static int findToken(std::string_view text, size_t& cursor, std::string_view keyword,
                     bool stopAtEndobj) {
  for (; cursor < text.size() && text[cursor] != 0; ++cursor) {
    if (startsWithNoCase(text, cursor, keyword) && tokenEndsAt(text, cursor, keyword)) return 1;
    // Checked after the keyword, so a search for "endobj" itself still succeeds.
    if (stopAtEndobj && startsWithNoCase(text, cursor, "endobj")) return 0;
  }
  return 0;
}

int pw_text_find_in_object(std::string_view text, size_t& cursor, std::string_view keyword) {
  return findToken(text, cursor, keyword, true);
}

int pw_text_find(std::string_view text, size_t& cursor, std::string_view keyword) {
  return findToken(text, cursor, keyword, false);
}

int pw_text_find_balanced(std::string_view text, std::string_view open, std::string_view close,
                          size_t& after) {
  if (text.empty()) {
    after = close.size();
    return 1;
  }
  // Literal strings are skipped unless "(" is the open token. after is set past the close that
  // brings depth back to 0, so "<<a<<b>>>>" gives 10.
  int depth = 0;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '(' && open != "(") {
      i = skipLiteralString(text, i);
    } else if (startsWithNoCase(text, i, open)) {
      ++depth;
      i += open.size();
    } else if (startsWithNoCase(text, i, close)) {
      i += close.size();
      if (--depth == 0) {
        after = i;
        return 1;
      }
    } else {
      ++i;
    }
  }
  return 0;
}

size_t pw_text_find_key(std::string_view text, std::string_view key) {
  // Comments, literal strings and hex strings are skipped. A key matches only at depth 1, directly
  // inside the outermost dictionary, and the closing ">>" of that dictionary or an "endobj"
  // outside it ends the search.
  int depth = 0;  // dictionaries and arrays around the cursor
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '(') {
      i = skipLiteralString(text, i);
    } else if (c == '%') {
      while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
    } else if (c == '<' && i + 1 < text.size() && text[i + 1] == '<') {
      ++depth;
      i += 2;
    } else if (c == '>' && i + 1 < text.size() && text[i + 1] == '>') {
      if (--depth <= 0) return std::string_view::npos;
      i += 2;
    } else if (c == '<') {
      const size_t end = text.find('>', i);
      i = end == std::string_view::npos ? text.size() : end + 1;
    } else if (c == '[') {
      ++depth;
      ++i;
    } else if (c == ']') {
      --depth;
      ++i;
    } else if (c == '/') {
      size_t end = i + 1;
      while (end < text.size() && isRegular(static_cast<unsigned char>(text[end]))) ++end;
      // The whole name, slash included, must equal key, so /Key does not match /Keys.
      if (depth == 1 && text.substr(i, end - i) == key) return i;
      // A name in value position is skipped like any other token.
      i = end;
    } else if (startsWithNoCase(text, i, "endobj") && depth == 0) {
      return std::string_view::npos;
    } else {
      ++i;
    }
  }
  return std::string_view::npos;
}

// A dictionary or array value is copied with its brackets. A leading number is taken as an object
// number, so "/Info 12 0 R" reads source object 12 into out, and any other value returns 0.
int pw_text_get_value(PwContext* ctx, std::string_view text, std::string& out,
                      std::string_view key) {
  size_t cursor = pw_text_find_key(text, key);
  if (cursor == std::string_view::npos) return 0;
  cursor += key.size();
  pw_text_skip_white(text, cursor);
  if (cursor >= text.size()) return 0;
  const std::string_view rest = text.substr(cursor);
  size_t after = 0;
  if (rest.substr(0, 2) == "<<") {
    if (!pw_text_find_balanced(rest, "<<", ">>", after)) return 0;
    out.assign(rest.substr(0, after));
    return 1;
  }
  if (rest[0] == '[') {
    if (!pw_text_find_balanced(rest, "[", "]", after)) return 0;
    out.assign(rest.substr(0, after));
    return 1;
  }
  if (rest[0] < '0' || rest[0] > '9') return 0;
  long number = 0;
  // Stops at the first non-digit or once the number reaches 100000000.
  for (size_t i = 0; i < rest.size() && rest[i] >= '0' && rest[i] <= '9' && number < 100000000L;
       ++i) {
    number = number * 10 + (rest[i] - '0');
  }
  return pw_read_source_object(ctx, static_cast<int>(number), out) ? 1 : 0;
}

}  // namespace paxodor
