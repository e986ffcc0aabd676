/*
 * Tests the path and line helpers: readTextLine's line ends and its size - 1 limit, which
 * separator directoryOfPath cuts at, and that absolute paths are lexical, uncut and keep UTF-8
 * bytes, and that openFileUtf8 keeps a UTF-8 name.
 */
#include "reader/file_helpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace paxodor {
namespace {

// Writes data to a temporary file, then calls readTextLine that many times with the given size,
// joining each result with "|" and writing "null" where nothing was read.
std::string lines(const char* data, int size, int calls) {
  FILE* f = std::tmpfile();
  std::fwrite(data, 1, std::strlen(data), f);
  std::rewind(f);
  std::string out;
  char buffer[64];
  for (int i = 0; i < calls; ++i) {
    char* r = readTextLine(buffer, size, f);
    out += r ? std::string(r) + "|" : std::string("null|");
  }
  std::fclose(f);
  return out;
}

TEST(FileHelpersTest, ReadTextLine) {
  // Size 4 leaves room for three bytes: "abc" fills it, so the CR LF that follows comes back as a
  // line of its own.
  EXPECT_EQ(lines("abc\r\nx", 4, 3), "abc|\r\n|x|");
  EXPECT_EQ(lines("ab\r\nx", 4, 3), "ab\r|\n|x|");
  // A lone CR ends a line, and a call after the end of the data gives null.
  EXPECT_EQ(lines("a\rb\nc", 10, 4), "a\r|b\n|c|null|");
  // Size 1 leaves room for the NUL only, so the call reads nothing and gives null.
  EXPECT_EQ(lines("abc", 1, 1), "null|");
}

TEST(FileHelpersTest, DirectoryOfPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:file.pdf", "C:"}, {"a\\b/c", "a\\b"}, {"file", ""}, {"/x/y.pdf", "/x"}, {"a\\b", "a"}};
  for (auto [in, out] : cases) {
    std::unique_ptr<ByteString> dir(directoryOfPath(in));
    EXPECT_STREQ(dir->text(), out) << in;
  }
}

TEST(FileHelpersTest, PathsAreAbsoluteLexicalAndNeverCut) {
  ByteString p("/tmp/a/../b");
  EXPECT_STREQ(makeAbsolutePath(&p)->text(), "/tmp/b");
  // 600 bytes is longer than common fixed path buffers; the whole name must come back.
  std::string longName(600, 'n');
  ByteString q("/tmp");
  appendPathComponent(&q, longName.c_str());
  EXPECT_EQ(std::string(q.text()), "/tmp/" + longName);
  ByteString r("rel");
  makeAbsolutePath(&r);
  // A relative name gets the current directory put before it, so the result starts at the root.
  EXPECT_EQ(r.text()[0], '/');
  ByteString utf8("/tmp/\xC3\xA9t\xC3\xA9");
  EXPECT_STREQ(makeAbsolutePath(&utf8)->text(), "/tmp/\xC3\xA9t\xC3\xA9");
  std::unique_ptr<ByteString> home(homeDirectory());
  EXPECT_GT(home->length(), 0);
}

TEST(FileHelpersTest, OpenFileUtf8KeepsTheName) {
  // The name holds a two-byte UTF-8 character, and it must open again through plain fopen.
  std::string name = std::string(::testing::TempDir()) + "/\xC3\xA9-paxodor.txt";
  FILE* f = openFileUtf8(name.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  f = std::fopen(name.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  std::remove(name.c_str());
}

}  // namespace
}  // namespace paxodor
