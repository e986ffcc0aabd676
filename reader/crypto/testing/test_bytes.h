/*
 * Converts between bytes and hex or text and makes counting patterns. Tests can then write vectors
 * as readable hex and compare results as strings, which gtest prints on a failure.
 */
#pragma once

// Byte helpers for the crypto tests.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace paxodor::testing {

using Bytes = std::vector<std::uint8_t>;

// Any character that is not a hex digit is skipped, so "ab cd" gives {0xab, 0xcd}.
inline Bytes fromHex(std::string_view hex) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Bytes out;
  int high = -1;
  for (char c : hex) {
    const int v = nibble(c);
    if (v < 0) continue;  // blanks group the digits
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  // A leftover high digit means the digit count was odd, and the call throws.
  if (high >= 0) throw std::invalid_argument("odd number of hex digits");
  return out;
}

inline std::string toHex(const std::uint8_t* data, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    // High nibble first, in lowercase digits, so the output compares directly with the lowercase
    // vectors.
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

inline std::string toHex(const Bytes& data) { return toHex(data.data(), data.size()); }

inline Bytes fromText(std::string_view text) { return Bytes(text.begin(), text.end()); }

// 0, 1, 2, ... n - 1 modulo 256: the FIPS-197 example keys.
inline Bytes counting(std::size_t n, std::uint8_t step = 1) {
  Bytes out(n);
  // Products wrap modulo 256: with step 0x11, i = 16 gives 272 - 256 = 0x10.
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * step);
  return out;
}

}  // namespace paxodor::testing
