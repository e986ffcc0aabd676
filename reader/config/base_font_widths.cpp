/*
 * Maps glyph names to advance widths for each standard font, using hash chains kept beside the
 * constant rows rather than inside them. BaseFontWidthSet builds one table per font and stores a
 * pointer to each in the shared baseFontMetrics records; on destruction it clears only the
 * pointers that still refer to its own tables.
 */
#include "reader/config/base_font_widths.h"

#include <cstring>

#include "reader/string_hash.h"

namespace paxodor {

// Each row is pushed onto the front of its bucket's chain, so the bucket count equals rowCount.
BaseFontWidths::BaseFontWidths(const BaseFontWidthRow* rows, int rowCount)
    : rows_(rows), heads_(static_cast<size_t>(rowCount), -1), next_(static_cast<size_t>(rowCount)) {
  // Each chain lists its rows in the reverse of their array order.
  for (int i = 0; i < rowCount; ++i) {
    int b = nameHash(rows[i].name, rowCount);
    next_[i] = heads_[b];
    heads_[b] = i;
  }
}

bool BaseFontWidths::widthOf(const char* name, uint16_t& width) const {
  // Hashes with heads_.size(), the same modulus used during construction. Because the chains are
  // reversed, a name that appears twice yields the later row in array order.
  for (int32_t i = heads_[nameHash(name, static_cast<int>(heads_.size()))]; i >= 0; i = next_[i]) {
    if (std::strcmp(rows_[i].name, name) == 0) {
      width = rows_[i].width;
      return true;
    }
  }
  return false;
}

BaseFontWidthSet::BaseFontWidthSet() {
  for (int i = 0; i < kBaseFontCount; ++i) {
    tables_[i] =
        std::make_unique<BaseFontWidths>(baseFontMetrics[i].rows, baseFontMetrics[i].rowCount);
    baseFontMetrics[i].widths = tables_[i].get();
  }
}

// Clears a record only while it still points to this set's table, so a pointer published by a
// newer set survives.
BaseFontWidthSet::~BaseFontWidthSet() {
  for (int i = 0; i < kBaseFontCount; ++i) {
    if (baseFontMetrics[i].widths == tables_[i].get()) baseFontMetrics[i].widths = nullptr;
  }
}

std::unique_ptr<BaseFontWidthSet> buildBaseFontWidths() {
  return std::make_unique<BaseFontWidthSet>();
}

void freeBaseFontWidths(std::unique_ptr<BaseFontWidthSet>& set) { set.reset(); }

}  // namespace paxodor
