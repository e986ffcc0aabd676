/*
 * Finds a system font by face name through fontconfig and turns the matched file into a standalone
 * font program with a charset. pw_find_installed_face hands a request to whatever source the
 * context's loaders name. pw_fontconfig_face is one such source: it matches the name, rejects a
 * match that is only the configuration's general fallback, reads the file, cuts the matched face
 * out of a collection with pw_extract_face and takes the charset from the OS/2 code-page bits.
 * Every call shares the fontconfig configuration, which is loaded on first use.
 */
#include "writer/fonts/pw_installed_fonts.h"

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "writer/fonts/pw_truetype.h"

namespace paxodor {

namespace {

// Big-endian reads, the order TrueType and OpenType store numbers in; the caller keeps bytes
// at..at+3 inside d.
uint32_t be32(std::span<const uint8_t> d, size_t at) {
  return static_cast<uint32_t>(d[at]) << 24 | static_cast<uint32_t>(d[at + 1]) << 16 |
         static_cast<uint32_t>(d[at + 2]) << 8 | d[at + 3];
}

uint16_t be16(std::span<const uint8_t> d, size_t at) {
  return static_cast<uint16_t>(d[at] << 8 | d[at + 1]);
}

void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v >> 24);
  out[at + 1] = static_cast<uint8_t>(v >> 16);
  out[at + 2] = static_cast<uint8_t>(v >> 8);
  out[at + 3] = static_cast<uint8_t>(v);
}

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

struct ConfigDeleter {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};

// The system's font configuration, loaded once and released at exit.
FcConfig* systemConfig() {
  static const std::unique_ptr<FcConfig, ConfigDeleter> config(FcInitLoadConfigAndFonts());
  return config.get();
}

// The pattern goes through the configuration's substitutions and then the defaults before
// matching. With a null family it yields the font chosen when no name is given. Returns null when
// no pattern can be made or nothing matches.
Pattern bestMatch(const char* family) {
  Pattern pattern(FcPatternCreate());
  if (!pattern) return nullptr;
  if (family)
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcConfigSubstitute(systemConfig(), pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  Pattern match(FcFontMatch(systemConfig(), pattern.get(), &result));
  if (result != FcResultMatch) return nullptr;
  return match;
}

// True when any value of the property, tried in turn from index 0, equals name ignoring case.
bool hasName(FcPattern* pattern, const char* object, const char* name) {
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(pattern, object, i, &value) == FcResultMatch; ++i) {
    if (FcStrCmpIgnoreCase(value, reinterpret_cast<const FcChar8*>(name)) == 0) return true;
  }
  return false;
}

// The face number stays 0 when the match carries no index; an empty path means the match names no
// file.
std::string fileOf(FcPattern* pattern, int& index) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch) return {};
  index = 0;
  FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
  return reinterpret_cast<const char*>(file);
}

}  // namespace

int pw_find_installed_face(PwContext* ctx, const char* face, PwInstalledFace& out) {
  if (!pw_valid(ctx) || !face || !*face) return 0;
  const PwFontLoaders& loaders = pw_font_state(ctx).loaders;
  if (!loaders.installedFace) return 0;
  return loaders.installedFace(ctx, face, &out) ? 1 : 0;
}

int pw_fontconfig_face(PwContext*, const char* face, PwInstalledFace* out) {
  if (!face || !out || !systemConfig()) return 0;
  Pattern match = bestMatch(face);
  if (!match) return 0;
  int index = 0;
  const std::string file = fileOf(match.get(), index);
  if (file.empty()) return 0;
  if (!hasName(match.get(), FC_FAMILY, face) && !hasName(match.get(), FC_FULLNAME, face)) {
    // A name the configuration knows no font for still matches its general fallback; only
    // a substitute chosen for this name stands in for it.
    Pattern fallback = bestMatch(nullptr);
    int fallbackIndex = 0;
    // Example: an unknown name matches the same file and index as the no-name match, so 0 is
    // returned. An alias the configuration maps to another font differs in file or index and is
    // kept. A fallback that cannot be matched also gives 0.
    if (!fallback || (fileOf(fallback.get(), fallbackIndex) == file && fallbackIndex == index))
      return 0;
  }
  const std::vector<uint8_t> whole = pw_read_font_file(file.c_str());
  // Only the low 16 bits of the fontconfig index are passed as the face number.
  out->data = pw_extract_face(whole, static_cast<unsigned>(index) & 0xFFFF);
  if (out->data.empty()) return 0;
  out->charset = pw_charset_of_font(out->data);
  return 1;
}

int pw_charset_from_code_pages(uint32_t cp) {
  static constexpr struct {
    int bit, charset;
  } kEastAsian[] = {{17, 128}, {18, 134}, {19, 129}, {20, 136}};
  for (const auto& e : kEastAsian) {
    if (cp & (1u << e.bit)) return e.charset;
  }
  if ((cp & (1u << 31)) && !(cp & 1u)) return 2;
  return 0;
}

int pw_charset_of_font(std::span<const uint8_t> data) {
  PwTrueTypeInfo info;
  if (!pw_read_installed_tables(info, data) || !info.os2) return 0;
  return pw_charset_from_code_pages(info.os2->ulCodePageRange1);
}

std::vector<uint8_t> pw_extract_face(std::span<const uint8_t> data, unsigned index) {
  if (data.size() < 12) return {};
  size_t start = 0;
  // A collection header holds its tag, a version, the face count at byte 8 and one 32-bit face
  // offset per face from byte 12. Example: index 1 needs a count of at least 2 and reads its
  // offset from bytes 16..19, so the data must be at least 20 bytes.
  if (std::memcmp(data.data(), "ttcf", 4) == 0) {
    const uint32_t count = be32(data, 8);
    if (index >= count || 12 + 4ull * (index + 1) > data.size()) return {};
    start = be32(data, 12 + 4 * index);
    if (start > data.size() || data.size() - start < 12) return {};
  } else if (index != 0) {
    return {};
  } else {
    return {data.begin(), data.end()};
  }
  // The face's table count sits 4 bytes into its offset table, and each directory entry is 16
  // bytes. So 2 tables need a 44-byte header, which is copied as it stands.
  const uint16_t tables = be16(data, start + 4);
  const size_t directory = 12 + 16ull * tables;
  if (data.size() - start < directory) return {};
  std::vector<uint8_t> out(data.begin() + static_cast<long>(start),
                           data.begin() + static_cast<long>(start + directory));
  for (size_t i = 0; i < tables; ++i) {
    const size_t entry = start + 12 + 16 * i;
    // Each entry's offset and length, at bytes 8 and 12, are checked against the whole file, since
    // a face's tables may lie anywhere in the collection.
    const uint32_t offset = be32(data, entry + 8), length = be32(data, entry + 12);
    if (offset > data.size() || length > data.size() - offset) return {};
    // The entry is rewritten to the table's new place, then the copy is padded with zeros to a
    // multiple of 4. Example: after a 44-byte header, a 10-byte first table lands at 44 and the
    // next table at 56.
    put32(out, 12 + 16 * i + 8, static_cast<uint32_t>(out.size()));
    out.insert(out.end(), data.begin() + offset, data.begin() + offset + length);
    out.resize((out.size() + 3) & ~size_t{3}, 0);
    // A collection's tables are shared by its faces; a standalone font cannot grow past
    // what its 32-bit offsets reach.
    if (out.size() > UINT32_MAX) return {};
  }
  return out;
}

}  // namespace paxodor
