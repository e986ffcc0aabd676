/*
 * Reads a zip archive's central directory into entries and a name index, through a ZipReadAt
 * callback that fetches bytes at an offset. read finds the end record in the file's last 65557
 * bytes, follows a zip64 locator when present, and has readEntries parse each record, taking wide
 * sizes and offsets from the zip64 extra block. byName_ then holds entry indexes sorted by
 * ASCII-folded name for find's binary search. dataOffset checks one entry's local header when it
 * is opened and gives where its data starts.
 */
#include "engine/zip_directory.h"

#include <algorithm>
#include <iterator>

namespace paxodor::engine {
namespace {

uint32_t le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
uint32_t le32(const unsigned char* p) {
  // The cast before the shift keeps the high half in unsigned 32-bit arithmetic.
  return le16(p) | (static_cast<uint32_t>(le16(p + 2)) << 16);
}
uint64_t le64(const unsigned char* p) {
  return le32(p) | (static_cast<uint64_t>(le32(p + 4)) << 32);
}

// The signatures records start with.
enum : uint32_t {
  kLocalHeader = 0x04034b50,
  kDirectoryEntry = 0x02014b50,
  kEndRecord = 0x06054b50,
  kZip64EndRecord = 0x06064b50,
  kZip64Locator = 0x07064b50,
};
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kDirectoryEntrySize = 46;
constexpr uint32_t kWide = 0xFFFFFFFF;  // the real value is in the zip64 extra block
constexpr uint16_t kEncrypted = 1;

// MuPDF lowers each byte as a signed char: only ASCII letters change.
unsigned char folded(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

int compareFolded(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (const int d = folded(a[i]) - folded(b[i])) return d;
  // When one name is a prefix of the other after folding, the shorter sorts first: "a" before
  // "a.xml".
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

std::string_view cName(const unsigned char* p, size_t n) {
  const std::string_view name(reinterpret_cast<const char*>(p), n);
  // A name is cut at its first NUL byte, and the local header's name is cut the same way before
  // the two are compared.
  return name.substr(0, name.find('\0'));
}

// Sets the fields a directory entry marked as wide from its zip64 extra block, which
// holds them in this order.
bool readZip64Extra(std::span<const unsigned char> extra, std::span<uint64_t* const> wide) {
  while (extra.size() >= 4) {
    const uint32_t id = le16(extra.data()), len = le16(extra.data() + 2);
    // A block whose length runs past the extra field makes the whole entry damaged.
    if (extra.size() - 4 < len) return false;
    if (id == 0x0001) {
      std::span<const unsigned char> fields = extra.subspan(4, len);
      // Only the fields marked wide take 8 bytes each, in the order of wide: size, compressed
      // size, local header offset; a missing block or too few bytes fails.
      for (uint64_t* field : wide) {
        if (!field) continue;
        if (fields.size() < 8) return false;
        *field = le64(fields.data());
        fields = fields.subspan(8);
      }
      return true;
    }
    extra = extra.subspan(4 + len);
  }
  return false;
}

}  // namespace

ZipReadAt zipReadAtMemory(std::span<const uint8_t> data) {
  return [data](uint64_t offset, size_t n, std::vector<unsigned char>& buf) {
    // The bounds test subtracts rather than adds, so offset + n cannot overflow.
    if (offset > data.size() || n > data.size() - offset) return false;
    buf.assign(data.begin() + static_cast<std::ptrdiff_t>(offset),
               data.begin() + static_cast<std::ptrdiff_t>(offset + n));
    return true;
  };
}

std::optional<std::string> ZipDirectory::read(uint64_t size, const ZipReadAt& readAt,
                                              uint64_t maxEntries) {
  isZip_ = false;
  entries_.clear();
  byName_.clear();
  // The end-of-central-directory record sits in the last 64 KiB + 22 bytes.
  const uint64_t tail = std::min<uint64_t>(size, 65557);
  std::vector<unsigned char> buf;
  if (!readAt(size - tail, tail, buf)) return "cannot read the file";
  int64_t end = -1;
  // The scan runs backwards, so the record nearest the end wins; a file of fewer than 22 bytes has
  // none and is not a zip.
  for (int64_t i = static_cast<int64_t>(tail) - 22; i >= 0; --i) {
    if (le32(&buf[i]) == kEndRecord) {
      end = i;
      break;
    }
  }
  // No end record is not an error: isZip_ stays false and the caller treats the file as no zip.
  if (end < 0) return std::nullopt;
  isZip_ = true;
  uint64_t count = le16(&buf[end + 10]);
  uint64_t cdSize = le32(&buf[end + 12]);
  uint64_t cdOffset = le32(&buf[end + 16]);
  const uint64_t endPos = size - tail + static_cast<uint64_t>(end);
  // The zip64 locator, when present, lies in the 20 bytes just before the end record.
  if (endPos >= 20) {
    std::vector<unsigned char> locator;
    // The locator's bytes 8 to 15 give the zip64 end record's offset, whose count, size and offset
    // replace the 16- and 32-bit ones.
    if (readAt(endPos - 20, 20, locator) && le32(locator.data()) == kZip64Locator) {
      std::vector<unsigned char> z64;
      if (!readAt(le64(&locator[8]), 56, z64) || le32(z64.data()) != kZip64EndRecord)
        return "damaged zip64 directory";
      count = le64(&z64[32]);
      cdSize = le64(&z64[40]);
      cdOffset = le64(&z64[48]);
    }
  }
  // The count is checked before anything is sized from it.
  if (count > maxEntries) return "the zip directory lists too many entries";
  if (cdOffset > size || cdSize > size - cdOffset) return "damaged zip directory";
  std::vector<unsigned char> cd;
  if (!readAt(cdOffset, static_cast<size_t>(cdSize), cd)) return "cannot read the zip directory";
  if (auto err = readEntries(cd, count)) {
    // isZip_ stays true, so the caller throws this error rather than treating the file as no zip.
    entries_.clear();
    return err;
  }
  byName_.resize(entries_.size());
  for (size_t i = 0; i < byName_.size(); ++i) byName_[i] = i;
  std::sort(byName_.begin(), byName_.end(), [this](size_t a, size_t b) {
    const int d = compareFolded(entries_[a].name, entries_[b].name);
    // Equal folded names keep their directory order, so find's lower_bound reaches the first entry
    // of a name: of "a.xml" and "A.XML", "a.xml".
    return d < 0 || (d == 0 && a < b);
  });
  return std::nullopt;
}

std::optional<std::string> ZipDirectory::readEntries(std::span<const unsigned char> cd,
                                                     uint64_t count) {
  // A count larger than the directory could hold reserves only what the bytes allow, at 46 bytes a
  // record.
  entries_.reserve(std::min<uint64_t>(count, cd.size() / kDirectoryEntrySize));
  for (uint64_t e = 0; e < count; ++e) {
    if (cd.size() < kDirectoryEntrySize || le32(cd.data()) != kDirectoryEntry)
      return "damaged zip directory";
    const unsigned char* h = cd.data();
    const size_t nameLen = le16(h + 28), extraLen = le16(h + 30), commentLen = le16(h + 32);
    if (cd.size() - kDirectoryEntrySize < nameLen + extraLen + commentLen)
      return "damaged zip directory";
    ZipEntry& entry = entries_.emplace_back();
    entry.name = cName(h + kDirectoryEntrySize, nameLen);
    entry.flags = static_cast<uint16_t>(le16(h + 8));
    entry.method = static_cast<uint16_t>(le16(h + 10));
    entry.compressedSize = le32(h + 20);
    entry.size = le32(h + 24);
    entry.localHeaderOffset = le32(h + 42);
    const auto ifWide = [](uint64_t& field) { return field == kWide ? &field : nullptr; };
    uint64_t* const wide[] = {ifWide(entry.size), ifWide(entry.compressedSize),
                              ifWide(entry.localHeaderOffset)};
    // The extra block is read only when some field holds 0xFFFFFFFF.
    if (std::any_of(std::begin(wide), std::end(wide), [](uint64_t* f) { return f; }) &&
        !readZip64Extra(cd.subspan(kDirectoryEntrySize + nameLen, extraLen), wide))
      return "damaged zip directory";
    cd = cd.subspan(kDirectoryEntrySize + nameLen + extraLen + commentLen);
  }
  return std::nullopt;
}

const ZipEntry* ZipDirectory::find(std::string_view name) const {
  // Only one leading '/' is dropped, so "/A.xml" finds "a.xml".
  if (name.starts_with('/')) name.remove_prefix(1);
  const auto it = std::lower_bound(
      byName_.begin(), byName_.end(), name,
      [this](size_t i, std::string_view n) { return compareFolded(entries_[i].name, n) < 0; });
  // lower_bound gives the first index not below the name; null unless that entry folds equal to
  // it.
  if (it == byName_.end() || compareFolded(entries_[*it].name, name) != 0) return nullptr;
  return &entries_[*it];
}

std::optional<std::string> ZipDirectory::dataOffset(const ZipEntry& entry, uint64_t size,
                                                    const ZipReadAt& readAt, uint64_t& offset) {
  if (entry.localHeaderOffset > size || size - entry.localHeaderOffset < kLocalHeaderSize)
    return "its local header lies beyond the end of the file";
  std::vector<unsigned char> h;
  if (!readAt(entry.localHeaderOffset, kLocalHeaderSize, h)) return "cannot read its local header";
  const size_t nameLen = le16(&h[26]), extraLen = le16(&h[28]);
  std::vector<unsigned char> name;
  // The local header must carry the local signature, the directory's method and the same name, or
  // the directory points at the wrong place, such as another entry's header.
  if (le32(h.data()) != kLocalHeader || le16(&h[8]) != entry.method ||
      !readAt(entry.localHeaderOffset + kLocalHeaderSize, nameLen, name) ||
      cName(name.data(), name.size()) != entry.name)
    return "its local header does not match the directory";
  // Either the directory's or the local header's flags can mark the entry encrypted.
  if ((entry.flags | le16(&h[6])) & kEncrypted) return "it is encrypted";
  // The local extra length can differ from the directory's, which is why the data start is taken
  // from the local header.
  const uint64_t data = entry.localHeaderOffset + kLocalHeaderSize + nameLen + extraLen;
  if (data > size || entry.compressedSize > size - data)
    return "its data runs past the end of the file";
  offset = data;
  return std::nullopt;
}

}  // namespace paxodor::engine
