/*
 * Checks OutputFile against a scratch folder. The temporary sits beside the target and replaces it
 * only on commit, and it vanishes when dropped uncommitted. It takes its permissions from the
 * umask, and a FIFO or device at the target is never replaced. Several tests end by counting
 * folder entries, so a stray temporary shows up as a second entry.
 */
#include "engine/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>

#include "engine/testing/module_runner.h"
#include "testing/temp_dir.h"

namespace paxodor::engine {
namespace {

namespace fs = std::filesystem;
using paxodor::testing::readFile;
using paxodor::testing::TempDir;

TEST(OutputFile, CommitReplacesTheTargetAndLeavesNothingElse) {
  TempDir dir;
  const fs::path target = dir / "out.pdf";
  std::ofstream(target) << "old";
  {
    // The inner scope runs the destructor before the checks below, so a temporary it failed to
    // remove would still be counted.
    OutputFile out(target.string());
    ASSERT_FALSE(out.path().empty()) << out.error();
    EXPECT_EQ(fs::path(out.path()).parent_path(), dir.path());
    std::ofstream(out.path()) << "new";
    EXPECT_EQ(readFile(target), "old");  // untouched until commit
    EXPECT_EQ(out.commit(), std::nullopt);
  }
  EXPECT_EQ(readFile(target), "new");
  // One entry: the target with the new content, and no temporary left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(OutputFile, WithoutCommitTheTemporaryGoesAndTheTargetStays) {
  TempDir dir;
  const fs::path target = dir / "out.pdf";
  std::ofstream(target) << "old";
  {
    OutputFile out(target.string());
    std::ofstream(out.path()) << "partial";
  }
  EXPECT_EQ(readFile(target), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(OutputFile, FollowsTheUmaskLikeANewFile) {
  TempDir dir;
  // umask is process-wide, so it is set only around the constructor and restored at once; with
  // 022, a file made with the usual 0666 comes out 0644.
  const mode_t old = umask(022);
  OutputFile out((dir / "x.pdf").string());
  umask(old);
  struct stat st {};
  ASSERT_EQ(stat(out.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// A node put at the output path while the conversion ran is not replaced either.
TEST(OutputFile, CommitLeavesANodeThatAppearedMeanwhile) {
  TempDir dir;
  const fs::path target = dir / "out.pdf";
  OutputFile out(target.string());
  ASSERT_FALSE(out.path().empty()) << out.error();
  // The FIFO is made after the constructor, standing for a node put there while the conversion
  // ran.
  ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
  const auto error = out.commit();
  ASSERT_TRUE(error);
  EXPECT_NE(error->find(target.string()), std::string::npos) << *error;
  // symlink_status looks at the node itself, which must still be the FIFO.
  EXPECT_EQ(fs::symlink_status(target).type(), fs::file_type::fifo);
}

// A device node at the output path (made only where this process may make one).
TEST(OutputFile, DeviceIsNotReplaced) {
  TempDir dir;
  const fs::path target = dir / "null.pdf";
  // Making a character device usually needs privilege; without it the test is skipped rather than
  // failed.
  if (mknod(target.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
  }
  OutputFile out(target.string());
  EXPECT_TRUE(out.path().empty());
  EXPECT_EQ(out.error(), target.string() + ": is not a regular file");
  // Committing a file that was never created still reports an error.
  EXPECT_TRUE(out.commit());
  EXPECT_EQ(fs::symlink_status(target).type(), fs::file_type::character);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(OutputFile, MissingFolderGivesAnError) {
  OutputFile out("/nonexistent-folder-for-tolvane/out.pdf");
  EXPECT_TRUE(out.path().empty());
  EXPECT_NE(out.error().find("/nonexistent-folder-for-tolvane/out.pdf"), std::string::npos);
  EXPECT_TRUE(out.commit());
}

}  // namespace
}  // namespace paxodor::engine
