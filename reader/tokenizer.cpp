/*
 * Cuts PDF text into tokens, over one stream or over a list of streams read as one text. readToken
 * skips white space and comments, then looks at the first byte's class in a compile-time table and
 * hands off to the reader for numbers, literal or hex strings, names or keywords. Those readers
 * build token bytes in buffer_ through Collector. readChar moves on to the next stream when one
 * ends, but peekChar sees only the current one, so a number or name stops at a stream boundary
 * while a string can run across it. Names and keywords that end inside the stream's window are
 * taken straight from it.
 */
#include "reader/tokenizer.h"

#include <array>
#include <cstring>

#include "reader/common_names.h"
#include "reader/pdf_stream.h"
#include "reader/report_error.h"

namespace paxodor {

namespace {

// Indexed by byte: 1 for the six white-space bytes, 2 for the ten delimiters, 0 for all other
// bytes.
constexpr std::array<uint8_t, 256> makeClasses() {
  std::array<uint8_t, 256> t{};
  for (int c : {0, 9, 10, 12, 13, 32}) t[static_cast<size_t>(c)] = 1;
  for (char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'}) t[static_cast<uint8_t>(c)] = 2;
  return t;
}
constexpr std::array<uint8_t, 256> kClasses = makeClasses();

// The bytes that end a name's plain run: white space, delimiters and the '#' of an
// escape.
constexpr std::array<bool, 256> makeNameStops() {
  std::array<bool, 256> t{};
  for (size_t c = 0; c < 256; ++c) t[c] = kClasses[c] != 0 || c == '#';
  return t;
}
constexpr std::array<bool, 256> kNameStops = makeNameStops();

// Accepts a hex digit in either case; -1 for anything else, which callers use both to reject a
// digit and, in names, to keep a '#' as it is.
int hexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// End of input (-1) and values above 255 are not regular, so the byte loops in readName and
// readKeyword stop at end of stream as they do at a delimiter.
bool isRegular(int c) { return c >= 0 && c <= 255 && kClasses[static_cast<size_t>(c)] == 0; }

// Collects token bytes in the fixed buffer, moving them to a ByteString only when a
// token outgrows it.
class Collector {
 public:
  // Writes into the caller's buffer (the tokenizer's buffer_), which every string, name and
  // keyword reader reuses for its own token.
  Collector(char* buffer, int size) : buffer_(buffer), size_(size) {}
  ~Collector() { delete overflow_; }
  void add(char c) {
    // When the buffer is full, its bytes move to overflow_ and the buffer starts over. With 128
    // bytes, a 300-byte token leaves 256 bytes in overflow_ and 44 in the buffer when take is
    // called.
    if (n_ == size_) {
      if (!overflow_) overflow_ = new ByteString();
      overflow_->appendBytes(buffer_, n_);
      n_ = 0;
    }
    buffer_[n_++] = c;
  }
  ByteString* take() {
    // The caller owns the returned ByteString; clearing overflow_ keeps the destructor from
    // deleting it.
    ByteString* s = overflow_ ? overflow_ : new ByteString();
    overflow_ = nullptr;
    s->appendBytes(buffer_, n_);
    n_ = 0;
    return s;
  }
  // The bytes up to the first NUL as a C string (released with freeText): the shared copy
  // of a common name, else a memAlloc'd one; short tokens skip the ByteString.
  char* takeText() {
    if (overflow_) {
      std::unique_ptr<ByteString> bytes(take());
      return duplicateText(bytes->text());
    }
    // strnlen stops at a NUL produced by a '#00' escape, so the text ends there; without a NUL,
    // all n_ bytes are used.
    char* text = duplicateText(buffer_, strnlen(buffer_, static_cast<size_t>(n_)));
    n_ = 0;
    return text;
  }

 private:
  char* buffer_;
  int size_;
  int n_ = 0;
  ByteString* overflow_ = nullptr;
};

}  // namespace

// -1 and other out-of-range values fall into class 0, the regular class.
int pdfCharClass(int c) { return (c >= 0 && c <= 255) ? kClasses[static_cast<size_t>(c)] : 0; }

bool isPdfWhitespace(int c) { return c >= 0 && c <= 255 && kClasses[static_cast<size_t>(c)] == 1; }

// A single stream needs no list; a second reference keeps it alive after it has ended,
// as the list would.
Tokenizer::Tokenizer(CrossRefResolver*, PdfStream* stream) {
  // streams_ stays null. At the stream's end, readCharFromNextStream releases current_ and from
  // then on returns -1, while single_ keeps the stream for restartSingle.
  current_.setStream(stream);
  current_.copyTo(&single_);
  stream_ = stream;
  stream->rewind();
}

void Tokenizer::restartSingle() {
  // Only a tokenizer built over one stream has single_ set; for one built over content, this does
  // nothing.
  if (!single_.isStream()) return;
  // A stream still open mid-read is closed before the kept reference is copied back into current_.
  if (stream_) stream_->close();
  single_.copyTo(&current_);
  index_ = 0;
  stream_ = current_.stream();
  stream_->rewind();
}

Tokenizer::Tokenizer(CrossRefResolver* table, const PdfObject& content) {
  // An array is borrowed and never released here. Any other content gets a private list with at
  // most one element, the stream; a value that is neither stream nor array gives an empty list,
  // and readChar returns -1 at once.
  if (content.isArray()) {
    streams_ = content.array();
    ownsArray_ = false;
  } else {
    streams_ = new PdfArray(table);
    ownsArray_ = true;
    if (content.isStream()) {
      PdfObject copy;
      content.copyTo(&copy);
      streams_->add(&copy);
    }
  }
  if (streams_->length() > 0) {
    streams_->get(0, &current_);
    startCurrent();
  }
}

Tokenizer::~Tokenizer() {
  if (stream_) stream_->close();
  current_.release();
  if (ownsArray_ && streams_->decRef() == 0) delete streams_;
}

void Tokenizer::startCurrent() {
  // A list element that is not a stream leaves stream_ null, so readChar passes straight to
  // readCharFromNextStream, which skips it.
  stream_ = current_.isStream() ? current_.stream() : nullptr;
  if (stream_) stream_->rewind();
}

// The current stream has ended (or is not a stream): moves on to the next one.
int Tokenizer::readCharFromNextStream() {
  // Loops past elements that are not streams and past empty streams. Once index_ passes the end,
  // current_ stays none after release, so the next round returns -1, and so does every later call.
  for (;;) {
    if (current_.isNone()) return -1;
    if (stream_) stream_->close();
    current_.release();
    stream_ = nullptr;
    ++index_;
    if (streams_ && index_ < streams_->length()) {
      streams_->get(index_, &current_);
      startCurrent();
    }
    if (stream_) {
      int c = stream_->getChar();
      if (c >= 0) return c;
    }
  }
}

int64_t Tokenizer::position() { return stream_ ? stream_->tell() : -1; }

void Tokenizer::skipToNextLine() {
  for (;;) {
    int c = readChar();
    if (c < 0 || c == '\n') return;
    // CR LF counts as one line end; a lone CR also ends the line.
    if (c == '\r') {
      if (peekChar() == '\n') readChar();
      return;
    }
  }
}

PdfObject* Tokenizer::readToken(PdfObject* out) {
  int c;
  bool comment = false;
  for (;;) {
    c = readChar();
    if (c < 0) return out->setEndOfFile();
    // A comment runs to the next CR or LF; that line end is then skipped as white space. A comment
    // that reaches the end gives end of file.
    if (comment) {
      if (c == '\r' || c == '\n') comment = false;
    } else if (c == '%') {
      comment = true;
    } else if (kClasses[static_cast<size_t>(c)] != 1) {
      break;
    }
  }

  // Every delimiter has a case here, so default sees only regular bytes; '+5' therefore becomes
  // the command '+5', not a number.
  switch (c) {
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
    case '-':
    case '.':
      return readNumber(c, out);
    case '(':
      return readLiteralString(out);
    case '<':
      if (peekChar() == '<') {
        readChar();
        return out->setCommand(kTextDictOpen);
      }
      return readHexString(out);
    case '>':
      if (peekChar() == '>') {
        readChar();
        return out->setCommand(kTextDictClose);
      }
      reportError(kErrSyntaxError, position(), "Illegal character '>'");
      return out->setError();
    case ')':
    case '{':
    case '}':
      reportError(kErrSyntaxError, position(), "Illegal character '{0:c}'", c);
      return out->setError();
    case '/':
      return readName(out);
    case '[':
      return out->setCommand(kTextArrayOpen);
    case ']':
      return out->setCommand(kTextArrayClose);
    default:
      return readKeyword(c, out);
  }
}

PdfObject* Tokenizer::readNumber(int c, PdfObject* out) {
  bool negative = false;
  uint32_t i = 0;  // wraps modulo 2^32 like the files' writers expect
  double x = 0;
  bool fraction = false;
  if (c == '-') {
    negative = true;
  } else if (c == '.') {
    fraction = true;
  } else {
    i = static_cast<uint32_t>(c - '0');
    x = c - '0';
  }
  // A '-' followed by neither a digit nor '.' gives the integer 0. A '.' goes straight to the
  // fraction, so a lone '.' gives the real 0.
  if (!fraction) {
    for (;;) {
      c = peekChar();
      if (c >= '0' && c <= '9') {
        readChar();
        i = 10u * i + static_cast<uint32_t>(c - '0');
        x = 10 * x + (c - '0');
      } else {
        break;
      }
    }
    if (c != '.') {
      // The wrapped count is read as signed: 12345678901 mod 2^32 is 3755744309, which as int32_t
      // is -539222987.
      int32_t value = static_cast<int32_t>(negative ? 0u - i : i);
      return out->setInt(value);
    }
    readChar();
  }
  double scale = 0.1;
  for (;;) {
    c = peekChar();
    // A '-' inside the fraction is dropped with a warning, so '3.-1' reads as 3.1. A second '.'
    // ends the number, so '1.2.3' gives 1.2, then .3 as the next token.
    if (c == '-') {
      reportError(kErrSyntaxWarning, position(), "Badly formatted number");
      readChar();
    } else if (c >= '0' && c <= '9') {
      readChar();
      // x keeps the digits as a double, apart from the wrapping i, so reals do not wrap.
      x += (c - '0') * scale;
      scale *= 0.1;
    } else {
      break;
    }
  }
  return out->setReal(negative ? -x : x);
}

PdfObject* Tokenizer::readLiteralString(PdfObject* out) {
  Collector collector(buffer_, kTokenBufferSize);
  // Balanced parentheses stay in the string; only the ')' that brings nesting to 0 ends it, so
  // '(a(b)c)' gives 'a(b)c'.
  int nesting = 1;
  for (;;) {
    int c = readChar();
    if (c < 0) {
      reportError(kErrSyntaxError, position(), "Unterminated string");
      break;
    }
    if (c == '(') {
      ++nesting;
    } else if (c == ')') {
      if (--nesting == 0) break;
    } else if (c == '\\') {
      // Any other escaped byte stands for itself: '\q' gives 'q', and '\)' gives a ')' that does
      // not end the string. Up to three octal digits are taken and cut to 8 bits, so '\0619' gives
      // '1' then '9'.
      c = readChar();
      switch (c) {
        case -1:
          reportError(kErrSyntaxError, position(), "Unterminated string");
          return out->setString(collector.take());
        case 'n':
          c = '\n';
          break;
        case 'r':
          c = '\r';
          break;
        case 't':
          c = '\t';
          break;
        case 'b':
          c = '\b';
          break;
        case 'f':
          c = '\f';
          break;
        // A backslash before a line end (CR, LF or CR LF) joins the two lines and adds no byte.
        case '\r':
          if (peekChar() == '\n') readChar();
          continue;
        case '\n':
          continue;
        default:
          if (c >= '0' && c <= '7') {
            int value = c - '0';
            for (int k = 0; k < 2; ++k) {
              int d = peekChar();
              if (d < '0' || d > '7') break;
              readChar();
              value = value * 8 + (d - '0');
            }
            c = value & 0xFF;
          }
          break;
      }
    }
    collector.add(static_cast<char>(c));
  }
  return out->setString(collector.take());
}

PdfObject* Tokenizer::readHexString(PdfObject* out) {
  Collector collector(buffer_, kTokenBufferSize);
  int pending = 0;
  bool half = false;
  for (;;) {
    int c = readChar();
    if (c == '>') break;
    if (c < 0) {
      reportError(kErrSyntaxError, position(), "Unterminated hex string");
      break;
    }
    if (kClasses[static_cast<size_t>(c)] == 1) continue;
    int v = hexValue(c);
    // A bad digit is reported and counted as 0, so '<4G>' gives the byte 0x40.
    if (v < 0) {
      reportError(kErrSyntaxError, position(), "Illegal character <{0:02x}> in hex string", c);
      v = 0;
    }
    pending = (pending << 4) + v;
    if (half) {
      collector.add(static_cast<char>(pending & 0xFF));
      pending = 0;
    }
    half = !half;
  }
  // An odd last digit becomes the high half of a byte whose low half is 0, so '<41 42 4>' gives
  // 'AB@'.
  if (half) collector.add(static_cast<char>((pending << 4) & 0xFF));
  return out->setString(collector.take());
}

PdfObject* Tokenizer::readName(PdfObject* out) {
  // Most names lie whole in the stream's window, without '#' escapes: taken from there
  // directly.
  if (stream_) {
    // Taken only when the name ends inside the window on white space or a delimiter. A name that
    // reaches the window's end, or holds '#', is read again byte by byte below from the same
    // start, since nothing was consumed.
    const uint8_t* begin = stream_->windowNext();
    const uint8_t* end = stream_->windowEnd();
    const uint8_t* p = begin;
    while (p < end && !kNameStops[*p]) ++p;
    if (p < end && *p != '#') {
      stream_->consumeWindow(p);
      return out->setName(
          duplicateText(reinterpret_cast<const char*>(begin), static_cast<size_t>(p - begin)));
    }
  }
  Collector collector(buffer_, kTokenBufferSize);
  for (;;) {
    int c = peekChar();
    if (!isRegular(c)) break;
    readChar();
    if (c == '#') {
      int d = peekChar();
      int high = hexValue(d);
      // A '#' not followed by a hex digit is kept as it is, so '/#' gives '#'. After a valid high
      // digit, the next byte is consumed whatever it is, and a non-hex one counts as 0, so '/A#4G'
      // gives 'A@'.
      if (high >= 0) {
        readChar();
        int e = readChar();
        int low = hexValue(e);
        if (low < 0) {
          reportError(kErrSyntaxError, position(), "Illegal digit in hex char in name");
          low = 0;
        }
        c = (high << 4) + low;
      }
    }
    collector.add(static_cast<char>(c));
  }
  return out->setName(collector.takeText());
}

PdfObject* Tokenizer::readKeyword(int c, PdfObject* out) {
  int n = 0;
  buffer_[n++] = static_cast<char>(c);
  // Most keywords lie whole in the stream's window: taken from there at once.
  const uint8_t* p = stream_ ? stream_->windowNext() : nullptr;
  const uint8_t* end = stream_ ? stream_->windowEnd() : nullptr;
  const uint8_t* q = p;
  while (q < end && kClasses[*q] == 0 && q - p < kTokenBufferSize - 2) ++q;
  // The window scan stops at kTokenBufferSize - 2 bytes, so with the first byte the token holds at
  // most 127. A keyword that runs past that, or past the window, is read the slow way.
  if (q < end && kClasses[*q] != 0) {
    std::memcpy(buffer_ + n, p, static_cast<size_t>(q - p));
    n += static_cast<int>(q - p);
    stream_->consumeWindow(q);
  } else {
    for (;;) {
      c = peekChar();
      if (!isRegular(c)) break;
      readChar();
      // At 127 bytes the token is cut with a report; the byte just read is dropped and the rest
      // starts the next token, so 200 bytes give 127 and then 72.
      if (n == kTokenBufferSize - 1) {
        reportError(kErrSyntaxError, position(), "Command token too long");
        break;
      }
      buffer_[n++] = static_cast<char>(c);
    }
  }
  // Keywords have no NUL (it is white space), so the texts compare whole.
  char* text = duplicateText(buffer_, static_cast<size_t>(n));
  // Compares pointers: duplicateText hands back the shared copy for a common name, so true, false
  // and null match by address.
  if (text == kTextTrue) return out->setBool(true);
  if (text == kTextFalse) return out->setBool(false);
  if (text == kTextNull) return out->setNull();
  return out->setCommand(text);
}

}  // namespace paxodor
