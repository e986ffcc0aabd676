#pragma once

// Shared by the image loaders' fuzz targets: the bytes are written to a file of this
// process, loaded into a page of an in-memory document and placed.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "writer/pw_document.h"
#include "writer/pw_image.h"

namespace paxodor {

// A file of our own, made once per process with mkstemp and removed when it ends.
class PwFuzzImageFile {
 public:
  PwFuzzImageFile() {
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) return;
    std::string pattern = (dir / "fuzz_writer_image.XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd >= 0) {
      close(fd);
      path_ = pattern;
    }
  }
  ~PwFuzzImageFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  PwFuzzImageFile(const PwFuzzImageFile&) = delete;
  PwFuzzImageFile& operator=(const PwFuzzImageFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline void pw_fuzz_image_load(const char* type, const uint8_t* data, size_t size) {
  static const PwFuzzImageFile file;
  const std::string& path = file.path();
  if (path.empty()) return;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return;
  std::fwrite(data, 1, size, out);
  std::fclose(out);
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
