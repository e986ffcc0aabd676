/*
 * Checks the builtin Unicode-to-byte encoding tables and the UnicodeEncodingMap that encodes
 * through them. The range tables are first checked row by row for shape and total coverage.
 * mappings() turns a table into a value-to-bytes map by encoding every covered value through a
 * throwaway map, and inverse() builds on it to check the two font encodings against their
 * glyph-name tables. Encode cases then go through ReaderConfig::encodingMap for builtin names and
 * UnicodeEncodingMap::parseFile for map file text; a failed encode must return 0 and write
 * nothing. The last test follows the map cache's slot order and reference counts as maps are
 * loaded, hit, missed and evicted.
 */
#include "reader/config/unicode_encoding_map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "reader/config/builtin_encoding_ranges.h"
#include "reader/config/testing/config_test_support.h"
#include "tables/encoding_tables.h"
#include "tables/glyph_unicode_table.h"

namespace paxodor {
namespace {

using namespace paxodor::testing;

// One builtin table under test; values is the expected number of Unicode values its rows cover,
// the sum of end - start + 1 over all rows.
struct BuiltinTable {
  const char* name;
  std::span<const UnicodeEncodingRange> rows;
  int values;
};

const BuiltinTable kBuiltinTables[] = {
    {"Latin1", latin1EncodingRanges, 310},
    {"ASCII7", ascii7EncodingRanges, 261},
    {"Symbol", symbolEncodingRanges, 188},
    {"ZapfDingbats", zapfDingbatsEncodingRanges, 188},
};

TEST(BuiltinEncodingRangesTest, RowsAscendAndNeverContinueEachOther) {
  for (const BuiltinTable& table : kBuiltinTables) {
    int values = 0;
    for (size_t i = 0; i < table.rows.size(); ++i) {
      const UnicodeEncodingRange& r = table.rows[i];
      // A row covers end - start + 1 values, so a row 0x20..0x7E adds 95.
      values += static_cast<int>(r.end - r.start + 1);
      EXPECT_TRUE(r.byteCount >= 1 && r.byteCount <= 3) << table.name << " row " << i;
      // A row that yields two or three bytes must cover a single value; only one-byte rows may
      // span a range.
      if (r.byteCount > 1) {
        EXPECT_EQ(r.start, r.end) << table.name << " row " << i;
      }
      if (i == 0) continue;
      const UnicodeEncodingRange& p = table.rows[i - 1];
      // Rows must ascend strictly and not overlap, so each row must start past the previous row's
      // end.
      EXPECT_LT(p.end, r.start) << table.name << " row " << i;
      // The row would merely continue the previous one if values and codes both run on with the
      // same byte count. For example, p = 0x20..0x7E with code 0x20 and r starting at 0x7F with
      // code 0x7F. Such rows could be merged, and the tables must not hold them.
      bool continues = p.end + 1 == r.start && p.byteCount == r.byteCount &&
                       p.code + (p.end - p.start) + 1 == r.code;
      EXPECT_FALSE(continues) << table.name << " row " << i;
    }
    EXPECT_EQ(values, table.values) << table.name;
  }
}

// Every value of the table with the bytes it gives.
std::map<uint32_t, std::string> mappings(std::span<const UnicodeEncodingRange> rows) {
  // The map is released, not deleted, below; the cache test shows these maps carry a reference
  // count.
  UnicodeEncodingMap* map =
      new UnicodeEncodingMap("t", 0, rows.data(), static_cast<int>(rows.size()));
  std::map<uint32_t, std::string> out;
  for (const UnicodeEncodingRange& r : rows) {
    for (uint32_t u = r.start; u <= r.end; ++u) {
      // Eight bytes is more than any row needs, since byteCount is at most 3.
      uint8_t buf[8];
      int n = map->encode(u, buf, sizeof buf);
      // n is 0 when the value does not encode, which stores an empty string.
      out[u] = std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
    }
  }
  map->release();
  return out;
}

// Every value ASCII7 encodes must also be encodable in Latin1, and each output byte must be below
// 0x80.
TEST(BuiltinEncodingRangesTest, Ascii7IsSevenBitAndCoveredByLatin1) {
  auto latin1 = mappings(latin1EncodingRanges);
  for (auto [u, bytes] : mappings(ascii7EncodingRanges)) {
    EXPECT_TRUE(latin1.count(u)) << std::hex << u;
    for (char c : bytes) EXPECT_LT(static_cast<uint8_t>(c), 0x80) << std::hex << u;
  }
}

// The font encodings are reached back from exactly one value per code, and only
// their codes are produced.
std::map<int, uint32_t> inverse(std::span<const UnicodeEncodingRange> rows,
                                const char* const* names) {
  std::map<int, uint32_t> byCode;
  for (auto [u, bytes] : mappings(rows)) {
    // Font encodings must give exactly one byte per value.
    EXPECT_EQ(bytes.size(), 1u);
    int code = static_cast<uint8_t>(bytes[0]);
    // The produced code must name a glyph in the font encoding.
    EXPECT_TRUE(names[code]) << std::hex << code;
    // No two values may land on the same code.
    EXPECT_FALSE(byCode.count(code)) << std::hex << code;
    byCode[code] = u;
  }
  int encoded = 0;
  // Counting the named codes and comparing with byCode's size requires every named code to be
  // produced, not just a subset.
  for (int code = 0; code < 256; ++code) encoded += names[code] ? 1 : 0;
  EXPECT_EQ(byCode.size(), static_cast<size_t>(encoded));
  return byCode;
}

// Each Symbol code must be reached from the glyph list's Unicode value for the glyph named at that
// code. The six serif and sans variants are the exception; they are pinned here to private-use
// values. A name missing from both maps makes at() throw and fails the test.
TEST(BuiltinEncodingRangesTest, SymbolIsTheInverseOfTheFontEncoding) {
  std::map<std::string, uint32_t> glyphs;
  for (const GlyphUnicodeEntry& e : glyphUnicodeEntries()) glyphs[e.name] = e.unicode;
  const std::map<std::string, uint32_t> privateUse = {
      {"copyrightserif", 0xF6D9}, {"registerserif", 0xF6DA}, {"trademarkserif", 0xF6DB},
      {"registersans", 0xF8E8},   {"copyrightsans", 0xF8E9}, {"trademarksans", 0xF8EA}};
  for (auto [code, u] : inverse(symbolEncodingRanges, symbolEncodingNames)) {
    std::string name = symbolEncodingNames[code];
    uint32_t expected = privateUse.count(name) ? privateUse.at(name) : glyphs.at(name);
    EXPECT_EQ(u, expected) << name;
  }
}

// 188 matches the value count listed for ZapfDingbats in kBuiltinTables, so each value reaches its
// own code.
TEST(BuiltinEncodingRangesTest, ZapfDingbatsReachesEveryCodeOnce) {
  auto byCode = inverse(zapfDingbatsEncodingRanges, zapfDingbatsEncodingNames);
  EXPECT_EQ(byCode.size(), 188u);
}

// Formats bytes as spaced upper-case hex, for example {0x2E, 0x2E, 0x2E} as "2E 2E 2E". n = 0
// gives "", which is how the cases spell a failed encode.
std::string hexOf(const uint8_t* buf, int n) {
  std::string out;
  // Room for a space, two hex digits and the terminator.
  char piece[4];
  for (int i = 0; i < n; ++i) {
    std::snprintf(piece, sizeof piece, i ? " %02X" : "%02X", buf[i]);
    out += piece;
  }
  return out;
}

// One encode through a named map. bufSize is the capacity passed to encode, which may be smaller
// than the real buffer.
struct EncodeCase {
  const char* map;
  uint32_t unicode;
  int bufSize;
  const char* bytes;  // "" for none
};

TEST(UnicodeEncodingMapTest, BuiltinMaps) {
  IsolatedHome home;
  // Builtin map names resolve through a config built with no file.
  ReaderConfig config(nullptr);
  // Notable rows: a value can map to a fallback sequence, as 0x2026 does to three dots. If that
  // sequence does not fit the buffer, the whole encode fails rather than writing part of it. UTF-8
  // also encodes a lone surrogate (0xD800) and stops past 0x10FFFF, and UCS-2 writes two
  // big-endian bytes and refuses values above 0xFFFF.
  const EncodeCase cases[] = {
      {"Latin1", 0x41, 8, "41"},
      {"Latin1", 0xE9, 8, "E9"},
      {"Latin1", 0xA0, 8, "20"},
      {"Latin1", 0xAD, 8, ""},
      {"Latin1", 0x09, 8, ""},
      {"Latin1", 0x2026, 8, "2E 2E 2E"},
      {"Latin1", 0x2026, 2, ""},
      {"Latin1", 0x20AC, 8, ""},
      {"Latin1", 0x10FFFF, 8, ""},
      {"Latin1", 0x2013, 8, "AD"},
      {"Latin1", 0x2014, 8, "2D 2D"},
      {"Latin1", 0xF7E5, 8, "C5"},
      {"Latin1", 0xFB03, 8, "66 66 69"},
      {"Latin1", 0xF7FF, 8, "59"},
      {"Latin1", 0xF7F7, 8, ""},
      {"Latin1", 0x7F, 8, ""},
      {"ASCII7", 0x60, 8, ""},
      {"ASCII7", 0xE9, 8, "65"},
      {"ASCII7", 0xD2, 8, "4F"},
      {"ASCII7", 0xBD, 8, "31 2F 32"},
      {"ASCII7", 0xDF, 8, ""},
      {"ASCII7", 0xA9, 8, "28 63 29"},
      {"Symbol", 0x3B1, 8, "61"},
      {"Symbol", 0x2206, 8, "44"},
      {"Symbol", 0x394, 8, ""},
      {"Symbol", 0x41, 8, ""},
      {"Symbol", 0xF6D9, 8, "D3"},
      {"Symbol", 0xA9, 8, ""},
      {"Symbol", 0x2126, 8, "57"},
      {"Symbol", 0x3A9, 8, ""},
      {"ZapfDingbats", 0x2701, 8, "21"},
      {"ZapfDingbats", 0x2705, 8, ""},
      {"ZapfDingbats", 0x2605, 8, "48"},
      {"ZapfDingbats", 0x27B0, 8, ""},
      {"ZapfDingbats", 0x2469, 8, "B5"},
      {"ZapfDingbats", 0x27BE, 8, "FE"},
      {"UTF-8", 0x7F, 8, "7F"},
      {"UTF-8", 0x80, 8, "C2 80"},
      {"UTF-8", 0x7FF, 8, "DF BF"},
      {"UTF-8", 0x800, 8, "E0 A0 80"},
      {"UTF-8", 0xD800, 8, "ED A0 80"},
      {"UTF-8", 0xFFFF, 8, "EF BF BF"},
      {"UTF-8", 0x10000, 8, "F0 90 80 80"},
      {"UTF-8", 0x10FFFF, 8, "F4 8F BF BF"},
      {"UTF-8", 0x110000, 8, ""},
      {"UTF-8", 0x800, 2, ""},
      {"UCS-2", 0xE9, 8, "00 E9"},
      {"UCS-2", 0xFFFF, 8, "FF FF"},
      {"UCS-2", 0x10000, 8, ""},
      {"UCS-2", 0x41, 1, ""},
  };
  for (const EncodeCase& c : cases) {
    UnicodeEncodingMap* map = config.encodingMap(ByteString(c.map));
    ASSERT_NE(map, nullptr) << c.map;
    uint8_t buf[8];
    // A known fill byte lets the test see whether a failed encode wrote anything.
    std::memset(buf, 0xAA, sizeof buf);
    int n = map->encode(c.unicode, buf, c.bufSize);
    EXPECT_EQ(hexOf(buf, n), c.bytes) << c.map << " U+" << std::hex << c.unicode;
    // Only the first byte is checked for an untouched buffer after a failure.
    if (n == 0) {
      EXPECT_EQ(buf[0], 0xAA) << "written on failure";
    }
    // encodingMap hands back a reference that the caller must release.
    map->release();
  }
}

struct MapFileCase {
  const char* lines;
  uint32_t unicode;
  int bufSize;
  const char* bytes;
};

// Each case parses map file text and encodes one value. The rows fix these expectations: a
// start..end range counts codes up from its first code; a code larger than the buffer fails; a
// 20-byte code yields 16 bytes into a 16-byte buffer; a range with a five-byte code encodes
// nothing; lines need not be sorted; comment, blank and malformed lines are skipped.
TEST(UnicodeEncodingMapTest, MapFiles) {
  const MapFileCase cases[] = {
      {"0020 007e 20\n00a0 20\n0152 4f45\n", 0x41, 8, "41"},
      {"0020 007e 20\n00a0 20\n0152 4f45\n", 0xA0, 8, "20"},
      {"0020 007e 20\n00a0 20\n0152 4f45\n", 0x152, 8, "4F 45"},
      {"0020 007e 20\n00a0 20\n0152 4f45\n", 0x7F, 8, ""},
      {"0041 0102030405\n", 0x41, 4, ""},
      {"0041 0102030405\n", 0x41, 8, "01 02 03 04 05"},
      {"0041 0102030405060708090a0b0c0d0e0f1011121314\n", 0x41, 16,
       "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10"},
      {"0041 123\n", 0x41, 8, "23"},
      {"0041 0041 0102030405\n", 0x41, 8, ""},
      {"0042 0102030405\n0041 0a0b0c0d0e\n", 0x41, 8, "0A 0B 0C 0D 0E"},
      {"0042 0102030405\n", 0x43, 8, ""},
      {"# comment line\n\n0041\n0041 zz\n0041 42\n", 0x41, 8, "42"},
      {"0x41 0x42\r\n", 0x41, 8, "00 42"},  // the code text has four characters
  };
  for (const MapFileCase& c : cases) {
    FILE* file = std::tmpfile();
    std::fputs(c.lines, file);
    // Rewinding is needed so parseFile reads from the start of what was just written.
    std::rewind(file);
    UnicodeEncodingMap* map = UnicodeEncodingMap::parseFile(ByteString("m"), file);
    // The file is closed straight after parsing, so the map must not depend on it afterwards.
    std::fclose(file);
    EXPECT_EQ(map->kind(), kEncodingMapFile);
    EXPECT_EQ(map->unicodeOutput(), 0);
    uint8_t buf[16];
    std::memset(buf, 0xAA, sizeof buf);
    int n = map->encode(c.unicode, buf, c.bufSize);
    EXPECT_EQ(hexOf(buf, n), c.bytes) << c.lines;
    if (n == 0) {
      EXPECT_EQ(buf[0], 0xAA);
    }
    map->release();
  }
}

// The map cache must keep its slots most recently used first and evict the oldest. A lookup that
// fails must leave the slots as they were.
TEST(UnicodeEncodingMapCacheTest, MostRecentFirstAndFailedLoadsLeaveItAlone) {
  IsolatedHome home;
  TempDir dir;
  // The rc text names maps W, X, Y, Z and V through the test helper and adds a Missing map whose
  // file does not exist.
  std::string rc = unicodeMapLines(dir, {"W", "X", "Y", "Z", "V"});
  rc += "unicodeMap Missing " + dir.file("absent") + "\n";
  auto config = configFromText(dir, rc);
  UnicodeEncodingMapCache& cache = *config->encodingMapCache;
  // Renders the slots in order, with "-" for an empty one.
  auto slots = [&cache] {
    std::string out;
    for (int i = 0; i < UnicodeEncodingMapCache::kSlotCount; ++i)
      out += cache.slot(i) ? cache.slot(i)->encodingName().text() : "-";
    return out;
  };
  UnicodeEncodingMap* w = nullptr;
  // Each new load goes to the front. After four loads the order is ZYXW with no "-", so kSlotCount
  // is 4. W's reference is kept for the eviction check.
  for (const char* name : {"W", "X", "Y", "Z"}) {
    UnicodeEncodingMap* map = config->encodingMap(ByteString(name));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->refCount(), 2);  // the cache's and ours
    if (!w)
      w = map;
    else
      map->release();
  }
  EXPECT_EQ(slots(), "ZYXW");
  // A hit on X moves it to the front without loading it again, and its count is again the cache's
  // plus ours.
  UnicodeEncodingMap* x = config->encodingMap(ByteString("X"));
  EXPECT_EQ(slots(), "XZYW");
  EXPECT_EQ(x->refCount(), 2);
  x->release();
  // A load of a missing file gives null, and so does the lower-case "w", so names match
  // case-sensitively. Neither changes the order.
  EXPECT_EQ(config->encodingMap(ByteString("Missing")), nullptr);
  EXPECT_EQ(config->encodingMap(ByteString("w")), nullptr);
  EXPECT_EQ(slots(), "XZYW");
  // Loading V into full slots pushes out W, the least recently used.
  config->encodingMap(ByteString("V"))->release();
  EXPECT_EQ(slots(), "VXZY");
  // W left the cache but is ours until we release it.
  EXPECT_EQ(w->refCount(), 1);
  uint8_t b;
  // The evicted map still encodes while our reference keeps it alive.
  EXPECT_EQ(w->encode(0x41, &b, 1), 1);
  w->release();
}

}  // namespace
}  // namespace paxodor
