#pragma once

// Test helper: zip archives written byte by byte, with the ways a hostile archive lies.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace paxodor::engine::testing {

struct TestZipEntry {
  std::string name{};
  std::string data{};  // as stored: already deflated for method 8
  uint16_t method = 0;
  std::optional<uint64_t> size{};  // the declared size; the stored data's by default
  bool zip64 = false;              // the directory's sizes and offset in a zip64 extra block
  uint16_t flags = 0;
  std::optional<std::string> localName{};  // the local header's, when it differs
  std::optional<uint16_t> localMethod{};
  std::optional<uint64_t> offset{};  // the directory's offset of the local header, when it lies
};

inline void putLe(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The archive, with a zip64 end record when `zip64End`.
inline std::string makeZip(const std::vector<TestZipEntry>& entries, bool zip64End = false) {
  constexpr uint64_t kWide = 0xFFFFFFFF;
  std::string out, cd;
  for (const TestZipEntry& e : entries) {
    const uint64_t local = out.size();
    const uint64_t size = e.size.value_or(e.data.size());
    const std::string localName = e.localName.value_or(e.name);
    putLe(out, 0x04034b50, 4);
    putLe(out, 20, 2);
    putLe(out, e.flags, 2);
    putLe(out, e.localMethod.value_or(e.method), 2);
    putLe(out, 0, 8);  // time, date, CRC
    putLe(out, e.data.size(), 4);
    putLe(out, size, 4);
    putLe(out, localName.size(), 2);
    putLe(out, 0, 2);
    out += localName + e.data;

    std::string extra;
    if (e.zip64) {
      putLe(extra, 1, 2);
      putLe(extra, 24, 2);
      putLe(extra, size, 8);
      putLe(extra, e.data.size(), 8);
      putLe(extra, e.offset.value_or(local), 8);
    }
    putLe(cd, 0x02014b50, 4);
    putLe(cd, 45, 2);
    putLe(cd, 20, 2);
    putLe(cd, e.flags, 2);
    putLe(cd, e.method, 2);
    putLe(cd, 0, 8);  // time, date, CRC
    putLe(cd, e.zip64 ? kWide : e.data.size(), 4);
    putLe(cd, e.zip64 ? kWide : size, 4);
    putLe(cd, e.name.size(), 2);
    putLe(cd, extra.size(), 2);
    putLe(cd, 0, 6);  // comment length, disk, internal attributes
    putLe(cd, 0, 4);  // external attributes
    putLe(cd, e.zip64 ? kWide : e.offset.value_or(local), 4);
    cd += e.name + extra;
  }
  const uint64_t cdOffset = out.size();
  out += cd;
  if (zip64End) {
    const uint64_t record = out.size();
    putLe(out, 0x06064b50, 4);
    putLe(out, 44, 8);
    putLe(out, 45, 2);
    putLe(out, 45, 2);
    putLe(out, 0, 8);  // disks
    putLe(out, entries.size(), 8);
    putLe(out, entries.size(), 8);
    putLe(out, cd.size(), 8);
    putLe(out, cdOffset, 8);
    putLe(out, 0x07064b50, 4);
    putLe(out, 0, 4);
    putLe(out, record, 8);
    putLe(out, 1, 4);
  }
  putLe(out, 0x06054b50, 4);
  putLe(out, 0, 4);  // disks
  putLe(out, zip64End ? 0xFFFF : entries.size(), 2);
  putLe(out, zip64End ? 0xFFFF : entries.size(), 2);
  putLe(out, zip64End ? kWide : cd.size(), 4);
  putLe(out, zip64End ? kWide : cdOffset, 4);
  putLe(out, 0, 2);
  return out;
}

inline std::span<const uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace paxodor::engine::testing
