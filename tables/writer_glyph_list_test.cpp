#include "tables/writer_glyph_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "tables/writer_font_tables.h"

namespace paxodor {
namespace {

TEST(WriterGlyphList, BothOrdersAreStrictlySorted) {
  for (int i = 1; i < kWriterGlyphsByCode; ++i) {
    EXPECT_LT(writerGlyphsByCode[i - 1].unicode, writerGlyphsByCode[i].unicode) << i;
  }
  for (int i = 1; i < kWriterGlyphsByName; ++i) {
    EXPECT_LT(std::strcmp(writerGlyphsByName[i - 1].name, writerGlyphsByName[i].name), 0) << i;
  }
}

TEST(WriterGlyphList, NamesWithTwoValuesKeepTheFirstByName) {
  std::set<std::string> byCodeNames;
  for (const WriterGlyph& g : writerGlyphsByCode) byCodeNames.insert(g.name);
  // Every name of the value table is in the name table and vice versa.
  std::set<std::string> byNameNames;
  for (const WriterGlyph& g : writerGlyphsByName) byNameNames.insert(g.name);
  EXPECT_EQ(byCodeNames, byNameNames);
  EXPECT_EQ(kWriterGlyphsByCode - kWriterGlyphsByName, 12);  // the second values
}

// The built-in encodings name their glyphs after this list.
TEST(WriterGlyphList, BuiltinEncodingNamesAreListed) {
  for (const WriterBuiltinEncoding& e : writerBuiltinEncodings) {
    for (int code = 0; code < 256; ++code) {
      if (!e.glyphNames[code]) continue;
      bool found = false;
      for (const WriterGlyph& g : writerGlyphsByName) {
        found = found || std::strcmp(g.name, e.glyphNames[code]) == 0;
      }
      EXPECT_TRUE(found) << e.keyword << " " << code << " " << e.glyphNames[code];
    }
  }
}

}  // namespace
}  // namespace paxodor
