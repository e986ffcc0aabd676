/*
 * Tests readFixedPageSize on FixedPage start tags. Sizes must be read with either quote style, a
 * byte-order mark and XML declaration, spaces around "=", attributes in either order, or a
 * self-closing tag. Other elements, missing, negative, unit-suffixed, huge, unterminated or
 * unquoted values, and attributes after the tag closes must be refused.
 */
#include "engine/fixed_page.h"

#include <gtest/gtest.h>

namespace paxodor::engine {
namespace {

TEST(FixedPage, ReadsTheSizeAttributes) {
  struct Case {
    const char* markup;
    float width, height;
  };
  for (const Case& c : {
           Case{R"(<FixedPage Width="793.76" Height="1122.56" xmlns="x">)", 793.76f, 1122.56f},
           Case{"\xEF\xBB\xBF<?xml version='1.0'?>\r\n<FixedPage\n xml:lang='en' Height = '1056'"
                " Width='816'>",
                816, 1056},
           Case{R"(<FixedPage Width="100" Height="200"/>)", 100, 200},
       }) {
    float w = 0, h = 0;
    // ASSERT stops this case at once on refusal, so the width and height checks never run on
    // values that were never written.
    ASSERT_TRUE(readFixedPageSize(c.markup, w, h)) << c.markup;
    // EXPECT_FLOAT_EQ allows a few units in the last place, so a parsed "793.76" matches the
    // literal 793.76f.
    EXPECT_FLOAT_EQ(w, c.width);
    EXPECT_FLOAT_EQ(h, c.height);
  }
}

TEST(FixedPage, RefusesMissingOrBadSizes) {
  for (const char* markup : {
           "",
           "<FixedDocument Width=\"1\" Height=\"2\">",
           "<FixedPageX Width=\"1\" Height=\"2\">",
           "<FixedPage Width=\"816\">",
           "<FixedPage Width=\"816\" Height=\"-5\">",
           "<FixedPage Width=\"816\" Height=\"12px\">",
           "<FixedPage Width=\"816\" Height=\"1e30\">",
           "<FixedPage Width=\"816\" Height=\"1056",
           "<FixedPage Width=816 Height=1056>",
           "<FixedPage> Width=\"816\" Height=\"1056\"",
       }) {
    float w = 0, h = 0;
    EXPECT_FALSE(readFixedPageSize(markup, w, h)) << markup;
  }
}

}  // namespace
}  // namespace paxodor::engine
