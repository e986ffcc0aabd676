#pragma once

#include <cstdint>

#include "reader/pdf_object.h"
#include "reader/pdf_stream.h"

namespace paxodor {

class PdfStream;

// Class of a byte: 1 white space (NUL, tab, LF, FF, CR, space), 2 delimiter
// (% ( ) / < > [ ] { }), 0 regular (everything else, + and 128..255 included).
int pdfCharClass(int c);
// True for a byte of class 1; -1 and other values out of 0..255 give false.
bool isPdfWhitespace(int c);

// Cuts PDF syntax into tokens, over one stream or a sequence of streams read as one
// text (a page whose content is an array of streams).
class Tokenizer {
 public:
  // Takes over the caller's reference to stream and rewinds it.
  Tokenizer(CrossRefResolver* table, PdfStream* stream);
  // content is a stream or an array of streams; an array is used in place (the caller
  // keeps it alive).
  Tokenizer(CrossRefResolver* table, const PdfObject& content);
  ~Tokenizer();
  Tokenizer(const Tokenizer&) = delete;
  Tokenizer& operator=(const Tokenizer&) = delete;

  int readChar() {
    if (stream_) {
      int c = stream_->getChar();
      if (c >= 0) return c;
    }
    return readCharFromNextStream();
  }
  // The next byte of the current stream only; it never looks into the next stream.
  int peekChar() { return stream_ ? stream_->lookChar() : -1; }
  PdfObject* readToken(PdfObject* out);
  void skipToNextLine();
  // The current stream's position, -1 when none: the position of every report.
  int64_t position();
  PdfStream* currentStream() const { return stream_; }
  // A tokenizer over one stream starts again at the stream's (rewound) beginning, also
  // after it has read to the end.
  void restartSingle();

 private:
  static constexpr int kTokenBufferSize = 128;

  int readCharFromNextStream();
  void startCurrent();
  PdfObject* readNumber(int c, PdfObject* out);
  PdfObject* readLiteralString(PdfObject* out);
  PdfObject* readHexString(PdfObject* out);
  PdfObject* readName(PdfObject* out);
  PdfObject* readKeyword(int c, PdfObject* out);

  PdfArray* streams_ = nullptr;  // null for a single stream
  int index_ = 0;
  PdfObject current_;
  PdfStream* stream_ = nullptr;  // current_'s stream, null when it is none
  PdfObject single_;             // the stream of a tokenizer over one stream
  bool ownsArray_ = false;
  char buffer_[kTokenBufferSize];
};

}  // namespace paxodor
