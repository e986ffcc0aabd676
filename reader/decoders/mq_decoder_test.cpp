// The MQ decoder against an encoder written from the standard's flow charts, the
// standard's own test sequence, and the segment handling the JPEG 2000 decoder relies on.
#include "reader/decoders/mq_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "reader/decoders/testing/mq_encoder_test_support.h"
#include "reader/testing/test_streams.h"

namespace paxodor {
namespace {

using Encoder = testing::MqEncoder;

std::string hex(const std::string& s) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) out += {digits[c >> 4], digits[c & 15], ' '};
  return out;
}

TEST(ArithDecoder, StandardTestSequence) {
  const std::string input =
      testing::bytes({0x00, 0x02, 0x00, 0x51, 0x00, 0x00, 0x00, 0xC0, 0x03, 0x52, 0x87,
                      0x2A, 0xAA, 0xAA, 0xAA, 0xAA, 0x82, 0xC0, 0x20, 0x00, 0xFC, 0xD7,
                      0x9E, 0xF6, 0xBF, 0x7F, 0xED, 0x90, 0x4F, 0x46, 0xA3, 0xBF});
  const std::string coded = testing::bytes(
      {0x84, 0xC7, 0x3B, 0xFC, 0xE1, 0xA1, 0x43, 0x04, 0x02, 0x20, 0x00, 0x00, 0x41, 0x0D, 0xBB,
       0x86, 0xF4, 0x31, 0x7F, 0xFF, 0x88, 0xFF, 0x37, 0x47, 0x1A, 0xDB, 0x6A, 0xDF, 0xFF, 0xAC});
  Encoder enc(1);
  for (unsigned char c : input)
    for (int b = 7; b >= 0; --b) enc.encode(0, (c >> b) & 1);
  EXPECT_EQ(hex(enc.finish() + "\xFF\xAC"), hex(coded));

  testing::BytesStream str(coded);
  str.rewind();
  ArithDecoder d;
  ArithDecoderStats stats(1);
  d.setStream(&str);
  d.start();
  std::string decoded;
  for (size_t i = 0; i < input.size(); ++i) {
    int c = 0;
    for (int b = 0; b < 8; ++b) c = (c << 1) | d.decodeBit(0, &stats);
    decoded += static_cast<char>(c);
  }
  EXPECT_EQ(hex(decoded), hex(input));
}

// Skewed random decisions in several contexts, some with non-zero initial states.
struct Decisions {
  std::vector<uint32_t> cx;
  std::vector<int> bit;
  std::string coded;
};

Decisions makeDecisions(unsigned seed, size_t n) {
  std::mt19937 rng(seed);
  Decisions s;
  Encoder enc(19);
  enc.setState(0, 4);
  enc.setState(17, 3);
  enc.setState(18, 46);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t cx = rng() % 19;
    const int bit = (rng() % 100) < (cx * 5 + 2) ? 1 : 0;
    s.cx.push_back(cx);
    s.bit.push_back(bit);
    enc.encode(cx, bit);
  }
  s.coded = enc.finish();
  return s;
}

ArithDecoderStats initialStats() {
  ArithDecoderStats stats(19);
  stats.setEntry(0, 4, 0);
  stats.setEntry(17, 3, 0);
  stats.setEntry(18, 46, 0);
  return stats;
}

TEST(ArithDecoder, RoundTripsEncodedDecisions) {
  for (unsigned seed : {1u, 2u, 3u}) {
    const Decisions s = makeDecisions(seed, 20000);
    for (bool limited : {false, true}) {
      testing::BytesStream str(s.coded);
      str.rewind();
      ArithDecoder d;
      ArithDecoderStats stats = initialStats();
      if (limited)
        d.setStream(&str, static_cast<int>(s.coded.size()));
      else
        d.setStream(&str);
      d.start();
      size_t wrong = 0;
      for (size_t i = 0; i < s.cx.size(); ++i) wrong += d.decodeBit(s.cx[i], &stats) != s.bit[i];
      EXPECT_EQ(wrong, 0u) << "seed " << seed << (limited ? " limited" : " unlimited");
      if (limited) {
        d.cleanup();
        EXPECT_EQ(str.tell(), static_cast<int64_t>(s.coded.size()));
      }
    }
  }
}

// A code stream cut into two segments and joined again by restart decodes as a whole,
// whether the first segment was used up exactly, over-read by the look-ahead byte only,
// or over-read into the code register; also cut right after a 0xFF byte, whose successor
// carries 7 bits.
TEST(ArithDecoder, RestartJoinsSegments) {
  const Decisions s = makeDecisions(9, 6000);
  const size_t afterFF = s.coded.find('\xFF') + 1;
  ASSERT_GT(afterFF, 0u);
  for (int overRead : {0, -1, -2, -3}) {
    for (size_t k : {s.coded.size() / 3, s.coded.size() / 2, s.coded.size() - 5, afterFF}) {
      testing::BytesStream str(s.coded);
      str.rewind();
      ArithDecoder d;
      ArithDecoderStats stats = initialStats();
      d.setStream(&str, static_cast<int>(k));
      d.start();
      bool restarted = false;
      size_t wrong = 0;
      for (size_t i = 0; i < s.cx.size(); ++i) {
        wrong += d.decodeBit(s.cx[i], &stats) != s.bit[i];
        if (!restarted && d.dataLen() <= overRead) {
          EXPECT_EQ(d.dataLen(), overRead);
          d.restart(static_cast<int>(s.coded.size() - k));
          restarted = true;
        }
      }
      EXPECT_TRUE(restarted);
      EXPECT_EQ(wrong, 0u) << "over-read " << overRead << " at " << k;
    }
  }
}

TEST(ArithDecoder, SegmentsAndMarkers) {
  {
    // An empty segment makes up every byte and takes none.
    testing::BytesStream str(testing::bytes({0x12, 0x34}));
    str.rewind();
    ArithDecoder d;
    d.setStream(&str, 0);
    d.start();
    EXPECT_EQ(d.dataLen(), -3);
    EXPECT_EQ(d.c(), 0u);
    EXPECT_EQ(d.a(), 0x80000000u);
    EXPECT_EQ(str.tell(), 0);
    d.cleanup();
    EXPECT_EQ(str.tell(), 0);
  }
  {
    // Unlimited: a marker stays unread however far decoding goes.
    testing::BytesStream str(testing::bytes({0x12, 0x34, 0xFF, 0x90, 0x55, 0x66}));
    str.rewind();
    ArithDecoder d;
    ArithDecoderStats stats(1);
    d.setStream(&str);
    d.start();
    for (int i = 0; i < 300; ++i) d.decodeBit(0, &stats);
    EXPECT_EQ(str.tell(), 4);
    EXPECT_EQ(d.getByteCounter(), 4);
  }
  {
    // Limited: the byte after 0xFF is data, and cleanup leaves the stream after the segment.
    testing::BytesStream str(testing::bytes({0x12, 0x34, 0xFF, 0x90, 0x55, 0x66, 0x77}));
    str.rewind();
    ArithDecoder d;
    ArithDecoderStats stats(1);
    d.setStream(&str, 6);
    d.start();
    for (int i = 0; i < 100; ++i) d.decodeBit(0, &stats);
    EXPECT_EQ(str.tell(), 6);
    EXPECT_LT(d.dataLen(), 0);
    d.cleanup();
    EXPECT_EQ(str.tell(), 6);
  }
  {
    // Decoding far past a segment: the made-up count stops, so restart stays cheap and
    // still takes exactly the new segment from the source.
    testing::BytesStream str(testing::bytes({0x12, 0x34, 0x56, 0x78, 0x9A}));
    str.rewind();
    ArithDecoder d;
    ArithDecoderStats stats(4096);  // fresh contexts cost a bit or so each
    d.setStream(&str, 2);
    d.start();
    for (uint32_t i = 0; i < 100000; ++i) d.decodeBit(i % 4096, &stats);
    EXPECT_EQ(d.dataLen(), -ArithDecoder::kMaxMadeUpBytes);
    d.restart(3);
    d.cleanup();
    EXPECT_EQ(str.tell(), 5);
  }
  {
    // Unlimited at the end of the data: the missing bytes are counted as read.
    testing::BytesStream str(testing::bytes({0x12}));
    str.rewind();
    ArithDecoder d;
    d.setStream(&str);
    d.resetByteCounter();
    d.start();
    EXPECT_EQ(d.getByteCounter(), 3);
  }
}

// The integer procedure: each value's prefix class and its bits, in the contexts the
// decoder walks, written by the encoder.
void encodeInt(Encoder* enc, int64_t value, bool oob) {
  uint32_t prev = 1;
  auto bit = [&](int b) {
    enc->encode(prev, b);
    prev = prev < 256 ? (prev << 1) | static_cast<uint32_t>(b)
                      : (((prev << 1) | static_cast<uint32_t>(b)) & 511) | 256;
  };
  const int64_t magnitude = oob ? 0 : (value < 0 ? -value : value);
  bit(oob || value < 0 ? 1 : 0);
  static constexpr struct {
    int bits;
    int64_t offset;
  } kClasses[] = {{2, 0}, {4, 4}, {6, 20}, {8, 84}, {12, 340}, {32, 4436}};
  size_t k = 0;
  while (k < 5 && magnitude >= kClasses[k + 1].offset) ++k;
  for (size_t i = 0; i < k; ++i) bit(1);
  if (k < 5) bit(0);
  const uint64_t v = static_cast<uint64_t>(magnitude - kClasses[k].offset);
  for (int i = kClasses[k].bits - 1; i >= 0; --i) bit(static_cast<int>((v >> i) & 1));
}

TEST(ArithDecoder, IntegersAndSymbolIds) {
  const std::vector<int64_t> values = {
      0, 1, -1, 3, 4, -4, 19, 20, 83, 84, -339, 340, 4435, 4436, -4436, 100000, -2000000000, 5, -5};
  Encoder enc(512 + 32);
  for (int64_t v : values) encodeInt(&enc, v, false);
  encodeInt(&enc, 0, true);
  // A symbol ID of 5 bits, then 0 bits.
  uint32_t prev = 1;
  for (int b : {1, 0, 1, 1, 0}) {
    enc.encode(prev + 512, b);  // a table of its own, after the integer contexts
    prev = (prev << 1) | static_cast<uint32_t>(b);
  }
  const std::string coded = enc.finish();

  testing::BytesStream str(coded);
  str.rewind();
  ArithDecoder d;
  ArithDecoderStats intStats(512);
  d.setStream(&str);
  d.start();
  for (int64_t v : values) {
    int x = 12345;
    ASSERT_TRUE(d.decodeInt(&x, &intStats)) << v;
    EXPECT_EQ(x, v);
  }
  int x = 777;
  EXPECT_FALSE(d.decodeInt(&x, &intStats));
  EXPECT_EQ(x, 777);
  ArithDecoderStats idStats(32);
  EXPECT_EQ(d.decodeIaid(0, &idStats), 0u);
  EXPECT_EQ(d.decodeIaid(5, &idStats), 0x16u);
}

}  // namespace
}  // namespace paxodor
