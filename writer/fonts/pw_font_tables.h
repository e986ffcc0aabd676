#pragma once

// Constant data of the writer's fonts: the 14 standard fonts, the predefined CJK fonts
// and CMaps, the CID orderings, the built-in encodings and the standard font names.

#include <span>

#include "tables/writer_font_tables.h"
#include "writer/fonts/pw_font.h"

namespace paxodor {

struct PwCidFontRow {
  const char* name;
  int cidOrdering;
  long flags;
  float bbox[4];
  int capHeight, xHeight, ascender, descender, stemV, stemH;
};

struct PwCMapInfo {
  const char* name;
  int cidOrdering;
  int minCompatibility;  // 12, 13, 14 = PDF 1.2, 1.3, 1.4
};

struct PwCidOrdering {
  const char* name;
  int supplement;
};

std::span<const WriterCoreFontMetrics> pw_core_fonts();
std::span<const PwCidFontRow> pw_cjk_fonts();
std::span<const PwCMapInfo> pw_cmap_table();
std::span<const PwCidOrdering> pw_cid_orderings();
// The records of encoding slots 0..2; they live as long as the program.
PwEncoding* pw_builtin_encoding(int slot);
// The 14 standard names, ended by an empty entry.
inline const char* const* pw_core_font_names() { return writerCoreFontNames; }
bool pw_is_core_font_name(const std::string& name);

}  // namespace paxodor
