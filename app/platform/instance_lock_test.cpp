/*
 * Tries the lock from forked children, whose own open of the file competes with the parent's
 * flock, and checks refusal by name, release when the object ends and refusal of planted links.
 */
#include "app/platform/instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "testing/temp_dir.h"

extern char** environ;

namespace paxodor {
namespace {

// Tries the lock in a child process; the child's exit status is the Result's value.
InstanceLock::Result resultInChild(const std::string& folder, const std::string& name) {
  const pid_t pid = ::fork();
  // The child opens the file itself, so its flock conflicts with the parent's; _exit hands back
  // the Result as its exit status (kAcquired 0, kHeld 1, kNoLock 2).
  if (pid == 0) {
    InstanceLock lock;
    ::_exit(static_cast<int>(lock.acquireIn(folder, name, false)));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return static_cast<InstanceLock::Result>(WEXITSTATUS(status));
}

TEST(InstanceLockTest, SecondInstanceIsRefusedAndOtherNamesRun) {
  testing::TempDir dir;
  InstanceLock first;
  ASSERT_EQ(first.acquireIn(dir.folder(), "paxodor", false), InstanceLock::Result::kAcquired);
  EXPECT_EQ(first.lockPath(), dir.file("paxodor.lock"));
  EXPECT_EQ(resultInChild(dir.folder(), "paxodor"), InstanceLock::Result::kHeld);
  EXPECT_EQ(resultInChild(dir.folder(), "paxodor-copy"), InstanceLock::Result::kAcquired);
}

TEST(InstanceLockTest, ProgramsStartedByTheInstanceDoNotKeepTheLock) {
  testing::TempDir dir;
  pid_t child = 0;
  {
    InstanceLock lock;
    ASSERT_EQ(lock.acquireIn(dir.folder(), "paxodor", false), InstanceLock::Result::kAcquired);
    char sleepArg0[] = "sleep";
    char sleepArg1[] = "30";
    char* argv[] = {sleepArg0, sleepArg1, nullptr};
    // sleep starts while the lock is held; if it inherited the descriptor it would keep the lock
    // after the block ends.
    ASSERT_EQ(::posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
  }
  // The lock ended with its object although the started program still runs.
  EXPECT_EQ(resultInChild(dir.folder(), "paxodor"), InstanceLock::Result::kAcquired);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

TEST(InstanceLockTest, PerUserFileIgnoresPlantedLinks) {
  testing::TempDir dir;
  const std::string lockName = "paxodor-" + std::to_string(::getuid()) + ".lock";
  // The link points at a file that does not exist; following it would create that file.
  std::filesystem::create_symlink(dir / "target", dir / lockName);
  InstanceLock lock;
  EXPECT_EQ(lock.acquireIn(dir.folder(), "paxodor", true), InstanceLock::Result::kNoLock);
  EXPECT_FALSE(std::filesystem::exists(dir.file("target")));
}

}  // namespace
}  // namespace paxodor
