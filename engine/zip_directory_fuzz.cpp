// Fuzz target: a hostile zip archive's central directory read, every entry looked up by
// its name in upper case, and its local header checked. A lookup must find an entry of
// that name listed no later than the entry; data found must lie inside the archive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/zip_directory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using paxodor::engine::ZipDirectory;
  using paxodor::engine::ZipEntry;
  const auto readAt = paxodor::engine::zipReadAtMemory({data, size});
  ZipDirectory dir;
  if (dir.read(size, readAt, 100000)) return 0;
  const auto upper = [](std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    return s;
  };
  for (const ZipEntry& entry : dir.entries()) {
    // One leading '/' is left out of a name looked up.
    const ZipEntry* found = dir.find("/" + upper(entry.name));
    if (!found || found > &entry || upper(found->name) != upper(entry.name)) std::abort();
    uint64_t offset = 0;
    if (!ZipDirectory::dataOffset(entry, size, readAt, offset) &&
        (offset > size || entry.compressedSize > size - offset))
      std::abort();
  }
  return 0;
}
