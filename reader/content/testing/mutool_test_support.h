#pragma once

// For the oracle tests: what `mutool draw` prints for one page, and the characters of its
// structured text.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "reader/crypto/testing/test_command.h"

namespace paxodor::testing {

// The lines `mutool draw` prints for one page with the given options.
inline std::vector<std::string> mutoolLines(const std::string& options, const std::string& file,
                                            int page) {
  std::vector<std::string> out;
  std::istringstream lines(runCommand("mutool draw " + options + " -o - '" + file + "' " +
                                      std::to_string(page) + " 2>/dev/null")
                               .output);
  for (std::string line; std::getline(lines, line);) out.push_back(line + "\n");
  return out;
}

// The first code point of a structured-text c attribute (UTF-8 with XML entities).
inline uint32_t firstCodePoint(const std::string& text) {
  if (text.empty()) return 0;
  if (text[0] == '&') {
    if (text.rfind("&amp;", 0) == 0) return '&';
    if (text.rfind("&lt;", 0) == 0) return '<';
    if (text.rfind("&gt;", 0) == 0) return '>';
    if (text.rfind("&quot;", 0) == 0) return '"';
    if (text.rfind("&apos;", 0) == 0) return '\'';
    if (text.rfind("&#x", 0) == 0) return static_cast<uint32_t>(std::stoul(text.substr(3), 0, 16));
  }
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  if (p[0] < 0x80) return p[0];
  const int extra = p[0] >= 0xF0 ? 3 : p[0] >= 0xE0 ? 2 : 1;
  uint32_t value = p[0] & (0x3F >> extra);
  for (int i = 1; i <= extra && i < static_cast<int>(text.size()); ++i)
    value = value << 6 | (p[i] & 0x3F);
  return value;
}

}  // namespace paxodor::testing
