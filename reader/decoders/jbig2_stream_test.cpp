// JBIG2Decode: bitmaps and their combination, MMR rows from hand-made bits, the segment
// reader, and pages compared with jbig2dec (testdata/jbig2/make_jbig2_fixtures.py).
#include "reader/decoders/jbig2_stream.h"
#include "reader/decoders/jbig2_symbols.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "reader/decoders/jbig2_halftone.h"
#include "reader/decoders/testing/mq_encoder_test_support.h"
#include "reader/filters.h"
#include "reader/report_error.h"
#include "reader/testing/document_test_support.h"
#include "reader/testing/test_streams.h"

namespace paxodor {
namespace {

using testing::bytes;

std::string be32(uint32_t v) {
  return bytes({static_cast<int>(v >> 24), static_cast<int>((v >> 16) & 0xFF),
                static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)});
}

// A segment header with short-form referred segments (1-byte numbers) and a 1-byte page.
std::string segment(uint32_t number, int type, const std::string& data,
                    std::vector<int> referred = {}, uint32_t length = 0xFFFFFFFE) {
  std::string s = be32(number) + bytes({type, static_cast<int>(referred.size()) << 5});
  for (int r : referred) s += static_cast<char>(r);
  return s + bytes({1}) + be32(length == 0xFFFFFFFE ? static_cast<uint32_t>(data.size()) : length) +
         data;
}

std::string pageInfo(uint32_t w, uint32_t h, int flags = 0, int striping = 0) {
  return be32(w) + be32(h) + be32(0) + be32(0) + bytes({flags, striping >> 8, striping & 0xFF});
}

std::string regionInfo(uint32_t w, uint32_t h, int32_t x, int32_t y, int op = 0) {
  return be32(w) + be32(h) + be32(static_cast<uint32_t>(x)) + be32(static_cast<uint32_t>(y)) +
         bytes({op});
}

// Bits given as text ("0111 10"), packed most significant first and padded with pad.
std::string bits(const std::string& text, int pad = 0) {
  std::string out;
  int n = 0, acc = 0;
  for (char c : text) {
    if (c != '0' && c != '1') continue;
    acc = acc << 1 | (c == '1');
    if (++n == 8) out += static_cast<char>(acc), n = 0, acc = 0;
  }
  if (n) out += static_cast<char>((acc << (8 - n)) | (pad ? (0xFF >> n) : 0));
  return out;
}

std::unique_ptr<Jbig2Stream> jbig2(const std::string& data,
                                   const PdfObject& globals = PdfObject()) {
  return std::make_unique<Jbig2Stream>(testing::bytesStream(data), globals);
}

std::vector<std::string> reports(const std::function<void()>& f) {
  std::vector<std::string> out;
  ScopedErrorHook hook([&out](const ErrorReport& r) { out.push_back(r.format); });
  f();
  return out;
}

std::string rowBits(const Jbig2Bitmap& b, int y) {
  std::string s;
  for (int x = 0; x < b.width(); ++x) s += b.getPixel(x, y) ? '1' : '0';
  return s;
}

Jbig2Bitmap bitmapOf(const std::vector<std::string>& rows) {
  Jbig2Bitmap b(0, static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  b.fillZero();
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      if (rows[y][x] == '1') b.setPixel(static_cast<int>(x), static_cast<int>(y));
  return b;
}

// ---- Bitmaps ----

TEST(Jbig2Bitmap, LayoutAndLimits) {
  EXPECT_EQ(Jbig2Bitmap(0, 1, 1).lineBytes(), 1);
  EXPECT_EQ(Jbig2Bitmap(0, 8, 1).lineBytes(), 1);
  EXPECT_EQ(Jbig2Bitmap(0, 9, 1).lineBytes(), 2);
  EXPECT_FALSE(Jbig2Bitmap::sizeValid(0, 5));
  EXPECT_FALSE(Jbig2Bitmap::sizeValid(5, 0));
  EXPECT_FALSE(Jbig2Bitmap::sizeValid(0x7FFFFFF9, 1));
  EXPECT_TRUE(Jbig2Bitmap::sizeValid(0x7FFFFFF8, 1));
  EXPECT_FALSE(Jbig2Bitmap::sizeValid(8, 0x7FFFFFFE));
}

TEST(Jbig2Bitmap, ComposeClipsAndCombines) {
  struct Case {
    const char* what;
    std::vector<std::string> dest, src;
    int x, y, op;
    std::vector<std::string> expect;
  };
  const std::vector<Case> cases = {
      {"x = -3 drops source columns 0..2", {"00000000"}, {"11101000"}, -3, 0, 0, {"01000000"}},
      {"x = 5 changes columns 5..7 only", {"00000000"}, {"1111"}, 5, 0, 0, {"00000111"}},
      {"y = -1 drops the first source row",
       {"0000", "0000"},
       {"1000", "0100"},
       0,
       -1,
       0,
       {"0100", "0000"}},
      {"REPLACE with zeros clears", {"11111111"}, {"000"}, 2, 0, 4, {"11000111"}},
      {"XNOR with zeros inverts", {"10101010"}, {"0000"}, 1, 0, 3, {"11010010"}},
      {"AND with ones keeps", {"10101010"}, {"1111"}, 1, 0, 1, {"10101010"}},
      {"XOR", {"1100"}, {"1010"}, 0, 0, 2, {"0110"}},
      {"operator 5 does nothing", {"1100"}, {"1010"}, 0, 0, 5, {"1100"}},
      {"operator 7 does nothing", {"1100"}, {"1010"}, 0, 0, 7, {"1100"}},
      {"across bytes", {"0000000000000000000"}, {"1111111111"}, 6, 0, 0, {"0000001111111111000"}},
      {"outside to the right", {"0000"}, {"11"}, 4, 0, 0, {"0000"}},
  };
  for (const Case& c : cases) {
    Jbig2Bitmap dest = bitmapOf(c.dest);
    dest.compose(bitmapOf(c.src), c.x, c.y, c.op);
    for (size_t y = 0; y < c.expect.size(); ++y)
      EXPECT_EQ(rowBits(dest, static_cast<int>(y)), c.expect[y]) << c.what;
  }
}

TEST(Jbig2Bitmap, PaddingIsNeverComposed) {
  Jbig2Bitmap src(0, 10, 1);
  src.fillOne();
  EXPECT_EQ(src.data()[0], 0xFF);
  EXPECT_EQ(src.data()[1], 0xFF);
  Jbig2Bitmap dest(0, 16, 1);
  dest.fillZero();
  dest.compose(src, 0, 0, 0);
  EXPECT_EQ(rowBits(dest, 0), "1111111111000000");
  Jbig2Bitmap tall(0, 20, 20);
  tall.fillZero();
  Jbig2Bitmap ten(0, 3, 10);
  ten.fillOne();
  tall.compose(ten, 0, -5, 0);
  for (int y = 0; y < 20; ++y) EXPECT_EQ(tall.getPixel(0, y), y < 5 ? 1 : 0) << y;
}

TEST(Jbig2Bitmap, ExtractGrowAndCursor) {
  Jbig2Bitmap row = bitmapOf({"1100"});
  EXPECT_EQ(rowBits(*row.extract(-2, 0, 4, 1), 0), "0011");
  EXPECT_EQ(rowBits(*row.extract(2, -1, 3, 2), 1), "000");

  Jbig2Bitmap page(0, 8, 4);
  page.fillZero();
  page.growTo(4, 1);
  page.growTo(2, 1);
  EXPECT_EQ(page.height(), 4);
  page.growTo(6, 1);
  EXPECT_EQ(page.height(), 6);
  EXPECT_EQ(page.data()[3], 0x00);
  EXPECT_EQ(page.data()[4], 0xFF);
  EXPECT_EQ(page.data()[5], 0xFF);
  EXPECT_EQ(page.data()[6], 0x00);  // the spare byte

  Jbig2Bitmap b = bitmapOf({"1011000001"});
  Jbig2PixelCursor c;
  b.startCursor(&c, -2, 0);
  std::string got;
  for (int i = 0; i < 14; ++i) got += static_cast<char>('0' + b.nextPixel(&c));
  EXPECT_EQ(got, "00101100000100");
  b.startCursor(&c, 0, 1);
  EXPECT_EQ(b.nextPixel(&c), 0);
  b.startCursor(&c, 9, 0);
  EXPECT_EQ(b.nextPixel(&c), 1);
  EXPECT_EQ(b.nextPixel(&c), 0);
}

// ---- MMR ----

// Decodes MMR bits into a width x height bitmap; the stream is left for inspection.
struct Mmr {
  Mmr(const std::string& data, int width, int height, int64_t length = -1)
      : source(data), bitmap(0, width, height) {
    bitmap.fillZero();
    decoder.setStream(&source);
    source.rewind();
    messages = reports([&] { decoder.decodeBitmap(&bitmap, length); });
  }
  testing::BytesStream source;
  Jbig2MmrDecoder decoder;
  Jbig2Bitmap bitmap;
  std::vector<std::string> messages;
};

TEST(Jbig2Mmr, RowsFromModeAndRunCodes) {
  EXPECT_EQ(rowBits(Mmr(bits("1 000000000001000000000001"), 16, 1).bitmap, 0), "0000000000000000");
  // Horizontal, white 2, black 3, then V0 to the end.
  Mmr horizontal(bits("001 0111 10 1 000000000001000000000001"), 8, 1);
  EXPECT_EQ(rowBits(horizontal.bitmap, 0), "00111000");
  EXPECT_TRUE(horizontal.messages.empty());
  // Second row: two pass modes over the two black runs of row 1, then V0: all white.
  Mmr pass(bits("001 000111 10 001 1100 10 1 0001 0001 1"), 16, 2);
  EXPECT_EQ(rowBits(pass.bitmap, 0), "0111000001110000");
  EXPECT_EQ(rowBits(pass.bitmap, 1), "0000000000000000");
  // White make-up 64 plus terminating 5 gives 69.
  Mmr makeUp(bits("001 11011 1100 10 1"), 80, 1);
  EXPECT_EQ(rowBits(makeUp.bitmap, 0).find('1'), 69u);
  EXPECT_EQ(rowBits(makeUp.bitmap, 0).substr(69), "11100000000");
}

TEST(Jbig2Mmr, DamagedCodesAreReportedAndClamped) {
  // A black run of 3 at column 6 of an 8-pixel row, then VR3 past the right edge.
  Mmr wide(bits("001 1110 10 0000011 1"), 8, 2);
  EXPECT_EQ(rowBits(wide.bitmap, 0), "00000011");
  EXPECT_NE(std::find(wide.messages.begin(), wide.messages.end(),
                      std::string("JBIG2 MMR row is wrong length ({0:d})")),
            wide.messages.end());
  // An EOL where a mode is expected ends the row white, and every later row the same.
  Mmr bad(bits("0000000 1"), 8, 3);
  EXPECT_EQ(rowBits(bad.bitmap, 2), "00000000");
  EXPECT_EQ(bad.messages.front(), "Bad two dim code in JBIG2 MMR stream");
}

TEST(Jbig2Mmr, EndOfData) {
  Mmr skip(bits("1") + std::string(99, '\0'), 8, 1, 100);
  EXPECT_EQ(skip.decoder.bytesRead(), 100);
  EXPECT_EQ(skip.source.tell(), 100);
  Mmr eofb(bits("1 000000000001000000000001"), 8, 1);
  EXPECT_TRUE(eofb.messages.empty());
  Mmr missing(bits("1 1111"), 8, 1);
  EXPECT_EQ(missing.messages, std::vector<std::string>{"Missing EOFB in JBIG2 MMR bitmap data"});
}

// ---- Huffman decoding ----

// A Huffman reader over the given bytes.
struct Huffman {
  explicit Huffman(const std::string& data) : source(data) {
    source.rewind();
    decoder.setStream(&source);
  }
  // The value decoded with standard table n, or "OOB".
  std::string decode(const Jbig2HuffmanLine* table) {
    int32_t v;
    return decoder.decodeValue(&v, table) ? std::to_string(v) : "OOB";
  }
  testing::BytesStream source;
  Jbig2HuffmanDecoder decoder;
};

TEST(Jbig2Huffman, StandardTablesDecode) {
  struct Case {
    int table;
    std::string bits;
    const char* expect;
  };
  const std::string one32 = "00000000 00000000 00000000 00000011";
  for (const Case& c : std::vector<Case>{
           {1, "0 0101", "5"},
           {1, "10 00000011", "19"},
           {1, "111 " + one32, "65811"},
           {2, "111111", "OOB"},
           {2, "111110 " + one32, "78"},
           {3, "1111110 " + one32, "78"},
           {3, "11111111 " + one32, "-260"},
           {3, "11111110 00000001", "-255"},
           {4, "0", "1"},
           {6, "00 0000101", "5"},
           {8, "01", "OOB"},
           {8, "00 1", "1"},
           {9, "00", "OOB"},
           {10, "10", "OOB"},
           {11, "0", "1"},
           {14, "100", "-2"},
           {15, "0", "0"},
           {15, "1111110 " + one32, "-28"},
       }) {
    Huffman h(bits(c.bits));
    EXPECT_EQ(h.decode(jbig2StandardTable(c.table)), c.expect) << "B." << c.table << " " << c.bits;
  }
  EXPECT_EQ(jbig2StandardTable(0), nullptr);
  EXPECT_EQ(jbig2StandardTable(16), nullptr);
}

// Every standard table is a complete prefix code, and the first value of each line comes
// back through its own prefix: a wrong length or range anywhere breaks one of the two.
TEST(Jbig2Huffman, StandardTablesAreCompleteCodes) {
  for (int n = 1; n <= 15; ++n) {
    const Jbig2HuffmanLine* t = jbig2StandardTable(n);
    double kraft = 0;
    for (const Jbig2HuffmanLine* l = t; l->rangeLen != kJbig2HuffEnd; ++l) {
      kraft += 1.0 / static_cast<double>(uint64_t{1} << l->prefixLen);
      std::string code;
      for (uint32_t b = l->prefixLen; b-- > 0;) code += (l->prefix >> b) & 1 ? '1' : '0';
      const int extra = l->rangeLen == kJbig2HuffLower ? 32 : std::max(l->rangeLen, 0);
      Huffman h(bits(code + std::string(static_cast<size_t>(extra), '0')));
      EXPECT_EQ(h.decode(t), l->rangeLen == kJbig2HuffOob ? "OOB" : std::to_string(l->rangeLow))
          << "B." << n << " line " << (l - t);
      if (l != t) {
        EXPECT_GE(l->prefixLen, l[-1].prefixLen) << "B." << n;
      }
    }
    EXPECT_DOUBLE_EQ(kraft, 1.0) << "B." << n;
  }
}

TEST(Jbig2Huffman, BitReads) {
  Huffman h(bytes({0x12, 0x34, 0x56, 0x78, 0x9A}));
  EXPECT_EQ(h.decoder.readBits(0), 0u);
  EXPECT_EQ(h.decoder.byteCount, 0);
  EXPECT_EQ(h.decoder.readBits(32), 0x12345678u);
  EXPECT_EQ(h.decoder.byteCount, 4);
  EXPECT_EQ(h.decoder.readBits(3), 4u);                // 100 of 0x9A
  EXPECT_EQ(h.decoder.readBits(9), 0x1Au << 4 | 0xF);  // 11010, then four 1-bits past the end
  EXPECT_EQ(h.decoder.byteCount, 6);
  EXPECT_EQ(h.decoder.readBit(), 1u);
  h.decoder.reset();
  EXPECT_EQ(h.decoder.readBit(), 1u);  // a new byte past the end, counted
  EXPECT_EQ(h.decoder.byteCount, 7);
}

TEST(Jbig2Huffman, PrefixAssignment) {
  // Lengths 2, 0, 1, 2: the zero-length line drops out, the others get 10, 0, 11.
  std::vector<Jbig2HuffmanLine> t = {
      {7, 2, 0, 0}, {8, 0, 0, 0}, {9, 1, 0, 0}, {10, 2, 0, 0}, {0, 0, kJbig2HuffEnd, 0}};
  Jbig2HuffmanDecoder::assignPrefixes(t.data(), 4);
  EXPECT_EQ(t[0].rangeLow, 9);
  EXPECT_EQ(t[0].prefix, 0u);
  EXPECT_EQ(t[1].rangeLow, 7);
  EXPECT_EQ(t[1].prefix, 2u);
  EXPECT_EQ(t[2].rangeLow, 10);
  EXPECT_EQ(t[2].prefix, 3u);
  EXPECT_EQ(t[3].rangeLen, kJbig2HuffEnd);
  // No line with a code: nothing decodes and no bit is read.
  std::vector<Jbig2HuffmanLine> none = {{1, 0, 0, 0}, {0, 0, kJbig2HuffEnd, 0}};
  Jbig2HuffmanDecoder::assignPrefixes(none.data(), 1);
  Huffman h(bytes({0}));
  EXPECT_EQ(h.decode(none.data()), "OOB");
  EXPECT_EQ(h.decoder.byteCount, 0);
}

// ---- Segment reader ----

std::string deliver(Jbig2Stream* s) { return testing::readAll(s); }

TEST(Jbig2Stream, PagesAndDelivery) {
  EXPECT_EQ(deliver(jbig2("").get()), "");
  EXPECT_EQ(deliver(jbig2(segment(1, 62, "abc")).get()), "");
  auto page = jbig2(segment(1, 48, pageInfo(10, 2)));
  EXPECT_EQ(deliver(page.get()), std::string(4, '\xFF'));
  // Default pixel 1: black, delivered as 0.
  EXPECT_EQ(deliver(jbig2(segment(1, 48, pageInfo(8, 1, 4))).get()), std::string(1, '\0'));
  // A second page replaces the first.
  EXPECT_EQ(
      deliver(jbig2(segment(1, 48, pageInfo(8, 1, 4)) + segment(2, 48, pageInfo(16, 1))).get()),
      std::string(2, '\xFF'));

  auto s = jbig2(segment(1, 48, pageInfo(16, 3)));
  s->rewind();
  uint8_t buf[8];
  EXPECT_EQ(s->readBlock(buf, 0), 0);
  EXPECT_EQ(s->peekChar(), 0xFF);
  EXPECT_EQ(s->readBlock(buf, 8), 6);
  EXPECT_EQ(s->readBlock(buf, 8), 0);
  EXPECT_EQ(s->readChar(), -1);
  s->close();
  EXPECT_EQ(s->readChar(), -1);
}

TEST(Jbig2Stream, HeaderForms) {
  const std::string page = segment(1, 48, pageInfo(8, 1));
  // Unknown types (end of page) are skipped; parsing goes on.
  std::vector<std::string> msgs;
  auto s = jbig2(segment(5, 49, "") + page);
  msgs = reports([&] { EXPECT_EQ(deliver(s.get()), std::string(1, '\xFF')); });
  EXPECT_EQ(msgs, std::vector<std::string>{"Unknown segment type in JBIG2 stream"});
  // Long referred-to form: count 7 has one retention byte, count 8 two.
  for (int count : {7, 8}) {
    std::string head = be32(3) + bytes({62, 0xE0, 0, 0, count});
    head += std::string(count == 7 ? 1 : 2, '\0') + std::string(static_cast<size_t>(count), '\1');
    auto l = jbig2(head + bytes({1}) + be32(0) + page);
    msgs = reports([&] { EXPECT_EQ(deliver(l.get()), std::string(1, '\xFF')) << count; });
    EXPECT_TRUE(msgs.empty()) << count;
  }
  // Numbers above 256 refer with 2 bytes, above 65536 with 4.
  for (uint32_t number : {300u, 70000u}) {
    std::string head = be32(number) + bytes({62, 2 << 5});
    head += std::string(number == 300 ? 4 : 8, '\0');
    auto l = jbig2(head + bytes({1}) + be32(0) + page);
    msgs = reports([&] { EXPECT_EQ(deliver(l.get()), std::string(1, '\xFF')) << number; });
    EXPECT_TRUE(msgs.empty()) << number;
  }
  // A 4-byte page association (flags bit 6).
  auto wide = jbig2(be32(1) + bytes({48 | 0x40, 0}) + be32(1) + be32(19) + pageInfo(8, 1));
  EXPECT_EQ(deliver(wide.get()), std::string(1, '\xFF'));
  // Cut inside a header.
  msgs = reports([&] { deliver(jbig2(page + be32(2) + bytes({48})).get()); });
  EXPECT_EQ(msgs, std::vector<std::string>{"Unexpected EOF in JBIG2 stream"});
}

TEST(Jbig2Stream, RegionBeforePageEndsParsing) {
  const std::string region =
      segment(2, 38, regionInfo(8, 1, 0, 0) + bytes({1}) + bits("1 000000000001000000000001"));
  std::vector<std::string> msgs = reports(
      [&] { EXPECT_EQ(deliver(jbig2(region + segment(1, 48, pageInfo(8, 1))).get()), ""); });
  EXPECT_EQ(msgs,
            std::vector<std::string>{
                "First JBIG2 segment associated with a page must be a page information segment"});
}

TEST(Jbig2Stream, SegmentLengthCheck) {
  const std::string page = segment(1, 48, pageInfo(8, 1));
  // Page information with 100 bytes too many: skipped, the next page follows.
  auto ok = jbig2(segment(1, 48, pageInfo(8, 1) + std::string(100, 'x')) +
                  segment(2, 48, pageInfo(16, 1)));
  EXPECT_EQ(deliver(ok.get()), std::string(2, '\xFF'));
  // 70,000 bytes left over end parsing.
  std::vector<std::string> msgs;
  auto bad = jbig2(segment(1, 48, pageInfo(8, 1) + std::string(70000, 'x')) +
                   segment(2, 48, pageInfo(16, 1)));
  msgs = reports([&] { EXPECT_EQ(deliver(bad.get()), std::string(1, '\xFF')); });
  EXPECT_EQ(msgs, std::vector<std::string>{"Invalid segment length in JBIG2 stream"});
  // A handler that takes more than the declared length.
  msgs = reports([] { deliver(jbig2(segment(1, 48, pageInfo(8, 1), {}, 10)).get()); });
  EXPECT_EQ(msgs, std::vector<std::string>{"Invalid segment length in JBIG2 stream"});
}

TEST(Jbig2Stream, GenericRegionsOnThePage) {
  const std::string row = bits("001 0111 10 1 000000000001000000000001");  // pixels 2..4
  // Immediate MMR region at (4, 1) on a 16 x 3 page.
  auto s = jbig2(segment(1, 48, pageInfo(16, 3)) +
                 segment(2, 38, regionInfo(8, 1, 4, 1) + bytes({1}) + row));
  s->rewind();
  ASSERT_TRUE(s->pageBitmap());
  EXPECT_EQ(rowBits(*s->pageBitmap(), 0), "0000000000000000");
  EXPECT_EQ(rowBits(*s->pageBitmap(), 1), "0000001110000000");
  s->close();

  // Intermediate region: kept under its number, nothing drawn.
  auto kept = jbig2(segment(1, 48, pageInfo(8, 1)) +
                    segment(7, 36, regionInfo(8, 1, 0, 0) + bytes({1}) + row));
  kept->rewind();
  ASSERT_TRUE(kept->lookupSegment(7));
  EXPECT_EQ(kept->lookupSegment(7)->type(), kJbig2SegBitmap);
  EXPECT_EQ(rowBits(*kept->pageBitmap(), 0), "00000000");
  kept->close();

  // Unknown data length: the MMR data end with an EOFB, then a row count, then the next
  // segment follows; the striped page grows to the region's bottom.
  auto striped =
      jbig2(segment(1, 48, pageInfo(8, 0xFFFFFFFF, 0, 0x8000 | 2)) +
            segment(2, 38, regionInfo(8, 1, 0, 4) + bytes({1}) + row + be32(1), {}, 0xFFFFFFFF) +
            segment(3, 50, be32(4)));
  std::vector<std::string> msgs = reports([&] { striped->rewind(); });
  EXPECT_TRUE(msgs.empty());
  ASSERT_TRUE(striped->pageBitmap());
  EXPECT_EQ(striped->pageBitmap()->height(), 5);
  EXPECT_EQ(rowBits(*striped->pageBitmap(), 4), "00111000");
  striped->close();
}

TEST(Jbig2Stream, SizesAreCheckedBeforeAllocating) {
  std::vector<std::string> msgs;
  auto huge = jbig2(segment(1, 48, pageInfo(0x7FFFFFF8, 0x7FFFFFF0)));
  msgs = reports([&] { EXPECT_EQ(deliver(huge.get()), ""); });
  EXPECT_EQ(msgs, std::vector<std::string>{"JBIG2 bitmap size is out of range"});
  // A region too large for the limit is given up; the page is still delivered.
  auto region = jbig2(segment(1, 48, pageInfo(8, 1)) +
                      segment(2, 38, regionInfo(100000, 100000, 0, 0) + bytes({1})));
  msgs = reports([&] { EXPECT_EQ(deliver(region.get()), std::string(1, '\xFF')); });
  EXPECT_EQ(msgs.front(), "JBIG2 bitmap size is out of range");
  // Many regions within the size limit but beyond the total work are refused.
  std::string many = segment(1, 48, pageInfo(64, 64));
  for (int i = 0; i < 40; ++i)
    many += segment(2, 38, regionInfo(64, 64, 0, 0) + bytes({1}) + bits("1"));
  auto work = jbig2(many);
  work->setMaxPixels(64 * 64);
  msgs = reports([&] { work->rewind(); });
  EXPECT_NE(std::find(msgs.begin(), msgs.end(), std::string("Too much work in JBIG2 stream")),
            msgs.end());
  work->close();
}

// The work a stream may do follows the page it declares and the data it holds: a few
// bytes cannot make a large region decode for long, nor a small page take the work of
// the largest one. Real pages with several regions stay within it.
TEST(Jbig2Stream, WorkFollowsThePageAndTheData) {
  // 2^28 pixels of template 0 over two code bytes: the decoder stops once it is decoding
  // from made-up bits, and the page keeps its rows.
  auto few = jbig2(segment(1, 48, pageInfo(16384, 16384)) +
                   segment(2, 38,
                           regionInfo(16384, 16384, 0, 0) +
                               bytes({0, 3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE, 0, 0})));
  std::vector<std::string> msgs = reports([&] { few->rewind(); });
  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ(msgs.front(), "Unexpected EOF in JBIG2 stream");
  ASSERT_NE(few->pageBitmap(), nullptr);
  EXPECT_EQ(few->pageBitmap()->height(), 16384);
  few->close();

  // Arithmetic decoding has an allowance of its own, three times the page: the fifth
  // blank region that covers the page is refused, although drawing it would be allowed.
  // Each is coded with typical prediction (made by the fixture script's MQ encoder: one
  // 1, then 4095 0s, in the typical-prediction context).
  const std::string blankRegion =
      regionInfo(4096, 4096, 0, 0) +
      bytes({8, 3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE, 0xB6, 0xC2, 0x1F, 0xFF, 0xAC});
  std::string pages = segment(1, 48, pageInfo(4096, 4096));
  for (int i = 0; i < 4; ++i) pages += segment(2, 38, blankRegion);
  auto four = jbig2(pages);
  EXPECT_TRUE(reports([&] { four->rewind(); }).empty());
  four->close();
  auto five = jbig2(pages + segment(2, 38, blankRegion));
  msgs = reports([&] { five->rewind(); });
  EXPECT_EQ(msgs, std::vector<std::string>{"Too much work in JBIG2 stream"});
  ASSERT_NE(five->pageBitmap(), nullptr);
  five->close();

  // Globals are decoded before the page is read, but within what it allows: 260 blank
  // 255 x 255 patterns take more decoding than is allowed before any page.
  testing::MqEncoder encoder(1);
  for (int i = 0; i < 260 * 255 * 255; ++i) encoder.encode(0, 0);
  PdfObject globals;
  globals.setStream(
      testing::bytesStream(
          segment(1, 16, bytes({0, 255, 255}) + be32(259) + encoder.finish() + bytes({0xFF, 0xAC})))
          .release());
  const std::string pageSegment = segment(2, 48, pageInfo(4096, 4096));
  auto large = jbig2(pageSegment, globals);
  EXPECT_TRUE(reports([&] { large->rewind(); }).empty());
  EXPECT_NE(large->lookupSegment(1), nullptr);
  large->close();
  auto none = jbig2(segment(3, 62, "") + pageSegment, globals);
  EXPECT_EQ(reports([&] { none->rewind(); }),
            std::vector<std::string>{"Too much work in JBIG2 stream"});
  none->close();

  // Blank MMR regions (one vertical-0 code per row): the page tiled by four, then covered
  // twice, at 600 dpi A4 and 1200 dpi A3.
  const auto blank = [](uint32_t w, uint32_t h, int32_t x, int32_t y) {
    return regionInfo(w, h, x, y) + bytes({1}) +
           bits(std::string(h, '1') + "000000000001000000000001");
  };
  for (const auto& [w, h] : {std::pair<uint32_t, uint32_t>{5000, 7000}, {14032, 19843}}) {
    const uint32_t hw = w / 2, hh = h / 2;
    auto s =
        jbig2(segment(1, 48, pageInfo(w, h)) + segment(2, 38, blank(hw, hh, 0, 0)) +
              segment(3, 38, blank(w - hw, hh, hw, 0)) + segment(4, 38, blank(hw, h - hh, 0, hh)) +
              segment(5, 38, blank(w - hw, h - hh, hw, hh)) + segment(6, 38, blank(w, h, 0, 0)) +
              segment(7, 38, blank(w, h, 0, 0)));
    msgs = reports([&] { s->rewind(); });
    EXPECT_TRUE(msgs.empty()) << w << " x " << h << ": " << msgs.front();
    ASSERT_NE(s->pageBitmap(), nullptr);
    const Jbig2Bitmap& b = *s->pageBitmap();
    EXPECT_EQ(b.height(), static_cast<int>(h));
    const uint8_t* p = b.data();
    EXPECT_TRUE(std::all_of(p, p + static_cast<size_t>(b.lineBytes()) * b.height(),
                            [](uint8_t v) { return v == 0; }));
    s->close();
  }
}

TEST(Jbig2Stream, GlobalsComeFirst) {
  PdfObject globals;
  globals.setStream(testing::bytesStream(segment(1, 48, pageInfo(16, 1))).release());
  const std::string region = segment(
      2, 38, regionInfo(8, 1, 8, 0) + bytes({1}) + bits("001 0111 10 1 000000000001000000000001"));
  auto s = jbig2(region, globals);
  s->rewind();
  ASSERT_TRUE(s->pageBitmap());
  EXPECT_EQ(rowBits(*s->pageBitmap(), 0), "0000000000111000");
  s->close();
  // Globals that are not a stream are ignored.
  PdfObject notStream;
  notStream.setNull();
  EXPECT_EQ(deliver(jbig2(segment(1, 48, pageInfo(8, 1)), notStream).get()), "\xFF");
}

TEST(Jbig2Stream, RefinementReferences) {
  const std::string row = bits("001 0111 10 1 000000000001000000000001");
  const std::string page = segment(1, 48, pageInfo(8, 2));
  const std::string kept = segment(2, 36, regionInfo(8, 1, 0, 0) + bytes({1}) + row);
  const std::string refine = regionInfo(8, 1, 0, 1) + bytes({1}) + std::string(8, '\0');
  std::vector<std::string> msgs;
  // A reference is consumed by its refinement.
  auto used = jbig2(page + kept + segment(3, 42, refine, {2}));
  msgs = reports([&] { used->rewind(); });
  EXPECT_TRUE(msgs.empty()) << msgs[0];
  EXPECT_EQ(used->lookupSegment(2), nullptr);
  used->close();
  struct Case {
    std::vector<int> referred;
    const char* message;
  };
  for (const Case& c : {Case{{2, 2}, "Bad reference in JBIG2 generic refinement segment"},
                        Case{{9}, "Bad bitmap reference in JBIG2 generic refinement segment"}}) {
    auto s = jbig2(page + kept + segment(3, 42, refine, c.referred));
    msgs = reports([&] { s->rewind(); });
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs[0], c.message);
    EXPECT_NE(s->lookupSegment(2), nullptr);
    EXPECT_EQ(rowBits(*s->pageBitmap(), 1), "00000000");
    s->close();
  }
}

// ---- Code tables, symbol dictionaries and text regions ----

TEST(Jbig2Stream, CodeTableSegments) {
  const std::string page = segment(1, 48, pageInfo(8, 1));
  // Values 0 up to 4 in two lines of range length 1 (prefix lengths 2 and 1), then the
  // lower and upper lines of prefix length 3; 2-bit prefix and 1-bit range fields.
  auto s = jbig2(page + segment(5, 53, bytes({0x02}) + be32(0) + be32(4) + bits("101 011 11 11")));
  std::vector<std::string> msgs = reports([&] { s->rewind(); });
  EXPECT_TRUE(msgs.empty());
  ASSERT_TRUE(s->lookupSegment(5));
  ASSERT_EQ(s->lookupSegment(5)->type(), kJbig2SegCodeTable);
  const auto& table = static_cast<Jbig2CodeTable*>(s->lookupSegment(5))->table;
  ASSERT_EQ(table.size(), 5u);
  const std::string two = "00000000 00000000 00000000 00000010";
  for (const auto& [code, value] : std::vector<std::pair<std::string, std::string>>{
           {"0 1", "3"}, {"10 0", "0"}, {"10 1", "1"}, {"110 " + two, "-3"}, {"111 " + two, "6"}}) {
    Huffman h(bits(code));
    EXPECT_EQ(h.decode(table.data()), value) << code;
  }
  s->close();
  // Ranges wider than 32 bits, and data cut in the first fields, keep no table.
  struct Case {
    std::string data;
    const char* message;
  };
  for (const Case& c : {Case{bytes({0x50}) + be32(0) + be32(4) + bits("1 100001", 1),
                             "Invalid code table in JBIG2 stream"},
                        Case{bytes({0x02}) + be32(0), "Unexpected EOF in JBIG2 stream"}}) {
    auto bad = jbig2(page + segment(5, 53, c.data));
    msgs = reports([&] { bad->rewind(); });
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs[0], c.message);
    EXPECT_EQ(bad->lookupSegment(5), nullptr);
    bad->close();
  }
}

// A Huffman dictionary of one 3 x 2 symbol (rows 101, 010): delta height 2 (Table B.4),
// delta width 3 and the end of the class (Table B.2), a raw collective bitmap, then the
// export runs (Table B.1).
std::string oneSymbolDict(uint32_t numExSyms, const std::string& exportRuns) {
  return segment(2, 0,
                 bytes({0, 1}) + be32(numExSyms) + be32(1) + bits("10 1110000 111111 00000") +
                     bytes({0xA0, 0x40}) + bits(exportRuns));
}

// A Huffman text region referring to the given segments: a 35-line run-code table in
// which only `runLine` has a code (one bit), the symbol lengths, then the region's bits.
std::string huffmanTextRegion(uint32_t instances, int runLine, const std::string& lengths,
                              const std::string& region, std::vector<int> referred = {2},
                              int selectors = 0) {
  std::string runs;
  for (int i = 0; i < 35; ++i) runs += i == runLine ? "0001" : "0000";
  return segment(3, 6,
                 regionInfo(8, 2, 0, 0) + bytes({0, 0x11, selectors >> 8, selectors & 0xFF}) +
                     be32(instances) + bits(runs + lengths) + bits(region),
                 referred);
}

TEST(Jbig2Stream, SymbolDictionaryAndTextRegionByHand) {
  const std::string page = segment(1, 48, pageInfo(8, 2));
  // One symbol of length 1 (code 0); DT 1 twice (strip T 0), FS 0, symbol 0, DS out of band.
  const std::string place = "0 0 00 0000000 0 01";
  auto s = jbig2(page + oneSymbolDict(1, "00000 00001") + huffmanTextRegion(1, 1, "0", place));
  std::vector<std::string> msgs = reports([&] { s->rewind(); });
  EXPECT_TRUE(msgs.empty()) << msgs[0];
  ASSERT_TRUE(s->lookupSegment(2));
  ASSERT_EQ(s->lookupSegment(2)->type(), kJbig2SegSymbolDict);
  EXPECT_EQ(static_cast<Jbig2SymbolDict*>(s->lookupSegment(2))->size(), 1u);
  EXPECT_EQ(rowBits(*s->pageBitmap(), 0), "10100000");
  EXPECT_EQ(rowBits(*s->pageBitmap(), 1), "01000000");
  s->close();

  struct Case {
    const char* what;
    std::string segments;
    const char* message;
    bool drawn;
  };
  const std::string dict = oneSymbolDict(1, "00000 00001");
  const std::vector<Case> cases = {
      {"export runs past the symbols", oneSymbolDict(1, "00000 00010"),
       "Too many exported symbols in JBIG2 symbol dictionary", false},
      {"fewer exports than announced", oneSymbolDict(2, "00000 00001"),
       "Too few symbols in JBIG2 symbol dictionary", false},
      {"a dictionary table that is not there", segment(2, 0, bytes({0, 0x09}) + be32(0) + be32(1)),
       "Missing code table in JBIG2 symbol dictionary", false},
      {"a first delta height below zero (Table B.5)",
       segment(2, 0, bytes({0, 0x05}) + be32(0) + be32(1) + bits("1111110 11111110")),
       "Bad delta-height value in JBIG2 symbol dictionary", false},
      {"a second symbol where one was announced",
       segment(2, 0, bytes({0, 1}) + be32(1) + be32(1) + bits("10 1110000 0")),
       "Too many symbols in JBIG2 symbol dictionary", false},
      {"a refinement of a symbol not yet decoded",
       segment(
           2, 0,
           bytes({0, 3, 0xFF, 0xFF, 0xFF, 0xFF}) + be32(1) + be32(1) + bits("10 1110000 00001 1")),
       "Invalid symbol ID in JBIG2 symbol dictionary", false},
      {"a new-symbol count far beyond any real dictionary",
       segment(2, 0, bytes({0, 1}) + be32(1) + be32(0xFFFFFFF0)),
       "Too many symbols for a JBIG2 symbol dictionary", false},
      {"a missing referred segment", dict + huffmanTextRegion(1, 1, "0", place, {9}),
       "Invalid segment reference in JBIG2 text region", false},
      {"a region table that is not there", dict + huffmanTextRegion(1, 1, "0", place, {2}, 2),
       "Missing code table in JBIG2 text region", false},
      {"a repeat before the first length", dict + huffmanTextRegion(1, 32, "0 00", place),
       "Bad symbol code lengths in JBIG2 text region", false},
      {"run codes of which none has a code", dict + huffmanTextRegion(1, 99, "", place),
       "Bad symbol code lengths in JBIG2 text region", false},
      {"a symbol code that matches no symbol",
       dict + huffmanTextRegion(1, 1, "0", "0 0 00 0000000 1 01"),
       "Invalid symbol number in JBIG2 text region", false},
  };
  for (const Case& c : cases) {
    auto t = jbig2(page + c.segments + segment(7, 48, pageInfo(16, 1)));
    msgs = reports([&] { t->rewind(); });
    ASSERT_FALSE(msgs.empty()) << c.what;
    EXPECT_EQ(msgs[0], c.message) << c.what;
    ASSERT_TRUE(t->pageBitmap()) << c.what;
    // A failed dictionary ends parsing (the second page is never read); a text region
    // problem does not.
    const bool dictFailed = std::string(c.message).find("dictionary") != std::string::npos;
    EXPECT_EQ(t->pageWidth(), dictFailed ? 8u : 16u) << c.what;
    t->close();
  }
}

TEST(Jbig2Stream, ExportRunsOfZeroAreBounded) {
  // A dictionary re-exporting nothing of one input symbol in runs of 0 for ever.
  const std::string page = segment(1, 48, pageInfo(8, 2));
  auto s = jbig2(page + oneSymbolDict(1, "00000 00001") +
                 segment(3, 0, bytes({0, 1}) + be32(0) + be32(0) + std::string(200, '\0'), {2}));
  s->setMaxPixels(1 << 8);
  std::vector<std::string> msgs = reports([&] { s->rewind(); });
  EXPECT_EQ(msgs, std::vector<std::string>{"Too much work in JBIG2 stream"});
  EXPECT_EQ(s->lookupSegment(3), nullptr);
  s->close();
}

TEST(Jbig2Stream, TextRegionWorkIsBounded) {
  // Four billion instances of a symbol that is always there: the work limit ends it.
  const std::string page = segment(1, 48, pageInfo(8, 2));
  auto s = jbig2(page + oneSymbolDict(1, "00000 00001") +
                 huffmanTextRegion(0xFFFFFFFF, 1, "0", "0 0 00 0000000 0"));
  s->setMaxPixels(1 << 16);
  std::vector<std::string> msgs = reports([&] { s->rewind(); });
  EXPECT_NE(std::find(msgs.begin(), msgs.end(), std::string("Too much work in JBIG2 stream")),
            msgs.end());
  s->close();
}

// ---- Pages compared with jbig2dec ----

std::string fixture(const std::string& name) {
  return testing::readFile(std::string(PAXODOR_TEST_SRC_DIR) + "/testdata/jbig2/" + name);
}

// The raster of a binary PBM and its size.
std::string pbmRaster(const std::string& pbm, int* w, int* h) {
  size_t pos = 2;
  int values[2];
  for (int& v : values) {
    while (pos < pbm.size() && std::isspace(static_cast<unsigned char>(pbm[pos]))) ++pos;
    v = 0;
    while (pos < pbm.size() && std::isdigit(static_cast<unsigned char>(pbm[pos])))
      v = v * 10 + (pbm[pos++] - '0');
  }
  *w = values[0];
  *h = values[1];
  return pbm.substr(pos + 1);
}

// Decodes file.jb2 through the filter factory and compares it with page.pbm, which
// jbig2dec made (or, where noted in the script, the image that was encoded).
void expectPageEqualsFixture(const std::string& file, const std::string& page,
                             const PdfObject& globals = PdfObject()) {
  const char* name = file.c_str();
  const std::string data = fixture(file + ".jb2");
  ASSERT_FALSE(data.empty()) << name;
  int w = 0, h = 0;
  const std::string expect = pbmRaster(fixture(page + ".pbm"), &w, &h);
  std::unique_ptr<PdfStream> s =
      globals.isStream() ? std::make_unique<Jbig2Stream>(testing::bytesStream(data), globals)
                         : testing::filtered("<</Filter/JBIG2Decode>>", data);
  ASSERT_EQ(s->kind(), kStreamJbig2);
  std::vector<std::string> msgs;
  std::string got;
  msgs = reports([&] { got = testing::readMixed(s.get()); });
  EXPECT_TRUE(msgs.empty()) << name << ": " << (msgs.empty() ? "" : msgs[0]);
  const size_t line = static_cast<size_t>((w + 7) / 8);
  ASSERT_EQ(got.size(), line * static_cast<size_t>(h)) << name;
  ASSERT_EQ(expect.size(), got.size()) << name;
  const uint8_t lastMask = static_cast<uint8_t>(0xFF00 >> (((w - 1) & 7) + 1));
  int wrong = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    const uint8_t mask = (i % line == line - 1) ? lastMask : 0xFF;
    if ((static_cast<uint8_t>(~got[i]) & mask) != (static_cast<uint8_t>(expect[i]) & mask)) ++wrong;
  }
  EXPECT_EQ(wrong, 0) << name;
  EXPECT_EQ(testing::readAllBlocks(s.get()), got) << name;
}

// A session whose filter chain builds this decoder, current for the test.
struct Jbig2Session {
  Jbig2Session() { registerJbig2Decoder(session); }
  LibrarySession session;
  CurrentLibrarySession current{session};
};

// Refinements: "_referred" files refine an intermediate region with the same data that
// the plain ones apply to the page window, so both give the same page.
TEST(Jbig2Stream, PagesEqualJbig2dec) {
  const Jbig2Session decoders;
  std::vector<std::pair<std::string, std::string>> files;
  for (const char* name : {"generic_mmr", "generic_t0", "generic_t1", "generic_t2", "generic_t3",
                           "generic_t0_tpgd", "generic_t1_tpgd", "generic_t3_tpgd", "striped_xor"})
    files.emplace_back(name, name);
  // Halftones; "ht_defpixel_and" and "ht_past_last_pattern" are compared with the image
  // that was encoded.
  for (const char* name :
       {"ht_t0", "ht_mmr", "ht_t1_skip", "ht_t2_rotated_xor", "ht_t3_xor", "ht_five_replace",
        "ht_five_xnor", "ht_mmr_skip_rotated", "ht_defpixel_and", "ht_past_last_pattern"})
    files.emplace_back(name, name);
  for (const char* name :
       {"refine_t0", "refine_t1", "refine_t0_tpgr", "refine_t1_tpgr", "refine_t0_at4",
        "refine_t1_at4", "refine_t0_tpgr_at4", "refine_t1_tpgr_at4"}) {
    files.emplace_back(name, name);
    files.emplace_back(std::string(name) + "_referred", name);
  }
  for (const auto& [file, page] : files) expectPageEqualsFixture(file, page);
}

// Symbol dictionaries and text regions, arithmetic and Huffman coded, with a user code
// table, refined and aggregate symbols and refined instances (the Huffman-coded
// refinements and aggregate, and the dictionary that starts from retained contexts,
// are compared with the image that was encoded).
TEST(Jbig2Stream, TextRegionPagesEqualJbig2dec) {
  const Jbig2Session decoders;
  for (const char* name :
       {"text_arith", "text_arith_strips", "text_arith_transposed", "text_arith_offset",
        "text_arith_sd_t1", "text_arith_sd_t3", "text_arith_two_dicts", "text_huffman",
        "text_huffman_strips", "text_huffman_user_table", "text_refine_aggregate",
        "text_huffman_refine_aggregate", "text_arith_retained"})
    expectPageEqualsFixture(name, name);
  // The dictionary from the globals stream, the region from the page stream.
  PdfObject globals;
  globals.setStream(testing::bytesStream(fixture("text_arith_globals.jb2")).release());
  expectPageEqualsFixture("text_arith_page", "text_arith", globals);
}

// Image XObjects with a JBIG2Globals stream; the PDFs are also left in the build folder
// for a look with mutool.
TEST(Jbig2Stream, ReadsThroughADocumentWithGlobals) {
  const Jbig2Session decoders;
  struct Case {
    const char* data;
    std::string globals;
    const char* page;
  };
  // A generic region with an extension segment in the globals, and a text region whose
  // symbol dictionary is in the globals.
  for (const Case& c :
       {Case{"generic_mmr", be32(9) + bytes({62, 0, 0}) + be32(4) + be32(0), "generic_mmr"},
        Case{"text_arith_page", fixture("text_arith_globals.jb2"), "text_arith"}}) {
    const std::string data = fixture(std::string(c.data) + ".jb2");
    int w = 0, h = 0;
    const std::string expect = pbmRaster(fixture(std::string(c.page) + ".pbm"), &w, &h);
    const std::string size = std::to_string(w) + " " + std::to_string(h);
    const std::string pdf = testing::buildPdf(
        {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + size +
                 "] /Resources << /XObject << /Im1 4 0 R >> >> /Contents 5 0 R >>"},
         {4, testing::pdfStream(data, "/Type /XObject /Subtype /Image /Width " + std::to_string(w) +
                                          " /Height " + std::to_string(h) +
                                          " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter "
                                          "/JBIG2Decode /DecodeParms << /JBIG2Globals 6 0 R >>")},
         {5, testing::pdfStream("q " + std::to_string(w) + " 0 0 " + std::to_string(h) +
                                " 0 0 cm /Im1 Do Q")},
         {6, testing::pdfStream(c.globals)}});
    std::ofstream(std::string(PAXODOR_BINARY_DIR) + "/jbig2_" + c.data + ".pdf", std::ios::binary)
        << pdf;
    auto opened = testing::openBytes(pdf);
    ASSERT_TRUE(opened->doc->ok());
    PdfObject image;
    ASSERT_TRUE(opened->doc->table()->fetch(4, 0, &image)->isStream());
    EXPECT_EQ(image.stream()->kind(), kStreamJbig2);
    const std::string got = testing::readAll(image.stream());
    ASSERT_EQ(got.size(), expect.size()) << c.data;
    const size_t line = static_cast<size_t>((w + 7) / 8);
    const uint8_t lastMask = static_cast<uint8_t>(0xFF00 >> (((w - 1) & 7) + 1));
    for (size_t i = 0; i < got.size(); ++i) {
      const uint8_t mask = (i % line == line - 1) ? lastMask : 0xFF;
      ASSERT_EQ(static_cast<uint8_t>(~got[i]) & mask, static_cast<uint8_t>(expect[i]) & mask)
          << c.data << " " << i;
    }
  }
}

// ---- Pattern dictionaries and halftone regions ----

std::string halftoneFields(uint32_t gridW, uint32_t gridH, int32_t gx, int32_t gy, int sx, int sy) {
  return be32(gridW) + be32(gridH) + be32(static_cast<uint32_t>(gx)) +
         be32(static_cast<uint32_t>(gy)) + bytes({sx >> 8, sx & 0xFF, sy >> 8, sy & 0xFF});
}

// A pattern dictionary header: flags, pattern width and height, grayMax.
std::string patternFields(int flags, int w, int h, uint32_t grayMax) {
  return bytes({flags, w, h}) + be32(grayMax);
}

// The fixture's segments split at their boundaries (11-byte headers: no referred
// segment, except the halftone's one).
std::vector<std::string> splitSegments(const std::string& data) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos + 11 <= data.size()) {
    const size_t referred = static_cast<uint8_t>(data[pos + 5]) >> 5;
    const size_t head = 11 + referred;
    const auto* p = reinterpret_cast<const uint8_t*>(data.data()) + pos + head - 4;
    const size_t length = size_t{p[0]} << 24 | size_t{p[1]} << 16 | size_t{p[2]} << 8 | p[3];
    out.push_back(data.substr(pos, head + length));
    pos += head + length;
  }
  return out;
}

TEST(Jbig2Halftone, PatternDictionaryCutsEqualPatterns) {
  // 16 patterns of 4 x 4, pattern k with round(k * 16 / 15) black pixels.
  for (const char* name : {"ht_t0.jb2", "ht_mmr.jb2"}) {
    auto s = jbig2(fixture(name));
    s->rewind();
    auto* dict = dynamic_cast<Jbig2PatternDict*>(s->lookupSegment(2));
    ASSERT_NE(dict, nullptr) << name;
    ASSERT_EQ(dict->size, 16u);
    for (uint32_t k = 0; k < dict->size; ++k) {
      const Jbig2Bitmap& p = *dict->bitmaps[k];
      ASSERT_EQ(p.width(), 4);
      ASSERT_EQ(p.height(), 4);
      int black = 0;
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) black += p.getPixel(x, y);
      EXPECT_EQ(black, (static_cast<int>(k) * 16 + 7) / 15) << name << " pattern " << k;
    }
  }
}

// The same halftone kept as an intermediate region, and with its dictionary in the
// globals stream.
TEST(Jbig2Halftone, IntermediateRegionAndGlobalDictionary) {
  int w = 0, h = 0;
  const std::string page = pbmRaster(fixture("ht_t0.pbm"), &w, &h);
  const std::vector<std::string> segs = splitSegments(fixture("ht_t0.jb2"));
  ASSERT_EQ(segs.size(), 3u);

  std::string intermediate = segs[2];
  intermediate[4] = 20;
  auto s = jbig2(segs[0] + segs[1] + intermediate);
  EXPECT_TRUE(reports([&] { s->rewind(); }).empty());
  auto* region = dynamic_cast<Jbig2Bitmap*>(s->lookupSegment(3));
  ASSERT_NE(region, nullptr);
  ASSERT_EQ(region->width(), 96);
  ASSERT_EQ(region->height(), 64);
  const size_t line = static_cast<size_t>((w + 7) / 8);
  int black = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 96; ++x) {
      const int expect =
          (static_cast<uint8_t>(page[(y + 4) * line + (x + 4) / 8]) >> (7 - (x + 4) % 8)) & 1;
      ASSERT_EQ(region->getPixel(x, y), expect) << x << "," << y;
      black += expect;
    }
  EXPECT_GT(black, 500);
  for (int y = 0; y < h; ++y) EXPECT_EQ(rowBits(*s->pageBitmap(), y), std::string(104, '0'));

  PdfObject globals;
  globals.setStream(testing::bytesStream(segs[1]).release());
  auto split = jbig2(segs[0] + segs[2], globals);
  EXPECT_TRUE(reports([&] { split->rewind(); }).empty());
  const Jbig2Bitmap& got = *split->pageBitmap();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.data()), page.size()), page);
}

TEST(Jbig2Halftone, BadSegmentsAreDroppedWithTheirReport) {
  const std::string page = segment(1, 48, pageInfo(16, 16));
  // Two 1 x 1 patterns, white and black, MMR-coded: horizontal, white 1, black 1, EOFB.
  const std::string dict =
      segment(2, 16, patternFields(1, 1, 1, 1) + bits("001 000111 010 000000000001000000000001"));
  const std::string generic =
      segment(4, 36, regionInfo(8, 1, 0, 0) + bytes({1}) + bits("1 000000000001000000000001"));
  const std::string fields = bytes({0x01}) + halftoneFields(2, 2, 0, 0, 256, 0);
  struct Case {
    const char* what;
    std::string stream;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"no dictionary referred", segment(3, 22, regionInfo(4, 4, 0, 0) + fields),
       "Bad symbol dictionary reference in JBIG2 halftone segment"},
      {"two referred", segment(3, 22, regionInfo(4, 4, 0, 0) + fields, {2, 2}),
       "Bad symbol dictionary reference in JBIG2 halftone segment"},
      {"a missing number", segment(3, 22, regionInfo(4, 4, 0, 0) + fields, {9}),
       "Bad symbol dictionary reference in JBIG2 halftone segment"},
      {"a bitmap, not a dictionary", generic + segment(3, 22, regionInfo(4, 4, 0, 0) + fields, {4}),
       "Bad symbol dictionary reference in JBIG2 halftone segment"},
      {"region width 0", segment(3, 22, regionInfo(0, 4, 0, 0) + fields, {2}),
       "Bad bitmap size in JBIG2 halftone segment"},
      {"region too large", segment(3, 22, regionInfo(0x10000, 0x8000, 0, 0) + fields, {2}),
       "Bad bitmap size in JBIG2 halftone segment"},
      {"grid height 0",
       segment(3, 22, regionInfo(4, 4, 0, 0) + bytes({1}) + halftoneFields(2, 0, 0, 0, 256, 0),
               {2}),
       "Bad grid size in JBIG2 halftone segment"},
      {"grid too large",
       segment(3, 22,
               regionInfo(4, 4, 0, 0) + bytes({1}) + halftoneFields(0x10000, 0x8000, 0, 0, 256, 0),
               {2}),
       "Bad grid size in JBIG2 halftone segment"},
      {"fields cut short", segment(3, 22, regionInfo(4, 4, 0, 0) + bytes({1, 0, 0}), {2}),
       "Unexpected EOF in JBIG2 stream"},
      {"dictionary fields cut short", segment(5, 16, bytes({0, 4, 4, 0})),
       "Unexpected EOF in JBIG2 stream"},
  };
  for (const Case& c : cases) {
    auto s = jbig2(page + dict + c.stream);
    const std::vector<std::string> msgs = reports([&] { s->rewind(); });
    ASSERT_FALSE(msgs.empty()) << c.what;
    EXPECT_EQ(msgs[0], c.message) << c.what;
    for (int y = 0; y < 16; ++y) EXPECT_EQ(rowBits(*s->pageBitmap(), y), std::string(16, '0'));
    EXPECT_EQ(s->lookupSegment(3), nullptr) << c.what;
  }
  // The same dictionary with a good region: a 2 x 2 grid of 1 x 1 cells, gray values
  // from one MMR plane (row 0: white, black; row 1: black, white).
  auto s = jbig2(page + dict +
                 segment(3, 22,
                         regionInfo(4, 4, 1, 1) + fields +
                             bits("001 000111 010 001 00110101 010 1 000000000001000000000001"),
                         {2}));
  EXPECT_TRUE(reports([&] { s->rewind(); }).empty());
  EXPECT_EQ(rowBits(*s->pageBitmap(), 1).substr(0, 4), "0010");
  EXPECT_EQ(rowBits(*s->pageBitmap(), 2).substr(0, 4), "0100");
}

// One black 1 x 1 pattern: no grey planes and no data (the arithmetic decoder must not
// take bytes past the segment), every cell draws it.
TEST(Jbig2Halftone, GridGeometryWithOnePattern) {
  const std::string dict =
      segment(2, 16, patternFields(1, 1, 1, 0) + bits("001 00110101 010 000000000001000000000001"));
  struct Case {
    int32_t gx, gy;
    int sx, sy;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {0, 0, 256, 0, {"1100", "1100", "0000"}},
      // Rotated: cell (m, n) at x = m, y = -n.
      {0, 0, 0, 256, {"1100", "0000", "0000"}},
      {0, 256, 0, 256, {"1100", "1100", "0000"}},
      // Half-pixel offsets round down: -128 >> 8 is -1.
      {-128, 384, 256, 0, {"0000", "1000", "1000"}},
  };
  for (const Case& c : cases) {
    auto s = jbig2(
        segment(1, 48, pageInfo(4, 3)) + dict +
        segment(3, 22,
                regionInfo(4, 3, 0, 0) + bytes({0}) + halftoneFields(2, 2, c.gx, c.gy, c.sx, c.sy),
                {2}));
    EXPECT_TRUE(reports([&] { s->rewind(); }).empty());
    for (int y = 0; y < 3; ++y)
      EXPECT_EQ(rowBits(*s->pageBitmap(), y), c.rows[static_cast<size_t>(y)])
          << c.gx << "," << c.gy << " step " << c.sx << "," << c.sy << " row " << y;
  }
}

TEST(Jbig2Halftone, MissingEndOfBlockIsReportedPerPlane) {
  auto s = jbig2(fixture("ht_mmr_no_eofb.jb2"));
  const std::vector<std::string> msgs = reports([&] { s->rewind(); });
  EXPECT_EQ(std::count(msgs.begin(), msgs.end(), "Missing EOFB in JBIG2 MMR bitmap data"), 2);
  ASSERT_NE(s->pageBitmap(), nullptr);
}

// Declared counts and sizes are refused before anything of their size is allocated or
// decoded, and a grid of many tiny cells costs bounded time.
TEST(Jbig2Halftone, HostileSizesAreBounded) {
  const std::string page = segment(1, 48, pageInfo(64, 64));
  // Arithmetic data that end at once in a marker: every pixel decodes from 1-bits.
  const std::string noData = std::string(14, '\0') + bytes({0xFF, 0xAC});
  const std::string tiny = segment(2, 16, patternFields(0, 1, 1, 1) + noData);
  const auto gridOf = [](uint32_t w, uint32_t h) {
    return segment(3, 22,
                   regionInfo(64, 64, 0, 0) + bytes({0}) + halftoneFields(w, h, 0, 0, 256, 0), {2});
  };
  struct Case {
    const char* what;
    std::string stream;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"grayMax wraps the pattern count", segment(2, 16, patternFields(0, 4, 4, 0xFFFFFFFF)),
       "JBIG2 bitmap size is out of range"},
      {"patterns of width 0", segment(2, 16, patternFields(0, 0, 4, 3)),
       "JBIG2 bitmap size is out of range"},
      {"patterns of height 0", segment(2, 16, patternFields(0, 4, 0, 3)),
       "JBIG2 bitmap size is out of range"},
      {"a billion tiny patterns", segment(2, 16, patternFields(0, 1, 1, 1000000000)),
       "JBIG2 bitmap size is out of range"},
      {"a grid of 2^31 cells", tiny + gridOf(0xFFFF, 0x7FFF),
       "Bad grid size in JBIG2 halftone segment"},
      {"a grid wider than a bitmap may be", tiny + gridOf(0x7FFFFFFE, 1),
       "Bad grid size in JBIG2 halftone segment"},
      {"eight planes over 2^26 cells",
       segment(2, 16, patternFields(0, 1, 1, 255) + noData) + gridOf(0x2000, 0x2000),
       "Bad grid size in JBIG2 halftone segment"},
  };
  for (const Case& c : cases) {
    auto s = jbig2(page + c.stream);
    const std::vector<std::string> msgs = reports([&] { s->rewind(); });
    ASSERT_FALSE(msgs.empty()) << c.what;
    EXPECT_EQ(msgs[0], c.message) << c.what;
    EXPECT_EQ(s->lookupSegment(3), nullptr) << c.what;
  }
  // A grid of no columns and 2^31 rows over one pattern has nothing to walk.
  const std::string onePattern =
      segment(2, 16, patternFields(1, 1, 1, 0) + bits("001 00110101 010 000000000001000000000001"));
  auto empty = jbig2(
      page + onePattern +
      segment(3, 22,
              regionInfo(64, 64, 0, 0) + bytes({1}) + halftoneFields(0, 0x78000000, 0, 0, 256, 0),
              {2}));
  EXPECT_TRUE(reports([&] { empty->rewind(); }).empty());
  // Within the limits, 2^19 cells all drawn at one place with 255 x 255 patterns: the
  // drawing is charged to the stream's work budget and stops when that runs out.
  const std::string big = segment(2, 16, patternFields(0, 255, 255, 1) + noData);
  auto s = jbig2(
      segment(1, 48, pageInfo(256, 256)) + big +
      segment(3, 22,
              regionInfo(255, 255, 0, 0) + bytes({0}) + halftoneFields(0x200, 0x400, 0, 0, 0, 0),
              {2}));
  s->setMaxPixels(uint64_t{1} << 24);
  const std::vector<std::string> msgs = reports([&] { s->rewind(); });
  EXPECT_NE(std::find(msgs.begin(), msgs.end(), "Too much work in JBIG2 stream"), msgs.end())
      << (msgs.empty() ? "" : msgs[0]);
}

TEST(Jbig2Halftone, DrawingIsBoundedByThePage) {
  // The same 2^19 cells of 255 x 255 pixels at one place on a 256 x 256 page, at the
  // default limits: the work allowed follows the page, not the largest bitmap.
  const std::string noData = std::string(14, '\0') + bytes({0xFF, 0xAC});
  auto s = jbig2(
      segment(1, 48, pageInfo(256, 256)) + segment(2, 16, patternFields(0, 255, 255, 1) + noData) +
      segment(3, 22,
              regionInfo(255, 255, 0, 0) + bytes({0}) + halftoneFields(0x200, 0x400, 0, 0, 0, 0),
              {2}));
  const std::vector<std::string> msgs = reports([&] { s->rewind(); });
  EXPECT_NE(std::find(msgs.begin(), msgs.end(), "Too much work in JBIG2 stream"), msgs.end())
      << (msgs.empty() ? "" : msgs[0]);
}
}  // namespace
}  // namespace paxodor
