/*
 * Implements the RC4 key schedule and the bulk transform; the transform applies the byte generator
 * in a loop, so the permutation and the indexes x and y carry over from call to call.
 */
#include "reader/crypto/rc4.h"

namespace paxodor {

void rc4Init(const std::uint8_t* key, int keyLength, std::uint8_t* state) {
  for (int i = 0; i < 256; ++i) state[i] = static_cast<std::uint8_t>(i);
  if (keyLength <= 0) return;
  std::uint8_t j = 0;
  int k = 0;
  for (int i = 0; i < 256; ++i) {
    // j wraps modulo 256 through the uint8_t cast, and the key bytes repeat when the key is
    // shorter than 256.
    j = static_cast<std::uint8_t>(j + state[i] + key[k]);
    if (++k == keyLength) k = 0;
    const std::uint8_t t = state[i];
    state[i] = state[j];
    state[j] = t;
  }
}

void rc4Process(std::uint8_t* state, std::uint8_t& x, std::uint8_t& y, const std::uint8_t* in,
                std::uint8_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = rc4NextByte(state, x, y, in[i]);
}

}  // namespace paxodor
