#pragma once

#include <cstdint>

namespace paxodor {

// SHA-256 (FIPS 180-2).

// The compression function: folds one 64-byte block into the 8-word hash state.
void sha256Block(const std::uint8_t* block, std::uint32_t* hash);

// SHA-256 of `length` bytes in one call, written to `digest` (32 bytes). The digest
// may be written over the input. The length goes into the padding as a full 64-bit bit
// count. A negative length does nothing.
void sha256Digest(const std::uint8_t* message, std::int64_t length, std::uint8_t* digest);

}  // namespace paxodor
