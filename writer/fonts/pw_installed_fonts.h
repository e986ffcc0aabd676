#pragma once

// The fonts installed in the system, found by face name through fontconfig: the whole
// font program of the matched face and the charset that its code pages give.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "writer/fonts/pw_font.h"

namespace paxodor {

struct PwInstalledFace {
  std::vector<uint8_t> data;
  int charset = 0;
};

// Through the context's installed-face source; 0 when there is none or it finds nothing.
int pw_find_installed_face(PwContext* ctx, const char* face, PwInstalledFace& out);
// The fontconfig source: the face whose family or full name is the one asked for, or the
// font that the configuration puts in its place (not the general fallback).
int pw_fontconfig_face(PwContext* ctx, const char* face, PwInstalledFace* out);

// The charset of a font from its OS/2 code-page bits: the East Asian ones first, then
// symbol (2), else ANSI (0).
int pw_charset_from_code_pages(uint32_t codePageRange1);
// The charset of a font program (0 when it has no readable OS/2 table).
int pw_charset_of_font(std::span<const uint8_t> data);
// Face index of a collection as a font program of its own; a single font whole; empty
// when the data is neither or the face does not exist.
std::vector<uint8_t> pw_extract_face(std::span<const uint8_t> data, unsigned index);

}  // namespace paxodor
