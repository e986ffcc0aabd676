#pragma once

// Reading the text of source objects straight from the file being updated, and finding
// keys and values in such texts. Used by the resource mergers of page rewrites.

#include <cstdint>
#include <string>
#include <string_view>

#include "writer/pw_context.h"

namespace paxodor {

// A window of the source file that refills as the cursor reaches its end.
struct PwScan {
  static constexpr size_t kWindow = 327680;
  std::string data;
  size_t length = 0;
  size_t cursor = 0;
};

// Reads the window at the source offset of the object. Refused (false) for numbers
// outside the source, objects without an offset and objects inside object streams.
bool pw_scan_seek_object(PwContext* ctx, PwScan& scan, int sourceNumber);
long pw_scan_read_int(PwContext* ctx, PwScan& scan);
int pw_scan_skip_white(PwContext* ctx, PwScan& scan);
// The object's text from the cursor through "endobj"; the cursor stays. False when no
// "endobj" follows in the window.
bool pw_scan_copy_object(PwContext* ctx, const PwScan& scan, std::string& copy);
// The whole text of a source object, from its number through "endobj".
bool pw_read_source_object(PwContext* ctx, int sourceNumber, std::string& text);

void pw_text_skip_white(std::string_view text, size_t& cursor);
char pw_text_skip_to_delimiter(std::string_view text, size_t& cursor);
// Case-insensitive search for a whole token (the byte after it is not a regular
// character), stopping at "endobj"; 1 with the cursor on it, else 0 with the cursor at
// the stop.
int pw_text_find_in_object(std::string_view text, size_t& cursor, std::string_view keyword);
int pw_text_find(std::string_view text, size_t& cursor, std::string_view keyword);
// Scans from the start counting open and close (literal strings skipped); after is the
// position just past the close that brings the depth back to 0.
int pw_text_find_balanced(std::string_view text, std::string_view open, std::string_view close,
                          size_t& after);
// The position of a key of the outermost dictionary of the text (an exact name, not a
// prefix of a longer one, not a key of a nested dictionary), or npos.
size_t pw_text_find_key(std::string_view text, std::string_view key);
// The value of a top-level key: a dictionary or array as text, or the text of the
// referenced source object. 0 when the key or its value is missing or unreadable.
int pw_text_get_value(PwContext* ctx, std::string_view text, std::string& out,
                      std::string_view key);

}  // namespace paxodor
