// Metrics and advance widths of the 14 standard fonts, in 1/1000 em.
#pragma once

#include <cstdint>

namespace paxodor {

class BaseFontWidths;  // the lookup table the reader's configuration builds over the rows

// One glyph's advance width. `next` is null in the static data; the width table that
// chains the rows of one font into buckets is the only writer of it.
struct BaseFontWidthRow {
  const char* name;
  std::uint16_t width;
  BaseFontWidthRow* next;
};

struct BaseFontMetrics {
  const char* name;
  const char* const* baseEncoding;  // one of the 256-entry tables of encoding_tables.h
  std::int16_t ascent;
  std::int16_t descent;
  std::int16_t bbox[4];  // left, bottom, right, top
  // Set while the reader's configuration holds width tables; null in the static data.
  BaseFontWidths* widths;
  // The font's own rows: no name occurs twice, the order carries no meaning.
  BaseFontWidthRow* rows;
  int rowCount;
};

inline constexpr int kBaseFontCount = 14;
inline constexpr int kBaseFontSubstituteCount = 12;

// The 14 fonts in byte order of their names, "Courier" first, "ZapfDingbats" last.
extern BaseFontMetrics baseFontMetrics[kBaseFontCount];

// Indexed by family base (0 fixed pitch, 4 sans serif, 8 serif) + 2 for bold + 1 for
// italic.
extern BaseFontMetrics* const baseFontSubstitutes[kBaseFontSubstituteCount];

// Start-up hook of the library; the names are constants, so it does nothing.
void initBaseFontWidthNames();

}  // namespace paxodor
