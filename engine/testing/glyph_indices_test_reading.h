#pragma once

#include <cstdlib>

#include "engine/glyph_indices.h"

namespace paxodor::engine::testing {

// Readers for the glyph-indices walk without MuPDF: the C library's numbers, and UTF-8
// lengths from the lead byte, as a UTF-8 reader takes them, never past the end.
inline float readReal(const char* s, char** end) { return std::strtof(s, end); }

inline int readRune(int* rune, const char* s) {
  const auto c = static_cast<unsigned char>(*s);
  *rune = c;
  const int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  for (int i = 1; i < n; ++i)
    if (!s[i]) return i;
  return n;
}

inline constexpr GlyphsReading kPlainReading{readReal, readRune};

}  // namespace paxodor::engine::testing
