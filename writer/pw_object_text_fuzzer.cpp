// Runs the object-text helpers and the resource mergers over arbitrary object texts, as
// they would meet them in a hostile file being updated.
#include <cstddef>
#include <cstdint>
#include <string>

#include "reader/report_error.h"
#include "writer/pw_color.h"
#include "writer/pw_document.h"
#include "writer/pw_object_text.h"
#include "writer/pw_output.h"

using namespace paxodor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Reports raised by malformed input go to an empty hook while it is in scope, so a run ends only
  // on a crash or a sanitizer finding.
  ScopedErrorHook quiet([](const ErrorReport&) {});
  const std::string text(reinterpret_cast<const char*>(data), size);
  PwContext* ctx = pw_new();
  pw_open_output_file(ctx, nullptr);
  // Each key goes through all three lookups: the top-level key position, the value extraction and
  // the whole-token search that stops at endobj.
  for (const char* key : {"/Resources", "/ProcSet", "/Pages", "/Font"}) {
    pw_text_find_key(text, key);
    std::string value;
    pw_text_get_value(ctx, text, value, key);
    size_t cursor = 0;
    pw_text_find_in_object(text, cursor, key);
  }
  size_t after = 0;
  pw_text_find_balanced(text, "<<", ">>", after);
  pw_text_find_balanced(text, "[", "]", after);
  // The mergers take their text by non-const reference, so each one gets a fresh copy of the input
  // rather than the result of the one before.
  std::string resources = text;
  ctx->procSetFlags = 15;
  pw_merge_procset(ctx, resources);
  std::string array = text;
  pw_merge_procset_array(ctx, array);
  pw_add_colorspace(ctx, PW_COLOR_PATTERN, nullptr);
  std::string colorSpaces = text;
  pw_merge_colorspace_resources(ctx, colorSpaces);
  pw_colorspace(ctx, 0)->used = 1;
  std::string object = text;
  pw_append_colorspace_entries(ctx, object);
  // The input stands in as the source catalog, so the catalog writer parses it with a fixed
  // pages-root number.
  ctx->sourceCatalogText = text;
  ctx->hasSourceCatalog = true;
  pw_write_catalog_with_pages(ctx, 7);
  size_t cursor = 0;
  pw_text_skip_white(text, cursor);
  pw_text_skip_to_delimiter(text, cursor);
  pw_delete_context(ctx);
  return 0;
}
