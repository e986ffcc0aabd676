// The detector, the Type 1 parser and the CFF parser against fontTools, over the font
// programs embedded in the sample corpus and a few installed fonts
// (testdata/font_oracle.py writes the expected values).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "reader/content/cff_parser.h"
#include "reader/content/font_file_type.h"
#include "reader/content/type1_parser.h"

namespace paxodor {
namespace {

namespace fs = std::filesystem;

// Lists each code from firstCode to 255 that has a name other than .notdef as "code=name",
// separated by spaces. It returns "-" for a null table.
std::string encodingText(const char* const* encoding, int firstCode = 0) {
  if (!encoding) return "-";
  std::string text;
  for (int code = firstCode; code < 256; ++code) {
    if (!encoding[code] || std::string(encoding[code]) == ".notdef") continue;
    if (!text.empty()) text += ' ';
    text += std::to_string(code) + "=" + encoding[code];
  }
  return text;
}

// Glyph 0 of a CID-keyed font is written ".notdef". The others are written as their CID in five
// digits, so CID 42 gives "cid00042". Named fonts give their SID's string, or "<bad>" when the
// lookup fails.
std::string charsetText(const CffFontParser& parser) {
  std::string text;
  for (int glyph = 0; glyph < parser.glyphCount(); ++glyph) {
    if (glyph) text += ' ';
    if (parser.isCidKeyed()) {
      char cid[16];
      std::snprintf(cid, sizeof cid, "cid%05d", parser.charsetId(glyph));
      text += glyph ? cid : ".notdef";
    } else {
      char name[256];
      bool ok = true;
      parser.stringFor(parser.charsetId(glyph), name, ok);
      text += ok ? name : "<bad>";
    }
  }
  return text;
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Feeds the bytes to the detector's callback and returns -1 past the end. at counts the bytes
// consumed, which the test uses to check that detection stopped early.
struct Source {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
  static int next(void* argument) {
    auto* s = static_cast<Source*>(argument);
    return s->at < s->bytes->size() ? (*s->bytes)[s->at++] : -1;
  }
};

class FontFileOracleTest : public ::testing::Test {
 protected:
  // Makes a fresh temporary directory and runs font_oracle.py with it and the corpus path. The
  // script must exit with 0, and it leaves expected.tsv there.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "paxodor-fonts-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    const fs::path corpus =
        fs::path(PAXODOR_SOURCE_DIR) / ".." / "shared" / "corpus" / "sample-pdfs";
    const std::string command = std::string("/usr/bin/python3 ") + PAXODOR_TEST_SRC_DIR +
                                "/testdata/font_oracle.py " + dir_ + " " +
                                corpus.lexically_normal().string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  std::string dir_;
};

// Each row has five tab-separated fields: font path, detected kind as a number, name, encoding
// text, and charset text.
TEST_F(FontFileOracleTest, ParsersAgreeWithFontTools) {
  std::ifstream rows(dir_ + "/expected.tsv");
  // Indexed by FontFileKind to count how many fonts of each kind were checked.
  int checked[10] = {};
  for (std::string line; std::getline(rows, line);) {
    std::vector<std::string> field;
    std::stringstream split(line);
    for (std::string f; std::getline(split, f, '\t');) field.push_back(f);
    ASSERT_EQ(field.size(), 5u) << line.substr(0, 200);
    const std::string& path = field[0];
    SCOPED_TRACE(path);
    const std::vector<uint8_t> bytes = readFile(path);
    const int length = static_cast<int>(bytes.size());
    Source source{&bytes};
    const FontFileKind kind = FontTypeDetector::identifyStream(Source::next, &source);
    EXPECT_EQ(kind, std::stoi(field[1]));
    EXPECT_LT(source.at, bytes.size());  // never read to the end
    ++checked[kind];

    if (kind == kFileType1Text || kind == kFileType1Binary) {
      auto parser = Type1FontParser::make(bytes.data(), length);
      ASSERT_NE(parser->name(), nullptr);
      EXPECT_EQ(parser->name(), field[2]);
      EXPECT_EQ(encodingText(parser->encoding()), field[3]);
    } else if (path.ends_with(".cff")) {
      auto parser = CffFontParser::make(bytes.data(), length);
      ASSERT_NE(parser, nullptr);
      EXPECT_EQ(parser->name(), field[2]);
      if (field[3] == "expert") {
        EXPECT_EQ(parser->encoding(), fontFileExpertEncoding);
      } else {
        // fontTools drops code 0 of a custom CFF encoding; the format allows it.
        EXPECT_EQ(encodingText(parser->encoding(), 1), field[3]);
      }
      EXPECT_EQ(charsetText(*parser), field[4]);
    }
  }
  // Every kind that the machine and the corpus offer was seen.
  EXPECT_GT(checked[kFileType1Text], 0);
  EXPECT_GT(checked[kFileType1Binary], 0);
  EXPECT_GT(checked[kFileCff], 0);
  EXPECT_GT(checked[kFileTrueType], 0);
  EXPECT_GT(checked[kFileOpenTypeCff], 0);
}

// Python prints StandardEncoding in the same "code=name" form as encodingText, and its trailing
// newlines are stripped before the two are compared.
TEST(FontFileTables, StandardTablesAgreeWithFontTools) {
  const std::string command =
      "/usr/bin/python3 -c \"from fontTools.encodings.StandardEncoding import StandardEncoding as "
      "e; print(' '.join(f'{i}={n}' for i, n in enumerate(e) if n != '.notdef'))\"";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ASSERT_EQ(pclose(pipe), 0);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  EXPECT_EQ(encodingText(fontFileStandardEncoding), out);
}

}  // namespace
}  // namespace paxodor
