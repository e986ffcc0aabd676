#pragma once

// The document's table of tiling patterns, their page resources and the pattern colour
// operators.

#include <cstdint>
#include <string>

#include "writer/pw_context.h"

namespace paxodor {

struct PwPattern {
  int32_t number = -1;    // -1 until the pattern's object is numbered
  int32_t paintType = 1;  // 1 coloured, 2 uncoloured
  int32_t reserved = 0;
  int32_t used = 0;  // the current page refers to it
};

class PwPatternTable : public PwModule {
 public:
  explicit PwPatternTable(PwContext* ctx) : entries(PwAllocator<PwPattern>(ctx)) {}
  void resetDocument(PwContext* ctx) override;
  void freeDocument(PwContext* ctx) override;
  void writePageResources(PwContext* ctx) override;

  PwVector<PwPattern> entries;
};

// The context's table, plugged in at first use.
PwPatternTable& pw_pattern_table(PwContext* ctx);

void pw_init_patterns(PwContext* ctx);
void pw_free_patterns(PwContext* ctx);
void pw_write_pattern_resources(PwContext* ctx);
void pw_append_pattern_entries(PwContext* ctx, std::string& text);
void pw_merge_pattern_resources(PwContext* ctx, std::string& resources);
// type "fill", "stroke" or "both".
void pw_set_pattern_color(PwContext* ctx, const char* type, int index);

}  // namespace paxodor
