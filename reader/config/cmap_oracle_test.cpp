// Compares CMap and ToUnicode lookups with a plain Python reading of the same files
// (testdata/cmap/make_cmap_fixtures.py): generated CMap files with one- to four-byte
// codes and usecmap chains, Ghostscript's CMap files when the machine has its own copy,
// and the ToUnicode streams of the sample PDFs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "reader/config/cmap.h"
#include "reader/config/reader_config.h"
#include "reader/config/testing/config_test_support.h"
#include "reader/config/to_unicode_map.h"
#include "reader/config/unicode_encoding_map.h"
#include "reader/testing/test_streams.h"

namespace paxodor {
namespace {

namespace fs = std::filesystem;

// Ghostscript's CMap folder, when the files there are Ghostscript's own; where they are
// links into another package, the tests leave them alone.
std::string ghostscriptCMapFolder() {
  std::error_code ec;
  // The error code turns a missing /usr/share/ghostscript into an empty loop and so an empty
  // result, and the tests then use generated files only.
  for (const auto& version : fs::directory_iterator("/usr/share/ghostscript", ec)) {
    fs::path folder = version.path() / "Resource" / "CMap";
    if (!fs::exists(folder / "UniJIS-UCS2-H", ec)) continue;
    std::string real = fs::canonical(folder / "UniJIS-UCS2-H", ec).string();
    // canonical resolves links, so a file that only links into another package's folder fails this
    // prefix test and is passed over.
    if (real.rfind("/usr/share/ghostscript/", 0) == 0) return folder.string();
  }
  return "";
}

std::string sampleCorpus() {
  return std::string(PAXODOR_SOURCE_DIR) + "/../shared/corpus/sample-pdfs";
}

bool haveSampleCorpus() {
  std::error_code ec;
  return fs::is_directory(sampleCorpus(), ec);
}

std::vector<std::vector<std::string>> readRows(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    std::vector<std::string> fields;
    std::stringstream fieldStream(line);
    for (std::string f; std::getline(fieldStream, f, '\t');) fields.push_back(f);
    // getline yields no field after a trailing tab, so one is added: "a\tb\t" gives three fields,
    // the last one empty.
    if (line.back() == '\t') fields.emplace_back();
    rows.push_back(fields);
  }
  return rows;
}

std::vector<uint8_t> fromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  // Reads two digits per byte and ignores an odd trailing digit: "414" gives {0x41}.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

class CMapOracleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Ghostscript folder is quoted because it may be empty, which keeps the script's argument
    // positions the same.
    std::string command = std::string("/usr/bin/python3 ") + PAXODOR_TEST_SRC_DIR +
                          "/testdata/cmap/make_cmap_fixtures.py " + dir_.path().string() + " '" +
                          ghostscriptCMapFolder() + "' " + sampleCorpus();
    // Every test needs the generated files, so a failing script stops the test here.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  testing::IsolatedHome home_;
  testing::TempDir dir_;
};

TEST_F(CMapOracleTest, CidLookupsMatch) {
  std::shared_ptr<ReaderConfig> config =
      testing::configFromText(dir_, "cMapDir Adobe-Japan1 " + dir_.file("cmap") + "\n");
  LibrarySession session;
  session.setReaderConfig(config);
  const CurrentLibrarySession current(session);
  std::map<std::string, int> checked;
  // Each row names a map, then either "wmode" and its expected value, or hex bytes, the expected
  // CID, the code in hex and the bytes used.
  for (const auto& row : readRows(dir_.file("cid.tsv"))) {
    ASSERT_EQ(row.size(), 5u);
    CMap* map = config->findCMap(ByteString("Adobe-Japan1"), ByteString(row[0].c_str()));
    ASSERT_NE(map, nullptr) << row[0];
    if (row[1] == "wmode") {
      EXPECT_EQ(map->writingMode, std::stoi(row[2])) << row[0];
    } else {
      std::vector<uint8_t> bytes = fromHex(row[1]);
      uint32_t code;
      int used;
      uint32_t cid = map->lookupCid(bytes.data(), static_cast<int>(bytes.size()), code, used);
      EXPECT_EQ(cid, std::stoul(row[2])) << row[0] << " " << row[1];
      EXPECT_EQ(code, std::stoul(row[3], nullptr, 16)) << row[0] << " " << row[1];
      EXPECT_EQ(used, std::stoi(row[4])) << row[0] << " " << row[1];
      ++checked[row[0]];
    }
    // findCMap hands each row one reference, released before the next row.
    map->release();
  }
  // Guards against thin fixtures: at least four maps, each with at least 1000 checked lookups.
  EXPECT_GE(checked.size(), 4u);
  for (const auto& [name, count] : checked) EXPECT_GE(count, 1000) << name;
  if (ghostscriptCMapFolder().empty())
    std::cout << "Ghostscript has no CMap files of its own here: generated files only\n";
}

TEST_F(CMapOracleTest, ToUnicodeLookupsMatch) {
  struct MapDeleter {
    void operator()(ToUnicodeMap* map) const { map->release(); }
  };
  std::map<std::string, std::unique_ptr<ToUnicodeMap, MapDeleter>> maps;
  int checked = 0;
  for (const auto& row : readRows(dir_.file("bf.tsv"))) {
    ASSERT_EQ(row.size(), 4u);
    // Each ToUnicode file is parsed once, on its first row, and released when the map is
    // destroyed.
    auto& map = maps[row[0]];
    if (!map) {
      std::string text = testing::readFile(dir_.file("bf/" + row[0]));
      // row[1] is the code width in bits, passed to fromCMapText.
      map.reset(ToUnicodeMap::fromCMapText(ByteString(text.c_str()), std::stoi(row[1])));
    }
    std::vector<uint32_t> expected;
    std::stringstream values(row[3]);
    // row[3] lists the expected values as comma-separated hex.
    for (std::string v; std::getline(values, v, ',');)
      expected.push_back(std::stoul(v, nullptr, 16));
    uint32_t out[8];
    // lookup returns the count written into out, which is compared as a whole vector.
    int n = map->lookup(static_cast<uint32_t>(std::stoul(row[2], nullptr, 16)), out, 8);
    EXPECT_EQ(std::vector<uint32_t>(out, out + n), expected) << row[0] << " code " << row[2];
    ++checked;
  }
  // Without the sample corpus only the generated files remain, so one map is enough.
  EXPECT_GE(maps.size(), haveSampleCorpus() ? 10u : 1u);  // the sample PDFs' streams
  EXPECT_GE(checked, 3000);
}

// White space as Python's \\s sees it.
bool isSpace(uint32_t u) {
  return (u >= 0x09 && u <= 0x0D) || (u >= 0x1C && u <= 0x20) || u == 0x85 || u == 0xA0 ||
         u == 0x1680 || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F ||
         u == 0x205F || u == 0x3000;
}

std::string toHex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// The page's strings mapped through the fonts' ToUnicode maps give mutool's text.
TEST_F(CMapOracleTest, PageTextMatchesMutool) {
  struct MapDeleter {
    void operator()(ToUnicodeMap* map) const { map->release(); }
  };
  std::map<std::string, std::unique_ptr<ToUnicodeMap, MapDeleter>> maps;
  std::map<std::string, std::string> ours;
  int pages = 0;
  for (const auto& row : readRows(dir_.file("text.tsv"))) {
    // A "text" row closes a page: the text gathered from the rows before it is compared, as hex,
    // with mutool's.
    if (row[0] == "text") {
      ASSERT_EQ(row.size(), 3u);
      EXPECT_EQ(toHex(ours[row[1]]), row[2]) << row[1];
      ++pages;
      continue;
    }
    ASSERT_EQ(row.size(), 5u);
    // Other rows give the page, the ToUnicode file, its code width in bits and the string's bytes
    // in hex.
    int width = std::stoi(row[3]);
    auto& map = maps[row[2]];
    if (!map) {
      std::string text = testing::readFile(dir_.file("bf/" + row[2]));
      map.reset(ToUnicodeMap::fromCMapText(ByteString(text.c_str()), width));
    }
    std::vector<uint8_t> bytes = fromHex(row[4]);
    // Width 8 reads one byte per code and any other width two; a trailing odd byte of a two-byte
    // string is left out.
    size_t step = width == 8 ? 1 : 2;
    for (size_t i = 0; i + step <= bytes.size(); i += step) {
      // Two-byte codes are big-endian: 0x81 0x40 gives 0x8140.
      uint32_t code = step == 1 ? bytes[i] : (uint32_t{bytes[i]} << 8 | bytes[i + 1]);
      uint32_t values[8];
      int n = map->lookup(code, values, 8);
      for (int k = 0; k < n; ++k) {
        uint8_t utf8[4];
        // White space is left out of the gathered text.
        if (isSpace(values[k])) continue;
        int len = encodeUtf8(values[k], utf8, 4);
        ours[row[1]].append(reinterpret_cast<char*>(utf8), static_cast<size_t>(len));
      }
    }
  }
  // The page comparisons above have already run; only the count of two pages waits on the corpus
  // and mutool.
  if (!haveSampleCorpus() || std::system("mutool -v >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no sample PDFs or no mutool";
  EXPECT_EQ(pages, 2);
}

}  // namespace
}  // namespace paxodor
