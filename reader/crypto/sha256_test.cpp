#include "reader/crypto/sha256.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <string>

#include "reader/crypto/testing/digest_checks.h"
#include "reader/crypto/testing/test_bytes.h"

namespace paxodor {
namespace {

using namespace paxodor::testing;

std::string digestOf(const Bytes& message) {
  std::uint8_t digest[32];
  sha256Digest(message.data(), static_cast<std::int64_t>(message.size()), digest);
  return toHex(digest, 32);
}

TEST(Sha256, PublishedVectors) {
  struct Vector {
    std::string message;
    const char* digest;
  };
  // FIPS 180-2 appendix B, and the empty message.
  const Vector vectors[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Vector& v : vectors) {
    EXPECT_EQ(digestOf(fromText(v.message)), v.digest) << v.message.substr(0, 20);
  }
}

TEST(Sha256, BlockFunctionFoldsOnePaddedBlock) {
  // "abc" padded by hand into one block, folded into the initial hash values.
  std::uint8_t block[64] = {'a', 'b', 'c', 0x80};
  block[63] = 24;
  std::uint32_t hash[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                           0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  sha256Block(block, hash);
  EXPECT_EQ(hash[0], 0xba7816bfu);
  EXPECT_EQ(hash[7], 0xf20015adu);
}

TEST(Sha256, DigestWrittenOverItsInput) {
  testing::expectDigestWrittenOverItsInput<32>(sha256Digest, {0, 32, 40, 64, 119}, 13);
}

TEST(Sha256, NegativeLengthLeavesTheOutputAlone) {
  testing::expectNegativeLengthLeavesTheOutputAlone<32>(sha256Digest, -3, 0x5a);
}

// At 512 MiB the bit count no longer fits 32 bits. The zero pages of an anonymous
// mapping cost no memory; the expected value is from an independent SHA-256.
TEST(Sha256, MessagesOfHalfAGigabyteAndMore) {
  const std::size_t total = (std::size_t{1} << 29) + 3;
  void* zeros = mmap(nullptr, total, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(zeros, MAP_FAILED);
  std::uint8_t digest[32];
  sha256Digest(static_cast<const std::uint8_t*>(zeros), static_cast<std::int64_t>(total), digest);
  munmap(zeros, total);
  EXPECT_EQ(toHex(digest, 32), "403a955183d83bd37bd31dde74eb3b713fcf99b6ba1a87fa91aa5befe4f51280");
}

}  // namespace
}  // namespace paxodor
