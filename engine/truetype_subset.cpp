/*
 * Builds a smaller TrueType font from an embedded one and keeps every glyph id where it was.
 * subsetTrueType checks the table directory and the fields it reads, then marks glyph 0 and the
 * wanted ids. closeOverComposites adds the parts of composite glyphs, and glyf and loca are
 * rewritten so that a dropped glyph has length zero. Kept glyphs lose their hinting through
 * withoutInstructions, unused advances are zeroed and post is cut to its header. The tables are
 * then reassembled behind a sorted directory, with checksum filling in each table sum and head's
 * file adjustment.
 */
#include "engine/truetype_subset.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace paxodor::engine {
namespace {

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t* p) { return static_cast<uint32_t>(be16(p)) << 16 | be16(p + 2); }
void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, v >> 16);
  put16(p + 2, v);
}

// Sums big-endian 32-bit words and zero-pads the last partial word: 5 bytes give one whole word
// plus the fifth byte followed by three zeros.
uint32_t checksum(std::span<const uint8_t> data) {
  uint32_t sum = 0;
  const size_t whole = data.size() & ~size_t{3};
  for (size_t i = 0; i < whole; i += 4) sum += be32(&data[i]);
  // An empty table has no bytes to point at: only a tail that exists is copied.
  uint8_t tail[4] = {0, 0, 0, 0};
  if (data.size() > whole) std::memcpy(tail, data.data() + whole, data.size() - whole);
  return sum + be32(tail);
}

// The tables a PDF renderer reads from an embedded TrueType font. Hinting goes: PDF
// renderers draw embedded fonts unhinted, and it is often most of a subset's size.
constexpr const char* kKeptTables[] = {"OS/2", "glyf", "head", "hhea",
                                       "hmtx", "loca", "maxp", "post"};

// The source glyf table with loca already expanded to byte offsets (short entries doubled).
// at(gid) needs gid below numGlyphs.
struct Glyphs {
  std::span<const uint8_t> glyf;
  std::vector<uint32_t> offsets;  // numGlyphs + 1 entries

  std::span<const uint8_t> at(uint32_t gid) const {
    const uint32_t a = offsets[gid], b = offsets[gid + 1];
    // Offsets that run backwards or past glyf give an empty glyph instead of a read outside the
    // table.
    if (a > b || b > glyf.size()) return {};
    return glyf.subspan(a, b - a);
  }
};

// Adds the parts of every composite glyph in `keep` to `keep`.
void closeOverComposites(const Glyphs& glyphs, std::vector<bool>& keep) {
  // A part is pushed only when it is first marked, so each glyph is scanned at most once, and a
  // composite that names itself or an ancestor still ends.
  std::vector<uint16_t> todo;
  for (size_t gid = 0; gid < keep.size(); ++gid)
    if (keep[gid]) todo.push_back(static_cast<uint16_t>(gid));
  while (!todo.empty()) {
    std::span<const uint8_t> g = glyphs.at(todo.back());
    todo.pop_back();
    // Composite glyphs have a negative contour count, and their component records start after the
    // 10-byte header.
    if (g.size() < 10 || static_cast<int16_t>(be16(g.data())) >= 0) continue;
    size_t pos = 10;
    for (;;) {
      // pos is never past g.size() here because the loop stops once it is, so this subtraction
      // cannot wrap.
      if (g.size() - pos < 4) break;
      const uint16_t flags = be16(&g[pos]);
      const uint16_t part = be16(&g[pos + 2]);
      if (part < keep.size() && !keep[part]) {
        keep[part] = true;
        todo.push_back(part);
      }
      // A record holds flags and a glyph index (4 bytes), then arguments as words (bit 0) or
      // bytes, then a 2x2 matrix (8), x and y scales (4) or one scale (2). Bit 0x20 means another
      // record follows.
      pos += 4 + ((flags & 1) ? 4 : 2);
      pos += (flags & 0x80) ? 8 : (flags & 0x40) ? 4 : (flags & 8) ? 2 : 0;
      if (!(flags & 0x20) || pos > g.size()) break;
    }
  }
}

// A glyph without its hinting instructions (unchanged when it is not well formed).
std::vector<uint8_t> withoutInstructions(std::span<const uint8_t> g) {
  std::vector<uint8_t> out(g.begin(), g.end());
  if (g.size() < 10) return out;
  const int16_t contours = static_cast<int16_t>(be16(g.data()));
  if (contours >= 0) {
    // The instruction length follows endPtsOfContours. With 2 contours it sits at 14 and the
    // instructions start at 16, so those bytes are cut out and the length is set to zero.
    const size_t at = 10 + 2 * static_cast<size_t>(contours);
    if (g.size() < at + 2) return out;
    const size_t len = be16(&g[at]);
    if (g.size() - at - 2 < len) return out;
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(at + 2),
              out.begin() + static_cast<std::ptrdiff_t>(at + 2 + len));
    put16(&out[at], 0);
    return out;
  }
  // Composite records keep their bytes but lose flag 0x100, and resize(pos) cuts the instructions
  // after the last record.
  size_t pos = 10;
  for (;;) {
    // out already has flags changed, so malformed records return a fresh copy of g.
    if (out.size() - pos < 4) return std::vector<uint8_t>(g.begin(), g.end());
    const uint16_t flags = be16(&out[pos]);
    put16(&out[pos], flags & ~0x100u);  // WE_HAVE_INSTRUCTIONS
    pos += 4 + ((flags & 1) ? 4 : 2);
    pos += (flags & 0x80) ? 8 : (flags & 0x40) ? 4 : (flags & 8) ? 2 : 0;
    if (pos > out.size()) return std::vector<uint8_t>(g.begin(), g.end());
    if (!(flags & 0x20)) break;
  }
  out.resize(pos);
  return out;
}

}  // namespace

std::optional<std::vector<uint8_t>> subsetTrueType(std::span<const uint8_t> font,
                                                   const std::set<uint16_t>& wanted) {
  if (font.size() < 12) return std::nullopt;
  const uint32_t version = be32(font.data());
  // Only TrueType-outline sfnt versions pass; 'OTTO' and anything else are refused.
  if (version != 0x00010000u && version != 0x74727565u /* 'true' */) return std::nullopt;
  const size_t numTables = be16(&font[4]);
  if (font.size() < 12 + 16 * numTables) return std::nullopt;
  std::map<std::string, std::span<const uint8_t>> tables;
  for (size_t i = 0; i < numTables; ++i) {
    const uint8_t* rec = &font[12 + 16 * i];
    const uint64_t off = be32(rec + 8), len = be32(rec + 12);
    // The values are widened to 64 bits so off + len cannot wrap. A repeated tag keeps its last
    // record.
    if (off > font.size() || len > font.size() - off) return std::nullopt;
    tables[std::string(reinterpret_cast<const char*>(rec), 4)] = font.subspan(off, len);
  }
  for (const char* need : {"head", "maxp", "loca", "glyf", "hhea", "hmtx"})
    if (!tables.count(need)) return std::nullopt;
  const auto head = tables["head"], maxp = tables["maxp"], hhea = tables["hhea"];
  const auto loca = tables["loca"], hmtx = tables["hmtx"];
  // These sizes cover the fields read: indexToLocFormat at head 50, numGlyphs at maxp 4 and
  // numberOfHMetrics at hhea 34.
  if (head.size() < 54 || maxp.size() < 6 || hhea.size() < 36) return std::nullopt;
  const uint32_t numGlyphs = be16(&maxp[4]);
  const bool longLoca = be16(&head[50]) == 1;
  // loca needs numGlyphs + 1 entries so that the last glyph has an end.
  if (numGlyphs == 0 || loca.size() < (numGlyphs + 1) * (longLoca ? 4u : 2u)) return std::nullopt;

  Glyphs glyphs{tables["glyf"], {}};
  glyphs.offsets.resize(numGlyphs + 1);
  for (uint32_t i = 0; i <= numGlyphs; ++i)
    glyphs.offsets[i] = longLoca ? be32(&loca[4 * i]) : 2u * be16(&loca[2 * i]);

  std::vector<bool> keep(numGlyphs);
  keep[0] = true;
  for (uint16_t gid : wanted)
    if (gid < numGlyphs) keep[gid] = true;
  closeOverComposites(glyphs, keep);

  std::vector<uint8_t> glyf, newLoca(4 * (numGlyphs + 1));
  for (uint32_t gid = 0; gid < numGlyphs; ++gid) {
    // Each glyph's offset is the current end of glyf, so a dropped glyph's start equals the next
    // start. The new loca is always long, which head[50] = 1 records below.
    put32(&newLoca[4 * gid], static_cast<uint32_t>(glyf.size()));
    if (!keep[gid]) continue;
    const std::vector<uint8_t> g = withoutInstructions(glyphs.at(gid));
    glyf.insert(glyf.end(), g.begin(), g.end());
  }
  put32(&newLoca[4 * numGlyphs], static_cast<uint32_t>(glyf.size()));

  // Unused advance widths become zero: the table keeps its size but compresses away. The
  // last full metric stays whole when glyphs follow it: they all take its advance.
  std::vector<uint8_t> newHmtx(hmtx.begin(), hmtx.end());
  const uint32_t numMetrics = be16(&hhea[34]);
  for (uint32_t gid = 0; gid < numGlyphs; ++gid) {
    if (keep[gid] || (gid + 1 == numMetrics && numMetrics < numGlyphs)) continue;
    // Example with numMetrics 3 and numGlyphs 5: gid 2 is skipped, and gid 4 is a 2-byte bearing
    // at 12 + 2 = 14. Entries past a short table are left alone.
    const size_t at = gid < numMetrics ? 4 * gid : 4 * numMetrics + 2 * (gid - numMetrics);
    const size_t len = gid < numMetrics ? 4 : 2;
    if (at + len <= newHmtx.size()) std::fill_n(newHmtx.begin() + at, len, 0);
  }

  std::map<std::string, std::vector<uint8_t>> out;
  for (const char* tag : kKeptTables)
    if (auto it = tables.find(tag); it != tables.end())
      out[tag].assign(it->second.begin(), it->second.end());
  out["glyf"] = std::move(glyf);
  out["loca"] = std::move(newLoca);
  out["hmtx"] = std::move(newHmtx);
  // checkSumAdjustment must be zero while both head's own sum and the file sum are taken.
  put32(&out["head"][8], 0);
  put16(&out["head"][50], 1);
  if (auto it = out.find("post"); it != out.end()) {
    // Format 3: no glyph names.
    if (it->second.size() >= 32) {
      // The format 3 header is 32 bytes, and a shorter post is dropped.
      it->second.resize(32);
      put32(it->second.data(), 0x00030000u);
    } else {
      out.erase(it);
    }
  }

  // std::map yields the tags in ascending order, which is the order the directory is written in.
  // entrySelector is floor(log2 n): 8 tables give 3, searchRange 128 and rangeShift 0, while 7
  // give 2, 64 and 48.
  const size_t n = out.size();
  size_t entrySelector = 0;
  while ((size_t{2} << entrySelector) <= n) ++entrySelector;
  const size_t searchRange = 16 * (size_t{1} << entrySelector);
  std::vector<uint8_t> result(12 + 16 * n);
  put32(&result[0], 0x00010000u);
  put16(&result[4], static_cast<uint32_t>(n));
  put16(&result[6], static_cast<uint32_t>(searchRange));
  put16(&result[8], static_cast<uint32_t>(entrySelector));
  put16(&result[10], static_cast<uint32_t>(16 * n - searchRange));
  size_t i = 0, headOffset = 0;
  for (const auto& [tag, data] : out) {
    uint8_t* rec = &result[12 + 16 * i++];
    std::memcpy(rec, tag.data(), 4);
    put32(rec + 4, checksum(data));
    // Each table starts at the current end of the file and is then padded to 4 bytes, so every
    // offset is aligned. The recorded length stays unpadded.
    put32(rec + 8, static_cast<uint32_t>(result.size()));
    put32(rec + 12, static_cast<uint32_t>(data.size()));
    if (tag == "head") headOffset = result.size();
    result.insert(result.end(), data.begin(), data.end());
    result.resize((result.size() + 3) & ~size_t{3});
  }
  // result is whole words with the adjustment still zero, so this value makes the file's sum
  // exactly 0xB1B0AFBA.
  put32(&result[headOffset + 8], 0xB1B0AFBAu - checksum(result));
  return result;
}

}  // namespace paxodor::engine
