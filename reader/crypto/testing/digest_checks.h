#pragma once

// Checks every one-call digest function of this folder must pass, MD5 and SHA-256 alike.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "reader/crypto/testing/test_bytes.h"

namespace paxodor::testing {

// digest(message, length, out) writes an N-byte digest.
using DigestFunction = void (*)(const std::uint8_t*, std::int64_t, std::uint8_t*);

// The digest written over its own input is the one written into a separate buffer.
template <std::size_t N>
void expectDigestWrittenOverItsInput(DigestFunction digest,
                                     std::initializer_list<std::size_t> lengths,
                                     std::uint8_t step) {
  for (std::size_t n : lengths) {
    Bytes buffer = counting(std::max<std::size_t>(n, N), step);
    std::uint8_t separate[N];
    digest(buffer.data(), static_cast<std::int64_t>(n), separate);
    digest(buffer.data(), static_cast<std::int64_t>(n), buffer.data());
    EXPECT_EQ(toHex(buffer.data(), N), toHex(separate, N)) << n;
  }
}

// A negative length leaves the output as it was (filled with `fill`).
template <std::size_t N>
void expectNegativeLengthLeavesTheOutputAlone(DigestFunction digest, std::int64_t length,
                                              std::uint8_t fill) {
  std::uint8_t out[N];
  std::memset(out, fill, sizeof out);
  digest(reinterpret_cast<const std::uint8_t*>("abc"), length, out);
  EXPECT_EQ(toHex(out, N), toHex(Bytes(N, fill))) << length;
}

}  // namespace paxodor::testing
