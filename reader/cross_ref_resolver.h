#pragma once

#include <cstdint>
#include <memory>

namespace paxodor {

class PdfObject;
class PdfStream;

// How the data of an encrypted object is deciphered.
enum CipherKind : int32_t { kCipherRc4 = 0, kCipherAes128 = 1, kCipherAes256 = 2 };

// What the object values, the tokenizer and the parser need of a document's
// cross-reference table: following references, the stream ends recorded while a
// damaged table was rebuilt, and decryption. The cross-reference table implements it;
// tests use small fakes.
class CrossRefResolver {
 public:
  virtual ~CrossRefResolver() = default;

  // The object (number, generation) parsed at nesting depth `depth`; kObjNull when absent.
  virtual PdfObject* fetch(int number, int generation, PdfObject* out, int depth) = 0;

  // The first recorded "endstream" position at or after start; false when none.
  virtual bool findStreamEnd(uint32_t start, uint32_t* end) = 0;

  // Wraps source in a stream that deciphers it for the object (number, generation).
  virtual std::unique_ptr<PdfStream> makeDecryptStream(std::unique_ptr<PdfStream> source,
                                                       const uint8_t* fileKey, CipherKind cipher,
                                                       int keyLength, int number,
                                                       int generation) = 0;
};

}  // namespace paxodor
