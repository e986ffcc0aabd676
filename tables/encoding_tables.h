// The seven built-in 8-bit encodings as tables of glyph names indexed by character
// code; a null entry means that the code selects no glyph. Codes 0..31 are empty in
// every table.
#pragma once

namespace paxodor {

// PDF MacRomanEncoding plus the 15 further glyphs of the Mac OS Roman character set.
extern const char* const macRomanEncodingNames[256];
extern const char* const macExpertEncodingNames[256];
// PDF WinAnsiEncoding with "bullet" at the codes code page 1252 leaves undefined and
// at 127, "space" also at 160 and "hyphen" also at 173.
extern const char* const winAnsiEncodingNames[256];
extern const char* const standardEncodingNames[256];
// The Expert encoding of the Type 1 and CFF font formats.
extern const char* const expertEncodingNames[256];
// The Symbol font's built-in encoding without code 160.
extern const char* const symbolEncodingNames[256];
// The ZapfDingbats font's built-in encoding without codes 128..141.
extern const char* const zapfDingbatsEncodingNames[256];

// Start-up hook of the library; the names are constants, so it does nothing.
void initStandardEncodingNames();

}  // namespace paxodor
