/*
 * Checks ReaderConfig: its defaults when no file is read, the glyph-name and paper-size tables,
 * how encoding maps are looked up, shared, counted and cached across threads, how CMap and
 * ToUnicode folders are searched, and where the configuration file is found. Each test opens an
 * IsolatedHome first, so that only a file the test writes itself can feed the configuration. Tests
 * that read a file build its text in a TempDir and load it through configFromText. Every map the
 * configuration hands out is released again, so reference counts end balanced.
 */
#include "reader/config/reader_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "reader/config/testing/config_test_support.h"
#include "reader/config/to_unicode_map.h"
#include "reader/config/viewer_key_binding.h"

namespace paxodor {
namespace {

using namespace paxodor::testing;

TEST(ReaderConfigTest, DefaultsWithoutAFile) {
  IsolatedHome home;
  ReportLog log;
  // A null file name still runs the file search; with an empty isolated home nothing is read, so
  // no report is logged.
  ReaderConfig c(nullptr);
  EXPECT_TRUE(log.formats.empty());
  EXPECT_STREQ(c.textEncoding->text(), "Latin1");
  EXPECT_STREQ(c.initialZoom->text(), "125");
  EXPECT_EQ(c.psFile, nullptr);
  EXPECT_EQ(c.launchCommand, nullptr);
  EXPECT_EQ(c.psPaperSize, (std::array<int32_t, 2>{612, 792}));
  EXPECT_EQ(c.psImageableArea, (std::array<int32_t, 4>{0, 0, 612, 792}));
  const int32_t flags[] = {c.psCrop,
                           c.psExpandSmaller,
                           c.psShrinkLarger,
                           c.psCenter,
                           c.psDuplex,
                           c.psEmbedType1Fonts,
                           c.psEmbedTrueTypeFonts,
                           c.psEmbedCIDPostScriptFonts,
                           c.psEmbedCIDTrueTypeFonts,
                           c.psFontPassthrough,
                           c.psPreload,
                           c.psOPI,
                           c.psASCIIHex,
                           c.psUncompressPreloadedImages,
                           c.psRasterMono,
                           c.psAlwaysRasterize,
                           c.textPageBreaks,
                           c.textKeepTinyChars,
                           c.continuousView,
                           c.enableT1lib,
                           c.enableFreeType,
                           c.disableFreeTypeHinting,
                           c.antialias,
                           c.vectorAntialias,
                           c.antialiasPrinting,
                           c.strokeAdjust,
                           c.drawAnnotations,
                           c.overprintPreview,
                           c.mapNumericCharNames,
                           c.mapUnknownCharNames,
                           c.printCommands,
                           c.errQuiet};
  const int32_t expected[] = {1, 0, 1, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0,
                              1, 0, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0, 0};
  // The index in the message tells which entry of flags disagrees with expected.
  for (size_t i = 0; i < std::size(flags); ++i) EXPECT_EQ(flags[i], expected[i]) << "flag " << i;
  EXPECT_EQ(c.psLevel, 2);
  EXPECT_EQ(c.textEOL, 1);
  EXPECT_EQ(c.screenType, 0);
  EXPECT_EQ(c.screenSize, -1);
  EXPECT_EQ(c.screenDotRadius, -1);
  EXPECT_EQ(c.psRasterResolution, 300.0);
  EXPECT_EQ(c.screenGamma, 1.0);
  EXPECT_EQ(c.screenBlackThreshold, 0.0);
  EXPECT_EQ(c.screenWhiteThreshold, 1.0);
  EXPECT_EQ(c.minLineWidth, 0.0);
  EXPECT_EQ(c.keyBindings->length(), 53);
  EXPECT_EQ(c.mapsNumericGlyphNames(), 1);
  EXPECT_EQ(c.mapsUnknownGlyphNames(), 0);
  // With no file read, every table that only configuration lines fill stays empty, so the sum of
  // their sizes is zero.
  EXPECT_EQ(c.cidToUnicode->entryCount() + c.unicodeToUnicode->entryCount() +
                c.unicodeMap->entryCount() + c.cMapDir->entryCount() + c.fontFile->entryCount() +
                c.fontFileCC->entryCount() + c.psResidentFont->entryCount(),
            0);
  EXPECT_EQ(c.toUnicodeDir->length() + c.fontDir->length() + c.psResidentFont16->length() +
                c.psResidentFontCC->length() + c.systemFonts->length(),
            0);
  // The built-in encoding maps are present even with no file.
  EXPECT_EQ(c.builtinEncodingMaps->entryCount(), 6);
}

TEST(ReaderConfigTest, GlyphNameMaps) {
  IsolatedHome home;
  ReaderConfig c(nullptr);
  EXPECT_EQ(c.macRomanCodes->count(), 223);  // 222 names, "space" twice
  // The table size is checked apart from the count, which can exceed the number of distinct names.
  EXPECT_EQ(c.macRomanCodes->slotCount(), 511);
  EXPECT_EQ(c.macRomanCodes->lookup("space"), 32);
  EXPECT_EQ(c.macRomanCodes->lookup("A"), 0x41);
  EXPECT_EQ(c.nameToUnicode->slotCount(), 16383);
  EXPECT_EQ(c.glyphNameToUnicode("Euro"), 0x20ACu);
  // The lower-case spelling is looked up as well and gives the same code point.
  EXPECT_EQ(c.glyphNameToUnicode("euro"), 0x20ACu);
  EXPECT_EQ(c.glyphNameToUnicode("ff"), 0xFB00u);
  // An unknown glyph name gives 0 rather than failing.
  EXPECT_EQ(c.glyphNameToUnicode("notAGlyphName"), 0u);
}

TEST(ReaderConfigTest, PaperSizes) {
  IsolatedHome home;
  ReaderConfig c(nullptr);
  // Names are case sensitive: "a4" is refused with 0 and the paper size stays as it was.
  EXPECT_EQ(c.setPaperSize("a4"), 0);
  EXPECT_EQ(c.psPaperSize, (std::array<int32_t, 2>{612, 792}));
  EXPECT_EQ(c.setPaperSize("A4"), 1);
  EXPECT_EQ(c.psPaperSize, (std::array<int32_t, 2>{595, 842}));
  // A known size also resets the imageable area to the whole sheet.
  EXPECT_EQ(c.psImageableArea, (std::array<int32_t, 4>{0, 0, 595, 842}));
  EXPECT_EQ(c.setPaperSize("original"), 1);
  // "original" marks the imageable area with -1 for width and height.
  EXPECT_EQ(c.psImageableArea, (std::array<int32_t, 4>{0, 0, -1, -1}));
  EXPECT_EQ(c.setPaperSize("A0"), 1);
  EXPECT_EQ(c.psPaperSize, (std::array<int32_t, 2>{2380, 3368}));
  EXPECT_EQ(c.setPaperSize("B5"), 1);
  EXPECT_EQ(c.psPaperSize, (std::array<int32_t, 2>{500, 709}));
  EXPECT_EQ(c.setPaperSize("P11x17"), 1);
  EXPECT_EQ(c.psPaperSize, (std::array<int32_t, 2>{792, 1224}));
}

TEST(ReaderConfigTest, BuiltinEncodingNamesWinAndAreCaseSensitive) {
  IsolatedHome home;
  TempDir dir;
  std::string zeros = dir.write("zeros", "0000 ffff 00\n");
  auto c =
      configFromText(dir, "unicodeMap Latin1 " + zeros + "\nunicodeMap latin1 " + zeros + "\n");
  // A file line for "Latin1" does not replace the built-in map of that name, which keeps its
  // ranges kind, while "latin1" becomes a separate file map and "LATIN1" matches neither.
  UnicodeEncodingMap* builtin = c->encodingMap(ByteString("Latin1"));
  EXPECT_EQ(builtin->kind(), kEncodingMapRanges);
  UnicodeEncodingMap* file = c->encodingMap(ByteString("latin1"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->kind(), kEncodingMapFile);
  EXPECT_EQ(c->encodingMap(ByteString("LATIN1")), nullptr);
  // Both maps came with a reference taken for the caller, so each must be released.
  builtin->release();
  file->release();

  auto unknown = configFromText(dir, "textEncoding KOI8-R\n");
  // An encoding name that neither the built-ins nor the file know gives a null text-encoding map.
  EXPECT_EQ(unknown->textEncodingMap(), nullptr);
  auto utf8 = configFromText(dir, "textEncoding UTF-8\n");
  UnicodeEncodingMap* map = utf8->textEncodingMap();
  EXPECT_EQ(map->unicodeOutput(), 1);
  map->release();
}

TEST(ReaderConfigTest, TextEncodingMapIsSharedAndCounted) {
  IsolatedHome home;
  ReaderConfig c(nullptr);
  UnicodeEncodingMap* first = c.textEncodingMap();
  UnicodeEncodingMap* second = c.textEncodingMap();
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first->encodingName().text(), "Latin1");
  // Two references were handed out, and one more is kept on the configuration side, which is why
  // one is left after both releases.
  EXPECT_EQ(first->refCount(), 3);
  first->release();
  second->release();
  EXPECT_EQ(first->refCount(), 1);
}

// Two stampers each take the text-encoding map for their Info strings; the
// configuration may go before either gives its reference back. Under ASan and LSan
// this shows neither a use after free nor a leak.
TEST(ReaderConfigTest, BuiltinMapsOutliveTheConfigurationWhileHeld) {
  IsolatedHome home;
  std::vector<UnicodeEncodingMap*> held;
  for (int stamper = 0; stamper < 2; ++stamper) {
    auto c = std::make_unique<ReaderConfig>("");
    held.push_back(c->textEncodingMap());
    held.push_back(c->textEncodingMap());
    held.push_back(c->encodingMap(ByteString("UTF-8")));
    // The UTF-8 map is given back at once, so only the two text-encoding references stay held past
    // the configuration.
    held[held.size() - 1]->release();
    held.pop_back();
    c.reset();
    uint8_t b = 0;
    // Once the configuration is gone, the held map must still encode the default Latin1 code point
    // 0xE9 to the single byte 0xE9.
    EXPECT_EQ(held.back()->encode(0xE9, &b, 1), 1);
    EXPECT_EQ(b, 0xE9);
  }
  for (UnicodeEncodingMap* map : held) map->release();
}

// Cache misses take the general lock inside the cache lock while other threads take
// the general lock alone; with five file maps for four slots every round misses.
TEST(ReaderConfigTest, QueriesFromSeveralThreads) {
  IsolatedHome home;
  TempDir dir;
  const std::string rc = unicodeMapLines(dir, {"V", "W", "X", "Y", "Z"});
  auto c = configFromText(dir, rc + "toUnicodeDir " + dir.path().string() + "\n");
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&c] {
      for (int i = 0; i < 100; ++i) {
        for (const char* name : {"V", "W", "Latin1", "X", "Y", "Z", "none"}) {
          // "none" has no map and gives null, so only maps that were found are released.
          if (UnicodeEncodingMap* map = c->encodingMap(ByteString(name))) map->release();
        }
      }
    });
  }
  threads.emplace_back([&c] {
    for (int i = 0; i < 300; ++i) {
      // This thread only takes the general lock, so it contends with the cache misses of the other
      // three threads.
      c->setPaperSize(i % 2 ? "A4" : "letter");
      if (FILE* f = c->openToUnicodeFile(ByteString("V"))) std::fclose(f);
      c->mapsNumericGlyphNames();
    }
  });
  for (std::thread& t : threads) t.join();
  // After every thread has released what it took, each cache slot is held only by the cache, so
  // its count is 1.
  for (int i = 0; i < UnicodeEncodingMapCache::kSlotCount; ++i)
    EXPECT_EQ(c->encodingMapCache->slot(i)->refCount(), 1);
}

TEST(ReaderConfigTest, CharacterMapQueries) {
  IsolatedHome home;
  TempDir dir;
  // write returns the path of the empty file it creates.
  auto c = configFromText(dir, "cidToUnicode Adobe-Japan1 " + dir.write("j", "") + "\n");
  // An empty collection file gives the identity map.
  ToUnicodeMap* map = c->collectionToUnicode(ByteString("Adobe-Japan1"));
  ASSERT_NE(map, nullptr);
  EXPECT_TRUE(map->isIdentity());
  map->release();
  // Without fontToUnicode or cMapDir lines, both queries give null.
  EXPECT_EQ(c->fontToUnicodeRemap(ByteString("Arial")), nullptr);
  EXPECT_EQ(c->findCMap(ByteString("Adobe-Japan1"), ByteString("H")), nullptr);
}

TEST(ReaderConfigTest, FolderSearches) {
  IsolatedHome home;
  TempDir dir;
  std::filesystem::create_directories(dir.file("first"));
  std::filesystem::create_directories(dir.file("second"));
  dir.write("second/H", "second");
  dir.write("secret", "x");
  // Both cMapDir folders serve one collection and only the second holds H, so the search must go
  // on past a folder without the file.
  auto c = configFromText(dir, "cMapDir Adobe-GB1 " + dir.file("first") + "\ncMapDir Adobe-GB1 " +
                                   dir.file("second") + "\ntoUnicodeDir " + dir.file("first") +
                                   "\ntoUnicodeDir " + dir.file("second") + "\n");
  auto readAll = [](FILE* f) {
    std::string text;
    if (!f) return std::string("null");
    for (int ch; (ch = std::fgetc(f)) != EOF;) text += static_cast<char>(ch);
    std::fclose(f);
    return text;
  };
  EXPECT_EQ(readAll(c->openCMapFile(ByteString("Adobe-GB1"), ByteString("H"))), "second");
  // A collection with no configured folder gives null instead of falling back to another one.
  EXPECT_EQ(readAll(c->openCMapFile(ByteString("Adobe-CNS1"), ByteString("H"))), "null");
  EXPECT_EQ(readAll(c->openToUnicodeFile(ByteString("H"))), "second");
  // Names from documents stay inside the folders.
  EXPECT_EQ(readAll(c->openCMapFile(ByteString("Adobe-GB1"), ByteString("../secret"))), "null");
  EXPECT_EQ(readAll(c->openToUnicodeFile(ByteString("../secret"))), "null");
  // ".." alone is refused too, not only names that lead out through it.
  EXPECT_EQ(readAll(c->openToUnicodeFile(ByteString(".."))), "null");
}

TEST(ReaderConfigTest, FindsTheFileByNameThenInHomeThenInTheCurrentFolder) {
  IsolatedHome home;
  TempDir dir;
  // This file sits in the isolated home and is read only when no given file exists.
  home.dir().write("lumorc", "initialZoom home\n");
  {
    ReaderConfig c(dir.write("given", "initialZoom given\n").c_str());
    EXPECT_STREQ(c.initialZoom->text(), "given");
  }
  {
    // A given name that does not exist falls back to the home file instead of failing.
    ReaderConfig c(dir.file("missing").c_str());
    EXPECT_STREQ(c.initialZoom->text(), "home");
  }
  // With HOME unset the home file cannot be found, which leaves the current folder's file as the
  // last choice.
  unsetenv("HOME");
  dir.write("lumorc", "initialZoom cwd\n");
  std::string old = std::filesystem::current_path().string();
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  {
    ReaderConfig c("");
    EXPECT_STREQ(c.initialZoom->text(), "cwd");
  }
  // The earlier working folder is restored so later tests resolve relative paths as before.
  ASSERT_EQ(chdir(old.c_str()), 0);
}

TEST(ReaderConfigTest, GlobalSlotsStartEmpty) {
  // An index of -1 means no configuration is current; every one of the kReaderConfigSlots slots
  // must be null as well.
  EXPECT_EQ(g_readerConfigIndex(), -1);
  EXPECT_EQ(currentReaderConfig(), nullptr);
  for (int slot = 0; slot < kReaderConfigSlots; ++slot) EXPECT_EQ(g_readerConfigs(slot), nullptr);
}

}  // namespace
}  // namespace paxodor
