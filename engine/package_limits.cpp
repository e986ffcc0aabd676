#include "engine/package_limits.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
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

uint32_t le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
uint32_t le32(const unsigned char* p) {
  return le16(p) | (static_cast<uint32_t>(le16(p + 2)) << 16);
}
uint64_t le64(const unsigned char* p) {
  return le32(p) | (static_cast<uint64_t>(le32(p + 4)) << 32);
}

// Reads n bytes at an offset of the package into buf; false when they are not there.
using ReadAt = std::function<bool(uint64_t offset, size_t n, std::vector<unsigned char>& buf)>;

// Interleaved parts are stored as pieces "name/[0].piece" ... "name/[n].last.piece";
// they count as one part.
std::string logicalName(std::string_view name) {
  auto slash = name.rfind('/');
  if (slash != std::string_view::npos && name.substr(slash + 1).starts_with("[") &&
      name.ends_with(".piece"))
    name = name.substr(0, slash);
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

std::optional<std::string> checkDirectory(uint64_t size, const ReadAt& readAt,
                                          const PackageLimits& limits) {
  // The end-of-central-directory record sits in the last 64 KiB + 22 bytes.
  const uint64_t tail = std::min<uint64_t>(size, 65557);
  std::vector<unsigned char> buf;
  if (!readAt(size - tail, tail, buf)) return "cannot read the file";
  int64_t eocd = -1;
  for (int64_t i = static_cast<int64_t>(tail) - 22; i >= 0; --i) {
    if (le32(&buf[i]) == 0x06054b50) {
      eocd = i;
      break;
    }
  }
  if (eocd < 0) return std::nullopt;  // not a zip archive: the renderer says so
  uint64_t entries = le16(&buf[eocd + 10]);
  uint64_t cdSize = le32(&buf[eocd + 12]);
  uint64_t cdOffset = le32(&buf[eocd + 16]);
  const uint64_t eocdPos = size - tail + static_cast<uint64_t>(eocd);
  if (eocdPos >= 20) {
    std::vector<unsigned char> loc;
    if (readAt(eocdPos - 20, 20, loc) && le32(loc.data()) == 0x07064b50) {
      std::vector<unsigned char> z64;
      if (!readAt(le64(&loc[8]), 56, z64) || le32(z64.data()) != 0x06064b50)
        return "damaged zip64 directory";
      entries = le64(&z64[32]);
      cdSize = le64(&z64[40]);
      cdOffset = le64(&z64[48]);
    }
  }
  if (entries > limits.maxEntries) return "the package has too many parts";
  if (cdOffset > size || cdSize > size - cdOffset) return "damaged zip directory";

  std::vector<unsigned char> cd;
  if (!readAt(cdOffset, static_cast<size_t>(cdSize), cd)) return "cannot read the zip directory";
  std::map<std::string, uint64_t> parts;
  uint64_t total = 0;
  size_t pos = 0;
  for (uint64_t e = 0; e < entries; ++e) {
    if (cd.size() - pos < 46 || le32(&cd[pos]) != 0x02014b50) return "damaged zip directory";
    uint64_t usize = le32(&cd[pos + 24]);
    const size_t nameLen = le16(&cd[pos + 28]);
    const size_t extraLen = le16(&cd[pos + 30]);
    const size_t commentLen = le16(&cd[pos + 32]);
    if (cd.size() - pos - 46 < nameLen + extraLen + commentLen) return "damaged zip directory";
    std::string_view name(reinterpret_cast<const char*>(&cd[pos + 46]), nameLen);
    if (usize == 0xFFFFFFFFu) {
      // The real size is the first field of the zip64 extra block.
      const unsigned char* x = &cd[pos + 46 + nameLen];
      const unsigned char* end = x + extraLen;
      bool found = false;
      while (end - x >= 4) {
        const uint32_t id = le16(x), len = le16(x + 2);
        if (static_cast<size_t>(end - x - 4) < len) break;
        if (id == 0x0001 && len >= 8) {
          usize = le64(x + 4);
          found = true;
          break;
        }
        x += 4 + len;
      }
      if (!found) return "damaged zip directory";
    }
    const std::string logical = logicalName(name);
    uint64_t& partSize = parts[logical];
    partSize += usize;
    const uint64_t cap = isMarkup(logical) ? limits.maxMarkupPart : limits.maxBinaryPart;
    if (usize > cap || partSize > cap)
      return "part " + std::string(name.substr(0, 200)) + " is too large";
    total += usize;
    if (total > limits.maxTotal) return "the package is too large when unpacked";
    pos += 46 + nameLen + extraLen + commentLen;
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
        if (offset > static_cast<uint64_t>(INT64_MAX) ||
            fseeko(f.get(), static_cast<off_t>(offset), SEEK_SET))
          return false;
        return std::fread(buf.data(), 1, n, f.get()) == n;
      },
      limits);
}

std::optional<std::string> checkPackageLimits(std::span<const uint8_t> data,
                                              const PackageLimits& limits) {
  return checkDirectory(
      data.size(),
      [data](uint64_t offset, size_t n, std::vector<unsigned char>& buf) {
        if (offset > data.size() || n > data.size() - offset) return false;
        buf.assign(data.begin() + static_cast<std::ptrdiff_t>(offset),
                   data.begin() + static_cast<std::ptrdiff_t>(offset + n));
        return true;
      },
      limits);
}

}  // namespace paxodor::engine
