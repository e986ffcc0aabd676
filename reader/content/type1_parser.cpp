/*
 * Takes the font name, the built-in encoding and the font matrix from a Type 1 font program by
 * scanning its text line by line. The constructor first joins the data of PFB segments into one
 * buffer, so later steps see plain bytes in either form. The three getters each call parse once,
 * which makes at most kMaxLineVisits passes and fills name_, encoding_ and fontMatrix_.
 * readEncoding and readEncodingLine fill a 256-entry table of copied glyph names, which the
 * destructor frees.
 */
#include "reader/content/type1_parser.h"

#include <cstdlib>
#include <cstring>

#include "reader/gmem.h"
#include "tables/encoding_tables.h"

namespace paxodor {

// encoding_ may point here, but the destructor frees only ownedEncoding_, so this table is never
// freed.
const char* const* const fontFileStandardEncoding = standardEncodingNames;

namespace {

// parse gives up after this many passes. A /FontName on the 101st line is never found.
constexpr int kMaxLineVisits = 100;
// Caps an encoding block that has no ending "def".
constexpr int kMaxEncodingLines = 300;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char* skipBlanks(const char* p) {
  while (isBlank(*p)) ++p;
  return p;
}

}  // namespace

std::unique_ptr<Type1FontParser> Type1FontParser::make(const uint8_t* bytes, int length) {
  return std::unique_ptr<Type1FontParser>(new Type1FontParser(bytes, length));
}

Type1FontParser::Type1FontParser(const uint8_t* bytes, int length)
    : FontFileParser(bytes, length, false) {
  unwrapSegments();
}

Type1FontParser::~Type1FontParser() {
  memFree(name_);
  if (ownedEncoding_) {
    for (int i = 0; i < 256; ++i) memFree(ownedEncoding_[i]);
    memFree(ownedEncoding_);
  }
}

void Type1FontParser::unwrapSegments() {
  bool ok = true;
  // Only data that starts with 0x80 is taken as PFB; anything else is used as it is.
  if (length() == 0 || byteAt(0, ok) != 0x80) return;
  auto* block = static_cast<uint8_t*>(memAlloc(length()));
  int copied = 0;
  int position = 0;
  while (true) {
    ok = true;
    // Each segment is 0x80, a type byte, a 32-bit little-endian size, then size bytes. Types 1 and
    // 2 are copied. Any other type (including the type-3 end marker), a size above 0x7FFFFFFF, or
    // data shorter than size ends the copy, keeping what was joined so far.
    if (byteAt(position, ok) != 0x80) break;
    const int type = byteAt(position + 1, ok);
    const uint32_t size = u32LE(position + 2, ok);
    if (!ok || (type != 1 && type != 2) || size > 0x7FFFFFFF ||
        !checkRegion(position + 6, static_cast<int>(size))) {
      break;
    }
    std::memcpy(block + copied, data() + position + 6, size);
    copied += static_cast<int>(size);
    position += 6 + static_cast<int>(size);
  }
  // From here on, data() and length() refer to the joined bytes.
  adoptBuffer(block, copied);
}

int Type1FontParser::nextLine(int position) const {
  const uint8_t* d = data();
  const int n = length();
  while (position < n && d[position] != '\n' && d[position] != '\r') ++position;
  // CR, LF and CR LF each end one line; for example, in "ab\r\ncd" the line after position 0
  // starts at 4.
  if (position < n && d[position] == '\r') ++position;
  if (position < n && d[position] == '\n') ++position;
  // -1 when nothing follows the line's end, which callers treat as having no next line.
  return position < n ? position : -1;
}

bool Type1FontParser::lineStartsWith(int position, const char* keyword) const {
  const int size = static_cast<int>(std::strlen(keyword));
  // checkRegion keeps memcmp inside the data, so a keyword cut off by the end of the data does not
  // match.
  return checkRegion(position, size) && std::memcmp(data() + position, keyword, size) == 0;
}

int Type1FontParser::copyText(int position, char (&out)[256], bool stopAtLineEnd) const {
  int n = 0;
  // Stops at 255 bytes so that out[255] is left for the terminator; longer text is cut short.
  while (n < 255 && position + n < length()) {
    const char c = static_cast<char>(data()[position + n]);
    if (stopAtLineEnd && (c == '\n' || c == '\r')) break;
    out[n++] = c;
  }
  out[n] = '\0';
  return n;
}

const char* Type1FontParser::name() {
  // parsed_ is set even when nothing is found, so parse runs only once.
  if (!parsed_) parse();
  return name_;
}

const char* const* Type1FontParser::encoding() {
  if (!parsed_) parse();
  return encoding_;
}

const double* Type1FontParser::fontMatrix() {
  if (!parsed_) parse();
  return fontMatrix_;
}

void Type1FontParser::parse() {
  bool matrixRead = false;
  int line = length() > 0 ? 0 : -1;
  // The loop stops as soon as both name and encoding are set, so a /FontMatrix line after both
  // keeps the default matrix.
  for (int visit = 0; visit < kMaxLineVisits && line >= 0 && !(name_ && encoding_); ++visit) {
    if (!name_ && lineStartsWith(line, "/FontName")) {
      readName(line);
      line = nextLine(line);
      continue;
    }
    if (!encoding_ && lineStartsWith(line, "/Encoding StandardEncoding def")) {
      encoding_ = fontFileStandardEncoding;
      // The line is not advanced. The next pass looks at it again with encoding_ set, checks it
      // for /FontMatrix, and then moves on, at the cost of one extra pass.
      continue;
    }
    if (!encoding_ && lineStartsWith(line, "/Encoding 256 array")) {
      // Falls through so that the line that ended the encoding is also checked for /FontMatrix
      // before parse moves past it.
      line = readEncoding(line);
    }
    if (!matrixRead && lineStartsWith(line, "/FontMatrix")) {
      readFontMatrix(line);
      matrixRead = true;
      // The same line is looked at again on the next pass; matrixRead keeps it from being read
      // twice.
      continue;
    }
    line = nextLine(line);
  }
  parsed_ = true;
}

void Type1FontParser::readName(int line) {
  char text[256];
  copyText(line, text, false);
  // The search starts after the keyword so the keyword's own slash is not matched. "/FontName /ABC
  // def" gives "ABC", and "/FontName /" gives an empty name.
  const char* slash = std::strchr(text + std::strlen("/FontName"), '/');
  if (!slash) return;
  const char* start = slash + 1;
  const char* end = start;
  while (*end && !isSpace(*end)) ++end;
  name_ = static_cast<char*>(memAlloc(static_cast<int>(end - start) + 1));
  std::memcpy(name_, start, end - start);
  name_[end - start] = '\0';
}

// Returns the line the later steps look at: the one that ended the encoding.
int Type1FontParser::readEncoding(int line) {
  // Every entry starts as null, so codes the block never names stay null.
  ownedEncoding_ = static_cast<char**>(memAllocArray(256, sizeof(char*)));
  std::memset(ownedEncoding_, 0, 256 * sizeof(char*));
  encoding_ = ownedEncoding_;
  int current = nextLine(line);
  if (current < 0) return line;
  for (int i = 0; i < kMaxEncodingLines; ++i) {
    const int following = nextLine(current);
    // The current line is read only if another line follows it, so the last line of the data is
    // never looked at.
    if (following < 0) break;
    char text[256];
    copyText(current, text, true);
    const char* p = skipBlanks(text);
    if (std::strncmp(p, "dup", 3) == 0) {
      readEncodingLine(p);
    } else {
      while (*p && !isBlank(*p)) ++p;
      p = skipBlanks(p);
      // Skips the first word and takes a second word "def" as the end of the block, as in
      // "readonly def". The check on p[3] keeps a longer word such as "define" from ending it.
      if (std::strncmp(p, "def", 3) == 0 && (p[3] == '\0' || isSpace(p[3]))) break;
    }
    current = following;
  }
  return current;
}

// Groups of "dup <code> /<name> put", one or more to a line.
void Type1FontParser::readEncodingLine(const char* p) {
  while (std::strncmp(p, "dup", 3) == 0) {
    p = skipBlanks(p + 3);
    int64_t code = 0;
    if (p[0] == '8' && p[1] == '#') {
      p += 2;
      if (*p < '0' || *p > '7') return;
      // Once the code reaches 0x10000, further digits are ignored, so long numbers cannot overflow
      // and still fail the check that the code is at most 255. For example, "8#101" reads as 65.
      for (; *p >= '0' && *p <= '7'; ++p) code = code < 0x10000 ? code * 8 + (*p - '0') : code;
    } else {
      if (*p < '0' || *p > '9') return;
      for (; *p >= '0' && *p <= '9'; ++p) code = code < 0x10000 ? code * 10 + (*p - '0') : code;
    }
    p = skipBlanks(p);
    if (*p != '/') return;
    const char* nameStart = ++p;
    while (*p && !isBlank(*p)) ++p;
    // Codes above 255 are read but not stored; for example, "dup 300 /big put" still moves on to
    // the next group.
    if (code <= 255) setCode(static_cast<int>(code), nameStart, static_cast<int>(p - nameStart));
    p = skipBlanks(p);
    // A missing "put" stops the line, but the name before it has already been stored.
    if (std::strncmp(p, "put", 3) != 0) return;
    p = skipBlanks(p + 3);
  }
}

void Type1FontParser::setCode(int code, const char* name, int nameLength) {
  char* copy = static_cast<char*>(memAlloc(nameLength + 1));
  std::memcpy(copy, name, nameLength);
  copy[nameLength] = '\0';
  // A later group for the same code replaces the earlier name and frees its copy.
  memFree(ownedEncoding_[code]);
  ownedEncoding_[code] = copy;
}

void Type1FontParser::readFontMatrix(int line) {
  char text[256];
  copyText(line + static_cast<int>(std::strlen("/FontMatrix")), text, false);
  char* open = std::strchr(text, '[');
  if (!open) return;
  char* close = std::strchr(open + 1, ']');
  // Cutting the text at ']' means words after it, as in "-6]readonly def", are never taken as
  // numbers.
  if (close) *close = '\0';
  char* p = open + 1;
  for (int i = 0; i < 6; ++i) {
    while (isSpace(*p)) ++p;
    // If fewer than six numbers are found, the remaining entries keep their default values.
    if (!*p) return;
    char* end = p;
    while (*end && !isSpace(*end)) ++end;
    const char saved = *end;
    *end = '\0';
    // atof gives 0 for a word that is not a number.
    fontMatrix_[i] = std::atof(p);
    *end = saved;
    p = end;
  }
}

}  // namespace paxodor
