/*
 * Maps glyph names to Unicode values and back by binary search over two tables, one sorted by name
 * and one by code.
 */
#include "writer/fonts/pw_glyph_list.h"

#include <cstring>

#include "tables/writer_glyph_list.h"

namespace paxodor {

uint16_t pw_glyph_name_to_unicode(PwContext*, const char* name) {
  if (!name) return 0;
  // The search narrows the half-open range [lo, hi), so the names table must be in strcmp order.
  int lo = 0, hi = kWriterGlyphsByName;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    const int order = std::strcmp(name, writerGlyphsByName[mid].name);
    if (order == 0) return static_cast<uint16_t>(writerGlyphsByName[mid].unicode);
    if (order < 0) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return 0;
}

const char* pw_unicode_to_glyph_name(PwContext*, uint32_t value) {
  int lo = 0, hi = kWriterGlyphsByCode;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    // Only the low 16 bits of each table value are compared, so a value above 0xFFFF never
    // matches.
    const uint32_t entry = writerGlyphsByCode[mid].unicode & 0xFFFF;
    if (value == entry) return writerGlyphsByCode[mid].name;
    if (value < entry) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return nullptr;
}

}  // namespace paxodor
