// The installed-font list is kept between calls and read again when a font folder
// changes. A program of its own, so that fontconfig's configuration is the test's from
// the first call on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "reader/config/system_font_list.h"
#include "reader/testing/document_test_support.h"

namespace paxodor {
namespace {

constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<std::string> names(const std::vector<InstalledFontValue>& values) {
  std::vector<std::string> out;
  for (const InstalledFontValue& value : values) out.push_back(value.name + " | " + value.data);
  return out;
}

// fontconfig notices a change only when a folder's time, in whole seconds, is later than
// the moment it last looked. A little more than the second, as file times may lag the
// clock by a tick.
void waitForTheNextSecond() {
  const std::time_t start = std::time(nullptr);
  while (std::time(nullptr) <= start) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST(SystemFontListRefreshTest, KeptUntilAFontFolderChanges) {
  ASSERT_TRUE(std::filesystem::exists(kFontFile));
  testing::TempDir dir;
  const std::string fonts = dir.file("fonts");
  std::filesystem::create_directory(fonts);
  setenv("FONTCONFIG_FILE",
         dir.write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>" + fonts +
                                     "</dir>\n<cachedir>" + dir.file("cache") +
                                     "</cachedir>\n</fontconfig>\n")
             .c_str(),
         1);

  EXPECT_TRUE(listInstalledFontValues().empty());
  EXPECT_TRUE(listInstalledFontValues().empty());

  waitForTheNextSecond();
  std::filesystem::copy_file(kFontFile, fonts + "/added.ttf");
  const std::vector<std::string> added = {"DejaVu Sans | " + fonts + "/added.ttf"};
  EXPECT_EQ(names(listInstalledFontValues()), added);
  EXPECT_EQ(names(listInstalledFontValues()), added);

  waitForTheNextSecond();
  std::filesystem::remove(fonts + "/added.ttf");
  EXPECT_TRUE(listInstalledFontValues().empty());
}

}  // namespace
}  // namespace paxodor
