#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "reader/cross_ref_resolver.h"
#include "reader/pdf_object.h"
#include "reader/tokenizer.h"

namespace paxodor {

// Turns tokens into complete values (arrays, dictionaries, references, streams with
// their filters), with two tokens of look-ahead.
class ObjectParser {
 public:
  static constexpr int kMaxNesting = 500;

  ObjectParser(CrossRefResolver* table, std::unique_ptr<Tokenizer> tokenizer, bool allowStreams);
  ~ObjectParser();
  ObjectParser(const ObjectParser&) = delete;
  ObjectParser& operator=(const ObjectParser&) = delete;

  // fileKey (null when the document is not encrypted) with cipher and keyLength describe
  // how the strings and streams of object (number, generation) are deciphered.
  PdfObject* readObject(PdfObject* out, bool simpleOnly = false, const uint8_t* fileKey = nullptr,
                        CipherKind cipher = kCipherRc4, int keyLength = 0, int number = 0,
                        int generation = 0, int depth = 0);
  void advance();
  // Starts again over a tokenizer of one stream whose range the caller has moved: the
  // look-ahead is read afresh from the stream's beginning.
  void restart();
  int64_t position() { return tokenizer_->position(); }
  Tokenizer* tokenizer() const { return tokenizer_.get(); }
  // 1 and 2 while the bytes after an "ID" keyword belong to the caller, else 0.
  int inlineImageState() const { return inlineImage_; }
  const PdfObject& first() const { return first_; }
  // Where the data of the last stream read lie in its source: start and length after the
  // length repairs; -1 before any.
  int64_t lastStreamStart() const { return lastStreamStart_; }
  int64_t lastStreamLength() const { return lastStreamLength_; }

  // The stream that a stream object's raw bytes give: deciphered when fileKey is given,
  // then decoded by the filters its dictionary names.
  static std::unique_ptr<PdfStream> decodedStream(CrossRefResolver* table,
                                                  std::unique_ptr<PdfStream> raw,
                                                  const PdfObject& dict, const uint8_t* fileKey,
                                                  CipherKind cipher, int keyLength, int number,
                                                  int generation, int depth);

 private:
  std::unique_ptr<PdfStream> readStream(PdfObject* dict, const uint8_t* fileKey, CipherKind cipher,
                                        int keyLength, int number, int generation, int depth);
  PdfObject* decryptString(PdfObject* out, const uint8_t* fileKey, CipherKind cipher, int keyLength,
                           int number, int generation);

  CrossRefResolver* table_;
  std::unique_ptr<Tokenizer> tokenizer_;
  bool allowStreams_;
  PdfObject first_;
  PdfObject second_;
  int inlineImage_ = 0;
  int64_t lastStreamStart_ = -1;
  int64_t lastStreamLength_ = -1;
  // The elements and entries of the arrays and dictionaries being read, innermost last:
  // each gets a list of exactly its length once it is complete.
  struct PendingEntry {
    char* key;
    PdfObject value;
  };
  std::vector<PdfObject> pendingElements_;
  std::vector<PendingEntry> pendingEntries_;
};

}  // namespace paxodor
