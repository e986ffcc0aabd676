// The CFF format's standard strings and predefined charsets (string ids per glyph).
#pragma once

#include <cstdint>

namespace paxodor {

constexpr int kCffStandardStringCount = 391;
constexpr int kCffIsoAdobeCharsetSize = 229;
constexpr int kCffExpertCharsetSize = 166;
constexpr int kCffExpertSubsetCharsetSize = 87;

extern const char* const cffStandardStrings[kCffStandardStringCount];
extern const uint16_t cffIsoAdobeCharset[kCffIsoAdobeCharsetSize];
extern const uint16_t cffExpertCharset[kCffExpertCharsetSize];
extern const uint16_t cffExpertSubsetCharset[kCffExpertSubsetCharsetSize];

}  // namespace paxodor
