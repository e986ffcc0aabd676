#pragma once

// The writer's MD5, RC4 and AES: thin adapters over the shared implementations in
// reader/crypto, with the writer's call shapes.

#include <cstddef>
#include <cstdint>

#include "reader/crypto/md5.h"
#include "reader/crypto/rijndael.h"

namespace paxodor {

using PwMd5 = Md5;

void pw_md5_init(PwMd5* context);
void pw_md5_update(PwMd5* context, const void* bytes, size_t n);
// Writes the 16-byte digest and clears the context; init it again before reuse.
void pw_md5_final(uint8_t digest[16], PwMd5* context);

struct PwRc4 {
  uint8_t s[256];
  uint8_t x;
  uint8_t y;
};

void pw_rc4_init(PwRc4* state, int keyLength, const uint8_t* key);
// in and out may be the same buffer; the state runs on across calls.
void pw_rc4_process(PwRc4* state, size_t n, const uint8_t* in, uint8_t* out);

// Rijndael with 16, 24 or 32-byte keys and blocks; with 16-byte blocks, AES.
class PwAes {
 public:
  static constexpr int kCbc = 1;
  static constexpr int kCfb = 2;

  PwAes() = default;
  ~PwAes();
  PwAes(const PwAes&) = delete;
  PwAes& operator=(const PwAes&) = delete;

  // Key and block lengths must each be 16, 24 or 32; otherwise the object stays without
  // a key and answers false. chain is one block: the initial chaining value.
  bool make_key(const uint8_t* key, const uint8_t* chain, int keyLength, int blockLength);
  // n must be a non-zero multiple of the block length; otherwise nothing happens and the
  // answer is false. Mode 1 CBC, 2 CFB, anything else ECB. The chaining value carries
  // over between calls.
  bool encrypt(const uint8_t* in, uint8_t* out, size_t n, int mode);

 private:
  Rijndael cipher_;
  uint8_t chain_[Rijndael::kMaxBlockLength] = {};
  uint8_t initial_[Rijndael::kMaxBlockLength] = {};
};

}  // namespace paxodor
