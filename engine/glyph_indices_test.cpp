#include "engine/glyph_indices.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

#include "engine/testing/glyph_indices_test_reading.h"

namespace paxodor::engine {
namespace {

constexpr const GlyphsReading& kReading = testing::kPlainReading;

struct Case {
  const char* unicode;  // nullptr: no UnicodeString
  const char* in;       // nullptr: no Indices
  const char* out;
  int64_t glyphs;
};

TEST(GlyphIndices, WalksAsTheReaderAndRepairsWhatWouldKeepItBusy) {
  const Case cases[] = {
      // Well formed: indices, clusters, advances and offsets, empty entries, a text
      // longer than the indices, the "{}" escape.
      {"abc", "47;72;87", "47;72;87", 3},
      {"ffab", "(2:1)36,50;72,,1.5,-2;;3", "(2:1)36,50;72,,1.5,-2;;3", 4},
      {nullptr, "(1:3)1;2", "(1:3)1;2", 3},
      {"abcd", "1", "1", 4},
      {"{}{ab", nullptr, nullptr, 3},
      {"x", "1,NaN;2,inf", "1,NaN;2,inf", 2},
      // Characters no entry begins with are removed; what is joined is walked again.
      {"ab", "1 ;2", "1;2", 2},
      {"x", "1;#", "1;", 1},
      {nullptr, "+5;-1", "5;1", 2},
      {nullptr, "1,1e;2", "1,1;2", 2},
      {nullptr, "1,5 e3", "1,53", 1},
      {nullptr, "abc", "", 0},
      // Character counts beyond the text are written down to what is left of it.
      {"abc", "(2147483647:1)1", "(0000000003:1)1", 1},
      {nullptr, "(99999999999:1)2", "(00000000001:1)2", 1},
      {"\xC3\xA9\xE4\xB8\xAD", "(9:1)1;2", "(5:1)1;2", 2},
      {"ab", "(9#9#9:1)5", "(002:1)5", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in ? c.in : "(none)");
    std::optional<std::string> indices;
    if (c.in) indices = c.in;
    char* data = indices ? indices->data() : nullptr;
    const GlyphsRepair first = repairGlyphIndices(data, c.unicode, 1000, kReading);
    if (c.out) {
      EXPECT_EQ(std::string(data), c.out);
    }
    EXPECT_EQ(first.glyphs, c.glyphs);
    EXPECT_EQ(first.changed, c.in && std::string(c.in) != c.out);
    // The repaired text reads the same again.
    const GlyphsRepair again = repairGlyphIndices(data, c.unicode, 1000, kReading);
    EXPECT_FALSE(again.changed);
    EXPECT_EQ(again.glyphs, c.glyphs);
  }
}

TEST(GlyphIndices, GlyphsBeyondTheLimitAreCountedWithoutMakingThem) {
  const std::string text(5000, 'a');
  for (const char* in :
       std::initializer_list<const char*>{"(1:2147483647)1", "(1:99999999999)", nullptr}) {
    std::optional<std::string> indices;
    if (in) indices = in;
    const GlyphsRepair r =
        repairGlyphIndices(indices ? indices->data() : nullptr, text.c_str(), 1000, kReading);
    EXPECT_GT(r.glyphs, 1000) << (in ? in : "(none)");
  }
}

}  // namespace
}  // namespace paxodor::engine
