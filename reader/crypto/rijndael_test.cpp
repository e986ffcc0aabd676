/*
 * Tests the Rijndael class and its field arithmetic. It runs published AES single-block examples
 * in both directions, then checks every key and block length pair against a slow byte-wise
 * reference cipher. It also runs the three chaining modes both as one call and as split calls, and
 * checks the refusals for bad key, block and data lengths. Each test builds its own Rijndael and
 * calls makeKey before encrypting, because without a key the block functions give unspecified
 * bytes.
 */
#include "reader/crypto/rijndael.h"

#include <gtest/gtest.h>

#include <string>

#include "reader/crypto/testing/test_bytes.h"

namespace paxodor {
namespace {

using namespace paxodor::testing;

TEST(Rijndael, FieldMultiplication) {
  // FIPS-197 section 4.2.
  EXPECT_EQ(gfMul(0x57, 0x83), 0xc1);
  EXPECT_EQ(gfMul(0x57, 0x13), 0xfe);
  // The InvMixColumns factors undo the MixColumns matrix (2 3 1 1): row 0 of the
  // product of the two circulant matrices is 1 0 0 0.
  for (int b : {0x01, 0x53, 0xff}) {
    const auto x = static_cast<std::uint8_t>(b);
    // Each term is one entry of inverse row 0 (14 11 13 9) times MixColumns column 0 (2 1 1 3),
    // applied to x. Their XOR gives x back only when those products sum to 1 in the field.
    EXPECT_EQ(gfMul14(gfMul(x, 2)) ^ gfMul11(x) ^ gfMul13(x) ^ gfMul9(gfMul(x, 3)), x);
  }
}

// FIPS-197 appendix C: plaintext 00112233..ff, key 000102..., both directions.
TEST(Rijndael, AesExamplesOfFips197) {
  struct Example {
    int keyLength;
    const char* cipher;
  };
  const Example examples[] = {
      {16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {32, "8ea2b7ca516745bfeafc49904b496089"},
  };
  // Step 0x11 makes byte i equal i * 0x11, so byte 15 is 0xff.
  const Bytes plain = counting(16, 0x11);
  for (const Example& e : examples) {
    Rijndael aes;
    // One 32-byte counting buffer serves all three key lengths. The temporary lives until the end
    // of the full expression, which covers the makeKey call.
    ASSERT_TRUE(aes.makeKey(counting(32).data(), e.keyLength, 16));
    // 16, 24 and 32-byte keys give 10, 12 and 14 rounds.
    EXPECT_EQ(aes.rounds(), 6 + e.keyLength / 4);
    Bytes block(16);
    aes.encryptBlock(plain.data(), block.data());
    EXPECT_EQ(toHex(block), e.cipher);
    aes.decryptBlock(block.data(), block.data());  // in place
    EXPECT_EQ(block, plain);
  }
}

// A plain, byte-wise Rijndael for any block width, written straight from the
// definition, to check the table-driven rounds on the wide blocks.
Bytes referenceEncrypt(const Bytes& key, const Bytes& in) {
  // The S-box comes straight from its definition: the multiplicative inverse in the field, then
  // the affine map.
  std::uint8_t sbox[256];
  for (int x = 0; x < 256; ++x) {
    std::uint8_t inverse = 0;
    // Brute-force search over all y. For x == 0 the loop does not run, so zero keeps inverse 0.
    for (int y = 1; y < 256 && x != 0; ++y) {
      if (gfMul(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)) == 1) {
        inverse = static_cast<std::uint8_t>(y);
      }
    }
    // Bit i of the output is the XOR of inverse bits i, i+4, i+5, i+6 and i+7 (mod 8). Starting
    // from 0x63 supplies the constant, so x = 0 maps to 0x63.
    std::uint8_t s = 0x63;
    for (int bit = 0; bit < 8; ++bit) {
      const int v = (inverse >> bit) ^ (inverse >> ((bit + 4) % 8)) ^ (inverse >> ((bit + 5) % 8)) ^
                    (inverse >> ((bit + 6) % 8)) ^ (inverse >> ((bit + 7) % 8));
      s ^= static_cast<std::uint8_t>((v & 1) << bit);
    }
    sbox[x] = s;
  }
  const int nb = static_cast<int>(in.size()) / 4;
  const int nk = static_cast<int>(key.size()) / 4;
  // The larger of the two widths sets the count: nb = 8 with nk = 4 gives 14 rounds.
  const int rounds = 6 + std::max(nb, nk);
  // Expanded key as bytes, 4 per word.
  Bytes w(key);
  std::uint8_t rcon = 1;
  // The schedule has nb * (rounds + 1) words. For 16-byte key and block that is 4 * 11 = 44 words,
  // or 176 bytes.
  for (int i = nk; i < nb * (rounds + 1); ++i) {
    std::uint8_t t[4] = {w[4 * i - 4], w[4 * i - 3], w[4 * i - 2], w[4 * i - 1]};
    // At each multiple of nk the previous word is rotated, substituted and has rcon added to its
    // first byte. rcon doubles in the field after each use.
    if (i % nk == 0) {
      const std::uint8_t first = t[0];
      t[0] = static_cast<std::uint8_t>(sbox[t[1]] ^ rcon);
      t[1] = sbox[t[2]];
      t[2] = sbox[t[3]];
      t[3] = sbox[first];
      rcon = gfMul(rcon, 2);
    } else if (nk > 6 && i % nk == 4) {
      for (auto& b : t) b = sbox[b];
    }
    for (int k = 0; k < 4; ++k) w.push_back(w[4 * (i - nk) + k] ^ t[k]);
  }
  // Row shifts: 8-column blocks move rows 2 and 3 by 3 and 4, while 4 and 6-column blocks move
  // them by 2 and 3.
  const int shift[4] = {0, 1, nb == 8 ? 3 : 2, nb == 8 ? 4 : 3};
  Bytes s(in);
  auto addKey = [&](int round) {
    for (int i = 0; i < 4 * nb; ++i) s[i] ^= w[4 * nb * round + i];
  };
  addKey(0);
  for (int round = 1; round <= rounds; ++round) {
    for (auto& b : s) b = sbox[b];
    Bytes shifted(s.size());
    for (int c = 0; c < nb; ++c) {
      // The state is column-major, with row r of column c at byte 4 * c + r. Row r takes its byte
      // from column (c + shift[r]) mod nb.
      for (int r = 0; r < 4; ++r) shifted[4 * c + r] = s[4 * ((c + shift[r]) % nb) + r];
    }
    s = shifted;
    // The last round has no MixColumns.
    if (round != rounds) {
      for (int c = 0; c < nb; ++c) {
        std::uint8_t* a = &s[4 * c];
        const std::uint8_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
        a[0] = gfMul(a0, 2) ^ gfMul(a1, 3) ^ a2 ^ a3;
        a[1] = a0 ^ gfMul(a1, 2) ^ gfMul(a2, 3) ^ a3;
        a[2] = a0 ^ a1 ^ gfMul(a2, 2) ^ gfMul(a3, 3);
        a[3] = gfMul(a0, 3) ^ a1 ^ a2 ^ gfMul(a3, 2);
      }
    }
    addKey(round);
  }
  return s;
}

TEST(Rijndael, EveryKeyAndBlockLengthMatchesTheDefinitionAndRoundTrips) {
  for (int keyLength : {16, 24, 32}) {
    for (int blockLength : {16, 24, 32}) {
      SCOPED_TRACE(std::to_string(keyLength) + "-byte key, " + std::to_string(blockLength) +
                   "-byte block");
      const Bytes key = counting(static_cast<std::size_t>(keyLength), 3);
      Rijndael cipher;
      ASSERT_TRUE(cipher.makeKey(key.data(), keyLength, blockLength));
      // For example, a 16-byte key with a 32-byte block gives 6 + 8 = 14 rounds.
      EXPECT_EQ(cipher.rounds(), 6 + std::max(keyLength, blockLength) / 4);
      // Step 0 gives an all-zero plaintext.
      for (std::uint8_t step : {0x00, 0x11, 0x5b}) {
        const Bytes plain = counting(static_cast<std::size_t>(blockLength), step);
        Bytes block(plain.size());
        cipher.encryptBlock(plain.data(), block.data());
        // Comparing hex strings makes gtest print readable bytes on a mismatch.
        EXPECT_EQ(toHex(block), toHex(referenceEncrypt(key, plain)));
        cipher.decryptBlock(block.data(), block.data());
        EXPECT_EQ(block, plain);
      }
    }
  }
}

// NIST SP 800-38A F.1.1, F.2.1 and F.3.13: AES-128, four blocks.
const char* const kSpKey = "2b7e151628aed2a6abf7158809cf4f3c";
const char* const kSpIv = "000102030405060708090a0b0c0d0e0f";
// The blank inside each line only separates blocks, and fromHex skips it.
const char* const kSpPlain =
    "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710";

TEST(Rijndael, ChainingModes) {
  struct Case {
    ChainMode mode;
    const char* cipher;
  };
  const Case cases[] = {
      {ChainMode::kEcb,
       "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
       "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
      {ChainMode::kCbc,
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
       "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
      {ChainMode::kCfb,
       "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
       "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6"},
  };
  Rijndael aes;
  ASSERT_TRUE(aes.makeKey(fromHex(kSpKey).data(), 16, 16));
  const Bytes plain = fromHex(kSpPlain);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    // One call over all four blocks.
    Bytes chain = fromHex(kSpIv);
    Bytes out(plain.size());
    ASSERT_TRUE(aes.encrypt(c.mode, chain.data(), plain.data(), out.data(), out.size()));
    EXPECT_EQ(toHex(out), c.cipher);
    // One block, then three in place: the chaining value carries over.
    chain = fromHex(kSpIv);
    Bytes buffer = plain;
    // After a 16-byte call the chain holds that block's state, so the following 48-byte call
    // continues as if it were one call.
    ASSERT_TRUE(aes.encrypt(c.mode, chain.data(), buffer.data(), buffer.data(), 16));
    ASSERT_TRUE(aes.encrypt(c.mode, chain.data(), buffer.data() + 16, buffer.data() + 16, 48));
    EXPECT_EQ(toHex(buffer), c.cipher);
  }
  // A mode value the callers do not know encrypts every block alone.
  Bytes chain = fromHex(kSpIv);
  Bytes out(16);
  // The expected text is the first 16 bytes of the ECB case above.
  ASSERT_TRUE(aes.encrypt(static_cast<ChainMode>(7), chain.data(), plain.data(), out.data(), 16));
  EXPECT_EQ(toHex(out), "3ad77bb40d7a3660a89ecaf32466ef97");
}

TEST(Rijndael, WideBlockCbcChainsWholeBlocks) {
  Rijndael cipher;
  ASSERT_TRUE(cipher.makeKey(counting(24).data(), 24, 32));
  const Bytes plain = counting(64, 9);
  Bytes chain = counting(32, 5);
  Bytes out(64);
  ASSERT_TRUE(cipher.encrypt(ChainMode::kCbc, chain.data(), plain.data(), out.data(), 64));
  // In CBC the chaining value becomes the last ciphertext block, here the second 32-byte block.
  EXPECT_EQ(Bytes(out.begin() + 32, out.end()), chain);
  // Undo by hand: P = D(C) ^ previous C.
  Bytes previous = counting(32, 5);
  for (int b = 0; b < 2; ++b) {
    Bytes block(out.begin() + 32 * b, out.begin() + 32 * (b + 1));
    Bytes decrypted(32);
    cipher.decryptBlock(block.data(), decrypted.data());
    for (int i = 0; i < 32; ++i) decrypted[i] ^= previous[i];
    EXPECT_EQ(decrypted, Bytes(plain.begin() + 32 * b, plain.begin() + 32 * (b + 1)));
    // The next block XORs with this ciphertext block.
    previous = block;
  }
}

TEST(Rijndael, RefusesBadLengths) {
  const Bytes key = counting(32);
  for (auto [keyLength, blockLength] :
       {std::pair{20, 16}, {16, 20}, {0, 16}, {64, 32}, {-16, 16}}) {
    Rijndael cipher;
    EXPECT_FALSE(cipher.makeKey(key.data(), keyLength, blockLength));
    EXPECT_FALSE(cipher.hasKey());
    // A 32-byte chain fits any block length. out is prefilled with 0xee so that any write would
    // show.
    Bytes chain(32), out(16, 0xee);
    EXPECT_FALSE(cipher.encrypt(ChainMode::kCbc, chain.data(), key.data(), out.data(), 16));
    EXPECT_EQ(out, Bytes(16, 0xee));
  }
  // A good key made bad by a later refused call is gone too.
  Rijndael cipher;
  ASSERT_TRUE(cipher.makeKey(key.data(), 16, 16));
  EXPECT_FALSE(cipher.makeKey(key.data(), 20, 16));
  EXPECT_FALSE(cipher.hasKey());

  // Lengths that are not a non-zero multiple of the block change nothing.
  ASSERT_TRUE(cipher.makeKey(key.data(), 16, 16));
  // For a 16-byte block, 0 is empty, 17 is not a multiple and 15 is short of one block. The
  // 32-byte out holds any write a 17-byte call could make.
  for (std::size_t n : {0, 17, 15}) {
    Bytes chain(16, 1), out(32, 0xee);
    EXPECT_FALSE(cipher.encrypt(ChainMode::kCbc, chain.data(), key.data(), out.data(), n));
    EXPECT_EQ(out, Bytes(32, 0xee));
    EXPECT_EQ(chain, Bytes(16, 1));
  }
}

}  // namespace
}  // namespace paxodor
