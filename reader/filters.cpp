/*
 * Turns a stream dictionary's /Filter list into a chain of decoding streams and implements the
 * ASCIIHex, ASCII85, LZW and RunLength decoders. applyFilters wraps the raw source once per filter
 * name, and each new stream reads from the one before it. createFilter maps a name and its
 * parameters to a stream; unknown names become an EmptyStream, and JBIG2 and JPX go to the
 * session's decoders when any are registered. Each decoder pulls bytes from source_ on demand, and
 * rewind resets both its own state and its source.
 */
#include "reader/filters.h"

#include <cctype>
#include <cstring>

#include "reader/flate_stream.h"
#include "reader/library_session.h"
#include "reader/report_error.h"
#include "reader/tokenizer.h"

namespace paxodor {

namespace {

// Gives -1 for a non-hex character; the ASCIIHex decoder then treats the digit as 0 or ignores it.
int hexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Parameters of a filter; a value of the wrong type counts as absent.
class Params {
 public:
  Params(const PdfObject& params, int depth)
      : dict_(params.isDict() ? params.dict() : nullptr), depth_(depth) {}
  // A lookup follows references at most depth_ deep, and a non-integer value falls back just like
  // a missing key.
  int integer(const char* key, int fallback) const {
    if (!dict_) return fallback;
    PdfObject v;
    dict_->lookup(key, &v, depth_);
    return v.isInt() ? v.intValue() : fallback;
  }
  bool boolean(const char* key, bool fallback) const {
    if (!dict_) return fallback;
    PdfObject v;
    dict_->lookup(key, &v, depth_);
    return v.isBool() ? v.boolValue() : fallback;
  }
  PdfObject object(const char* key) const {
    PdfObject v;
    if (dict_)
      dict_->lookup(key, &v, depth_);
    else
      v.setNull();
    return v;
  }

 private:
  PdfDict* dict_;
  int depth_;
};

// The decoders of the current session; none before the library has started.
ImageDecoderRegistry imageDecoders() {
  // With no session the registry is empty, so JBIG2 and JPX data get a pending stream instead.
  const LibrarySession* session = LibrarySession::current();
  return session ? session->imageDecoders() : ImageDecoderRegistry{};
}

// shortName is null for filters that have no abbreviated name (JBIG2Decode, JPXDecode).
bool named(const char* name, const char* full, const char* shortName) {
  return std::strcmp(name, full) == 0 || (shortName && std::strcmp(name, shortName) == 0);
}

}  // namespace

std::unique_ptr<PdfStream> PdfStream::createFilter(const char* name,
                                                   std::unique_ptr<PdfStream> source,
                                                   const PdfObject& paramObject, int depth) {
  // Parameters are looked up one level below the filter, which keeps the depth growing along any
  // chain of references.
  Params p(paramObject, depth + 1);
  if (named(name, "ASCIIHexDecode", "AHx"))
    return std::make_unique<AsciiHexDecodeStream>(std::move(source));
  if (named(name, "ASCII85Decode", "A85"))
    return std::make_unique<Ascii85DecodeStream>(std::move(source));
  if (named(name, "LZWDecode", "LZW")) {
    // Any parameter that is absent or not an integer takes the default given here, e.g.
    // BitsPerComponent 8 and EarlyChange 1.
    int predictor = p.integer("Predictor", 1), columns = p.integer("Columns", 1);
    int colors = p.integer("Colors", 1), bits = p.integer("BitsPerComponent", 8);
    int early = p.integer("EarlyChange", 1);
    return std::make_unique<LzwDecodeStream>(std::move(source), predictor, columns, colors, bits,
                                             early);
  }
  if (named(name, "RunLengthDecode", "RL"))
    return std::make_unique<RunLengthDecodeStream>(std::move(source));
  if (named(name, "CCITTFaxDecode", "CCF")) {
    CcittFaxParams c;
    // Each CCITT field keeps its CcittFaxParams default when the key is absent or has the wrong
    // type.
    c.k = p.integer("K", c.k);
    c.endOfLine = p.boolean("EndOfLine", c.endOfLine);
    c.encodedByteAlign = p.boolean("EncodedByteAlign", c.encodedByteAlign);
    c.columns = p.integer("Columns", c.columns);
    c.rows = p.integer("Rows", c.rows);
    c.endOfBlock = p.boolean("EndOfBlock", c.endOfBlock);
    c.blackIs1 = p.boolean("BlackIs1", c.blackIs1);
    return std::make_unique<CcittFaxDecodeStream>(std::move(source), c);
  }
  if (named(name, "DCTDecode", "DCT"))
    return std::make_unique<DctDecodeStream>(std::move(source), p.integer("ColorTransform", -1));
  if (named(name, "FlateDecode", "Fl")) {
    int predictor = p.integer("Predictor", 1), columns = p.integer("Columns", 1);
    int colors = p.integer("Colors", 1), bits = p.integer("BitsPerComponent", 8);
    return std::make_unique<FlateDecodeStream>(std::move(source), predictor, columns, colors, bits);
  }
  if (named(name, "JBIG2Decode", nullptr)) {
    PdfObject globals = p.object("JBIG2Globals");
    // A registered maker is used when there is one; otherwise a pending stream keeps both the
    // source and the globals.
    if (const Jbig2StreamMaker make = imageDecoders().jbig2)
      return make(std::move(source), std::move(globals));
    return std::make_unique<PendingJbig2Stream>(std::move(source), std::move(globals));
  }
  if (named(name, "JPXDecode", nullptr)) {
    if (const JpxStreamMaker make = imageDecoders().jpx) return make(std::move(source));
    return std::make_unique<PendingImageStream>(std::move(source), kStreamJpx);
  }
  // An unknown filter name wraps the source in an EmptyStream.
  return std::make_unique<EmptyStream>(std::move(source));
}

std::unique_ptr<PdfStream> PdfStream::applyFilters(std::unique_ptr<PdfStream> source,
                                                   const PdfObject& dictObject, int depth) {
  // Without a dictionary there is no filter to apply, so the source is returned as it is.
  if (!dictObject.isDict()) return source;
  PdfDict* dict = dictObject.dict();
  // Lookups go one level deeper than the stream itself, so a filter value that refers
  // back to its own stream ends at the parser's nesting limit.
  const int lookupDepth = depth + 1;
  PdfObject filter, params;
  dict->lookup("Filter", &filter, lookupDepth);
  // The abbreviated keys are read only when the full key is absent.
  if (filter.isNull()) dict->lookup("F", &filter, lookupDepth);
  dict->lookup("DecodeParms", &params, lookupDepth);
  if (params.isNull()) dict->lookup("DP", &params, lookupDepth);

  // With a single name, params goes to that filter whatever its type.
  if (filter.isName()) return createFilter(filter.name(), std::move(source), params, lookupDepth);
  if (!filter.isArray()) return source;
  PdfArray* names = filter.array();
  // Above kMaxFilters the chain is not built at all: an error is reported and the result is an
  // EmptyStream.
  if (names->length() > kMaxFilters) {
    reportError(kErrSyntaxError, -1, "Stream has too many filters ({0:d})", names->length());
    return std::make_unique<EmptyStream>(std::move(source));
  }
  // Each filter wraps the one before it, so names[0] reads the raw bytes and the last one gives
  // the output; [/A85 /Fl] undoes ASCII85 first, then inflates.
  std::unique_ptr<PdfStream> top = std::move(source);
  for (int i = 0; i < names->length(); ++i) {
    PdfObject name, param;
    names->get(i, &name, lookupDepth);
    // Parameters pair with names by index. When params is not an array, every filter gets null,
    // including when it is a single dictionary.
    if (params.isArray())
      params.array()->get(i, &param, lookupDepth);
    else
      param.setNull();
    if (name.isName())
      top = createFilter(name.name(), std::move(top), param, lookupDepth);
    else
      top = std::make_unique<EmptyStream>(std::move(top));
  }
  return top;
}

// --------------------------------------------------------------------------- ASCIIHex

void AsciiHexDecodeStream::rewind() {
  source_->rewind();
  // -1 marks that no byte has been peeked, so the next peek decodes fresh input.
  buffered_ = -1;
  end_ = false;
}

int AsciiHexDecodeStream::readChar() {
  // Reading is a peek that then gives up the buffered byte, so the next call decodes the next pair
  // of digits.
  int c = peekChar();
  buffered_ = -1;
  return c;
}

// Each output byte comes from two hex digits, with white space skipped; '>' ends the data.
int AsciiHexDecodeStream::peekChar() {
  if (buffered_ >= 0) return buffered_;
  if (end_) return -1;
  // White space here is the C library's (VT included), unlike the tokenizer's.
  auto next = [this] {
    int c;
    do {
      c = source_->readChar();
    } while (c >= 0 && std::isspace(c));
    return c;
  };
  int c1 = next();
  // A '>' where the first digit should be ends the data with no further byte.
  if (c1 == '>') {
    end_ = true;
    return -1;
  }
  int c2 = next();
  // A '>' in place of the second digit counts that digit as 0, so "A>" gives 0xA0 and ends the
  // data.
  if (c2 == '>') {
    end_ = true;
    c2 = '0';
  }
  int high = 0;
  if (c1 < 0) {
    end_ = true;
  } else {
    int v = hexDigit(c1);
    // A non-hex first character counts as digit 0.
    high = v < 0 ? 0 : v;
  }
  int value;
  if (c2 < 0) {
    end_ = true;
    value = 0;
  } else {
    int v = hexDigit(c2);
    // A non-hex second character gives the first digit's value alone: "4x" gives 0x04.
    value = v < 0 ? high : high * 16 + v;
  }
  buffered_ = value;
  return buffered_;
}

// --------------------------------------------------------------------------- ASCII85

void Ascii85DecodeStream::rewind() {
  source_->rewind();
  // With index_ equal to count_, the next peek decodes a new group.
  index_ = count_ = 0;
  end_ = false;
}

int Ascii85DecodeStream::nextNonWhite() {
  int c;
  do {
    c = source_->readChar();
  } while (isPdfWhitespace(c));
  return c;
}

int Ascii85DecodeStream::readChar() {
  int c = peekChar();
  if (c >= 0) ++index_;
  return c;
}

int Ascii85DecodeStream::peekChar() {
  // Bytes of the current group remain, so no input is read.
  if (index_ < count_) return output_[index_];
  if (end_) return -1;
  index_ = 0;
  input_[0] = nextNonWhite();
  // A '~' (the start of the end mark) or the end of the input ends the data.
  if (input_[0] == '~' || input_[0] < 0) {
    count_ = 0;
    end_ = true;
    return -1;
  }
  // 'z' stands for a group of four zero bytes.
  if (input_[0] == 'z') {
    output_[0] = output_[1] = output_[2] = output_[3] = 0;
    count_ = 4;
  } else {
    int k = 1;
    for (; k < 5; ++k) {
      input_[k] = nextNonWhite();
      if (input_[k] == '~' || input_[k] < 0) break;
    }
    // A group cut short after k characters gives k - 1 bytes, e.g. three characters give two
    // bytes.
    if (k < 5) {
      count_ = k - 1;
      for (int j = k + 1; j < 5; ++j) input_[j] = 'u';
      end_ = true;
    } else {
      count_ = 4;
    }
    uint32_t t = 0;
    // Each character minus '!' (33) is a base-85 digit, and the five digits form one 32-bit value,
    // written out high byte first.
    for (int j = 0; j < 5; ++j) t = t * 85u + static_cast<uint32_t>(input_[j] - 33);
    for (int j = 3; j >= 0; --j) {
      output_[j] = static_cast<uint8_t>(t & 0xFF);
      t >>= 8;
    }
  }
  // A final group of one character carries no byte: the data end here.
  if (count_ == 0) return -1;
  return output_[index_];
}

// --------------------------------------------------------------------------- LZW

LzwDecodeStream::LzwDecodeStream(std::unique_ptr<PdfStream> source, int predictor, int columns,
                                 int colors, int bits, int earlyChange)
    : PredictedDecodingStream(std::move(source), predictor, columns, colors, bits),
      earlyChange_(earlyChange) {}

void LzwDecodeStream::rewind() {
  // The predictor is reset together with the decoder, so that a rewind restarts the whole output.
  resetPredictor();
  source_->rewind();
  end_ = false;
  inputBits_ = 0;
  inputBuffer_ = 0;
  clearTable();
}

void LzwDecodeStream::clearTable() {
  // Codes 256 (clear) and 257 (end) are reserved, so new entries start at 258, and codes start 9
  // bits wide.
  nextCode_ = 258;
  nextBits_ = 9;
  sequenceIndex_ = sequenceLength_ = 0;
  first_ = true;
}

int LzwDecodeStream::getCode() {
  // Bits arrive high bit first and each code is taken from the top of the bits still pending; a
  // 9-bit code after a byte boundary uses two bytes and leaves 7 bits.
  while (inputBits_ < nextBits_) {
    int c = source_->readChar();
    if (c < 0) return -1;
    inputBuffer_ = (inputBuffer_ << 8) | static_cast<uint32_t>(c);
    inputBits_ += 8;
  }
  int code = static_cast<int>((inputBuffer_ >> (inputBits_ - nextBits_)) & ((1u << nextBits_) - 1));
  inputBits_ -= nextBits_;
  return code;
}

bool LzwDecodeStream::processNextCode() {
  if (end_) return false;
  int code;
  for (;;) {
    code = getCode();
    // The end of the input and code 257 both end the data; a run of 256 codes clears the table
    // each time and reads on.
    if (code < 0 || code == 257) {
      end_ = true;
      return false;
    }
    if (code != 256) break;
    clearTable();
  }
  // A full table is cleared before the code is used.
  if (nextCode_ >= kTableSize) clearTable();
  // The entry added below extends the previous string by one byte.
  int nextLength = sequenceLength_ + 1;
  if (code < 256) {
    sequence_[0] = static_cast<uint8_t>(code);
    sequenceLength_ = 1;
  } else if (code < nextCode_) {
    sequenceLength_ = table_[code].length;
    if (sequenceLength_ < 1 || sequenceLength_ > kTableSize) {
      end_ = true;
      return false;
    }
    int c = code;
    for (int j = sequenceLength_ - 1; j > 0; --j) {
      sequence_[j] = table_[c].tail;
      c = table_[c].head;
    }
    sequence_[0] = static_cast<uint8_t>(c);
  } else if (code == nextCode_) {
    // After a clear there is no current string to extend: the data end here.
    if (sequenceLength_ == 0 || sequenceLength_ >= kTableSize) {
      end_ = true;
      return false;
    }
    // The code being defined now is the previous string plus that string's own first byte.
    sequence_[sequenceLength_] = newChar_;
    ++sequenceLength_;
  } else {
    end_ = true;
    return false;
  }
  newChar_ = sequence_[0];
  // The first code after a clear adds no entry, as there is no previous string yet.
  if (first_) {
    first_ = false;
  } else {
    // The new entry is the previous code followed by the first byte of the current string.
    table_[nextCode_] = {nextLength, previousCode_, newChar_};
    ++nextCode_;
    // Widths grow when nextCode_ + earlyChange_ reaches 512, 1024 or 2048. With EarlyChange 1,
    // 10-bit codes start once entry 510 has been added (nextCode_ 511); with 0, once entry 511
    // has.
    if (nextCode_ + earlyChange_ == 512)
      nextBits_ = 10;
    else if (nextCode_ + earlyChange_ == 1024)
      nextBits_ = 11;
    else if (nextCode_ + earlyChange_ == 2048)
      nextBits_ = 12;
  }
  previousCode_ = code;
  sequenceIndex_ = 0;
  return true;
}

int LzwDecodeStream::readRawChar() {
  // Once the current string has been read out, the next code is decoded.
  if (sequenceIndex_ >= sequenceLength_ && !processNextCode()) return -1;
  return sequence_[sequenceIndex_++];
}

int LzwDecodeStream::rawPeekChar() {
  if (sequenceIndex_ >= sequenceLength_ && !processNextCode()) return -1;
  return sequence_[sequenceIndex_];
}

// Copies whole spans of the current string and decodes the next code only once a span is used up.
int LzwDecodeStream::rawReadBlock(uint8_t* buffer, int n) {
  int count = 0;
  while (count < n) {
    if (sequenceIndex_ >= sequenceLength_ && !processNextCode()) break;
    int chunk = std::min(n - count, sequenceLength_ - sequenceIndex_);
    std::memcpy(buffer + count, sequence_ + sequenceIndex_, static_cast<size_t>(chunk));
    sequenceIndex_ += chunk;
    count += chunk;
  }
  return count;
}

// --------------------------------------------------------------------------- RunLength

void RunLengthDecodeStream::rewind() {
  source_->rewind();
  // next_ equal to end_ means the buffer is empty, so the next read calls fill.
  next_ = end_ = 0;
  eof_ = false;
}

bool RunLengthDecodeStream::fill() {
  if (eof_) return false;
  int length = source_->readChar();
  // A length byte of 128 marks the end of the data; the end of the input ends it too.
  if (length == 128 || length < 0) {
    eof_ = true;
    return false;
  }
  // A length of 0 to 127 copies the next length + 1 bytes as they are: 2 copies three bytes.
  if (length < 128) {
    for (int i = 0; i <= length; ++i) buffer_[i] = static_cast<uint8_t>(source_->readChar());
    end_ = length + 1;
  } else {
    uint8_t c = static_cast<uint8_t>(source_->readChar());
    // A length of 129 to 255 repeats the next byte 257 - length times: 255 gives two copies, 129
    // gives 128.
    end_ = 257 - length;
    std::memset(buffer_, c, static_cast<size_t>(end_));
  }
  next_ = 0;
  return true;
}

int RunLengthDecodeStream::readBlock(uint8_t* buffer, int n) {
  int count = 0;
  while (count < n) {
    // A run is refilled only once it has been used up, so a read can span many runs.
    if (next_ >= end_ && !fill()) break;
    int chunk = std::min(n - count, end_ - next_);
    std::memcpy(buffer + count, buffer_ + next_, static_cast<size_t>(chunk));
    next_ += chunk;
    count += chunk;
  }
  return count;
}

}  // namespace paxodor
