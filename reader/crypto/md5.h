#pragma once

#include <cstddef>
#include <cstdint>

namespace paxodor {

// MD5 message digest (RFC 1321). One implementation serves the reader's one-shot
// md5Digest and the writer's incremental digests.
//
// The bit count is a full 64-bit count, so any length the address space can hold
// digests correctly.
struct Md5 {
  std::uint32_t state[4];
  std::uint64_t bitCount;  // message length in bits, modulo 2^64
  std::uint8_t buffer[64];

  // The RFC 1321 starting state, count 0.
  void init();
  void update(const std::uint8_t* data, std::size_t length);
  // Pads, appends the length, writes the 16-byte digest (which may overlap the last
  // input), then clears the whole context to zeros: init() must run before it is used
  // for another digest.
  void final(std::uint8_t* digest);
};

// The 64-step block transform over one 64-byte block.
void md5Transform(std::uint32_t state[4], const std::uint8_t* block);

// MD5 of `length` bytes in one call, written to `digest` (16 bytes). The digest may be
// written over the input. A negative length does nothing.
void md5Digest(const std::uint8_t* message, std::int64_t length, std::uint8_t* digest);

}  // namespace paxodor
