// The PDF writer's own list of glyph names and their Unicode values, in two sorted
// orders so that both directions are a binary search.
#pragma once

#include <cstdint>

namespace paxodor {

struct WriterGlyph {
  std::uint32_t unicode;  // only the low 16 bits are used
  const char* name;
};

inline constexpr int kWriterGlyphsByCode = 1052;
inline constexpr int kWriterGlyphsByName = 1040;

// Every value once, ascending. Names with two values appear under both.
extern const WriterGlyph writerGlyphsByCode[kWriterGlyphsByCode];
// Every name once, in byte order; a name with two values keeps its first.
extern const WriterGlyph writerGlyphsByName[kWriterGlyphsByName];

}  // namespace paxodor
