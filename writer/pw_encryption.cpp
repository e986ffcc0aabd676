/*
 * Turns passwords and permissions into the standard security handler's owner key, user key and
 * file key, and encrypts object bytes with RC4 or AES-128-CBC. pw_set_encryption runs the setup in
 * a fixed order: it copies the passwords, makes the file identifier, computes the owner key, then
 * computes the user key, whose routine first derives the file key from the owner key, permissions
 * and identifier. pw_set_update_encryption takes a ready file key from a source document instead.
 * Each object's key is an MD5 digest of the file key plus its number and generation.
 */
#include "writer/pw_encryption.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "reader/report_error.h"
#include "writer/pw_output.h"
#include "writer/pw_xref.h"

namespace paxodor {

namespace {

constexpr uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                  0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                  0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// Zero-fills first so that bytes past the password's end are 0. It copies at most 32 bytes and
// stops at the first NUL. A null password leaves the field all zeros, which then counts as empty.
void copyPassword(std::array<uint8_t, 32>& field, const char* password) {
  field.fill(0);
  if (!password) return;
  for (size_t i = 0; i < field.size() && password[i]; ++i) {
    field[i] = static_cast<uint8_t>(password[i]);
  }
}

// The length runs up to the first zero byte, or 32 when the field has none.
size_t passwordLength(const std::array<uint8_t, 32>& field) {
  size_t n = 0;
  while (n < field.size() && field[n]) ++n;
  return n;
}

// Writes the password bytes followed by the first 32 - n bytes of kPadding. For "abc", n is 3, so
// 3 password bytes and 29 padding bytes are written; a 32-byte password takes no padding.
void padPassword(const std::array<uint8_t, 32>& field, uint8_t out[32]) {
  const size_t n = passwordLength(field);
  std::memcpy(out, field.data(), n);
  std::memcpy(out + n, kPadding, 32 - n);
}

void md5Of(const uint8_t* data, size_t n, uint8_t digest[16]) {
  PwMd5 md5;
  pw_md5_init(&md5);
  pw_md5_update(&md5, data, n);
  pw_md5_final(digest, &md5);
}

// Processes the data in place with a fresh key schedule and wipes the state afterwards, so each
// call starts the keystream anew.
void rc4Once(const uint8_t* key, int keyLength, uint8_t* data, size_t n) {
  PwRc4 rc4;
  pw_rc4_init(&rc4, keyLength, key);
  pw_rc4_process(&rc4, n, data, data);
  pw_wipe(&rc4, sizeof rc4);
}

// The 19 extra RC4 passes of revision 3, each with the key XOR-ed with the pass number.
void rc4Rounds(const uint8_t* key, int keyLength, uint8_t* data, size_t n) {
  // round has 16 bytes, so keyLength must not exceed 16.
  uint8_t round[16];
  for (int i = 1; i <= 19; ++i) {
    for (int k = 0; k < keyLength; ++k) round[k] = static_cast<uint8_t>(key[k] ^ i);
    rc4Once(round, keyLength, data, n);
  }
  pw_wipe(round, sizeof round);
}

// Little-endian: three bytes of number, then two of generation. Number 300 (0x12C) with generation
// 1 gives 2C 01 00 01 00.
void objectSuffix(int number, int generation, uint8_t out[5]) {
  out[0] = static_cast<uint8_t>(number);
  out[1] = static_cast<uint8_t>(number >> 8);
  out[2] = static_cast<uint8_t>(number >> 16);
  out[3] = static_cast<uint8_t>(generation);
  out[4] = static_cast<uint8_t>(generation >> 8);
}

// The RC4 key of one object; returns its length.
int objectRc4Key(PwContext* ctx, int number, int generation, uint8_t key[16]) {
  uint8_t message[16 + 5];
  // The clamp keeps the copy within message. A 5-byte key hashes 10 bytes and yields a 10-byte
  // object key; a 16-byte key hashes 21 bytes and yields a 16-byte key.
  const int n = std::clamp(ctx->keyLength, 1, 16);
  std::memcpy(message, ctx->fileKey.data(), static_cast<size_t>(n));
  objectSuffix(number, generation, message + n);
  uint8_t digest[16];
  md5Of(message, static_cast<size_t>(n) + 5, digest);
  const int length = std::min(n + 5, 16);
  std::memcpy(key, digest, static_cast<size_t>(length));
  pw_wipe(message, sizeof message);
  pw_wipe(digest, sizeof digest);
  return length;
}

}  // namespace

// Mode 0 only switches encryption off and returns 0, leaving the keys and passwords untouched.
int pw_set_encryption(PwContext* ctx, int mode, int permissions, int keyLength,
                      const char* ownerPassword, const char* userPassword) {
  if (!pw_valid(ctx)) return 0;
  if (mode == 0) {
    ctx->encryptionMode = 0;
    return 0;
  }
  if (mode == 3) {
    keyLength = 16;
  } else if (keyLength != 5 && keyLength != 16) {
    reportWriterError(kPwValue, "key length must be 5 or 16 bytes");
    // Out-of-range lengths snap to the nearer size: 40 becomes 16, while 0 and -3 become 5.
    keyLength = keyLength > 5 ? 16 : 5;
  }
  ctx->encryptionMode = mode;
  ctx->keyLength = keyLength;
  // Clears the two lowest bits and sets the 0xFFFFF0C0 bits. Permissions 0 become 0xFFFFF0C0,
  // printed as -3904; 0xFFFC becomes -4.
  ctx->permissions = static_cast<int>((static_cast<uint32_t>(permissions) & ~3u) | 0xFFFFF0C0u);
  copyPassword(ctx->ownerPassword, ownerPassword);
  copyPassword(ctx->userPassword, userPassword);
  // The identifier must exist before the user key is computed, because the file key hashes it. The
  // owner key must come first because the file key also hashes ownerKey.
  pw_make_file_id(ctx);
  pw_compute_owner_key(ctx);
  // Mode 3 always reaches this branch, since its key length was forced to 16.
  if (keyLength == 16) {
    pw_compute_user_key_r3(ctx);
  } else {
    pw_compute_user_key_r2(ctx);
  }
  // The passwords are not needed any more.
  pw_wipe(ctx->ownerPassword.data(), ctx->ownerPassword.size());
  pw_wipe(ctx->userPassword.data(), ctx->userPassword.size());
  return 1;
}

// Computes no owner or user key and no file identifier; the source's file key and /Encrypt object
// number are taken as they are.
bool pw_set_update_encryption(PwContext* ctx, int cipherKind, const uint8_t* fileKey, int keyLength,
                              int encryptNumber) {
  if (!pw_valid(ctx) || !fileKey) return false;
  if (cipherKind == 1) {
    if (keyLength != 16) return false;
    ctx->encryptionMode = 3;
  } else if (cipherKind == 0) {
    if (keyLength < 5 || keyLength > 16) return false;
    ctx->encryptionMode = 1;
  } else {
    reportWriterError(kPwValue, "the source's cipher cannot be written");
    return false;
  }
  ctx->keyLength = keyLength;
  // Zero-filling first leaves the bytes after keyLength at 0.
  ctx->fileKey.fill(0);
  std::memcpy(ctx->fileKey.data(), fileKey, static_cast<size_t>(keyLength));
  ctx->encryptNumber = encryptNumber;
  return true;
}

void pw_make_file_id(PwContext* ctx) {
  PwMd5 md5;
  pw_md5_init(&md5);
  for (int slot :
       {PW_INFO_KEYWORDS, PW_INFO_SUBJECT, PW_INFO_TITLE, PW_INFO_CREATOR, PW_INFO_AUTHOR}) {
    // Slots index info after subtracting 5. Slots without a value are skipped, so an empty info
    // dictionary hashes only the random bytes.
    const auto& value = ctx->info[slot - 5];
    if (value) pw_md5_update(&md5, value->bytes.data(), value->bytes.size());
  }
  // Unpredictable bytes make the identifier differ between runs.
  uint8_t random[16];
  pw_random_bytes(ctx, random, sizeof random);
  pw_md5_update(&md5, random, sizeof random);
  uint8_t digest[16];
  pw_md5_final(digest, &md5);
  ctx->firstFileId.assign(reinterpret_cast<const char*>(digest), 16);
  // Both identifiers get the same 16 digest bytes.
  ctx->secondFileId = ctx->firstFileId;
  ctx->fileIdMade = true;
}

void pw_compute_owner_key(PwContext* ctx) {
  const int n = ctx->keyLength;
  uint8_t padded[32];
  // An empty owner password falls back to the user password.
  padPassword(passwordLength(ctx->ownerPassword) ? ctx->ownerPassword : ctx->userPassword, padded);
  uint8_t digest[16];
  md5Of(padded, 32, digest);
  if (n == 16) {
    // For 16-byte keys the digest is hashed 50 more times; 5-byte keys use the single digest.
    for (int i = 0; i < 50; ++i) md5Of(digest, 16, digest);
  }
  uint8_t result[32];
  padPassword(ctx->userPassword, result);
  // Only the first n digest bytes form the RC4 key that encrypts the padded user password. The
  // 32-byte result becomes ownerKey, so it depends on the passwords and key length only, never on
  // the identifier.
  rc4Once(digest, n, result, 32);
  if (n == 16) rc4Rounds(digest, n, result, 32);
  std::memcpy(ctx->ownerKey.data(), result, 32);
  pw_wipe(padded, sizeof padded);
  pw_wipe(digest, sizeof digest);
}

void pw_compute_file_key(PwContext* ctx, const uint8_t* paddedUserPassword) {
  const int n = ctx->keyLength;
  PwMd5 md5;
  pw_md5_init(&md5);
  pw_md5_update(&md5, paddedUserPassword, 32);
  pw_md5_update(&md5, ctx->ownerKey.data(), 32);
  // The permissions are hashed as four little-endian bytes: -3904 (0xFFFFF0C0) goes in as C0 F0 FF
  // FF.
  const uint32_t p = static_cast<uint32_t>(ctx->permissions);
  const uint8_t pBytes[4] = {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8),
                             static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 24)};
  pw_md5_update(&md5, pBytes, 4);
  // At most 16 identifier bytes are hashed, even if firstFileId is longer.
  pw_md5_update(&md5, ctx->firstFileId.data(), std::min<size_t>(ctx->firstFileId.size(), 16));
  uint8_t digest[16];
  pw_md5_final(digest, &md5);
  if (n == 16) {
    for (int i = 0; i < 50; ++i) md5Of(digest, 16, digest);
  }
  ctx->fileKey.fill(0);
  // The bytes after n stay 0.
  std::memcpy(ctx->fileKey.data(), digest, static_cast<size_t>(n));
  pw_wipe(digest, sizeof digest);
}

void pw_compute_user_key_r2(PwContext* ctx) {
  uint8_t padded[32];
  padPassword(ctx->userPassword, padded);
  pw_compute_file_key(ctx, padded);
  uint8_t result[32];
  // The revision-2 user key is kPadding encrypted with the file key, all 32 bytes of it.
  std::memcpy(result, kPadding, 32);
  rc4Once(ctx->fileKey.data(), ctx->keyLength, result, 32);
  std::memcpy(ctx->userKey.data(), result, 32);
  pw_wipe(padded, sizeof padded);
}

void pw_compute_user_key_r3(PwContext* ctx) {
  uint8_t padded[32];
  padPassword(ctx->userPassword, padded);
  pw_compute_file_key(ctx, padded);
  PwMd5 md5;
  pw_md5_init(&md5);
  // The revision-3 user key encrypts an MD5 digest of kPadding and the identifier. Only 16 bytes
  // are produced, so the last 16 bytes of userKey stay zero.
  pw_md5_update(&md5, kPadding, 32);
  pw_md5_update(&md5, ctx->firstFileId.data(), std::min<size_t>(ctx->firstFileId.size(), 16));
  uint8_t result[16];
  pw_md5_final(result, &md5);
  rc4Once(ctx->fileKey.data(), ctx->keyLength, result, 16);
  rc4Rounds(ctx->fileKey.data(), ctx->keyLength, result, 16);
  ctx->userKey.fill(0);
  std::memcpy(ctx->userKey.data(), result, 16);
  pw_wipe(padded, sizeof padded);
}

// Keys the output's own RC4 stream for the object being written. pw_rc4_crypt continues that
// stream, so it must follow this call and see the object's bytes in order.
void pw_crypt_begin_object(PwContext* ctx) {
  uint8_t key[16];
  const int length = objectRc4Key(ctx, ctx->output->objectNumber, ctx->output->generation, key);
  pw_rc4_init(&ctx->output->rc4, length, key);
  pw_wipe(key, sizeof key);
}

void pw_rc4_crypt(PwContext* ctx, const uint8_t* input, size_t n, uint8_t* output) {
  pw_rc4_process(&ctx->output->rc4, n, input, output);
}

namespace {

// The /Encrypt object with the given filter, version and length entries.
void writeEncryptObject(PwContext* ctx, const std::string& handlerEntries) {
  // The /Encrypt object's number, with objectBase added, is recorded for later references.
  ctx->encryptNumber = pw_begin_object(ctx, 0) + ctx->objectBase;
  pw_puts(ctx, " <<");
  pw_puts(ctx, handlerEntries);
  pw_printf(ctx, "/P %d ", ctx->permissions);
  pw_puts(ctx, "/O<");
  pw_put_hex(ctx, ctx->ownerKey.data(), 32, true);
  pw_puts(ctx, "> /U<");
  pw_put_hex(ctx, ctx->userKey.data(), 32, true);
  pw_puts(ctx, "> >> endobj ");
}

}  // namespace

// Mode 3 writes the AES form; any other mode gets the RC4 form.
void pw_write_encrypt_dict(PwContext* ctx) {
  if (ctx->encryptionMode == 3) {
    pw_write_aes_encrypt_dict(ctx);
    return;
  }
  std::string entries = "/Filter /Standard /V 2 ";
  // The length is given in bits: 5 bytes give 40 and 16 bytes give 128.
  entries += pw_sprintf(ctx, "/Length %d ", 8 * ctx->keyLength);
  entries += ctx->keyLength == 16 ? "/R 3 " : "/R 2 ";
  writeEncryptObject(ctx, entries);
}

void pw_write_aes_encrypt_dict(PwContext* ctx) {
  writeEncryptObject(ctx,
                     "/Filter/Standard/Length 128/R 4/V 4/CF<</StdCF<</Length 16/AuthEvent/"
                     "DocOpen/CFM/AESV2>>>>/StrF/StdCF/StmF/StdCF ");
}

void EncryptAesObjectData(PwContext* ctx, size_t n, uint8_t* scratch, uint8_t* data, int number,
                          int generation, int64_t* growth) {
  // The key is an MD5 digest of 25 bytes: the 16-byte file key, the 5-byte object suffix and the
  // four bytes "sAlT".
  uint8_t message[25];
  std::memcpy(message, ctx->fileKey.data(), 16);
  objectSuffix(number, generation, message + 16);
  std::memcpy(message + 21, "sAlT", 4);
  uint8_t key[16];
  md5Of(message, sizeof message, key);
  // pad is always 1 to 16. For n = 4, pad is 12, giving 16 bytes of ciphertext. For n = 16, a
  // whole block of 16 pad bytes is added.
  const size_t pad = 16 - n % 16;
  pw_random_bytes(ctx, scratch, 16);
  // memmove handles the plaintext being shifted within or from data. Each pad byte holds the pad
  // count.
  std::memmove(scratch + 16, data, n);
  std::memset(scratch + 16 + n, static_cast<int>(pad), pad);
  std::memcpy(data, scratch, 16);
  PwAes aes;
  // key and the fresh 16-byte vector at the start of scratch are handed to make_key. The vector is
  // already copied to the front of data, and the ciphertext is written right after it.
  aes.make_key(key, scratch, 16, 16);
  aes.encrypt(scratch + 16, data + 16, n + pad, PwAes::kCbc);
  pw_wipe(message, sizeof message);
  pw_wipe(key, sizeof key);
  *growth += static_cast<int64_t>(pad + 16);
}

std::string pw_encrypt_object_bytes(PwContext* ctx, int number, int generation, const void* data,
                                    size_t n) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (ctx->encryptionMode == 0) return std::string(reinterpret_cast<const char*>(bytes), n);
  if (ctx->encryptionMode == 3) {
    // 32 spare bytes cover the largest growth: 16 for the vector plus up to 16 padding bytes.
    std::vector<uint8_t> area(n + 32), scratch(n + 32);
    if (n) std::memcpy(area.data(), bytes, n);
    int64_t growth = 0;
    EncryptAesObjectData(ctx, n, scratch.data(), area.data(), number, generation, &growth);
    pw_wipe(scratch.data(), scratch.size());
    return std::string(reinterpret_cast<const char*>(area.data()), n + static_cast<size_t>(growth));
  }
  // Every mode other than 0 and 3 uses RC4. Because RC4 is symmetric, calling this again on the
  // output with the same number and generation gives back the plaintext.
  uint8_t key[16];
  const int length = objectRc4Key(ctx, number, generation, key);
  std::string out(reinterpret_cast<const char*>(bytes), n);
  rc4Once(key, length, reinterpret_cast<uint8_t*>(out.data()), n);
  pw_wipe(key, sizeof key);
  return out;
}

}  // namespace paxodor
