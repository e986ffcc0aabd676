/*
 * Checks both glyph-list lookups against fixed cases, including names and values that are not
 * listed.
 */
#include "writer/fonts/pw_glyph_list.h"

#include <gtest/gtest.h>

#include <string>

namespace paxodor {
namespace {

TEST(WriterGlyphList, NameToUnicode) {
  const struct {
    const char* name;
    uint16_t value;
  } cases[] = {
      {"A", 0x0041},
      {"Euro", 0x20AC},
      {"mu", 0x03BC},
      {"space", 0x0020},
      {"p", 0x0070},
      {"paragraph", 0x00B6},
      {"parenleft", 0x0028},
      {"Delta", 0x0394},
      {"fraction", 0x2044},
      {"Scedilla", 0x015E},
      {"afii10017", 0x0410},
      {"ffi", 0xFB03},
      {"zerooldstyle", 0xF730},
      {"Tcommaaccent", 0x0162},
      // Names of the 2002 list that the writer's list does not have.
      {"nbspace", 0},
      {"uni0041", 0},
      {"a", 0x0061},
      {"", 0},
  };
  // Unlisted names and the empty name give 0, and the null check below covers a null name.
  for (const auto& c : cases)
    EXPECT_EQ(pw_glyph_name_to_unicode(nullptr, c.name), c.value) << c.name;
  EXPECT_EQ(pw_glyph_name_to_unicode(nullptr, nullptr), 0);
}

TEST(WriterGlyphList, UnicodeToName) {
  const struct {
    uint32_t value;
    const char* name;
  } cases[] = {
      {0x00A0, "space"},        {0x00B5, "mu"},       {0x03BC, "mu"},    {0x0070, "p"},
      {0xF730, "zerooldstyle"}, {0x0131, "dotlessi"}, {0x2206, "Delta"}, {0x00AD, "hyphen"},
      {0x20A4, "lira"},         {0x0041, "A"},        {0xFB01, "fi"},    {0x0000, nullptr},
      {0x4E00, nullptr},
  };
  // Several values can share one name, as 0x00B5 and 0x03BC both give mu; a null expected name
  // means the value must not be found, as for 0x0000 and 0x4E00.
  for (const auto& c : cases) {
    const char* name = pw_unicode_to_glyph_name(nullptr, c.value);
    if (!c.name) {
      EXPECT_EQ(name, nullptr) << std::hex << c.value;
    } else {
      // ASSERT ends the test before EXPECT_STREQ could read a null name.
      ASSERT_NE(name, nullptr) << std::hex << c.value;
      EXPECT_STREQ(name, c.name);
    }
  }
}

}  // namespace
}  // namespace paxodor
