/*
 * Checks the seven built-in encoding tables against fixed expectations: the glyph count of each
 * table, names at chosen codes, the codes a repeated glyph occupies, ranges that must stay empty,
 * agreement between the two expert tables, and that the start-up hook leaves entries in place.
 * kTables pairs every table with its expected count so that one loop covers all seven. codesOf and
 * expectEmpty are helpers that scan a table by index. The tests read the tables directly and share
 * no state, so they can run in any order.
 */
#include "tables/encoding_tables.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace paxodor {
namespace {

// One row per table: a label for failure messages, the table, and the number of non-null entries
// it must hold.
struct NamedTable {
  const char* label;
  const char* const* names;
  int glyphCount;
};

// The counts add up to 1302 (223 + 165 + 224 + 149 + 165 + 188 + 188), the total that
// GlyphCountsAndEmptyControlCodes checks as well.
const NamedTable kTables[] = {
    {"macRoman", macRomanEncodingNames, 223},
    {"macExpert", macExpertEncodingNames, 165},
    {"winAnsi", winAnsiEncodingNames, 224},
    {"standard", standardEncodingNames, 149},
    {"expert", expertEncodingNames, 165},
    {"symbol", symbolEncodingNames, 188},
    {"zapfDingbats", zapfDingbatsEncodingNames, 188},
};

// Scans codes 0 to 255 in order, so the result is ascending and can be compared with a literal
// vector; an absent name gives an empty vector. The null test comes first because comparing a
// std::string with a null pointer is undefined.
std::vector<int> codesOf(const char* const* table, const std::string& name) {
  std::vector<int> codes;
  for (int c = 0; c < 256; ++c) {
    if (table[c] && name == table[c]) codes.push_back(c);
  }
  return codes;
}

// Both bounds are inclusive, so from 127 to 160 covers 34 codes; the label tells failures from
// different tables apart.
void expectEmpty(const char* const* table, int from, int to, const char* label) {
  for (int c = from; c <= to; ++c) EXPECT_EQ(table[c], nullptr) << label << " code " << c;
}

TEST(EncodingTables, GlyphCountsAndEmptyControlCodes) {
  int total = 0;
  for (const NamedTable& t : kTables) {
    int count = 0;
    // The comparison yields a bool, which adds 0 or 1, so this counts the non-null entries.
    for (int c = 0; c < 256; ++c) count += t.names[c] != nullptr;
    EXPECT_EQ(count, t.glyphCount) << t.label;
    total += count;
    expectEmpty(t.names, 0, 31, t.label);
    // The tables are told apart by address: winAnsi is skipped because it holds "bullet" at 127.
    if (t.names != winAnsiEncodingNames) {
      EXPECT_EQ(t.names[127], nullptr) << t.label;
    }
  }
  EXPECT_EQ(total, 1302);
}

TEST(EncodingTables, SpotCodes) {
  const struct {
    const char* const* table;
    int code;
    const char* name;  // null: no glyph
  } cases[] = {
      {macRomanEncodingNames, 39, "quotesingle"},   {macRomanEncodingNames, 96, "grave"},
      {macRomanEncodingNames, 202, "space"},        {macRomanEncodingNames, 219, "currency"},
      {macRomanEncodingNames, 173, "notequal"},     {macRomanEncodingNames, 176, "infinity"},
      {macRomanEncodingNames, 178, "lessequal"},    {macRomanEncodingNames, 179, "greaterequal"},
      {macRomanEncodingNames, 182, "partialdiff"},  {macRomanEncodingNames, 183, "summation"},
      {macRomanEncodingNames, 184, "product"},      {macRomanEncodingNames, 185, "pi"},
      {macRomanEncodingNames, 186, "integral"},     {macRomanEncodingNames, 189, "Omega"},
      {macRomanEncodingNames, 195, "radical"},      {macRomanEncodingNames, 197, "approxequal"},
      {macRomanEncodingNames, 198, "Delta"},        {macRomanEncodingNames, 215, "lozenge"},
      {macRomanEncodingNames, 240, "apple"},        {macRomanEncodingNames, 127, nullptr},
      {winAnsiEncodingNames, 39, "quotesingle"},    {winAnsiEncodingNames, 96, "grave"},
      {winAnsiEncodingNames, 128, "Euro"},          {winAnsiEncodingNames, 160, "space"},
      {winAnsiEncodingNames, 173, "hyphen"},        {winAnsiEncodingNames, 127, "bullet"},
      {standardEncodingNames, 39, "quoteright"},    {standardEncodingNames, 96, "quoteleft"},
      {standardEncodingNames, 164, "fraction"},     {standardEncodingNames, 169, "quotesingle"},
      {standardEncodingNames, 193, "grave"},        {standardEncodingNames, 207, "caron"},
      {standardEncodingNames, 201, nullptr},        {standardEncodingNames, 204, nullptr},
      {standardEncodingNames, 225, "AE"},           {standardEncodingNames, 245, "dotlessi"},
      {macExpertEncodingNames, 35, "centoldstyle"}, {macExpertEncodingNames, 68, "Ethsmall"},
      {macExpertEncodingNames, 71, "onequarter"},   {macExpertEncodingNames, 208, "figuredash"},
      {macExpertEncodingNames, 135, "Aacutesmall"}, {macExpertEncodingNames, 159, "Udieresissmall"},
      {macExpertEncodingNames, 190, "AEsmall"},     {macExpertEncodingNames, 191, "Oslashsmall"},
      {macExpertEncodingNames, 207, "OEsmall"},     {macExpertEncodingNames, 216, "Ydieresissmall"},
      {macExpertEncodingNames, 251, "Ringsmall"},   {macExpertEncodingNames, 128, nullptr},
      {macExpertEncodingNames, 160, nullptr},       {expertEncodingNames, 33, "exclamsmall"},
      {expertEncodingNames, 36, "dollaroldstyle"},  {expertEncodingNames, 97, "Asmall"},
      {expertEncodingNames, 122, "Zsmall"},         {expertEncodingNames, 162, "centoldstyle"},
      {expertEncodingNames, 224, "Agravesmall"},    {expertEncodingNames, 240, "Ethsmall"},
      {expertEncodingNames, 247, "OEsmall"},        {expertEncodingNames, 254, "Thornsmall"},
      {expertEncodingNames, 255, "Ydieresissmall"}, {expertEncodingNames, 35, nullptr},
      {expertEncodingNames, 64, nullptr},           {symbolEncodingNames, 34, "universal"},
      {symbolEncodingNames, 36, "existential"},     {symbolEncodingNames, 39, "suchthat"},
      {symbolEncodingNames, 45, "minus"},           {symbolEncodingNames, 97, "alpha"},
      {symbolEncodingNames, 161, "Upsilon1"},       {symbolEncodingNames, 189, "arrowvertex"},
      {symbolEncodingNames, 254, "bracerightbt"},   {zapfDingbatsEncodingNames, 33, "a1"},
      {zapfDingbatsEncodingNames, 35, "a202"},      {zapfDingbatsEncodingNames, 39, "a119"},
      {zapfDingbatsEncodingNames, 161, "a101"},     {zapfDingbatsEncodingNames, 254, "a191"},
  };
  // A null name in a row means the code must be empty; otherwise the entry must exist and match.
  for (const auto& c : cases) {
    if (c.name == nullptr) {
      EXPECT_EQ(c.table[c.code], nullptr) << "code " << c.code;
    } else {
      // ASSERT stops the test at the first missing entry, so a null never reaches the string
      // comparison.
      ASSERT_NE(c.table[c.code], nullptr) << "code " << c.code;
      EXPECT_STREQ(c.table[c.code], c.name) << "code " << c.code;
    }
  }
}

// Ascending code lists are compared whole; for example "bullet" must sit at exactly the seven
// winAnsi codes 127, 129, 141, 143, 144, 149 and 157, no more and no fewer.
TEST(EncodingTables, CodesOfRepeatedGlyphs) {
  EXPECT_EQ(codesOf(winAnsiEncodingNames, "bullet"),
            (std::vector<int>{127, 129, 141, 143, 144, 149, 157}));
  EXPECT_EQ(codesOf(winAnsiEncodingNames, "space"), (std::vector<int>{32, 160}));
  EXPECT_EQ(codesOf(winAnsiEncodingNames, "hyphen"), (std::vector<int>{45, 173}));
  EXPECT_EQ(codesOf(macRomanEncodingNames, "space"), (std::vector<int>{32, 202}));
  // An empty result means the name appears at no code of that table.
  EXPECT_TRUE(codesOf(macRomanEncodingNames, "Euro").empty());
  EXPECT_TRUE(codesOf(symbolEncodingNames, "Euro").empty());
  EXPECT_TRUE(codesOf(symbolEncodingNames, "apple").empty());
}

TEST(EncodingTables, EmptyRanges) {
  // winAnsi has a glyph at every code from 32 up, and macRoman at every such code but 127; the
  // other tables have gaps, which are checked below.
  for (int c = 32; c < 256; ++c) {
    EXPECT_NE(winAnsiEncodingNames[c], nullptr) << c;
    if (c != 127) {
      EXPECT_NE(macRomanEncodingNames[c], nullptr) << c;
    }
  }
  expectEmpty(standardEncodingNames, 127, 160, "standard");
  expectEmpty(expertEncodingNames, 127, 160, "expert");
  // The gaps of macExpert are scattered, so they are listed code by code rather than as one range.
  for (int c : {127, 128, 131, 132, 133, 134, 160}) EXPECT_EQ(macExpertEncodingNames[c], nullptr);
  expectEmpty(macExpertEncodingNames, 252, 255, "macExpert");
  // Symbol and ZapfDingbats share these empty codes, so one loop covers both; the shared label
  // does not say which of the two failed.
  for (const char* const* t : {symbolEncodingNames, zapfDingbatsEncodingNames}) {
    expectEmpty(t, 127, 160, "symbol font");
    EXPECT_EQ(t[240], nullptr);
    EXPECT_EQ(t[255], nullptr);
  }
}

// insert(...).second is false for a name already in the set, so each expert table must name every
// glyph once, and both tables must use the same set of names.
TEST(EncodingTables, ExpertSetsAgree) {
  std::set<std::string> macExpert, expert;
  for (int c = 0; c < 256; ++c) {
    if (macExpertEncodingNames[c]) {
      EXPECT_TRUE(macExpert.insert(macExpertEncodingNames[c]).second);
    }
    if (expertEncodingNames[c]) {
      EXPECT_TRUE(expert.insert(expertEncodingNames[c]).second);
    }
  }
  EXPECT_EQ(macExpert, expert);
  // The small capitals of the Latin-1 letters stand at the codes of those letters, apart
  // from the two codes Latin-1 gives to signs (247 divide, 255 ydieresis).
  for (int c = 224; c < 256; ++c) {
    // Example: 224 - 32 = 192, so expertEncodingNames[224] must equal winAnsiEncodingNames[192]
    // plus "small", which is "Agravesmall", as SpotCodes also expects. EmptyRanges requires every
    // winAnsi entry from 32 up to be non-null, so the string construction below gets a real name.
    if (c == 247 || c == 255) continue;
    std::string capital = winAnsiEncodingNames[c - 32];
    EXPECT_EQ(expertEncodingNames[c], capital + "small") << c;
  }
  for (int c = 'a'; c <= 'z'; ++c) {
    // For 'a' (97) this builds "A" + "small" = "Asmall", and macExpert must name the same glyph at
    // that code.
    EXPECT_EQ(expertEncodingNames[c], std::string(1, static_cast<char>(c - 32)) + "small");
    EXPECT_STREQ(expertEncodingNames[c], macExpertEncodingNames[c]);
  }
}

TEST(EncodingTables, MacRomanNameMapKeepsTheLowestCode) {
  // The reader's configuration adds the names from code 255 down, later adds winning.
  std::map<std::string, int> codes;
  // The loop runs from 255 down and each assignment overwrites the previous one, so the lowest
  // code wins; "space" is written at 202 and then at 32, which leaves 32.
  for (int c = 255; c >= 0; --c) {
    if (macRomanEncodingNames[c]) codes[macRomanEncodingNames[c]] = c;
  }
  // There are 222 distinct names for 223 glyphs, so exactly one name repeats, and
  // CodesOfRepeatedGlyphs shows that this name is "space".
  EXPECT_EQ(codes.size(), 222u);
  EXPECT_EQ(codes["space"], 32);
  EXPECT_EQ(codes["apple"], 240);
  EXPECT_EQ(codes["currency"], 219);
  EXPECT_EQ(codes.count("Euro"), 0u);
}

TEST(EncodingTables, LatinTablesAgreeOnAsciiLettersAndDigits) {
  for (int c = '0'; c <= 'z'; ++c) {
    // In the default C locale this skips the seven bytes between '9' and 'A' and the six between
    // 'Z' and 'a', leaving the 62 digits and letters.
    if (!std::isalnum(c)) continue;
    ASSERT_NE(standardEncodingNames[c], nullptr) << c;
    EXPECT_STREQ(standardEncodingNames[c], winAnsiEncodingNames[c]);
    EXPECT_STREQ(standardEncodingNames[c], macRomanEncodingNames[c]);
  }
}

// Compares the pointer and the text of the entry, so the hook may neither replace the entry nor
// change its string.
TEST(EncodingTables, StartUpHookChangesNothing) {
  const char* before = standardEncodingNames[65];
  initStandardEncodingNames();
  EXPECT_EQ(standardEncodingNames[65], before);
  EXPECT_STREQ(standardEncodingNames[65], "A");
}

}  // namespace
}  // namespace paxodor
