#pragma once

#include <cstdint>
#include <memory>

#include "reader/byte_string.h"
#include "reader/cross_ref_resolver.h"
#include "reader/crypto/aes_decrypt.h"
#include "reader/pdf_stream.h"

namespace paxodor {

// The file key of the standard security handler from a password. Owner password first
// (revisions 2 and 3 recover the user password from it); the user password, null for the
// empty one, after it. Revision 5 compares SHA-256 hashes and unwraps OE or UE. V is not
// used. ownerPasswordOk tells which password fitted.
bool deriveFileKey(int version, int revision, int keyLength, const ByteString& ownerKey,
                   const ByteString& userKey, const ByteString* ownerEncryptedKey,
                   const ByteString* userEncryptedKey, int32_t permissions,
                   const ByteString& fileId, const ByteString* ownerPassword,
                   const ByteString* userPassword, uint8_t* fileKey, bool encryptMetadata,
                   bool* ownerPasswordOk);

// The user-password test of revisions 2 and 3; fills fileKey whether or not it fits.
bool deriveFileKeyFromUserPassword(int revision, int keyLength, const ByteString& ownerKey,
                                   const ByteString& userKey, int32_t permissions,
                                   const ByteString& fileId, const ByteString* userPassword,
                                   uint8_t* fileKey, bool encryptMetadata);

// Deciphers the data of one object: RC4 with the object's key, or AES in CBC mode with
// the first 16 bytes as the initialisation vector and the padding removed.
class DecryptStream : public DecodingStream {
 public:
  DecryptStream(std::unique_ptr<PdfStream> source, const uint8_t* fileKey, CipherKind cipher,
                int fileKeyLength, int number, int generation);

  StreamKind kind() const override { return kStreamOther; }
  void rewind() override;
  int readChar() override;
  int peekChar() override;
  bool isBinaryData(bool last) override { return source_->isBinaryData(last); }
  PdfStream* undecoded() override { return this; }

  int objectKeyLength() const { return objectKeyLength_; }
  const uint8_t* objectKey() const { return objectKey_; }

 private:
  bool fillAesBlock();

  CipherKind cipher_;
  int objectKeyLength_ = 0;
  uint8_t objectKey_[32 + 16] = {};
  // RC4
  uint8_t rc4State_[256] = {};
  uint8_t x_ = 0, y_ = 0;
  int buffered_ = -1;
  // AES
  AesDecryptState aes_;
};

}  // namespace paxodor
