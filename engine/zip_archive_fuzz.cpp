// Fuzz target: a hostile zip archive opened as the XPS reader opens its package, and every
// entry read whole and as a stream under its listed name (MuPDF's archive functions would
// first tidy it up: the archive's own are called). Whatever fails must fail as a MuPDF
// exception; an entry read whole and as a stream must give the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/zip_archive.h"

extern "C" {
#include <mupdf/fitz.h>
}

namespace {

void ignore(void*, const char*) {}

fz_context* context() {
  static fz_context* ctx = [] {
    fz_context* c = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_set_warning_callback(c, ignore, nullptr);
    fz_set_error_callback(c, ignore, nullptr);
    return c;
  }();
  return ctx;
}

// Reads the entry as a stream and compares it with `whole` (null when reading it whole
// failed: then the stream only has to end).
void readStream(fz_context* ctx, fz_archive* arch, const char* name, fz_buffer* whole) {
  unsigned char* expected = nullptr;
  const size_t expectedSize = whole ? fz_buffer_storage(ctx, whole, &expected) : 0;
  fz_stream* stm = nullptr;
  fz_var(stm);
  fz_try(ctx) {
    stm = arch->open_entry(ctx, arch, name);
    unsigned char chunk[4096];
    size_t at = 0;
    while (const size_t n = fz_read(ctx, stm, chunk, sizeof chunk)) {
      if (whole && (n > expectedSize - at || std::memcmp(chunk, expected + at, n) != 0))
        std::abort();
      at += n;
    }
    if (whole && at != expectedSize) std::abort();
  }
  fz_always(ctx) fz_drop_stream(ctx, stm);
  fz_catch(ctx) {
    if (whole) std::abort();
  }
}

fz_buffer* readWhole(fz_context* ctx, fz_archive* arch, const char* name) {
  fz_buffer* whole = nullptr;
  fz_var(whole);
  fz_try(ctx) whole = arch->read_entry(ctx, arch, name);
  fz_catch(ctx) whole = nullptr;
  return whole;
}

void readEntries(fz_context* ctx, fz_archive* arch) {
  const int count = fz_count_archive_entries(ctx, arch);
  for (int i = 0; i < count; ++i) {
    const char* name = fz_list_archive_entry(ctx, arch, i);
    // A leading '/' is left out of a name looked up, as MuPDF's archive does.
    if (name[0] != '/' && !arch->has_entry(ctx, arch, name)) std::abort();
    fz_buffer* whole = readWhole(ctx, arch, name);
    readStream(ctx, arch, name, whole);
    fz_drop_buffer(ctx, whole);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz_context* ctx = context();
  fz_stream* file = nullptr;
  fz_archive* arch = nullptr;
  fz_var(file);
  fz_var(arch);
  fz_try(ctx) {
    file = fz_open_memory(ctx, data, size);
    arch = paxodor::engine::openZipArchive(ctx, file);
    if (arch) readEntries(ctx, arch);
  }
  fz_always(ctx) {
    fz_drop_archive(ctx, arch);
    fz_drop_stream(ctx, file);
  }
  fz_catch(ctx) {}
  return 0;
}
