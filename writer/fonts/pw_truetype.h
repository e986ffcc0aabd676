#pragma once

// TrueType and OpenType fonts: the table block read from a font program in memory, the
// loaders that fill a font record from it (a font file, or an installed font found by
// face name), the glyph lookups, the subset program of an embedded East Asian font and
// the font dictionaries of all these records.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "writer/fonts/pw_font.h"

namespace paxodor {

// A parsed format-4 cmap subtable.
struct PwCmap4 {
  uint16_t format = 0, length = 0, language = 0, segCountX2 = 0;
  uint16_t searchRange = 0, entrySelector = 0, rangeShift = 0;
  std::vector<uint16_t> endCode, startCode, idDelta, idRangeOffset, glyphIds;
  int encodingId = 0;  // of the platform-3 record that named it
};

// A Macintosh Roman subtable (format 0 or 6) as 256 glyph indexes by code.
struct PwCmapBytes {
  uint16_t format = 0, length = 0, language = 0, firstCode = 0, entryCount = 0;
  std::array<uint16_t, 256> glyphs{};
};

struct PwTtTableEntry {
  std::array<char, 4> tag{};
  uint32_t checkSum = 0, offset = 0, length = 0;
};

struct PwTtHead {
  uint32_t version = 0, fontRevision = 0, checkSumAdjustment = 0, magicNumber = 0;
  uint16_t flags = 0, unitsPerEm = 0;
  uint64_t created = 0, modified = 0;
  int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  uint16_t macStyle = 0, lowestRecPPEM = 0;
  int16_t fontDirectionHint = 0, indexToLocFormat = 0, glyphDataFormat = 0;
};

struct PwTtHhea {
  uint32_t version = 0;
  // ascender .. metricDataFormat in table order (15 values), numberOfHMetrics last.
  std::array<uint16_t, 15> fields{};
  uint16_t numberOfHMetrics = 0;
};

struct PwTtMaxp {
  uint32_t version = 0;
  uint16_t numGlyphs = 0;
  std::array<uint16_t, 13> fields{};  // maxPoints .. maxComponentDepth
};

struct PwTtPost {
  uint32_t version = 0;
  float italicAngle = 0;
  uint32_t italicAngleFixed = 0;  // as the table gives it, 16.16
  int16_t underlinePosition = 0, underlineThickness = 0;
  uint32_t isFixedPitch = 0, minMemType42 = 0, maxMemType42 = 0, minMemType1 = 0, maxMemType1 = 0;
};

struct PwTtOs2 {
  uint16_t version = 0;
  int16_t xAvgCharWidth = 0;
  uint16_t usWeightClass = 0, usWidthClass = 0, fsType = 0;
  std::array<int16_t, 8> subSuper{};
  int16_t yStrikeoutSize = 0, yStrikeoutPosition = 0, sFamilyClass = 0;
  std::array<uint8_t, 10> panose{};
  std::array<uint32_t, 4> ulUnicodeRange{};
  std::array<char, 4> achVendID{};
  uint16_t fsSelection = 0, usFirstCharIndex = 0, usLastCharIndex = 0;
  int16_t sTypoAscender = 0, sTypoDescender = 0, sTypoLineGap = 0;
  uint16_t usWinAscent = 0, usWinDescent = 0;
  uint32_t ulCodePageRange1 = 0, ulCodePageRange2 = 0;
  int16_t sxHeight = 0, sCapHeight = 0;
  uint16_t usDefaultChar = 0, usBreakChar = 0, usMaxContext = 0;
};

struct PwTrueTypeInfo {
  std::string face;
  uint32_t sfntVersion = 0;
  uint16_t numTables = 0, searchRange = 0, entrySelector = 0, rangeShift = 0;
  std::vector<PwTtTableEntry> tables;
  std::optional<PwCmap4> cmap;
  std::optional<PwCmapBytes> macCmap;
  std::optional<PwTtHead> head;
  std::optional<PwTtHhea> hhea;
  std::optional<PwTtMaxp> maxp;
  std::optional<PwTtPost> post;
  std::optional<PwTtOs2> os2;
  std::vector<uint16_t> advances;      // numberOfHMetrics long metrics
  std::vector<int16_t> bearings;       // their left side bearings
  std::vector<int16_t> extraBearings;  // numGlyphs - numberOfHMetrics
  bool longMetricsRead = false;
  std::array<std::optional<std::string>, 7> names;  // name IDs 0..6
  int64_t cffOffset = 0, cffLength = 0;
  bool hasCff = false;
  std::vector<uint32_t> loca;  // numGlyphs + 1 byte offsets into glyf
  std::vector<uint8_t> cvt, prep, fpgm;
  uint16_t subsetGlyphs = 0;
};

// The table directory index of a tag, or -1.
int pw_tt_table_index(const PwTrueTypeInfo& info, const char* tag);
int pw_tt_find_table(const PwTrueTypeInfo& info, const char* tag);

// Strict read of every table of a font program (any field out of place fails).
bool pw_read_truetype_tables(PwTrueTypeInfo& info, std::span<const uint8_t> data);
// Lenient read of an installed font: a table that cannot be read stays empty; also reads
// loca, fpgm, cvt and prep for a subset.
bool pw_read_installed_tables(PwTrueTypeInfo& info, std::span<const uint8_t> data);

// Format-4 lookup; 0 when the character has no glyph.
uint16_t pw_gdi_char_to_glyph(const PwTrueTypeInfo& info, uint32_t character);
// Advance of a glyph in 1/1000 em, truncated; the last long metric past numberOfHMetrics.
int pw_tt_glyph_width(const PwTrueTypeInfo& info, uint32_t glyph);

// The loaders, 1 when the record was filled. path null: the installed font of the face.
int pw_load_truetype_font(PwContext* ctx, PwFont* font, const char* face, int encoding,
                          const char* path, int embed);
int pw_parse_truetype_font(PwContext* ctx, const char* path, const char* face, PwFont* font,
                           int encoding, int embed);
int pw_get_installed_font_data(PwContext* ctx, const char* face, PwFont* font);
int pw_load_installed_font(PwContext* ctx, PwFont* font, const char* face, int embed);
int pw_open_installed_font(PwContext* ctx, const char* face, PwFont* font);
void pw_free_truetype_info(PwContext* ctx, PwFont* font);

// The 2-byte code of a character in an embedded East Asian font: its index in the
// record's used-character list, added when new; -1 when the list is full.
int pw_font_use_char(PwFont* font, uint16_t unicode);
uint16_t pw_used_char_unicode(const std::array<uint8_t, 8>& entry);
// An embedded East Asian font: written over Identity-H, so text shown in it is written as
// the 2-byte codes of its characters.
bool pw_font_shows_identity(const PwFont& font);
// Text for such a font: UTF-8 into its 2-byte codes (big-endian), each character entered
// into the used-character list; the count of codes. A text that is not UTF-8 is taken as
// Latin-1. A character the list cannot hold (above U+FFFF, or the list full) shows as the
// replacement character, or is left out when even that cannot be entered.
size_t pw_font_encode_text(PwFont* font, std::string_view text, std::string& codes);
// The number of codes such text gives (when the list has room for them).
size_t pw_text_character_count(std::string_view text);
// An East Asian font that is not embedded: written over its charset's CMap, which reads the
// bytes shown as codes of one or two bytes.
bool pw_font_shows_charset_cmap(const PwFont& font);
// The codes in bytes shown in such a font; spaces: the single-byte codes 32 among them.
size_t pw_cjk_code_count(int charset, std::string_view bytes, size_t& spaces);

// The subset program of an embedded East Asian font, written into the open stream; its
// size, 0 when none could be made.
int64_t pw_write_truetype_subset(PwContext* ctx, PwFont* font);
// The glyph of a character through the last Windows Unicode/symbol subtable of a font
// program; 0 when it has none.
uint16_t pw_cmap_char_to_glyph(std::span<const uint8_t> font, uint32_t character);
// The subset program in memory (what pw_write_truetype_subset writes).
std::vector<uint8_t> pw_build_truetype_subset(const PwFont& font);

// Font dictionaries of kinds TYPE1C and TRUETYPE.
void pw_write_installed_font(PwContext* ctx, int index);
void pw_write_truetype_font(PwContext* ctx, int index);
void pw_write_embedded_truetype_font(PwContext* ctx, int index);
void pw_write_cjk_truetype_font(PwContext* ctx, int index);
void pw_write_identity_font(PwContext* ctx, int index);
void pw_write_tounicode_cmap(PwContext* ctx, int index, int number);
void pw_put_escaped_name(PwContext* ctx, const void* bytes, size_t length);

bool pw_is_cjk_charset(int charset);

}  // namespace paxodor
