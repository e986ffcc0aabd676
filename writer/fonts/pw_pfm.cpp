/*
 * Reads a Windows printer font metrics file for a PostScript Type 1 font into a PwFont.
 * pw_load_pfm_font opens the file by path, parses it, reports where the parsed encoding or name
 * differ from what was asked, then computes the font flags. Every field is read at a fixed
 * little-endian offset. All size and value checks come before pw_reset_font_metrics, so a refused
 * file leaves the font untouched.
 */
#include <cstring>
#include <vector>

#include "reader/report_error.h"
#include "writer/fonts/pw_font_metrics.h"

namespace paxodor {

namespace {

// The header up to the device name, which ends at offset 209.
constexpr size_t kHeaderSize = 209;
// Printer metrics files are a few kilobytes; a larger file is not one.
constexpr int64_t kMaxFileSize = 16 << 20;

uint32_t le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }
int16_t sle16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int16_t>(le16(b, at));
}
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return le16(b, at) | (static_cast<uint32_t>(le16(b, at + 2)) << 16);
}

}  // namespace

int pw_parse_pfm(PwContext* ctx, FILE* file, PwFont* font) {
  std::vector<uint8_t> b;
  const auto refuse = [](const char* why) {
    reportWriterError(kPwState, "bad printer metrics: %s", why);
    return 0;
  };
  if (!pw_read_whole_file(file, b, kMaxFileSize)) return refuse("unreadable");
  if (b.size() < kHeaderSize) return refuse("too short");
  const uint32_t version = le16(b, 0);
  if (version != 0x100 && version != 0x200) return refuse("version");
  if (std::memcmp(b.data() + 199, "PostScript", 10) != 0) return refuse("device");
  const uint32_t driverInfo = le32(b, 139);
  // driverInfo must point inside the file because the font name is read from there.
  if (driverInfo >= b.size()) return refuse("driver info");
  const int first = b[95], last = b[96];
  const uint32_t extents = le32(b, 123);
  // Example: first 32 and last 255 give 224 widths, needing 448 bytes from extents. A last below
  // first gives none.
  const size_t count = last >= first ? static_cast<size_t>(last - first + 1) : 0;
  if (extents > b.size() || (b.size() - extents) / 2 < count) return refuse("extent table");

  int charset = b[85];
  const int family = b[90] & 0xF0;
  // A family nibble of 0x50 forces charset 2 whatever byte 85 says. Any charset other than 0 or 2
  // is refused.
  if (family == 0x50) charset = 2;
  if (charset != 0 && charset != 2) return refuse("character set");

  pw_reset_font_metrics(ctx, font);
  font->kind = PW_FONT_TYPE1;
  if (charset == 0) {
    font->encoding = 0;
    font->encodingScheme = "AdobeStandardEncoding";
  } else {
    font->encoding = PW_ENC_BUILTIN;
    font->encodingScheme = "FontSpecific";
  }
  if (family == 0x10) font->flags |= 2;
  if (family == 0x40) font->flags |= 8;
  font->ascender = static_cast<int>(le16(b, 74));
  if (b[80]) font->italicAngle = static_cast<float>(sle16(b, 169)) * 0.1f;
  // Example: a weight of 400 gives (400/65)^2 + 50 ≈ 87.9, stored as 87; a weight of 700 gives
  // 165.
  const double weight = le16(b, 83) / 65.0;
  font->stemV = static_cast<int>(weight * weight + 50);
  font->capHeight = sle16(b, 161);
  font->xHeight = sle16(b, 163);
  font->descender = -sle16(b, 167);
  font->underlinePosition = -sle16(b, 179);
  font->underlineThickness = sle16(b, 181);
  font->bbox = {-200, static_cast<float>(font->descender), static_cast<float>(le16(b, 93)),
                static_cast<float>(font->ascender)};
  // The name ends at its NUL or at the end of the file, whichever comes first.
  const auto* name = reinterpret_cast<const char*>(b.data() + driverInfo);
  font->name.assign(name, strnlen(name, b.size() - driverInfo));

  // Codes outside first..last keep width 250. The font counts as fixed pitch only when at least
  // one width was read and every one equals the first.
  font->widths.fill(250);
  bool fixed = true;
  for (size_t i = 0; i < count; ++i) {
    const int width = static_cast<int>(le16(b, extents + 2 * i));
    font->widths[static_cast<size_t>(first) + i] = width;
    fixed = fixed && width == static_cast<int>(le16(b, extents));
  }
  font->fixedPitch = count > 0 && fixed ? 1 : 0;
  return 1;
}

int pw_load_pfm_font(PwContext* ctx, PwFont* font, const char* name, int encoding,
                     const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return 0;
  const int parsed = pw_parse_pfm(ctx, file, font);
  std::fclose(file);
  if (!parsed) return 0;
  // A mismatch is only reported: the encoding and name read from the file stay in the font.
  if (encoding != font->encoding) {
    reportWriterError(kPwRange, "%s: encoding %d kept", name, font->encoding);
  }
  if (font->name != name) reportWriterError(kPwRange, "%s is %s", name, font->name.c_str());
  pw_compute_font_flags(ctx, font);
  return 1;
}

}  // namespace paxodor
