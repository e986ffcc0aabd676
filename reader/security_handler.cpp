/*
 * Chooses and sets up the standard password handler for an Encrypt dictionary, then runs the
 * password attempts. create returns a handler only when /Filter is /Standard. The constructor
 * reads /V, /R, /Length, /O, /U, /OE, /UE, /P, the crypt filters and the trailer's /ID, and folds
 * them into a version, revision, cipher and key length. It marks the handler usable only for
 * combinations that a key can be derived for. unlock calls authenticate first with the given
 * passwords and then with the provider's answers, and authenticate hands the stored strings to
 * deriveFileKey.
 */
#include "reader/security_handler.h"

#include <cstring>

#include "reader/decrypt_stream.h"
#include "reader/pdf_document.h"

namespace paxodor {

namespace {

// Dereferences string() without a check, so each caller tests isString first: /O and /U at the
// required-entries check, /OE and /UE through aes256Strings, and the ID element just before its
// copy.
std::unique_ptr<ByteString> copyOf(const PdfObject& s) {
  return std::make_unique<ByteString>(*s.string());
}

}  // namespace

std::unique_ptr<SecurityHandler> SecurityHandler::create(PdfDocument* document,
                                                         const PdfObject& encryptDict) {
  if (!encryptDict.isDict()) return nullptr;
  PdfObject filter;
  encryptDict.dict()->lookup("Filter", &filter);
  if (!filter.isName("Standard")) return nullptr;
  PdfObject trailer;
  // Without a document or table the trailer stays an empty object, not a dict, so no /ID is read
  // and the file id stays empty.
  if (document && document->table()) document->table()->trailer().copyTo(&trailer);
  // Only /Filter is checked here; a dictionary lacking the other entries still gets a handler,
  // which then stays unusable.
  return std::make_unique<StandardSecurityHandler>(document, encryptDict, trailer);
}

bool SecurityHandler::unlock(const ByteString* ownerPassword, const ByteString* userPassword) {
  std::unique_ptr<PasswordPair> passwords;
  // With neither password given, passwords stays null and the first authenticate gets null.
  if (ownerPassword || userPassword) passwords = makePasswordData(ownerPassword, userPassword);
  bool ok = authenticate(passwords.get());
  // At most three provider answers follow the first try, and a null answer ends the loop at once.
  for (int i = 0; !ok && i < 3; ++i) {
    passwords = askPassword();
    if (!passwords) break;
    ok = authenticate(passwords.get());
  }
  return ok;
}

// ---------------------------------------------------------------------------------------

StandardSecurityHandler::StandardSecurityHandler(PdfDocument* document,
                                                 const PdfObject& encryptDict,
                                                 const PdfObject& trailer)
    : SecurityHandler(document) {
  if (!encryptDict.isDict()) return;
  PdfDict* dict = encryptDict.dict();
  PdfObject v, r, length, o, u, oe, ue, p, id;
  dict->lookup("V", &v);
  dict->lookup("R", &r);
  dict->lookup("Length", &length);
  dict->lookup("O", &o);
  dict->lookup("U", &u);
  dict->lookup("OE", &oe);
  dict->lookup("UE", &ue);
  dict->lookup("P", &p);
  if (trailer.isDict()) trailer.dict()->lookup("ID", &id);

  // A missing or mistyped required entry returns here with usable_ still false, so authenticate
  // then always fails.
  if (!v.isInt() || !r.isInt() || !p.isInt() || !o.isString() || !u.isString()) return;
  version_ = v.intValue();
  revision_ = r.intValue();
  // Revisions up to 4 need 32-byte /O and /U. Revision 5 needs at least 48 bytes for each, plus
  // 32-byte /OE and /UE. A 33-byte /O fails both checks, and the handler stays unusable.
  const bool classicStrings =
      revision_ <= 4 && o.string()->length() == 32 && u.string()->length() == 32;
  const bool aes256Strings =
      revision_ == 5 && o.string()->length() >= 48 && u.string()->length() >= 48 && oe.isString() &&
      oe.string()->length() == 32 && ue.isString() && ue.string()->length() == 32;
  if (!classicStrings && !aes256Strings) return;

  cipher_ = kCipherRc4;
  // /Length is in bits, so /Length 128 gives 16 bytes and /Length 7 gives 0, which leaves the
  // handler unusable. At this step revision 2 ignores /Length and uses 5.
  fileKeyLength_ = (revision_ == 2 || !length.isInt()) ? 5 : length.intValue() / 8;
  encryptMetadata_ = true;

  // Crypt filters are mapped onto the older numbers. V2 and AESV2 become version 2 revision 3, so
  // the RC4 branch below handles them, and AESV3 becomes 5/5. An unknown method, or a /StmF that
  // differs from /StrF, leaves version 4, which neither branch below accepts.
  if ((version_ == 4 || version_ == 5) && (revision_ == 4 || revision_ == 5)) {
    PdfObject cf, stmF, strF;
    dict->lookup("CF", &cf);
    dict->lookup("StmF", &stmF);
    dict->lookup("StrF", &strF);
    if (cf.isDict() && stmF.isName() && strF.isName() &&
        std::strcmp(stmF.name(), strF.name()) == 0) {
      if (stmF.isName("Identity")) {
        // Identity filters mean nothing is encrypted. The -1/-1 pair is what isUnencrypted
        // reports, and the handler stays unusable.
        version_ = revision_ = -1;
      } else {
        PdfObject filter, method, filterLength;
        cf.dict()->lookup(stmF.name(), &filter);
        if (filter.isDict()) {
          filter.dict()->lookup("CFM", &method);
          filter.dict()->lookup("Length", &filterLength);
        }
        int defaultLength = -1;
        if (method.isName("V2")) {
          version_ = 2;
          revision_ = 3;
        } else if (method.isName("AESV2")) {
          version_ = 2;
          revision_ = 3;
          cipher_ = kCipherAes128;
          defaultLength = 16;
        } else if (method.isName("AESV3")) {
          version_ = revision_ = 5;
          cipher_ = kCipherAes256;
          defaultLength = 32;
        }
        if (method.isName("V2") || method.isName("AESV2") || method.isName("AESV3")) {
          if (filterLength.isInt()) {
            // Crypt filters give their length in bytes, yet writers commonly put bits
            // there (40 to 256); no byte count of a valid key reaches 40.
            int n = filterLength.intValue();
            fileKeyLength_ = n >= 40 ? n / 8 : n;
          } else if (defaultLength > 0) {
            fileKeyLength_ = defaultLength;
          }
        }
      }
    }
    PdfObject encryptMetadata;
    dict->lookup("EncryptMetadata", &encryptMetadata);
    if (encryptMetadata.isBool()) encryptMetadata_ = encryptMetadata.boolValue();
  }

  permissions_ = p.intValue();
  ownerKey_ = copyOf(o);
  userKey_ = copyOf(u);

  if (version_ >= 1 && version_ <= 2 && revision_ >= 2 && revision_ <= 3) {
    fileId_ = std::make_unique<ByteString>();
    if (id.isArray()) {
      PdfObject first;
      id.array()->get(0, &first);
      if (first.isString()) fileId_ = copyOf(first);
    }
    // Key lengths above 16 bytes are clamped to 16, and so is a negative length.
    if (fileKeyLength_ > 16 || fileKeyLength_ < 0) fileKeyLength_ = 16;
    // RC4 cannot run without key bytes.
    usable_ = fileKeyLength_ > 0;
  } else if (version_ == 5 && revision_ == 5 && aes256Strings) {
    // Revision 5 gets an empty file id; the trailer's /ID is not used.
    fileId_ = std::make_unique<ByteString>();
    ownerEncryptedKey_ = copyOf(oe);
    userEncryptedKey_ = copyOf(ue);
    // Revision 5 always derives a 32-byte key for AES-256, whatever /Length says.
    cipher_ = kCipherAes256;
    fileKeyLength_ = 32;
    usable_ = true;
  }
}

std::unique_ptr<PasswordPair> StandardSecurityHandler::makePasswordData(
    const ByteString* ownerPassword, const ByteString* userPassword) {
  auto pair = std::make_unique<PasswordPair>();
  if (ownerPassword) pair->ownerPassword = std::make_unique<ByteString>(*ownerPassword);
  if (userPassword) pair->userPassword = std::make_unique<ByteString>(*userPassword);
  return pair;
}

std::unique_ptr<PasswordPair> StandardSecurityHandler::askPassword() {
  // Without a document or provider there is nothing to ask, and the null result ends unlock's
  // loop.
  PasswordProvider* provider = document_ ? document_->passwordProvider() : nullptr;
  if (!provider) return nullptr;
  std::unique_ptr<ByteString> text = provider->askPassword();
  if (!text) return nullptr;
  auto pair = std::make_unique<PasswordPair>();
  // One answer is tried as both passwords. The copy is made before text is moved out.
  pair->userPassword = std::make_unique<ByteString>(*text);
  pair->ownerPassword = std::move(text);
  return pair;
}

// An unusable handler refuses without calling deriveFileKey. Otherwise the result comes from
// deriveFileKey, which is handed the fileKey_ buffer and a pointer to ownerPasswordOk_; fileKey
// and ownerPasswordOk report these. A null pair passes null for both passwords.
bool StandardSecurityHandler::authenticate(const PasswordPair* passwords) {
  if (!usable_) return false;
  return deriveFileKey(version_, revision_, fileKeyLength_, *ownerKey_, *userKey_,
                       ownerEncryptedKey_.get(), userEncryptedKey_.get(), permissions_, *fileId_,
                       passwords ? passwords->ownerPassword.get() : nullptr,
                       passwords ? passwords->userPassword.get() : nullptr, fileKey_,
                       encryptMetadata_, &ownerPasswordOk_);
}

}  // namespace paxodor
