// Small text helpers shared by the readers of the configuration's data files.
#pragma once

#include <cstdint>
#include <string_view>

namespace paxodor {

inline int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The leading hexadecimal number of a field, after an optional "0x" or "0X"; false
// when the field does not begin with one or the number does not fit in 32 bits.
inline bool parseLeadingHex(std::string_view field, uint32_t& value) {
  if (field.size() > 2 && field[0] == '0' && (field[1] == 'x' || field[1] == 'X') &&
      hexDigitValue(field[2]) >= 0)
    field.remove_prefix(2);
  uint64_t v = 0;
  size_t i = 0;
  for (; i < field.size() && hexDigitValue(field[i]) >= 0; ++i) {
    v = v * 16 + static_cast<uint64_t>(hexDigitValue(field[i]));
    if (v > 0xFFFFFFFFu) return false;
  }
  value = static_cast<uint32_t>(v);
  return i > 0;
}

// Splits a line at runs of space, tab, CR and LF into at most maxFields fields;
// returns how many it found.
inline int splitFields(const char* line, std::string_view* fields, int maxFields) {
  auto isSeparator = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  int count = 0;
  const char* p = line;
  while (count < maxFields) {
    while (*p && isSeparator(*p)) ++p;
    if (!*p) break;
    const char* start = p;
    while (*p && !isSeparator(*p)) ++p;
    fields[count++] = std::string_view(start, static_cast<size_t>(p - start));
  }
  return count;
}

}  // namespace paxodor
