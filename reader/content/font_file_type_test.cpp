#include "reader/content/font_file_type.h"

#include <gtest/gtest.h>

#include <string>

#include "reader/content/testing/font_test_support.h"

namespace paxodor {
namespace {

using testing::bytesOf;
using testing::CffBuilder;
using testing::cffInt;
using testing::pfbSegment;

struct ByteSource {
  std::string bytes;
  size_t at = 0;
  static int next(void* argument) {
    auto* s = static_cast<ByteSource*>(argument);
    return s->at < s->bytes.size() ? static_cast<uint8_t>(s->bytes[s->at++]) : -1;
  }
};

FontFileKind identify(const std::string& bytes, size_t* pulled = nullptr) {
  ByteSource source{bytes};
  const FontFileKind kind = FontTypeDetector::identifyStream(ByteSource::next, &source);
  if (pulled) *pulled = source.at;
  return kind;
}

std::string beU32(uint32_t v) {
  return bytesOf({int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)});
}

// An OpenType file whose directory lists the given tags; the "CFF " table (if listed)
// holds the program given.
std::string openType(const std::vector<std::string>& tags, const std::string& cff) {
  std::string s = "OTTO" + bytesOf({0, int(tags.size()), 0, 0, 0, 0, 0, 0});
  const uint32_t dataStart = 12 + 16 * static_cast<uint32_t>(tags.size());
  for (const auto& tag : tags) {
    s += tag + beU32(0) + beU32(tag == "CFF " ? dataStart : 0) + beU32(uint32_t(cff.size()));
  }
  return s + cff;
}

std::string cidCff() {
  CffBuilder b;
  b.topPrefix = bytesOf({139 + 1, 139 + 2, 139}) + bytesOf({12, 30});
  return b.build();
}

TEST(FontFileType, IdentifiesEachKind) {
  CffBuilder plain;
  const std::string pfaHeader = "%!PS-AdobeFont-1.0: Test 001\n";
  struct Case {
    const char* what;
    std::string bytes;
    FontFileKind kind;
  } cases[] = {
      {"PFA", pfaHeader + "/FontName /Test def\n", kFileType1Text},
      {"PFA FontType1", "%!FontType1-1.0\n", kFileType1Text},
      {"PFB", pfbSegment(1, pfaHeader) + pfbSegment(2, "xx"), kFileType1Binary},
      {"PFB FontType1 of 15", pfbSegment(1, "%!FontType1-1.0"), kFileType1Binary},
      {"PFB FontType1 of 10 says 10", bytesOf({0x80, 1}) + testing::u32le(10) + "%!FontType1-1.0",
       kFileUnknown},
      {"PFB AdobeFont of 15", bytesOf({0x80, 1}) + testing::u32le(15) + pfaHeader, kFileUnknown},
      {"TrueType", bytesOf({0, 1, 0, 0, 0, 9}), kFileTrueType},
      {"TrueType true", "true" + bytesOf({0, 9}), kFileTrueType},
      {"collection", "ttcf" + bytesOf({0, 1, 0, 0}), kFileTrueTypeCollection},
      {"bare CFF", plain.build(), kFileCff},
      {"CFF after a stray byte", bytesOf({0}) + plain.build(), kFileCff},
      {"CID-keyed CFF", cidCff(), kFileCffCid},
      {"CID after a stray byte", bytesOf({7}) + cidCff(), kFileCffCid},
      {"OpenType CFF", openType({"BASE", "CFF ", "OS/2"}, plain.build()), kFileOpenTypeCff},
      {"OpenType CID", openType({"CFF "}, cidCff()), kFileOpenTypeCffCid},
      {"OpenType without CFF", openType({"BASE", "OS/2"}, ""), kFileUnknown},
      {"OpenType of no tables", openType({}, ""), kFileUnknown},
      {"OpenType with a broken CFF", openType({"CFF "}, "\x01\x00\x04\x09"), kFileUnknown},
      {"three bytes", bytesOf({1, 0, 4}), kFileUnknown},
      {"empty", "", kFileUnknown},
      {"text", "hello world", kFileUnknown},
  };
  for (const auto& c : cases) EXPECT_EQ(identify(c.bytes), c.kind) << c.what;
}

TEST(FontFileType, TopDictOperandsDecideCidKeying) {
  // Three operands of every width before ROS still mean CID; a real, an operator or the
  // end of the dictionary before the third operand mean an 8-bit font.
  struct Case {
    std::string prefix;
    FontFileKind kind;
  } cases[] = {
      {bytesOf({28, 1, 2}) + cffInt(7) + bytesOf({247, 0, 12, 30}), kFileCffCid},
      {bytesOf({30, 0x2A, 0x5F, 139, 139, 12, 30}), kFileCff},
      {bytesOf({139, 139, 12, 30}), kFileCff},
      {bytesOf({139, 139, 139, 12, 31}), kFileCff},
  };
  for (const auto& c : cases) {
    CffBuilder b;
    b.topPrefix = c.prefix;
    EXPECT_EQ(identify(b.build()), c.kind);
  }
  // A Top DICT that ends right after three operands has no room for ROS.
  const std::string tiny =
      bytesOf({1, 0, 4, 1, 0, 0}) + bytesOf({0, 1, 1, 1, 4}) + bytesOf({139, 139, 139, 12, 30});
  EXPECT_EQ(identify(tiny), kFileCff);
}

TEST(FontFileType, ReadsOnlyWhatTheRuleNeeds) {
  // A CFF table far into an OpenType file: the bytes before it are dropped, and the
  // detector stops inside the first Top DICT, long before the end.
  CffBuilder b;
  std::string cff = b.build() + std::string(100000, 'x');
  std::string file = "OTTO" + bytesOf({0, 2, 0, 0, 0, 0, 0, 0}) + "BASE" + beU32(0) + beU32(44) +
                     beU32(0) + "CFF " + beU32(0) + beU32(5000) + beU32(0);
  file += std::string(5000 - file.size(), '\0') + cff;
  size_t pulled = 0;
  EXPECT_EQ(identify(file, &pulled), kFileOpenTypeCff);
  EXPECT_LT(pulled, 5000u + 1024u);

  identify(std::string(100, 'a') + std::string(100000, '\0'), &pulled);
  EXPECT_LE(pulled, 1024u);
}

TEST(FontFileType, WindowIsForwardOnly) {
  ByteSource source{std::string(5000, '\0')};
  for (size_t i = 0; i < source.bytes.size(); ++i) source.bytes[i] = static_cast<char>(i * 7);
  WindowFontStreamReader reader(ByteSource::next, &source);
  uint32_t v = 0;
  EXPECT_EQ(reader.byteAt(1), 7);
  ASSERT_TRUE(reader.u16BE(1020, v));
  EXPECT_EQ(v, ((1020u * 7 & 0xFF) << 8) | (1021u * 7 & 0xFF));
  ASSERT_TRUE(reader.u32BE(1021, v));  // crosses the first window's end
  EXPECT_EQ(v >> 24, 1021u * 7 & 0xFF);
  EXPECT_EQ(reader.byteAt(1021), int(1021 * 7 & 0xFF));  // kept across the move
  EXPECT_EQ(reader.byteAt(1020), -1);                    // before the window now
  ASSERT_TRUE(reader.u32LE(3000, v));                    // skips ahead
  EXPECT_EQ(v & 0xFF, 3000u * 7 & 0xFF);
  EXPECT_EQ(reader.byteAt(2999), -1);
  EXPECT_FALSE(reader.uVarBE(3000, 5, v));
  EXPECT_FALSE(reader.uVarBE(3000, 0, v));
  EXPECT_FALSE(reader.matches(4998, "abc"));  // runs past the end
  EXPECT_EQ(reader.byteAt(-1), -1);
  EXPECT_EQ(reader.byteAt(0x7FFFFC00), -1);
  EXPECT_FALSE(reader.matches(4000, std::string(1025, 'a')));
}

}  // namespace
}  // namespace paxodor
