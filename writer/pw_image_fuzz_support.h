#pragma once

// Shared by the image loaders' fuzz targets: the bytes are written to a file of this
// process, loaded into a page of an in-memory document and placed.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "writer/pw_document.h"
#include "writer/pw_image.h"

namespace paxodor {

inline void pw_fuzz_image_load(const char* type, const uint8_t* data, size_t size) {
  static const std::string path =
      "/tmp/fuzz_writer_" + std::string(type) + "." + std::to_string(getpid());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  PwContext* ctx = pw_new();
  ctx->compress = 0;
  pw_open_output_file(ctx, nullptr);
  pw_begin_page(ctx, 100, 100, 0);
  const int image = pw_open_image_file(ctx, type, path.c_str(), "", 0);
  if (image >= 0) pw_place_image(ctx, image, 0, 0, 1);
  pw_end_page(ctx);
  pw_delete_context(ctx);
}

}  // namespace paxodor
