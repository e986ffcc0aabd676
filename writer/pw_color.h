#pragma once

// Fill and stroke colours of the content stream, and the document's table of colour-space
// resources (pattern and separation spaces) with their page resources and objects.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "writer/pw_context.h"

namespace paxodor {

// Colour kinds; the number also indexes the table of colour-space names.
enum PwColorKind : int32_t {
  PW_COLOR_GRAY = 0,
  PW_COLOR_RGB = 1,
  PW_COLOR_CMYK = 2,
  PW_COLOR_CALGRAY = 3,
  PW_COLOR_CALRGB = 4,
  PW_COLOR_LAB = 5,
  PW_COLOR_INDEXED = 6,
  PW_COLOR_PATTERN = 7,
  PW_COLOR_SEPARATION = 8,
  PW_COLOR_INVALID = 9,
};

// "DeviceGray" ... "Invalid_CS"; kinds outside the table give "Invalid_CS".
const char* pw_colorspace_name(int kind);

struct PwColor {
  int32_t kind = PW_COLOR_GRAY;
  std::array<float, 4> c{};  // gray c[0]; RGB c[0..2]; CMYK c[0..3]; spot tint c[0]
  int32_t index = 0;         // a spot colour's colour-space entry, a pattern colour's pattern
};

struct PwColorState {
  PwColor fill;
  PwColor stroke;
};

using PwString = std::basic_string<char, std::char_traits<char>, PwAllocator<char>>;

struct PwColorSpace {
  explicit PwColorSpace(PwContext* ctx) : name(PwAllocator<char>(ctx)) {}
  int32_t number = 0;
  int32_t used = 0;  // the current page refers to it
  PwString name;     // separations only
  int32_t kind = PW_COLOR_PATTERN;
  PwColor base;  // separation: alternate space and full tint; pattern: the components' space
};

// The document's colour-space table; an entry's index never changes.
class PwColorSpaceTable : public PwModule {
 public:
  explicit PwColorSpaceTable(PwContext* ctx) : entries(PwAllocator<PwColorSpace>(ctx)) {}
  void resetDocument(PwContext* ctx) override;
  void freeDocument(PwContext* ctx) override;
  void writePageResources(PwContext* ctx) override;
  void writeDocumentObjects(PwContext* ctx) override;

  PwVector<PwColorSpace> entries;
};

// The context's table, plugged in at first use.
PwColorSpaceTable& pw_colorspace_table(PwContext* ctx);
// The entry at index, or null outside the table.
PwColorSpace* pw_colorspace(PwContext* ctx, int index);

// type "fill", "stroke" or "both"; space "gray", "rgb", "cmyk", "spot" or "pattern".
void pw_set_color(PwContext* ctx, const char* type, const char* space, float c1, float c2, float c3,
                  float c4);
void pw_set_gray(PwContext* ctx, const char* type, float gray);
void pw_set_rgb(PwContext* ctx, const char* type, float red, float green, float blue);
void pw_set_cmyk(PwContext* ctx, const char* type, float cyan, float magenta, float yellow,
                 float black);
void pw_set_spot_color(PwContext* ctx, const char* type, int index, float tint);
// Gray black for fill and stroke at the current level.
void pw_reset_color_state(PwContext* ctx);

// Bits of a colour-operator type: 1 fill, 2 stroke; 0 for anything but the three names.
int pw_color_sides(const char* type);
// pw_color_sides, reporting a missing or unknown type.
int pw_check_color_type(const char* type);
// Runs action on the current fill colour, then the stroke colour, as the type names them.
void pw_for_each_color_side(PwContext* ctx, const char* type,
                            const std::function<void(PwColor& current, bool fillSide)>& action);
// The components of the current fill (fillSide) or stroke colour, as operands.
void pw_put_color_components(PwContext* ctx, bool fillSide);

void pw_init_colorspace_table(PwContext* ctx);
void pw_grow_colorspace_table(PwContext* ctx);
// A new pattern (kind 7) or separation (kind 8, named) entry marked used; its base colour
// is *base, or the current fill colour when base is null. Returns its index.
int pw_add_colorspace(PwContext* ctx, int kind, const char* name, const PwColor* base = nullptr);
void pw_write_colorspace_resources(PwContext* ctx);
void pw_append_colorspace_entries(PwContext* ctx, std::string& text);
void pw_merge_colorspace_resources(PwContext* ctx, std::string& resources);
void pw_write_colorspaces(PwContext* ctx);
void pw_free_colorspaces(PwContext* ctx);

// Resource merging shared by the resource kinds of a page rewrite. entries are complete
// "/Name n 0 R " texts.
// Inserts entries before the ">>" that closes the first dictionary of text; false when the
// text holds no complete dictionary.
bool pw_insert_dict_entries(std::string& text, std::string_view entries);
// "key <<entries>> " in a new resource dictionary; nothing when entries is empty.
void pw_write_resource_entries(PwContext* ctx, std::string_view key, std::string_view entries);
// pw_insert_dict_entries, reported when it fails.
void pw_append_resource_entries(std::string& text, std::string_view entries);
// Adds entries to the sub-dictionary under key (e.g. "/ColorSpace") of a page's resource
// text: into a direct dictionary in place; into a referenced source object, which is then
// rewritten and marked changed; or as a new key when the text has none.
void pw_merge_resource_entries(PwContext* ctx, std::string& resources, std::string_view key,
                               std::string_view entries);

}  // namespace paxodor
