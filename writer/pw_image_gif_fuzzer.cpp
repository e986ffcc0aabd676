// Loads arbitrary bytes as a GIF into an in-memory document.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "writer/pw_document.h"
#include "writer/pw_image.h"

// Writes the input to a per-process temporary file, loads it as a GIF into a page of an
// uncompressed in-memory document, places the image when loading succeeds, and frees the context.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace paxodor;
  // Built once per process, so each later run overwrites the same file.
  static const std::string path = "/tmp/fuzz_writer_gif." + std::to_string(getpid());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  PwContext* ctx = pw_new();
  ctx->compress = 0;
  pw_open_output_file(ctx, nullptr);
  pw_begin_page(ctx, 100, 100, 0);
  const int image = pw_open_image_file(ctx, "gif", path.c_str(), "", 0);
  if (image >= 0) pw_place_image(ctx, image, 0, 0, 1);
  pw_end_page(ctx);
  pw_delete_context(ctx);
  return 0;
}
