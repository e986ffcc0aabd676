#pragma once

// The writer's font table: one record per font a document uses, the encoding slots,
// and the resolution of a font name and encoding to an index in the table.

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "writer/fonts/pw_resources.h"
#include "writer/pw_context.h"
#include "writer/pw_text.h"

namespace paxodor {

// Encoding index of a record besides the slot numbers 0..127.
constexpr int PW_ENC_BUILTIN = -1;  // the font's own encoding
constexpr int PW_ENC_CMAP = -2;     // a predefined CJK CMap

constexpr int PW_ENCODING_SLOTS = 128;
constexpr int PW_BUILTIN_ENCODING_COUNT = 3;  // winansi, macroman, ebcdic
constexpr int PW_CID_ORDERING_NONE = 5;

enum PwFontKind : int {
  PW_FONT_TYPE1 = 0,
  PW_FONT_TYPE1C = 1,
  PW_FONT_TRUETYPE = 2,
  PW_FONT_MMTYPE1 = 3,
  PW_FONT_CID = 6,
};

struct PwLigature {
  std::string successor;
  std::string ligature;
};

// One "C" entry of an AFM file.
struct PwCharMetric {
  int code = -1;  // -1: unencoded
  int advanceX = 0;
  int advanceY = 0;
  std::string name;
  std::array<float, 4> bbox{};
  std::vector<PwLigature> ligatures;
};

struct PwTrackKern {
  int degree = 0;
  float minSize = 0, minKern = 0, maxSize = 0, maxKern = 0;
};

struct PwKernPair {
  std::string first;
  std::string second;
  int dx = 0, dy = 0;
};

struct PwCompositePart {
  std::string name;
  int dx = 0, dy = 0;
};

struct PwComposite {
  std::string name;
  std::vector<PwCompositePart> parts;
};

// The TrueType reader's table block (filled by the TrueType readers).
struct PwTrueTypeInfo;
struct PwInstalledFace;

struct PwFont {
  std::string name;
  int encoding = PW_ENC_BUILTIN;
  int used = 0;
  int embed = 0;
  std::string path;  // the font file to embed; empty: none
  int objectNumber = 0;
  long flags = 0;
  int kind = PW_FONT_TYPE1;
  std::string secondName;
  std::string encodingScheme;  // kind 6: the CMap name
  int cidOrdering = PW_CID_ORDERING_NONE;
  float italicAngle = 0;
  int fixedPitch = 0;
  std::array<float, 4> bbox{};
  int underlinePosition = 0, underlineThickness = 0;
  int capHeight = 0, xHeight = 0, ascender = 0, descender = 0;
  int stemV = 0, stemH = 0;
  std::vector<PwCharMetric> charMetrics;
  std::vector<PwTrackKern> trackKerns;
  std::vector<PwKernPair> kernPairs;
  std::vector<PwComposite> composites;
  std::array<int, 256> widths{};
  std::vector<uint8_t> fontData;  // the whole font program when read into memory
  // TrueType fields.
  int64_t cffOffset = 0, cffLength = 0;
  std::shared_ptr<PwTrueTypeInfo> trueType;
  std::vector<uint8_t> usedGlyphs;  // 65,535 bits when embedded
  std::vector<std::array<uint8_t, 8>> usedChars;
  int windowsCharset = 0;
  int cjk = 0;
  int spare = 0;
};

struct PwEncoding {
  std::string keyword;
  std::string pdfName;  // empty: none, written as a /Differences object
  bool hasUnicode = false;
  std::array<uint16_t, 256> unicode{};
  std::array<std::string, 256> glyphNames;  // empty: no glyph at that code
};

// Metric sources outside the built-in tables: the resource file and encoding files,
// AFM and PFM metrics, TrueType and OpenType fonts and the fonts installed in the
// system. An empty entry is a source that is not available, which resolution skips.
struct PwFontLoaders {
  // The path of key in a resource category, or null. readFile: read the resource file
  // first when that was not done yet.
  const char* (*findResource)(PwContext* ctx, const char* category, const char* key,
                              int readFile) = nullptr;
  // Reads an encoding file into the lowest free slot: the slot number, or -3.
  int (*readEncodingFile)(PwContext* ctx, const char* path, const char* name) = nullptr;
  // 1 when the record was filled.
  int (*loadAfm)(PwContext* ctx, PwFont* font, const char* name, int encoding,
                 const char* path) = nullptr;
  int (*loadPfm)(PwContext* ctx, PwFont* font, const char* name, int encoding,
                 const char* path) = nullptr;
  // path null: the installed font of that face name, read whole.
  int (*loadTrueType)(PwContext* ctx, PwFont* font, const char* name, int encoding,
                      const char* path, int embed) = nullptr;
  // The installed font of a face name, table by table.
  int (*loadInstalled)(PwContext* ctx, PwFont* font, const char* face, int embed) = nullptr;
  // The system's font of a face name: its whole data (a face of a collection as a font of
  // its own) and its charset; 1 when found.
  int (*installedFace)(PwContext* ctx, const char* face, PwInstalledFace* out) = nullptr;
};

// The font state of a context, in its fonts module slot.
class PwFontState : public PwTextFonts {
 public:
  explicit PwFontState(PwContext* ctx);
  ~PwFontState() override;

  void resetDocument(PwContext* ctx) override;
  void freeDocument(PwContext* ctx) override;
  void writePageResources(PwContext* ctx) override;
  void writeDocumentObjects(PwContext* ctx) override;

  int fontCount() const override;
  bool textMetrics(int index, PwTextFontMetrics& out) const override;
  void markUsed(int index) override;
  bool encodeText(int index, std::string_view text, bool enter, PwEncodedText& out) override;

  PwVector<PwFont> fonts;
  size_t capacity = 0;  // records the table holds before it doubles
  std::array<PwEncoding*, PW_ENCODING_SLOTS> slots{};
  uint8_t fontWarning = 1;
  uint8_t noInstalledFonts = 0;
  PwFontLoaders loaders;
  PwResources resources;
};

// The context's font state, made (with an empty table) on first use.
PwFontState& pw_font_state(PwContext* ctx);
// The record of an index, or null.
PwFont* pw_font(PwContext* ctx, int index);
int pw_font_count(PwContext* ctx);

int pw_resolve_font(PwContext* ctx, const char* name, const char* encoding, int embed);
int pw_resolve_installed_font(PwContext* ctx, const char* face, int embed);
int pw_resolve_cjk_font(PwContext* ctx, const char* name, const char* cmap);
int pw_fill_cjk_font(PwContext* ctx, PwFont* font, const char* name, const char* cmap);
int pw_lookup_core_font(PwContext* ctx, PwFont* font, const char* name, int encoding);
void pw_grow_font_table(PwContext* ctx);
void pw_init_fonts(PwContext* ctx);
void pw_free_fonts(PwContext* ctx);
void pw_free_font(PwContext* ctx, PwFont* font);
void pw_free_encoding(PwContext* ctx, PwEncoding* encoding);
void pw_reset_font_metrics(PwContext* ctx, PwFont* font);
void pw_compute_font_flags(PwContext* ctx, PwFont* font);
// Bytes 0x21..0x7E other than "()<>[]{}/%#" as they are, every other byte as "#XX".
std::string pw_escape_font_name(const void* bytes, size_t length);

// Font dictionaries.
void pw_write_font_resources(PwContext* ctx);
// Names the fonts used on the page in an existing page's resource text (incremental update).
void pw_merge_font_resources(PwContext* ctx, std::string& resources);
void pw_append_font_entries(PwContext* ctx, std::string& text);
void pw_write_fonts(PwContext* ctx);
void pw_write_type1_font(PwContext* ctx, int index);
void pw_write_cid_font(PwContext* ctx, int index);
void pw_write_font_descriptor(PwContext* ctx, const PwFont& font, int number, int fileNumber);
void pw_write_encoding_differences(PwContext* ctx, const PwEncoding& encoding, int number);
// "/Encoding ..." of a record: the number of the /Differences object to write after the
// font (with pw_write_differences_for), or 0.
int pw_write_encoding_entry(PwContext* ctx, const PwFont& font);
void pw_write_differences_for(PwContext* ctx, const PwFont& font, int number);

// The whole of an open file, read from its start; false when it cannot be read or holds
// more than maxSize bytes.
bool pw_read_whole_file(FILE* file, std::vector<uint8_t>& bytes, int64_t maxSize = INT64_MAX);
// A font file's bytes; empty when it cannot be read whole.
std::vector<uint8_t> pw_read_font_file(const char* path);

}  // namespace paxodor
