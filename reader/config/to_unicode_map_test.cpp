#include "reader/config/to_unicode_map.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "reader/config/reader_config.h"
#include "reader/config/testing/config_test_support.h"

namespace paxodor {
namespace {

using testing::IsolatedHome;
using testing::TempDir;
using Values = std::vector<uint32_t>;
using Formats = std::vector<std::string>;

struct Reports {
  Reports()
      : hook([this](const ErrorReport& r) {
          EXPECT_EQ(r.position, -1);
          formats.emplace_back(r.format);
        }) {}
  Formats formats;
  ScopedErrorHook hook;
};

struct MapDeleter {
  void operator()(ToUnicodeMap* map) const {
    if (map) map->release();
  }
};
using MapPtr = std::unique_ptr<ToUnicodeMap, MapDeleter>;

constexpr const char* kIllegalChar = "Illegal entry in bfchar block in ToUnicode CMap";
constexpr const char* kInvalidChar = "Invalid entry in bfchar block in ToUnicode CMap";
constexpr const char* kIllegalRange = "Illegal entry in bfrange block in ToUnicode CMap";
constexpr const char* kInvalidRange = "Invalid entry in bfrange block in ToUnicode CMap";
constexpr const char* kIllegal = "Illegal entry in ToUnicode CMap";

Values look(const ToUnicodeMap& map, uint32_t code, int capacity = 8) {
  Values out(static_cast<size_t>(capacity), 0xDEAD);
  int n = map.lookup(code, out.data(), capacity);
  out.resize(static_cast<size_t>(n));
  return out;
}

MapPtr fromText(const std::string& text, int width = 16) {
  return MapPtr(ToUnicodeMap::fromCMapText(ByteString(text.c_str()), width));
}

TEST(ToUnicodeMapTest, CMapText) {
  struct Case {
    std::string text;
    int width;
    std::vector<std::pair<uint32_t, Values>> lookups;
    Formats reports;
    uint32_t tableLength;
  };
  const std::string longHex = "<" + std::string(260, '0') + ">";
  const Case cases[] = {
      {"1 beginbfchar <41> <0061> endbfchar", 16, {{0x41, {0x61}}, {0x42, {}}}, {}, 256},
      // Without the count the first token is only ever a previous token.
      {"beginbfchar <41> <0061> endbfchar", 16, {{0x41, {}}}, {}, 256},
      // A block right after another is lost.
      {"1 beginbfchar <41> <0061> endbfchar beginbfrange <42> <43> <0062> endbfrange",
       16,
       {{0x41, {0x61}}, {0x42, {}}},
       {},
       256},
      {"1 beginbfrange <20> <22> <0041> endbfrange",
       16,
       {{0x20, {0x41}}, {0x22, {0x43}}, {0x23, {}}},
       {},
       256},
      // Multi-unit targets: the last unit counts up.
      {"1 beginbfrange <20> <22> <00660066> endbfrange",
       16,
       {{0x20, {0x66, 0x66}}, {0x21, {0x66, 0x67}}, {0x22, {0x66, 0x68}}},
       {},
       256},
      // The table grows as it would code by code (512, 1024, 2048).
      {"1 beginbfrange <0000> <044C> <0041> endbfrange", 16, {{0x44C, {0x41 + 0x44C}}}, {}, 2048},
      // An earlier multi-unit target of a code stands inside a later range; a single
      // value does not.
      {"1 beginbfchar <21> <00780079> endbfchar 1 beginbfrange <20> <22> <00410042> endbfrange",
       16,
       {{0x20, {0x41, 0x42}}, {0x21, {0x78, 0x79}}, {0x22, {0x41, 0x44}}},
       {},
       256},
      {"1 beginbfchar <21> <0078> endbfchar 1 beginbfrange <20> <21> <00410042> endbfrange",
       16,
       {{0x21, {0x41, 0x43}}},
       {},
       256},
      {"1 beginbfrange <01> <03> <zz> <04> <05> <0041004z> endbfrange",
       16,
       {{1, {}}, {3, {}}, {5, {}}},
       {kIllegal, kIllegal},
       256},
      // An array with fewer elements than codes; one with more leaves before its "]".
      {"1 beginbfrange <01> <03> [<0041> <0042>] endbfrange",
       16,
       {{1, {0x41}}, {2, {0x42}}, {3, {}}},
       {},
       256},
      {"1 beginbfrange <01> <02> [<0041> <0042> <0043>] <05> <05> <0045> endbfrange",
       16,
       {{1, {0x41}}, {2, {0x42}}, {5, {}}},
       {kIllegalRange, kIllegalRange},
       256},
      {"1 beginbfrange <01> <02> [<0041> x] endbfrange",
       16,
       {{1, {0x41}}, {2, {}}},
       {kIllegalRange},
       256},
      // Width 8: codes above 0xFF are reported and still entered; ranges are cut.
      {"1 beginbfchar <0100> <0041> endbfchar", 8, {{0x100, {0x41}}}, {kInvalidChar}, 512},
      {"1 beginbfrange <F0> <1FF> <0041> endbfrange",
       8,
       {{0xF0, {0x41}}, {0xFF, {0x50}}, {0x100, {}}},
       {kInvalidRange},
       256},
      // Width 16: a code past 0xFFFFFF is reported by the parser and dropped.
      {"1 beginbfchar <1000000> <0041> endbfchar", 16, {}, {kInvalidChar}, 256},
      {"1 beginbfchar <1000> <0041> endbfchar", 16, {{0x1000, {0x41}}}, {}, 0x1100},
      {"1 beginbfchar <012C> <0041> endbfchar", 16, {{300, {0x41}}}, {}, 512},
      {"1 beginbfchar <03E8> <0041> endbfchar", 16, {{1000, {0x41}}}, {}, 1024},
      // 36 digits give 8 values, 6 digits one.
      {"1 beginbfchar <41> <000100020003000400050006000700080009> endbfchar",
       16,
       {{0x41, {1, 2, 3, 4, 5, 6, 7, 8}}},
       {},
       256},
      {"1 beginbfchar <41> <004200> endbfchar", 16, {{0x41, {0x42}}}, {}, 256},
      // A surrogate pair is one value, also where a range counts it up; a half without
      // its partner stays as it is.
      {"3 beginbfchar <41> <D835DC00> <42> <0041D83DDE00> <43> <D8000041DC00> endbfchar",
       16,
       {{0x41, {0x1D400}}, {0x42, {0x41, 0x1F600}}, {0x43, {0xD800, 0x41, 0xDC00}}},
       {},
       256},
      {"1 beginbfrange <20> <21> <DB80DFB2> endbfrange",
       16,
       {{0x20, {0xF03B2}}, {0x21, {0xF03B3}}},
       {},
       256},
      // Eight values may take more than eight groups when they are pairs.
      {"1 beginbfchar <41> <D835DC00D835DC01D835DC02D835DC03D835DC04D835DC05D835DC06D835DC07"
       "D835DC08> endbfchar",
       16,
       {{0x41, {0x1D400, 0x1D401, 0x1D402, 0x1D403, 0x1D404, 0x1D405, 0x1D406, 0x1D407}}},
       {},
       256},
      // The earliest multi-unit target stands; a later single value replaces one.
      {"2 beginbfchar <41> <00660069> <41> <00660066> endbfchar",
       16,
       {{0x41, {0x66, 0x69}}},
       {},
       256},
      {"2 beginbfchar <41> <0061> <41> <0062> endbfchar", 16, {{0x41, {0x62}}}, {}, 256},
      // Bad digits.
      {"2 beginbfchar <4G> <0061> <42> <00zz> endbfchar",
       16,
       {{0x42, {}}},
       {kIllegalChar, kIllegal},
       256},
      {"1 beginbfchar <41> <0061006z> endbfchar", 16, {{0x41, {}}}, {kIllegal}, 256},
      {"1 beginbfchar 41 <0061> <42> endbfchar", 16, {}, {kIllegalChar, kIllegalChar}, 256},
      {"1 beginbfrange <01> <02> x endbfrange 1 beginbfrange <01>",
       16,
       {{1, {}}},
       {kIllegalRange, kIllegalRange},
       256},
      // A cut hex string has lost its '>'.
      {"1 beginbfchar <41> " + longHex + " endbfchar", 16, {{0x41, {}}}, {kIllegalChar}, 256},
      // usecmap without a configuration: not found, and the text goes on.
      {"/Missing usecmap 1 beginbfchar <41> <0061> endbfchar",
       16,
       {{0x41, {0x61}}},
       {"Couldn't find ToUnicode CMap file for '{0:s}'"},
       256},
  };
  for (const Case& c : cases) {
    Reports reports;
    MapPtr map = fromText(c.text, c.width);
    for (const auto& [code, values] : c.lookups) EXPECT_EQ(look(*map, code), values) << c.text;
    EXPECT_EQ(reports.formats, c.reports) << c.text;
    EXPECT_EQ(map->tableLength(), c.tableLength) << c.text;
  }
}

TEST(ToUnicodeMapTest, HugeRangesEndQuickly) {
  // Every code up to 0xFFFFFF is walked at most once: nothing past it is stored.
  MapPtr map = fromText("1 beginbfrange <00000000> <FFFFFFFF> <0041> endbfrange", 32);
  EXPECT_EQ(map->tableLength(), 0x1000000u);
  EXPECT_EQ(look(*map, 0xFFFFFF), Values{0x41 + 0xFFFFFFu});
  // Repeated multi-unit ranges keep one entry per code.
  std::string text = "1 beginbfrange";
  for (int i = 0; i < 50; ++i) text += " <0000> <FFFF> <0041004200430044>";
  MapPtr multi = fromText(text + " endbfrange", 16);
  EXPECT_EQ(multi->multiCount(), 0x10000);
  EXPECT_EQ(look(*multi, 0xFFFF), (Values{0x41, 0x42, 0x43, 0x44 + 0xFFFFu}));
}

// The heap in use, as malloc counts it (0 under a sanitizer's allocator).
size_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

TEST(ToUnicodeMapTest, FarCodesAreKeptOneByOne) {
  // Single codes far above the rest take no table that reaches them: one line each would
  // otherwise cost up to 64 MB, for every font of a page.
  Reports reports;
  const size_t before = heapInUse();
  MapPtr map = fromText(
      "4 beginbfchar <0041> <0061> <012345> <0043> <FFFFFE> <00410042> <FFFFFF> <0044> "
      "endbfchar",
      16);
  EXPECT_LT(heapInUse(), before + (size_t{1} << 20));
  EXPECT_EQ(reports.formats, (Formats{kInvalidChar, kInvalidChar, kInvalidChar}));
  EXPECT_EQ(map->tableLength(), 0x1000000u);
  const std::vector<std::pair<uint32_t, Values>> lookups = {
      {0x41, {0x61}},     {0x12345, {0x43}}, {0x12346, {}}, {0xFFFFFE, {0x41, 0x42}},
      {0xFFFFFF, {0x44}}, {0xFFFF, {}},      {0x10000, {}}, {0x1000000, {}}};
  for (const auto& [code, values] : lookups) EXPECT_EQ(look(*map, code), values) << code;

  // A walk over every code steps from the table straight to the far codes.
  std::vector<uint32_t> walked;
  for (uint32_t code = 0; code < map->tableLength(); code = map->nextCode(code))
    if (code >= 0x100) walked.push_back(code);
  EXPECT_EQ(walked, (std::vector<uint32_t>{0x12345, 0xFFFFFE, 0xFFFFFF}));

  // Mappings set on far codes, within tableLength, replace what they had.
  const uint32_t values[3] = {7, 8, 9};
  map->setMapping(0xFFFFFE, values, 1);
  map->setMapping(0xFFFFFF, values, 3);
  map->setMapping(0x20000, values + 1, 1);
  map->setMapping(0x1000000, values, 1);  // past tableLength: nothing
  EXPECT_EQ(look(*map, 0xFFFFFE), Values{7});
  EXPECT_EQ(look(*map, 0xFFFFFF), (Values{7, 8, 9}));
  EXPECT_EQ(look(*map, 0x20000), Values{8});
  EXPECT_EQ(look(*map, 0x1000000), Values{});

  // A range that later reaches past far codes takes them into the table: as for any code,
  // an entry of several values made first stands, and a single value gives way.
  MapPtr wide = fromText(
      "2 beginbfchar <020000> <0041> <020001> <00420043> endbfchar "
      "1 beginbfrange <01FFFF> <020002> <00610062> endbfrange",
      32);
  EXPECT_EQ(look(*wide, 0x1FFFF), (Values{0x61, 0x62}));
  EXPECT_EQ(look(*wide, 0x20000), (Values{0x61, 0x63}));
  EXPECT_EQ(look(*wide, 0x20001), (Values{0x42, 0x43}));
  EXPECT_EQ(look(*wide, 0x20002), (Values{0x61, 0x65}));
  EXPECT_EQ(reports.formats.size(), 3u);
}

TEST(ToUnicodeMapTest, IdentityAndSetMapping) {
  MapPtr identity(ToUnicodeMap::makeIdentity());
  EXPECT_EQ(look(*identity, 0x10FFFF), Values{0x10FFFF});
  EXPECT_EQ(look(*identity, 70000), Values{70000});
  uint32_t values[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  identity->setMapping(1, values, 1);
  EXPECT_TRUE(identity->isIdentity());
  identity->mergeCMapText(ByteString("1 beginbfchar <41> <0061> endbfchar"), 16);
  EXPECT_EQ(identity->tableLength(), 256u);
  EXPECT_EQ(look(*identity, 0x42), Values{});

  uint32_t table[256] = {};
  table[0x41] = 0x61;
  MapPtr simple(ToUnicodeMap::fromSimpleTable(table));
  EXPECT_EQ(look(*simple, 0x41), Values{0x61});
  simple->setMapping(0x42, values, 10);
  EXPECT_EQ(look(*simple, 0x42), (Values{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(look(*simple, 0x42, 2), (Values{1, 2}));
  simple->setMapping(0x42, values + 2, 2);  // replaces the entry
  EXPECT_EQ(look(*simple, 0x42), (Values{3, 4}));
  simple->setMapping(0x42, values, 1);  // hides it
  EXPECT_EQ(look(*simple, 0x42), Values{1});
  EXPECT_EQ(simple->multiCount(), 1);
  simple->setMapping(0x1000, values, 2);  // past the table: nothing
  EXPECT_EQ(look(*simple, 0x1000), Values{});
}

TEST(ToUnicodeMapTest, CollectionFile) {
  Reports reports;
  TempDir dir;
  ByteString collection("Adobe-Japan1");
  auto load = [&](const std::string& text) {
    return MapPtr(
        ToUnicodeMap::loadCollectionFile(ByteString(dir.write("c", text).c_str()), collection));
  };
  MapPtr map = load("0041\n\n0x42 trailing\n");
  EXPECT_EQ(map->tableLength(), 3u);
  EXPECT_EQ(look(*map, 0), Values{0x41});
  EXPECT_EQ(look(*map, 1), Values{});
  EXPECT_EQ(look(*map, 2), Values{0x42});
  EXPECT_TRUE(map->matches(collection));
  EXPECT_EQ(reports.formats, Formats{"Bad line ({0:d}) in cidToUnicode file '{1:t}'"});
  // A line of 70 digits counts as two; an empty file gives the identity map.
  EXPECT_EQ(load(std::string(70, '1') + "\n0043\n")->tableLength(), 3u);
  EXPECT_TRUE(load("")->isIdentity());
  std::string many;
  for (int i = 0; i < 32769; ++i) many += "20\n";
  EXPECT_EQ(load(many)->tableLength(), 32769u);
  EXPECT_EQ(ToUnicodeMap::loadCollectionFile(ByteString(dir.file("none").c_str()), collection),
            nullptr);
}

TEST(ToUnicodeMapTest, RemapFile) {
  TempDir dir;
  struct Case {
    const char* text;
    std::vector<std::pair<uint32_t, Values>> lookups;
    int badLines;
    uint32_t tableLength;
  };
  const Case cases[] = {
      {"FB01 0066 0069\n0041 0061\n", {{0xFB01, {0x66, 0x69}}, {0x41, {0x61}}}, 0, 0xFB02},
      {"0041\n", {}, 1, 0},
      {"0041 1 2 3 4 5 6 7 8 9 10\n", {{0x41, {1, 2, 3, 4, 5, 6, 7, 8}}}, 0, 0x42},
      // Nothing used: no table, so the identity map.
      {"0041 006G 0062\n", {{0x41, {0x41}}}, 2, 0},
      {"0041 0061 006G\n", {{0x41, {0x61}}}, 1, 0x42},
      {"00E9 0065 0301\n", {{0xE9, {0x65, 0x301}}}, 0, 0xEA},
      {"1FFFF 41\n\n10000000 41\n", {{0x1FFFF, {0x41}}}, 2, 0x20000},
  };
  for (const Case& c : cases) {
    Reports reports;
    ByteString name(dir.write("r", c.text).c_str());
    MapPtr map(ToUnicodeMap::loadRemapFile(name));
    ASSERT_TRUE(map);
    EXPECT_TRUE(map->matches(name));
    for (const auto& [code, values] : c.lookups) EXPECT_EQ(look(*map, code), values) << c.text;
    EXPECT_EQ(static_cast<int>(reports.formats.size()), c.badLines) << c.text;
    EXPECT_EQ(map->tableLength(), c.tableLength) << c.text;
  }
}

TEST(ToUnicodeMapTest, CacheMovesHitsToTheFront) {
  ToUnicodeMapCache cache(4);
  std::vector<MapPtr> maps;
  TempDir dir;
  for (const char* tag : {"S", "R", "Q", "P", "T"})
    maps.emplace_back(ToUnicodeMap::loadCollectionFile(ByteString(dir.write(tag, "41\n").c_str()),
                                                       ByteString(tag)));
  for (int i = 0; i < 4; ++i) cache.add(maps[i].get());  // P Q R S
  MapPtr r(cache.find(ByteString("R")));
  EXPECT_EQ(r.get(), maps[1].get());
  EXPECT_EQ(r->refCount(), 3);
  EXPECT_EQ(cache.slot(1), maps[3].get());
  EXPECT_EQ(cache.find(ByteString("nothing")), nullptr);
  cache.add(maps[4].get());  // T R P Q; S released
  EXPECT_EQ(maps[0]->refCount(), 1);
  EXPECT_EQ(cache.slot(0), maps[4].get());
  EXPECT_EQ(cache.slot(3), maps[2].get());
}

TEST(ToUnicodeMapTest, ReaderConfigQueriesAndUseCMapFiles) {
  IsolatedHome home;
  TempDir dir;
  std::string rc = "toUnicodeDir " + dir.path().string() + "\n";
  rc += "cidToUnicode Adobe-Japan1 " + dir.write("japan", "0020\n0021\n") + "\n";
  rc += "unicodeToUnicode Times " + dir.write("times", "0041 0061\n") + "\n";
  dir.write("Base", "1 beginbfchar <41> <0061> endbfchar /Self usecmap");
  dir.write("Self", "/Self usecmap 1 beginbfchar <42> <0062> endbfchar");
  std::shared_ptr<ReaderConfig> config = testing::configFromText(dir, rc);
  LibrarySession session;
  session.setReaderConfig(config);
  const CurrentLibrarySession current(session);
  {
    Reports reports;
    MapPtr text = fromText("/Base usecmap 1 beginbfchar <43> <0063> endbfchar");
    EXPECT_EQ(look(*text, 0x41), Values{0x61});
    EXPECT_EQ(look(*text, 0x42), Values{0x62});
    EXPECT_EQ(look(*text, 0x43), Values{0x63});
    EXPECT_EQ(reports.formats.size(), 1u);  // Self naming itself
  }
  MapPtr japan(config->collectionToUnicode(ByteString("Adobe-Japan1")));
  ASSERT_TRUE(japan);
  EXPECT_EQ(look(*japan, 1), Values{0x21});
  EXPECT_EQ(MapPtr(config->collectionToUnicode(ByteString("Adobe-Japan1"))).get(), japan.get());
  EXPECT_EQ(config->collectionToUnicode(ByteString("Adobe-GB1")), nullptr);
  MapPtr times(config->fontToUnicodeRemap(ByteString("ABCDEF+Times-Roman")));
  ASSERT_TRUE(times);
  EXPECT_EQ(look(*times, 0x41), Values{0x61});
  EXPECT_EQ(config->fontToUnicodeRemap(ByteString("Helvetica")), nullptr);
  session.setReaderConfig(nullptr);
  config.reset();
  EXPECT_EQ(japan->refCount(), 1);  // outlives the cache
}

}  // namespace
}  // namespace paxodor
