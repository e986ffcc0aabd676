#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/core/settings.h"

namespace paxodor {

// What the engine's PDF encryption (RC4 40/128, the standard security handler) can hold:
// at most 127 bytes of UTF-8, every character one that PDFDocEncoding has. A password
// beyond that makes the engine refuse the conversion.
inline constexpr size_t kMaxPdfPasswordBytes = 127;
inline constexpr const char* kPdfPasswordRule =
    "A PDF password may be at most 127 bytes long and hold only characters of the PDF "
    "character set (Latin letters with their accents, digits, punctuation and common "
    "symbols).";

// The bytes that the encryption entries are made from: the typed password (UTF-8) in
// PDFDocEncoding. Nothing when a character has no such code or the text is not UTF-8.
std::optional<std::string> pdfDocPassword(std::string_view utf8);

// Which part of the rule a password breaks ("is longer than 127 bytes", ...), or empty.
// The password itself never appears in the text.
std::string pdfPasswordFault(std::string_view utf8);

// Why the engine must not run with these settings, or empty: with "Encrypt PDF" on, a
// saved password that could not be read back ("the saved passwords could not be read:
// ..."), or a password (the built-in default owner password included, when the owner
// password is empty) that the encryption cannot hold. The conversion worker asks this
// before each engine run and fails the row with the text.
std::string encryptionProblem(const PdfSettings& pdf, std::string_view defaultOwnerPassword);

}  // namespace paxodor
