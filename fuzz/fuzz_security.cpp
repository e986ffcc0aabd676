// The standard security handler and the decryption streams: the input is an Encrypt
// dictionary, then a line with the password, then data to decipher with every cipher.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "reader/decrypt_stream.h"
#include "reader/object_parser.h"
#include "reader/pdf_stream.h"
#include "reader/security_handler.h"
#include "reader/tokenizer.h"

using namespace paxodor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs over 64 KiB are skipped.
  if (size > 1 << 16) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  // The input is split as "dict\npassword\nbody". A missing newline leaves the later parts empty,
  // so "<<>>" alone gives an empty password and body.
  const size_t dictEnd = input.find('\n');
  const std::string dictText = input.substr(0, dictEnd);
  std::string rest = dictEnd == std::string::npos ? std::string() : input.substr(dictEnd + 1);
  const size_t passwordEnd = rest.find('\n');
  const std::string password = rest.substr(0, passwordEnd);
  const std::string body =
      passwordEnd == std::string::npos ? std::string() : rest.substr(passwordEnd + 1);

  auto source =
      std::make_unique<MemorySourceStream>(reinterpret_cast<const uint8_t*>(dictText.data()), 0u,
                                           static_cast<uint32_t>(dictText.size()), PdfObject());
  ObjectParser parser(nullptr, std::make_unique<Tokenizer>(nullptr, source.release()), false);
  PdfObject dict;
  parser.readObject(&dict);
  PdfObject trailer;
  // The handler gets an empty trailer dictionary.
  trailer.setNewDict(nullptr);
  StandardSecurityHandler handler(nullptr, dict, trailer);
  ByteString pw(password.data(), static_cast<int>(password.size()));
  // The same password is tried as both owner and user password, and then unlocking with no
  // password is tried.
  handler.unlock(&pw, &pw);
  handler.unlock(nullptr, nullptr);

  // Every cipher deciphers the same body with the handler's file key, whatever cipher the
  // dictionary names.
  for (CipherKind cipher : {kCipherRc4, kCipherAes128, kCipherAes256}) {
    auto memory =
        std::make_unique<MemorySourceStream>(reinterpret_cast<const uint8_t*>(body.data()), 0u,
                                             static_cast<uint32_t>(body.size()), PdfObject());
    DecryptStream decrypt(std::move(memory), handler.fileKey(), cipher,
                          cipher == kCipherAes256 ? 32 : handler.fileKeyLength(), 7, 0);
    decrypt.rewind();
    // peekChar before each readChar runs both paths. The loop ends at the first negative result.
    while (decrypt.peekChar() >= 0 && decrypt.readChar() >= 0) {
    }
  }
  return 0;
}
