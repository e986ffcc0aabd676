#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace paxodor::engine {

// The /O and /U entries and the file key of the standard security handler, revision 3
// (RC4 with a key of 5 to 16 bytes). An empty owner password falls back to the user
// password, as the standard says.
struct Rc4Security {
  std::array<uint8_t, 32> owner{};
  std::array<uint8_t, 32> user{};
  std::vector<uint8_t> key;
};

// A password as typed (UTF-8) in the bytes that readers derive the key from for this
// revision: PDFDocEncoding. Empty when a character has no PDFDocEncoding code; dropping it
// would leave a weaker password than the one asked for.
std::optional<std::string> pdfDocPassword(std::string_view utf8);

Rc4Security computeRc4Security(std::string_view ownerPassword, std::string_view userPassword,
                               int keyBytes, int32_t permissions, std::span<const uint8_t> id0);

}  // namespace paxodor::engine
