/*
 * Tests CMap and CMapCache. Maps are built from in-memory CMap streams with fromText, or from
 * folders of CMap files made current through a configuration, and each test checks lookupCid
 * results, writing modes, identity flags and the format strings of the reports raised. Reports
 * gathers those formats, and MapPtr releases each map reference a test receives. The cases trace
 * the code tree, the range and merge rules, usecmap cycles and depth, cache order and reference
 * counts, and use from several threads.
 */
#include "reader/config/cmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "reader/config/reader_config.h"
#include "reader/config/testing/config_test_support.h"
#include "reader/gmem.h"
#include "reader/pdf_object.h"
#include "reader/testing/test_streams.h"

namespace paxodor {
namespace {

using testing::IsolatedHome;
using testing::TempDir;

// Collects the format texts of the CMap reports.
struct Reports {
  // Each report that reaches the hook must carry position -1, as every CMap report does, and its
  // format text is kept.
  Reports()
      : hook([this](const ErrorReport& r) {
          EXPECT_EQ(r.position, -1);
          formats.emplace_back(r.format);
        }) {}
  // Declared before hook, so it is built first and outlives the hook that appends to it.
  std::vector<std::string> formats;
  ScopedErrorHook hook;
};

constexpr const char* kIllegalCidChar = "Illegal entry in cidchar block in CMap";
constexpr const char* kIllegalCidRange = "Illegal entry in cidrange block in CMap";
constexpr const char* kInvalidCid = "Invalid CID ({0:x} - {1:x} [{2:d} bytes]) in CMap";
constexpr const char* kNotFound = "Couldn't find '{0:t}' CMap file for '{1:t}' collection";
constexpr const char* kUnknown = "Unknown CMap '{0:t}' for character collection '{1:t}'";
constexpr const char* kCollision = "Collision in usecmap";

struct MapDeleter {
  void operator()(CMap* map) const {
    if (map) map->release();
  }
};
using MapPtr = std::unique_ptr<CMap, MapDeleter>;

// The stream lives on this frame only; fromStream rewinds, reads and closes it, and the caller
// owns the returned map.
MapPtr fromText(const std::string& text, PdfObject dict = PdfObject()) {
  testing::BytesStream stream(text, std::move(dict));
  return MapPtr(CMap::fromStream(ByteString("Adobe-Japan1"), &stream));
}

struct Lookup {
  uint32_t cid;
  uint32_t code;
  int used;
  bool operator==(const Lookup&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Lookup& l) {
  return os << "{cid " << l.cid << ", code 0x" << std::hex << l.code << std::dec << ", used "
            << l.used << "}";
}

Lookup look(const CMap& map, std::initializer_list<uint8_t> bytes) {
  // An empty list gives length 0, which lookupCid answers before reading any byte.
  std::vector<uint8_t> b(bytes);
  Lookup l{};
  l.cid = map.lookupCid(b.data(), static_cast<int>(b.size()), l.code, l.used);
  return l;
}

// Makes a configuration current (and undoes it).
class CurrentConfig {
 public:
  explicit CurrentConfig(const std::string& rcText) {
    session_.setReaderConfig(testing::configFromText(dir_, rcText));
  }
  ReaderConfig& operator*() { return *session_.readerConfig(); }
  ReaderConfig* operator->() { return session_.readerConfig(); }
  // Clears the session's configuration; maps already handed out keep their own references.
  void reset() { session_.setReaderConfig(nullptr); }

 private:
  TempDir dir_;
  LibrarySession session_;
  // Declared last, so it is destroyed first, before the session and the folder it refers to.
  CurrentLibrarySession current_{session_};
};

TEST(CMapTest, IdentityMapsWithoutFiles) {
  Reports reports;
  ByteString collection("Adobe-Japan1");
  MapPtr h(CMap::load(nullptr, collection, ByteString("Identity-H")));
  MapPtr v(CMap::load(nullptr, collection, ByteString("Identity-V")));
  MapPtr plain(CMap::load(nullptr, collection, ByteString("Identity")));
  ASSERT_TRUE(h && v && plain);
  EXPECT_TRUE(h->isIdentity() && !h->hasTree());
  EXPECT_EQ(h->writingMode, 0);
  EXPECT_EQ(v->writingMode, 1);
  EXPECT_EQ(plain->writingMode, 0);
  EXPECT_TRUE(h->matches(collection, ByteString("Identity-H")));
  EXPECT_FALSE(h->matches(ByteString("Adobe-GB1"), ByteString("Identity-H")));
  // Identity maps have no tree: two bytes form both the code and the CID, extra bytes are left
  // over, and one byte alone is unmapped.
  EXPECT_EQ(look(*h, {0x12, 0x34}), (Lookup{0x1234, 0x1234, 2}));
  EXPECT_EQ(look(*h, {0x12, 0x34, 0x56}), (Lookup{0x1234, 0x1234, 2}));
  EXPECT_EQ(look(*h, {0x12}), (Lookup{0, 0x12, 1}));
  EXPECT_EQ(look(*h, {}), (Lookup{0, 0, 0}));
  EXPECT_TRUE(reports.formats.empty());
  // Identity names compare case-sensitively, so "identity-h" is looked for as a file and not
  // found.
  EXPECT_EQ(CMap::load(nullptr, collection, ByteString("identity-h")), nullptr);
  EXPECT_EQ(reports.formats, std::vector<std::string>{kNotFound});
}

TEST(CMapTest, CodeTreeLookups) {
  // Mixed lengths: one-byte codes beside two-byte codes under 0x81, a four-byte range.
  MapPtr map = fromText(
      "3 begincidrange <0000> <00ff> 100 <20> <7e> 1 <81408000> <814080ff> 5000 endcidrange\n"
      "1 begincidchar <8140> 633 endcidchar");
  struct Case {
    std::vector<uint8_t> bytes;
    Lookup expected;
  };
  // Traces: 00 41 lands in the 256-code range at 100 + 0x41 = 165; 41 00 in <20>-<7e> at 1 + 0x41
  // - 0x20 = 34; 81 40 80 10 at 5000 + 0x10 = 5016; 81 40 7F reaches an unmapped leaf of the third
  // table.
  const Case cases[] = {
      {{0x00, 0x41}, {165, 0x0041, 2}},
      {{0x01, 0x41}, {0, 0x01, 1}},  // unmapped leaf: one byte
      {{0x00}, {0, 0x00, 1}},        // the bytes end inside a subtable
      {{0x41, 0x00}, {34, 0x41, 1}},
      {{0x81, 0x40, 0x80, 0x10}, {5016, 0x81408010, 4}},
      {{0x81, 0x40, 0x80}, {0, 0x81, 1}},
      {{0x81, 0x40, 0x7F, 0x00}, {0, 0x81407F, 3}},
  };
  for (const Case& c : cases) {
    Lookup l{};
    l.cid = map->lookupCid(c.bytes.data(), static_cast<int>(c.bytes.size()), l.code, l.used);
    EXPECT_EQ(l, c.expected) << std::hex << int(c.bytes[0]);
  }
  // <8140> was turned into a subtable by the four-byte range: the cidchar is refused.
}

TEST(CMapTest, RangesTouchOnlyTheLastByte) {
  Reports reports;
  // <0000> <01ff> writes only the last byte under 0x00, and <0050> <0040>, with its low above its
  // high, writes nothing.
  MapPtr map = fromText("2 begincidrange <0000> <01ff> 1 <0050> <0040> 9 endcidrange");
  EXPECT_EQ(look(*map, {0x00, 0xFF}), (Lookup{256, 0x00FF, 2}));
  EXPECT_EQ(look(*map, {0x01, 0x00}), (Lookup{0, 0x01, 1}));
  // 0x45 sits 0x45 steps after 0x00, so its CID is 1 + 0x45 = 0x46.
  EXPECT_EQ(look(*map, {0x00, 0x45}), (Lookup{0x46, 0x0045, 2}));
  EXPECT_TRUE(reports.formats.empty());
}

TEST(CMapTest, LeavesBecomeSubtablesButNotTheReverse) {
  Reports reports;
  // <4142> turns the leaf <41> into a subtable, so its CID 10 is dropped without a report.
  MapPtr grown = fromText("2 begincidchar <41> 10 <4142> 20 endcidchar");
  EXPECT_EQ(look(*grown, {0x41, 0x42}), (Lookup{20, 0x4142, 2}));
  EXPECT_EQ(look(*grown, {0x41}), (Lookup{0, 0x41, 1}));
  EXPECT_TRUE(reports.formats.empty());
  // In the other order <41> meets the subtable and is refused with an Invalid CID report.
  MapPtr kept = fromText("2 begincidchar <4142> 20 <41> 10 endcidchar");
  EXPECT_EQ(look(*kept, {0x41, 0x42}), (Lookup{20, 0x4142, 2}));
  EXPECT_EQ(reports.formats, std::vector<std::string>{kInvalidCid});
}

TEST(CMapTest, TablesAreBounded) {
  // Four-byte codes with a new three-byte prefix each need two new tables apiece: past the
  // bound the entries are refused, the tables already made stay usable.
  Reports reports;
  std::string text = "1 begincidchar\n";
  char code[16];
  // Code i is <%06x00>: i fills the second and third bytes, so i = 0x7FFF gives the bytes 00 7F FF
  // 00 checked below.
  for (uint32_t i = 0; i < CMap::kMaxTables; ++i) {
    std::snprintf(code, sizeof code, "<%06x00> 7\n", i);
    text += code;
  }
  MapPtr map = fromText(text + "endcidchar");
  EXPECT_EQ(look(*map, {0x00, 0x00, 0x00, 0x00}), (Lookup{7, 0, 4}));
  EXPECT_EQ(look(*map, {0x00, 0x7F, 0xFF, 0x00}).cid, 7u);
  // Codes from late in the loop find no table left and stay unmapped.
  EXPECT_EQ(look(*map, {0x00, 0xFF, 0xFF, 0x00}).cid, 0u);
  ASSERT_FALSE(reports.formats.empty());
  EXPECT_EQ(reports.formats.back(), "Too many code tables in CMap");
}

TEST(CMapTest, MalformedEntries) {
  struct Case {
    const char* text;
    std::vector<std::string> reports;
    Lookup at41;  // lookup of the bytes 41 42
  };
  // In the first case <4> and <> are not hex tokens, 41 has no brackets, <zz> reads no digit and
  // <0102030405> has five bytes: five reports, and <41> 7 still lands. A cid block cut short by
  // its end word or by the end of the text loses only its unfinished entry.
  const Case cases[] = {
      // Bad codes are reported and skipped; the block goes on.
      {"6 begincidchar <4> 1 <> 2 41 3 <zz> 4 <0102030405> 5 <41> 7 endcidchar",
       {kIllegalCidChar, kIllegalCidChar, kIllegalCidChar, kIllegalCidChar, kIllegalCidChar},
       {7, 0x41, 1}},
      // "%x" reads the leading digits only: <4z> is the code 4.
      {"2 begincidchar <4z> 8 <41> 6 endcidchar", {}, {6, 0x41, 1}},
      {"1 begincidchar <41> endcidchar 1 begincidchar <41> 9 endcidchar",
       {kIllegalCidChar},
       {9, 0x41, 1}},
      {"1 begincidchar <41>", {kIllegalCidChar}, {0, 0x41, 1}},
      // Codes of different lengths or shapes are skipped silently.
      {"3 begincidrange <00> <0000> 1 <41> 42 3 <41> <41> 6 endcidrange", {}, {6, 0x41, 1}},
      {"1 begincidrange <41> <41>", {kIllegalCidRange}, {0, 0x41, 1}},
      {"1 begincidrange <41> endcidrange <41> <41> 1 endcidrange",
       {kIllegalCidRange},
       {0, 0x41, 1}},
      {"1 begincidrange <41>", {kIllegalCidRange}, {0, 0x41, 1}},
      // Counts and codespace ranges have no effect; a "usecmap" after a non-name does
      // nothing.
      {"begincodespacerange <00> <ff> endcodespacerange x usecmap 1 begincidchar <41> -2 "
       "endcidchar",
       {},
       {0xFFFFFFFE, 0x41, 1}},
  };
  for (const Case& c : cases) {
    Reports reports;
    MapPtr map = fromText(c.text);
    EXPECT_EQ(reports.formats, c.reports) << c.text;
    // The bytes 41 42 stop at the leaf for 41, so used is 1.
    EXPECT_EQ(look(*map, {0x41, 0x42}), c.at41) << c.text;
  }
}

TEST(CMapTest, WritingMode) {
  EXPECT_EQ(fromText("/CMapName /X def /WMode 1 def")->writingMode, 1);
  // The later /WMode wins, and "x" gives 0.
  EXPECT_EQ(fromText("/WMode 1 def /WMode x def")->writingMode, 0);
  // parseText does not read bfchar blocks, so the /WMode inside one still counts.
  EXPECT_EQ(fromText("1 beginbfchar /WMode 1 endbfchar")->writingMode, 1);
  EXPECT_EQ(look(*fromText("1 begincidchar <4z> 8 endcidchar"), {0x04}).cid, 8u);
  EXPECT_EQ(fromText("")->writingMode, 0);
}

// A configuration whose "cMapDir" for Adobe-Japan1 is a folder of CMap files.
struct CMapFolder {
  // folder is declared before config, so it exists when config's initializer calls write to fill
  // it.
  explicit CMapFolder(std::initializer_list<std::pair<const char*, std::string>> files)
      : config("cMapDir Adobe-Japan1 " + write(files) + "\n") {}
  std::string write(std::initializer_list<std::pair<const char*, std::string>> files) {
    for (const auto& [name, text] : files) folder.write(name, text);
    return folder.path();
  }
  MapPtr find(const char* name) {
    return MapPtr(config->findCMap(ByteString("Adobe-Japan1"), ByteString(name)));
  }
  IsolatedHome home;
  TempDir folder;
  CurrentConfig config;
};

TEST(CMapTest, UseCMapMergesTheUsedTree) {
  Reports reports;
  CMapFolder f({
      {"Base", "/WMode 1 def 2 begincidrange <8140> <8142> 100 <20> <21> 1 endcidrange"},
      {"Before", "/Base usecmap 1 begincidrange <8141> <8141> 7 endcidrange"},
      {"After", "1 begincidrange <8140> <8141> 7 <8150> <8150> 9 endcidrange /Base usecmap"},
      {"Clash", "1 begincidrange <2021> <2021> 5 endcidrange /Base usecmap"},
      {"IdentityBased", "/Identity-H usecmap 1 begincidchar <41> 3 endcidchar"},
  });
  MapPtr before = f.find("Before");
  ASSERT_TRUE(before);
  EXPECT_EQ(before->writingMode, 0);  // not taken over
  // Base's tree was copied in first, and Before's own <8141> then wrote 7 over 101.
  EXPECT_EQ(look(*before, {0x81, 0x40}).cid, 100u);
  EXPECT_EQ(look(*before, {0x81, 0x41}).cid, 7u);
  EXPECT_EQ(look(*before, {0x20}).cid, 1u);
  MapPtr after = f.find("After");
  // After's own 7 came first; the usecmap that followed copied Base's 101 over it.
  EXPECT_EQ(look(*after, {0x81, 0x41}).cid, 101u);
  // The used map's unmapped leaves overwrite too.
  EXPECT_EQ(look(*after, {0x81, 0x50}), (Lookup{0, 0x8150, 2}));
  EXPECT_TRUE(reports.formats.empty());
  MapPtr clash = f.find("Clash");
  // <2021> made 0x20 a subtable, so Base's leaf 0x20 collides and is reported; Base's 0x21 still
  // merges as 2.
  EXPECT_EQ(look(*clash, {0x20, 0x21}).cid, 5u);
  EXPECT_EQ(look(*clash, {0x21}).cid, 2u);
  EXPECT_EQ(reports.formats, std::vector<std::string>{kCollision});
  // A map that used an identity map has a tree and falls back to two-byte identity only
  // when the bytes end inside a subtable.
  MapPtr identity = f.find("IdentityBased");
  EXPECT_TRUE(identity->isIdentity() && identity->hasTree());
  EXPECT_EQ(look(*identity, {0x41}).cid, 3u);
  // 0x12 is an unmapped leaf of the tree, so the identity fallback is never reached.
  EXPECT_EQ(look(*identity, {0x12, 0x34}), (Lookup{0, 0x12, 1}));
}

TEST(CMapTest, UseCMapChainsThatComeBackEnd) {
  Reports reports;
  CMapFolder f({
      {"Self", "/Self usecmap 1 begincidchar <41> 1 endcidchar /Self usecmap"},
      {"A", "/B usecmap 1 begincidchar <41> 2 endcidchar"},
      {"B", "/A usecmap 1 begincidchar <42> 3 endcidchar"},
  });
  MapPtr self = f.find("Self");
  ASSERT_TRUE(self);
  // Both "/Self usecmap" lines end at the cycle check with reports, leaving the map with only its
  // own entry.
  EXPECT_EQ(look(*self, {0x41}).cid, 1u);
  MapPtr a = f.find("A");
  ASSERT_TRUE(a);
  EXPECT_EQ(look(*a, {0x41}).cid, 2u);
  EXPECT_EQ(look(*a, {0x42}).cid, 3u);
  // B was loaded inside A's load and cached, with A's repeated name left out.
  MapPtr b = f.find("B");
  EXPECT_EQ(look(*b, {0x41}).cid, 0u);
  EXPECT_FALSE(reports.formats.empty());
}

TEST(CMapTest, CacheKeepsFourMostRecentlyUsed) {
  Reports reports;
  CMapFolder f({{"M1", ""}, {"M2", ""}, {"M3", ""}, {"M4", ""}, {"M5", ""}});
  CMapCache& cache = *f.config->cMapCache;
  MapPtr first = f.find("M1");
  EXPECT_EQ(first->refCount(), 2);  // the cache's and ours
  EXPECT_EQ(f.find("M1").get(), first.get());
  // Each temporary releases its reference at once; the slots now hold M4, M3, M2, M1.
  for (const char* name : {"M2", "M3", "M4"}) f.find(name);
  EXPECT_EQ(cache.slot(3), first.get());
  MapPtr third = f.find("M3");  // slot 1 moves to the front
  EXPECT_EQ(third.get(), cache.slot(0));
  EXPECT_EQ(cache.slot(1)->name()->compareCString("M4"), 0);
  EXPECT_EQ(cache.slot(2)->name()->compareCString("M2"), 0);
  // A miss with all slots full pushes out the last one, M1.
  f.find("M5");
  EXPECT_EQ(first->refCount(), 1);  // pushed out, still ours
  for (int i = 0; i < CMapCache::kSlotCount; ++i) EXPECT_NE(cache.slot(i), first.get());
  // A failed name never takes a slot and is tried again each time.
  const CMap* front = cache.slot(0);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(f.find("Missing"), nullptr);
  EXPECT_EQ(cache.slot(0), front);
  EXPECT_EQ(reports.formats, (std::vector<std::string>{kNotFound, kNotFound}));
  // The maps outlive the configuration.
  MapPtr held = f.find("M5");
  f.config.reset();
  EXPECT_EQ(held->refCount(), 1);
  // The count of 1 shows that the cache's reference went with the configuration.
  EXPECT_EQ(look(*held, {0x41}).cid, 0u);
}

TEST(CMapTest, SharedAcrossThreads) {
  CMapFolder f({{"M1", "/M2 usecmap"},
                {"M2", "1 begincidchar <41> 2 endcidchar"},
                {"M3", ""},
                {"M4", ""},
                {"M5", ""}});
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&f, t] {
      const char* names[] = {"M1", "M2", "M3", "M4", "M5", "Identity-H"};
      for (int i = 0; i < 200; ++i) {
        MapPtr map = f.find(names[(i + t) % 6]);
        // again adopts the reference taken by retain below, so each pass takes two references and
        // releases two.
        MapPtr again(map.get());
        map->retain();
        uint32_t code;
        int used;
        const uint8_t bytes[] = {0x41, 0x41};
        map->lookupCid(bytes, 2, code, used);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // Six names over four slots keep every slot filled; after the threads end, each slot holds only
  // the cache's reference.
  for (int i = 0; i < CMapCache::kSlotCount; ++i)
    EXPECT_EQ(f.config->cMapCache->slot(i)->refCount(), 1);
}

TEST(CMapTest, FilesComeBeforeIdentityNames) {
  CMapFolder f({{"Identity-H", "1 begincidchar <41> 7 endcidchar"}});
  MapPtr map = f.find("Identity-H");
  EXPECT_FALSE(map->isIdentity());
  // A file named Identity-H is an ordinary map, in which 41 is a one-byte leaf.
  EXPECT_EQ(look(*map, {0x41, 0x42}), (Lookup{7, 0x41, 1}));
  EXPECT_TRUE(f.find("Identity-V")->isIdentity());
}

PdfObject dictWith(const char* key, PdfObject value) {
  PdfObject dict;
  dict.setNewDict(nullptr);
  dict.dict()->add(memStrdup(key), &value);
  return dict;
}

TEST(CMapTest, FromObject) {
  Reports reports;
  CMapFolder f({{"Base", "1 begincidchar <41> 7 endcidchar"}});
  ByteString collection("Adobe-Japan1");
  PdfObject name;
  name.setNameCopy("Base");
  MapPtr byName(CMap::fromObject(collection, name));
  EXPECT_EQ(look(*byName, {0x41}).cid, 7u);
  name.setNameCopy("Nowhere");
  // load reports the missing file, then fromObject reports the unknown name: two reports for one
  // lookup.
  EXPECT_EQ(CMap::fromObject(collection, name), nullptr);
  EXPECT_EQ(reports.formats, (std::vector<std::string>{kNotFound, kUnknown}));
  PdfObject number;
  number.setInt(3);
  EXPECT_EQ(CMap::fromObject(collection, number), nullptr);
  EXPECT_EQ(reports.formats.back(), "Invalid Encoding in Type 0 font");

  // A stream's /UseCMap is merged before its own text.
  PdfObject used;
  used.setNameCopy("Base");
  MapPtr stream =
      fromText("1 begincidchar <42> 8 endcidchar", dictWith("UseCMap", std::move(used)));
  EXPECT_EQ(look(*stream, {0x41}).cid, 7u);
  EXPECT_EQ(look(*stream, {0x42}).cid, 8u);
  EXPECT_EQ(stream->name(), nullptr);
  PdfObject identity;
  identity.setNameCopy("Identity-V");
  MapPtr overIdentity = fromText("", dictWith("UseCMap", std::move(identity)));
  EXPECT_TRUE(overIdentity->isIdentity());
  // The identity flag is taken from Identity-V but its writing mode is not, so the mode stays 0.
  EXPECT_EQ(overIdentity->writingMode, 0);
  // The stream's own empty tree answers first: 01 is an unmapped leaf, so one byte is used.
  EXPECT_EQ(look(*overIdentity, {0x01, 0x02}), (Lookup{0, 0x01, 1}));
}

TEST(CMapTest, NestedUseCMapStreamsAreCutOff) {
  Reports reports;
  // A chain of streams, each using the next, deeper than the limit.
  PdfObject inner;
  // Stream i maps the one-byte code i to CID 1 and uses stream i - 1; the top stream uses the last
  // one built.
  for (int i = 0; i < CMap::kMaxUseDepth + 4; ++i) {
    PdfObject dict = inner.isNone() ? PdfObject() : dictWith("UseCMap", std::move(inner));
    std::string text = "1 begincidchar <" + std::string(i < 16 ? "0" : "") + [&] {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%x", i);
      return std::string(hex);
    }() + "> 1 endcidchar";
    inner = PdfObject();
    inner.setStream(new testing::BytesStream(text, std::move(dict)));
  }
  MapPtr map = CMapFolder({}).find("Nothing");  // no current configuration needed
  (void)map;
  testing::BytesStream top("", dictWith("UseCMap", std::move(inner)));
  MapPtr merged(CMap::fromStream(ByteString("Adobe-Japan1"), &top));
  int mapped = 0;
  for (int i = 0; i < CMap::kMaxUseDepth + 4; ++i)
    mapped += look(*merged, {static_cast<uint8_t>(i)}).cid == 1;
  // The top use runs at depth 0 and each nested one a level deeper; uses at depths 0 to 15 go
  // through, merging streams 19 down to 4: 16 codes.
  EXPECT_EQ(mapped, CMap::kMaxUseDepth);
}

}  // namespace
}  // namespace paxodor
