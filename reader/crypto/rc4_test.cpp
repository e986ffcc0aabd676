/*
 * Checks RC4 against published cipher texts and keystreams, that applying it twice restores the
 * input, that splitting a stream or working in place matches a single call, and what an empty key
 * does.
 */
#include "reader/crypto/rc4.h"

#include <gtest/gtest.h>

#include <string>

#include "reader/crypto/testing/test_bytes.h"

namespace paxodor {
namespace {

using namespace paxodor::testing;

// Each call builds a fresh state with x = y = 0, so every result starts at the beginning of the
// keystream.
Bytes transform(const Bytes& key, const Bytes& input) {
  std::uint8_t state[256];
  rc4Init(key.data(), static_cast<int>(key.size()), state);
  std::uint8_t x = 0, y = 0;
  Bytes out(input.size());
  rc4Process(state, x, y, input.data(), out.data(), input.size());
  return out;
}

TEST(Rc4, PublishedVectors) {
  struct Vector {
    Bytes key;
    Bytes plain;
    const char* cipher;
  };
  const Vector vectors[] = {
      {fromText("Key"), fromText("Plaintext"), "bbf316e8d940af0ad3"},
      {fromText("Wiki"), fromText("pedia"), "1021bf0420"},
      {fromText("Secret"), fromText("Attack at dawn"), "4543cb48deea40ac797757fb1333"},
      // Keystream (zero plaintext) of a 40-bit and a 128-bit key.
      {fromHex("0102030405"), Bytes(16), "b2396305f03dc027ccc3524a0a1118a8"},
      {fromHex("0102030405060708090a0b0c0d0e0f10"), Bytes(16), "9ac7cc9a609d1ef7b2932899cde41b97"},
  };
  for (const Vector& v : vectors) {
    EXPECT_EQ(toHex(transform(v.key, v.plain)), v.cipher);
  }
}

TEST(Rc4, TwiceGivesTheInputBack) {
  const Bytes key = fromHex("00ff10ef20df30cf40bf");
  const Bytes input = testing::counting(300, 37);
  // XOR with the same keystream cancels, so the second pass gives back the 300 input bytes.
  EXPECT_EQ(transform(key, transform(key, input)), input);
}

TEST(Rc4, PiecesEqualOneCallAndInPlaceWorks) {
  const Bytes key = fromText("piecewise");
  const Bytes input = fromText("0123456789");
  const Bytes whole = transform(key, input);

  std::uint8_t state[256];
  rc4Init(key.data(), static_cast<int>(key.size()), state);
  std::uint8_t x = 0, y = 0;
  Bytes buffer = input;  // transformed in place, 3 bytes then 7
  rc4Process(state, x, y, buffer.data(), buffer.data(), 3);
  // The second call continues from the permutation, x and y the first call left, so its 7 bytes
  // get keystream positions 3..9.
  rc4Process(state, x, y, buffer.data() + 3, buffer.data() + 3, 7);
  EXPECT_EQ(buffer, whole);

  // The byte-at-a-time generator is the same keystream.
  rc4Init(key.data(), static_cast<int>(key.size()), state);
  // Rerunning the key schedule is not enough on its own; x and y must also return to 0 for the
  // keystream to restart.
  x = y = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    EXPECT_EQ(rc4NextByte(state, x, y, input[i]), whole[i]) << i;
  }
}

TEST(Rc4, EmptyKeyLeavesTheIdentityPermutation) {
  std::uint8_t state[256];
  // A null key works here because rc4Init returns before reading the key when the length is not
  // positive.
  rc4Init(nullptr, 0, state);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(state[i], i);
  // A negative length also stops after the identity fill.
  rc4Init(nullptr, -4, state);
  EXPECT_EQ(state[200], 200);
}

}  // namespace
}  // namespace paxodor
