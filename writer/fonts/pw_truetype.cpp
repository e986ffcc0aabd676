/*
 * Loads TrueType and OpenType fonts, from a file or from an installed face, into a PwFont. Table
 * readers fill a PwTrueTypeInfo through bounded cursors, and each of the 256 code widths is taken
 * through the font's cmap and the encoding slot's Unicode values, with metrics scaled to 1000
 * units per em. Two loaders share the readers: pw_read_truetype_tables fails as a whole on the
 * first malformed table, while pw_read_installed_tables keeps whatever tables read cleanly and
 * leaves the info in font.trueType for the subset writer. Some readers use fields set by earlier
 * ones, so their call order matters. For East Asian fonts, the used-character list turns text into
 * 2-byte codes that also serve as CID and subset glyph numbers.
 */
#include "writer/fonts/pw_truetype.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "writer/fonts/pw_glyph_list.h"
#include "writer/fonts/pw_installed_fonts.h"
#include "writer/pw_output.h"

namespace paxodor {

namespace {

// Thrown by Cursor and the readers; the strict loader and parseTrueType turn it into a failed
// load, and optional() absorbs it for a single table.
struct Malformed {};

// Bounded big-endian reads; any read or seek past the end throws Malformed, which the
// loaders turn into a failed load.
class Cursor {
 public:
  explicit Cursor(std::span<const uint8_t> data) : data_(data) {}
  void seek(uint64_t offset) {
    if (offset > data_.size()) throw Malformed{};
    pos_ = static_cast<size_t>(offset);
  }
  size_t tell() const { return pos_; }
  // Widened to 64 bits so that pos_ + n cannot wrap before seek checks it.
  void skip(size_t n) { seek(static_cast<uint64_t>(pos_) + n); }
  uint8_t u8() {
    need(1);
    return data_[pos_++];
  }
  uint16_t u16() {
    need(2);
    const uint16_t v = static_cast<uint16_t>(data_[pos_] << 8 | data_[pos_ + 1]);
    pos_ += 2;
    return v;
  }
  int16_t s16() { return static_cast<int16_t>(u16()); }
  uint32_t u32() {
    const uint32_t hi = u16();
    return hi << 16 | u16();
  }
  uint64_t u64() {
    const uint64_t hi = u32();
    return hi << 32 | u32();
  }
  std::span<const uint8_t> bytes(size_t n) {
    need(n);
    auto out = data_.subspan(pos_, n);
    pos_ += n;
    return out;
  }

 private:
  // seek keeps pos_ within the data, so this subtraction cannot wrap.
  void need(size_t n) const {
    if (n > data_.size() - pos_) throw Malformed{};
  }
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

const PwTtTableEntry* findTable(const PwTrueTypeInfo& info, const char* tag) {
  const int i = pw_tt_table_index(info, tag);
  return i < 0 ? nullptr : &info.tables[static_cast<size_t>(i)];
}

// A cursor over one table, so that no field of it is read from the next one.
Cursor tableCursor(std::span<const uint8_t> data, const PwTtTableEntry& table) {
  if (table.offset > data.size() || table.length > data.size() - table.offset) throw Malformed{};
  // Offsets read through the returned cursor are relative to the table's start, which is how
  // record and subtable offsets inside a table are given.
  return Cursor(data.subspan(table.offset, table.length));
}

Cursor requireTable(const PwTrueTypeInfo& info, std::span<const uint8_t> data, const char* tag) {
  const PwTtTableEntry* table = findTable(info, tag);
  if (!table) throw Malformed{};
  return tableCursor(data, *table);
}

void readDirectory(PwTrueTypeInfo& info, Cursor& c) {
  info.sfntVersion = c.u32();
  info.numTables = c.u16();
  info.searchRange = c.u16();
  info.entrySelector = c.u16();
  info.rangeShift = c.u16();
  // Directory records start at byte 12, after the five header fields; the count is used as stored,
  // and a record past the data throws.
  c.seek(12);
  info.tables.clear();
  for (uint16_t i = 0; i < info.numTables; ++i) {
    PwTtTableEntry entry;
    const auto tag = c.bytes(4);
    std::copy(tag.begin(), tag.end(), entry.tag.begin());
    entry.checkSum = c.u32();
    entry.offset = c.u32();
    entry.length = c.u32();
    info.tables.push_back(entry);
  }
}

PwCmap4 readCmap4(Cursor& c, int encodingId) {
  PwCmap4 m;
  m.encodingId = encodingId;
  m.format = c.u16();
  if (m.format != 4) throw Malformed{};
  m.length = c.u16();
  m.language = c.u16();
  m.segCountX2 = c.u16();
  m.searchRange = c.u16();
  m.entrySelector = c.u16();
  m.rangeShift = c.u16();
  const size_t segCount = m.segCountX2 / 2u;
  // Length of glyphIdArray from the subtable length: 16 bytes of header and reserved pad plus four
  // arrays of segCount words; length 40 with 2 segments leaves (40 - 16 - 16) / 2 = 4 glyph ids.
  const long glyphCount = (static_cast<long>(m.length) - 8 * static_cast<long>(segCount) - 16) / 2;
  if (glyphCount < 0 || glyphCount >= m.length) throw Malformed{};
  const auto array = [&](std::vector<uint16_t>& out, size_t n) {
    out.resize(n);
    for (auto& v : out) v = c.u16();
  };
  array(m.endCode, segCount);
  // The last segment must end at 0xFFFF, so the segment search in cmap4Glyph finds a segment for
  // every 16-bit character.
  if (segCount == 0 || m.endCode.back() != 0xFFFF) throw Malformed{};
  // Skips the reserved pad between endCode and startCode.
  c.u16();
  array(m.startCode, segCount);
  array(m.idDelta, segCount);
  array(m.idRangeOffset, segCount);
  array(m.glyphIds, static_cast<size_t>(glyphCount));
  return m;
}

void readMacCmap(PwTrueTypeInfo& info, Cursor& c) {
  PwCmapBytes m;
  m.format = c.u16();
  if (m.format == 0) {
    m.length = c.u16();
    m.language = c.u16();
    m.entryCount = 256;
    const auto bytes = c.bytes(256);
    std::copy(bytes.begin(), bytes.end(), m.glyphs.begin());
  } else if (m.format == 6) {
    m.length = c.u16();
    m.language = c.u16();
    m.firstCode = c.u16();
    m.entryCount = c.u16();
    // Format 6 covers codes firstCode to firstCode + entryCount - 1, which must stay within the
    // 256 codes of the table.
    if (m.firstCode + m.entryCount > 256) throw Malformed{};
    for (uint16_t j = 0; j < m.entryCount; ++j) m.glyphs[m.firstCode + j] = c.u16();
  } else {
    // A Macintosh subtable of any other format leaves macCmap unset.
    return;
  }
  info.macCmap = m;
}

// Only the first Macintosh Roman (1, 0) record is read, while a second Windows symbol-or-Unicode
// record fails the load. The seek back to 4 + 8i on each pass is needed because reading a subtable
// moves the cursor.
void readCmapStrict(PwTrueTypeInfo& info, std::span<const uint8_t> data) {
  Cursor c = requireTable(info, data, "cmap");
  c.u16();
  const uint16_t count = c.u16();
  for (uint16_t i = 0; i < count; ++i) {
    c.seek(4 + 8u * i);
    const uint16_t platform = c.u16();
    const uint16_t encodingId = c.u16();
    const uint32_t offset = c.u32();
    if (platform == 1 && encodingId == 0 && !info.macCmap) {
      c.seek(offset);
      readMacCmap(info, c);
    } else if (platform == 3 && encodingId <= 1) {
      if (info.cmap) throw Malformed{};
      c.seek(offset);
      info.cmap = readCmap4(c, encodingId);
    }
  }
}

// The first platform-3 record names the subtable, whatever its encoding; anything amiss
// leaves the font without one.
void readCmapLenient(PwTrueTypeInfo& info, std::span<const uint8_t> data) {
  Cursor c = requireTable(info, data, "cmap");
  c.u16();
  const uint16_t count = c.u16();
  // More than 32 encoding records leave the font without a Windows cmap.
  if (count > 32) return;
  for (uint16_t i = 0; i < count; ++i) {
    c.seek(4 + 8u * i);
    const uint16_t platform = c.u16();
    const uint16_t encodingId = c.u16();
    const uint32_t offset = c.u32();
    if (platform != 3) continue;
    c.seek(offset);
    info.cmap = readCmap4(c, encodingId);
    return;
  }
}

void readHead(PwTrueTypeInfo& info, std::span<const uint8_t> data) {
  Cursor c = requireTable(info, data, "head");
  PwTtHead h;
  h.version = c.u32();
  h.fontRevision = c.u32();
  h.checkSumAdjustment = c.u32();
  h.magicNumber = c.u32();
  h.flags = c.u16();
  h.unitsPerEm = c.u16();
  h.created = c.u64();
  h.modified = c.u64();
  h.xMin = c.s16();
  h.yMin = c.s16();
  h.xMax = c.s16();
  h.yMax = c.s16();
  h.macStyle = c.u16();
  h.lowestRecPPEM = c.u16();
  h.fontDirectionHint = c.s16();
  h.indexToLocFormat = c.s16();
  h.glyphDataFormat = c.s16();
  info.head = h;
}

void readHhea(PwTrueTypeInfo& info, std::span<const uint8_t> data) {
  Cursor c = requireTable(info, data, "hhea");
  PwTtHhea h;
  h.version = c.u32();
  for (auto& v : h.fields) v = c.u16();
  h.numberOfHMetrics = c.u16();
  info.hhea = h;
}

void readMaxp(PwTrueTypeInfo& info, std::span<const uint8_t> data, bool strict) {
  Cursor c = requireTable(info, data, "maxp");
  PwTtMaxp m;
  m.version = c.u32();
  m.numGlyphs = c.u16();
  // A CFF font's maxp ends after numGlyphs.
  if (m.version == 0x00005000 && !strict) {
    info.maxp = m;
    return;
  }
  if (m.version != 0x00005000)
    for (auto& v : m.fields) v = c.u16();
  info.maxp = m;
}

void readHmtx(PwTrueTypeInfo& info, std::span<const uint8_t> data) {
  if (!info.hhea || !info.maxp) throw Malformed{};
  const uint16_t longCount = info.hhea->numberOfHMetrics;
  const uint16_t glyphs = info.maxp->numGlyphs;
  // hmtx holds numberOfHMetrics advance-and-bearing pairs, then one bearing for each remaining
  // glyph: 300 glyphs with 250 long metrics give 250 pairs and 50 bearings.
  if (longCount == 0 || glyphs < longCount) throw Malformed{};
  Cursor c = requireTable(info, data, "hmtx");
  info.advances.resize(longCount);
  info.bearings.resize(longCount);
  for (size_t i = 0; i < longCount; ++i) {
    info.advances[i] = c.u16();
    info.bearings[i] = c.s16();
  }
  // Set before the trailing bearings are read, so under the lenient loader a table cut short there
  // still counts as having its long metrics.
  info.longMetricsRead = true;
  info.extraBearings.resize(glyphs - longCount);
  for (auto& v : info.extraBearings) v = c.s16();
}

void readName(PwTrueTypeInfo& info, std::span<const uint8_t> data, bool strict) {
  Cursor c = requireTable(info, data, "name");
  const uint16_t format = c.u16();
  if (strict && format != 0) throw Malformed{};
  const uint16_t count = c.u16();
  const uint16_t stringOffset = c.u16();
  for (uint16_t i = 0; i < count; ++i) {
    c.seek(6 + 12u * i);
    const uint16_t platform = c.u16();
    c.u16();
    const uint16_t language = c.u16();
    const uint16_t id = c.u16();
    const uint16_t length = c.u16();
    const uint16_t offset = c.u16();
    // Only name IDs 0 to 6 are kept, and the first usable record for each ID wins.
    if (id > 6 || info.names[id]) continue;
    // Windows records must be US English; Macintosh records of any encoding or language are taken
    // byte for byte.
    const bool windows = platform == 3 && language == 0x409;
    if (!windows && platform != 1) continue;
    if (windows && strict && length % 2 != 0) throw Malformed{};
    c.seek(static_cast<uint64_t>(stringOffset) + offset);
    const auto raw = c.bytes(length);
    std::string text;
    if (windows) {
      // Keeps the low byte of each UTF-16BE unit: bytes 00 41 00 42 give "AB", and an odd final
      // byte is dropped.
      for (size_t k = 1; k < raw.size(); k += 2) text += static_cast<char>(raw[k]);
    } else {
      text.assign(raw.begin(), raw.end());
    }
    // Each string is a C string to its users.
    text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
    info.names[id] = std::move(text);
  }
  // Name 4 is required because parseTrueType uses it as the name of a font loaded from a file.
  if (strict && !info.names[4]) throw Malformed{};
}

void readPost(PwTrueTypeInfo& info, std::span<const uint8_t> data) {
  Cursor c = requireTable(info, data, "post");
  PwTtPost p;
  p.version = c.u32();
  p.italicAngleFixed = c.u32();
  // 16.16 fixed point, signed: 0xFFF48000 gives -11.5 degrees.
  p.italicAngle = static_cast<float>(static_cast<int32_t>(p.italicAngleFixed) / 65536.0);
  p.underlinePosition = c.s16();
  p.underlineThickness = c.s16();
  p.isFixedPitch = c.u32();
  p.minMemType42 = c.u32();
  p.maxMemType42 = c.u32();
  p.minMemType1 = c.u32();
  p.maxMemType1 = c.u32();
  info.post = p;
}

void readOs2(PwTrueTypeInfo& info, std::span<const uint8_t> data) {
  Cursor c = requireTable(info, data, "OS/2");
  PwTtOs2 o;
  o.version = c.u16();
  o.xAvgCharWidth = c.s16();
  o.usWeightClass = c.u16();
  o.usWidthClass = c.u16();
  o.fsType = c.u16();
  for (auto& v : o.subSuper) v = c.s16();
  o.yStrikeoutSize = c.s16();
  o.yStrikeoutPosition = c.s16();
  o.sFamilyClass = c.s16();
  const auto panose = c.bytes(10);
  std::copy(panose.begin(), panose.end(), o.panose.begin());
  for (auto& v : o.ulUnicodeRange) v = c.u32();
  const auto vendor = c.bytes(4);
  std::copy(vendor.begin(), vendor.end(), o.achVendID.begin());
  o.fsSelection = c.u16();
  o.usFirstCharIndex = c.u16();
  o.usLastCharIndex = c.u16();
  o.sTypoAscender = c.s16();
  o.sTypoDescender = c.s16();
  o.sTypoLineGap = c.s16();
  o.usWinAscent = c.u16();
  o.usWinDescent = c.u16();
  // Fields that later OS/2 versions add are read only when the version has them, and keep their
  // defaults otherwise.
  if (o.version >= 1) {
    o.ulCodePageRange1 = c.u32();
    o.ulCodePageRange2 = c.u32();
  }
  if (o.version >= 2) {
    o.sxHeight = c.s16();
    o.sCapHeight = c.s16();
    o.usDefaultChar = c.u16();
    o.usBreakChar = c.u16();
    o.usMaxContext = c.u16();
  }
  info.os2 = o;
}

void readLoca(PwTrueTypeInfo& info, std::span<const uint8_t> data) {
  if (!info.head || !info.maxp) return;
  Cursor c = requireTable(info, data, "loca");
  const size_t count = static_cast<size_t>(info.maxp->numGlyphs) + 1;
  std::vector<uint32_t> loca(count);
  const bool shortOffsets = info.head->indexToLocFormat == 0;
  // Short offsets store half the byte offset, so a stored 0x0010 means byte 32.
  for (auto& v : loca) v = shortOffsets ? 2u * c.u16() : c.u32();
  info.loca = std::move(loca);
  // loca now holds full byte offsets, so the format is recorded as long.
  info.head->indexToLocFormat = 1;
}

std::vector<uint8_t> rawTable(const PwTrueTypeInfo& info, std::span<const uint8_t> data,
                              const char* tag) {
  const PwTtTableEntry* table = findTable(info, tag);
  if (!table) return {};
  Cursor c = tableCursor(data, *table);
  const auto bytes = c.bytes(table->length);
  return {bytes.begin(), bytes.end()};
}

// Where the CFF table of an OpenType font with CFF outlines lies.
void readCffLocation(PwTrueTypeInfo& info, std::span<const uint8_t> data) {
  const PwTtTableEntry* cff = findTable(info, "CFF ");
  if (!cff) return;
  // Made only to check that the CFF table lies within the data; out of bounds throws before hasCff
  // is set.
  tableCursor(data, *cff);
  info.hasCff = true;
  info.cffOffset = cff->offset;
  info.cffLength = cff->length;
}

// Runs one table reader; a table that cannot be read is left as it was.
template <class F>
void optional(F&& read) {
  try {
    read();
  } catch (const Malformed&) {
  }
}

// Converts font units to 1000 per em, rounding halves away from zero: 205 units at 1024 per em
// give 200.2, so 200, and -512 give -500. Both loaders reject a zero unitsPerEm before calling
// this.
int scaled(double value, unsigned unitsPerEm) {
  const double x = value * 1000.0 / unitsPerEm;
  return static_cast<int>(x >= 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5));
}

void applyMetrics(PwFont& font, const PwTrueTypeInfo& info) {
  const unsigned u = info.head->unitsPerEm;
  const PwTtOs2 os2 = info.os2.value_or(PwTtOs2{});
  const PwTtPost post = info.post.value_or(PwTtPost{});
  const long weight = os2.usWeightClass;
  // stemV grows with the square of the weight class divided by 65 squared: weight 400 gives 50 +
  // 37 = 87, weight 700 gives 50 + 115 = 165, and a font without OS/2 gets weight 0 and so 50.
  font.stemV = static_cast<int>(50 + weight * weight / 4225);
  font.italicAngle = post.italicAngle;
  font.fixedPitch = post.isFixedPitch != 0 ? 1 : 0;
  const PwTtHead& h = *info.head;
  font.bbox = {static_cast<float>(scaled(h.xMin, u)), static_cast<float>(scaled(h.yMin, u)),
               static_cast<float>(scaled(h.xMax, u)), static_cast<float>(scaled(h.yMax, u))};
  font.underlinePosition = scaled(post.underlinePosition, u);
  font.underlineThickness = scaled(post.underlineThickness, u);
  // A cap height of 0, as when there is no OS/2 table, becomes 666.
  font.capHeight = os2.sCapHeight == 0 ? 666 : scaled(os2.sCapHeight, u);
  font.xHeight = scaled(os2.sxHeight, u);
  font.ascender = scaled(os2.sTypoAscender, u);
  font.descender = scaled(os2.sTypoDescender, u);
}

// The slot's Unicode values, built once from its glyph names for every later font.
const PwEncoding* slotWithUnicode(PwContext* ctx, int encoding) {
  if (encoding < 0 || encoding >= PW_ENCODING_SLOTS) return nullptr;
  PwEncoding* slot = pw_font_state(ctx).slots[static_cast<size_t>(encoding)];
  if (!slot) return nullptr;
  // hasUnicode caches the values on the slot, so the glyph-name lookups run once per slot, not
  // once per font.
  if (!slot->hasUnicode) {
    for (size_t x = 0; x < 256; ++x) {
      const std::string& name = slot->glyphNames[x];
      slot->unicode[x] = name.empty() ? 0 : pw_glyph_name_to_unicode(ctx, name.c_str());
    }
    slot->hasUnicode = true;
  }
  return slot;
}

// The character whose glyph gives the width of code x, through the Windows subtable.
uint32_t characterOf(const PwTrueTypeInfo& info, const PwEncoding* slot, bool symbolic, int x) {
  if (symbolic || !slot) {
    const uint16_t first = info.os2 ? info.os2->usFirstCharIndex : 0;
    // Symbol fonts place their characters on one page: the high byte of usFirstCharIndex plus the
    // code, so first 0xF020 and code 0x41 give 0xF041.
    return (first & 0xFF00u) + static_cast<uint32_t>(x);
  }
  return slot->unicode[static_cast<size_t>(x)];
}

// Format-4 segment search; strict: a character past every segment or a glyph array
// position outside the array is malformed instead of "no glyph".
uint16_t cmap4Glyph(const PwCmap4& m, uint32_t character, bool strict) {
  const size_t segCount = m.endCode.size();
  size_t s = 0;
  while (s < segCount && m.endCode[s] < character) ++s;
  if (s == segCount) {
    if (strict) throw Malformed{};
    return 0;
  }
  if (character < m.startCode[s]) return 0;
  if (m.idRangeOffset[s] == 0) return static_cast<uint16_t>(character + m.idDelta[s]);
  // idRangeOffset counts bytes from its own slot; halved to words, minus the segCount - s slots
  // left in that array, it indexes glyphIds. With 3 segments, s = 1, idRangeOffset 4 and character
  // - start = 1: 2 + 1 - 2 = 1.
  const long k = m.idRangeOffset[s] / 2 + static_cast<long>(character - m.startCode[s]) -
                 static_cast<long>(segCount - s);
  if (k < 0 || static_cast<size_t>(k) >= m.glyphIds.size()) {
    if (strict) throw Malformed{};
    return 0;
  }
  const uint16_t g = m.glyphIds[static_cast<size_t>(k)];
  return g == 0 ? 0 : static_cast<uint16_t>(g + m.idDelta[s]);
}

bool startsLikeSfnt(const std::vector<uint8_t>& data) {
  if (data.size() < 10) return false;
  // Accepts version 0x00010000 (TrueType outlines) or the "OTTO" tag (CFF outlines).
  static constexpr uint8_t kTrueType[] = {0, 1, 0, 0};
  return std::equal(kTrueType, kTrueType + 4, data.begin()) ||
         std::equal(data.begin(), data.begin() + 4, "OTTO");
}

// The requested encoding resolved against the font's subtables (W: the Windows one, M: the
// Macintosh one); nullopt when the font cannot serve it.
std::optional<int> resolveEncoding(const PwTrueTypeInfo& info, int requested, bool& symbolic) {
  const bool windows = info.cmap.has_value();
  const bool mac = info.macCmap.has_value();
  symbolic = false;
  // A default or built-in request uses the Windows subtable when there is one: a symbol subtable
  // gives built-in with symbolic set, a Unicode one gives encoding 0. Without one, only the
  // built-in request falls back to the Macintosh table as encoding 1.
  if (requested == PW_ENC_BUILTIN || requested == 0) {
    if (windows) {
      symbolic = info.cmap->encodingId == 0;
      return symbolic ? PW_ENC_BUILTIN : 0;
    }
    if (requested == PW_ENC_BUILTIN && mac) return 1;
    return std::nullopt;
  }
  if (requested == 1) return mac ? std::optional<int>(1) : std::nullopt;
  // Encodings 2 and above are served only through the Windows subtable.
  if (requested >= 2 && windows) return requested;
  return std::nullopt;
}

bool parseTrueType(PwContext* ctx, const char* path, const char* face, PwFont& font, int requested,
                   int embed) {
  pw_reset_font_metrics(ctx, &font);
  std::vector<uint8_t> data;
  if (path) {
    data = pw_read_font_file(path);
    if (data.empty()) return false;
  } else {
    if (!pw_get_installed_font_data(ctx, face, &font)) return false;
    // The installed bytes move into data and fontData is emptied, so a failed load leaves no font
    // data; they go back to fontData only at the end.
    data = std::move(font.fontData);
    font.fontData.clear();
  }
  PwTrueTypeInfo info;
  if (!pw_read_truetype_tables(info, data)) return false;
  try {
    if (info.hasCff) {
      font.kind = PW_FONT_TYPE1C;
      font.cffOffset = info.cffOffset;
      font.cffLength = info.cffLength;
    } else {
      font.kind = PW_FONT_TRUETYPE;
      // TrueType outlines need both glyf and loca.
      if (!findTable(info, "glyf") || !findTable(info, "loca")) return false;
    }
    if (!info.cmap && !info.macCmap) return false;
    bool symbolic = false;
    const std::optional<int> encoding = resolveEncoding(info, requested, symbolic);
    if (!encoding) return false;
    if (symbolic) font.flags |= 4;
    // An fsType of exactly 2 forbids embedding, so the load fails when embedding is asked for.
    if (embed && info.os2 && info.os2->fsType == 2) return false;
    font.encoding = *encoding;
    // names[4] is set here, since the strict name reader requires it.
    font.name = path ? *info.names[4] : std::string(face);
    font.secondName = info.names[6] ? *info.names[6] : *info.names[4];
    applyMetrics(font, info);
    const bool unicodeSubtable = info.cmap && info.cmap->encodingId == 1;
    font.encodingScheme = unicodeSubtable ? "AdobeStandardEncoding" : "FontSpecific";
    const PwEncoding* slot = symbolic ? nullptr : slotWithUnicode(ctx, font.encoding);
    for (int x = 0; x < 256; ++x) {
      uint32_t glyph;
      if (font.encoding == 1) {
        // Encoding 1 reads the Macintosh table; every other encoding goes through the Windows
        // format-4 subtable in strict mode, so one lookup that the strict search rejects fails the
        // whole load.
        if (!info.macCmap) throw Malformed{};
        glyph = info.macCmap->glyphs[static_cast<size_t>(x)];
      } else {
        if (!info.cmap) throw Malformed{};
        glyph = cmap4Glyph(*info.cmap, characterOf(info, slot, symbolic, x), true);
      }
      font.widths[static_cast<size_t>(x)] = pw_tt_glyph_width(info, glyph);
    }
  } catch (const Malformed&) {
    return false;
  }
  // The bytes are kept only after every step has succeeded.
  font.fontData = std::move(data);
  return true;
}

}  // namespace

int pw_tt_table_index(const PwTrueTypeInfo& info, const char* tag) {
  for (size_t i = 0; i < info.tables.size(); ++i) {
    if (std::memcmp(info.tables[i].tag.data(), tag, 4) == 0) return static_cast<int>(i);
  }
  return -1;
}

int pw_tt_find_table(const PwTrueTypeInfo& info, const char* tag) {
  return pw_tt_table_index(info, tag);
}

// hmtx is read after hhea and maxp because it needs their counts; loca and the hinting tables are
// read only by the installed loader. A zero unitsPerEm fails the load, since widths and metrics
// divide by it.
bool pw_read_truetype_tables(PwTrueTypeInfo& info, std::span<const uint8_t> data) {
  try {
    Cursor c(data);
    readDirectory(info, c);
    readCmapStrict(info, data);
    readHead(info, data);
    readHhea(info, data);
    readMaxp(info, data, true);
    readHmtx(info, data);
    readName(info, data, true);
    readPost(info, data);
    readOs2(info, data);
    readCffLocation(info, data);
    if (info.head->unitsPerEm == 0) return false;
  } catch (const Malformed&) {
    return false;
  }
  return true;
}

// Only a broken directory fails the load; each later reader runs alone through optional(), so a
// bad table leaves just its own field unset. readLoca follows head and maxp, and readHmtx follows
// hhea and maxp, because each uses fields those set.
bool pw_read_installed_tables(PwTrueTypeInfo& info, std::span<const uint8_t> data) {
  try {
    Cursor c(data);
    readDirectory(info, c);
  } catch (const Malformed&) {
    return false;
  }
  optional([&] { readCmapLenient(info, data); });
  optional([&] { readHead(info, data); });
  optional([&] { readHhea(info, data); });
  optional([&] { readMaxp(info, data, false); });
  optional([&] { readLoca(info, data); });
  optional([&] { info.fpgm = rawTable(info, data, "fpgm"); });
  optional([&] { info.cvt = rawTable(info, data, "cvt "); });
  optional([&] { info.prep = rawTable(info, data, "prep"); });
  optional([&] { readHmtx(info, data); });
  optional([&] { readName(info, data, false); });
  optional([&] { readPost(info, data); });
  optional([&] { readOs2(info, data); });
  optional([&] { readCffLocation(info, data); });
  return true;
}

uint16_t pw_gdi_char_to_glyph(const PwTrueTypeInfo& info, uint32_t character) {
  if (!info.cmap) return 0;
  return cmap4Glyph(*info.cmap, character, false);
}

int pw_tt_glyph_width(const PwTrueTypeInfo& info, uint32_t glyph) {
  if (!info.head || !info.head->unitsPerEm || info.advances.empty()) return 0;
  // Glyphs past the long metrics take the last advance; the width is in 1000 units and truncated,
  // so an advance of 1229 at 2048 per em gives 600.
  const size_t index = std::min<size_t>(glyph, info.advances.size() - 1);
  return static_cast<int>(static_cast<long>(info.advances[index]) * 1000 / info.head->unitsPerEm);
}

int pw_parse_truetype_font(PwContext* ctx, const char* path, const char* face, PwFont* font,
                           int encoding, int embed) {
  if (!pw_valid(ctx) || !font) return 0;
  // Either a file path or an installed face name is needed.
  if (!path && !face) return 0;
  if (!parseTrueType(ctx, path, face, *font, encoding, embed)) {
    // Clears and releases any font data after a failed load.
    font->fontData.clear();
    font->fontData.shrink_to_fit();
    return 0;
  }
  return 1;
}

int pw_load_truetype_font(PwContext* ctx, PwFont* font, const char* face, int encoding,
                          const char* path, int embed) {
  if (!pw_parse_truetype_font(ctx, path, face, font, encoding, embed)) return 0;
  pw_compute_font_flags(ctx, font);
  return 1;
}

int pw_get_installed_font_data(PwContext* ctx, const char* face, PwFont* font) {
  // Face names of 32 bytes or more are refused.
  if (!face || std::strlen(face) >= 32) return 0;
  PwInstalledFace found;
  if (!pw_find_installed_face(ctx, face, found)) return 0;
  if (!startsLikeSfnt(found.data)) return 0;
  font->fontData = std::move(found.data);
  return 1;
}

int pw_open_installed_font(PwContext* ctx, const char* face, PwFont* font) {
  if (!pw_valid(ctx) || !font || !face || std::strlen(face) >= 32) return 0;
  PwInstalledFace found;
  if (!pw_find_installed_face(ctx, face, found)) return 0;
  auto info = std::make_shared<PwTrueTypeInfo>();
  info->face = face;
  pw_reset_font_metrics(ctx, font);
  // Only the low byte of the charset is kept, and it decides whether the face is East Asian.
  font->windowsCharset = found.charset & 0xFF;
  font->cjk = pw_is_cjk_charset(font->windowsCharset) ? 1 : 0;
  if (!startsLikeSfnt(found.data) || !pw_read_installed_tables(*info, found.data)) return 0;
  font->kind = PW_FONT_TRUETYPE;
  font->cffOffset = info->cffOffset;
  font->cffLength = info->cffLength;
  // The lenient loader may leave any of these unset; the widths below need a Windows cmap, a
  // non-zero unitsPerEm and long metrics.
  if (!info->cmap || !info->head || info->head->unitsPerEm == 0 || !info->hhea ||
      info->hhea->numberOfHMetrics == 0 || !info->longMetricsRead) {
    return 0;
  }
  const bool symbolic = info->cmap->encodingId == 0;
  if (symbolic) font->flags |= 4;
  font->encoding = symbolic ? PW_ENC_BUILTIN : 0;
  font->name = face;
  // Falls back to name 4, then to an empty string, since the lenient name reader requires neither.
  font->secondName = info->names[6] ? *info->names[6] : info->names[4].value_or("");
  applyMetrics(*font, *info);
  font->encodingScheme = info->cmap->encodingId == 1 ? "AdobeStandardEncoding" : "FontSpecific";
  const PwEncoding* slot = symbolic ? nullptr : slotWithUnicode(ctx, font->encoding);
  for (int x = 0; x < 256; ++x) {
    // Lenient lookup: a character that no segment holds gets glyph 0 and its width instead of
    // failing the load.
    const uint16_t glyph = pw_gdi_char_to_glyph(*info, characterOf(*info, slot, symbolic, x));
    font->widths[static_cast<size_t>(x)] = pw_tt_glyph_width(*info, glyph);
  }
  font->fontData = std::move(found.data);
  // Shared info stays with the font, where pw_build_truetype_subset later reads its loca, metrics
  // and hinting tables.
  font->trueType = std::move(info);
  return 1;
}

int pw_load_installed_font(PwContext* ctx, PwFont* font, const char* face, int embed) {
  bool loaded = pw_open_installed_font(ctx, face, font) != 0;
  if (loaded && embed && font->trueType->hasCff) {
    // Embedded, a face with CFF outlines is a Type 1 font whose program is its CFF table,
    // as when it is loaded from a file. An East Asian face is embedded as a subset of
    // TrueType outlines, which such a face does not have.
    font->kind = PW_FONT_TYPE1C;
    loaded = !font->cjk;
  }
  if (!loaded) {
    // font may be null here when pw_open_installed_font refused it.
    if (font) {
      font->fontData.clear();
      font->trueType.reset();
    }
    return 0;
  }
  pw_compute_font_flags(ctx, font);
  return 1;
}

void pw_free_truetype_info(PwContext*, PwFont* font) {
  if (font) font->trueType.reset();
}

// Windows charset values for Shift-JIS (128), Hangul (129), GB2312 (134) and Chinese Big5 (136).
bool pw_is_cjk_charset(int charset) {
  return charset == 128 || charset == 129 || charset == 134 || charset == 136;
}

int pw_font_use_char(PwFont* font, uint16_t unicode) {
  if (!font) return -1;
  // Linear search: a character already used keeps its first index, so each character appears once
  // and its code stays the same.
  for (size_t i = 0; i < font->usedChars.size(); ++i) {
    if (pw_used_char_unicode(font->usedChars[i]) == unicode) return static_cast<int>(i);
  }
  // Codes are 2-byte indexes into the list, and the subset's format-6 cmap must hold one
  // entry per character within its 16-bit length.
  if (font->usedChars.size() >= (0xFFFF - 10) / 2) return -1;
  // Bytes 0 and 1 hold the character big-endian; the rest stay zero.
  std::array<uint8_t, 8> entry{};
  entry[0] = static_cast<uint8_t>(unicode >> 8);
  entry[1] = static_cast<uint8_t>(unicode);
  font->usedChars.push_back(entry);
  // The new index is the character's 2-byte code, its CID and its subset glyph number.
  return static_cast<int>(font->usedChars.size()) - 1;
}

uint16_t pw_used_char_unicode(const std::array<uint8_t, 8>& entry) {
  return static_cast<uint16_t>(entry[0] << 8 | entry[1]);
}

namespace {

// A text's characters: UTF-8, or Latin-1 when it is not UTF-8.
std::u32string textCharacters(std::string_view text) {
  if (auto decoded = pw_utf8_characters(text)) return std::move(*decoded);
  std::u32string bytes;
  // Each byte becomes the character of the same value, as Latin-1 defines.
  for (char b : text) bytes.push_back(static_cast<uint8_t>(b));
  return bytes;
}

}  // namespace

// True only for embedded fonts with TrueType or CFF outlines whose charset is East Asian.
bool pw_font_shows_identity(const PwFont& font) {
  return font.embed && (font.kind == PW_FONT_TRUETYPE || font.kind == PW_FONT_TYPE1C) &&
         pw_is_cjk_charset(font.windowsCharset);
}

size_t pw_font_encode_text(PwFont* font, std::string_view text, std::string& codes) {
  codes.clear();
  if (!font) return 0;
  size_t count = 0;
  for (char32_t c : textCharacters(text)) {
    // Characters above U+FFFF, or any that the full list cannot take, fall back to U+FFFD; when
    // that too finds no room, the character is dropped.
    int code = c <= 0xFFFF ? pw_font_use_char(font, static_cast<uint16_t>(c)) : -1;
    if (code < 0) code = pw_font_use_char(font, 0xFFFD);
    if (code < 0) continue;
    // High byte first: code 0x0102 gives bytes 01 02.
    codes += static_cast<char>(code >> 8);
    codes += static_cast<char>(code & 0xFF);
    ++count;
  }
  // Counts codes written, which can be fewer than the characters in text.
  return count;
}

// Counts decoded characters, including any that pw_font_encode_text would drop.
size_t pw_text_character_count(std::string_view text) { return textCharacters(text).size(); }

}  // namespace paxodor
