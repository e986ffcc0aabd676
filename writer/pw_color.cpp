/*
 * Tracks the current fill and stroke colours and writes PDF colour operators only when a colour
 * changes; it also keeps a per-document table of separation and pattern colour spaces.
 * pw_set_color dispatches by space name to the gray, RGB, CMYK, spot and pattern setters. These
 * check components and update the state through pw_for_each_color_side; in document scope they
 * only record it. Spaces added with pw_add_colorspace get an object number and a used flag. Page
 * resources list the used entries and clear the flags, and pw_write_colorspaces writes every entry
 * as its own object. Helpers also insert resource entries into dictionary text, writing a new
 * version of a referenced resources object.
 */
#include "writer/pw_color.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "reader/report_error.h"
#include "writer/pw_graphics.h"
#include "writer/pw_object_text.h"
#include "writer/pw_output.h"
#include "writer/pw_pattern.h"
#include "writer/pw_xref.h"

namespace paxodor {

namespace {

// The float nearest to 1.000015: rounding in the caller's arithmetic may pass 1 slightly.
constexpr float kMaxComponent = 1.000015f;

// NaN fails both comparisons, so it counts as out of range.
bool componentInRange(float v) { return v >= 0 && v <= kMaxComponent; }

// How many components a device colour of the kind uses; 0 for other kinds.
int deviceComponents(int kind) {
  switch (kind) {
    case PW_COLOR_GRAY:
      return 1;
    case PW_COLOR_RGB:
      return 3;
    case PW_COLOR_CMYK:
      return 4;
    default:
      return 0;
  }
}

// Only the components the kind uses are compared, so leftover values in unused slots cause no
// rewrite; kinds with no device components compare equal by kind alone.
bool sameDeviceColor(const PwColor& a, const PwColor& b) {
  if (a.kind != b.kind) return false;
  const int n = deviceComponents(a.kind);
  for (int i = 0; i < n; ++i) {
    if (a.c[i] != b.c[i]) return false;
  }
  return true;
}

// Lowercase operators set the fill colour, uppercase the stroke; any kind other than gray or RGB
// is written as CMYK.
void putDeviceColor(PwContext* ctx, const PwColor& color, bool fillSide) {
  switch (color.kind) {
    case PW_COLOR_GRAY:
      pw_printf(ctx, fillSide ? "%f g " : "%f G ", color.c[0]);
      break;
    case PW_COLOR_RGB:
      pw_printf(ctx, fillSide ? "%f %f %f rg " : "%f %f %f RG ", color.c[0], color.c[1],
                color.c[2]);
      break;
    default:
      pw_printf(ctx, fillSide ? "%f %f %f %f k " : "%f %f %f %f K ", color.c[0], color.c[1],
                color.c[2], color.c[3]);
      break;
  }
}

// Sets a gray, RGB or CMYK colour on the sides the type names, writing only changes.
void applyDeviceColor(PwContext* ctx, const char* type, const PwColor& color) {
  // In document scope there is nothing to write to yet, so the colour is only recorded.
  const bool write = pw_current_scope(ctx) != PW_SCOPE_DOCUMENT;
  pw_for_each_color_side(ctx, type, [&](PwColor& current, bool fillSide) {
    if (sameDeviceColor(current, color)) return;
    if (write) putDeviceColor(ctx, color, fillSide);
    // The state is updated even when nothing is written, so setting the same colour again later
    // writes nothing.
    current = color;
  });
}

// Unused components are zero, so comparisons and later writes see defined values.
PwColor deviceColor(int kind, float c1, float c2 = 0, float c3 = 0, float c4 = 0) {
  PwColor color;
  color.kind = kind;
  color.c = {c1, c2, c3, c4};
  return color;
}

// Builds the /CS entries for every table entry used since the last call and clears each flag, so
// the next page lists only the spaces it sets again. Object numbers are shifted by objectBase;
// entry 2 with number 7 and objectBase 10 gives "/CS" plus the tag, "2 17 0 R ".
std::string usedEntries(PwContext* ctx) {
  std::string entries;
  auto& table = pw_colorspace_table(ctx).entries;
  for (size_t i = 0; i < table.size(); ++i) {
    if (!table[i].used) continue;
    entries += pw_sprintf(ctx, "/CS%s%d %ld 0 R ", ctx->resourceTag, static_cast<int>(i),
                          static_cast<long>(table[i].number) + ctx->objectBase);
    table[i].used = 0;
  }
  return entries;
}

// Writes a separation array whose tint transform is a type 2 function in the base's device space,
// running from all zeros (C0) at tint 0 to the base colour's components (C1) at tint 1.
void putSeparation(PwContext* ctx, const PwColorSpace& separation) {
  pw_puts(ctx, "[/Separation/");
  pw_put_name_chars(ctx, separation.name.data(), separation.name.size());
  pw_puts(ctx, " ");
  const PwColor& base = separation.base;
  switch (base.kind) {
    case PW_COLOR_GRAY:
      pw_puts(ctx, "/DeviceGray<< ");
      pw_puts(ctx, "/Range[0 1] ");
      pw_puts(ctx, "/C0[0] ");
      pw_printf(ctx, "/C1[%f] ", base.c[0]);
      break;
    case PW_COLOR_RGB:
      pw_puts(ctx, "/DeviceRGB<< ");
      pw_puts(ctx, "/Range[0 1 0 1 0 1] ");
      pw_puts(ctx, "/C0[0 0 0] ");
      pw_printf(ctx, "/C1[%f %f %f] ", base.c[0], base.c[1], base.c[2]);
      break;
    case PW_COLOR_CMYK:
      pw_puts(ctx, "/DeviceCMYK<< ");
      pw_puts(ctx, "/Range[0 1 0 1 0 1 0 1] ");
      pw_puts(ctx, "/C0[0 0 0 0] ");
      pw_printf(ctx, "/C1[%f %f %f %f] ", base.c[0], base.c[1], base.c[2], base.c[3]);
      break;
    default:
      // A base of another kind still gets a function dictionary, without a space name.
      reportWriterError(kPwInternal, "separation without a device alternate space");
      pw_puts(ctx, "<< ");
      break;
  }
  pw_puts(ctx, "/FunctionType 2 ");
  pw_puts(ctx, "/Domain[0 1] ");
  pw_puts(ctx, "/N 1 ");
  pw_puts(ctx, ">> ");
  pw_puts(ctx, "] ");
}

}  // namespace

const char* pw_colorspace_name(int kind) {
  static constexpr const char* kNames[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK", "CalGray",
                                           "CalRGB",     "Lab",       "Indexed",    "Pattern",
                                           "Separation", "Invalid_CS"};
  // Kinds outside the range map to Invalid_CS; the array is indexed by kind, so its order follows
  // the PW_COLOR_ constants.
  return kind >= 0 && kind <= PW_COLOR_INVALID ? kNames[kind] : kNames[PW_COLOR_INVALID];
}

void PwColorSpaceTable::resetDocument(PwContext* ctx) { pw_init_colorspace_table(ctx); }

void PwColorSpaceTable::freeDocument(PwContext* ctx) { pw_free_colorspaces(ctx); }

void PwColorSpaceTable::writePageResources(PwContext* ctx) { pw_write_colorspace_resources(ctx); }

void PwColorSpaceTable::writeDocumentObjects(PwContext* ctx) { pw_write_colorspaces(ctx); }

PwColorSpaceTable& pw_colorspace_table(PwContext* ctx) {
  // Returns the context's colour module, with pw_init_colorspace_table passed as its initialiser.
  return pw_module_installed<PwColorSpaceTable>(ctx, PW_MODULE_COLORS, pw_init_colorspace_table);
}

PwColorSpace* pw_colorspace(PwContext* ctx, int index) {
  auto& table = pw_colorspace_table(ctx).entries;
  // Any index outside the table, negatives included, gives null, which callers report.
  if (index < 0 || static_cast<size_t>(index) >= table.size()) return nullptr;
  return &table[static_cast<size_t>(index)];
}

void pw_for_each_color_side(PwContext* ctx, const char* type,
                            const std::function<void(PwColor&, bool)>& action) {
  // Bit 1 is the fill side and bit 2 the stroke; an unknown type gives 0 and the action is never
  // called.
  const int sides = pw_color_sides(type);
  PwColorState& state = pw_current_color_state(ctx);
  if (sides & 1) action(state.fill, true);
  if (sides & 2) action(state.stroke, false);
}

// Reports a missing or unknown type but still returns the side mask, 0 in both cases, so later
// colour calls with that type change no side.
int pw_check_color_type(const char* type) {
  const int sides = pw_color_sides(type);
  if (!type || !*type) {
    reportWriterError(kPwValue, "no colour type");
  } else if (!sides) {
    reportWriterError(kPwValue, "unknown colour type");
  }
  return sides;
}

int pw_color_sides(const char* type) {
  if (!type) return 0;
  const std::string_view t(type);
  if (t == "fill") return 1;
  if (t == "stroke") return 2;
  if (t == "both") return 3;
  return 0;
}

void pw_set_color(PwContext* ctx, const char* type, const char* space, float c1, float c2, float c3,
                  float c4) {
  if (!pw_check(ctx, PW_SCOPE_DOCUMENT | PW_SCOPE_PAGE | PW_SCOPE_PATTERN | PW_SCOPE_TEMPLATE,
                "pw_set_color")) {
    return;
  }
  // The result is not used: a bad type is reported here, and the setter below then finds no side
  // to change.
  pw_check_color_type(type);
  if (!space || !*space) {
    reportWriterError(kPwValue, "no colour space");
    return;
  }
  const std::string_view s(space);
  // An integer index travels in a float component; truncated toward zero, and kept far
  // out of the tables when it is huge or not a number.
  const auto index = [](float v) {
    // For example, 2.9 gives 2, -0.5 gives 0, NaN gives -1 and 3e12 gives 1e9; only indices inside
    // the table pass the lookup.
    return std::isnan(v) ? -1 : static_cast<int>(std::clamp(v, -1e9f, 1e9f));
  };
  if (s == "gray") {
    pw_set_gray(ctx, type, c1);
  } else if (s == "rgb") {
    pw_set_rgb(ctx, type, c1, c2, c3);
  } else if (s == "cmyk") {
    pw_set_cmyk(ctx, type, c1, c2, c3, c4);
  } else if (s == "spot") {
    pw_set_spot_color(ctx, type, index(c1), c2);
  } else if (s == "pattern") {
    pw_set_pattern_color(ctx, type, index(c1));
  } else {
    reportWriterError(kPwValue, "unknown colour space");
  }
}

void pw_set_gray(PwContext* ctx, const char* type, float gray) {
  if (!componentInRange(gray)) {
    reportWriterError(kPwRange, " %f", gray);
    return;
  }
  applyDeviceColor(ctx, type, deviceColor(PW_COLOR_GRAY, gray));
}

void pw_set_rgb(PwContext* ctx, const char* type, float red, float green, float blue) {
  if (!componentInRange(red) || !componentInRange(green) || !componentInRange(blue)) {
    reportWriterError(kPwRange, "colour component out of range");
    return;
  }
  // Equal components are written as gray, so (0.5, 0.5, 0.5) writes a g operator rather than an rg
  // triple.
  if (red == green && green == blue) {
    pw_set_gray(ctx, type, red);
    return;
  }
  applyDeviceColor(ctx, type, deviceColor(PW_COLOR_RGB, red, green, blue));
}

void pw_set_cmyk(PwContext* ctx, const char* type, float cyan, float magenta, float yellow,
                 float black) {
  if (!componentInRange(cyan) || !componentInRange(magenta) || !componentInRange(yellow) ||
      !componentInRange(black)) {
    return;
  }
  applyDeviceColor(ctx, type, deviceColor(PW_COLOR_CMYK, cyan, magenta, yellow, black));
}

// Unlike the device setters, the state here records the space index and the tint, so a change of
// index alone is written.
void pw_set_spot_color(PwContext* ctx, const char* type, int index, float tint) {
  PwColorSpace* entry = pw_colorspace(ctx, index);
  if (!entry) {
    reportWriterError(kPwValue, "colour space index outside the table");
    return;
  }
  if (entry->kind != PW_COLOR_SEPARATION) {
    // A tint is no operand for a pattern space.
    reportWriterError(kPwValue, "colour space is not a separation");
    return;
  }
  if (!componentInRange(tint)) reportWriterError(kPwValue, "tint out of range");
  const bool write = pw_current_scope(ctx) != PW_SCOPE_DOCUMENT;
  pw_for_each_color_side(ctx, type, [&](PwColor& current, bool fillSide) {
    if (current.kind == PW_COLOR_SEPARATION && current.index == index && current.c[0] == tint) {
      return;
    }
    if (write) {
      // The name is the same one usedEntries builds for this index, so the setting and the page's
      // /ColorSpace resources agree.
      pw_printf(ctx, fillSide ? "/CS%s%d cs %f scn " : "/CS%s%d CS %f SCN ", ctx->resourceTag,
                index, tint);
    }
    current.kind = PW_COLOR_SEPARATION;
    current.c[0] = tint;
    current.index = index;
  });
  // Marked used on every call that passes the checks, even when nothing was written, so the
  // current page's resources list it.
  entry->used = 1;
}

// Only the kind and the first component are reset, giving black gray on both sides.
void pw_reset_color_state(PwContext* ctx) {
  PwColorState& state = pw_current_color_state(ctx);
  state.fill.kind = state.stroke.kind = PW_COLOR_GRAY;
  state.fill.c[0] = state.stroke.c[0] = 0;
}

// Writes only the numbers, without an operator; a separation writes its tint.
void pw_put_color_components(PwContext* ctx, bool fillSide) {
  const PwColorState& state = pw_current_color_state(ctx);
  const PwColor& color = fillSide ? state.fill : state.stroke;
  switch (color.kind) {
    case PW_COLOR_GRAY:
    case PW_COLOR_SEPARATION:
      pw_printf(ctx, "%f", color.c[0]);
      break;
    case PW_COLOR_RGB:
      pw_printf(ctx, "%f %f %f", color.c[0], color.c[1], color.c[2]);
      break;
    case PW_COLOR_CMYK:
      pw_printf(ctx, "%f %f %f %f", color.c[0], color.c[1], color.c[2], color.c[3]);
      break;
    default:
      reportWriterError(kPwInternal, "colour without components");
      break;
  }
}

void pw_init_colorspace_table(PwContext* ctx) {
  auto& table = pw_colorspace_table(ctx).entries;
  // Replaces the table with an empty one that uses the context's allocator, discarding earlier
  // entries.
  table = PwVector<PwColorSpace>(PwAllocator<PwColorSpace>(ctx));
  table.reserve(4);
}

void pw_grow_colorspace_table(PwContext* ctx) {
  auto& table = pw_colorspace_table(ctx).entries;
  // Doubles the capacity, with 4 as the smallest.
  table.reserve(std::max<size_t>(table.capacity() * 2, 4));
}

// Any kind other than separation is stored as a pattern space. The base is the given colour, or
// else the current fill colour, whose index names a separation entry when it is one. The new entry
// starts as used, and its table index is returned.
int pw_add_colorspace(PwContext* ctx, int kind, const char* name, const PwColor* base) {
  auto& table = pw_colorspace_table(ctx).entries;
  if (table.size() == table.capacity()) pw_grow_colorspace_table(ctx);
  PwColorSpace entry(ctx);
  // The object number is taken now; the object itself is written later by pw_write_colorspaces.
  entry.number = pw_new_object_id(ctx);
  entry.kind = kind == PW_COLOR_SEPARATION ? PW_COLOR_SEPARATION : PW_COLOR_PATTERN;
  if (entry.kind == PW_COLOR_SEPARATION && name) entry.name = name;
  entry.base = base ? *base : pw_current_color_state(ctx).fill;
  entry.used = 1;
  table.push_back(std::move(entry));
  return static_cast<int>(table.size() - 1);
}

void pw_write_colorspace_resources(PwContext* ctx) {
  pw_write_resource_entries(ctx, "/ColorSpace", usedEntries(ctx));
}

void pw_write_resource_entries(PwContext* ctx, std::string_view key, std::string_view entries) {
  // Empty entries write nothing, so a page with no used spaces gets no /ColorSpace key.
  if (entries.empty()) return;
  pw_puts(ctx, key);
  pw_puts(ctx, " <<");
  pw_puts(ctx, entries);
  pw_puts(ctx, ">> ");
}

void pw_append_resource_entries(std::string& text, std::string_view entries) {
  if (!entries.empty() && !pw_insert_dict_entries(text, entries)) {
    reportWriterError(kPwValue, "no dictionary to add resources to");
  }
}

// Inserts before the '>>' that closes the first dictionary in the text; the -2 steps back over
// that '>>', with after counted from the dictionary's opening '<<'. Returns false when there is no
// dictionary or it is not closed.
bool pw_insert_dict_entries(std::string& text, std::string_view entries) {
  const size_t open = text.find("<<");
  if (open == std::string::npos) return false;
  size_t after = 0;
  if (!pw_text_find_balanced(std::string_view(text).substr(open), "<<", ">>", after)) {
    return false;
  }
  text.insert(open + after - 2, entries);
  return true;
}

// There are three cases. With no key yet, a new key and dictionary go right after the first '<<',
// and an inline dictionary value gets the entries added. An indirect reference has its object
// read, extended and written anew at the current offset, with its xref entry pointed there.
// Anything else is reported.
void pw_merge_resource_entries(PwContext* ctx, std::string& resources, std::string_view key,
                               std::string_view entries) {
  const size_t at = pw_text_find_key(resources, key);
  if (at == std::string::npos) {
    const size_t open = resources.find("<<");
    if (open == std::string::npos) {
      reportWriterError(kPwValue, "resources are no dictionary");
      return;
    }
    std::string added(key);
    added += " << ";
    added += entries;
    added += " >> ";
    resources.insert(open + 2, added);
    return;
  }
  size_t value = at + key.size();
  pw_text_skip_white(resources, value);
  if (resources.compare(value, 2, "<<") == 0) {
    // The copy runs to the end of the text, so the insertion lands in the value's dictionary, the
    // first '<<' in the copy.
    std::string dict = resources.substr(value);
    if (pw_insert_dict_entries(dict, entries)) {
      resources.replace(value, std::string::npos, dict);
      return;
    }
  } else if (value < resources.size() && resources[value] >= '0' && resources[value] <= '9') {
    std::string object;
    if (pw_text_get_value(ctx, resources, object, key) && pw_insert_dict_entries(object, entries)) {
      long number = 0;
      // Reads the object number from the digits at the start of the object text; the cap stops the
      // loop before the value can overflow on a long run of digits.
      for (size_t i = 0;
           i < object.size() && object[i] >= '0' && object[i] <= '9' && number < 100000000L; ++i) {
        number = number * 10 + (object[i] - '0');
      }
      pw_set_xref_entry(ctx, static_cast<int>(number), pw_tell(ctx), 0, 1);
      pw_puts(ctx, object);
      pw_puts(ctx, " ");
      return;
    }
  }
  reportWriterError(kPwValue, "resource entry unusable");
}

void pw_append_colorspace_entries(PwContext* ctx, std::string& text) {
  pw_append_resource_entries(text, usedEntries(ctx));
}

void pw_merge_colorspace_resources(PwContext* ctx, std::string& resources) {
  const std::string entries = usedEntries(ctx);
  if (!entries.empty()) pw_merge_resource_entries(ctx, resources, "/ColorSpace", entries);
}

void pw_write_colorspaces(PwContext* ctx) {
  auto& table = pw_colorspace_table(ctx).entries;
  for (const PwColorSpace& entry : table) {
    pw_begin_object(ctx, entry.number);
    const bool pattern = entry.kind == PW_COLOR_PATTERN;
    // A pattern over a device space is written as [/Pattern/DeviceRGB] and the like. A pattern
    // over a separation writes that separation's whole array again inside the pattern array.
    if (pattern && entry.base.kind != PW_COLOR_SEPARATION) {
      pw_printf(ctx, "[/Pattern/%s] ", pw_colorspace_name(entry.base.kind));
    } else if (pattern || entry.kind == PW_COLOR_SEPARATION) {
      // For a pattern, base.index names the separation entry it was made over.
      const PwColorSpace* separation = pattern ? pw_colorspace(ctx, entry.base.index) : &entry;
      if (!separation || separation->kind != PW_COLOR_SEPARATION) {
        reportWriterError(kPwInternal, "pattern over a missing separation");
        pw_puts(ctx, "null ");
      } else {
        if (pattern) pw_puts(ctx, "[/Pattern");
        putSeparation(ctx, *separation);
        if (pattern) pw_puts(ctx, "] ");
      }
    } else {
      reportWriterError(kPwInternal, "unknown colour space kind");
      pw_puts(ctx, "null ");
    }
    pw_puts(ctx, "endobj ");
  }
}

void pw_free_colorspaces(PwContext* ctx) {
  if (auto* module = static_cast<PwColorSpaceTable*>(pw_module(ctx, PW_MODULE_COLORS))) {
    // Only an installed module is cleared, so freeing never installs one.
    module->entries = PwVector<PwColorSpace>(PwAllocator<PwColorSpace>(ctx));
  }
}

}  // namespace paxodor
