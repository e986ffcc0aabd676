#include "reader/crypto/aes_decrypt.h"

#include <cstring>

namespace paxodor {

namespace {

// The block is decrypted the same way for both key sizes; the round keys decide.
void decryptCbcBlock(AesDecryptState& state, const std::uint8_t* in, bool last) {
  std::uint8_t cipherText[16];
  std::memcpy(cipherText, in, 16);  // `in` may alias the state's buffers
  state.cipher.decryptBlock(cipherText, state.buf);
  for (int i = 0; i < 16; ++i) state.buf[i] ^= state.cbc[i];
  std::memcpy(state.cbc, cipherText, 16);
  state.bufIdx = 0;
  if (last) {
    int n = state.buf[15];
    if (n < 1 || n > 16) n = 16;
    std::memmove(state.buf + n, state.buf, static_cast<std::size_t>(16 - n));
    state.bufIdx = n;
  }
}

}  // namespace

void aesExpandKey(AesDecryptState& state, const std::uint8_t* key) {
  state.cipher.makeKey(key, 16, 16);
}

void aes256ExpandKey(AesDecryptState& state, const std::uint8_t* key) {
  state.cipher.makeKey(key, 32, 16);
}

void aesDecryptBlock(AesDecryptState& state, const std::uint8_t* in, bool last) {
  decryptCbcBlock(state, in, last);
}

void aes256DecryptBlock(AesDecryptState& state, const std::uint8_t* in, bool last) {
  decryptCbcBlock(state, in, last);
}

}  // namespace paxodor
