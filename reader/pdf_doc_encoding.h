#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reader/byte_string.h"

namespace paxodor {

// PDFDocEncoding bytes to Unicode; the undefined codes 0x7F, 0x9F and 0xAD give 0.
extern const uint32_t pdfDocEncodingTable[256];

// A PDF text string as Unicode values: UTF-16BE after the bytes FE FF (one value per
// unit, surrogates not combined, an odd last byte dropped), PDFDocEncoding otherwise.
std::vector<uint32_t> decodeTextString(const ByteString& text);

// UTF-8 for Unicode values; surrogate pairs are combined, other values that are not
// characters become U+FFFD.
std::string unicodeToUtf8(const std::vector<uint32_t>& values);

}  // namespace paxodor
