#include "engine/path_data.h"

#include <cstddef>
#include <cstring>

namespace paxodor::engine {
namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E';
}

// Tokens as the reader makes them: a letter is a command of its own; a run of number
// characters is a number (a letter e or E starts a command, inside a run it is part of
// the number); anything else separates.
struct Token {
  char* start = nullptr;
  size_t length = 0;
  bool number = false;
};

bool nextToken(char*& s, Token& t) {
  while (*s && !isLetter(*s) && !isNumberChar(*s)) ++s;
  if (!*s) return false;
  t.start = s;
  t.number = !isLetter(*s);
  if (t.number)
    while (isNumberChar(*s)) ++s;
  else
    ++s;
  t.length = static_cast<size_t>(s - t.start);
  return true;
}

// How many tokens one use of a command takes; -1 for letters that are no command: the
// reader passes over such a letter, and over the token after it when the letter repeats
// the one before (a number after it, or the same letter again).
int arity(char command) {
  switch (command) {
    case 'Z':
    case 'z':
      return 0;
    case 'H':
    case 'h':
    case 'V':
    case 'v':
    case 'F':
      return 1;
    case 'M':
    case 'm':
    case 'L':
    case 'l':
      return 2;
    case 'Q':
    case 'q':
    case 'S':
    case 's':
      return 4;
    case 'C':
    case 'c':
      return 6;
    case 'A':
    case 'a':
      return 7;
    default:
      return -1;
  }
}

}  // namespace

bool blankStrayPathNumbers(char* data) {
  size_t left = 0;  // tokens from the current one on
  Token t;
  for (char* s = data; nextToken(s, t);) ++left;

  bool changed = false;
  char previous = 0;
  char* s = data;
  bool haveToken = nextToken(s, t);
  auto advance = [&] {
    --left;
    haveToken = nextToken(s, t);
  };
  while (haveToken) {
    char command = previous;
    const bool repeated = t.number;
    if (!repeated) {
      command = *t.start;
      advance();
    }
    const int takes = arity(command);
    if (takes < 0) {
      if (command == previous && haveToken) advance();
    } else if (left >= static_cast<size_t>(takes) && (takes > 0 || !repeated)) {
      for (int i = 0; i < takes; ++i) advance();
    } else if (repeated) {
      // The reader would stay on this number for ever.
      std::memset(t.start, ' ', t.length);
      changed = true;
      advance();
      continue;
    }
    previous = command;
  }
  return changed;
}

}  // namespace paxodor::engine
