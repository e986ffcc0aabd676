#pragma once

// Encryption of the writer's output with the standard security handler: RC4 with 40 to
// 128-bit keys and AES-128 (AESV2), the O and U entries, the file key and identifier.

#include <cstdint>
#include <string>

#include "writer/pw_context.h"

namespace paxodor {

// Sets up encryption of a new document. mode 0 none, 3 AES-128, other RC4; keyLength in
// bytes is 5 or 16 (any other value is reported and taken as the nearer of the two; AES
// always uses 16). Works whatever the compression level. Returns 1 when encryption is on.
int pw_set_encryption(PwContext* ctx, int mode, int permissions, int keyLength,
                      const char* ownerPassword, const char* userPassword);

// For an update: the objects appended are encrypted with the source's cipher and key.
// cipherKind 0 RC4 (key of 5 to 16 bytes), 1 AES-128 (16 bytes); AES-256 sources and
// other key lengths are refused (false).
bool pw_set_update_encryption(PwContext* ctx, int cipherKind, const uint8_t* fileKey, int keyLength,
                              int encryptNumber);

void pw_make_file_id(PwContext* ctx);
void pw_compute_owner_key(PwContext* ctx);
void pw_compute_file_key(PwContext* ctx, const uint8_t* paddedUserPassword);
void pw_compute_user_key_r2(PwContext* ctx);
void pw_compute_user_key_r3(PwContext* ctx);

// The RC4 key of the object recorded in the output (number with the base, generation).
void pw_crypt_begin_object(PwContext* ctx);
void pw_rc4_crypt(PwContext* ctx, const uint8_t* input, size_t n, uint8_t* output);
void pw_write_encrypt_dict(PwContext* ctx);
void pw_write_aes_encrypt_dict(PwContext* ctx);

// AES-128-CBC object encryption (AESV2): data (room for n + 32 bytes) becomes a fresh
// 16-byte initialisation vector followed by the padded ciphertext; scratch needs n + 32
// bytes; *growth grows by 16 plus the padding. number has the base added.
void EncryptAesObjectData(PwContext* ctx, size_t n, uint8_t* scratch, uint8_t* data, int number,
                          int generation, int64_t* growth);

// n bytes encrypted for one object (number with the base added) with the document's
// cipher; a copy when the document is not encrypted.
std::string pw_encrypt_object_bytes(PwContext* ctx, int number, int generation, const void* data,
                                    size_t n);

}  // namespace paxodor
