#pragma once

#include <cstdint>

namespace paxodor {

// The next character of an input as 0..255, or -1 at its end (and again after that).
using CharSourceFunc = int (*)(void* data);

// Splits CMap text into raw tokens: words, (strings), <hex strings> with their white
// space dropped, and single [ and ]. Nothing is decoded. One character of look-ahead,
// no allocation.
class CMapTokenizer {
 public:
  CMapTokenizer(CharSourceFunc source, void* data) : source_(source), data_(data) {}

  // Stores the next token, NUL-terminated, in buffer (size >= 2) and its length; an
  // overlong token keeps its first size - 1 characters and is consumed whole. 1 when a
  // token was stored, 0 at the end of the input (empty text, length 0).
  int nextToken(char* buffer, int size, int& length);

 private:
  int peekChar();
  int readChar();

  CharSourceFunc source_;
  void* data_;
  int lookAhead_ = -1;
};

}  // namespace paxodor
