#pragma once

#include <cstdint>

#include "reader/crypto/rijndael.h"

namespace paxodor {

// AES decryption in CBC mode for the reader's decryption streams, one 16-byte block at
// a time. The owner sets `cbc` to the initialisation vector before the first block and
// delivers buf[bufIdx..15] after each one.
struct AesDecryptState {
  Rijndael cipher;            // AES-128 or AES-256 round keys
  std::uint8_t cbc[16] = {};  // chaining value: the previous ciphertext block
  std::uint8_t buf[16] = {};  // the last decrypted block
  int bufIdx = 16;            // next byte of buf to deliver; 16 when used up
};

// Key expansion for AES-128 (16-byte key) and AES-256 (32-byte key).
void aesExpandKey(AesDecryptState& state, const std::uint8_t* key);
void aes256ExpandKey(AesDecryptState& state, const std::uint8_t* key);

// Decrypts one 16-byte block, XORs it with the chaining value into buf, makes `in` the
// new chaining value and sets bufIdx to 0. With `last` set the padding is removed: n =
// the block's last byte, taken as 16 when outside 1..16; the first 16 - n bytes move to
// the end of buf and bufIdx becomes n.
void aesDecryptBlock(AesDecryptState& state, const std::uint8_t* in, bool last);
void aes256DecryptBlock(AesDecryptState& state, const std::uint8_t* in, bool last);

}  // namespace paxodor
