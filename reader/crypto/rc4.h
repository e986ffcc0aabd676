#pragma once

#include <cstddef>
#include <cstdint>

namespace paxodor {

// RC4 over a caller-held state: a 256-byte permutation `state` and the two byte
// indexes x and y (both 0 at the start of a stream).

// The key schedule. The key index wraps modulo keyLength; a key length of 0 or less
// leaves the identity permutation (there is no key to mix in).
void rc4Init(const std::uint8_t* key, int keyLength, std::uint8_t* state);

// One generator step, XORed onto `c`.
inline std::uint8_t rc4NextByte(std::uint8_t* state, std::uint8_t& x, std::uint8_t& y,
                                std::uint8_t c) {
  x = static_cast<std::uint8_t>(x + 1);
  const std::uint8_t sx = state[x];
  y = static_cast<std::uint8_t>(y + sx);
  const std::uint8_t sy = state[y];
  state[x] = sy;
  state[y] = sx;
  return static_cast<std::uint8_t>(c ^ state[static_cast<std::uint8_t>(sx + sy)]);
}

// The keystream XORed onto n bytes; `in` and `out` may be the same buffer. The state
// carries over, so a stream can be transformed in pieces.
void rc4Process(std::uint8_t* state, std::uint8_t& x, std::uint8_t& y, const std::uint8_t* in,
                std::uint8_t* out, std::size_t n);

}  // namespace paxodor
