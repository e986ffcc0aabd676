#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "tables/base_font_metrics.h"

namespace paxodor {

// Glyph name -> advance width of one standard font, over that font's constant rows.
// The chains live in the table itself rather than in the rows' next fields, so the
// shared rows are never written and two tables over the same font can coexist.
class BaseFontWidths {
 public:
  // rowCount >= 1; the bucket count equals the row count.
  BaseFontWidths(const BaseFontWidthRow* rows, int rowCount);
  BaseFontWidths(const BaseFontWidths&) = delete;
  BaseFontWidths& operator=(const BaseFontWidths&) = delete;

  // True with the row's width when a row has exactly that name; width is left alone
  // otherwise.
  bool widthOf(const char* name, uint16_t& width) const;

 private:
  const BaseFontWidthRow* rows_;
  std::vector<int32_t> heads_;  // per bucket: first row index, -1 when empty
  std::vector<int32_t> next_;   // per row: next row index of its bucket, -1 at the end
};

// The width tables of the 14 standard fonts, in the order of baseFontMetrics.
// Building publishes each table in its record's widths field; freeing clears a field
// that still shows this set's table.
class BaseFontWidthSet {
 public:
  BaseFontWidthSet();
  ~BaseFontWidthSet();
  BaseFontWidthSet(const BaseFontWidthSet&) = delete;
  BaseFontWidthSet& operator=(const BaseFontWidthSet&) = delete;

  const BaseFontWidths& font(int index) const { return *tables_[index]; }

 private:
  std::array<std::unique_ptr<BaseFontWidths>, kBaseFontCount> tables_;
};

std::unique_ptr<BaseFontWidthSet> buildBaseFontWidths();
void freeBaseFontWidths(std::unique_ptr<BaseFontWidthSet>& set);

}  // namespace paxodor
