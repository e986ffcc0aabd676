/*
 * Checks the block-at-a-time CBC decryption four ways: single blocks with a zero chaining value,
 * four chained blocks where the state carries the previous cipher text from call to call, padding
 * removal on a last block, and a call whose input is the state's own chaining buffer. Each test
 * reads the result the way an owner would, as buf[bufIdx..15].
 */
#include "reader/crypto/aes_decrypt.h"

#include <gtest/gtest.h>

#include <cstring>

#include "reader/crypto/testing/test_bytes.h"

namespace paxodor {
namespace {

using namespace paxodor::testing;

// What the state delivers after one block: buf[bufIdx..15].
Bytes delivered(const AesDecryptState& state) {
  // bufIdx is 0 after an ordinary block and n after a last block, so the range holds 16 - n bytes;
  // with bufIdx at 16 it is empty.
  return Bytes(state.buf + state.bufIdx, state.buf + 16);
}

// FIPS-197 C.1 and C.3 inverted, with an all-zero chaining value.
TEST(AesDecrypt, Fips197Examples) {
  // One 32-byte key serves both halves: aesExpandKey passes a length of 16 to makeKey, so it reads
  // only the first 16 bytes.
  const Bytes key = counting(32);
  AesDecryptState aes128;
  aesExpandKey(aes128, key.data());
  aesDecryptBlock(aes128, fromHex("69c4e0d86a7b0430d8cdb78070b4c55a").data(), false);
  // A block without `last` always resets bufIdx to 0, so all 16 bytes are delivered.
  EXPECT_EQ(aes128.bufIdx, 0);
  EXPECT_EQ(toHex(delivered(aes128)), "00112233445566778899aabbccddeeff");

  AesDecryptState aes256;
  aes256ExpandKey(aes256, key.data());
  aes256DecryptBlock(aes256, fromHex("8ea2b7ca516745bfeafc49904b496089").data(), false);
  EXPECT_EQ(toHex(delivered(aes256)), "00112233445566778899aabbccddeeff");
  // After the call the chaining value holds the cipher text just consumed, ready for the next
  // block.
  EXPECT_EQ(toHex(aes256.cbc, 16), "8ea2b7ca516745bfeafc49904b496089");
}

// NIST SP 800-38A F.2.2 and F.2.6: four CBC blocks decrypted one call at a time, the
// chaining value carried by the state.
TEST(AesDecrypt, CbcAcrossCalls) {
  const char* const plain =
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
  struct Case {
    const char* key;
    const char* cipher;
  };
  const Case cases[] = {
      {"2b7e151628aed2a6abf7158809cf4f3c",
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
       "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
      {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
       "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
  };
  for (const Case& c : cases) {
    const Bytes key = fromHex(c.key);
    AesDecryptState state;
    if (key.size() == 16) {
      aesExpandKey(state, key.data());
    } else {
      aes256ExpandKey(state, key.data());
    }
    // cbc starts zeroed in a new state, so the initialisation vector must be copied in before the
    // first block.
    std::memcpy(state.cbc, fromHex("000102030405060708090a0b0c0d0e0f").data(), 16);
    const Bytes cipher = fromHex(c.cipher);
    std::string out;
    // Every block passes false, so all 64 bytes are kept; these vectors carry no padding.
    for (int b = 0; b < 4; ++b) {
      if (key.size() == 16) {
        aesDecryptBlock(state, cipher.data() + 16 * b, false);
      } else {
        aes256DecryptBlock(state, cipher.data() + 16 * b, false);
      }
      out += toHex(delivered(state));
    }
    EXPECT_EQ(out, plain) << c.key;
  }
}

// The last block's final byte n says how many bytes of padding to drop; a value
// outside 1..16 drops the whole block.
TEST(AesDecrypt, PaddingOfTheLastBlock) {
  struct Case {
    std::uint8_t lastByte;
    int kept;
  };
  // Each pair is a last byte and the number of bytes that survive: 5 keeps 16 - 5 = 11, while 0,
  // 17 and 0xff fall outside 1..16, count as 16 and keep nothing.
  const Case cases[] = {{1, 15}, {5, 11}, {15, 1}, {16, 0}, {0, 0}, {17, 0}, {0xff, 0}};
  const Bytes key = counting(16, 7);
  Rijndael encryptor;
  ASSERT_TRUE(encryptor.makeKey(key.data(), 16, 16));
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.lastByte});
    Bytes plain = counting(16, 0x21);
    // Only the final byte matters to the padding rule; the other 15 bytes stay as the counting
    // pattern left them.
    plain[15] = c.lastByte;
    Bytes chain = counting(16, 3), cipher(16);
    // encrypt overwrites chain in place, which is why the decrypting state gets a fresh copy of
    // the same starting value below.
    ASSERT_TRUE(encryptor.encrypt(ChainMode::kCbc, chain.data(), plain.data(), cipher.data(), 16));

    AesDecryptState state;
    aesExpandKey(state, key.data());
    std::memcpy(state.cbc, counting(16, 3).data(), 16);
    aesDecryptBlock(state, cipher.data(), true);
    EXPECT_EQ(16 - state.bufIdx, c.kept);
    // After the memmove the surviving bytes sit at the end of buf, yet they must equal the first
    // `kept` plain-text bytes.
    EXPECT_EQ(delivered(state), Bytes(plain.begin(), plain.begin() + c.kept));
  }
}

TEST(AesDecrypt, InputMayBeTheStatesOwnChainingValue) {
  const Bytes key = counting(32, 5);
  AesDecryptState a, b;
  aes256ExpandKey(a, key.data());
  aes256ExpandKey(b, key.data());
  const Bytes block = fromHex("00112233445566778899aabbccddeeff");
  std::memcpy(a.cbc, block.data(), 16);
  std::memcpy(b.cbc, block.data(), 16);
  aes256DecryptBlock(a, block.data(), false);
  // b decrypts straight out of its own cbc buffer; decryptCbcBlock copies the input before it
  // overwrites cbc, so both states must agree and end with the block as their chaining value.
  aes256DecryptBlock(b, b.cbc, false);
  EXPECT_EQ(delivered(a), delivered(b));
  EXPECT_EQ(toHex(b.cbc, 16), toHex(block));
}

}  // namespace
}  // namespace paxodor
