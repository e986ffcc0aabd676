#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace paxodor::engine {

// Reads n bytes at an offset of an archive into buf; false when they are not there.
using ZipReadAt = std::function<bool(uint64_t offset, size_t n, std::vector<unsigned char>& buf)>;

// Reads from an archive held in memory.
ZipReadAt zipReadAtMemory(std::span<const uint8_t> data);

struct ZipEntry {
  std::string name;  // up to its first NUL byte, as C code reading the name sees it
  uint16_t flags = 0;
  uint16_t method = 0;  // 0 stored, 8 deflated
  uint64_t compressedSize = 0;
  uint64_t size = 0;
  uint64_t localHeaderOffset = 0;
};

// The central directory of a zip archive (zip64 included), and lookups by name that
// answer as MuPDF's zip reader does but without walking every entry: ASCII letters match
// in either case, and of several entries with the same name the first listed wins.
class ZipDirectory {
 public:
  ZipDirectory() = default;
  ZipDirectory(const ZipDirectory&) = delete;
  ZipDirectory& operator=(const ZipDirectory&) = delete;

  // Reads the directory of an archive of `size` bytes. Returns an error message when it is
  // damaged or lists more than `maxEntries` entries. An archive without an end-of-directory
  // record is not a zip archive: that is no error, and isZip() stays false.
  std::optional<std::string> read(uint64_t size, const ZipReadAt& readAt, uint64_t maxEntries);

  bool isZip() const { return isZip_; }
  // In the order of the directory.
  const std::vector<ZipEntry>& entries() const { return entries_; }

  // The entry named `name` (a leading '/' left out), or null.
  const ZipEntry* find(std::string_view name) const;

  // Where the data of `entry` starts in an archive of `size` bytes, from its local header.
  // Returns an error message when that header does not match the entry, the entry is
  // encrypted, or its data would run past the end of the archive.
  static std::optional<std::string> dataOffset(const ZipEntry& entry, uint64_t size,
                                               const ZipReadAt& readAt, uint64_t& offset);

 private:
  std::optional<std::string> readEntries(std::span<const unsigned char> cd, uint64_t count);

  bool isZip_ = false;
  std::vector<ZipEntry> entries_;
  // Entry numbers by name without case, each name's first entry first: a binary search
  // costs the same for every name a hostile archive may choose, where a hash table's
  // buckets can be flooded.
  std::vector<size_t> byName_;
};

}  // namespace paxodor::engine
