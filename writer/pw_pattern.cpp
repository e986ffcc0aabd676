/*
 * Keeps a per-context table of tiling patterns, installed as a module on first use, and writes the
 * operators that make a pattern the fill or stroke colour. pw_set_pattern_color marks each pattern
 * it paints with as used. usedEntries, behind the resource writing and merging functions, turns
 * each used entry into a "/P" name and an object reference, and clears its flag. A page's
 * resources therefore list only the patterns referred to since the previous collection, and a
 * second collection in a row finds none.
 */
#include "writer/pw_pattern.h"

#include <memory>

#include "reader/report_error.h"
#include "writer/pw_color.h"
#include "writer/pw_graphics.h"
#include "writer/pw_output.h"

namespace paxodor {

namespace {

// Builds "/P<tag><index> <number + objectBase> 0 R " for each used entry, in table order. For
// example, entry 2 numbered 17 with objectBase 0 gives "/P<tag>2 17 0 R ". An entry with no object
// number is reported and left out, its flag already cleared.
std::string usedEntries(PwContext* ctx) {
  std::string entries;
  auto& table = pw_pattern_table(ctx).entries;
  for (size_t i = 0; i < table.size(); ++i) {
    if (!table[i].used) continue;
    table[i].used = 0;
    if (table[i].number <= 0) {
      reportWriterError(kPwInternal, "pattern without an object");
      continue;
    }
    entries += pw_sprintf(ctx, "/P%s%d %ld 0 R ", ctx->resourceTag, static_cast<int>(i),
                          static_cast<long>(table[i].number) + ctx->objectBase);
  }
  return entries;
}

}  // namespace

void PwPatternTable::resetDocument(PwContext* ctx) { pw_init_patterns(ctx); }

void PwPatternTable::freeDocument(PwContext* ctx) { pw_free_patterns(ctx); }

void PwPatternTable::writePageResources(PwContext* ctx) { pw_write_pattern_resources(ctx); }

PwPatternTable& pw_pattern_table(PwContext* ctx) {
  // The module is created on the first call, with pw_init_patterns as its initializer.
  return pw_module_installed<PwPatternTable>(ctx, PW_MODULE_PATTERNS, pw_init_patterns);
}

void pw_init_patterns(PwContext* ctx) {
  auto& table = pw_pattern_table(ctx).entries;
  // Replaces the table with an empty one on the context's allocator, with room for four patterns.
  table = PwVector<PwPattern>(PwAllocator<PwPattern>(ctx));
  table.reserve(4);
}

void pw_free_patterns(PwContext* ctx) {
  if (auto* module = static_cast<PwPatternTable*>(pw_module(ctx, PW_MODULE_PATTERNS))) {
    module->entries = PwVector<PwPattern>(PwAllocator<PwPattern>(ctx));
  }
}

void pw_write_pattern_resources(PwContext* ctx) {
  pw_write_resource_entries(ctx, "/Pattern", usedEntries(ctx));
}

void pw_append_pattern_entries(PwContext* ctx, std::string& text) {
  pw_append_resource_entries(text, usedEntries(ctx));
}

void pw_merge_pattern_resources(PwContext* ctx, std::string& resources) {
  const std::string entries = usedEntries(ctx);
  // Without used patterns the resources text is left exactly as it was.
  if (!entries.empty()) pw_merge_resource_entries(ctx, resources, "/Pattern", entries);
}

void pw_set_pattern_color(PwContext* ctx, const char* type, int index) {
  if (!pw_valid(ctx)) return;
  const int sides = pw_check_color_type(type);
  auto& table = pw_pattern_table(ctx).entries;
  // Indexes are checked before the colour type is acted on, so a bad index is reported even when
  // the type yields no side.
  if (index < 0 || static_cast<size_t>(index) >= table.size()) {
    reportWriterError(kPwValue, "pattern index outside the table");
    return;
  }
  // While a pattern is being defined, the last table entry is that pattern.
  if (pw_current_scope(ctx) == PW_SCOPE_PATTERN && static_cast<size_t>(index) + 1 == table.size()) {
    // A pattern painted with itself never ends rendering.
    reportWriterError(kPwValue, "pattern used inside its own definition");
    return;
  }
  if (!sides) return;
  PwPattern& pattern = table[static_cast<size_t>(index)];
  pw_for_each_color_side(ctx, type, [&](PwColor& current, bool fillSide) {
    if (pattern.paintType == 2) {
      // An uncoloured pattern takes its colour from this side's colour, as components of
      // a device space.
      if (current.kind != PW_COLOR_GRAY && current.kind != PW_COLOR_RGB &&
          current.kind != PW_COLOR_CMYK) {
        reportWriterError(kPwValue, "uncoloured pattern needs a device colour");
        return;
      }
      // Adds a pattern colour space over this side's device colour and writes its name. The
      // components follow, then the pattern name, e.g. "/CS<tag>0 cs 1 0 0/P<tag>0 scn" over RGB
      // red.
      const int space = pw_add_colorspace(ctx, PW_COLOR_PATTERN, nullptr, &current);
      pw_printf(ctx, fillSide ? "/CS%s%d cs " : "/CS%s%d CS ", ctx->resourceTag, space);
      pw_put_color_components(ctx, fillSide);
    } else {
      pw_puts(ctx, fillSide ? "/Pattern cs " : "/Pattern CS ");
    }
    pw_printf(ctx, fillSide ? "/P%s%d scn " : "/P%s%d SCN ", ctx->resourceTag, index);
    // A coloured pattern becomes the side's colour. An uncoloured one leaves the device colour in
    // place, since that colour supplies its components.
    if (pattern.paintType != 2) {
      current.kind = PW_COLOR_PATTERN;
      current.index = index;
    }
  });
  pattern.used = 1;
}

}  // namespace paxodor
