#include "reader/ccitt_fax_stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "reader/object_parser.h"
#include "reader/testing/test_streams.h"

namespace paxodor {
namespace {

namespace fs = std::filesystem;
using testing::bytes;
using testing::filtered;

// Packs a string of 0 and 1 (other characters ignored) into bytes, most significant bit
// first, the last byte padded with zeros.
std::string bits(const std::string& text) {
  std::string out;
  int n = 0, byte = 0;
  for (char c : text) {
    if (c != '0' && c != '1') continue;
    byte = byte * 2 + (c == '1');
    if (++n == 8) {
      out += static_cast<char>(byte);
      n = byte = 0;
    }
  }
  if (n > 0) out += static_cast<char>(byte << (8 - n));
  return out;
}

std::unique_ptr<PdfStream> ccitt(const std::string& params, const std::string& data) {
  return filtered("<< /Filter /CCITTFaxDecode /DecodeParms << " + params + " >> >>", data);
}

std::string decode(const std::string& params, const std::string& data) {
  return testing::readAll(ccitt(params, data).get());
}

constexpr const char* kEol = "000000000001";

std::string eols(int n, const char* tag = "") {
  std::string out;
  for (int i = 0; i < n; ++i) out += std::string(kEol) + tag;
  return out;
}

TEST(CcittFaxTest, RowsFromHandCodedData) {
  struct Case {
    const char* what;
    std::string params;
    std::string data;
    std::string expected;
  };
  const Case cases[] = {
      {"vertical 0 against the all-white row, then end of block", "/K -1 /Columns 8",
       bits("1" + eols(2)), "\xFF"},
      {"BlackIs1 inverts every byte, padding included", "/K -1 /Columns 5 /BlackIs1 true",
       bits("001 0111 11 1" + eols(2)), bytes({0x37})},
      {"Rows without EndOfBlock ends the image although data follow",
       "/K -1 /Columns 8 /Rows 2 /EndOfBlock false", bits("1111"), bytes({0xFF, 0xFF})},
      {"Rows is ignored with EndOfBlock", "/K -1 /Columns 8 /Rows 2", bits("1111"),
       bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {"an EOL among a row's run codes does not move the row on",
       "/K 0 /Columns 8 /EndOfBlock false", bits("0111 010" + std::string(kEol) + "11 1000"),
       bytes({0xC7})},
      {"EncodedByteAlign: every row starts on a byte (one-dimensional)",
       "/K 0 /Columns 8 /EncodedByteAlign true", bits("10011000 1011011"), bytes({0xFF, 0xF0})},
      {"EncodedByteAlign: every row starts on a byte (two-dimensional)",
       "/K -1 /Columns 8 /EncodedByteAlign true", bits("10000000 01010000"), bytes({0xFF, 0xFE})},
      {"EncodedByteAlign with EndOfBlock: an end-of-block pair after the padding",
       "/K -1 /Columns 8 /EncodedByteAlign true", bits("10000000" + eols(2)) + "\xFF", "\xFF"},
      {"Columns 0 is 1", "/K -1 /Columns 0", bits("1"), bytes({0x80})},
      {"negative Columns is 1", "/K -1 /Columns -5 /BlackIs1 true", bits("1"), bytes({0x7F})},
      {"a bad run code costs one bit and one pixel", "/K 0 /Columns 8",
       bits("0111" + std::string(20, '0') + "1 10011"), bytes({0xD5, 0xFF})},
      {"pass mode past the reference row's last change reaches the end of the row",
       "/K -1 /Columns 16",
       bits("001 0111 11 001 0111 11 001 0111 11 001 0111 11"  // changes every 2 pixels
            "001 1100 0000101"                                 // one change, at 5
            "001 00111 11 0001"                                // to 12, then pass
            "111" +                                            // the same again
            eols(2)),
       bytes({0xCC, 0xCC, 0xF8, 0x00, 0xFF, 0xCF, 0xFF, 0xCF})},
      {"a bad mode code ends the image with the row filled white", "/K -1 /Columns 16",
       bits("1 001 1000 11 0000001 1 1"), bytes({0xFF, 0xFF, 0xE7, 0xFF})},
      {"end of data in a one-dimensional row: runs of one pixel fill it", "/K 0 /Columns 12",
       bits("1000"), bytes({0xEA, 0xA0})},
      {"an erroneous row (too long) is cut, and the rows after it stay",
       "/K 0 /Columns 8 /EndOfLine true /EndOfBlock false",
       bits(std::string(kEol) + "00111" + kEol + "1011 011" + kEol + "10011"),
       bytes({0xFF, 0xF0, 0xFF})},
      {"after a bad row without an EOL behind it the data end and the row is dropped",
       "/K 0 /Columns 8 /EndOfLine true", bits(std::string(kEol) + "10011" + kEol + "00111 0101"),
       bytes({0xFF})},
      {"the return to control (six EOLs) ends one-dimensional data", "/K 0 /Columns 8",
       bits(std::string(kEol) + "10011" + eols(6) + "10011 10011"), bytes({0xFF})},
      {"the return to control with tag bits ends mixed data", "/K 2 /Columns 8",
       bits(std::string(kEol) + "1 10011" + eols(6, "1") + "10011 10011"), bytes({0xFF})},
      {"mixed coding: the tag bit after each EOL picks the next row's coding",
       "/K 2 /Columns 8 /EndOfBlock false",
       bits(std::string(kEol) + "1 1011 011" + kEol + "0 11" + kEol + "0 011 1" + kEol + "1 10011"),
       bytes({0xF0, 0xF0, 0xF8, 0xFF})},
      {"leading zero bits and an EOL are skipped, and EOLs are expected from then on",
       "/K 0 /Columns 8 /EndOfBlock false",
       bits("0000000000000000000" + std::string(kEol) + "10011 0101" + kEol + "10011"),
       bytes({0xFF, 0xFF})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.params, c.data), c.expected) << c.what;
  }
}

TEST(CcittFaxTest, ReadsNoFurtherThanTheLastRowWithoutEndOfBlock) {
  // Data behind an image that Rows delimits (the rest of a content stream, say) stay
  // unread: the last codes end on a byte boundary, and neither the code search nor the
  // end of the image looks past it.
  struct Case {
    const char* params;
    std::string image;
    std::string expected;
  };
  const Case cases[] = {
      {"/K -1 /Columns 64 /Rows 2 /EndOfBlock false", bits("1 001 00111 00001101000 0001"),
       std::string(8, '\xFF') + bytes({0xFF, 0xC0, 0x00, 0x03, 0xFF, 0xFF, 0xFF, 0xFF})},
      {"/K 0 /Columns 16 /Rows 1 /EndOfBlock false", bits("1000 11 1011 11 1100"),
       bytes({0xE7, 0x9F})},
  };
  for (const Case& c : cases) {
    auto s = ccitt(c.params, c.image + "EI Q");
    s->rewind();
    std::string out;
    for (int ch; (ch = s->readChar()) >= 0;) out += static_cast<char>(ch);
    EXPECT_EQ(out, c.expected) << c.params;
    EXPECT_EQ(s->tell(), static_cast<int64_t>(c.image.size())) << c.params;
    s->close();
  }
}

TEST(CcittFaxTest, HostileDataEndQuickly) {
  // Any width up to the bound decodes; a wider one reads as empty instead of allocating
  // gigabytes for a file of a few bytes.
  EXPECT_EQ(decode("/K -1 /Columns 2000000", bits("1")), std::string(250000, '\xFF'));
  EXPECT_EQ(decode("/K -1 /Columns 3000000", bits("1")), "");
  EXPECT_EQ(decode("/K 0 /Columns 2147483647", bits("1")), "");
  EXPECT_GT(CcittFaxDecodeStream::lineMemory(3000000), kMaxStreamAllocation);

  // Nothing but zero bits: no row at all.
  EXPECT_EQ(decode("/K -1 /Columns 1728", std::string(8 << 20, '\0')), "");
  EXPECT_EQ(decode("/K 0 /Columns 8", bits("10011") + std::string(8 << 20, '\0')), "\xFF");
  // Make-up codes adding up beyond the range of an int: the row is cut.
  std::string longRun;
  for (int i = 0; i < 900000; ++i) longRun += "000000011111";
  EXPECT_EQ(decode("/K 0 /Columns 8", bits("0111 011" + longRun + "00110101")), bytes({0xC3}));
  // Endless EOLs in a row's place: each is read once, then the data end.
  EXPECT_EQ(decode("/K 0 /Columns 8 /EndOfBlock false", bits(eols(100000))).size(), 1u);
}

// Images coded by libtiff (through Pillow and tiffcp): Group 4, Group 3 one- and
// two-dimensional with and without fill bits, and modified Huffman, with the parameters
// a PDF would carry; made at test time by testdata/ccitt/make_ccitt_fixtures.py.
TEST(CcittFaxOracleTest, ImagesFromLibtiffDecodeToTheirPixels) {
  fs::path dir = fs::path(PAXODOR_BINARY_DIR) / "reader" / "ccitt_fixtures";
  fs::remove_all(dir);
  std::string command = std::string("/usr/bin/python3 ") + PAXODOR_TEST_SRC_DIR +
                        "/testdata/ccitt/make_ccitt_fixtures.py " + dir.string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  int cases = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".dict") continue;
    fs::path base = entry.path();
    base.replace_extension();
    std::string name = base.filename().string();
    std::string expected = testing::readFile(base.string() + ".expected");
    auto s = filtered(testing::readFile(entry.path()), testing::readFile(base.string() + ".bin"));
    std::string out = testing::readAll(s.get());
    EXPECT_EQ(out.size(), expected.size()) << name;
    if (out.size() == expected.size()) {
      EXPECT_TRUE(out == expected)
          << name << ": first difference at byte "
          << std::mismatch(out.begin(), out.end(), expected.begin()).first - out.begin();
    }
    EXPECT_TRUE(testing::readAllBlocks(s.get(), 1000) == expected) << name;
    EXPECT_TRUE(testing::readMixed(s.get()) == expected) << name;
    ++cases;
  }
  EXPECT_GT(cases, 90);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace paxodor
