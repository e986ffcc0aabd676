/*
 * Derives the standard security handler's file key from passwords and deciphers object data with
 * RC4 or AES. Revisions 2 and 3 hash the padded password, O, P and the file ID with MD5, then test
 * the key by enciphering U. The owner path deciphers O back into a user password and runs the same
 * test. Revision 5 compares SHA-256 hashes of the password and salts with O or U and unwraps OE or
 * UE with AES-256. DecryptStream derives a per-object key at construction, rewind sets up the
 * cipher state from it, and readChar and peekChar consume that state.
 */
#include "reader/decrypt_stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "reader/crypto/md5.h"
#include "reader/crypto/rc4.h"
#include "reader/crypto/sha256.h"

namespace paxodor {

namespace {

// The 32 bytes that pad short passwords. A revision 2 user test expects U to decipher to exactly
// these bytes.
constexpr uint8_t kPasswordPad[32] = {
    0x28, 0xbf, 0x4e, 0x5e, 0x4e, 0x75, 0x8a, 0x41, 0x64, 0x00, 0x4e, 0x56, 0xff, 0xfa, 0x01, 0x08,
    0x2e, 0x2e, 0x00, 0xb6, 0xd0, 0x68, 0x3e, 0x80, 0x2f, 0x0c, 0xa9, 0xfe, 0x64, 0x53, 0x69, 0x7a};

using Bytes = std::vector<uint8_t>;

void append(Bytes* out, const uint8_t* bytes, size_t n) {
  out->insert(out->end(), bytes, bytes + n);
}

// Copies at most 32 password bytes and fills the rest from kPasswordPad, so out always gets 32
// bytes. A 5-byte password takes pad bytes 0..26 at positions 5..31, and a null password gives the
// whole pad.
void padPassword(const ByteString* password, uint8_t* out) {
  size_t n = password ? std::min<size_t>(static_cast<size_t>(password->length()), 32) : 0;
  if (n) std::memcpy(out, password->bytes(), n);
  std::memcpy(out + n, kPasswordPad, 32 - n);
}

// Builds a fresh key schedule on each call and enciphers in place, so two calls with the same key
// undo each other.
void rc4Apply(const uint8_t* key, int keyLength, uint8_t* data, size_t n) {
  uint8_t state[256];
  uint8_t x = 0, y = 0;
  rc4Init(key, keyLength, state);
  rc4Process(state, x, y, data, data, n);
}

// Revision 3 and later run the data through RC4 twenty times, the key XORed with the
// round number (19 down to 0 when deciphering).
void rc4Rounds(const uint8_t* key, int keyLength, uint8_t* data, size_t n) {
  // Holds at most 16 key bytes, which is why callers reject keyLength above 16.
  uint8_t roundKey[16];
  for (int i = 19; i >= 0; --i) {
    for (int j = 0; j < keyLength; ++j) roundKey[j] = static_cast<uint8_t>(key[j] ^ i);
    rc4Apply(roundKey, keyLength, data, n);
  }
}

void sha256Of(const Bytes& message, uint8_t* digest) {
  sha256Digest(message.data(), static_cast<int64_t>(message.size()), digest);
}

// AES-256 CBC with a zero initialisation vector over two blocks, no padding removed.
void unwrapAes256(const uint8_t* key, const uint8_t* wrapped, uint8_t* out) {
  // The two blocks are deciphered with last set to false, so all 32 bytes reach out unchanged and
  // CBC chaining runs through state.cbc.
  AesDecryptState state;
  aes256ExpandKey(state, key);
  std::memset(state.cbc, 0, sizeof state.cbc);
  for (int block = 0; block < 2; ++block) {
    aes256DecryptBlock(state, wrapped + 16 * block, false);
    std::memcpy(out + 16 * block, state.buf, 16);
  }
}

// Needs O and U of at least 48 bytes and OE and UE of at least 32. In each, bytes 0..31 are the
// hash, 32..39 the validation salt and 40..47 the key salt. Passwords are cut to 127 bytes. The
// owner hash also covers all 48 bytes of U.
bool deriveRevision5(const ByteString& o, const ByteString& u, const ByteString* oe,
                     const ByteString* ue, const ByteString* ownerPassword,
                     const ByteString* userPassword, uint8_t* fileKey, bool* ownerPasswordOk) {
  if (o.length() < 48 || u.length() < 48 || !oe || !ue || oe->length() < 32 || ue->length() < 32)
    return false;
  auto passwordBytes = [](const ByteString* p, Bytes* out) {
    append(out, p->bytes(), static_cast<size_t>(std::min(p->length(), 127)));
  };
  uint8_t hash[32];
  // The owner test runs first. Only when it matches is ownerPasswordOk written and the key
  // unwrapped from OE.
  if (ownerPassword) {
    Bytes m;
    passwordBytes(ownerPassword, &m);
    append(&m, o.bytes() + 32, 8);
    append(&m, u.bytes(), 48);
    sha256Of(m, hash);
    if (std::memcmp(hash, o.bytes(), 32) == 0) {
      Bytes k;
      passwordBytes(ownerPassword, &k);
      append(&k, o.bytes() + 40, 8);
      append(&k, u.bytes(), 48);
      sha256Of(k, hash);
      unwrapAes256(hash, oe->bytes(), fileKey);
      *ownerPasswordOk = true;
      return true;
    }
  }
  // A null userPassword reaches the final false without any hashing.
  if (userPassword) {
    Bytes m;
    passwordBytes(userPassword, &m);
    append(&m, u.bytes() + 32, 8);
    sha256Of(m, hash);
    // On a mismatch fileKey is left unwritten.
    if (std::memcmp(hash, u.bytes(), 32) != 0) return false;
    Bytes k;
    passwordBytes(userPassword, &k);
    append(&k, u.bytes() + 40, 8);
    sha256Of(k, hash);
    unwrapAes256(hash, ue->bytes(), fileKey);
    return true;
  }
  return false;
}

}  // namespace

// The MD5 message is the 32-byte padded password, the first 32 bytes of O, P in four bytes low
// byte first, the file ID, and four 0xff bytes when metadata is not encrypted. fileKey receives
// the 16-byte digest, and keyLength bytes of it form the key. The result tells only whether U
// matched, since fileKey is written either way.
bool deriveFileKeyFromUserPassword(int revision, int keyLength, const ByteString& ownerKey,
                                   const ByteString& userKey, int32_t permissions,
                                   const ByteString& fileId, const ByteString* userPassword,
                                   uint8_t* fileKey, bool encryptMetadata) {
  if ((revision != 2 && revision != 3) || keyLength < 1 || keyLength > 16 ||
      ownerKey.length() < 32 || userKey.length() < 32)
    return false;
  Bytes message(32);
  padPassword(userPassword, message.data());
  append(&message, ownerKey.bytes(), 32);
  // The signed permissions go out as their two's-complement bytes. For example, -4 becomes FC FF
  // FF FF.
  const uint32_t p = static_cast<uint32_t>(permissions);
  const uint8_t pBytes[4] = {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8),
                             static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 24)};
  append(&message, pBytes, 4);
  append(&message, fileId.bytes(), static_cast<size_t>(fileId.length()));
  if (!encryptMetadata) {
    const uint8_t ff[4] = {0xff, 0xff, 0xff, 0xff};
    append(&message, ff, 4);
  }
  md5Digest(message.data(), static_cast<int64_t>(message.size()), fileKey);
  // Each of the 50 rounds hashes only the first keyLength bytes and overwrites all 16 bytes of
  // fileKey.
  if (revision == 3)
    for (int i = 0; i < 50; ++i) md5Digest(fileKey, keyLength, fileKey);

  uint8_t test[32];
  std::memcpy(test, userKey.bytes(), 32);
  if (revision == 2) {
    rc4Apply(fileKey, keyLength, test, 32);
    return std::memcmp(test, kPasswordPad, 32) == 0;
  }
  // For revision 3, U's first 16 bytes after twenty RC4 rounds must equal MD5 of the pad plus the
  // file ID. The remaining 16 bytes are ignored.
  rc4Rounds(fileKey, keyLength, test, 32);
  Bytes expected(kPasswordPad, kPasswordPad + 32);
  append(&expected, fileId.bytes(), static_cast<size_t>(fileId.length()));
  uint8_t digest[16];
  md5Digest(expected.data(), static_cast<int64_t>(expected.size()), digest);
  return std::memcmp(test, digest, 16) == 0;
}

bool deriveFileKey(int /*version*/, int revision, int keyLength, const ByteString& ownerKey,
                   const ByteString& userKey, const ByteString* ownerEncryptedKey,
                   const ByteString* userEncryptedKey, int32_t permissions,
                   const ByteString& fileId, const ByteString* ownerPassword,
                   const ByteString* userPassword, uint8_t* fileKey, bool encryptMetadata,
                   bool* ownerPasswordOk) {
  if (revision == 5)
    return deriveRevision5(ownerKey, userKey, ownerEncryptedKey, userEncryptedKey, ownerPassword,
                           userPassword, fileKey, ownerPasswordOk);
  // userKey's length is checked inside deriveFileKeyFromUserPassword, which both paths below go
  // through.
  if ((revision != 2 && revision != 3) || keyLength < 1 || keyLength > 16 || ownerKey.length() < 32)
    return false;
  if (ownerPassword) {
    uint8_t hash[32];
    // The owner key is MD5 of the padded owner password, rehashed 50 times over keyLength bytes
    // for revision 3. Deciphering O with it yields the padded user password.
    padPassword(ownerPassword, hash);
    md5Digest(hash, 32, hash);
    if (revision == 3)
      for (int i = 0; i < 50; ++i) md5Digest(hash, keyLength, hash);
    uint8_t candidate[32];
    std::memcpy(candidate, ownerKey.bytes(), 32);
    if (revision == 2)
      rc4Apply(hash, keyLength, candidate, 32);
    else
      rc4Rounds(hash, keyLength, candidate, 32);
    // All 32 recovered bytes are passed on. padPassword then copies them whole and adds no pad.
    ByteString userFromOwner(reinterpret_cast<const char*>(candidate), 32);
    if (deriveFileKeyFromUserPassword(revision, keyLength, ownerKey, userKey, permissions, fileId,
                                      &userFromOwner, fileKey, encryptMetadata)) {
      *ownerPasswordOk = true;
      return true;
    }
  }
  // Reached also when the owner password fails. The user test then overwrites fileKey.
  return deriveFileKeyFromUserPassword(revision, keyLength, ownerKey, userKey, permissions, fileId,
                                       userPassword, fileKey, encryptMetadata);
}

// ---------------------------------------------------------------------------------------

DecryptStream::DecryptStream(std::unique_ptr<PdfStream> source, const uint8_t* fileKey,
                             CipherKind cipher, int fileKeyLength, int number, int generation)
    : DecodingStream(std::move(source)), cipher_(cipher) {
  // The key length is clamped to 0..32 so the copies below stay inside objectKey_ and message.
  const int n = std::clamp(fileKeyLength, 0, 32);
  if (cipher_ == kCipherAes256) {
    std::memcpy(objectKey_, fileKey, static_cast<size_t>(n));
    objectKeyLength_ = n;
    return;
  }
  // RC4 and AES-128 use MD5 of the file key, the low three bytes of the object number and the low
  // two of the generation, plus four fixed bytes for AES-128. The key keeps n + 5 bytes, capped at
  // 16. A 5-byte file key gives a 10-byte object key.
  uint8_t message[32 + 9];
  std::memcpy(message, fileKey, static_cast<size_t>(n));
  int length = n;
  message[length++] = static_cast<uint8_t>(number);
  message[length++] = static_cast<uint8_t>(number >> 8);
  message[length++] = static_cast<uint8_t>(number >> 16);
  message[length++] = static_cast<uint8_t>(generation);
  message[length++] = static_cast<uint8_t>(generation >> 8);
  if (cipher_ == kCipherAes128) {
    std::memcpy(message + length, "sAlT", 4);
    length += 4;
  }
  md5Digest(message, length, objectKey_);
  objectKeyLength_ = std::min(n + 5, 16);
}

// Restarts from the beginning of the source. RC4 rebuilds its schedule and drops any peeked byte.
// AES reads the first 16 bytes as the initialisation vector, with missing bytes taken as 0xff, and
// sets bufIdx to 16 so the first read deciphers a block.
void DecryptStream::rewind() {
  source_->rewind();
  if (cipher_ == kCipherRc4) {
    x_ = y_ = 0;
    rc4Init(objectKey_, objectKeyLength_, rc4State_);
    buffered_ = -1;
    return;
  }
  if (cipher_ == kCipherAes256)
    aes256ExpandKey(aes_, objectKey_);
  else
    aesExpandKey(aes_, objectKey_);
  for (uint8_t& b : aes_.cbc) {
    int c = source_->readChar();
    b = static_cast<uint8_t>(c < 0 ? 0xff : c);
  }
  aes_.bufIdx = 16;
}

// Returns true while deciphered bytes remain in aes_.buf. Otherwise it reads the next 16 source
// bytes and peeks one further to tell the block routine whether this is the last block.
bool DecryptStream::fillAesBlock() {
  if (aes_.bufIdx < 16) return true;
  uint8_t in[16];
  for (uint8_t& b : in) {
    int c = source_->readChar();
    if (c < 0) return false;  // a partial last block is dropped
    b = static_cast<uint8_t>(c);
  }
  const bool last = source_->peekChar() < 0;
  if (cipher_ == kCipherAes256)
    aes256DecryptBlock(aes_, in, last);
  else
    aesDecryptBlock(aes_, in, last);
  // When a block yields no bytes, bufIdx stays at 16 and the stream ends.
  return aes_.bufIdx < 16;
}

int DecryptStream::readChar() {
  if (cipher_ == kCipherRc4) {
    // A byte already deciphered by peekChar is returned first, so the keystream advances once per
    // source byte.
    if (buffered_ >= 0) {
      int c = buffered_;
      buffered_ = -1;
      return c;
    }
    int c = source_->readChar();
    if (c < 0) return -1;
    return rc4NextByte(rc4State_, x_, y_, static_cast<uint8_t>(c));
  }
  if (!fillAesBlock()) return -1;
  return aes_.buf[aes_.bufIdx++];
}

// RC4 deciphers one byte ahead and keeps it in buffered_ until readChar takes it. AES only looks
// at the current buffer position.
int DecryptStream::peekChar() {
  if (cipher_ == kCipherRc4) {
    if (buffered_ < 0) {
      int c = source_->readChar();
      if (c < 0) return -1;
      buffered_ = rc4NextByte(rc4State_, x_, y_, static_cast<uint8_t>(c));
    }
    return buffered_;
  }
  if (!fillAesBlock()) return -1;
  return aes_.buf[aes_.bufIdx];
}

}  // namespace paxodor
