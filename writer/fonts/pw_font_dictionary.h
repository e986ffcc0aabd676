#pragma once

// Pieces shared by the writers of font dictionaries.

#include <algorithm>
#include <string>

#include "writer/pw_context.h"
#include "writer/pw_output.h"
#include "writer/pw_xref.h"

namespace paxodor::font_dictionary {

inline long withBase(const PwContext* ctx, int number) {
  return static_cast<long>(number) + ctx->objectBase;
}

// Metrics are floats from files; a value past the int range must not make the cut
// toward zero undefined.
inline int truncated(float value) {
  if (!(value == value)) return 0;
  return static_cast<int>(std::clamp(value, -2.0e9f, 2.0e9f));
}

inline void beginDictionary(PwContext* ctx, int number) {
  pw_begin_object(ctx, number);
  pw_puts(ctx, " <<");
}

inline void endDictionary(PwContext* ctx) {
  pw_puts(ctx, ">> ");
  pw_puts(ctx, "endobj ");
}

inline void flushPerFont(PwContext* ctx) {
  if (ctx->flushMode & 2) pw_flush(ctx);
}

inline void putName(PwContext* ctx, const std::string& name) {
  pw_put_name_chars(ctx, name.data(), name.size());
}

}  // namespace paxodor::font_dictionary
