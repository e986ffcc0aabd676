#pragma once

#include <cstddef>
#include <cstdint>

namespace paxodor {

// Multiplication in GF(2^8) modulo the AES polynomial x^8 + x^4 + x^3 + x + 1.
constexpr std::uint8_t gfMul(std::uint8_t a, std::uint8_t b) {
  std::uint8_t product = 0;
  while (b != 0) {
    if (b & 1) product ^= a;
    a = static_cast<std::uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1b : 0));
    b >>= 1;
  }
  return product;
}
// The factors of InvMixColumns.
constexpr std::uint8_t gfMul9(std::uint8_t b) { return gfMul(b, 9); }
constexpr std::uint8_t gfMul11(std::uint8_t b) { return gfMul(b, 11); }
constexpr std::uint8_t gfMul13(std::uint8_t b) { return gfMul(b, 13); }
constexpr std::uint8_t gfMul14(std::uint8_t b) { return gfMul(b, 14); }

// How successive blocks are chained. The values are those the writer's callers pass.
enum class ChainMode : int {
  kEcb = 0,  // every block alone
  kCbc = 1,  // out = E(chain ^ in), chain = out
  kCfb = 2,  // out = E(chain) ^ in, chain = out
};

// The Rijndael block cipher with key and block lengths of 16, 24 or 32 bytes; with
// 16-byte blocks it is AES. Holds the encryption round keys and, for the equivalent
// inverse cipher, the decryption round keys.
class Rijndael {
 public:
  static constexpr int kMaxBlockLength = 32;
  static constexpr int kMaxRounds = 14;

  // Builds both key schedules. Key length and block length must each be 16, 24 or 32;
  // any other value leaves the object without a key and answers false.
  bool makeKey(const std::uint8_t* key, int keyLength, int blockLength);
  bool hasKey() const { return hasKey_; }
  int keyLength() const { return keyLength_; }
  int blockLength() const { return blockLength_; }
  int rounds() const { return rounds_; }

  // One block of blockLength() bytes; `in` and `out` may be the same. Without a key
  // the output is unspecified (but defined) bytes.
  void encryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
  void decryptBlock(const std::uint8_t* in, std::uint8_t* out) const;

  // Encrypts n bytes in the given mode with the blockLength()-byte chaining value
  // `chain`, which carries over to the next call. `in` and `out` may be the same
  // buffer. Does nothing and answers false without a key or when n is not a non-zero
  // multiple of the block length.
  bool encrypt(ChainMode mode, std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out,
               std::size_t n) const;

 private:
  static constexpr int kMaxWords = (kMaxRounds + 1) * (kMaxBlockLength / 4);

  std::uint32_t encryptKeys_[kMaxWords] = {};
  std::uint32_t decryptKeys_[kMaxWords] = {};
  int keyLength_ = 0;
  int blockLength_ = 0;
  int rounds_ = 0;
  bool hasKey_ = false;
};

}  // namespace paxodor
