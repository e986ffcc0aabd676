/*
 * Tests the platform file helpers against hand-worked values: the kilobyte rounding, the XDG
 * settings path, folder creation, what counts as an existing file and the program's own folder.
 * Each table case is traced by hand, so a changed rule shows up as a wrong number rather than a
 * crash.
 */
#include "app/platform/file_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testing/temp_dir.h"

namespace paxodor {
namespace {

// 1126 bytes give 1.0996 + 0.9 = 1.9996, so 1; 1127 bytes give 2.0006, so 2; 4294967399 bytes give
// 4194304.1006 + 0.9, so 4194305.
TEST(FileUtilTest, SizeInKilobytesRoundsAsTheListShowsIt) {
  const struct {
    uint64_t bytes;
    uint64_t kb;
  } cases[] = {{0, 0},
               {102, 0},
               {103, 1},
               {1024, 1},
               {1126, 1},
               {1127, 2},
               {4294967296ull, 4194304},
               {4294967296ull + 103, 4194305}};  // beyond 32 bits
  for (const auto& c : cases) EXPECT_EQ(file_util::sizeKBFromBytes(c.bytes), c.kb) << c.bytes;

  testing::TempDir dir;
  EXPECT_EQ(file_util::fileSizeKB(dir.write("a.xps", std::string(103, 'x'))), 1u);
  EXPECT_EQ(file_util::fileSizeKB(dir.file("missing.xps")), 0u);
}

// A relative XDG_CONFIG_HOME falls back to home, and trailing slashes on either input never double
// the separator.
TEST(FileUtilTest, SettingsPathFollowsXdgRules) {
  const struct {
    const char* xdg;
    const char* home;
    const char* expected;
  } cases[] = {
      {"", "/home/u", "/home/u/.config/Vantrel/Paxodor/Profile.ini"},
      {"/cfg", "/home/u", "/cfg/Vantrel/Paxodor/Profile.ini"},
      {"/cfg/", "/home/u/", "/cfg/Vantrel/Paxodor/Profile.ini"},
      {"relative/cfg", "/home/u", "/home/u/.config/Vantrel/Paxodor/Profile.ini"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_util::settingsFilePath(c.xdg, c.home), c.expected) << c.xdg;
  }
  EXPECT_EQ(file_util::defaultOutputFolder("/home/u"), "/home/u/My Doc/");
  EXPECT_EQ(file_util::defaultOutputFolder("/home/u/"), "/home/u/My Doc/");
}

TEST(FileUtilTest, CreatesTheFoldersBeforeTheLastSeparator) {
  testing::TempDir dir;
  // Only the folders before the last '/' appear; the file name part is left for the caller to
  // write.
  EXPECT_TRUE(file_util::createDirectories(dir.file("a/b/file.pdf")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("a/b")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("a/b/file.pdf")));
  EXPECT_TRUE(file_util::createDirectories(dir.file("c/d/")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("c/d")));
  EXPECT_TRUE(file_util::createDirectories(dir.file("c/d/")));  // existing folders are fine

  const std::string file = dir.write("plain", "x");
  // mkdir under a plain file fails and is skipped, so the final directory check returns false.
  EXPECT_FALSE(file_util::createDirectories(file + "/sub/out.pdf"));  // a file in the way
}

TEST(FileUtilTest, OnlyReadableRegularFilesExist) {
  testing::TempDir dir;
  const std::string file = dir.write("a.xps", "x");
  ASSERT_EQ(::mkfifo((dir.file("fifo.xps")).c_str(), 0600), 0);
  EXPECT_TRUE(file_util::fileExists(file));
  EXPECT_FALSE(file_util::fileExists(dir.folder()));          // a folder
  // The test would hang here if fileExists opened a FIFO without O_NONBLOCK, since no writer ever
  // comes.
  EXPECT_FALSE(file_util::fileExists(dir.file("fifo.xps")));  // never waits for a writer
  EXPECT_FALSE(file_util::fileExists(dir.file("missing.xps")));
  EXPECT_FALSE(file_util::fileExists(""));
}

TEST(FileUtilTest, ProgramFolderAndSeparators) {
  const std::string exeDir = file_util::executableDir();
  ASSERT_FALSE(exeDir.empty());
  EXPECT_EQ(exeDir.back(), '/');
  // Depends on this test binary being built under the name platform_test.
  EXPECT_EQ(file_util::executableBaseName(), "platform_test");
  EXPECT_EQ(file_util::modulePath("help.html"), exeDir + "help.html");
  EXPECT_EQ(file_util::withTrailingSeparator("/out"), "/out/");
  EXPECT_EQ(file_util::withTrailingSeparator("/out/"), "/out/");
  EXPECT_EQ(file_util::withTrailingSeparator(""), "");
  EXPECT_EQ(file_util::baseFolder().back(), '/');
}

}  // namespace
}  // namespace paxodor
