// Merges links into arbitrary page-object texts, as a page rewrite meets them in a hostile
// file being updated, and writes the annotation objects.
#include <cstddef>
#include <cstdint>
#include <string>

#include "reader/report_error.h"
#include "writer/pw_annotation.h"
#include "writer/pw_document.h"

using namespace paxodor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScopedErrorHook quiet([](const ErrorReport&) {});
  std::string text(reinterpret_cast<const char*>(data), size);
  PwContext* ctx = pw_new();
  pw_open_output_file(ctx, nullptr);
  ctx->objectBase = 40;
  pw_begin_page(ctx, 612, 792, 0);
  pw_add_web_link(ctx, 0, 0, 10, 10, text.c_str());
  pw_add_local_link(ctx, 0, 0, 10, 10, static_cast<int>(size % 64), "fitpage");
  pw_merge_annots(ctx, text);
  pw_write_annotations(ctx);
  pw_free_page_annotations(ctx);
  pw_end_page(ctx);
  pw_delete_context(ctx);
  return 0;
}
