/*
 * Serves a MuPDF archive whose entry listing, lookup and reading go through a ZipDirectory read
 * once when the archive opens. openZipArchive checks the local header signature, has the directory
 * read through streamReadAt, and fills the archive's callbacks, which reach the directory through
 * the IndexedZip wrapping the fz_archive. Opening an entry has the directory check its local
 * header and locate its data, then stacks MuPDF filters that cut it at its compressed and declared
 * sizes and inflate it when deflated. C++ work runs inside run, so its failures come back as text
 * for fz_throw.
 */
#include "engine/zip_archive.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "engine/zip_directory.h"

extern "C" {
#include <mupdf/fitz.h>
}

namespace paxodor::engine {
namespace {

constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
// An entry's buffer starts at its declared size, up to this: the declaration may lie.
constexpr size_t kFirstCapacity = 1 << 20;

// super must stay the first member: self casts the fz_archive MuPDF hands back into the IndexedZip
// around it. size is the file's length, bounding each entry's reads.
struct IndexedZip {
  fz_archive super;
  ZipDirectory* directory;
  uint64_t size;
};

IndexedZip* self(fz_archive* arch) { return reinterpret_cast<IndexedZip*>(arch); }

using Message = char[256];

// Runs C++ work that returns an error message or nothing, from code that MuPDF's
// exceptions unwind with longjmp, which must not pass frames holding C++ objects: the
// work's objects live and die in here, and its failure comes back as `error`.
template <class Work>
bool run(Work work, Message& error) noexcept {
  // The message is copied into the caller's buffer, cut at 255 bytes, because the string holding
  // it dies before the caller can fz_throw.
  try {
    if (const std::optional<std::string> err = work()) {
      std::snprintf(error, sizeof error, "%s", err->c_str());
      return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    std::snprintf(error, sizeof error, "out of memory");
    return false;
  } catch (const std::exception& e) {
    std::snprintf(error, sizeof error, "%s", e.what());
    return false;
  }
}

bool readStreamAt(fz_context* ctx, fz_stream* file, uint64_t offset, unsigned char* out, size_t n) {
  size_t got = 0;
  // got changes inside fz_try, so fz_var keeps its value valid after a longjmp into fz_catch.
  fz_var(got);
  fz_try(ctx) {
    fz_seek(ctx, file, static_cast<int64_t>(offset), SEEK_SET);
    got = fz_read(ctx, file, out, n);
  }
  fz_catch(ctx) got = 0;
  // A short read, as at the end of the file, fails just as an exception does.
  return got == n;
}

ZipReadAt streamReadAt(fz_context* ctx, fz_stream* file) {
  return [ctx, file](uint64_t offset, size_t n, std::vector<unsigned char>& buf) {
    buf.resize(n);
    // An offset past INT64_MAX would turn negative as fz_seek's int64_t, so it fails before any
    // seek.
    return offset <= INT64_MAX && readStreamAt(ctx, file, offset, buf.data(), n);
  };
}

void dropArchive(fz_context*, fz_archive* arch) { delete self(arch)->directory; }

int countEntries(fz_context*, fz_archive* arch) {
  // The cast cannot overflow: openZipArchive caps the directory at INT_MAX entries.
  return static_cast<int>(self(arch)->directory->entries().size());
}

const char* listEntry(fz_context*, fz_archive* arch, int idx) {
  const std::vector<ZipEntry>& entries = self(arch)->directory->entries();
  return idx >= 0 && static_cast<size_t>(idx) < entries.size() ? entries[idx].name.c_str()
                                                               : nullptr;
}

int hasEntry(fz_context*, fz_archive* arch, const char* name) {
  return self(arch)->directory->find(name) != nullptr;
}

const ZipEntry& findEntry(fz_context* ctx, fz_archive* arch, const char* name) {
  const ZipEntry* entry = self(arch)->directory->find(name);
  if (!entry) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot find zip entry '%s'", name);
  return *entry;
}

// The data of `entry` as a stream that ends at its declared size. Damaged data ends it
// early: MuPDF's filters report their errors as warnings and an end.
fz_stream* openData(fz_context* ctx, IndexedZip* zip, const ZipEntry& entry) {
  if (entry.method != kStored && entry.method != kDeflated)
    fz_throw(ctx, FZ_ERROR_GENERIC, "zip entry '%s' has unknown method %d", entry.name.c_str(),
             entry.method);
  uint64_t offset = 0;
  Message error;
  if (!run(
          [&] {
            // dataOffset checks the local header against the directory entry and gives where the
            // compressed data starts, or the message thrown below.
            return ZipDirectory::dataOffset(entry, zip->size, streamReadAt(ctx, zip->super.file),
                                            offset);
          },
          error))
    fz_throw(ctx, FZ_ERROR_GENERIC, "cannot read zip entry '%s': %s", entry.name.c_str(), error);
  fz_stream* file = zip->super.file;
  const auto start = static_cast<int64_t>(offset);
  if (entry.method == kStored)
    return fz_open_null_filter(ctx, file, std::min(entry.compressedSize, entry.size), start);
  fz_stream* raw = fz_open_null_filter(ctx, file, entry.compressedSize, start);
  fz_stream* inflated = nullptr;
  fz_stream* bounded = nullptr;
  fz_var(inflated);
  fz_try(ctx) {
    // -15 selects raw deflate, without a zlib header, as zip data holds it; raw already stops at
    // the compressed size.
    inflated = fz_open_flated(ctx, raw, -15);
    bounded = fz_open_null_filter(ctx, inflated, entry.size, 0);
  }
  fz_always(ctx) {
    fz_drop_stream(ctx, raw);
    fz_drop_stream(ctx, inflated);  // `bounded` holds it
  }
  fz_catch(ctx) fz_rethrow(ctx);
  return bounded;
}

fz_stream* openEntry(fz_context* ctx, fz_archive* arch, const char* name) {
  return openData(ctx, self(arch), findEntry(ctx, arch, name));
}

fz_buffer* readEntry(fz_context* ctx, fz_archive* arch, const char* name) {
  const ZipEntry& entry = findEntry(ctx, arch, name);
  fz_stream* stm = openData(ctx, self(arch), entry);
  fz_buffer* buf = nullptr;
  fz_var(buf);
  fz_try(ctx) {
    buf = fz_new_buffer(ctx, static_cast<size_t>(std::min<uint64_t>(entry.size, kFirstCapacity)));
    while (const size_t n = fz_available(ctx, stm, kFirstCapacity)) {
      fz_append_data(ctx, buf, stm->rp, n);
      stm->rp += n;
    }
    // The bounded filter gives entry.size bytes at most, so any other total means the data ended
    // early, and the buffer is freed before the rethrow.
    if (fz_buffer_storage(ctx, buf, nullptr) != entry.size)
      fz_throw(ctx, FZ_ERROR_GENERIC, "zip entry '%s' is damaged or shorter than declared",
               entry.name.c_str());
  }
  fz_always(ctx) fz_drop_stream(ctx, stm);
  fz_catch(ctx) {
    fz_drop_buffer(ctx, buf);
    fz_rethrow(ctx);
  }
  return buf;
}

}  // namespace

fz_archive* openZipArchive(fz_context* ctx, fz_stream* file) {
  unsigned char start[4];
  fz_seek(ctx, file, 0, SEEK_SET);
  // Null, not an exception, for a file that does not start with a local header signature.
  if (fz_read(ctx, file, start, 4) != 4 || std::memcmp(start, "PK\x03\x04", 4) != 0) return nullptr;
  fz_seek(ctx, file, 0, SEEK_END);
  const int64_t size = fz_tell(ctx, file);
  ZipDirectory* directory = nullptr;
  Message error;
  if (!run(
          [&] {
            auto read = std::make_unique<ZipDirectory>();
            std::optional<std::string> err =
                read->read(static_cast<uint64_t>(size), streamReadAt(ctx, file), INT_MAX);
            // The directory leaves the unique_ptr only on success with an end record found;
            // without one, directory stays null and the file is not ours.
            if (!err && read->isZip()) directory = read.release();
            return err;
          },
          error))
    fz_throw(ctx, FZ_ERROR_GENERIC, "cannot read the zip directory: %s", error);
  if (!directory) return nullptr;
  IndexedZip* zip = nullptr;
  fz_try(ctx) zip = fz_new_derived_archive(ctx, file, IndexedZip);
  fz_catch(ctx) {
    // No drop callback owns the directory yet, so it would leak here otherwise.
    delete directory;
    fz_rethrow(ctx);
  }
  zip->directory = directory;
  zip->size = static_cast<uint64_t>(size);
  zip->super.format = "zip";
  zip->super.drop_archive = dropArchive;
  zip->super.count_entries = countEntries;
  zip->super.list_entry = listEntry;
  zip->super.has_entry = hasEntry;
  zip->super.read_entry = readEntry;
  zip->super.open_entry = openEntry;
  return &zip->super;
}

fz_archive* openZipArchive(fz_context* ctx, const char* path) {
  fz_stream* file = fz_open_file(ctx, path);
  fz_archive* arch = nullptr;
  fz_try(ctx) {
    arch = openZipArchive(ctx, file);
    if (!arch) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot open %s: not a zip archive", path);
  }
  fz_always(ctx) fz_drop_stream(ctx, file);
  fz_catch(ctx) fz_rethrow(ctx);
  return arch;
}

bool isIndexedZipArchive(const fz_archive* arch) {
  // dropArchive is private to this file, so only openZipArchive's archives carry it.
  return arch && arch->drop_archive == dropArchive;
}

}  // namespace paxodor::engine
