#pragma once

// Glyph names and Unicode values of the writer's glyph list, in both directions.

#include <cstdint>

#include "writer/pw_context.h"

namespace paxodor {

// The value of a glyph name; 0 when the name is null or not listed.
uint16_t pw_glyph_name_to_unicode(PwContext* ctx, const char* name);
// The glyph name of a value, or null.
const char* pw_unicode_to_glyph_name(PwContext* ctx, uint32_t value);

}  // namespace paxodor
