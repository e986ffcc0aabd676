/*
 * Tests MD5 against the published vectors, both in one call and fed in pieces of several sizes,
 * then checks a digest written over its input, a negative length, the clearing done by final, and
 * a message long enough that the bit count passes 2^32.
 */
#include "reader/crypto/md5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "reader/crypto/testing/digest_checks.h"
#include "reader/crypto/testing/test_bytes.h"

namespace paxodor {
namespace {

using namespace paxodor::testing;

struct Vector {
  std::string message;
  const char* digest;
};

// RFC 1321, appendix A.5.
const Vector kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890"
     "123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
    {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
};

// Feeds the message in pieces of `piece` bytes, the last one possibly shorter; an empty message
// makes no update call, so final alone must yield the empty-message digest.
std::string incremental(const Bytes& message, std::size_t piece) {
  Md5 context;
  context.init();
  for (std::size_t at = 0; at < message.size(); at += piece) {
    context.update(message.data() + at, std::min(piece, message.size() - at));
  }
  std::uint8_t digest[16];
  context.final(digest);
  return toHex(digest, 16);
}

TEST(Md5, PublishedVectorsInOneCallAndInPieces) {
  for (const Vector& v : kRfc1321) {
    SCOPED_TRACE(v.message.substr(0, 20));
    const Bytes message = fromText(v.message);
    std::uint8_t digest[16];
    md5Digest(message.data(), static_cast<std::int64_t>(message.size()), digest);
    EXPECT_EQ(toHex(digest, 16), v.digest);
    // Pieces that straddle the 64-byte blocks in every way.
    for (std::size_t piece : {1, 3, 55, 63, 64, 65, 1000}) {
      // One-byte pieces are skipped only for the million-byte vector, to keep the test quick;
      // every other message and piece size runs.
      if (piece > 1 || message.size() < 5000) {
        EXPECT_EQ(incremental(message, piece), v.digest) << "piece " << piece;
      }
    }
  }
}

TEST(Md5, DigestWrittenOverItsInput) {
  testing::expectDigestWrittenOverItsInput<16>(md5Digest, {0, 16, 20, 64, 100}, 7);
}

TEST(Md5, NegativeLengthLeavesTheOutputAlone) {
  testing::expectNegativeLengthLeavesTheOutputAlone<16>(md5Digest, -1, 0xa5);
}

TEST(Md5, FinalClearsTheContext) {
  Md5 context;
  context.init();
  context.update(reinterpret_cast<const std::uint8_t*>("abc"), 3);
  std::uint8_t digest[16];
  context.final(digest);
  const Md5 zero{};
  // Compared byte by byte against a value-initialised context, so every field, state and buffer
  // included, must be zero.
  EXPECT_EQ(std::memcmp(&context, &zero, sizeof context), 0);

  // Without init() the cleared context is not the MD5 starting state.
  context.update(reinterpret_cast<const std::uint8_t*>("abc"), 3);
  context.final(digest);
  // Starting from zeros instead of the starting constants, the same input gives a different
  // digest, which shows the cleared context needs init.
  EXPECT_NE(toHex(digest, 16), "900150983cd24fb0d6963f7d28e17f72");
}

// The bit count reaches 2^32 at 512 MiB: a 32-bit count would wrap and give a wrong
// digest there. The expected value is from an independent MD5 over the same zeros.
TEST(Md5, MessagesOfHalfAGigabyteAndMore) {
  // 2^29 + 3 bytes is 2^32 + 24 bits, so the count passes 2^32, and the total is not a multiple of
  // 64.
  const std::size_t total = (std::size_t{1} << 29) + 3;
  const Bytes zeros(std::size_t{1} << 20);
  Md5 context;
  context.init();
  for (std::size_t done = 0; done < total;) {
    // Pieces of 1 MiB each, with a 3-byte last piece.
    const std::size_t piece = std::min(zeros.size(), total - done);
    context.update(zeros.data(), piece);
    done += piece;
  }
  std::uint8_t digest[16];
  context.final(digest);
  EXPECT_EQ(toHex(digest, 16), "f477dd2300ffb741b990c4eac208d915");
}

}  // namespace
}  // namespace paxodor
