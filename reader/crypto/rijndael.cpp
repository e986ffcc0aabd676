/*
 * Implements Rijndael for 16-, 24- and 32-byte keys and blocks, with S-boxes and round tables
 * computed at compile time. makeKey expands the key into encryption round keys and derives
 * decryption keys for the equivalent inverse cipher; encryptBlock and decryptBlock run one block
 * through a shared table-driven round loop, and encrypt chains whole blocks in CBC, CFB or
 * independent per-block mode. makeKey must succeed first: it stores the block length and round
 * count the block calls read, and encrypt returns false without a key.
 */
#include "reader/crypto/rijndael.h"

#include <array>
#include <cstring>

namespace paxodor {

namespace {

using ByteTable = std::array<std::uint8_t, 256>;
using WordTable = std::array<std::uint32_t, 256>;

// The S-box: the multiplicative inverse in GF(2^8) followed by the affine map.
constexpr ByteTable makeSbox() {
  // Powers and logarithms of the generator 3 give the inverses.
  std::uint8_t power[256] = {};
  // The loop visits the 255 nonzero elements as successive powers of 3, so logarithm is the
  // inverse of power.
  std::uint8_t logarithm[256] = {};
  std::uint8_t p = 1;
  for (int i = 0; i < 255; ++i) {
    power[i] = p;
    logarithm[p] = static_cast<std::uint8_t>(i);
    p = gfMul(p, 3);
  }
  ByteTable box = {};
  for (int x = 0; x < 256; ++x) {
    // The inverse of 3^i is 3^(255-i); the % 255 sends x = 1 (logarithm 0) to power[0] = 1 instead
    // of past the filled entries. Zero has no inverse and maps to 0.
    const std::uint8_t inverse = x == 0 ? 0 : power[(255 - logarithm[x]) % 255];
    std::uint8_t s = inverse;
    std::uint8_t r = inverse;
    // The byte XORed with four of its one-bit left rotations forms the affine map; the final XOR
    // adds its constant.
    for (int k = 0; k < 4; ++k) {
      r = static_cast<std::uint8_t>((r << 1) | (r >> 7));
      s ^= r;
    }
    box[x] = static_cast<std::uint8_t>(s ^ 0x63);
  }
  return box;
}

constexpr ByteTable kSbox = makeSbox();

constexpr ByteTable makeInverseSbox() {
  ByteTable inverse = {};
  // The S-box is a permutation, so every entry of the inverse table is written exactly once.
  for (int x = 0; x < 256; ++x) inverse[kSbox[x]] = static_cast<std::uint8_t>(x);
  return inverse;
}

constexpr ByteTable kInverseSbox = makeInverseSbox();

// b0 lands in the top byte: a word holds one column with row 0 as its most significant byte.
constexpr std::uint32_t word(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  return (static_cast<std::uint32_t>(b0) << 24) | (static_cast<std::uint32_t>(b1) << 16) |
         (static_cast<std::uint32_t>(b2) << 8) | b3;
}

constexpr std::uint32_t rotr8(std::uint32_t v, int bytes) {
  return bytes == 0 ? v : (v >> (8 * bytes)) | (v << (32 - 8 * bytes));
}

// Round tables: SubBytes and MixColumns for one byte of row r, rotated into place.
constexpr std::array<WordTable, 4> makeEncryptTables() {
  std::array<WordTable, 4> t = {};
  for (int x = 0; x < 256; ++x) {
    const std::uint8_t s = kSbox[x];
    // A row-0 byte contributes the column (2s, s, s, 3s) to MixColumns; rotating right by r bytes
    // gives the contribution of the same byte in row r.
    const std::uint32_t w = word(gfMul(s, 2), s, s, gfMul(s, 3));
    for (int r = 0; r < 4; ++r) t[r][x] = rotr8(w, r);
  }
  return t;
}

// InvSubBytes and InvMixColumns for one byte of row r.
constexpr std::array<WordTable, 4> makeDecryptTables() {
  std::array<WordTable, 4> t = {};
  for (int x = 0; x < 256; ++x) {
    const std::uint8_t s = kInverseSbox[x];
    // The same construction with the InvMixColumns column (14s, 9s, 13s, 11s), after the inverse
    // S-box.
    const std::uint32_t w = word(gfMul14(s), gfMul9(s), gfMul13(s), gfMul11(s));
    for (int r = 0; r < 4; ++r) t[r][x] = rotr8(w, r);
  }
  return t;
}

constexpr std::array<WordTable, 4> kTe = makeEncryptTables();
constexpr std::array<WordTable, 4> kTd = makeDecryptTables();

constexpr std::uint8_t byteOf(std::uint32_t w, int row) {
  return static_cast<std::uint8_t>(w >> (24 - 8 * row));
}

std::uint32_t subWord(std::uint32_t w) {
  return word(kSbox[byteOf(w, 0)], kSbox[byteOf(w, 1)], kSbox[byteOf(w, 2)], kSbox[byteOf(w, 3)]);
}

// InvMixColumns of one round-key column: the decryption tables hold InvSubBytes
// followed by InvMixColumns, so SubBytes first cancels their first step.
std::uint32_t invMixColumn(std::uint32_t w) {
  // Because kInverseSbox undoes kSbox, kTd[r][kSbox[b]] is just InvMixColumns of b in row r.
  return kTd[0][kSbox[byteOf(w, 0)]] ^ kTd[1][kSbox[byteOf(w, 1)]] ^ kTd[2][kSbox[byteOf(w, 2)]] ^
         kTd[3][kSbox[byteOf(w, 3)]];
}

// Row shift offsets of rows 1..3 for a block of Nb columns.
template <int Nb>
constexpr int kShift[4] = {0, 1, Nb == 8 ? 3 : 2, Nb == 8 ? 4 : 3};

// For output column j, the input column that row r comes from: ShiftRows takes from the
// right, InvShiftRows from the left.
template <int Nb, bool forward>
constexpr std::array<std::array<int, Nb>, 4> makeSourceColumns() {
  std::array<std::array<int, Nb>, 4> columns = {};
  for (int r = 0; r < 4; ++r) {
    for (int j = 0; j < Nb; ++j) {
      // Using Nb - shift in the inverse direction keeps the index non-negative: with Nb = 4, row 1
      // of the inverse reads column (j + 3) % 4.
      columns[r][j] = (j + (forward ? kShift<Nb>[r] : Nb - kShift<Nb>[r])) % Nb;
    }
  }
  return columns;
}

template <int Nb>
void loadBlock(const std::uint8_t* in, const std::uint32_t* roundKey, std::uint32_t* s) {
  for (int j = 0; j < Nb; ++j) {
    // The first round key is XORed in while loading, which is the initial AddRoundKey.
    s[j] = word(in[4 * j], in[4 * j + 1], in[4 * j + 2], in[4 * j + 3]) ^ roundKey[j];
  }
}

template <int Nb>
void storeBlock(const std::uint32_t* s, std::uint8_t* out) {
  for (int j = 0; j < Nb; ++j) {
    // Bytes go out column by column, row 0 first, mirroring loadBlock.
    for (int r = 0; r < 4; ++r) out[4 * j + r] = byteOf(s[j], r);
  }
}

// One cipher pass. `forward` selects ShiftRows (columns taken from the right) or
// InvShiftRows (from the left); the tables and the final S-box select the direction.
template <int Nb, bool forward>
void cipherBlock(const std::uint32_t* keys, int rounds, const std::uint8_t* in, std::uint8_t* out) {
  const std::array<WordTable, 4>& table = forward ? kTe : kTd;
  const ByteTable& box = forward ? kSbox : kInverseSbox;
  // The source columns are computed once, at compile time, for each width and direction.
  static constexpr auto kColumn = makeSourceColumns<Nb, forward>();
  std::uint32_t s[Nb];
  std::uint32_t t[Nb];
  loadBlock<Nb>(in, keys, s);
  // Rounds 1..rounds-1 use the combined tables; the last round has no MixColumns, so it uses the
  // plain S-box below.
  for (int round = 1; round < rounds; ++round) {
    const std::uint32_t* roundKey = keys + round * Nb;
#pragma GCC unroll 8
    for (int j = 0; j < Nb; ++j) {
      t[j] = table[0][byteOf(s[j], 0)] ^ table[1][byteOf(s[kColumn[1][j]], 1)] ^
             table[2][byteOf(s[kColumn[2][j]], 2)] ^ table[3][byteOf(s[kColumn[3][j]], 3)] ^
             roundKey[j];
    }
    // t collects the whole new state first, because every output column reads several columns of
    // s.
    std::memcpy(s, t, sizeof s);
  }
  const std::uint32_t* lastKey = keys + rounds * Nb;
  for (int j = 0; j < Nb; ++j) {
    t[j] = word(box[byteOf(s[j], 0)], box[byteOf(s[kColumn[1][j]], 1)],
                box[byteOf(s[kColumn[2][j]], 2)], box[byteOf(s[kColumn[3][j]], 3)]) ^
           lastKey[j];
  }
  storeBlock<Nb>(t, out);
}

template <bool forward>
void cipherBlockAnyWidth(int blockLength, const std::uint32_t* keys, int rounds,
                         const std::uint8_t* in, std::uint8_t* out) {
  // Any length other than 16 or 24 runs as 32; makeKey admits only those three values.
  switch (blockLength) {
    case 16:
      cipherBlock<4, forward>(keys, rounds, in, out);
      break;
    case 24:
      cipherBlock<6, forward>(keys, rounds, in, out);
      break;
    default:
      cipherBlock<8, forward>(keys, rounds, in, out);
      break;
  }
}

bool validLength(int length) { return length == 16 || length == 24 || length == 32; }

}  // namespace

bool Rijndael::makeKey(const std::uint8_t* key, int keyLength, int blockLength) {
  hasKey_ = false;
  // hasKey_ is cleared first, so a failed call leaves the object refusing to encrypt even if it
  // held a key before.
  if (key == nullptr || !validLength(keyLength) || !validLength(blockLength)) return false;
  const int nk = keyLength / 4;
  const int nb = blockLength / 4;
  // The round count is 6 plus the larger word count: a 16-byte key and block give 10, a 32-byte
  // key with 16-byte blocks gives 14.
  const int rounds = 6 + (nk > nb ? nk : nb);
  // One round key of nb words per round plus the initial one: 4 * 11 = 44 words for a 16-byte key
  // and block, 4 * 15 = 60 for a 32-byte key.
  const int total = nb * (rounds + 1);

  for (int i = 0; i < nk; ++i) {
    encryptKeys_[i] = word(key[4 * i], key[4 * i + 1], key[4 * i + 2], key[4 * i + 3]);
  }
  std::uint8_t roundConstant = 1;
  for (int i = nk; i < total; ++i) {
    std::uint32_t temp = encryptKeys_[i - 1];
    // Every nk-th word is rotated one byte left, substituted and XORed with the round constant,
    // which is doubled in GF(2^8) after each use.
    if (i % nk == 0) {
      temp =
          subWord((temp << 8) | (temp >> 24)) ^ (static_cast<std::uint32_t>(roundConstant) << 24);
      roundConstant = gfMul(roundConstant, 2);
    } else if (nk > 6 && i % nk == 4) {
      temp = subWord(temp);
    }
    encryptKeys_[i] = encryptKeys_[i - nk] ^ temp;
  }

  // Equivalent inverse cipher: the rounds in reverse order, InvMixColumns applied to
  // every round key but the first and the last.
  for (int round = 0; round <= rounds; ++round) {
    const std::uint32_t* from = encryptKeys_ + (rounds - round) * nb;
    std::uint32_t* to = decryptKeys_ + round * nb;
    for (int j = 0; j < nb; ++j) {
      // The decryption tables apply InvMixColumns before the round key is added, so the middle
      // round keys get InvMixColumns too for the XOR to land in the same place; the first and last
      // keys stay unmixed.
      to[j] = (round == 0 || round == rounds) ? from[j] : invMixColumn(from[j]);
    }
  }

  keyLength_ = keyLength;
  blockLength_ = blockLength;
  rounds_ = rounds;
  hasKey_ = true;
  return true;
}

void Rijndael::encryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
  // Uses the block length and round count stored by the last successful makeKey.
  cipherBlockAnyWidth<true>(blockLength_, encryptKeys_, rounds_, in, out);
}

void Rijndael::decryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
  cipherBlockAnyWidth<false>(blockLength_, decryptKeys_, rounds_, in, out);
}

bool Rijndael::encrypt(ChainMode mode, std::uint8_t* chain, const std::uint8_t* in,
                       std::uint8_t* out, std::size_t n) const {
  const std::size_t block = static_cast<std::size_t>(blockLength_);
  // Only whole blocks are accepted: no key, zero bytes or a partial block returns false with
  // nothing written.
  if (!hasKey_ || n == 0 || n % block != 0) return false;
  std::uint8_t work[kMaxBlockLength];
  for (std::size_t done = 0; done < n; done += block) {
    const std::uint8_t* from = in + done;
    std::uint8_t* to = out + done;
    switch (mode) {
      case ChainMode::kCbc:
        // CBC: the plain text XOR chain is encrypted, and the cipher text becomes the next chain
        // value, so chain holds the last cipher block on return.
        for (std::size_t i = 0; i < block; ++i) work[i] = chain[i] ^ from[i];
        encryptBlock(work, to);
        std::memcpy(chain, to, block);
        break;
      case ChainMode::kCfb:
        // CFB: the chain value is encrypted and XORed onto the plain text, and that cipher text
        // feeds back as the next chain value.
        encryptBlock(chain, work);
        for (std::size_t i = 0; i < block; ++i) to[i] = work[i] ^ from[i];
        std::memcpy(chain, to, block);
        break;
      default:
        // Any other mode encrypts each block on its own and leaves chain untouched.
        encryptBlock(from, to);
        break;
    }
  }
  return true;
}

}  // namespace paxodor
