// The PDF writer's built-in data for the 14 standard fonts and its three built-in
// single-byte encodings, from the same sources as the reader's tables.
#pragma once

#include <cstdint>

namespace paxodor {

struct WriterCoreFontMetrics {
  const char* name;
  int encodingIndex;  // 0 (the winansi slot) for the text fonts, -1 (built-in) otherwise
  const char* encodingScheme;
  int flags;  // font descriptor flags
  float italicAngle;
  int fixedPitch;
  float fontBBox[4];  // llx lly urx ury
  int underlinePosition;
  int underlineThickness;
  int capHeight;
  int xHeight;
  int ascender;
  int descender;
  int stemV;
  int stemH;
  // Advance of each code: in the winansi encoding below for the text fonts, in the
  // font's own encoding for Symbol and ZapfDingbats; codes without a glyph have the
  // width of the space.
  int widths[256];
};

inline constexpr int kWriterCoreFontCount = 14;

// In byte order of "<name>.afm": "Courier-Bold" before "Courier", ...
extern const WriterCoreFontMetrics writerCoreFontMetrics[kWriterCoreFontCount];

struct WriterBuiltinEncoding {
  const char* keyword;            // "winansi", "macroman", "ebcdic"
  const char* pdfName;            // null for "ebcdic", which is written with a /Differences array
  const std::uint16_t* unicode;   // 256 values, 0 where the code has no glyph
  const char* const* glyphNames;  // 256 names, null where the code has no glyph
};

// Slots 0..2 of every document, in the order winansi, macroman, ebcdic.
//  winansi: code page 1252, but U+2022 at 0x7F 0x81 0x8D 0x8F 0x90 0x9D, U+0020 at
//    0xA0, U+002D at 0xAD and U+03BC at 0xB5.
//  macroman: PDF MacRomanEncoding with the Mac OS Roman values, but U+03BC at 0xB5,
//    U+0020 at 0xCA and U+00A4 at 0xDB.
//  ebcdic: code page 1047 for 0x40..0xFE, but U+0020 at 0x41, U+2212 at 0x60,
//    U+03BC at 0xA0, U+02D9 at 0xB3 and U+002D at 0xCA.
extern const WriterBuiltinEncoding writerBuiltinEncodings[3];

// The 14 standard names, Courier family first, ended by an empty entry.
extern const char* const writerCoreFontNames[kWriterCoreFontCount + 1];

}  // namespace paxodor
