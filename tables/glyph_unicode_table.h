// Built-in glyph names with their Unicode values: the reader's configuration loads
// every pair into its name-to-Unicode map.
#pragma once

#include <cstdint>
#include <span>

namespace paxodor {

struct GlyphUnicodeEntry {
  std::uint32_t unicode;  // never 0; at most 0xFFE6
  const char* name;       // 1 to 39 printable ASCII bytes; null only in the terminator
};

inline constexpr int kGlyphUnicodeTableSize = 4242;

// kGlyphUnicodeTableSize pairs with distinct names, in no meaningful order, then a
// terminating entry whose name is null.
extern const GlyphUnicodeEntry glyphUnicodeTable[kGlyphUnicodeTableSize + 1];

// Start-up hook of the library; the names are constants, so it does nothing.
void initGlyphUnicodeNames();

inline std::span<const GlyphUnicodeEntry> glyphUnicodeEntries() {
  return {glyphUnicodeTable, kGlyphUnicodeTableSize};
}

}  // namespace paxodor
