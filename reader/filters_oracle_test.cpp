// Decodes data made by independent encoders (zlib, Pillow, tiffcp, base64) and compares
// with the bytes they encoded. The fixtures are generated at test time by
// testdata/make_filter_fixtures.py.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "reader/object_parser.h"
#include "reader/pdf_stream.h"
#include "reader/testing/test_streams.h"

namespace paxodor {
namespace {

namespace fs = std::filesystem;
using testing::filtered;

// The Python script writes the fixtures once for the whole suite into a fresh directory in the
// build tree, and the directory is deleted when the suite ends.
class FilterOracleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(fs::path(PAXODOR_BINARY_DIR) / "reader" / "filter_fixtures");
    fs::remove_all(*dir_);
    std::string command = std::string("/usr/bin/python3 ") + PAXODOR_TEST_SRC_DIR +
                          "/testdata/make_filter_fixtures.py " + dir_->string();
    // A non-zero exit status fails set-up and prints the command that was run.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }
  static fs::path* dir_;
};
fs::path* FilterOracleTest::dir_ = nullptr;

TEST_F(FilterOracleTest, EveryFixtureDecodesToTheEncodedBytes) {
  int cases = 0;
  for (const auto& entry : fs::directory_iterator(*dir_)) {
    // Each case is three files sharing a base name: the stream dictionary, the encoded data and
    // the expected bytes.
    if (entry.path().extension() != ".dict") continue;
    fs::path base = entry.path();
    base.replace_extension();
    std::string name = base.filename().string();
    std::string dict = testing::readFile(entry.path());
    std::string encoded = testing::readFile(base.string() + ".bin");
    std::string expected = testing::readFile(base.string() + ".expected");
    auto s = filtered(dict, encoded);
    std::string byChar = testing::readAll(s.get());
    EXPECT_EQ(byChar.size(), expected.size()) << name;
    EXPECT_TRUE(byChar == expected) << name;
    // The same stream is read again by blocks and by mixed calls, so later passes must decode
    // exactly as the first did.
    EXPECT_TRUE(testing::readAllBlocks(s.get(), 4096) == expected) << name;
    EXPECT_TRUE(testing::readMixed(s.get()) == expected) << name;
    ++cases;
  }
  // Keeps a script that writes few or no fixtures from passing silently.
  EXPECT_GT(cases, 50);
}

}  // namespace
}  // namespace paxodor
