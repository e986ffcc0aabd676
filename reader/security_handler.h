#pragma once

#include <cstdint>
#include <memory>

#include "reader/byte_string.h"
#include "reader/cross_ref_resolver.h"
#include "reader/pdf_object.h"

namespace paxodor {

class PdfDocument;

// The passwords tried by one authentication; either may be missing.
struct PasswordPair {
  std::unique_ptr<ByteString> ownerPassword;
  std::unique_ptr<ByteString> userPassword;
};

// Unlocks an encrypted document. The document creates one for its Encrypt dictionary,
// unlocks it and hands the results to the cross-reference table, then drops it.
class SecurityHandler {
 public:
  explicit SecurityHandler(PdfDocument* document) : document_(document) {}
  virtual ~SecurityHandler() = default;
  SecurityHandler(const SecurityHandler&) = delete;
  SecurityHandler& operator=(const SecurityHandler&) = delete;

  // The handler for an Encrypt dictionary: the standard one when its /Filter is
  // /Standard, else none.
  static std::unique_ptr<SecurityHandler> create(PdfDocument* document,
                                                 const PdfObject& encryptDict);

  virtual bool isUnencrypted() const { return false; }
  virtual std::unique_ptr<PasswordPair> makePasswordData(const ByteString* ownerPassword,
                                                         const ByteString* userPassword) = 0;
  virtual std::unique_ptr<PasswordPair> askPassword() = 0;
  virtual bool authenticate(const PasswordPair* passwords) = 0;
  virtual int32_t permissionFlags() const = 0;
  virtual bool ownerPasswordOk() const = 0;
  virtual const uint8_t* fileKey() const = 0;
  virtual int fileKeyLength() const = 0;
  virtual int encryptionVersion() const = 0;
  virtual CipherKind cipherKind() const = 0;
  virtual const ByteString* ownerKeyString() const = 0;
  virtual const ByteString* userKeyString() const = 0;
  virtual const ByteString* fileIdString() const = 0;

  // Tries the given passwords (none given: the empty user password), then whatever the
  // document's password provider answers, at most three times.
  bool unlock(const ByteString* ownerPassword, const ByteString* userPassword);

 protected:
  PdfDocument* document_;
};

// The password-based standard security handler: revisions 2 and 3 (RC4, or AES-128
// through a crypt filter) and 5 (AES-256).
class StandardSecurityHandler : public SecurityHandler {
 public:
  StandardSecurityHandler(PdfDocument* document, const PdfObject& encryptDict,
                          const PdfObject& trailer);

  bool isUnencrypted() const override { return version_ == -1 && revision_ == -1; }
  std::unique_ptr<PasswordPair> makePasswordData(const ByteString* ownerPassword,
                                                 const ByteString* userPassword) override;
  std::unique_ptr<PasswordPair> askPassword() override;
  bool authenticate(const PasswordPair* passwords) override;
  int32_t permissionFlags() const override { return permissions_; }
  bool ownerPasswordOk() const override { return ownerPasswordOk_; }
  const uint8_t* fileKey() const override { return fileKey_; }
  int fileKeyLength() const override { return fileKeyLength_; }
  int encryptionVersion() const override { return version_; }
  CipherKind cipherKind() const override { return cipher_; }
  const ByteString* ownerKeyString() const override { return ownerKey_.get(); }
  const ByteString* userKeyString() const override { return userKey_.get(); }
  const ByteString* fileIdString() const override { return fileId_.get(); }

  bool usable() const { return usable_; }
  int revision() const { return revision_; }
  bool encryptMetadata() const { return encryptMetadata_; }

 private:
  int32_t permissions_ = 0;
  bool ownerPasswordOk_ = false;
  uint8_t fileKey_[32] = {};
  int fileKeyLength_ = 0;
  int version_ = 0;
  int revision_ = 0;
  CipherKind cipher_ = kCipherRc4;
  bool encryptMetadata_ = true;
  std::unique_ptr<ByteString> ownerKey_, userKey_, ownerEncryptedKey_, userEncryptedKey_;
  std::unique_ptr<ByteString> fileId_;
  bool usable_ = false;
};

}  // namespace paxodor
