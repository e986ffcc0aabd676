/*
 * Keeps a context's font table and resolves a font name with an encoding, a CJK name with a CMap,
 * or an installed face name to an index in that table. Each resolver first searches the existing
 * records for a match and returns its index. Otherwise it fills a fresh PwFont from the built-in
 * tables or through the loaders in PwFontLoaders, then appends it with a new object number.
 * Encoding slots below PW_BUILTIN_ENCODING_COUNT point at built-in encodings, and higher slots own
 * heap encodings that init and free release. PwFontState also serves text layout through its
 * PwTextFonts overrides: metrics, used marking and text encoding by index.
 */
#include "writer/fonts/pw_font.h"

#include <strings.h>

#include <cstring>

#include "reader/report_error.h"
#include "writer/fonts/pw_font_metrics.h"
#include "writer/fonts/pw_font_tables.h"
#include "writer/fonts/pw_installed_fonts.h"
#include "writer/fonts/pw_truetype.h"
#include "writer/pw_xref.h"

namespace paxodor {

namespace {

// The scopes both public resolvers hand to pw_check; a call made outside them returns -1 before
// any lookup.
constexpr int kFontScopes =
    PW_SCOPE_DOCUMENT | PW_SCOPE_PAGE | PW_SCOPE_PATTERN | PW_SCOPE_TEMPLATE;
constexpr size_t kInitialCapacity = 16;
// Longest font name resolution works with; longer names are refused rather than cut to
// a prefix that could name another font.
constexpr size_t kMaxNameLength = 63;
// One bit for each glyph id: (65535 + 7) / 8 = 8192 bytes, the zeroed bitmap an embedded installed
// font starts with.
constexpr size_t kUsedGlyphBytes = (65535 + 7) / 8;
// Only a reservation for usedChars; the vector's size stays zero.
constexpr size_t kUsedCharCapacity = 1024;

// Null and "" are treated alike, so the resolvers reject both before any lookup.
bool empty(const char* text) { return !text || !*text; }

// The name a multiple-master instance is looked up under ("Base-MM_400_600" gives
// "Base-MM"); false when such an instance is to be embedded, which cannot be done.
bool baseFontName(const char* requested, int embed, std::string& working) {
  working = requested;
  const size_t mm = working.find("MM_");
  if (mm == std::string::npos) return true;
  // Checked only after "MM_" was found, so embedding an ordinary name never fails here.
  if (embed == 1) return false;
  // Keeps the text up to and including "MM": for "Base-MM_400_600", mm is 5, and size 7 leaves
  // "Base-MM".
  working.resize(mm + 2);
  return true;
}

// Used after loading to put the full instance name back, because the metrics were looked up under
// the base name.
bool isMultipleMaster(const char* requested) { return std::strstr(requested, "MM_") != nullptr; }

// The index the next record will take, growing the table first when it is full.
int nextIndex(PwContext* ctx) {
  PwFontState& state = pw_font_state(ctx);
  // Callers ignore the returned index and call this for the growth, so the push_back in addRecord
  // stays within the reserved capacity.
  if (state.fonts.size() >= state.capacity) pw_grow_font_table(ctx);
  return static_cast<int>(state.fonts.size());
}

int addRecord(PwContext* ctx, PwFont&& font) {
  PwFontState& state = pw_font_state(ctx);
  // The object number is taken only here, after loading succeeded, so a failed resolution never
  // calls pw_new_object_id.
  font.objectNumber = pw_new_object_id(ctx);
  state.fonts.push_back(std::move(font));
  return static_cast<int>(state.fonts.size()) - 1;
}

const char* findResource(PwContext* ctx, const char* category, const char* key, int readFile) {
  const PwFontLoaders& loaders = pw_font_state(ctx).loaders;
  // A missing findResource loader behaves like an absent resource.
  return loaders.findResource ? loaders.findResource(ctx, category, key, readFile) : nullptr;
}

// The metric sources in their order of trust; outlinePath is set when a font-outline
// resource supplied the font.
bool loadMetrics(PwContext* ctx, PwFont& font, const std::string& name, int encoding, int embed,
                 std::string& outlinePath) {
  PwFontState& state = pw_font_state(ctx);
  const PwFontLoaders& loaders = state.loaders;
  const char* n = name.c_str();
  // The built-in core metrics win over any file, but only on an exact name and the same encoding
  // index.
  if (pw_lookup_core_font(ctx, &font, n, encoding)) return true;
  // AFM is tried before PFM, and each is tried only when findResource names a path and that loader
  // exists.
  const auto tryFiles = [&](int readFile) {
    if (const char* path = findResource(ctx, "FontAFM", n, readFile)) {
      if (loaders.loadAfm && loaders.loadAfm(ctx, &font, n, encoding, path)) return true;
    }
    if (const char* path = findResource(ctx, "FontPFM", n, readFile)) {
      if (loaders.loadPfm && loaders.loadPfm(ctx, &font, n, encoding, path)) return true;
    }
    return false;
  };
  const auto tryOutline = [&](int readFile) {
    const char* path = findResource(ctx, "FontOutline", n, readFile);
    if (path && loaders.loadTrueType &&
        loaders.loadTrueType(ctx, &font, n, encoding, path, embed)) {
      // Only the outline step records a path; pw_resolve_font later uses it as the embed file when
      // the font data is already in memory.
      outlinePath = path;
      return true;
    }
    return false;
  };
  // Order of sources: core table, then AFM/PFM without reading the resource file, installed fonts,
  // the outline resource, and finally the file steps again with readFile 1. The resource file is
  // therefore read only when every earlier source failed.
  if (tryFiles(0)) return true;
  // noInstalledFonts turns off only this step; passing a null path asks loadTrueType for the
  // installed font of that name.
  if (!state.noInstalledFonts && loaders.loadTrueType &&
      loaders.loadTrueType(ctx, &font, n, encoding, nullptr, embed)) {
    return true;
  }
  if (tryOutline(0)) return true;
  return tryFiles(1) || tryOutline(1);
}

// The metrics that the core and CJK rows share.
template <class Row>
void copyTableMetrics(PwFont& font, const Row& row, const float (&bbox)[4]) {
  // The bounding box comes as a separate argument because core rows call it fontBBox and CJK rows
  // call it bbox.
  font.flags = row.flags;
  font.bbox = {bbox[0], bbox[1], bbox[2], bbox[3]};
  font.capHeight = row.capHeight;
  font.xHeight = row.xHeight;
  font.ascender = row.ascender;
  font.descender = row.descender;
  font.stemV = row.stemV;
  font.stemH = row.stemH;
}

}  // namespace

// Every context starts with every source, so a font resolves the same in whatever
// context asks for it (a new document, an update, a test); tests may replace a source.
PwFontState::PwFontState(PwContext* ctx) : fonts(PwAllocator<PwFont>(ctx)) {
  loaders.findResource = pw_find_resource;
  loaders.readEncodingFile = pw_read_encoding_file;
  loaders.loadAfm = pw_load_afm_font;
  loaders.loadPfm = pw_load_pfm_font;
  loaders.loadTrueType = pw_load_truetype_font;
  loaders.loadInstalled = pw_load_installed_font;
  loaders.installedFace = pw_fontconfig_face;
}

PwFontState::~PwFontState() {
  // Only the slots past the built-in ones are owned; slots 0..2 point at built-in encodings and
  // are not deleted.
  for (int slot = PW_BUILTIN_ENCODING_COUNT; slot < PW_ENCODING_SLOTS; ++slot) delete slots[slot];
}

// These lifecycle hooks forward to the free functions, so the module and direct callers share one
// implementation.
void PwFontState::resetDocument(PwContext* ctx) { pw_init_fonts(ctx); }
void PwFontState::freeDocument(PwContext* ctx) { pw_free_fonts(ctx); }
void PwFontState::writePageResources(PwContext* ctx) { pw_write_font_resources(ctx); }
void PwFontState::writeDocumentObjects(PwContext* ctx) { pw_write_fonts(ctx); }

int PwFontState::fontCount() const { return static_cast<int>(fonts.size()); }

bool PwFontState::textMetrics(int index, PwTextFontMetrics& out) const {
  if (index < 0 || index >= fontCount()) return false;
  const PwFont& font = fonts[static_cast<size_t>(index)];
  // CMap records give no width table; their text width comes from encodeText.
  out.widths = font.encoding == PW_ENC_CMAP ? nullptr : &font.widths;
  out.underlinePosition = font.underlinePosition;
  out.underlineThickness = font.underlineThickness;
  out.ascender = font.ascender;
  out.descender = font.descender;
  out.capHeight = font.capHeight;
  return true;
}

void PwFontState::markUsed(int index) {
  // An index out of range is ignored.
  if (index >= 0 && index < fontCount()) fonts[static_cast<size_t>(index)].used = 1;
}

bool PwFontState::encodeText(int index, std::string_view text, bool enter, PwEncodedText& out) {
  if (index < 0 || index >= fontCount()) return false;
  PwFont& font = fonts[static_cast<size_t>(index)];
  // Only identity-shown and charset-CMap fonts are encoded here; any other font returns false and
  // leaves out's count and width as they were.
  if (pw_font_shows_identity(font)) {
    // With enter false, only the count is computed and codes is left untouched.
    out.count = enter ? pw_font_encode_text(&font, text, out.codes) : pw_text_character_count(text);
  } else if (pw_font_shows_charset_cmap(font)) {
    if (enter) out.codes.assign(text);
    out.count = pw_cjk_code_count(font.windowsCharset, text, out.spaces);
  } else {
    return false;
  }
  // Every code has the descendant font's default width; no other widths are written.
  out.width = 1000.0 * static_cast<double>(out.count);
  return true;
}

PwFontState& pw_font_state(PwContext* ctx) {
  // The first use installs the module, with pw_init_fonts as its initializer.
  return pw_module_installed<PwFontState>(ctx, PW_MODULE_FONTS, pw_init_fonts);
}

PwFont* pw_font(PwContext* ctx, int index) {
  if (!pw_valid(ctx)) return nullptr;
  PwFontState& state = pw_font_state(ctx);
  if (index < 0 || static_cast<size_t>(index) >= state.fonts.size()) return nullptr;
  return &state.fonts[static_cast<size_t>(index)];
}

int pw_font_count(PwContext* ctx) {
  return pw_valid(ctx) ? static_cast<int>(pw_font_state(ctx).fonts.size()) : 0;
}

void pw_init_fonts(PwContext* ctx) {
  // Reads the slot through pw_module, because pw_font_state passes this very function as its
  // initializer.
  PwFontState& state = *static_cast<PwFontState*>(pw_module(ctx, PW_MODULE_FONTS));
  state.fonts = PwVector<PwFont>(PwAllocator<PwFont>(ctx));
  // An empty table reserved for 16 records, matching capacity, so nextIndex grows it only once 16
  // records are held.
  state.fonts.reserve(kInitialCapacity);
  state.capacity = kInitialCapacity;
  for (int slot = 0; slot < PW_ENCODING_SLOTS; ++slot) {
    if (slot >= PW_BUILTIN_ENCODING_COUNT) {
      // Slots loaded from files are freed, so a reset leaves only the three built-in encodings.
      pw_free_encoding(ctx, state.slots[slot]);
      state.slots[slot] = nullptr;
    } else {
      state.slots[slot] = pw_builtin_encoding(slot);
    }
  }
}

void pw_free_fonts(PwContext* ctx) {
  auto* state = static_cast<PwFontState*>(pw_module(ctx, PW_MODULE_FONTS));
  // A context whose fonts module was never made is left alone.
  if (!state) return;
  for (PwFont& font : state->fonts) pw_free_font(ctx, &font);
  state->fonts = PwVector<PwFont>(PwAllocator<PwFont>(ctx));
  // With capacity 0, the next grow starts again at 16.
  state->capacity = 0;
  for (int slot = PW_BUILTIN_ENCODING_COUNT; slot < PW_ENCODING_SLOTS; ++slot) {
    pw_free_encoding(ctx, state->slots[slot]);
    state->slots[slot] = nullptr;
  }
}

void pw_grow_font_table(PwContext* ctx) {
  PwFontState& state = pw_font_state(ctx);
  // Capacity doubles 16, 32, 64…; from 0 it restarts at 16.
  state.capacity = state.capacity ? state.capacity * 2 : kInitialCapacity;
  state.fonts.reserve(state.capacity);
}

void pw_free_font(PwContext*, PwFont* font) {
  if (!font) return;
  // The path is kept: it names the file, and resolution clears it itself.
  std::string path = std::move(font->path);
  *font = PwFont{};
  font->path = std::move(path);
}

void pw_free_encoding(PwContext*, PwEncoding* encoding) { delete encoding; }

void pw_reset_font_metrics(PwContext*, PwFont* font) {
  // Keeps path, object number, embed flag and the 256 widths, and replaces every other field with
  // the fixed fallback metrics below.
  std::string path = std::move(font->path);
  const int objectNumber = font->objectNumber;
  const int embed = font->embed;
  const std::array<int, 256> widths = font->widths;
  *font = PwFont{};
  font->path = std::move(path);
  font->widths = widths;
  font->objectNumber = objectNumber;
  font->embed = embed;
  font->ascender = 800;
  font->descender = -200;
  font->capHeight = 700;
  font->bbox = {-50, -200, 1000, 900};
  font->underlinePosition = -100;
  font->underlineThickness = 50;
}

void pw_compute_font_flags(PwContext*, PwFont* font) {
  // Only kinds 0..3 get flags, which includes Type1C and TrueType; CID records (6) keep theirs.
  if (font->kind < PW_FONT_TYPE1 || font->kind > PW_FONT_MMTYPE1) return;
  if (font->fixedPitch) font->flags |= 1;
  // Bits are ORed into the existing flags and never cleared. Example: AdobeStandardEncoding,
  // italic angle -12, name "Foo-BoldSC", stemV 80 gives 0x20 | 0x40 | 0x20000 | 0x40000 = 0x60060.
  font->flags |= font->encodingScheme == "AdobeStandardEncoding" ? 0x20 : 4;
  if (font->italicAngle < 0) font->flags |= 0x40;
  const std::string_view name = font->name;
  if (name.find("Caps") != std::string_view::npos || name.ends_with("SC")) font->flags |= 0x20000;
  // A stemV above 135 sets the same bit as "Bold" in the name; the AFM test's Bold weight gives
  // stemV 165 and flags 0x40004.
  if (name.find("Bold") != std::string_view::npos || font->stemV > 135) font->flags |= 0x40000;
}

std::string pw_escape_font_name(const void* bytes, size_t length) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto* p = static_cast<const uint8_t*>(bytes);
  std::string out;
  // Reserves for the worst case, where every byte becomes three characters.
  out.reserve(length * 3);
  for (size_t i = 0; i < length; ++i) {
    const uint8_t c = p[i];
    // Examples: a space (0x20) becomes "#20", and "/" becomes "#2F".
    if (c >= 0x21 && c <= 0x7E && !std::strchr("()<>[]{}/%#", c)) {
      out += static_cast<char>(c);
    } else {
      out += '#';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

int pw_lookup_core_font(PwContext*, PwFont* font, const char* name, int encoding) {
  for (const WriterCoreFontMetrics& core : pw_core_fonts()) {
    // Both name and encoding must match; the same core font under another encoding is not found.
    if (core.encodingIndex != encoding || std::strcmp(core.name, name) != 0) continue;
    *font = PwFont{};
    font->name = core.name;
    font->encoding = core.encodingIndex;
    font->encodingScheme = core.encodingScheme;
    font->italicAngle = core.italicAngle;
    font->fixedPitch = core.fixedPitch;
    font->underlinePosition = core.underlinePosition;
    font->underlineThickness = core.underlineThickness;
    copyTableMetrics(*font, core, core.fontBBox);
    std::copy(std::begin(core.widths), std::end(core.widths), font->widths.begin());
    return 1;
  }
  return 0;
}

int pw_fill_cjk_font(PwContext* ctx, PwFont* font, const char* name, const char* cmap) {
  const PwCMapInfo* row = nullptr;
  for (const PwCMapInfo& info : pw_cmap_table()) {
    if (std::strcmp(info.name, cmap) == 0) {
      row = &info;
      break;
    }
  }
  // An unknown CMap, or one whose minCompatibility exceeds the context's, returns 0 before the
  // record is touched.
  if (!row || row->minCompatibility > ctx->compatibility) return 0;
  *font = PwFont{};
  font->kind = PW_FONT_CID;
  font->encoding = PW_ENC_CMAP;
  font->fixedPitch = 1;
  font->underlinePosition = -100;
  font->underlineThickness = 50;
  const PwCidFontRow* cjk = nullptr;
  for (const PwCidFontRow& r : pw_cjk_fonts()) {
    // Font names match case-insensitively here.
    if (strcasecmp(r.name, name) == 0) {
      cjk = &r;
      break;
    }
  }
  if (cjk) {
    // Unless the CMap's ordering is 4, a font row of another ordering is reported, but filling
    // goes on.
    if (row->cidOrdering != 4 && row->cidOrdering != cjk->cidOrdering) {
      reportWriterError(kPwValue, "%s %s", cmap, name);
    }
    font->name = cjk->name;
  } else {
    // An unlisted name is stored escaped and borrows a listed row's metrics.
    font->name = pw_escape_font_name(name, std::strlen(name));
    cjk = &pw_cjk_fonts()[6];  // STSong-Light's metrics are the default
  }
  font->cidOrdering = cjk->cidOrdering;
  copyTableMetrics(*font, *cjk, cjk->bbox);
  return 1;
}

int pw_resolve_cjk_font(PwContext* ctx, const char* name, const char* cmap) {
  if (!pw_valid(ctx) || empty(name) || empty(cmap)) return -1;
  PwFontState& state = pw_font_state(ctx);
  for (size_t i = 0; i < state.fonts.size(); ++i) {
    const PwFont& f = state.fonts[i];
    // A CJK record matches on both its name and its CMap.
    if (f.encoding == PW_ENC_CMAP && f.name == name && f.encodingScheme == cmap) {
      return static_cast<int>(i);
    }
  }
  nextIndex(ctx);
  PwFont font;
  if (!pw_fill_cjk_font(ctx, &font, name, cmap)) return -1;
  font.encodingScheme = cmap;
  bool listed = false;
  // For a listed font, the caller's spelling replaces the row's spelling stored by
  // pw_fill_cjk_font; an unlisted name keeps its escaped form.
  for (const PwCidFontRow& r : pw_cjk_fonts()) listed = listed || strcasecmp(r.name, name) == 0;
  if (listed) font.name = name;
  font.encoding = PW_ENC_CMAP;
  // CJK records are never embedded.
  font.embed = 0;
  return addRecord(ctx, std::move(font));
}

int pw_resolve_font(PwContext* ctx, const char* name, const char* encodingName, int embed) {
  if (!pw_check(ctx, kFontScopes, "pw_resolve_font")) return -1;
  // embed must be exactly 0 or 1.
  if (empty(name) || empty(encodingName) || (embed != 0 && embed != 1)) return -1;
  if (std::strlen(name) > kMaxNameLength) return -1;
  PwFontState& state = pw_font_state(ctx);

  int encoding = PW_ENC_BUILTIN;
  if (std::strcmp(encodingName, "builtin") != 0) {
    // "host" is an alias for "winansi"; "builtin" skips the slot scan and keeps -1.
    if (std::strcmp(encodingName, "host") == 0) encodingName = "winansi";
    // -3 means no slot has been found yet.
    encoding = -3;
    // The scan stops at the first empty slot; readEncodingFile fills the lowest free slot.
    for (int slot = 0; slot < PW_ENCODING_SLOTS && state.slots[slot]; ++slot) {
      if (state.slots[slot]->keyword == encodingName) {
        encoding = slot;
        break;
      }
    }
    if (encoding == -3) {
      // An unknown encoding name is tried as a CMap first; a match returns the CJK record, or -1
      // when compatibility is 12.
      const int cjk = pw_resolve_cjk_font(ctx, name, encodingName);
      if (cjk >= 0) return ctx->compatibility == 12 ? -1 : cjk;
      // Otherwise the name is looked up as an encoding file, reading the resource file if needed.
      const char* path = findResource(ctx, "Encoding", encodingName, 1);
      if (!path) {
        if (state.fontWarning) reportWriterError(kPwState, "no encoding %s", encodingName);
        return -1;
      }
      if (!state.loaders.readEncodingFile) return -1;
      encoding = state.loaders.readEncodingFile(ctx, path, encodingName);
      // Anything outside 0..127 fails, including the -3 that readEncodingFile gives when it cannot
      // place the file.
      if (encoding < 0 || encoding >= PW_ENCODING_SLOTS) return -1;
    }
  }

  for (size_t i = 0; i < state.fonts.size(); ++i) {
    // Records match on name and encoding index, so one name under two encodings gives two records.
    if (state.fonts[i].name == name && state.fonts[i].encoding == encoding) {
      return static_cast<int>(i);
    }
  }
  nextIndex(ctx);
  std::string working;
  // Embedding a multiple-master instance fails here.
  if (!baseFontName(name, embed, working)) return -1;
  PwFont font;
  std::string outlinePath;
  if (!loadMetrics(ctx, font, working, encoding, embed, outlinePath)) {
    if (state.fontWarning) reportWriterError(kPwState, "%s", name);
    return -1;
  }
  // Puts the full instance name back over whatever the metrics source stored.
  if (isMultipleMaster(name)) font.name = name;
  // Clears any path a loader left, so that only the embed branch below sets one.
  font.path.clear();
  if (embed == 1) {
    // Only kinds 0..3 can be embedded; any other kind returns -1 and no record is added.
    if (font.kind < PW_FONT_TYPE1 || font.kind > PW_FONT_MMTYPE1) return -1;
    // Without an in-memory program, the outline file is looked up under the base name; with one,
    // the path recorded by the outline step is kept, which is empty for other sources.
    if (font.fontData.empty()) {
      const char* path = findResource(ctx, "FontOutline", working.c_str(), 1);
      if (!path) return -1;
      font.path = path;
    } else {
      font.path = outlinePath;
    }
  }
  font.embed = embed;
  return addRecord(ctx, std::move(font));
}

int pw_resolve_installed_font(PwContext* ctx, const char* face, int embed) {
  if (!pw_check(ctx, kFontScopes, "pw_resolve_installed_font")) return -1;
  if (empty(face) || (embed != 0 && embed != 1)) return -1;
  if (std::strlen(face) > kMaxNameLength) return -1;
  PwFontState& state = pw_font_state(ctx);
  for (size_t i = 0; i < state.fonts.size(); ++i) {
    // Installed faces match on name alone, whatever a record's encoding.
    if (state.fonts[i].name == face) return static_cast<int>(i);
  }
  nextIndex(ctx);
  std::string working;
  if (!baseFontName(face, embed, working)) return -1;
  PwFont font;
  if (!state.loaders.loadInstalled ||
      !state.loaders.loadInstalled(ctx, &font, working.c_str(), embed)) {
    return -1;
  }
  if (isMultipleMaster(face)) font.name = face;
  font.path.clear();
  if (embed == 1) {
    if (font.kind < PW_FONT_TYPE1 || font.kind > PW_FONT_MMTYPE1) return -1;
    // An embedded installed font gets an all-zero 8192-byte bitmap for marking used glyphs.
    font.usedGlyphs.assign(kUsedGlyphBytes, 0);
  }
  font.embed = embed;
  font.usedChars.clear();
  font.usedChars.reserve(kUsedCharCapacity);
  return addRecord(ctx, std::move(font));
}

bool pw_read_whole_file(FILE* file, std::vector<uint8_t>& bytes, int64_t maxSize) {
  if (std::fseek(file, 0, SEEK_END) != 0) return false;
  const long size = std::ftell(file);
  // A negative ftell or a size above maxSize fails before anything is allocated.
  if (size < 0 || size > maxSize || std::fseek(file, 0, SEEK_SET) != 0) return false;
  bytes.resize(static_cast<size_t>(size));
  // A short read returns false.
  return std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

std::vector<uint8_t> pw_read_font_file(const char* path) {
  std::vector<uint8_t> data;
  FILE* file = std::fopen(path, "rb");
  if (!file) return data;
  // A partial read is cleared, so the caller gets either the whole file or nothing.
  if (!pw_read_whole_file(file, data)) data.clear();
  std::fclose(file);
  return data;
}

}  // namespace paxodor
