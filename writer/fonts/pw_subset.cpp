// The subset program of an embedded East Asian font: glyph i is the i-th character of the
// record's used-character list, so that code, CID and glyph agree.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "writer/fonts/pw_truetype.h"
#include "writer/pw_output.h"

namespace paxodor {

namespace {

// Flag bits of a composite glyph's component record, which componentIndexOffsets uses to find
// where each record ends: kArgWords picks 2-byte over 1-byte arguments, the next three pick one of
// three transform sizes, and kMoreComponents says another record follows.
constexpr uint16_t kArgWords = 0x0001;
constexpr uint16_t kScale = 0x0008;
constexpr uint16_t kMoreComponents = 0x0020;
constexpr uint16_t kXyScale = 0x0040;
constexpr uint16_t kTwoByTwo = 0x0080;
// Deeper nesting than any real font uses; also ends reference loops.
constexpr int kMaxComponentDepth = 16;

uint16_t be16(std::span<const uint8_t> d, size_t at) {
  return static_cast<uint16_t>(d[at] << 8 | d[at + 1]);
}

uint32_t be32(std::span<const uint8_t> d, size_t at) {
  return static_cast<uint32_t>(be16(d, at)) << 16 | be16(d, at + 2);
}

// Builds the subset program in big-endian order; out holds the finished bytes and is moved out by
// pw_build_truetype_subset.
class Writer {
 public:
  void u16(uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
  }
  void u32(uint32_t v) {
    u16(v >> 16);
    u16(v & 0xFFFF);
  }
  void u64(uint64_t v) {
    u32(static_cast<uint32_t>(v >> 32));
    u32(static_cast<uint32_t>(v));
  }
  void tag(const char* t) { out.insert(out.end(), t, t + 4); }
  void bytes(std::span<const uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); }
  // Zero-fills out to the next multiple of 4: a size of 13 grows to 16, and a size that is already
  // aligned stays as it is.
  void pad() { out.resize((out.size() + 3) & ~size_t{3}, 0); }
  std::vector<uint8_t> out;
};

// The glyph data of a glyph of the installed font; empty when it has none or lies outside
// the program.
std::span<const uint8_t> glyphData(const PwFont& font, const PwTrueTypeInfo& info, uint32_t glyph) {
  const int glyf = pw_tt_find_table(info, "glyf");
  // loca has one more entry than there are glyphs, so glyph needs loca[glyph + 1]; a glyph index
  // at or past the last entry has no data.
  if (glyf < 0 || glyph + 1 >= info.loca.size()) return {};
  const PwTtTableEntry& table = info.tables[static_cast<size_t>(glyf)];
  const uint64_t start = info.loca[glyph], end = info.loca[glyph + 1];
  // Equal start and end mark a glyph with no outline, which gets empty data and so an empty subset
  // glyph.
  if (end <= start || end > table.length) return {};
  const uint64_t at = table.offset + start;
  // Checked in this form so that no sum can wrap past the size of the font data.
  if (at > font.fontData.size() || end - start > font.fontData.size() - at) return {};
  return std::span<const uint8_t>(font.fontData)
      .subspan(static_cast<size_t>(at), static_cast<size_t>(end - start));
}

// Offsets of the component glyph indexes of a composite glyph (none for a simple one or
// a truncated record).
std::vector<size_t> componentIndexOffsets(std::span<const uint8_t> g) {
  std::vector<size_t> offsets;
  // A non-negative numberOfContours in the first two bytes marks a simple glyph; the 10-byte
  // header (contour count and bounding box) comes before the first component record.
  if (g.size() < 10 || static_cast<int16_t>(be16(g, 0)) >= 0) return offsets;
  size_t at = 10;
  // Each record starts with 2 bytes of flags and 2 of glyph index, so 4 bytes must remain before
  // the index offset is recorded.
  while (at + 4 <= g.size()) {
    const uint16_t flags = be16(g, at);
    offsets.push_back(at + 2);
    // Skips flags, index and the two arguments: flags 0x0021 (word arguments, more components)
    // advance at by 8 and continue, while 0x0000 advances it by 6 and ends the list.
    at += 4 + ((flags & kArgWords) ? 4 : 2);
    if (flags & kScale)
      at += 2;
    else if (flags & kXyScale)
      at += 4;
    else if (flags & kTwoByTwo)
      at += 8;
    if (!(flags & kMoreComponents)) break;
  }
  return offsets;
}

// The subset's glyphs: the mapped ones, then the components that composite glyphs refer
// to, each once; composite glyphs are rewritten to the subset's glyph numbers.
struct SubsetGlyphs {
  std::vector<uint16_t> source;            // installed glyph of each subset glyph
  std::vector<std::vector<uint8_t>> data;  // its (rewritten) data
};

// Walks s.source while appending to it: each glyph's components go after the glyphs already
// queued, so the loop reaches them later and adds their own components in turn. The first
// mapped.size() subset glyphs are the mapped ones in their given order, which keeps glyph i tied
// to used character i.
SubsetGlyphs collectGlyphs(const PwFont& font, const PwTrueTypeInfo& info,
                           const std::vector<uint16_t>& mapped) {
  SubsetGlyphs s;
  // Only components are recorded here, so a component that is also a mapped glyph gets a second
  // copy after the mapped ones.
  std::map<uint16_t, uint16_t> added;  // component glyph -> subset glyph
  // Nesting level of each subset glyph, parallel to s.source: 0 for a mapped glyph, one more than
  // its referring glyph for a component.
  std::vector<int> depth;
  for (uint16_t g : mapped) {
    s.source.push_back(g);
    depth.push_back(0);
  }
  for (size_t i = 0; i < s.source.size(); ++i) {
    const auto raw = glyphData(font, info, s.source[i]);
    std::vector<uint8_t> data(raw.begin(), raw.end());
    for (size_t at : componentIndexOffsets(raw)) {
      const uint16_t component = be16(raw, at);
      uint16_t target = 0;  // a component past the nesting limit becomes .notdef-like 0
      // Stops adding glyphs before the count reaches 0xFFFF, so every subset glyph number fits in
      // 16 bits.
      if (depth[i] < kMaxComponentDepth && s.source.size() < 0xFFFF) {
        auto [it, isNew] = added.try_emplace(component, static_cast<uint16_t>(s.source.size()));
        if (isNew) {
          s.source.push_back(component);
          depth.push_back(depth[i] + 1);
        }
        target = it->second;
      }
      // Writes the subset number into the copy, big-endian at the same offset, leaving the
      // installed font's bytes untouched.
      data[at] = static_cast<uint8_t>(target >> 8);
      data[at + 1] = static_cast<uint8_t>(target);
    }
    s.data.push_back(std::move(data));
  }
  return s;
}

// Advance width and left side bearing of an installed glyph from the parsed hmtx; both stay 0 when
// no long metrics were read.
void longMetric(const PwTrueTypeInfo& info, uint16_t glyph, uint16_t& advance, int16_t& lsb) {
  advance = 0;
  lsb = 0;
  if (!info.longMetricsRead || info.advances.empty()) return;
  if (glyph < info.advances.size()) {
    advance = info.advances[glyph];
    lsb = info.bearings[glyph];
    return;
  }
  // Glyphs past numberOfHMetrics share the last advance and take their bearing from the trailing
  // list: with 100 long metrics, glyph 105 gets advances[99] and extraBearings[5].
  advance = info.advances.back();
  const size_t extra = glyph - info.advances.size();
  if (extra < info.extraBearings.size()) lsb = info.extraBearings[extra];
}

// A table of a font program by its directory, empty when absent or out of bounds.
std::span<const uint8_t> tableBytes(std::span<const uint8_t> font, const char* tag) {
  // Reads the font's own table directory: the table count at byte 4, then 16-byte records from
  // byte 12 holding tag, checksum, offset and length.
  if (font.size() < 12) return {};
  const size_t count = be16(font, 4);
  for (size_t i = 0; i < count && 12 + 16 * i + 16 <= font.size(); ++i) {
    const size_t entry = 12 + 16 * i;
    if (std::memcmp(font.data() + entry, tag, 4) != 0) continue;
    const uint32_t offset = be32(font, entry + 8), length = be32(font, entry + 12);
    if (offset > font.size() || length > font.size() - offset) return {};
    return font.subspan(offset, length);
  }
  return {};
}

}  // namespace

// Looks a character up in the raw bytes of font rather than in parsed tables, through a format-4
// subtable only; any other format, a missing record or a lookup that runs off the data gives glyph
// 0.
uint16_t pw_cmap_char_to_glyph(std::span<const uint8_t> font, uint32_t character) {
  const auto c = tableBytes(font, "cmap");
  if (c.size() < 4) return 0;
  const uint16_t count = be16(c, 2);
  // The last Windows symbol or Unicode record names the subtable.
  size_t chosen = 0;
  bool found = false;
  for (size_t i = 0; i < count && 4 + 8 * i + 8 <= c.size(); ++i) {
    const size_t rec = 4 + 8 * i;
    // Platform 3 with encoding 0 or 1 (symbol or Unicode BMP); a later matching record replaces an
    // earlier one.
    if (be16(c, rec) == 3 && be16(c, rec + 2) <= 1) {
      chosen = be32(c, rec + 4);
      found = true;
    }
  }
  if (!found || chosen > c.size() || c.size() - chosen < 14) return 0;
  const auto header = c.subspan(chosen);
  if (be16(header, 0) != 4) return 0;
  // The subtable's stated length, cut to the bytes actually present after its offset.
  const size_t length = std::min<size_t>(be16(header, 2), header.size());
  const auto sub = header.subspan(0, length);
  const size_t segCount = be16(sub, 6) / 2u;
  // Layout after the 14-byte header: endCode, a 2-byte reserved pad, then startCode, idDelta and
  // idRangeOffset, each segCount words long.
  const size_t ends = 14, starts = ends + 2 * segCount + 2, deltas = starts + 2 * segCount,
               ranges = deltas + 2 * segCount;
  if (ranges + 2 * segCount > sub.size()) return 0;
  for (size_t s = 0; s < segCount; ++s) {
    // End codes ascend, so the first segment ending at or above character is the only one that can
    // hold it; a character above 0xFFFF passes every segment and gets 0.
    if (be16(sub, ends + 2 * s) < character) continue;
    const uint16_t start = be16(sub, starts + 2 * s);
    if (character < start) return 0;
    const uint16_t delta = be16(sub, deltas + 2 * s);
    const uint16_t rangeOffset = be16(sub, ranges + 2 * s);
    // The sum wraps modulo 65536: character 0x41 with delta 0xFFE3 gives glyph 0x24.
    if (rangeOffset == 0) return static_cast<uint16_t>(character + delta);
    // idRangeOffset counts bytes from its own slot, so the glyph entry lies rangeOffset bytes past
    // that slot plus 2 bytes for each code above start.
    const size_t at = ranges + 2 * s + rangeOffset + 2 * (character - start);
    if (at + 2 > sub.size()) return 0;
    const uint16_t g = be16(sub, at);
    return g == 0 ? 0 : static_cast<uint16_t>(g + delta);
  }
  return 0;
}

// Builds a TrueType program of the used characters' glyphs from a font opened through
// pw_open_installed_font, whose parsed loca, head, hhea and maxp it needs; it returns empty when
// any of them is missing. A character the font's cmap lacks maps to glyph 0 and so to a copy of
// that glyph.
std::vector<uint8_t> pw_build_truetype_subset(const PwFont& font) {
  const PwTrueTypeInfo* info = font.trueType.get();
  if (!info || info->loca.empty() || !info->head || !info->hhea || !info->maxp) return {};
  std::vector<uint16_t> mapped;
  for (const auto& entry : font.usedChars)
    mapped.push_back(pw_cmap_char_to_glyph(font.fontData, pw_used_char_unicode(entry)));
  const SubsetGlyphs glyphs = collectGlyphs(font, *info, mapped);
  const size_t n = mapped.size();
  const size_t total = glyphs.source.size();

  // 32-bit offsets into the new glyf table, one per glyph plus the end, summed from each glyph's
  // rewritten size.
  std::vector<uint32_t> loca{0};
  for (const auto& g : glyphs.data) loca.push_back(loca.back() + static_cast<uint32_t>(g.size()));

  const int nameIndex = pw_tt_find_table(*info, "name");
  std::span<const uint8_t> name;
  if (nameIndex >= 0) {
    const PwTtTableEntry& t = info->tables[static_cast<size_t>(nameIndex)];
    if (t.offset <= font.fontData.size() && t.length <= font.fontData.size() - t.offset)
      name = std::span<const uint8_t>(font.fontData).subspan(t.offset, t.length);
  }
  const auto round4 = [](size_t v) { return (v + 3) & ~size_t{3}; };
  // cmap header (4 bytes), one encoding record (8) and a format-6 subtable with 10 header bytes
  // plus 2 per code: 3 characters give 28.
  const size_t cmapLength = round4(2 * n + 22);
  struct Entry {
    const char* tag;
    size_t length;
  };
  // Tables in the order their bodies are written below; each directory offset is the sum of the
  // lengths before it, so each length here must match the bytes written for that table.
  const Entry entries[] = {{"head", 56},
                           {"hhea", 36},
                           {"maxp", 32},
                           {"fpgm", round4(info->fpgm.size())},
                           {"cvt ", round4(info->cvt.size())},
                           {"prep", round4(info->prep.size())},
                           {"post", 32},
                           {"loca", 4 * (total + 1)},
                           {"hmtx", 4 * total},
                           {"cmap", cmapLength},
                           {"name", name.size()},
                           {"glyf", loca.back()}};
  Writer w;
  // Directory header for 12 tables: searchRange 128 (16 times the largest power of two not above
  // 12), entrySelector 3 and rangeShift 12 * 16 - 128 = 64.
  w.u32(info->sfntVersion);
  w.u16(12);
  w.u16(128);
  w.u16(3);
  w.u16(64);
  // Bodies start after the 12-byte header and twelve 16-byte records; every record is written with
  // a zero checksum.
  size_t offset = 12 + 12 * 16;
  for (const Entry& e : entries) {
    w.tag(e.tag);
    w.u32(0);
    w.u32(static_cast<uint32_t>(offset));
    w.u32(static_cast<uint32_t>(e.length));
    offset += e.length;
  }
  const PwTtHead& h = *info->head;
  w.u32(h.version);
  w.u32(h.fontRevision);
  w.u32(h.checkSumAdjustment);
  w.u32(h.magicNumber);
  w.u16(h.flags);
  w.u16(h.unitsPerEm);
  w.u64(h.created);
  w.u64(h.modified);
  for (int16_t v : {h.xMin, h.yMin, h.xMax, h.yMax}) w.u16(static_cast<uint16_t>(v));
  w.u16(h.macStyle);
  w.u16(h.lowestRecPPEM);
  w.u16(static_cast<uint16_t>(h.fontDirectionHint));
  // indexToLocFormat 1, because the loca written below uses 32-bit offsets whatever the installed
  // font used; the zero after glyphDataFormat brings head to 56 bytes.
  w.u16(1);
  w.u16(static_cast<uint16_t>(h.glyphDataFormat));
  w.u16(0);
  w.u32(info->hhea->version);
  for (uint16_t v : info->hhea->fields) w.u16(v);
  // numberOfHMetrics equals the glyph count, so every subset glyph gets a full advance-and-bearing
  // pair in hmtx.
  w.u16(static_cast<uint16_t>(total));
  // A version 0.5 maxp is written as version 1.0, because this program carries glyf outlines and
  // the version 1.0 fields follow.
  w.u32(info->maxp->version == 0x00005000 ? 0x00010000 : info->maxp->version);
  w.u16(static_cast<uint16_t>(total));
  for (uint16_t v : info->maxp->fields) w.u16(v);
  for (const auto* raw : {&info->fpgm, &info->cvt, &info->prep}) {
    w.bytes(*raw);
    w.pad();
  }
  // Version 3: the subset carries no glyph names, and a version-2 header without its
  // name table would be a broken post table.
  const PwTtPost post = info->post.value_or(PwTtPost{});
  w.u32(0x00030000);
  w.u32(post.italicAngleFixed);
  w.u16(static_cast<uint16_t>(post.underlinePosition));
  w.u16(static_cast<uint16_t>(post.underlineThickness));
  for (uint32_t v : {post.isFixedPitch, post.minMemType42, post.maxMemType42, post.minMemType1,
                     post.maxMemType1})
    w.u32(v);
  for (uint32_t v : loca) w.u32(v);
  for (uint16_t g : glyphs.source) {
    uint16_t advance;
    int16_t lsb;
    longMetric(*info, g, advance, lsb);
    w.u16(advance);
    w.u16(static_cast<uint16_t>(lsb));
  }
  // cmap version 0 with one record, Macintosh platform 1 encoding 0 at offset 12, whose format-6
  // subtable maps codes 0 to n - 1 onto glyphs 0 to n - 1, so a code written by
  // pw_font_encode_text selects the glyph with the same number.
  w.u16(0);
  w.u16(1);
  w.u16(1);
  w.u16(0);
  w.u32(12);
  w.u16(6);
  w.u16(static_cast<uint16_t>(10 + 2 * n));
  w.u16(0);
  w.u16(0);
  w.u16(static_cast<uint16_t>(n));
  for (size_t i = 0; i < n; ++i) w.u16(static_cast<uint16_t>(i));
  w.pad();
  w.bytes(name);
  for (const auto& g : glyphs.data) w.bytes(g);
  return std::move(w.out);
}

// Writes the subset program to the context's output and returns its size in bytes; returns 0,
// writing nothing, when the context or font is invalid or no program could be built.
int64_t pw_write_truetype_subset(PwContext* ctx, PwFont* font) {
  if (!pw_valid(ctx) || !font) return 0;
  const std::vector<uint8_t> program = pw_build_truetype_subset(*font);
  if (!program.empty()) pw_write(ctx, program.data(), program.size());
  return static_cast<int64_t>(program.size());
}

}  // namespace paxodor
