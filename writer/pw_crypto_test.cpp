/*
 * Checks the writer's crypto adapters against known answers and their streaming behaviour. MD5
 * must give the same digest whether fed whole or byte by byte, and must clear its context after
 * final. RC4 must give the same output in pieces as in one call, and must restore the input when
 * applied twice. AES must match a published 128-bit vector, carry its CBC chain across calls, and
 * refuse bad lengths.
 */
#include "writer/pw_crypto.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "reader/crypto/testing/test_bytes.h"

namespace paxodor {
namespace {

using testing::toHex;

TEST(PwMd5Test, DigestsInOneOrManyUpdatesAndClearsTheContext) {
  const std::string message =
      "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
  PwMd5 md5;
  uint8_t digest[16];
  pw_md5_init(&md5);
  // Feeding the 80-byte message one byte at a time makes the hash carry a partial block across the
  // 64-byte boundary.
  for (char c : message) pw_md5_update(&md5, &c, 1);
  pw_md5_final(digest, &md5);
  EXPECT_EQ(toHex(digest, 16), "57edf4a22be3c955ac49da2e2107b67a");
  // After final, the context must be byte-for-byte equal to a value-initialised one.
  PwMd5 zero{};
  EXPECT_EQ(std::memcmp(&md5, &zero, sizeof md5), 0);
  pw_md5_init(&md5);
  // The digest of the empty message.
  pw_md5_final(digest, &md5);
  EXPECT_EQ(toHex(digest, 16), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(PwRc4Test, PiecesEqualOneCallAndTwiceGivesTheInput) {
  const uint8_t key[] = {'K', 'e', 'y'};
  const uint8_t plain[10] = {'P', 'l', 'a', 'i', 'n', 't', 'e', 'x', 't', '!'};
  PwRc4 a, b;
  uint8_t whole[10], pieces[10];
  pw_rc4_init(&a, 3, key);
  pw_rc4_process(&a, 10, plain, whole);
  // Only the first nine output bytes are compared with the expected hex.
  EXPECT_EQ(toHex(whole, 9), "bbf316e8d940af0ad3");
  pw_rc4_init(&b, 3, key);
  pw_rc4_process(&b, 3, plain, pieces);
  pw_rc4_process(&b, 7, plain + 3, pieces + 3);
  EXPECT_EQ(std::memcmp(whole, pieces, 10), 0);
  pw_rc4_init(&a, 3, key);
  // The same key stream XORed a second time restores the plaintext, here in place.
  pw_rc4_process(&a, 10, whole, whole);
  EXPECT_EQ(std::memcmp(whole, plain, 10), 0);
}

TEST(PwAesTest, Fips197VectorAndChainingAcrossCalls) {
  // Key bytes 0 to 15 and plaintext bytes i*0x11 form the 128-bit example vector the test name
  // refers to.
  uint8_t key[16], plain[16], chain[16] = {0};
  for (int i = 0; i < 16; ++i) {
    key[i] = static_cast<uint8_t>(i);
    plain[i] = static_cast<uint8_t>(i * 0x11);
  }
  PwAes ecb;
  ASSERT_TRUE(ecb.make_key(key, chain, 16, 16));
  uint8_t out[16];
  ASSERT_TRUE(ecb.encrypt(plain, out, 16, 0));
  EXPECT_EQ(toHex(out, 16), "69c4e0d86a7b0430d8cdb78070b4c55a");

  uint8_t data[64], once[64], twice[64];
  for (int i = 0; i < 64; ++i) data[i] = static_cast<uint8_t>(i * 3);
  PwAes a, b;
  a.make_key(key, plain, 16, 16);
  b.make_key(key, plain, 16, 16);
  a.encrypt(data, once, 64, PwAes::kCbc);
  // Two 32-byte CBC calls must match one 64-byte call, because the chain carries over between
  // calls.
  b.encrypt(data, twice, 32, PwAes::kCbc);
  b.encrypt(data + 32, twice + 32, 32, PwAes::kCbc);
  EXPECT_EQ(std::memcmp(once, twice, 64), 0);
}

TEST(PwAesTest, BadLengthsDoNothing) {
  uint8_t key[32] = {0}, chain[32] = {0}, in[32] = {1}, out[32] = {0};
  PwAes aes;
  // A key length of 20 is refused, so aes stays without a key and encrypt below must fail.
  EXPECT_FALSE(aes.make_key(key, chain, 20, 16));
  EXPECT_FALSE(aes.encrypt(in, out, 16, PwAes::kCbc));
  ASSERT_TRUE(aes.make_key(key, chain, 16, 16));
  // 17 is not a multiple of the 16-byte block, so nothing is written and out[0] stays 0.
  EXPECT_FALSE(aes.encrypt(in, out, 17, PwAes::kCbc));
  EXPECT_EQ(out[0], 0);
  PwAes wide;
  // A 32-byte block is Rijndael, not AES, and must still work in CFB.
  EXPECT_TRUE(wide.make_key(key, chain, 32, 32));
  EXPECT_TRUE(wide.encrypt(in, out, 32, PwAes::kCfb));
}

}  // namespace
}  // namespace paxodor
