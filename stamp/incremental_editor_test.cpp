/*
 * Tests the Info-dictionary text helpers and the temporary tag maker. Each case builds a one-entry
 * dictionary with infoWith and checks what FetchInfoText decodes from it and what FetchInfoTextRaw
 * keeps of it. The tag test checks MakeTempTag's result for two given numbers and its length with
 * no number.
 */
#include "stamp/incremental_editor.h"

#include <gtest/gtest.h>

#include "reader/byte_string.h"
#include "reader/gmem.h"

namespace paxodor {
namespace {

// Builds a fresh dictionary with one string entry, so each case reads exactly one value. The key
// goes in as a heap copy made by memStrdup.
PdfObject infoWith(const char* key, std::string_view bytes) {
  PdfObject info, value;
  info.setNewDict(nullptr);
  value.setString(new ByteString(bytes.data(), static_cast<int>(bytes.size())));
  info.dict()->add(memStrdup(key), &value);
  return info;
}

TEST(InfoTextTest, ConvertsPdfDocAndUtf16Text) {
  const struct {
    std::string_view bytes;
    const char* expected;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xe9", "caf\xe9"},
      {std::string_view("\xfe\xff\x00\x41\x00\xe9", 6), "A\xe9"},
      // A code the text encoding lacks contributes nothing; a zero code ends the text.
      {std::string_view("\xfe\xff\x21\x22\x00\x42\x00\x00\x00\x43", 10), "B"},
  };
  for (const auto& c : cases) {
    const auto text = FetchInfoText(infoWith("Title", c.bytes), "Title");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.expected);
  }
  // A key the dictionary lacks gives no value at all, not an empty text.
  EXPECT_FALSE(FetchInfoText(infoWith("Title", "x"), "Author").has_value());
}

TEST(InfoTextTest, RawValuesKeepTheirBytes) {
  const std::string utf16("\xfe\xff\x00\x41\x21\x22", 6);
  const auto counted = FetchInfoTextRaw(infoWith("Title", utf16), "Title");
  ASSERT_TRUE(counted.has_value());
  EXPECT_EQ(counted->bytes, utf16);
  // The raw form keeps the byte-order mark and the code bytes unchanged and only flags how the
  // value is to be written.
  EXPECT_TRUE(counted->countedUtf16) << "a value with a zero byte is written as hex";
  const auto plain = FetchInfoTextRaw(infoWith("Title", "plain"), "Title");
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->bytes, "plain");
  EXPECT_FALSE(plain->countedUtf16);
}

TEST(TempTagTest, LastFiveDigitsReversedAsLetters) {
  EXPECT_EQ(MakeTempTag(123456789), "QETUV");
  EXPECT_EQ(MakeTempTag(1234), "XXPWK");
  // Called without a number, it still yields five characters.
  EXPECT_EQ(MakeTempTag().size(), 5u);
}

}  // namespace
}  // namespace paxodor
