// The installed-font list against fc-list, filtered by the same rules in Python.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "reader/config/system_font_list.h"
#include "reader/crypto/testing/test_command.h"

namespace paxodor {
namespace {

// A non-zero exit status fails the test, but the output is still returned so the comparison can
// show what differed.
std::string run(const std::string& command) {
  const testing::CommandResult result = testing::runCommand(command);
  EXPECT_EQ(result.status, 0) << command;
  return result.output;
}

TEST(SystemFontListOracleTest, EqualsTheFilteredFcList) {
  std::string expected =
      run("/usr/bin/python3 " PAXODOR_TEST_SRC_DIR "/testdata/installed_fonts.py");
  // Each entry becomes one tab-separated line of name, bold, italic, path, kind and fontIndex, the
  // format the script prints.
  SystemFontList list;
  // The folder only prefixes listed paths that do not start with '/'.
  list.scanRegistryFonts("/unused");
  std::string got;
  for (int i = 0; i < list.length(); ++i) {
    const SystemFontEntry& e = *list.get(i);
    got += std::string(e.name->text()) + "\t" + std::to_string(e.bold) + "\t" +
           std::to_string(e.italic) + "\t" + e.path->text() + "\t" + std::to_string(e.kind) + "\t" +
           std::to_string(e.fontIndex) + "\n";
  }
  // Guards against an empty list and an empty script output passing by matching each other.
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace paxodor
