/*
 * Builds PDF objects from tokens, using two tokens of lookahead (first_ and second_) to tell an
 * integer from an 'n g R' reference and a plain dictionary from a stream header. readObject
 * recurses into arrays and dictionaries up to kMaxNesting, gathering children on member stacks,
 * and decrypts strings when given a file key. readStream places the data by Length or by the
 * resolver's recorded end, checks for endstream, and wraps the range in decryption and filters.
 */
#include "reader/object_parser.h"

#include <algorithm>

#include "reader/common_names.h"
#include "reader/gmem.h"
#include "reader/pdf_stream.h"
#include "reader/report_error.h"

namespace paxodor {

namespace {
// Stored offsets are 32-bit: a stream never reaches past 4 GiB.
constexpr int64_t kMaxOffset = 0xFFFFFFFFLL;
}  // namespace

ObjectParser::ObjectParser(CrossRefResolver* table, std::unique_ptr<Tokenizer> tokenizer,
                           bool allowStreams)
    : table_(table), tokenizer_(std::move(tokenizer)), allowStreams_(allowStreams) {
  // The constructor and restart() both prime the two-token lookahead that readObject depends on.
  tokenizer_->readToken(&first_);
  tokenizer_->readToken(&second_);
}

void ObjectParser::restart() {
  tokenizer_->restartSingle();
  inlineImage_ = 0;
  tokenizer_->readToken(&first_);
  tokenizer_->readToken(&second_);
}

ObjectParser::~ObjectParser() {
  for (PendingEntry& e : pendingEntries_)
    freeText(e.key);  // left only by a read cut short by an exception
  first_.release();
  second_.release();
}

void ObjectParser::advance() {
  if (inlineImage_ > 0) {
    // Inline image data after ID are not tokenized. inlineImage_ goes to 1 and then 2 while
    // second_ stays null, and readObject refills both tokens once it sees 2.
    inlineImage_ = inlineImage_ == 1 ? 2 : 0;
  } else if (second_.isSharedCommand(kTextImageData)) {
    tokenizer_->readChar();  // the single white-space byte after ID
    inlineImage_ = 1;
  }
  first_ = std::move(second_);
  if (inlineImage_ > 0)
    second_.setNull();
  else
    tokenizer_->readToken(&second_);
}

PdfObject* ObjectParser::readObject(PdfObject* out, bool simpleOnly, const uint8_t* fileKey,
                                    CipherKind cipher, int keyLength, int number, int generation,
                                    int depth) {
  if (inlineImage_ == 2) {
    tokenizer_->readToken(&first_);
    tokenizer_->readToken(&second_);
    inlineImage_ = 0;
  }

  // At depth kMaxNesting an opening bracket is not recursed into; it falls through and is returned
  // as the command token itself.
  if (!simpleOnly && depth < kMaxNesting && first_.isSharedCommand(kTextArrayOpen)) {
    advance();
    // Children go onto a shared stack, and base marks where this level starts. Nested reads push
    // above it, and resize(base) removes only this level's entries.
    const size_t base = pendingElements_.size();
    while (!first_.isSharedCommand(kTextArrayClose) && !first_.isEndOfFile()) {
      PdfObject element;
      readObject(&element, false, fileKey, cipher, keyLength, number, generation, depth + 1);
      pendingElements_.push_back(std::move(element));
    }
    out->setNewArray(table_, static_cast<int>(pendingElements_.size() - base));
    PdfArray* array = out->array();
    for (size_t i = base; i < pendingElements_.size(); ++i) array->add(&pendingElements_[i]);
    pendingElements_.resize(base);
    if (first_.isEndOfFile()) reportError(kErrSyntaxError, position(), "End of file inside array");
    advance();
    return out;
  }

  if (!simpleOnly && depth < kMaxNesting && first_.isSharedCommand(kTextDictOpen)) {
    advance();
    const size_t base = pendingEntries_.size();
    for (;;) {
      if (first_.isSharedCommand(kTextDictClose) || first_.isEndOfFile()) break;
      // A key that is not a name is reported and skipped one token at a time, so the parser picks
      // up again at the next name.
      if (!first_.isName()) {
        reportError(kErrSyntaxError, position(), "Dictionary key must be a name object");
        advance();
        continue;
      }
      char* key = first_.takeName();  // the token is replaced by advance() anyway
      advance();
      if (first_.isEndOfFile() || first_.isError()) {
        freeText(key);
        break;
      }
      PdfObject value;
      readObject(&value, false, fileKey, cipher, keyLength, number, generation, depth + 1);
      // The key stays on the pending stack until the dictionary is built, and the destructor frees
      // any key still left there.
      pendingEntries_.push_back(PendingEntry{key, std::move(value)});
    }
    out->setNewDict(table_, static_cast<int>(pendingEntries_.size() - base));
    PdfDict* dict = out->dict();
    for (size_t i = base; i < pendingEntries_.size(); ++i)
      dict->add(pendingEntries_[i].key, &pendingEntries_[i].value);
    pendingEntries_.resize(base);
    if (first_.isEndOfFile())
      reportError(kErrSyntaxError, position(), "End of file inside dictionary");
    // second_ is checked because first_ is still the closing '>>'. readStream's two advance()
    // calls move past '>>' and 'stream' and bring in the token after the data.
    if (allowStreams_ && second_.isSharedCommand(kTextStream)) {
      std::unique_ptr<PdfStream> stream =
          readStream(out, fileKey, cipher, keyLength, number, generation, depth + 1);
      if (stream)
        out->setStream(stream.release());
      else
        out->setError();
    } else {
      advance();
    }
    return out;
  }

  if (first_.isInt()) {
    int n = first_.intValue();
    advance();
    // Both an integer and an R after it are needed: '12 0 R' becomes a reference and consumes
    // three tokens, while '12 0' alone yields the int 12 and leaves 0 as the next object.
    if (first_.isInt() && second_.isSharedCommand(kTextReference)) {
      out->setReference(n, first_.intValue());
      advance();
      advance();
    } else {
      out->setInt(n);
    }
    return out;
  }

  if (first_.isString() && fileKey) {
    decryptString(out, fileKey, cipher, keyLength, number, generation);
    advance();
    return out;
  }

  *out = std::move(first_);  // advance() replaces the token: no copy needed
  advance();
  return out;
}

PdfObject* ObjectParser::decryptString(PdfObject* out, const uint8_t* fileKey, CipherKind cipher,
                                       int keyLength, int number, int generation) {
  const ByteString* s = first_.string();
  if (!table_) return first_.copyTo(out);
  auto source = std::make_unique<MemorySourceStream>(
      s->bytes(), 0u, static_cast<uint32_t>(s->length()), PdfObject());
  std::unique_ptr<PdfStream> decrypt =
      table_->makeDecryptStream(std::move(source), fileKey, cipher, keyLength, number, generation);
  auto* plain = new ByteString();
  // If no decrypting stream can be made, the result is an empty string rather than the encrypted
  // bytes.
  if (decrypt) {
    decrypt->rewind();
    uint8_t chunk[256];
    int n;
    while ((n = decrypt->readBlock(chunk, sizeof chunk)) > 0)
      plain->appendBytes(reinterpret_cast<const char*>(chunk), n);
    decrypt->close();
  }
  return out->setString(plain);
}

std::unique_ptr<PdfStream> ObjectParser::readStream(PdfObject* dict, const uint8_t* fileKey,
                                                    CipherKind cipher, int keyLength, int number,
                                                    int generation, int depth) {
  // The data begin on the line after the 'stream' keyword.
  tokenizer_->skipToNextLine();
  PdfStream* current = tokenizer_->currentStream();
  if (!current) return nullptr;
  int64_t start = current->tell();

  PdfObject lengthObject;
  dict->dict()->lookup("Length", &lengthObject, depth);
  if (!lengthObject.isInt()) {
    reportError(kErrSyntaxError, position(), "Bad 'Length' attribute in stream");
    return nullptr;
  }
  int64_t length = lengthObject.intValue();
  lengthObject.release();

  uint32_t end = 0;
  // When the resolver knows where this stream ends, and that end is not before start, it overrides
  // Length, which mends a wrong Length.
  if (table_ && start >= 0 && start <= kMaxOffset &&
      table_->findStreamEnd(static_cast<uint32_t>(start), &end) && end >= start)
    length = end - start;

  current = tokenizer_->currentStream();
  if (!current) return nullptr;
  SourceStream* base = current->baseSource();

  // A negative length must not move the reader backwards; the repairs below may still
  // mend it, and what stays negative is refused.
  length = std::min(length, kMaxOffset - start);
  // Seeking to start plus the clamped length lands just past the data, where endstream should
  // follow; for example, start 1000 with Length 50 seeks to 1050.
  current->seek(start + std::max<int64_t>(length, 0), 0);
  advance();
  advance();
  if (first_.isCommand("endstream")) {
    advance();
  } else {
    reportError(kErrSyntaxError, position(), "Missing 'endstream'");
    // Without endstream, the range is widened by 5000 bytes, still clamped so that start plus
    // length stays within kMaxOffset, so that data with too short a Length are not cut off.
    length = std::min(length + 5000, kMaxOffset - start);
  }
  if (length < 0 || !base) {
    reportError(kErrSyntaxError, position(), "Bad 'Length' attribute in stream");
    return nullptr;
  }

  PdfObject streamDict;
  dict->copyTo(&streamDict);
  std::unique_ptr<PdfStream> stream =
      base->makeSubrange(start, true, length, std::move(streamDict));
  if (!stream) return nullptr;
  // Start and length are recorded only for a stream that was actually built.
  lastStreamStart_ = start;
  lastStreamLength_ = length;
  return decodedStream(table_, std::move(stream), *dict, fileKey, cipher, keyLength, number,
                       generation, depth);
}

std::unique_ptr<PdfStream> ObjectParser::decodedStream(CrossRefResolver* table,
                                                       std::unique_ptr<PdfStream> raw,
                                                       const PdfObject& dict,
                                                       const uint8_t* fileKey, CipherKind cipher,
                                                       int keyLength, int number, int generation,
                                                       int depth) {
  // Decryption is applied before the filters, because the stored bytes are encrypted filter
  // output.
  if (fileKey && table)
    raw = table->makeDecryptStream(std::move(raw), fileKey, cipher, keyLength, number, generation);
  if (!raw) return nullptr;
  return PdfStream::applyFilters(std::move(raw), dict, depth);
}

}  // namespace paxodor
