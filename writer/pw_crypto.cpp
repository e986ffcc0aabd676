/*
 * Thin adapters give the writer's call shapes to the shared MD5, RC4 and Rijndael code. PwRc4
 * keeps the permutation and both indices, so consecutive pw_rc4_process calls continue one key
 * stream. PwAes holds the cipher and a chaining block that advances with each encrypt call, and
 * wipes both on destruction.
 */
#include "writer/pw_crypto.h"

#include <cstring>

#include "reader/crypto/rc4.h"
#include "writer/pw_context.h"

namespace paxodor {

void pw_md5_init(PwMd5* context) { context->init(); }

void pw_md5_update(PwMd5* context, const void* bytes, size_t n) {
  context->update(static_cast<const uint8_t*>(bytes), n);
}

void pw_md5_final(uint8_t digest[16], PwMd5* context) { context->final(digest); }

void pw_rc4_init(PwRc4* state, int keyLength, const uint8_t* key) {
  // The indices start at zero after the key schedule; pw_rc4_process hands them on so the stream
  // continues between calls.
  rc4Init(key, keyLength, state->s);
  state->x = 0;
  state->y = 0;
}

void pw_rc4_process(PwRc4* state, size_t n, const uint8_t* in, uint8_t* out) {
  rc4Process(state->s, state->x, state->y, in, out, n);
}

// Overwrites the key schedule and chaining blocks before the object's memory is released.
PwAes::~PwAes() {
  pw_wipe(&cipher_, sizeof cipher_);
  pw_wipe(chain_, sizeof chain_);
  pw_wipe(initial_, sizeof initial_);
}

bool PwAes::make_key(const uint8_t* key, const uint8_t* chain, int keyLength, int blockLength) {
  // On failure nothing is copied, so chain_ keeps whatever it held before.
  if (!cipher_.makeKey(key, keyLength, blockLength)) return false;
  // Reached only after makeKey accepted blockLength, so the copy stays within kMaxBlockLength.
  // initial_ keeps the starting value while chain_ advances.
  std::memcpy(chain_, chain, static_cast<size_t>(blockLength));
  std::memcpy(initial_, chain, static_cast<size_t>(blockLength));
  return true;
}

bool PwAes::encrypt(const uint8_t* in, uint8_t* out, size_t n, int mode) {
  // Any mode other than 1 or 2, including 0, selects ECB.
  const ChainMode chainMode =
      mode == kCbc ? ChainMode::kCbc : (mode == kCfb ? ChainMode::kCfb : ChainMode::kEcb);
  return cipher_.encrypt(chainMode, chain_, in, out, n);
}

}  // namespace paxodor
