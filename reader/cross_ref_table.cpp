#include "reader/cross_ref_table.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "reader/decrypt_stream.h"
#include "reader/object_parser.h"
#include "reader/pdf_stream.h"
#include "reader/report_error.h"
#include "reader/tokenizer.h"

namespace paxodor {

namespace {

constexpr int kDocErrDamagedCode = 3;
// Every file may number at least this many objects, however short it is.
constexpr int64_t kMinObjectCap = 1 << 16;
// The most the decoded data of one object stream may take.
constexpr size_t kMaxDecodedObjectStream = size_t{64} << 20;
// The most a trailer dictionary found by the rebuild scan may take.
constexpr int64_t kMaxTrailerLength = 1 << 16;

std::unique_ptr<ObjectParser> makeParser(CrossRefResolver* table, std::unique_ptr<PdfStream> stream,
                                         bool allowStreams) {
  return std::make_unique<ObjectParser>(table, std::make_unique<Tokenizer>(table, stream.release()),
                                        allowStreams);
}

// Decimal digits while the value still fits in 32 unsigned bits.
uint32_t parseOffset(const char* p, const char* end) {
  uint64_t value = 0;
  while (p < end && *p >= '0' && *p <= '9') {
    uint64_t next = value * 10 + static_cast<uint64_t>(*p - '0');
    if (next > 0xFFFFFFFFull) break;
    value = next;
    ++p;
  }
  return static_cast<uint32_t>(value);
}

// A stream's decoded bytes.
struct StreamBytes {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
};

// Reads a stream to its end; false when it holds more than limit bytes. The buffer grows
// with the data actually decoded.
bool readWholeStream(PdfStream* stream, size_t limit, StreamBytes* out) {
  size_t capacity = 0;
  for (;;) {
    if (out->size == capacity) {
      if (capacity >= limit) {
        uint8_t more;
        return stream->readBlock(&more, 1) <= 0;  // whole only when nothing is left
      }
      const size_t larger = std::min(limit, capacity == 0 ? size_t{64} << 10 : capacity * 2);
      auto buffer = std::make_unique_for_overwrite<uint8_t[]>(larger);
      if (out->size > 0) std::memcpy(buffer.get(), out->data.get(), out->size);
      out->data = std::move(buffer);
      capacity = larger;
    }
    const int n =
        stream->readBlock(out->data.get() + out->size,
                          static_cast<int>(std::min<size_t>(capacity - out->size, INT_MAX)));
    if (n <= 0) return true;
    out->size += static_cast<size_t>(n);
  }
}

}  // namespace

// Hands out a few bytes at a time from a stream that it reads a block at a time.
class BlockReader {
 public:
  explicit BlockReader(PdfStream* stream) : stream_(stream) {}
  // The next n bytes (n <= 64), or nullptr when the stream ends first.
  const uint8_t* take(int n) {
    if (filled_ - next_ < n) {
      std::memmove(buffer_, buffer_ + next_, static_cast<size_t>(filled_ - next_));
      filled_ -= next_;
      next_ = 0;
      const int got =
          stream_->readBlock(buffer_ + filled_, static_cast<int>(sizeof buffer_) - filled_);
      filled_ += std::max(got, 0);
      if (filled_ < n) return nullptr;
    }
    const uint8_t* p = buffer_ + next_;
    next_ += n;
    return p;
  }

 private:
  PdfStream* stream_;
  uint8_t buffer_[4096];
  int next_ = 0;
  int filled_ = 0;
};

namespace {

// Some writers number their first subsection from 1 although it starts with the head of
// the free list, which belongs to object 0: true for that first entry, whose subsection
// then starts at 0.
bool isMisnumberedFreeHead(int64_t first, int64_t i, int32_t kind, int64_t offset,
                           int64_t generation) {
  return i == 0 && first == 1 && kind == 0 && offset == 0 && generation == 65535;
}

// An entry in its usual form, "oooooooooo ggggg n" and two bytes of line end, taken
// whole from the stream's window after any white space; false (nothing taken but white
// space) for anything else.
bool fixedEntry(PdfStream* stream, int64_t* offset, int64_t* generation, int32_t* kind) {
  const uint8_t* p = stream->windowNext();
  const uint8_t* end = stream->windowEnd();
  while (p < end && isPdfWhitespace(*p)) ++p;
  stream->consumeWindow(p);
  if (end - p < 20 || p[10] != ' ' || p[16] != ' ' || (p[17] != 'n' && p[17] != 'f') ||
      !isPdfWhitespace(p[18]) || !isPdfWhitespace(p[19]))
    return false;
  int64_t o = 0, g = 0;
  for (int i = 0; i < 10; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
    o = o * 10 + (p[i] - '0');
  }
  for (int i = 11; i < 16; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
    g = g * 10 + (p[i] - '0');
  }
  if (o > 0xFFFFFFFFll) return false;
  *offset = o;
  *generation = g;
  *kind = p[17] == 'n' ? 1 : 0;
  stream->consumeWindow(p + 20);
  return true;
}

// Marks an object number as in use for the lifetime of one fetch. Fetches nest, so the
// numbers form a stack.
class FetchGuard {
 public:
  FetchGuard(std::vector<int>* stack, int number) : stack_(stack) { stack_->push_back(number); }
  ~FetchGuard() { stack_->pop_back(); }
  FetchGuard(const FetchGuard&) = delete;
  FetchGuard& operator=(const FetchGuard&) = delete;

 private:
  std::vector<int>* stack_;
};

}  // namespace

// ---------------------------------------------------------------------------------------

ObjectStream::ObjectStream(CrossRefTable* table, int number, ObjectStreamBudget* budget)
    : number_(number) {
  PdfObject streamObject;
  table->fetch(number, 0, &streamObject, 0);
  if (!streamObject.isStream()) return;
  PdfStream* stream = streamObject.stream();
  PdfDict* dict = stream->dictionary();
  if (!dict) return;
  PdfObject n, first;
  dict->lookup("N", &n);
  dict->lookup("First", &first);
  if (!n.isInt() || n.intValue() < 1 || n.intValue() > CrossRefTable::kMaxObjectStreamCount ||
      !first.isInt() || first.intValue() < 0)
    return;
  const int count = n.intValue();
  if (count > budget->objects) {
    reportError(kErrSyntaxError, -1,
                "Object streams read too often: object stream {0:d} is not read", number);
    return;
  }

  // The decoded data are read at once and parsed from memory. The buffer grows only with
  // data actually decoded, and up to a limit no real object stream comes near.
  StreamBytes data;
  stream->rewind();
  const bool complete = readWholeStream(
      stream, static_cast<size_t>(std::clamp<int64_t>(budget->bytes, 0, kMaxDecodedObjectStream)),
      &data);
  stream->close();
  budget->bytes -= static_cast<int64_t>(data.size);
  if (!complete) {
    reportError(kErrSyntaxError, -1, "Object stream {0:d} is too large", number);
    return;
  }
  const uint32_t size = static_cast<uint32_t>(data.size);
  const uint32_t headerLength = std::min(static_cast<uint32_t>(first.intValue()), size);

  // One parser reads the header and then each object, its memory stream moved from range
  // to range. The header is read before anything is allocated for it: a count the data
  // does not back fails at the end of the header.
  auto source =
      std::make_unique<MemorySourceStream>(data.data.get(), 0u, headerLength, PdfObject());
  MemorySourceStream* range = source.get();
  auto parser = makeParser(table, std::move(source), false);
  std::vector<int32_t> offsets;
  for (int i = 0; i < count; ++i) {
    PdfObject num, off;
    parser->readObject(&num, true);
    parser->readObject(&off, true);
    if (!num.isInt() || !off.isInt() || num.intValue() < 0 || off.intValue() < 0 ||
        (!offsets.empty() && off.intValue() < offsets.back()))
      return;
    numbers_.push_back(num.intValue());
    offsets.push_back(off.intValue());
  }

  // Object i takes the bytes from its offset to the next object's; the last one takes the
  // rest of the stream.
  budget->objects -= count;
  objects_.resize(static_cast<size_t>(count));
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
    const uint32_t start =
        static_cast<uint32_t>(std::min<int64_t>(int64_t{headerLength} + offsets[i], size));
    uint32_t end = size;
    if (i + 1 < static_cast<size_t>(count))
      end = static_cast<uint32_t>(std::min<int64_t>(int64_t{headerLength} + offsets[i + 1], size));
    range->setRange(start, end - start);
    parser->restart();
    parser->readObject(&objects_[i]);
  }
  ok_ = true;
}

PdfObject* ObjectStream::getObject(int index, int number, PdfObject* out) const {
  if (index < 0 || index >= count() || numbers_[static_cast<size_t>(index)] != number)
    return out->setNull();
  return objects_[static_cast<size_t>(index)].copyTo(out);
}

// ---------------------------------------------------------------------------------------

CrossRefTable::CrossRefTable(SourceStream* source, bool rebuildTable) : source_(source) {
  start_ = source_->startOffset();
  source_->seek(0, -1);
  fileLength_ = std::max<int64_t>(source_->tell(), 0);
  maxObjects_ =
      static_cast<int>(std::min<int64_t>(INT_MAX - 256, std::max(fileLength_, kMinObjectCap)));
  objectStreamBudget_.bytes = (int64_t{256} << 20) + 32 * fileLength_;
  objectStreamBudget_.objects = 1000000 + 4 * fileLength_;

  if (rebuildTable) {
    if (!rebuild()) {
      ok_ = false;
      errorCode_ = kDocErrDamagedCode;
      return;
    }
  } else {
    uint32_t offset = findStartXref();
    if (offset == 0) {
      ok_ = false;
      errorCode_ = kDocErrDamagedCode;
      return;
    }
    readChain(offset);
    if (!ok_) {
      errorCode_ = kDocErrDamagedCode;
      return;
    }
  }

  PdfObject root;
  if (trailer_.isDict()) trailer_.dict()->lookupRaw("Root", &root);
  if (root.isRef()) {
    rootNumber_ = root.refNumber();
    rootGeneration_ = root.refGeneration();
  } else if (!rebuildTable) {
    if (!rebuild()) {
      ok_ = false;
      errorCode_ = kDocErrDamagedCode;
      return;
    }
  } else {
    ok_ = false;
    errorCode_ = kDocErrDamagedCode;
    return;
  }
  trailer_.dict()->setTable(this);

  PdfObject encrypt;
  trailer_.dict()->lookupRaw("Encrypt", &encrypt);
  if (encrypt.isRef()) plainObjects_.insert(encrypt.refNumber());
}

CrossRefTable::~CrossRefTable() {
  // The trailer's dictionary may outlive the table in a caller's copy: it must not
  // resolve through a deleted table.
  if (trailer_.isDict()) trailer_.dict()->setTable(nullptr);
}

bool CrossRefTable::readChain(uint32_t offset) {
  while (readSection(&offset)) {
  }
  return ok_;
}

uint32_t CrossRefTable::findStartXref() {
  char buffer[1025];
  source_->rewind();
  source_->seek(1024, -1);
  const int n = source_->readBlock(reinterpret_cast<uint8_t*>(buffer), 1024);
  source_->close();
  if (n <= 0) return 0;
  static constexpr char kKey[] = "startxref";
  constexpr int kKeyLength = sizeof kKey - 1;
  for (int i = n - kKeyLength; i >= 0; --i) {
    if (std::memcmp(buffer + i, kKey, kKeyLength) != 0) continue;
    const char* p = buffer + i + kKeyLength;
    const char* end = buffer + n;
    while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
    startXref_ = parseOffset(p, end);
    return startXref_;
  }
  return 0;
}

bool CrossRefTable::grow(int64_t needed, bool stepwise) {
  if (needed <= size()) return true;
  if (needed > static_cast<int64_t>(maxObjects_) + 1) return false;
  int64_t newSize;
  if (stepwise) {
    newSize = (needed - 1 + 256) / 256 * 256;
  } else {
    newSize = size() == 0 ? 1024 : size() * int64_t{2};
    while (newSize < needed) newSize *= 2;
    newSize = std::max<int64_t>(needed, std::min<int64_t>(newSize, maxObjects_ + int64_t{1}));
  }
  entries_.resize(static_cast<size_t>(newSize));
  return true;
}

void CrossRefTable::setEntry(int number, uint32_t offset, int32_t generation, int32_t kind) {
  CrossRefEntry& e = entries_[static_cast<size_t>(number)];
  if (!e.empty()) return;
  e.offset = offset;
  e.generation = generation;
  e.kind = kind;
  last_ = std::max(last_, number);
}

bool CrossRefTable::readSection(uint32_t* offset) {
  // A chain that comes back to a section already read ends there.
  if (!visitedSections_.insert(*offset).second) return false;
  // A plain classic table is read straight from its bytes; anything unusual in it goes
  // through the parser below, which reads the same entries again.
  const int64_t trailer = scanTableEntries(*offset);
  if (trailer >= 0) {
    auto sub = source_->makeSubrange(trailer, false, 0, PdfObject());
    if (!sub) {
      ok_ = false;
      return false;
    }
    auto parser = makeParser(nullptr, std::move(sub), true);
    const bool more = readTrailer(parser.get(), offset);
    lastSectionKind_ = 0;
    return more;
  }
  auto sub = source_->makeSubrange(start_ + *offset, false, 0, PdfObject());
  if (!sub) {
    ok_ = false;
    return false;
  }
  auto parser = makeParser(nullptr, std::move(sub), true);
  PdfObject first;
  parser->readObject(&first, true);
  if (first.isCommand("xref")) {
    bool more = readTableSection(parser.get(), offset);
    lastSectionKind_ = 0;
    return more;
  }
  if (first.isInt()) {
    PdfObject generation, keyword, stream;
    parser->readObject(&generation, true);
    parser->readObject(&keyword, true);
    if (generation.isInt() && keyword.isCommand("obj")) {
      parser->readObject(&stream);
      if (stream.isStream()) {
        plainObjects_.insert(first.intValue());
        bool more = readStreamSection(stream, offset);
        lastSectionKind_ = 1;
        return more;
      }
    }
  }
  ok_ = false;
  return false;
}

bool CrossRefTable::readTableSection(ObjectParser* parser, uint32_t* offset) {
  auto fail = [this] {
    ok_ = false;
    return false;
  };
  for (;;) {
    PdfObject value;
    parser->readObject(&value, true);
    if (value.isCommand("trailer")) break;
    PdfObject countValue;
    parser->readObject(&countValue, true);
    if (!value.isInt() || !countValue.isInt()) return fail();
    int first = value.intValue();
    const int count = countValue.intValue();
    if (first < 0 || count < 0 || static_cast<int64_t>(first) + count > INT_MAX) return fail();
    if (!grow(static_cast<int64_t>(first) + count, false)) return fail();
    for (int i = 0; i < count; ++i) {
      PdfObject entryOffset, entryGeneration, entryKind;
      parser->readObject(&entryOffset, true);
      parser->readObject(&entryGeneration, true);
      parser->readObject(&entryKind, true);
      if (!entryOffset.isInt() || !entryGeneration.isInt() ||
          !(entryKind.isCommand("n") || entryKind.isCommand("f")))
        return fail();
      const int32_t kind = entryKind.isCommand("n") ? 1 : 0;
      if (isMisnumberedFreeHead(first, i, kind, entryOffset.intValue(), entryGeneration.intValue()))
        first = 0;
      setEntry(first + i, static_cast<uint32_t>(entryOffset.intValue()), entryGeneration.intValue(),
               kind);
    }
  }

  return readTrailer(parser, offset);
}

bool CrossRefTable::readTrailer(ObjectParser* parser, uint32_t* offset) {
  auto fail = [this] {
    ok_ = false;
    return false;
  };
  PdfObject dict;
  parser->readObject(&dict);
  if (!dict.isDict()) return fail();

  bool more = false;
  PdfObject prev;
  dict.dict()->lookupRaw("Prev", &prev);
  uint32_t previous = 0;
  if (prev.isInt()) {
    previous = static_cast<uint32_t>(prev.intValue());
    more = true;
  } else if (prev.isRef()) {
    previous = static_cast<uint32_t>(prev.refNumber());
    more = true;
  }
  if (previous == *offset) more = false;

  if (!trailer_.isDict()) {
    dict.copyTo(&trailer_);
    PdfObject next;
    parser->readObject(&next);
    newestTrailerOpen_ = !next.isCommand("startxref");
  }

  PdfObject xrefStream;
  dict.dict()->lookup("XRefStm", &xrefStream);
  if (xrefStream.isInt()) {
    uint32_t streamOffset = static_cast<uint32_t>(xrefStream.intValue());
    readSection(&streamOffset);
    if (!ok_) return false;
  }
  *offset = previous;
  return more;
}

int64_t CrossRefTable::scanTableEntries(uint32_t offset) {
  auto sub = source_->makeSubrange(start_ + offset, false, 0, PdfObject());
  if (!sub) return -1;
  sub->rewind();
  struct CloseOnExit {
    SourceStream* stream;
    ~CloseOnExit() { stream->close(); }
  } closer{sub.get()};

  // The next token when it is a run of regular bytes after white space; an empty one for
  // anything else (a comment, a delimiter, the end), which leaves the table to the parser.
  char token[16];
  auto next = [&]() -> int {
    int c = sub->getChar();
    while (isPdfWhitespace(c)) c = sub->getChar();
    int n = 0;
    while (c >= 0 && pdfCharClass(c) == 0) {
      if (n == static_cast<int>(sizeof token) - 1) return 0;
      token[n++] = static_cast<char>(c);
      c = sub->getChar();
    }
    token[n] = '\0';
    // The byte after the token must be white space (or the end): it was consumed.
    if (c >= 0 && !isPdfWhitespace(c)) return 0;
    return n;
  };
  // An unsigned decimal token up to limit; -1 for anything else.
  auto number = [&](int n, int64_t limit) -> int64_t {
    int64_t value = 0;
    for (int i = 0; i < n; ++i) {
      if (token[i] < '0' || token[i] > '9') return -1;
      value = value * 10 + (token[i] - '0');
      if (value > limit) return -1;
    }
    return n > 0 ? value : -1;
  };

  if (next() != 4 || std::strcmp(token, "xref") != 0) return -1;
  for (;;) {
    int n = next();
    if (n == 7 && std::strcmp(token, "trailer") == 0) return sub->tell();
    int64_t first = number(n, INT_MAX);
    int64_t count = number(next(), INT_MAX);
    if (first < 0 || count < 0 || first + count > INT_MAX) return -1;
    if (!grow(first + count, false)) return -1;
    for (int64_t i = 0; i < count; ++i) {
      int64_t entryOffset, entryGeneration;
      int32_t kind;
      if (!fixedEntry(sub.get(), &entryOffset, &entryGeneration, &kind)) {
        entryOffset = number(next(), 0xFFFFFFFFll);
        entryGeneration = number(next(), INT_MAX);
        if (entryOffset < 0 || entryGeneration < 0 || next() != 1) return -1;
        if (token[0] != 'n' && token[0] != 'f') return -1;
        kind = token[0] == 'n' ? 1 : 0;
      }
      if (isMisnumberedFreeHead(first, i, kind, entryOffset, entryGeneration)) first = 0;
      setEntry(static_cast<int>(first + i), static_cast<uint32_t>(entryOffset),
               static_cast<int32_t>(entryGeneration), kind);
    }
  }
}

bool CrossRefTable::readStreamSection(const PdfObject& streamObject, uint32_t* offset) {
  auto fail = [this] {
    ok_ = false;
    return false;
  };
  PdfStream* stream = streamObject.stream();
  PdfDict* dict = stream->dictionary();
  if (!dict) return fail();

  PdfObject sizeValue;
  dict->lookupRaw("Size", &sizeValue);
  if (!sizeValue.isInt() || sizeValue.intValue() < 0) return fail();
  // A /Size beyond what the file can hold grows the table only as far as that limit;
  // entries beyond it fail when they are read.
  const int64_t wanted = std::min<int64_t>(sizeValue.intValue(), maxObjects_ + int64_t{1});
  if (wanted > size()) entries_.resize(static_cast<size_t>(wanted));

  PdfObject w;
  dict->lookupRaw("W", &w);
  if (!w.isArray() || w.array()->length() < 3) return fail();
  int widths[3];
  for (int i = 0; i < 3; ++i) {
    PdfObject width;
    w.array()->get(i, &width);
    if (!width.isInt() || width.intValue() < 0 || width.intValue() > 4) return fail();
    widths[i] = width.intValue();
  }
  // Entries of no bytes at all would let a few bytes of file describe any number of
  // objects.
  if (widths[0] + widths[1] + widths[2] == 0) return fail();

  stream->rewind();
  BlockReader reader(stream);
  PdfObject index;
  dict->lookupRaw("Index", &index);
  bool good = true;
  if (index.isArray()) {
    for (int i = 0; good && i + 1 < index.array()->length(); i += 2) {
      PdfObject first, count;
      index.array()->get(i, &first);
      index.array()->get(i + 1, &count);
      good = first.isInt() && count.isInt() && first.intValue() >= 0 && count.intValue() >= 0 &&
             readStreamEntries(&reader, widths, first.intValue(), count.intValue());
    }
  } else {
    good = readStreamEntries(&reader, widths, 0, sizeValue.intValue());
  }
  stream->close();
  if (!good) return fail();

  PdfObject prev;
  dict->lookupRaw("Prev", &prev);
  bool more = prev.isInt() && static_cast<uint32_t>(prev.intValue()) != *offset;
  if (!trailer_.isDict()) trailer_.setDict(dict);
  if (more) *offset = static_cast<uint32_t>(prev.intValue());
  return more;
}

bool CrossRefTable::readStreamEntries(BlockReader* reader, const int widths[3], int first,
                                      int count) {
  if (static_cast<int64_t>(first) + count > INT_MAX) return false;
  if (!grow(static_cast<int64_t>(first) + count, false)) return false;
  const int entrySize = widths[0] + widths[1] + widths[2];
  for (int i = 0; i < count; ++i) {
    const uint8_t* p = reader->take(entrySize);
    if (!p) return false;
    uint32_t fields[3] = {widths[0] == 0 ? 1u : 0u, 0, 0};
    for (int f = 0; f < 3; ++f) {
      if (widths[f] == 0) continue;
      uint32_t value = 0;
      for (int b = 0; b < widths[f]; ++b) value = (value << 8) | *p++;
      fields[f] = value;
    }
    const int number = first + i;
    if (!entries_[static_cast<size_t>(number)].empty()) continue;
    if (fields[0] > 2) return false;
    setEntry(number, fields[1], static_cast<int32_t>(fields[2]), static_cast<int32_t>(fields[0]));
  }
  return true;
}

bool CrossRefTable::rebuild() {
  rebuilt_ = true;
  entries_.clear();
  last_ = -1;
  streamEnds_.clear();
  lastSectionKind_ = 0;
  trailer_.release();
  std::vector<int64_t> trailers;  // where the dictionary after each "trailer" starts

  source_->rewind();
  char line[256];
  for (;;) {
    const int64_t position = source_->tell();
    if (!source_->readLine(line, sizeof line)) break;
    const char* p = line;
    while (*p && isPdfWhitespace(static_cast<unsigned char>(*p))) ++p;

    if (std::strncmp(p, "trailer", 7) == 0) {
      trailers.push_back(position + (p - line) + 7);
    } else if (*p >= '0' && *p <= '9') {
      int64_t number = 0;
      while (*p >= '0' && *p <= '9') {
        number = number * 10 + (*p++ - '0');
        if (number > maxObjects_) break;
      }
      if (number < 1 || number > maxObjects_) continue;
      if (!std::isspace(static_cast<unsigned char>(*p))) continue;
      while (std::isspace(static_cast<unsigned char>(*p))) ++p;
      if (!(*p >= '0' && *p <= '9')) continue;
      int64_t generation = 0;
      while (*p >= '0' && *p <= '9') {
        generation = std::min<int64_t>(generation * 10 + (*p++ - '0'), INT_MAX);
      }
      if (!std::isspace(static_cast<unsigned char>(*p))) continue;
      while (std::isspace(static_cast<unsigned char>(*p))) ++p;
      if (std::strncmp(p, "obj", 3) != 0) continue;
      if (!grow(number + 1, true)) continue;
      CrossRefEntry& e = entries_[static_cast<size_t>(number)];
      if (e.kind == 1 && e.generation > generation) continue;
      e.offset = static_cast<uint32_t>(position - start_);
      e.generation = static_cast<int32_t>(generation);
      e.kind = 1;
      last_ = std::max(last_, static_cast<int>(number));
    } else if (std::strncmp(p, "endstream", 9) == 0) {
      streamEnds_.push_back(static_cast<uint32_t>(position));
    }
  }
  source_->close();

  // The last trailer with a Root reference is the one that counts: looking from the end
  // parses the others only when it is damaged. Each is read within a bounded range and
  // all of them within a budget, so a file of unterminated trailers is not read to its
  // end once per keyword.
  int64_t budget = 2 * fileLength_ + (int64_t{1} << 20);
  for (auto it = trailers.rbegin(); it != trailers.rend() && budget > 0; ++it) {
    auto sub = source_->makeSubrange(*it, true, kMaxTrailerLength, PdfObject());
    if (!sub) continue;
    auto parser = makeParser(nullptr, std::move(sub), false);
    PdfObject dict;
    parser->readObject(&dict);
    budget -= std::max<int64_t>(parser->position() - *it, 1);
    PdfObject root;
    if (dict.isDict()) dict.dict()->lookupRaw("Root", &root);
    if (!root.isRef()) continue;
    rootNumber_ = root.refNumber();
    rootGeneration_ = root.refGeneration();
    trailer_ = std::move(dict);
    return true;
  }
  return false;
}

bool CrossRefTable::findStreamEnd(uint32_t start, uint32_t* end) {
  auto it = std::lower_bound(streamEnds_.begin(), streamEnds_.end(), start);
  if (it == streamEnds_.end()) return false;
  *end = *it;
  return true;
}

PdfObject* CrossRefTable::fetch(int number, int generation, PdfObject* out, int depth) {
  if (number < 0 || number >= size()) return out->setNull();
  // A reference back into an object still being read (a stream length, an object
  // stream's own entries) reads as null instead of recursing without end.
  if (isFetching(number)) return out->setNull();
  if (fetching_.size() >= static_cast<size_t>(kMaxNestedFetches)) {
    reportError(kErrSyntaxError, -1, "Objects nested too deeply");
    return out->setNull();
  }
  if (fetching_.empty()) {
    fetchesWithin_ = 0;
  } else if (fetchesWithin_ < kMaxFetchesWithin) {
    ++fetchesWithin_;
  } else {
    if (fetchesWithin_++ == kMaxFetchesWithin)  // one report per outermost fetch
      reportError(kErrSyntaxError, -1, "Too many objects needed to read one object");
    return out->setNull();
  }
  FetchGuard guard(&fetching_, number);
  const CrossRefEntry e = entries_[static_cast<size_t>(number)];

  if (e.kind == 1) {
    if (e.generation != generation) return out->setNull();
    const bool plain = !encrypted_ || plainObjects_.count(number) != 0;
    const uint8_t* key = plain ? nullptr : fileKey_;
    const auto kept = keptObjects_.find(number);
    if (kept != keptObjects_.end())
      return copyKept(kept->second, number, generation, key, depth, out);
    auto sub = source_->makeSubrange(start_ + e.offset, false, 0, PdfObject());
    if (!sub) return out->setNull();
    auto parser = makeParser(this, std::move(sub), true);
    PdfObject n, g, keyword;
    parser->readObject(&n, true);
    parser->readObject(&g, true);
    parser->readObject(&keyword, true);
    if (!n.isInt() || n.intValue() != number || !g.isInt() || g.intValue() != generation ||
        !keyword.isCommand("obj"))
      return out->setNull();
    out->release();
    parser->readObject(out, false, key, cipher_, fileKeyLength_, number, generation, depth);
    // Kept as read at the top level: deeper down the parser cuts nesting short.
    if (depth == 0) keep(number, *out, *parser);
    return out;
  }

  if (e.kind == 2) {
    const int streamNumber = static_cast<int>(e.offset);
    if (e.offset >= static_cast<uint32_t>(size()) ||
        entries_[static_cast<size_t>(streamNumber)].kind != 1)
      return out->setNull();
    auto cached = std::find_if(
        cachedObjectStreams_.begin(), cachedObjectStreams_.end(),
        [streamNumber](const auto& stream) { return stream->number() == streamNumber; });
    if (cached != cachedObjectStreams_.end()) {
      std::rotate(cachedObjectStreams_.begin(), cached, cached + 1);
    } else {
      if (isFetching(streamNumber) || failedObjectStreams_.count(streamNumber))
        return out->setNull();
      auto objectStream = std::make_unique<ObjectStream>(this, streamNumber, &objectStreamBudget_);
      if (!objectStream->ok()) {
        failedObjectStreams_.insert(streamNumber);
        return out->setNull();
      }
      cachedObjects_ += objectStream->count();
      cachedObjectStreams_.insert(cachedObjectStreams_.begin(), std::move(objectStream));
      while (cachedObjects_ > kCachedObjects && cachedObjectStreams_.size() > 1) {
        cachedObjects_ -= cachedObjectStreams_.back()->count();
        cachedObjectStreams_.pop_back();
      }
    }
    return cachedObjectStreams_.front()->getObject(e.generation, number, out);
  }
  return out->setNull();
}

void CrossRefTable::keep(int number, const PdfObject& object, const ObjectParser& parser) {
  KeptObject kept;
  if (object.isStream()) {
    PdfDict* dict = object.stream()->dictionary();
    if (!dict || parser.lastStreamStart() < 0) return;
    kept.value.setDict(dict);
    kept.streamStart = parser.lastStreamStart();
    kept.streamLength = parser.lastStreamLength();
  } else {
    object.copyTo(&kept.value);
  }
  if (keptObjects_.size() >= kKeptObjects) keptObjects_.clear();
  keptObjects_[number] = std::move(kept);
}

PdfObject* CrossRefTable::copyKept(const KeptObject& kept, int number, int generation,
                                   const uint8_t* key, int depth, PdfObject* out) {
  if (kept.streamStart < 0) return kept.value.copyTo(out);
  // A stream of its own over the same bytes: streams hold a reading position.
  PdfObject dict;
  kept.value.copyTo(&dict);
  std::unique_ptr<PdfStream> stream =
      source_->makeSubrange(kept.streamStart, true, kept.streamLength, std::move(dict));
  if (stream)
    stream = ObjectParser::decodedStream(this, std::move(stream), kept.value, key, cipher_,
                                         fileKeyLength_, number, generation, depth + 1);
  if (!stream) return out->setError();
  return out->setStream(stream.release());
}

std::unique_ptr<PdfStream> CrossRefTable::makeDecryptStream(std::unique_ptr<PdfStream> source,
                                                            const uint8_t* fileKey,
                                                            CipherKind cipher, int keyLength,
                                                            int number, int generation) {
  return std::make_unique<DecryptStream>(std::move(source), fileKey, cipher, keyLength, number,
                                         generation);
}

void CrossRefTable::setSecurity(int32_t permissions, bool ownerPasswordOk, const uint8_t* fileKey,
                                int keyLength, int version, CipherKind cipher,
                                const ByteString* ownerKey, const ByteString* userKey,
                                const ByteString* fileId) {
  encrypted_ = true;
  permissions_ = permissions;
  ownerPasswordOk_ = ownerPasswordOk;
  fileKeyLength_ = std::clamp(keyLength, 0, 32);
  std::memcpy(fileKey_, fileKey, static_cast<size_t>(fileKeyLength_));
  encryptionVersion_ = version;
  cipher_ = cipher;
  ownerKey_.reset(ownerKey ? ByteString::duplicate(*ownerKey) : nullptr);
  userKey_.reset(userKey ? ByteString::duplicate(*userKey) : nullptr);
  fileId_.reset(fileId ? ByteString::duplicate(*fileId) : nullptr);
  cachedObjectStreams_.clear();  // parsed (or failed) before the key was known
  cachedObjects_ = 0;
  failedObjectStreams_.clear();
  keptObjects_.clear();
}

bool CrossRefTable::copyFileKey(uint8_t* buffer, int* length) const {
  if (fileKeyLength_ <= 0) return false;
  std::memcpy(buffer, fileKey_, static_cast<size_t>(fileKeyLength_));
  *length = fileKeyLength_;
  return true;
}

}  // namespace paxodor
