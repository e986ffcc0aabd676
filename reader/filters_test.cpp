#include "reader/filters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/flate_stream.h"
#include "reader/gmem.h"
#include "reader/object_parser.h"
#include "reader/testing/test_streams.h"

namespace paxodor {
namespace {

using testing::bytes;
using testing::bytesStream;
using testing::filtered;
using testing::readAll;
using testing::readAllBlocks;

std::string decode(const std::string& dict, const std::string& data) {
  auto s = filtered(dict, data);
  std::string a = readAll(s.get());
  EXPECT_EQ(readAllBlocks(s.get(), 7), a) << dict;  // a second pass agrees
  return a;
}

// Bits written least significant first, as deflate stores them.
class BitWriter {
 public:
  void bits(uint32_t value, int n) {
    for (int i = 0; i < n; ++i) put((value >> i) & 1);
  }
  // Huffman codes go most significant bit first.
  void code(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) put((value >> i) & 1);
  }
  void fixedLiteral(int symbol) {
    if (symbol < 144)
      code(0x30 + symbol, 8);
    else if (symbol < 256)
      code(0x190 + symbol - 144, 9);
    else if (symbol < 280)
      code(symbol - 256, 7);
    else
      code(0xC0 + symbol - 280, 8);
  }
  std::string zlib() const {
    return std::string("\x78\x01", 2) + out_ + (n_ ? std::string(1, static_cast<char>(cur_)) : "");
  }

 private:
  void put(uint32_t bit) {
    cur_ |= bit << n_;
    if (++n_ == 8) {
      out_ += static_cast<char>(cur_);
      cur_ = 0;
      n_ = 0;
    }
  }
  std::string out_;
  uint32_t cur_ = 0;
  int n_ = 0;
};

// A zlib stream of one final stored block.
std::string stored(const std::string& data) {
  std::string s("\x78\x01\x01", 3);
  uint16_t n = static_cast<uint16_t>(data.size());
  s += static_cast<char>(n & 0xFF);
  s += static_cast<char>(n >> 8);
  s += static_cast<char>(~n & 0xFF);
  s += static_cast<char>((~n >> 8) & 0xFF);
  return s + data;
}

TEST(FilterFactoryTest, ParametersFollowTheirFilterAndBadEntriesReadEmpty) {
  std::string rows = stored(bytes({2, 1, 2, 3, 4, 2, 1, 1, 1, 1}));
  std::string hex;
  for (unsigned char c : rows) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", c);
    hex += b;
  }
  hex += ">";
  EXPECT_EQ(
      decode("<< /Filter [/AHx /Fl] /DecodeParms [null << /Predictor 12 /Columns 4 >>] >>", hex),
      bytes({1, 2, 3, 4, 2, 3, 4, 5}));
  // A single parameter dictionary for a filter array applies to none of them.
  EXPECT_EQ(decode("<< /Filter [/AHx /Fl] /DecodeParms << /Predictor 12 /Columns 4 >> >>", hex),
            bytes({2, 1, 2, 3, 4, 2, 1, 1, 1, 1}));
  EXPECT_EQ(decode("<< /F /AHx /DP << >> >>", "4142>"), "AB");
  EXPECT_EQ(decode("<< /Filter /AHx /F /Bogus >>", "4142>"), "AB");
  EXPECT_EQ(decode("<< /Filter [/AHx 5 /RL] >>", "4142>"), "");
  EXPECT_EQ(decode("<< /Filter /Unknown >>", "abc"), "");
  EXPECT_EQ(decode("<< /Filter 7 >>", "abc"), "abc");
  EXPECT_EQ(decode("<< >>", "abc"), "abc");

  const std::pair<const char*, StreamKind> kinds[] = {
      {"/AHx", kStreamAsciiHex}, {"/A85", kStreamAscii85},       {"/LZW", kStreamLzw},
      {"/RL", kStreamRunLength}, {"/CCF", kStreamCcittFax},      {"/DCT", kStreamDct},
      {"/Fl", kStreamFlate},     {"/JBIG2Decode", kStreamJbig2}, {"/JPXDecode", kStreamJpx},
      {"/JBIG2", kStreamOther},  {"/JPX", kStreamOther}};
  for (auto [name, kind] : kinds) {
    auto s = filtered(std::string("<< /Filter ") + name + " >>", "data");
    EXPECT_EQ(s->kind(), kind) << name;
  }
  auto ccitt = filtered(
      "<< /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 2550 /BlackIs1 true /Rows (x) >> "
      ">>",
      "");
  const CcittFaxParams& p = static_cast<CcittFaxDecodeStream*>(ccitt.get())->params();
  EXPECT_EQ(p.k, -1);
  EXPECT_EQ(p.columns, 2550);
  EXPECT_TRUE(p.blackIs1);
  EXPECT_EQ(p.rows, 0);
  EXPECT_TRUE(p.endOfBlock);
  EXPECT_EQ(readAll(ccitt.get()), "");
  auto dct = filtered("<< /Filter /DCTDecode /DecodeParms << /ColorTransform 0 >> >>", "");
  EXPECT_EQ(static_cast<DctDecodeStream*>(dct.get())->colorTransform(), 0);
  auto jbig2 = filtered("<< /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 5 >> >>", "");
  EXPECT_EQ(static_cast<PendingJbig2Stream*>(jbig2.get())->globals().intValue(), 5);
}

TEST(FilterFactoryTest, TooManyFiltersReadEmpty) {
  // Each filter reads from the one below: a list of thousands would nest that deep.
  for (const int n : {kMaxFilters, kMaxFilters + 1, 200000}) {
    std::string list;
    for (int i = 0; i < n; ++i) list += " /AHx";
    auto s = filtered("<< /Filter [" + list + "] >>", "4142>");
    EXPECT_EQ(s->kind() == kStreamAsciiHex, n <= kMaxFilters) << n;
    if (n > kMaxFilters) {
      EXPECT_EQ(readAll(s.get()), "") << n;
    }
  }
}

TEST(AsciiHexTest, Cases) {
  const std::pair<std::string, std::string> cases[] = {{"41 4>", bytes({0x41, 0x40})},
                                                       {"4>", bytes({0x40})},
                                                       {"41", bytes({0x41, 0})},
                                                       {"4\x0b"
                                                        "1>",
                                                        "A"},  // VT is white space here
                                                       {"4x>", bytes({4})},
                                                       {"x1>", bytes({1})},
                                                       {">41", ""}};
  for (const auto& [in, out] : cases) EXPECT_EQ(decode("<< /Filter /AHx >>", in), out) << in;
}

TEST(Ascii85Test, Cases) {
  const std::pair<std::string, std::string> cases[] = {
      {"z~>", std::string(4, '\0')},
      {"5l~>", "A"},
      {"5l", "@"},  // the end of the source enters the last group as -1
      {"87cURD]i,\"Ebo80~>", "Hello World!"},
      {"87cUR\nD]i,\t\"Ebo80~>", "Hello World!"},
      {"87cURD]i,\"Ebo8~>", "Hello World"},
      {"5~>", ""},  // a final group of one character carries no byte
      {"~>", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(decode("<< /Filter /A85 >>", in), out) << in;
}

TEST(RunLengthTest, Cases) {
  const std::pair<std::string, std::string> cases[] = {
      {bytes({255, 'a', 2, 'x', 'y', 'z', 128, 0, 'q'}), "aaxyz"},
      {bytes({0, 'a'}), "a"},
      {bytes({2, 'a'}), bytes({'a', 255, 255})},  // a short run is padded with 255
      {bytes({129}), std::string(128, '\xff')},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(decode("<< /Filter /RL >>", in), out);
}

// LZW codes as an encoder with the given early change writes them: width grows one
// code earlier with early change 1, and the table clears itself when it is full.
std::string lzwLiterals(const std::string& text, int early, bool leadingClear = true) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  auto emit = [&](int code, int width) {
    acc = (acc << width) | static_cast<uint32_t>(code);
    bits += width;
    while (bits >= 8) {
      out += static_cast<char>((acc >> (bits - 8)) & 0xFF);
      bits -= 8;
    }
  };
  int next = 258, width = 9;
  bool first = true;
  if (leadingClear) emit(256, 9);
  for (unsigned char c : text) {
    emit(c, width);
    if (next >= 4097) next = 258, width = 9, first = true;
    if (first) {
      first = false;
    } else {
      ++next;
      if (next + early == 512) width = 10;
      if (next + early == 1024) width = 11;
      if (next + early == 2048) width = 12;
    }
  }
  emit(257, width);
  emit(0, 7);
  return out;
}

TEST(LzwTest, EarlyChangeSelfClearAndBadCodes) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += static_cast<char>('a' + (i * 7) % 26);
  EXPECT_EQ(decode("<< /Filter /LZW >>", lzwLiterals(text, 1)), text);
  EXPECT_EQ(decode("<< /Filter /LZW /DecodeParms << /EarlyChange 0 >> >>", lzwLiterals(text, 0)),
            text);
  EXPECT_NE(decode("<< /Filter /LZW >>", lzwLiterals(text, 0)), text);
  // 256, 'A', 258 (the entry being made) gives A AA.
  std::string aaa = bytes({0x80, 0x10, 0x60, 0x50, 0x08});  // 256 65 258 257 in 9 bits
  EXPECT_EQ(decode("<< /Filter /LZW >>", aaa), "AAA");
  // The next free code right after a clear has no string to extend: the data end.
  std::string afterClear = bytes({0x80, 0x40, 0x80, 0x10, 0x00});  // 256 258 ...
  EXPECT_EQ(decode("<< /Filter /LZW >>", afterClear), "");
  std::string beyond = bytes({0x80, 0x10, 0x60, 0x60, 0x00});  // 256 65 259: past next free
  EXPECT_EQ(decode("<< /Filter /LZW >>", beyond), "A");
}

TEST(FlateTest, HeadersAndBlocks) {
  std::string hello = bytes({0x78, 0xda, 0xcb, 0x48, 0xcd, 0xc9, 0xc9, 0x57, 0xc8, 0x40, 0x90, 0x00,
                             0x3a, 0x2e, 0x06, 0x7d});
  EXPECT_EQ(decode("<< /Filter /Fl >>", hello), "hello hello hello");
  EXPECT_EQ(decode("<< /Filter /Fl >>", hello.substr(0, hello.size() - 4)), "hello hello hello");
  std::string badCheck = hello;
  badCheck[1] = '\x9d';
  EXPECT_EQ(decode("<< /Filter /Fl >>", badCheck), "");
  EXPECT_EQ(decode("<< /Filter /Fl >>", bytes({0x78, 0xbb, 0x03, 0x00})), "");  // preset dictionary
  EXPECT_EQ(decode("<< /Filter /Fl >>", bytes({0x79, 0x01})), "");
  // A stored block with LEN 0 (complement unchecked), then one with data.
  EXPECT_EQ(decode("<< /Filter /Fl >>", bytes({0x78, 0x01, 0x00, 0, 0, 0x12, 0x34, 0x01, 3, 0, 0xfc,
                                               0xff, 'a', 'b', 'c'})),
            "abc");

  BitWriter w;  // literal x, then length symbol 286 at distance 1: 258 more x
  w.bits(1, 1);
  w.bits(1, 2);
  w.fixedLiteral('x');
  w.fixedLiteral(286);
  w.code(0, 5);
  w.fixedLiteral(256);
  EXPECT_EQ(decode("<< /Filter /Fl >>", w.zlib()), std::string(259, 'x'));

  BitWriter d;  // distance symbol 30 ends the data
  d.bits(1, 1);
  d.bits(1, 2);
  d.fixedLiteral('x');
  d.fixedLiteral(257);
  d.code(30, 5);
  d.fixedLiteral('y');
  EXPECT_EQ(decode("<< /Filter /Fl >>", d.zlib()), "x");

  BitWriter t;  // no end code: everything decoded so far
  t.bits(1, 1);
  t.bits(1, 2);
  t.fixedLiteral('a');
  t.fixedLiteral('b');
  EXPECT_EQ(decode("<< /Filter /Fl >>", t.zlib()), "ab");

  BitWriter bad;  // block type 3
  bad.bits(1, 1);
  bad.bits(3, 2);
  EXPECT_EQ(decode("<< /Filter /Fl >>", bad.zlib()), "");
}

TEST(FlateTest, ReadsBeforeTheFirstByteGiveZerosOnEveryPass) {
  BitWriter w;
  w.bits(1, 1);
  w.bits(1, 2);
  w.fixedLiteral('x');
  w.fixedLiteral(257);  // length 3
  w.code(14, 5);        // distance 129 + 6 extra bits
  w.bits(0, 6);
  for (int i = 0; i < 140; ++i) {  // fill the whole window with x
    w.fixedLiteral(285);
    w.code(0, 5);
  }
  w.fixedLiteral(256);
  auto s = filtered("<< /Filter /Fl >>", w.zlib());
  std::string first = readAll(s.get());
  std::string second = readAll(s.get());
  ASSERT_EQ(first.size(), 4u + 140 * 258);
  EXPECT_EQ(first.substr(0, 4), bytes({'x', 0, 0, 0}));
  EXPECT_EQ(second, first);
}

TEST(PredictorTest, PngRowsAndTiffSamples) {
  const char* png12 = "<< /Filter /Fl /DecodeParms << /Predictor 12 /Columns 4 >> >>";
  EXPECT_EQ(decode(png12, stored(bytes({2, 1, 2, 3, 4, 2, 1, 1, 1, 1}))),
            bytes({1, 2, 3, 4, 2, 3, 4, 5}));
  // Tags of 5 and more copy the row; a row cut short keeps the rest of the previous row.
  EXPECT_EQ(decode(png12, stored(bytes({7, 1, 2, 3, 4, 2, 1, 1}))),
            bytes({1, 2, 3, 4, 2, 3, 3, 4}));
  // Sub, Average and Paeth over 3-byte pixels.
  const char* png15 = "<< /Filter /Fl /DecodeParms << /Predictor 15 /Columns 2 /Colors 3 >> >>";
  EXPECT_EQ(
      decode(png15,
             stored(bytes({1, 10, 20, 30, 1, 1, 1, 3, 2, 2, 2, 2, 2, 2, 4, 1, 1, 1, 1, 1, 1}))),
      bytes({10, 20, 30, 11, 21, 31, 7, 12, 17, 11, 18, 26, 8, 13, 18, 12, 19, 27}));
  // Parameters out of range drop the predictor: the tag bytes come through.
  EXPECT_EQ(decode("<< /Filter /Fl /DecodeParms << /Predictor 12 /Columns 1 /Colors 33 >> >>",
                   stored(bytes({2, 1}))),
            bytes({2, 1}));
  EXPECT_EQ(decode("<< /Filter /Fl /DecodeParms << /Predictor 12 /BitsPerComponent 32 >> >>",
                   stored(bytes({2, 1}))),
            bytes({2, 1}));
  EXPECT_EQ(
      decode("<< /Filter /Fl /DecodeParms << /Predictor 2 /Columns 8 /BitsPerComponent 1 >> >>",
             stored(bytes({0x80}))),
      bytes({0xFF}));
  EXPECT_EQ(
      decode("<< /Filter /Fl /DecodeParms << /Predictor 2 /Columns 2 /BitsPerComponent 16 >> >>",
             stored(bytes({0, 1, 0, 1}))),
      bytes({0, 1, 0, 2}));
  EXPECT_EQ(decode("<< /Filter /Fl /DecodeParms << /Predictor 2 /Columns 3 /Colors 2 "
                   "/BitsPerComponent 4 >> >>",
                   stored(bytes({0x12, 0x11, 0x11}))),
            bytes({0x12, 0x23, 0x34}));
}

TEST(PredictorTest, HugeRowsFailTheStreamWithoutAllocating) {
  // About 268 MB per row passes the overflow checks; the stream must fail instead.
  auto s = filtered("<< /Filter /Fl /DecodeParms << /Predictor 12 /Columns 268000000 >> >>",
                    stored(bytes({2, 1, 2, 3})));
  EXPECT_EQ(readAll(s.get()), "");
  auto l = filtered(
      "<< /Filter /LZW /DecodeParms << /Predictor 2 /Columns 100000000 /Colors 4 >> >>", "\x80");
  EXPECT_EQ(readAll(l.get()), "");
}

}  // namespace
}  // namespace paxodor
