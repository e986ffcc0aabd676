/*
 * Splits a byte stream into raw CMap tokens, sorting each byte with a compile-time class table.
 * nextToken skips white space and %-comments, then lets the token's first character decide where
 * it ends; peekChar and readChar keep at most one unread character between calls.
 */
#include "reader/config/cmap_tokenizer.h"

#include <array>

namespace paxodor {

namespace {

enum CharClass : uint8_t { kRegular = 0, kSpace = 1, kDelimiter = 2 };

// Bytes that are not listed, including 0x80 to 0xFF, stay 0 and so are regular word characters.
constexpr std::array<uint8_t, 256> makeClasses() {
  std::array<uint8_t, 256> classes{};
  for (unsigned char c : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20}) classes[c] = kSpace;
  for (unsigned char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'})
    classes[c] = kDelimiter;
  return classes;
}

constexpr std::array<uint8_t, 256> kClasses = makeClasses();

}  // namespace

int CMapTokenizer::peekChar() {
  if (lookAhead_ < 0) lookAhead_ = source_(data_);
  return lookAhead_;
}

int CMapTokenizer::readChar() {
  int c = peekChar();
  lookAhead_ = -1;
  return c;
}

int CMapTokenizer::nextToken(char* buffer, int size, int& length) {
  int c;
  bool comment = false;
  for (;;) {
    c = readChar();
    if (c < 0) {
      buffer[0] = '\0';
      length = 0;
      return 0;
    }
    if (comment) {
      if (c == '\n' || c == '\r') comment = false;
    } else if (c == '%') {
      comment = true;
    } else if (kClasses[c] != kSpace) {
      break;
    }
  }
  int n = 0;
  buffer[n++] = static_cast<char>(c);
  auto store = [&](int ch) {
    // Characters past size - 1 are dropped but still read, so an overlong token is consumed whole.
    if (n < size - 1) buffer[n++] = static_cast<char>(ch);
  };
  if (c == '(') {
    bool escaped = false;
    while ((c = peekChar()) >= 0) {
      store(c);
      readChar();
      if (c == ')' && !escaped) break;
      // A backslash escapes the next character even when it is itself escaped.
      escaped = c == '\\';
    }
  } else if (c == '<') {
    while ((c = peekChar()) >= 0) {
      readChar();
      if (kClasses[c] != kSpace) store(c);
      if (c == '>') break;
    }
  } else if (c != '[' && c != ']') {
    while ((c = peekChar()) >= 0 && kClasses[c] == kRegular) {
      readChar();
      store(c);
    }
  }
  buffer[n] = '\0';
  length = n;
  return 1;
}

}  // namespace paxodor
