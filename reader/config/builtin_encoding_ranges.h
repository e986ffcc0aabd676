#pragma once

#include "reader/config/unicode_encoding_map.h"

namespace paxodor {

inline constexpr int kLatin1EncodingRangeCount = 60;
inline constexpr int kAscii7EncodingRangeCount = 131;
inline constexpr int kSymbolEncodingRangeCount = 121;
inline constexpr int kZapfDingbatsEncodingRangeCount = 30;

// In ascending order of start.
extern const UnicodeEncodingRange latin1EncodingRanges[kLatin1EncodingRangeCount];
extern const UnicodeEncodingRange ascii7EncodingRanges[kAscii7EncodingRangeCount];
// The inverse of the Symbol font's built-in encoding.
extern const UnicodeEncodingRange symbolEncodingRanges[kSymbolEncodingRangeCount];
// The inverse of the ZapfDingbats font's built-in encoding.
extern const UnicodeEncodingRange zapfDingbatsEncodingRanges[kZapfDingbatsEncodingRangeCount];

}  // namespace paxodor
