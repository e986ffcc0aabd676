/*
 * Checks ZipDirectory against archives built by makeZip. It covers lookups by name that fold ASCII
 * case and keep the first of duplicate names, and zip64 sizes and offsets read through either end
 * record. It also covers damaged directories that fail and leave no entries, and the local-header
 * checks of dataOffset. Each test reads an archive with read(), then asks find() or dataOffset()
 * about entries().
 */
#include "engine/zip_directory.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/testing/zip_test_archive.h"

namespace paxodor::engine {
namespace {

using testing::bytes;
using testing::makeZip;
using testing::TestZipEntry;

// With the largest maxEntries no count can fail read(); the limit itself is exercised only with a
// limit of 1 in DamagedDirectoriesFail.
constexpr uint64_t kNoLimit = UINT64_MAX;

TEST(ZipDirectory, FindsNamesAsMuPdfComparesThem) {
  const std::string zip = makeZip({
      {.name = "Documents/1/Pages/1.fpage"},
      {.name = "Resources/Font.odttf"},
      {.name = "resources/FONT.ODTTF"},
      {.name = "\xC3\x9Cnicode/@.xml"},
      {.name = std::string("cut\0after", 9)},
      {.name = "[Content_Types].xml"},
  });
  ZipDirectory dir;
  ASSERT_EQ(dir.read(zip.size(), zipReadAtMemory(bytes(zip)), kNoLimit), std::nullopt);
  ASSERT_TRUE(dir.isZip());
  ASSERT_EQ(dir.entries().size(), 6u);
  EXPECT_EQ(dir.entries()[2].name, "resources/FONT.ODTTF");
  // The stored name stops at the embedded NUL, so "cut\0after" is listed, and found, as "cut".
  EXPECT_EQ(dir.entries()[4].name, "cut");

  // Only one leading '/' is dropped, so "//Documents/..." misses. '{' and '[' differ by 0x20 like
  // a letter pair but are not letters, so they do not match. The empty query finds nothing.
  struct Case {
    const char* query;
    int entry;  // -1: none
  } cases[] = {
      {"Documents/1/Pages/1.fpage", 0},
      {"DOCUMENTS/1/pages/1.FPage", 0},
      {"/Documents/1/Pages/1.fpage", 0},
      {"//Documents/1/Pages/1.fpage", -1},
      {"Documents/1/Pages/1.fpag", -1},
      {"Documents/1/Pages/1.fpage/[0].piece", -1},
      {"resources/font.odttf", 1},  // of two names that differ in case, the first listed
      {"RESOURCES/FONT.ODTTF", 1},
      {"\xC3\x9CNICODE/@.XML", 3},  // ASCII letters only: U+00DC stays, '@' is no '`'
      {"\xC3\xBCnicode/@.xml", -1},
      {"\xC3\x9Cnicode/`.xml", -1},
      {"cut", 4},
      {"{content_types].xml", -1},
      {"[CONTENT_TYPES].XML", 5},
      {"", -1},
  };
  for (const Case& c : cases) {
    const ZipEntry* found = dir.find(c.query);
    // Subtracting entries().data() turns the returned pointer into the entry's index, so a match
    // with the wrong duplicate shows as the wrong number.
    EXPECT_EQ(found ? found - dir.entries().data() : -1, c.entry) << c.query;
  }
}

TEST(ZipDirectory, ReadsZip64Fields) {
  // 5'000'000'000 exceeds the 32-bit size field, so this size can only come from the zip64 extra
  // field.
  const uint64_t huge = 5'000'000'000ull;
  // The same entries are read once through the plain end record and once through the zip64 end
  // record.
  for (bool zip64End : {false, true}) {
    const std::string zip = makeZip(
        {{.name = "a", .data = "12345", .size = huge, .zip64 = true}, {.name = "b", .data = "xy"}},
        zip64End);
    ZipDirectory dir;
    ASSERT_EQ(dir.read(zip.size(), zipReadAtMemory(bytes(zip)), kNoLimit), std::nullopt);
    ASSERT_EQ(dir.entries().size(), 2u);
    const ZipEntry& a = dir.entries()[0];
    EXPECT_EQ(a.size, huge);
    EXPECT_EQ(a.compressedSize, 5u);
    EXPECT_EQ(a.localHeaderOffset, 0u);
    // 36 is a 30-byte local header, plus the 1-byte name "a", plus 5 data bytes; 31 below is that
    // header plus the name.
    EXPECT_EQ(dir.entries()[1].localHeaderOffset, 36u);
    uint64_t offset = 0;
    EXPECT_EQ(ZipDirectory::dataOffset(a, zip.size(), zipReadAtMemory(bytes(zip)), offset),
              std::nullopt);
    EXPECT_EQ(offset, 31u);
  }
}

// A damaged directory is an error, never a read past what the archive holds.
TEST(ZipDirectory, DamagedDirectoriesFail) {
  const std::string good = makeZip({{.name = "a", .data = "1"}, {.name = "b", .data = "2"}});
  // The standard end record is 22 bytes when it has no comment. The total entry count sits at +10,
  // the directory size at +12 and the directory offset at +16, which the cases below overwrite.
  const size_t end = good.size() - 22;
  // Each local entry is 30 header bytes, plus a 1-byte name, plus 1 data byte: 32, so the
  // directory starts at 64.
  const size_t cd = 2 * 32;  // after two local headers with one-letter names and data
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"directory beyond the file", [&](std::string& z) { z[end + 19] = '\x7f'; }},
      {"directory longer than the file", [&](std::string& z) { z[end + 15] = '\x7f'; }},
      {"more entries than the directory holds", [&](std::string& z) { z[end + 10] = '\x09'; }},
      {"entry signature", [&](std::string& z) { z[cd] = 'X'; }},
      {"name past the directory", [&](std::string& z) { z[cd + 47 + 28] = '\x40'; }},
      {"wide size without zip64 block",
       [&](std::string& z) { z.replace(cd + 24, 4, "\xff\xff\xff\xff"); }},
      {"zip64 end record beyond the file",
       [&](std::string& z) {
         // A zip64 locator holds the signature, disk 0, a zip64 end-record offset of 2^40 far past
         // the file, and 1 disk. It is inserted just before the end record, where readers look for
         // it.
         std::string locator;
         testing::putLe(locator, 0x07064b50, 4);
         testing::putLe(locator, 0, 4);
         testing::putLe(locator, 1ull << 40, 8);
         testing::putLe(locator, 1, 4);
         z.insert(end, locator);
       }},
  };
  for (const Case& c : cases) {
    std::string zip = good;
    c.damage(zip);
    ZipDirectory dir;
    // An engaged optional is the error message, and the entries must be left empty after it.
    EXPECT_TRUE(dir.read(zip.size(), zipReadAtMemory(bytes(zip)), kNoLimit)) << c.what;
    EXPECT_TRUE(dir.entries().empty()) << c.what;
  }
  ZipDirectory dir;
  // Two listed entries exceed a maxEntries of 1.
  EXPECT_TRUE(dir.read(good.size(), zipReadAtMemory(bytes(good)), 1));
  // With the size cut to `end`, no end record is seen: that is not an error, and isZip() stays
  // false.
  EXPECT_EQ(dir.read(end, zipReadAtMemory(bytes(good)), kNoLimit), std::nullopt);
  EXPECT_FALSE(dir.isZip());
}

// For "a.xml" the data sits at 35..38 (30 + 5 name bytes) and the directory at 39. The archive is
// about 112 bytes, so a 30-byte header at 100 runs past the end while 1<<30 starts past it.
TEST(ZipDirectory, DataOffsetChecksTheLocalHeader) {
  struct Case {
    const char* what;
    TestZipEntry entry;
    const char* error;  // a part of the message, or null when the entry reads
  } cases[] = {
      {"stored", {.name = "a.xml", .data = "<a/>"}, nullptr},
      {"other local name", {.name = "a.xml", .data = "<a/>", .localName = "b.xml"}, "match"},
      {"other local method", {.name = "a.xml", .data = "<a/>", .localMethod = 8}, "match"},
      {"offset into the data", {.name = "a.xml", .data = "<a/>", .offset = 35}, "match"},
      {"offset at the directory", {.name = "a.xml", .data = "<a/>", .offset = 39}, "match"},
      {"offset past the end", {.name = "a.xml", .data = "<a/>", .offset = 1u << 30}, "beyond"},
      {"header cut by the end", {.name = "a.xml", .data = "<a/>", .offset = 100}, "beyond"},
      {"encrypted", {.name = "a.xml", .data = "<a/>", .flags = 1}, "encrypted"},
  };
  for (const Case& c : cases) {
    const std::string zip = makeZip({c.entry});
    ZipDirectory dir;
    ASSERT_EQ(dir.read(zip.size(), zipReadAtMemory(bytes(zip)), kNoLimit), std::nullopt) << c.what;
    uint64_t offset = 0;
    const auto err =
        ZipDirectory::dataOffset(dir.entries()[0], zip.size(), zipReadAtMemory(bytes(zip)), offset);
    if (!c.error) {
      EXPECT_EQ(err, std::nullopt) << c.what;
      // On success the offset must land on the stored bytes themselves.
      EXPECT_EQ(zip.substr(offset, 4), "<a/>") << c.what;
    } else {
      ASSERT_TRUE(err) << c.what;
      // Only a fragment of the message is required, so wording may change around it.
      EXPECT_NE(err->find(c.error), std::string::npos) << c.what << ": " << *err;
    }
  }

  // Compressed data that would run past the end of the archive.
  const std::string zip = makeZip({{.name = "a", .data = "xyz"}});
  ZipDirectory dir;
  ASSERT_EQ(dir.read(zip.size(), zipReadAtMemory(bytes(zip)), kNoLimit), std::nullopt);
  ZipEntry entry = dir.entries()[0];
  // Once the compressed size is the whole archive's length, no data offset of 31 or more can fit.
  entry.compressedSize = zip.size();
  uint64_t offset = 0;
  const auto err = ZipDirectory::dataOffset(entry, zip.size(), zipReadAtMemory(bytes(zip)), offset);
  ASSERT_TRUE(err);
  EXPECT_NE(err->find("past the end"), std::string::npos) << *err;
}

}  // namespace
}  // namespace paxodor::engine
