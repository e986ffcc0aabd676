/*
 * Computes MD5 digests: a context buffers input into 64-byte blocks and feeds each full block to
 * the round transform, and final pads the tail with 0x80, zeros and the 64-bit little-endian bit
 * count before writing the four state words as 16 little-endian bytes. Calls must run in the order
 * init, any number of updates, then final; final wipes the context, so reuse needs init again.
 * md5Digest wraps that sequence for a single buffer.
 */
#include "reader/crypto/md5.h"

#include <cstring>

namespace paxodor {

namespace {

// The shift is 4..21 at every call here, so neither shift reaches 32.
constexpr std::uint32_t rotl(std::uint32_t v, int s) { return (v << s) | (v >> (32 - s)); }

constexpr std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  return (x & y) | (~x & z);
}
constexpr std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  return (x & z) | (y & ~z);
}
constexpr std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
constexpr std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  return y ^ (x | ~z);
}

// One MD5 operation, with the round function chosen at compile time, message word x, additive
// constant t and rotation s; callers rotate which of the four variables plays a.
template <std::uint32_t (*Fn)(std::uint32_t, std::uint32_t, std::uint32_t)>
inline void step(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                 std::uint32_t x, int s, std::uint32_t t) {
  a = b + rotl(a + Fn(b, c, d) + x + t, s);
}

// Each word goes out low byte first, the little-endian order of the MD5 output.
void encodeWords(const std::uint32_t* words, int count, std::uint8_t* out) {
  for (int i = 0; i < count; ++i) {
    out[4 * i] = static_cast<std::uint8_t>(words[i]);
    out[4 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
    out[4 * i + 2] = static_cast<std::uint8_t>(words[i] >> 16);
    out[4 * i + 3] = static_cast<std::uint8_t>(words[i] >> 24);
  }
}

}  // namespace

void md5Transform(std::uint32_t state[4], const std::uint8_t* block) {
  std::uint32_t x[16];
  for (int i = 0; i < 16; ++i) {
    // Message words are read little-endian: the bytes 01 02 03 04 become 0x04030201.
    x[i] = static_cast<std::uint32_t>(block[4 * i]) |
           (static_cast<std::uint32_t>(block[4 * i + 1]) << 8) |
           (static_cast<std::uint32_t>(block[4 * i + 2]) << 16) |
           (static_cast<std::uint32_t>(block[4 * i + 3]) << 24);
  }
  // The rounds work on copies; adding them back into state afterwards chains this block onto all
  // earlier ones.
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

  step<F>(a, b, c, d, x[0], 7, 0xd76aa478);
  step<F>(d, a, b, c, x[1], 12, 0xe8c7b756);
  step<F>(c, d, a, b, x[2], 17, 0x242070db);
  step<F>(b, c, d, a, x[3], 22, 0xc1bdceee);
  step<F>(a, b, c, d, x[4], 7, 0xf57c0faf);
  step<F>(d, a, b, c, x[5], 12, 0x4787c62a);
  step<F>(c, d, a, b, x[6], 17, 0xa8304613);
  step<F>(b, c, d, a, x[7], 22, 0xfd469501);
  step<F>(a, b, c, d, x[8], 7, 0x698098d8);
  step<F>(d, a, b, c, x[9], 12, 0x8b44f7af);
  step<F>(c, d, a, b, x[10], 17, 0xffff5bb1);
  step<F>(b, c, d, a, x[11], 22, 0x895cd7be);
  step<F>(a, b, c, d, x[12], 7, 0x6b901122);
  step<F>(d, a, b, c, x[13], 12, 0xfd987193);
  step<F>(c, d, a, b, x[14], 17, 0xa679438e);
  step<F>(b, c, d, a, x[15], 22, 0x49b40821);

  // The second round takes the message words starting at 1 and stepping by 5 modulo 16.
  step<G>(a, b, c, d, x[1], 5, 0xf61e2562);
  step<G>(d, a, b, c, x[6], 9, 0xc040b340);
  step<G>(c, d, a, b, x[11], 14, 0x265e5a51);
  step<G>(b, c, d, a, x[0], 20, 0xe9b6c7aa);
  step<G>(a, b, c, d, x[5], 5, 0xd62f105d);
  step<G>(d, a, b, c, x[10], 9, 0x02441453);
  step<G>(c, d, a, b, x[15], 14, 0xd8a1e681);
  step<G>(b, c, d, a, x[4], 20, 0xe7d3fbc8);
  step<G>(a, b, c, d, x[9], 5, 0x21e1cde6);
  step<G>(d, a, b, c, x[14], 9, 0xc33707d6);
  step<G>(c, d, a, b, x[3], 14, 0xf4d50d87);
  step<G>(b, c, d, a, x[8], 20, 0x455a14ed);
  step<G>(a, b, c, d, x[13], 5, 0xa9e3e905);
  step<G>(d, a, b, c, x[2], 9, 0xfcefa3f8);
  step<G>(c, d, a, b, x[7], 14, 0x676f02d9);
  step<G>(b, c, d, a, x[12], 20, 0x8d2a4c8a);

  // The third round starts at word 5 and steps by 3 modulo 16.
  step<H>(a, b, c, d, x[5], 4, 0xfffa3942);
  step<H>(d, a, b, c, x[8], 11, 0x8771f681);
  step<H>(c, d, a, b, x[11], 16, 0x6d9d6122);
  step<H>(b, c, d, a, x[14], 23, 0xfde5380c);
  step<H>(a, b, c, d, x[1], 4, 0xa4beea44);
  step<H>(d, a, b, c, x[4], 11, 0x4bdecfa9);
  step<H>(c, d, a, b, x[7], 16, 0xf6bb4b60);
  step<H>(b, c, d, a, x[10], 23, 0xbebfbc70);
  step<H>(a, b, c, d, x[13], 4, 0x289b7ec6);
  step<H>(d, a, b, c, x[0], 11, 0xeaa127fa);
  step<H>(c, d, a, b, x[3], 16, 0xd4ef3085);
  step<H>(b, c, d, a, x[6], 23, 0x04881d05);
  step<H>(a, b, c, d, x[9], 4, 0xd9d4d039);
  step<H>(d, a, b, c, x[12], 11, 0xe6db99e5);
  step<H>(c, d, a, b, x[15], 16, 0x1fa27cf8);
  step<H>(b, c, d, a, x[2], 23, 0xc4ac5665);

  // The fourth round starts at word 0 and steps by 7 modulo 16.
  step<I>(a, b, c, d, x[0], 6, 0xf4292244);
  step<I>(d, a, b, c, x[7], 10, 0x432aff97);
  step<I>(c, d, a, b, x[14], 15, 0xab9423a7);
  step<I>(b, c, d, a, x[5], 21, 0xfc93a039);
  step<I>(a, b, c, d, x[12], 6, 0x655b59c3);
  step<I>(d, a, b, c, x[3], 10, 0x8f0ccc92);
  step<I>(c, d, a, b, x[10], 15, 0xffeff47d);
  step<I>(b, c, d, a, x[1], 21, 0x85845dd1);
  step<I>(a, b, c, d, x[8], 6, 0x6fa87e4f);
  step<I>(d, a, b, c, x[15], 10, 0xfe2ce6e0);
  step<I>(c, d, a, b, x[6], 15, 0xa3014314);
  step<I>(b, c, d, a, x[13], 21, 0x4e0811a1);
  step<I>(a, b, c, d, x[4], 6, 0xf7537e82);
  step<I>(d, a, b, c, x[11], 10, 0xbd3af235);
  step<I>(c, d, a, b, x[2], 15, 0x2ad7d2bb);
  step<I>(b, c, d, a, x[9], 21, 0xeb86d391);

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void Md5::init() {
  state[0] = 0x67452301;
  state[1] = 0xefcdab89;
  state[2] = 0x98badcfe;
  state[3] = 0x10325476;
  bitCount = 0;
  std::memset(buffer, 0, sizeof buffer);
}

void Md5::update(const std::uint8_t* data, std::size_t length) {
  if (length == 0) return;
  // The bytes already buffered are the byte count modulo 64, read from the bit count before it
  // grows.
  std::size_t used = static_cast<std::size_t>((bitCount >> 3) & 63);
  bitCount += static_cast<std::uint64_t>(length) << 3;
  std::size_t room = 64 - used;
  // The test is strictly less: a piece that exactly fills the buffer goes on to be transformed, so
  // the buffer is never left full.
  if (length < room) {
    std::memcpy(buffer + used, data, length);
    return;
  }
  std::memcpy(buffer + used, data, room);
  md5Transform(state, buffer);
  std::size_t i = room;
  // Whole blocks are transformed straight from the caller's data without copying; only the tail of
  // under 64 bytes is buffered.
  for (; i + 64 <= length; i += 64) md5Transform(state, data + i);
  std::memcpy(buffer, data + i, length - i);
}

void Md5::final(std::uint8_t* digest) {
  std::uint8_t lengthBytes[8];
  // The length is captured before padding, because the update calls below also raise bitCount.
  for (int i = 0; i < 8; ++i) lengthBytes[i] = static_cast<std::uint8_t>(bitCount >> (8 * i));
  static constexpr std::uint8_t kPadding[64] = {0x80};
  const std::size_t used = static_cast<std::size_t>((bitCount >> 3) & 63);
  // Pads to 56 bytes modulo 64 so that the 8 length bytes end a block: 3 bytes used pads 53, 55
  // used pads just the 0x80 byte, and 56 used pads 64.
  update(kPadding, used < 56 ? 56 - used : 120 - used);
  // This update ends exactly on a block boundary, so the last block is transformed and nothing is
  // left in the buffer.
  update(lengthBytes, 8);
  encodeWords(state, 4, digest);
  // Zeroing the whole object leaves state at zero rather than the starting constants, so init must
  // run before the context digests again.
  std::memset(static_cast<void*>(this), 0, sizeof *this);
}

void md5Digest(const std::uint8_t* message, std::int64_t length, std::uint8_t* digest) {
  // A negative length returns before anything is written to digest.
  if (length < 0) return;
  Md5 context;
  context.init();
  context.update(message, static_cast<std::size_t>(length));
  context.final(digest);
}

}  // namespace paxodor
