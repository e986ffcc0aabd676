/*
 * Feeds texts through CMapTokenizer and compares the token lists. It also checks the length and
 * buffer contract at the end of the input and how overlong tokens are cut.
 */
#include "reader/config/cmap_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/config/to_unicode_map.h"

namespace paxodor {
namespace {

// Every token of the text, read with a buffer of size bytes.
std::vector<std::string> tokens(const std::string& text, int size = 256) {
  const char* cursor = text.c_str();
  CMapTokenizer tokenizer(readTextChar, &cursor);
  std::vector<std::string> out;
  std::vector<char> buffer(static_cast<size_t>(size));
  // Because length starts at -1, the check after the loop shows that the final call sets it to 0.
  int length = -1;
  while (tokenizer.nextToken(buffer.data(), size, length)) {
    // The reported length must match what the NUL-terminated buffer holds.
    EXPECT_EQ(length, static_cast<int>(std::string(buffer.data()).size()));
    out.emplace_back(buffer.data(), static_cast<size_t>(length));
  }
  EXPECT_EQ(length, 0);
  EXPECT_EQ(buffer[0], '\0');
  // The end stays the end.
  EXPECT_EQ(tokenizer.nextToken(buffer.data(), size, length), 0);
  return out;
}

using Tokens = std::vector<std::string>;

TEST(CMapTokenizerTest, SplitsTokens) {
  struct Case {
    const char* text;
    Tokens expected;
  };
  const Case cases[] = {
      {"", {}},
      {" \t\r\n\f% only a comment", {}},
      {"%!PS-Adobe\n/CIDInit /ProcSet", {"/CIDInit", "/ProcSet"}},
      {"abc%comment\rdef", {"abc", "def"}},
      {"<00 01\n02> <>", {"<000102>", "<>"}},
      {"<4%1>", {"<4%1>"}},
      {"(a\\)b)", {"(a\\)b)"}},
      {"(a\\\\)b)", {"(a\\\\)b)"}},
      {"[<00>]", {"[", "<00>", "]"}},
      {"begincidrange<20>", {"begincidrange", "<20>"}},
      {">>", {">", ">"}},
      {"{def", {"{def"}},
      {"} x", {"}", "x"}},
      {"/A/B abc(d)", {"/A", "/B", "abc", "(d)"}},
      {"/WMode 1 def", {"/WMode", "1", "def"}},
      {"(abc", {"(abc"}},
      {"<0a", {"<0a"}},
      {"a\0b", {"a"}},  // text ends at its NUL
      {"\x80\xff x", {"\x80\xff", "x"}},
  };
  // Each text becomes a std::string at its first NUL, so "a\0b" reaches the tokenizer as "a".
  for (const Case& c : cases) EXPECT_EQ(tokens(c.text), c.expected) << c.text;
}

TEST(CMapTokenizerTest, OverlongTokensAreCutNotSplit) {
  std::string word(300, 'w');
  // With the default 256-byte buffer a token keeps 255 characters. "next" coming right after shows
  // that the rest of the long token was consumed, not returned as another token.
  EXPECT_EQ(tokens(word + " next"), (Tokens{std::string(255, 'w'), "next"}));
  std::string hex = "<" + std::string(300, '0') + ">";
  EXPECT_EQ(tokens(hex + " next"), (Tokens{hex.substr(0, 255), "next"}));
  std::string str = "(" + std::string(300, 's') + ")";
  // The cut string loses its closing parenthesis, yet x still comes out alone because the
  // tokenizer read through to it.
  EXPECT_EQ(tokens(str + "x"), (Tokens{str.substr(0, 255), "x"}));
  // The smallest buffer keeps only the first character.
  EXPECT_EQ(tokens("abc <00> (x)", 2), (Tokens{"a", "<", "("}));
}

}  // namespace
}  // namespace paxodor
