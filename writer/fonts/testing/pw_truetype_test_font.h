/*
 * Builds small TrueType or CFF-flavoured sfnt files in memory for the tests. TestFont holds the
 * values each test may change; table() serializes one table from them by tag, and build() gathers
 * the tables into a file with its table directory. The cmap helpers produce subtables to place in
 * TestFont::subtables, and the glyph helpers produce entries for TestFont::glyphs, from which loca
 * and glyf are derived. All integers are written big-endian through put16 and put32.
 */
#pragma once

// Small TrueType programs for the tests, table by table, so that each test changes only
// what it is about.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace paxodor::testing {

using Bytes = std::vector<uint8_t>;

// Writes the high byte first; only the low 16 bits of v are kept.
inline void put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
inline void put32(Bytes& b, uint32_t v) {
  put16(b, v >> 16);
  put16(b, v & 0xFFFF);
}

// One format-4 subtable: segments of (start, end, delta), 0xFFFF closing segment added.
inline Bytes cmap4(const std::vector<std::tuple<uint16_t, uint16_t, int16_t>>& segments) {
  // Format 4 layout: format, length, language, segCountX2, three search fields left at zero, the
  // end codes, a reserved zero, the start codes, the deltas, and idRangeOffsets that are all zero.
  // With one segment given, segCount is 2 and the length is 16 + 16 = 32. The closing segment's
  // delta of 1 maps 0xFFFF to glyph 0.
  auto segs = segments;
  segs.emplace_back(0xFFFF, 0xFFFF, 1);
  const uint16_t segCount = static_cast<uint16_t>(segs.size());
  Bytes b;
  put16(b, 4);
  put16(b, 16 + 8 * segCount);
  put16(b, 0);
  put16(b, 2 * segCount);
  put16(b, 0);
  put16(b, 0);
  put16(b, 0);
  for (auto& s : segs) put16(b, std::get<1>(s));
  put16(b, 0);
  for (auto& s : segs) put16(b, std::get<0>(s));
  for (auto& s : segs) put16(b, static_cast<uint16_t>(std::get<2>(s)));
  for (size_t i = 0; i < segs.size(); ++i) put16(b, 0);
  return b;
}

// The length of 262 is the 6-byte header plus 256 one-byte glyph indices. Every code except 'A'
// maps to glyph 0.
inline Bytes macFormat0(uint8_t glyphForA) {
  Bytes b;
  put16(b, 0);
  put16(b, 262);
  put16(b, 0);
  for (int c = 0; c < 256; ++c) b.push_back(c == 'A' ? glyphForA : 0);
  return b;
}

// Every code from first to first + count - 1 maps to the same glyph. The length of 10 + 2 * count
// covers five header words and the glyph array.
inline Bytes macFormat6(uint16_t first, uint16_t count, uint16_t glyph) {
  Bytes b;
  put16(b, 6);
  put16(b, 10 + 2 * count);
  put16(b, 0);
  put16(b, first);
  put16(b, count);
  for (int i = 0; i < count; ++i) put16(b, glyph);
  return b;
}

// Each field feeds one or more tables. The advances vector also sets hhea's number of metrics.
// Setting cff switches maxp and the sfnt version, and an empty fpgm, prep or cvt leaves that table
// out.
struct TestFont {
  // (platform, encoding, subtable)
  std::vector<std::tuple<uint16_t, uint16_t, Bytes>> subtables = {
      {3, 1, cmap4({{32, 126, -29}})}};  // ' ' -> 3, 'A' -> 36, ...
  uint16_t unitsPerEm = 1000;
  int16_t bbox[4] = {-100, -200, 900, 800};
  uint16_t numGlyphs = 100;
  std::vector<uint16_t> advances = {500, 600, 700};  // then the last repeats
  uint16_t weight = 400, fsType = 0, os2Version = 2, firstChar = 0x20;
  int16_t capHeight = 700, xHeight = 500, ascender = 800, descender = -200;
  uint16_t nameFormat = 0;
  uint32_t italicAngle = static_cast<uint32_t>(-12 * 65536);  // post, 16.16
  std::vector<std::tuple<uint16_t, uint16_t, std::string>> names = {
      {4, 3, "Test Font"}, {6, 3, "TestFont-Regular"}};  // (id, platform, text)
  // When set, one more zero byte is added after each Windows name, which makes its byte length
  // odd.
  bool oddWindowsName = false;
  bool glyf = true, loca = true, cff = false;
  Bytes fpgm, prep, cvt;
  std::map<uint16_t, Bytes> glyphs;  // glyph data by index; others are empty
  std::vector<std::pair<std::string, Bytes>> extraTables;

  Bytes table(const std::string& tag) const {
    Bytes b;
    if (tag == "cmap") {
      put16(b, 0);
      put16(b, static_cast<uint16_t>(subtables.size()));
      // Subtable offsets are counted from the start of the cmap table: the 4-byte header, then 8
      // bytes per encoding record, then the subtables in order.
      uint32_t offset = 4 + 8 * static_cast<uint32_t>(subtables.size());
      for (auto& [p, e, data] : subtables) {
        put16(b, p);
        put16(b, e);
        put32(b, offset);
        offset += static_cast<uint32_t>(data.size());
      }
      for (auto& s : subtables) b.insert(b.end(), std::get<2>(s).begin(), std::get<2>(s).end());
    } else if (tag == "head") {
      put32(b, 0x10000);
      put32(b, 0x10000);
      put32(b, 0x12345678);
      put32(b, 0x5F0F3CF5);
      put16(b, 0);
      put16(b, unitsPerEm);
      for (int i = 0; i < 4; ++i) put32(b, 0);
      for (int16_t v : bbox) put16(b, static_cast<uint16_t>(v));
      put16(b, 0);
      put16(b, 8);
      put16(b, 2);
      put16(b, 0);  // short loca
      put16(b, 0);
    } else if (tag == "hhea") {
      put32(b, 0x10000);
      // Fifteen zero words after the version put numberOfHMetrics at offset 34, for a 36-byte
      // table.
      for (int i = 0; i < 15; ++i) put16(b, 0);
      put16(b, static_cast<uint16_t>(advances.size()));
    } else if (tag == "maxp") {
      // For CFF fonts this writes maxp version 0.5, which holds only numGlyphs (6 bytes).
      // Otherwise it writes version 1.0 with its thirteen further fields, all set to 1 (32 bytes).
      put32(b, cff ? 0x5000 : 0x10000);
      put16(b, numGlyphs);
      if (!cff)
        for (int i = 0; i < 13; ++i) put16(b, 1);
    } else if (tag == "hmtx") {
      // Each full metric pairs an advance with a left side bearing of 10 + i.
      for (size_t i = 0; i < advances.size(); ++i) {
        put16(b, advances[i]);
        put16(b, static_cast<uint16_t>(10 + i));
      }
      // Glyphs beyond the advances get only a left side bearing, equal to their index.
      for (size_t i = advances.size(); i < numGlyphs; ++i) put16(b, static_cast<uint16_t>(i));
    } else if (tag == "name") {
      put16(b, nameFormat);
      put16(b, static_cast<uint16_t>(names.size()));
      // The string storage starts after the 6-byte header and 12 bytes per record. Each record's
      // offset is counted from that start, and the strings are stored in record order.
      put16(b, static_cast<uint16_t>(6 + 12 * names.size()));
      Bytes strings;
      for (auto& [id, platform, text] : names) {
        Bytes s;
        for (char c : text) {
          // Windows strings become UTF-16BE by putting a zero high byte before each character;
          // their records use encoding 1 and language 0x409. Other platforms store the bytes as
          // they are, with encoding and language 0.
          if (platform == 3) s.push_back(0);
          s.push_back(static_cast<uint8_t>(c));
        }
        if (platform == 3 && oddWindowsName) s.push_back(0);
        put16(b, platform);
        put16(b, platform == 3 ? 1 : 0);
        put16(b, platform == 3 ? 0x409 : 0);
        put16(b, id);
        put16(b, static_cast<uint16_t>(s.size()));
        put16(b, static_cast<uint16_t>(strings.size()));
        strings.insert(strings.end(), s.begin(), s.end());
      }
      b.insert(b.end(), strings.begin(), strings.end());
    } else if (tag == "post") {
      // Version 3.0 carries no glyph names. This gives a 32-byte table with underline position
      // -100 and thickness 50.
      put32(b, 0x30000);
      put32(b, italicAngle);
      put16(b, static_cast<uint16_t>(-100));
      put16(b, 50);
      for (int i = 0; i < 5; ++i) put32(b, 0);
    } else if (tag == "OS/2") {
      // Version 0 writes 78 bytes, ending with the win ascent and descent of 900 and 300. Version
      // 1 adds the two code page words (86 bytes), and version 2 adds x-height through max context
      // (96 bytes).
      put16(b, os2Version);
      put16(b, 500);
      put16(b, weight);
      put16(b, 5);
      put16(b, fsType);
      for (int i = 0; i < 11; ++i) put16(b, 0);
      for (int i = 0; i < 10; ++i) b.push_back(0);
      for (int i = 0; i < 4; ++i) put32(b, 0);
      for (char c : std::string("TEST")) b.push_back(static_cast<uint8_t>(c));
      put16(b, 0);
      put16(b, firstChar);
      put16(b, 0xFFFF);
      put16(b, static_cast<uint16_t>(ascender));
      put16(b, static_cast<uint16_t>(descender));
      put16(b, 0);
      put16(b, 900);
      put16(b, 300);
      if (os2Version >= 1) {
        put32(b, 1);
        put32(b, 0);
      }
      if (os2Version >= 2) {
        put16(b, static_cast<uint16_t>(xHeight));
        put16(b, static_cast<uint16_t>(capHeight));
        put16(b, 0);
        put16(b, 32);
        put16(b, 1);
      }
    } else if (tag == "loca") {
      uint32_t offset = 0;
      // Short loca stores offset / 2 for numGlyphs + 1 entries. A glyph missing from the map has
      // zero length. For example, a 20-byte glyph 3 gives entries of 0 up to glyph 3 and 10 after
      // it.
      for (uint32_t g = 0; g <= numGlyphs; ++g) {
        put16(b, offset / 2);
        auto it = glyphs.find(static_cast<uint16_t>(g));
        if (g < numGlyphs && it != glyphs.end()) offset += static_cast<uint32_t>(it->second.size());
      }
    } else if (tag == "glyf") {
      // The map is ordered by index, so the glyph data is concatenated in the same order loca
      // counts it. Indices at or beyond numGlyphs are skipped in both tables.
      for (auto& [g, data] : glyphs)
        if (g < numGlyphs) b.insert(b.end(), data.begin(), data.end());
    } else if (tag == "CFF ") {
      // This is only a four-byte CFF header, with nothing after it.
      b = {1, 0, 4, 1};
    } else if (tag == "fpgm") {
      b = fpgm;
    } else if (tag == "prep") {
      b = prep;
    } else if (tag == "cvt ") {
      b = cvt;
    }
    return b;
  }

  Bytes build() const {
    // The tables follow in this fixed order, with any extra tables last. The directory records
    // them in the same order, without sorting.
    std::vector<std::string> tags = {"cmap", "head", "hhea", "hmtx",
                                     "maxp", "name", "post", "OS/2"};
    if (glyf) tags.push_back("glyf");
    if (loca) tags.push_back("loca");
    if (cff) tags.push_back("CFF ");
    if (!fpgm.empty()) tags.push_back("fpgm");
    if (!prep.empty()) tags.push_back("prep");
    if (!cvt.empty()) tags.push_back("cvt ");
    std::vector<std::pair<std::string, Bytes>> all;
    for (auto& t : tags) all.emplace_back(t, table(t));
    for (auto& e : extraTables) all.push_back(e);
    Bytes out;
    // The file starts with the 'OTTO' tag for CFF and version 1.0 otherwise. searchRange and the
    // fields after it are left at zero.
    put32(out, cff ? 0x4F54544F : 0x10000);
    put16(out, static_cast<uint16_t>(all.size()));
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    // Table data starts after the 12-byte header and 16 bytes per record; for example, 10 tables
    // give a first offset of 172.
    uint32_t offset = 12 + 16 * static_cast<uint32_t>(all.size());
    Bytes body;
    for (auto& [tag, data] : all) {
      for (char c : tag) out.push_back(static_cast<uint8_t>(c));
      // The checksum is left at zero. The recorded length is the unpadded size.
      put32(out, 0);
      put32(out, offset + static_cast<uint32_t>(body.size()));
      put32(out, static_cast<uint32_t>(data.size()));
      body.insert(body.end(), data.begin(), data.end());
      // The body is padded to a multiple of four, so the next table starts aligned.
      body.resize((body.size() + 3) & ~size_t{3}, 0);
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }
};

// A simple glyph of one contour with n bytes of filler after its header (even n).
inline Bytes simpleGlyph(uint8_t marker, size_t n = 12) {
  // numberOfContours is 1 and all four bounding box values equal marker. The glyph is 10 + n bytes
  // in all.
  Bytes b;
  put16(b, 1);
  for (int i = 0; i < 4; ++i) put16(b, marker);
  for (size_t i = 0; i < n; ++i) b.push_back(marker);
  return b;
}

// A composite glyph of the given components (word arguments, no scale).
inline Bytes compositeGlyph(const std::vector<uint16_t>& components) {
  Bytes b;
  // numberOfContours of -1 marks a composite glyph, with a zero bounding box.
  put16(b, 0xFFFF);
  for (int i = 0; i < 4; ++i) put16(b, 0);
  for (size_t i = 0; i < components.size(); ++i) {
    // Each component is 8 bytes: its flags (word arguments that are x,y offsets, plus
    // MORE_COMPONENTS on every component except the last), its glyph index, and two zero offsets.
    put16(b, 0x0001 | 0x0002 | (i + 1 < components.size() ? 0x0020 : 0));
    put16(b, components[i]);
    put16(b, 0);
    put16(b, 0);
  }
  return b;
}

}  // namespace paxodor::testing
