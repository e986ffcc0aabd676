/*
 * Checks Type1FontParser on font text built inside each test. It covers reading the name, encoding
 * and matrix from one program, the Standard encoding and the order of keywords, joining PFB
 * segments and where joining stops, the limits on lines scanned, and data that ends inside or just
 * after a keyword.
 */
#include "reader/content/type1_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "reader/content/testing/font_test_support.h"

namespace paxodor {
namespace {

using testing::pfbSegment;
using testing::u8;

testing::ParsedFont<Type1FontParser> parserFor(const std::string& text) {
  return testing::makeParser<Type1FontParser>(text);
}

const std::string kHeader = "%!PS-AdobeFont-1.0: Sample 001\n12 dict begin\n";

TEST(Type1Parser, ReadsNameEncodingAndMatrix) {
  const std::string font = kHeader +
                           "/FontName /ABCDEF+Sample def\r\n"
                           "/FontMatrix [0.002 0 0.1 0.002 5 -6] readonly def\r"
                           "/Encoding 256 array\n"
                           "0 1 255 {1 index exch /.notdef put} for\n"
                           "dup 8#101 /A put dup 66 /B put\n"
                           "\tdup 32 /space put dup 65 /Aacute put\n"
                           "dup 300 /big put dup 67 /C junk dup 68 /D put\n"
                           "readonly def\n"
                           "dup 69 /E put\n"
                           "currentdict end\n";
  // Lines end with LF, CR LF and a lone CR, so all three kinds of line end are covered.
  auto parser = parserFor(font);
  ASSERT_NE(parser->name(), nullptr);
  EXPECT_STREQ(parser->name(), "ABCDEF+Sample");
  const char* const* encoding = parser->encoding();
  ASSERT_NE(encoding, nullptr);
  EXPECT_NE(encoding, fontFileStandardEncoding);
  EXPECT_STREQ(encoding[65], "Aacute");  // a later group replaces the code's name
  EXPECT_STREQ(encoding[66], "B");
  EXPECT_STREQ(encoding[32], "space");
  EXPECT_STREQ(encoding[67], "C");   // read before the failed "put"
  EXPECT_EQ(encoding[68], nullptr);  // ... which ends the line
  EXPECT_EQ(encoding[69], nullptr);  // after "readonly def"
  int named = 0;
  for (int i = 0; i < 256; ++i) named += encoding[i] != nullptr;
  // The four named codes are 32, 65, 66 and 67. Code 300 is too large, 68 comes after the failed
  // put, and 69 comes after "readonly def".
  EXPECT_EQ(named, 4);
  // The matrix line ends with a lone CR and comes before the encoding, and it is still read in
  // full.
  EXPECT_DOUBLE_EQ(parser->fontMatrix()[2], 0.1);
  EXPECT_DOUBLE_EQ(parser->fontMatrix()[5], -6);
}

TEST(Type1Parser, ReadsMatrixAfterEncodingAndStandardEncoding) {
  auto parser = parserFor(kHeader +
                          "/Encoding StandardEncoding def\n"
                          "/FontMatrix [0.002 0 0.1 0.002 5 -6]readonly def\n"
                          "/FontName /Late def\n");
  EXPECT_EQ(parser->encoding(), fontFileStandardEncoding);
  // The shared Standard table maps code 65 to "A".
  EXPECT_STREQ(parser->encoding()[65], "A");
  // The name comes last and is still found, because the scan continues until both the name and the
  // encoding are set.
  EXPECT_STREQ(parser->name(), "Late");
  const double expected[6] = {0.002, 0, 0.1, 0.002, 5, -6};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(parser->fontMatrix()[i], expected[i]) << i;
}

TEST(Type1Parser, PfbSegmentsAreJoined) {
  const std::string text1 = kHeader + "/FontName /Seg def\n/Encoding StandardEncoding def\n";
  // The binary segment contains 0x80 bytes; they are copied as data and not taken as a segment
  // header.
  const std::string binary = std::string("\x01\x80\x00\xff", 4);
  const std::string text2 = "cleartomark\n";
  // The two bytes "\x80\x03" are the end marker; type 3 is not copied and stops the joining.
  const std::string pfb = pfbSegment(1, text1) + pfbSegment(2, binary) + pfbSegment(1, text2) +
                          std::string("\x80\x03", 2);
  auto parser = parserFor(pfb);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(parser->data()), parser->length()),
            text1 + binary + text2);
  EXPECT_STREQ(parser->name(), "Seg");

  // A segment longer than the data, or of another type, ends the copy.
  const std::string shortened = pfbSegment(1, text1) + pfbSegment(2, binary).substr(0, 8);
  // The segment header promises four bytes but only two follow, so checkRegion fails and only the
  // first segment is kept.
  EXPECT_EQ(parserFor(shortened)->length(), static_cast<int>(text1.size()));
  const std::string badType = pfbSegment(1, text1) + pfbSegment(5, binary);
  EXPECT_EQ(parserFor(badType)->length(), static_cast<int>(text1.size()));
  std::string huge = pfbSegment(1, text1);
  // A size of 0xFFFFFFFF is above 0x7FFFFFFF, which stops the copy.
  huge += std::string("\x80\x02\xff\xff\xff\xff", 6);
  EXPECT_EQ(parserFor(huge)->length(), static_cast<int>(text1.size()));
  // Not a PFB: used unchanged.
  EXPECT_EQ(parserFor(text1)->data()[0], '%');
}

TEST(Type1Parser, LimitsOfTheScan) {
  std::string header;
  // Each comment line is 10 bytes, so the name is the 101st line, one past the limit on passes;
  // dropping one comment line makes it the 100th line, which is found.
  for (int i = 0; i < 100; ++i) header += "% comment\n";
  EXPECT_EQ(parserFor(header + "/FontName /Deep def\n")->name(), nullptr);
  EXPECT_STREQ(parserFor(header.substr(10) + "/FontName /Deep def\n")->name(), "Deep");

  // Without a "def" the encoding ends after 300 lines.
  std::string lines = "/Encoding 256 array\n";
  for (int i = 0; i < 310; ++i)
    lines += "dup " + std::to_string(i % 256) + " /g" + std::to_string(i) + " put\n";
  auto parser = parserFor(lines);
  ASSERT_NE(parser->encoding(), nullptr);
  EXPECT_STREQ(parser->encoding()[0], "g256");
  EXPECT_STREQ(parser->encoding()[43], "g299");
  EXPECT_STREQ(parser->encoding()[44], "g44");

  // The last line of the data is never examined.
  auto last = parserFor("/Encoding 256 array\ndup 65 /A put\ndup 66 /B put");
  EXPECT_STREQ(last->encoding()[65], "A");
  // "dup 66 /B put" is the last line and has no line after it, so it is skipped.
  EXPECT_EQ(last->encoding()[66], nullptr);
}

TEST(Type1Parser, KeywordsAtTheEndOfTheData) {
  // Data that ends inside a keyword or right after it; nothing reads past the end.
  const std::string cases[] = {"",
                               "/FontNa",
                               "/FontName",
                               "/FontName /",
                               "/FontName /X",
                               "/FontMatrix [1 2",
                               "/Encoding 256 array",
                               "/Encoding 256 arr",
                               "\x80",
                               std::string("\x80\x01\x05\x00\x00", 5)};
  // Each case is copied into a vector of exactly its size, so any read past the end goes outside
  // the buffer.
  for (const auto& c : cases) {
    std::vector<uint8_t> exact(c.begin(), c.end());
    auto parser = Type1FontParser::make(exact.data(), static_cast<int>(exact.size()));
    parser->name();
    parser->encoding();
  }
  EXPECT_STREQ(parserFor("/FontName /X")->name(), "X");
  EXPECT_STREQ(parserFor("/FontName /")->name(), "");
  // Without a slash after the keyword, no name is set.
  EXPECT_EQ(parserFor("/FontName X")->name(), nullptr);
}

}  // namespace
}  // namespace paxodor
