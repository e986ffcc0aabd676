#pragma once

#include <cstdint>

namespace paxodor::engine {

// How MuPDF reads a number and a UTF-8 character: the walk below reads them as it does.
struct GlyphsReading {
  float (*readReal)(const char* s, char** end);
  int (*readRune)(int* rune, const char* s);  // returns the bytes it took
};

struct GlyphsRepair {
  bool changed = false;
  // Glyphs MuPDF makes of the element.
  int64_t glyphs = 0;
};

// MuPDF's XPS reader makes a Glyphs element's glyphs from its Indices ("(2:1)36,50;72")
// and UnicodeString. Three things in Indices keep it busy for ever or for minutes:
// - a character it does not expect where an entry begins (a space, a letter, a sign, a
//   stray "e" or "." after an advance): it never moves past it and makes a glyph on
//   every turn. Each such character is removed here, in place.
// - a cluster's count of characters, "(2147483647:1)": the reader counts them off one by
//   one, characters or not. A count beyond the characters left is written down to that
//   number (with leading zeros, in place), which reads the same.
// - a cluster's count of glyphs, "(1:2147483647)": the reader makes them all. They are
//   counted, with every other glyph of the element, into `glyphs`, for the caller to
//   refuse more than it allows; the count stops soon after passing `limit`.
// Well-formed data is left as it is.
GlyphsRepair repairGlyphIndices(char* indices, const char* unicode, int64_t limit,
                                const GlyphsReading& reading);

}  // namespace paxodor::engine
