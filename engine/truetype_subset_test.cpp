#include "engine/truetype_subset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "engine/testing/module_runner.h"
#include "testing/temp_dir.h"

namespace paxodor::engine {
namespace {

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

uint32_t be16(const std::string& s, size_t at) {
  return static_cast<unsigned char>(s[at]) << 8 | static_cast<unsigned char>(s[at + 1]);
}
uint32_t be32(const std::string& s, size_t at) { return be16(s, at) << 16 | be16(s, at + 2); }

// A minimal reader of the tables and glyph ranges of a TrueType file.
struct Sfnt {
  std::map<std::string, std::string> tables;
  explicit Sfnt(const std::string& data) {
    for (uint32_t i = 0; i < be16(data, 4); ++i) {
      const size_t rec = 12 + 16 * i;
      tables[data.substr(rec, 4)] = data.substr(be32(data, rec + 8), be32(data, rec + 12));
    }
  }
  uint32_t numGlyphs() const { return be16(tables.at("maxp"), 4); }
  bool longLoca() const { return be16(tables.at("head"), 50) == 1; }
  std::string glyph(uint32_t gid) const {
    const std::string& loca = tables.at("loca");
    const uint32_t a = longLoca() ? be32(loca, 4 * gid) : 2 * be16(loca, 2 * gid);
    const uint32_t b = longLoca() ? be32(loca, 4 * gid + 4) : 2 * be16(loca, 2 * gid + 2);
    return tables.at("glyf").substr(a, b - a);
  }
  // Glyphs past the last full metric take its advance.
  uint32_t advance(uint32_t gid) const {
    const uint32_t full = be16(tables.at("hhea"), 34);
    return be16(tables.at("hmtx"), 4 * std::min(gid, full - 1));
  }
};

std::span<const uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(TrueTypeSubset, KeepsOnlyTheWantedGlyphsWithTheirIds) {
  const std::string font = paxodor::testing::readFile(kFont);
  ASSERT_FALSE(font.empty());
  const Sfnt original(font);
  // A composite glyph: its parts must come along.
  uint32_t composite = 0;
  for (uint32_t gid = 1; gid < original.numGlyphs() && !composite; ++gid) {
    const std::string g = original.glyph(gid);
    if (g.size() >= 10 && static_cast<int16_t>(be16(g, 0)) < 0) composite = gid;
  }
  ASSERT_NE(composite, 0u);
  // Its parts, read from the component records (flags, glyph index, arguments, scale).
  const std::string comp = original.glyph(composite);
  std::set<uint32_t> parts;
  for (size_t pos = 10;;) {
    const uint32_t flags = be16(comp, pos);
    parts.insert(be16(comp, pos + 2));
    pos += 4 + ((flags & 1) ? 4 : 2) +
           ((flags & 0x80)   ? 8
            : (flags & 0x40) ? 4
            : (flags & 8)    ? 2
                             : 0);
    if (!(flags & 0x20)) break;
  }

  const std::set<uint16_t> keep = {36, 68, static_cast<uint16_t>(composite)};
  auto subset = subsetTrueType(bytes(font), keep);
  ASSERT_TRUE(subset);
  EXPECT_LT(subset->size(), font.size() / 5);
  const Sfnt small(std::string(subset->begin(), subset->end()));
  ASSERT_EQ(small.numGlyphs(), original.numGlyphs());
  for (const char* dropped : {"GSUB", "GPOS", "kern", "cmap", "fpgm", "prep", "cvt "})
    EXPECT_FALSE(small.tables.count(dropped)) << dropped;
  for (uint32_t gid = 0; gid < small.numGlyphs(); ++gid) {
    const bool wanted = gid == 0 || keep.count(static_cast<uint16_t>(gid)) || parts.count(gid);
    const std::string g = small.glyph(gid);
    EXPECT_EQ(!g.empty(), wanted && !original.glyph(gid).empty()) << gid;
  }
  // Outlines stay, instructions go: a simple glyph keeps its contour count and points.
  const std::string a = small.glyph(36), origA = original.glyph(36);
  ASSERT_GE(a.size(), 12u);
  EXPECT_EQ(a.substr(0, 10), origA.substr(0, 10));
  const size_t at = 10 + 2 * be16(a, 0);
  EXPECT_EQ(be16(a, at), 0u);
  EXPECT_EQ(origA.size() - a.size(), be16(origA, at));
}

// A font may give full metrics for its first glyphs only; the rest share the advance of the
// last full one, which must survive when that glyph itself is not kept, or every kept
// glyph past the full metrics gets advance 0. Monospaced fonts are the usual case.
TEST(TrueTypeSubset, KeptGlyphsKeepTheirAdvances) {
  for (const char* path : {kFont, "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"}) {
    const std::string font = paxodor::testing::readFile(path);
    ASSERT_FALSE(font.empty()) << path;
    const Sfnt original(font);
    const uint32_t full = be16(original.tables.at("hhea"), 34);
    const std::set<uint16_t> keep = {36, 68, static_cast<uint16_t>(original.numGlyphs() - 1)};
    ASSERT_FALSE(keep.count(static_cast<uint16_t>(full - 1))) << path;
    auto subset = subsetTrueType(bytes(font), keep);
    ASSERT_TRUE(subset) << path;
    const Sfnt small(std::string(subset->begin(), subset->end()));
    for (uint16_t gid : keep) {
      EXPECT_NE(original.advance(gid), 0u) << path << " glyph " << gid;
      EXPECT_EQ(small.advance(gid), original.advance(gid)) << path << " glyph " << gid;
    }
  }
}

TEST(TrueTypeSubset, ChecksumsAreConsistent) {
  const std::string font = paxodor::testing::readFile(kFont);
  // The same font with an empty OS/2 table: an empty table is kept, and summed, as such.
  std::string emptyOs2 = font;
  for (uint32_t i = 0; i < be16(font, 4); ++i)
    if (font.compare(12 + 16 * i, 4, "OS/2") == 0) std::memset(&emptyOs2[12 + 16 * i + 12], 0, 4);
  ASSERT_TRUE(Sfnt(emptyOs2).tables.at("OS/2").empty());
  ASSERT_FALSE(Sfnt(font).tables.at("OS/2").empty());
  for (const std::string* input : {&font, static_cast<const std::string*>(&emptyOs2)}) {
    auto subset = subsetTrueType(bytes(*input), {36});
    ASSERT_TRUE(subset);
    uint32_t sum = 0;
    std::string s(subset->begin(), subset->end());
    s.resize((s.size() + 3) & ~size_t{3}, '\0');
    for (size_t i = 0; i < s.size(); i += 4) sum += be32(s, i);
    EXPECT_EQ(sum, 0xB1B0AFBAu);
    EXPECT_EQ(Sfnt(s).tables.at("OS/2"), Sfnt(*input).tables.at("OS/2"));
  }
}

TEST(TrueTypeSubset, RejectsWhatIsNotATrueTypeFont) {
  const std::string font = paxodor::testing::readFile(kFont);
  EXPECT_FALSE(subsetTrueType({}, {1}));
  EXPECT_FALSE(subsetTrueType(bytes("OTTO and some more bytes here"), {1}));
  // Cut anywhere, the font must be refused or handled without reading past the end.
  for (size_t cut : {size_t{12}, size_t{100}, size_t{400}, font.size() / 2, font.size() - 1}) {
    std::string part = font.substr(0, cut);
    (void)subsetTrueType(bytes(part), {36, 68});
  }
  // A table directory that points beyond the file.
  std::string bad = font;
  bad[12 + 8] = '\x7f';
  EXPECT_FALSE(subsetTrueType(bytes(bad), {36}));
}

}  // namespace
}  // namespace paxodor::engine
