/*
 * Refuses a zip package by what its central directory declares, before anything is unpacked. Both
 * entry points reduce to checkDirectory, given the data's size and a reader for a byte range: from
 * a file by seek and read, from memory through zipReadAtMemory. checkDirectory adds up declared
 * sizes per part, merging the pieces of an interleaved part under one name. It stops at the first
 * part or running total over its cap.
 */
#include "engine/package_limits.h"

#include "engine/zip_directory.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace paxodor::engine {
namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Interleaved parts are stored as pieces "name/[0].piece" ... "name/[n].last.piece";
// they count as one part.
std::string logicalName(std::string_view name) {
  // For example "Pages/1.FPAGE/[3].last.piece" gives "pages/1.fpage"; a name whose last segment
  // does not start with [ or that does not end in .piece stays whole.
  auto slash = name.rfind('/');
  if (slash != std::string_view::npos && name.substr(slash + 1).starts_with("[") &&
      name.ends_with(".piece"))
    name = name.substr(0, slash);
  // Lowercasing merges pieces whose names differ only in case and lets isMarkup match its
  // lowercase extensions.
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

bool isMarkup(std::string_view name) {
  for (std::string_view ext : {".fpage", ".fdoc", ".fdseq", ".rels", ".xml", ".dict"})
    if (name.ends_with(ext)) return true;
  return false;
}

std::optional<std::string> checkDirectory(uint64_t size, const ZipReadAt& readAt,
                                          const PackageLimits& limits) {
  ZipDirectory directory;
  if (auto err = directory.read(size, readAt, limits.maxEntries)) return err;
  std::map<std::string, uint64_t> parts;
  uint64_t total = 0;
  for (const ZipEntry& entry : directory.entries()) {
    const std::string logical = logicalName(entry.name);
    // operator[] starts a new part at zero; each piece then adds its declared size.
    uint64_t& partSize = parts[logical];
    partSize += entry.size;
    const uint64_t cap = isMarkup(logical) ? limits.maxMarkupPart : limits.maxBinaryPart;
    if (entry.size > cap || partSize > cap)
      return "part " + entry.name.substr(0, 200) + " is too large";
    total += entry.size;
    if (total > limits.maxTotal) return "the package is too large when unpacked";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> checkPackageLimits(const std::string& path,
                                              const PackageLimits& limits) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return "cannot open the file";
  if (fseeko(f.get(), 0, SEEK_END)) return "cannot read the file";
  const off_t size = ftello(f.get());
  if (size < 0) return "cannot read the file";
  return checkDirectory(
      static_cast<uint64_t>(size),
      [&f](uint64_t offset, size_t n, std::vector<unsigned char>& buf) {
        buf.resize(n);
        // off_t is signed, so an offset above INT64_MAX is refused before the cast; a short read
        // also fails.
        if (offset > static_cast<uint64_t>(INT64_MAX) ||
            fseeko(f.get(), static_cast<off_t>(offset), SEEK_SET))
          return false;
        return std::fread(buf.data(), 1, n, f.get()) == n;
      },
      limits);
}

std::optional<std::string> checkPackageLimits(std::span<const uint8_t> data,
                                              const PackageLimits& limits) {
  return checkDirectory(data.size(), zipReadAtMemory(data), limits);
}

}  // namespace paxodor::engine
