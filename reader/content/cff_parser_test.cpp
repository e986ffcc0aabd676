/*
 * Builds small CFF programs with CffBuilder and checks what CffFontParser reads from them: names,
 * charsets, encodings, Top and Private DICT values, FDSelect and the global subroutine bias. The
 * cases cover the data formats and predefined tables, the CID-keyed layout with several font
 * dictionaries, and structural faults and truncation, where make must return null rather than read
 * past the buffer.
 */
#include "reader/content/cff_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "reader/content/cff_tables.h"
#include "reader/content/testing/font_test_support.h"
#include "reader/content/type1_parser.h"

namespace paxodor {
namespace {

using testing::bytesOf;
using testing::CffBuilder;
using testing::cffInt;
using testing::u8;

testing::ParsedFont<CffFontParser> parse(const std::string& text) {
  return testing::makeParser<CffFontParser>(text);
}

// ok starts true so that a cleared flag from stringFor shows up as "<bad>", which sets a missing
// string apart from a real name.
std::string nameOf(const CffFontParser& parser, int glyph) {
  char text[256];
  bool ok = true;
  parser.stringFor(parser.charsetId(glyph), text, ok);
  return ok ? text : "<bad>";
}

TEST(CffParser, ReadsNameCharsetEncodingAndDicts) {
  CffBuilder b;
  b.strings = {"custom1", "custom2"};
  b.glyphs = 4;
  // Glyph 0 is always .notdef and takes no charset entry, so three ids cover all four glyphs.
  b.charset = bytesOf({0, 0, 34, 1, 0x87, 1, 0x88});  // A, custom1, custom2
  // Format 0x80: codes for glyphs 1..3, then a supplement naming code 200 "B".
  b.encoding = bytesOf({0x80, 3, 65, 97, 98, 1, 200, 0, 35});
  b.topPrefix = bytesOf({30, 0x2A, 0x5F, 12, 2}) +  // ItalicAngle 2.5
                bytesOf({30, 0x1C, 0x3F, 139, 139, 30, 0x1C, 0x3F, 139, 139, 12, 7});
  b.privateDict = bytesOf({139 + 10, 139 + 5, 139 - 3, 6}) +  // BlueValues 10 15 12
                  bytesOf({30, 0x2A, 0x5F, 21}) +             // nominalWidthX 2.5
                  cffInt(300) + bytesOf({19});                // Subrs
  auto parser = parse(b.build());
  ASSERT_NE(parser, nullptr);
  EXPECT_STREQ(parser->name(), "TestFont");
  EXPECT_EQ(parser->glyphCount(), 4);
  EXPECT_EQ(nameOf(*parser, 0), ".notdef");
  EXPECT_EQ(nameOf(*parser, 1), "A");
  EXPECT_EQ(nameOf(*parser, 2), "custom1");
  EXPECT_EQ(nameOf(*parser, 3), "custom2");
  // Glyph 4 is one past glyphCount, so charsetId reports 0.
  EXPECT_EQ(parser->charsetId(4), 0);
  const char* const* encoding = parser->encoding();
  ASSERT_NE(encoding, nullptr);
  EXPECT_STREQ(encoding[65], "A");
  EXPECT_STREQ(encoding[97], "custom1");
  EXPECT_STREQ(encoding[98], "custom2");
  EXPECT_STREQ(encoding[200], "B");
  // Codes that no glyph or supplement names stay null in the encoding built from the data.
  EXPECT_EQ(encoding[66], nullptr);

  const CffTopDict& top = parser->topDict();
  EXPECT_DOUBLE_EQ(top.italicAngle, 2.5);
  EXPECT_TRUE(top.hasFontMatrix);
  EXPECT_DOUBLE_EQ(top.fontMatrix[0], 0.001);
  EXPECT_DOUBLE_EQ(top.fontMatrix[3], 0.001);
  // A two-byte operator is recorded as escape byte times 256 plus the second byte: the ItalicAngle
  // operator 12 2 comes out as 0x0C02.
  EXPECT_EQ(top.firstOperator, 0x0C02);
  ASSERT_EQ(parser->privateDicts().size(), 1u);
  const CffPrivateDict& priv = parser->privateDicts()[0];
  ASSERT_EQ(priv.blueValueCount, 3);
  EXPECT_EQ(priv.blueValues[0], 10);
  EXPECT_EQ(priv.blueValues[1], 15);
  EXPECT_EQ(priv.blueValues[2], 12);
  EXPECT_DOUBLE_EQ(priv.nominalWidthX, 2.5);
  EXPECT_TRUE(priv.nominalWidthXIsReal);
  // The Subrs operand counts from the start of the Private DICT, so 300 is added to privateOffset.
  EXPECT_EQ(priv.subrsOffset, top.privateOffset + 300);
  // blueScale was never set in this Private DICT, so it keeps its default.
  EXPECT_DOUBLE_EQ(priv.blueScale, 0.039625);
}

TEST(CffParser, EncodingAndCharsetFormats) {
  {  // Format 1 ranges; codes past 255 use up glyphs.
    CffBuilder b;
    b.glyphs = 6;
    b.charset = bytesOf({1, 0, 34, 4});  // A..E
    // The first range starts at code 254 and covers 3 glyphs: A gets 254, B 255, and C gets 256,
    // which has no slot but still uses up C. The second range, with no codes left, starts at 70
    // and gives D.
    b.encoding = bytesOf({1, 2, 254, 2, 70, 0});
    auto parser = parse(b.build());
    ASSERT_NE(parser, nullptr);
    EXPECT_STREQ(parser->encoding()[254], "A");
    EXPECT_STREQ(parser->encoding()[255], "B");
    EXPECT_STREQ(parser->encoding()[70], "D");
    EXPECT_EQ(nameOf(*parser, 5), "E");
  }
  {  // Format 2 charset with a 16-bit count.
    CffBuilder b;
    b.glyphs = 3;
    // The range starts at id 34 (A) and covers 6 ids through its 16-bit count, so glyph 2 gets the
    // next id, B.
    b.charset = bytesOf({2, 0, 34, 0, 5});
    // Encoding offset 0 selects the predefined Standard encoding, which is returned as the shared
    // table itself.
    b.encodingOffset = 0;
    auto parser = parse(b.build());
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(nameOf(*parser, 2), "B");
    EXPECT_EQ(parser->encoding(), fontFileStandardEncoding);
  }
  {  // Predefined charsets and encodings are not read from the data.
    CffBuilder b;
    b.glyphs = 300;
    // Offset 1 selects the predefined Expert charset and encoding without reading any data; glyph
    // 299 lies past the 166 entries of that charset.
    b.charsetOffset = 1;
    b.encodingOffset = 1;
    auto parser = parse(b.build());
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(parser->encoding(), fontFileExpertEncoding);
    EXPECT_EQ(nameOf(*parser, 1), "space");
    EXPECT_EQ(nameOf(*parser, 2), "exclamsmall");
    EXPECT_EQ(parser->charsetId(299), 0);  // beyond the predefined charset
  }
  {  // Format 0x80 with no codes and one supplement.
    CffBuilder b;
    // Format 0x80 with zero codes: the single supplement maps code 65 to id 34 (A), and every
    // other code stays null.
    b.encoding = bytesOf({0x80, 0, 1, 65, 0, 34});
    auto parser = parse(b.build());
    ASSERT_NE(parser, nullptr);
    EXPECT_STREQ(parser->encoding()[65], "A");
    EXPECT_EQ(parser->encoding()[66], nullptr);
  }
}

TEST(CffParser, StrayByteAndSubrBias) {
  CffBuilder b;
  // One extra byte in front of the program must not stop the parse or change the name or the
  // Standard encoding.
  auto parser = parse(bytesOf({0x25}) + b.build());
  ASSERT_NE(parser, nullptr);
  EXPECT_STREQ(parser->name(), "TestFont");
  EXPECT_STREQ(parser->encoding()[66], "B");

  const std::pair<int, int> biases[] = {
      {0, 107}, {1239, 107}, {1240, 1131}, {33899, 1131}, {33900, 32768}};
  for (const auto& [count, bias] : biases) {
    CffBuilder g;
    g.globalSubrs = count;
    auto p = parse(g.build());
    ASSERT_NE(p, nullptr) << count;
    EXPECT_EQ(p->globalSubrBias(), bias) << count;
  }
}

TEST(CffParser, CidKeyedFonts) {
  CffBuilder b;
  b.glyphs = 5;
  b.charset = bytesOf({2, 0, 10, 0, 3});  // CIDs 10..13
  b.topPrefix = bytesOf({139 + 1, 139 + 2, 139, 12, 30});
  auto withoutFds = parse(b.build());
  ASSERT_NE(withoutFds, nullptr);
  EXPECT_TRUE(withoutFds->isCidKeyed());
  EXPECT_EQ(withoutFds->encoding(), nullptr);
  // The last of the 5 glyphs takes the fourth CID of the range starting at 10, which is 13.
  EXPECT_EQ(withoutFds->charsetId(4), 13);
  EXPECT_EQ(withoutFds->topDict().registry, 1);
  // A CID font with no FDArray still gets one Private DICT, and every glyph selects FD 0.
  EXPECT_EQ(withoutFds->privateDicts().size(), 1u);
  EXPECT_EQ(withoutFds->fdSelect(), std::vector<uint8_t>(5, 0));

  // Two font dictionaries, the second with its own matrix and Private DICT; FDSelect
  // format 3 gives glyphs 0..1 to FD 0 and 2..4 to FD 1.
  auto withFds = [&b](const std::string& fd1, const std::string& fdSelect) {
    // A first suffix with zero operands is set so that tailStart is measured with both offset
    // operators already in the Top DICT; the suffix is rebuilt below with the real offsets.
    b.topSuffix = cffInt(0) + bytesOf({12, 36}) + cffInt(0) + bytesOf({12, 37});
    const int tail = b.tailStart();
    const std::string privateDict = bytesOf({139 + 50, 20});
    const std::string fd0 = cffInt(0) + cffInt(0) + bytesOf({18});
    std::string fd = fd1;
    const size_t at = fd.find("PRIV");
    // The four placeholder bytes after the 29 prefix are replaced by the tail offset's encoding
    // with its first byte removed.
    if (at != std::string::npos) fd.replace(at, 4, cffInt(tail).substr(1));
    const std::string fdArray = testing::cffIndex({fd0, fd});
    const int fdArrayAt = tail + static_cast<int>(privateDict.size());
    const int fdSelectAt = fdArrayAt + static_cast<int>(fdArray.size());
    b.topSuffix = cffInt(fdArrayAt) + bytesOf({12, 36}) + cffInt(fdSelectAt) + bytesOf({12, 37});
    b.tail = privateDict + fdArray + fdSelect;
    return parse(b.build());
  };
  // The six zero operands before the matrix operator give FD 1 an all-zero FontMatrix. FD 0 points
  // its Private operator at offset 0, so only FD 1 gets the defaultWidthX of 50.
  const std::string fd1 = bytesOf({139, 139, 139, 139, 139, 139, 12, 7}) + cffInt(2) +
                          bytesOf({29}) + "PRIV" + bytesOf({18});
  const std::string fdSelect = bytesOf({3, 0, 2, 0, 0, 0, 0, 2, 1, 0, 5});
  auto parser = withFds(fd1, fdSelect);
  ASSERT_NE(parser, nullptr);
  ASSERT_EQ(parser->privateDicts().size(), 2u);
  EXPECT_FALSE(parser->privateDicts()[0].hasFontMatrix);
  EXPECT_TRUE(parser->privateDicts()[1].hasFontMatrix);
  EXPECT_DOUBLE_EQ(parser->privateDicts()[1].fontMatrix[0], 0);
  EXPECT_DOUBLE_EQ(parser->privateDicts()[1].defaultWidthX, 50);
  EXPECT_EQ(parser->fdSelect(), (std::vector<uint8_t>{0, 0, 1, 1, 1}));
  // Format 0 needs one FD byte per glyph, so 4 bytes for 5 glyphs is too short.
  EXPECT_EQ(withFds(fd1, bytesOf({0, 0, 1, 0, 1})), nullptr);  // format 0, cut short
  auto format0 = withFds(fd1, bytesOf({0, 0, 1, 0, 1, 1}));
  ASSERT_NE(format0, nullptr);
  EXPECT_EQ(format0->fdSelect(), (std::vector<uint8_t>{0, 1, 0, 1, 1}));

  // A range that runs past the glyph count fails the parse.
  EXPECT_EQ(withFds(fd1, bytesOf({3, 0, 2, 0, 0, 0, 0, 2, 1, 0, 6})), nullptr);
  // So does a font dictionary whose Private operator lacks an operand.
  EXPECT_EQ(withFds(cffInt(5) + bytesOf({18}), fdSelect), nullptr);
}

TEST(CffParser, StructuralFaultsFailTheParse) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  CffBuilder noCharStrings;
  noCharStrings.charStrings = false;
  CffBuilder badString;
  badString.encoding = bytesOf({0x80, 0, 1, 65, 1, 0x87});  // id 391, no strings
  CffBuilder badCharset;
  badCharset.charsetOffset = 100000;
  std::string badOffsetSize = CffBuilder().build();
  badOffsetSize[6] = 5;  // the Name INDEX's offset size
  std::string pastEnd = CffBuilder().build();
  pastEnd[8] = static_cast<char>(200);  // the Name INDEX's last offset
  const Case cases[] = {
      {"no CharStrings", noCharStrings.build()},
      {"string id outside the String INDEX", badString.build()},
      {"charset outside the data", badCharset.build()},
      {"offset size 5", badOffsetSize},
      {"INDEX past the end", pastEnd},
      {"empty", ""},
      {"header only", bytesOf({1, 0, 4, 4})},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.bytes), nullptr) << c.what;
  CffBuilder good;
  ASSERT_NE(parse(good.build()), nullptr);
}

TEST(CffParser, EveryTruncationIsSafe) {
  // Each prefix of a valid program, copied to an exact-size buffer so that the
  // sanitizers see any read past it, either parses or fails; none may crash.
  CffBuilder b;
  b.strings = {"custom1"};
  b.charset = bytesOf({0, 1, 0x87, 0, 35});
  b.encoding = bytesOf({0x80, 2, 65, 66, 1, 67, 0, 34});
  const std::string full = b.build();
  int parsed = 0;
  // The prefixes run from the empty buffer up to and including the full program.
  for (size_t n = 0; n <= full.size(); ++n) {
    std::vector<uint8_t> exact(full.begin(), full.begin() + static_cast<long>(n));
    parsed += CffFontParser::make(exact.data(), static_cast<int>(n)) != nullptr;
  }
  // The Private DICT is last: programs cut inside it fail as well.
  EXPECT_EQ(parsed, 1);
}

TEST(CffParser, RealOperands) {
  // Real operands in the Top DICT: "2.5", "1e-3", "-1.25e2" and one longer than
  // the 64 characters kept.
  struct Case {
    std::string bytes;
    double value;
  } cases[] = {
      {bytesOf({30, 0x2A, 0x5F}), 2.5},
      {bytesOf({30, 0x1C, 0x3F}), 0.001},
      {bytesOf({30, 0xE1, 0xA2, 0x5B, 0x2F}), -125},
      {bytesOf({30}) + std::string(40, '\x11') + bytesOf({0xFF}), 1.1111111111111111e63},
  };
  for (const auto& c : cases) {
    CffBuilder b;
    b.topPrefix = c.bytes + bytesOf({12, 2});
    auto parser = parse(b.build());
    ASSERT_NE(parser, nullptr);
    EXPECT_DOUBLE_EQ(parser->topDict().italicAngle, c.value);
  }
}

TEST(CffParser, StandardStringsAndCharsets) {
  // Spot checks of entries at or near the end of each table against the sizes declared in
  // cff_tables.h.
  EXPECT_STREQ(cffStandardStrings[0], ".notdef");
  EXPECT_STREQ(cffStandardStrings[390], "Semibold");
  EXPECT_EQ(cffIsoAdobeCharset[228], 228);
  EXPECT_STREQ(cffStandardStrings[cffExpertCharset[165]], "Ydieresissmall");
  EXPECT_STREQ(cffStandardStrings[cffExpertSubsetCharset[86]], "commainferior");
}

}  // namespace
}  // namespace paxodor
