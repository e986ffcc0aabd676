#pragma once

// Shared by the font oracle tests: a one-page document in one font, and the font programs
// mutool extracts from it.

#include <filesystem>
#include <string>

#include "writer/fonts/pw_font.h"
#include "writer/pw_document.h"
#include "writer/pw_output.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor::testing {

// Writes pdf (compressed) with one line that shows `shown`, a string operand with its
// delimiters, in the font that resolve(ctx) gives; the font index, or -1 when resolve gave
// none (the document is then written without a page).
template <class Resolve>
int writeOneFontPage(const std::filesystem::path& pdf, Resolve&& resolve,
                     const std::string& shown) {
  PwContext* ctx = pw_new();
  makeRepeatable(ctx);
  ctx->compress = 6;
  if (pw_open_output_file(ctx, pdf.c_str()) != 1) {
    pw_delete(ctx);
    return -1;
  }
  const int font = resolve(ctx);
  if (font >= 0) {
    pw_begin_page(ctx, 300, 60, 0);
    pw_font(ctx, font)->used = 1;
    pw_printf(ctx, "BT /F%s%d 18 Tf 20 20 Td %s Tj ET ", ctx->resourceTag, font, shown.c_str());
    pw_end_page(ctx);
  }
  return pw_close_document(ctx) == 1 ? font : -1;
}

// Extracts the document's font programs into dir as font-NNNN.<type>, the ones of an
// earlier document removed first; mutool's output.
inline std::string extractFontPrograms(const std::filesystem::path& dir,
                                       const std::filesystem::path& pdf) {
  return run("cd " + quote(dir) + " && rm -f font-* && mutool extract " + quote(pdf)).output;
}

}  // namespace paxodor::testing
