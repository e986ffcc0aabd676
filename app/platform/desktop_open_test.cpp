#include "app/platform/desktop_open.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "testing/temp_dir.h"

namespace paxodor {
namespace {

TEST(DesktopOpenTest, RefusesWhatIsNotAnExistingPathOrAWebAddress) {
  EXPECT_EQ(desktop::openPath("relative/file.pdf"), "not an absolute path");
  EXPECT_EQ(desktop::openPath("-option"), "not an absolute path");
  EXPECT_EQ(desktop::openPath("/nonexistent/file.pdf"), "No such file or directory");
  EXPECT_EQ(desktop::openPath(""), "not an absolute path");
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "--help", ""}) {
    EXPECT_EQ(desktop::openUrl(url), "only web addresses (http, https) are opened") << url;
  }
}

// The opener is looked up on PATH; these cases put a stand-in of their own there, so no
// desktop program is started.
class DesktopOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* path = std::getenv("PATH")) oldPath_ = path;
    ::setenv("PATH", dir_.folder().c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", oldPath_.c_str(), 1); }

  void standIn(int exitStatus) {
    const std::string script =
        dir_.write("xdg-open", "#!/bin/sh\necho \"$1\" > '" + dir_.file("opened") + "'\nexit " +
                                   std::to_string(exitStatus) + "\n");
    ::chmod(script.c_str(), 0755);
  }

  // Opens `target`; what the opener said later, or nothing when it ended well.
  std::optional<std::string> open(const std::string& target) {
    std::mutex mutex;
    std::condition_variable told;
    std::optional<std::string> later;
    const std::string now = desktop::openPath(target, [&](const std::string& reason) {
      std::lock_guard lock(mutex);
      later = reason;
      told.notify_one();
    });
    EXPECT_EQ(now, "");
    // The stand-in writes its argument, then exits; a failure is told right after that.
    for (int i = 0; i < 500 && !std::filesystem::exists(dir_.file("opened")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::unique_lock lock(mutex);
    told.wait_for(lock, std::chrono::milliseconds(500), [&] { return later.has_value(); });
    EXPECT_EQ(testing::readFile(dir_.file("opened")), target + "\n");  // one argument, as given
    std::filesystem::remove(dir_.file("opened"));
    return later;
  }

  testing::TempDir dir_;
  std::string oldPath_;
};

TEST_F(DesktopOpenerTest, OpenerFailuresAreTold) {
  const std::string target = dir_.write("my report.pdf", "%PDF");
  EXPECT_EQ(desktop::openPath(target), "xdg-open is not installed (package xdg-utils)");

  const struct {
    int exit;
    std::optional<std::string> later;
  } cases[] = {{0, std::nullopt},
               {3, "no application is set up to open it"},
               {4, "the application that opens it failed"},
               {1, "xdg-open failed (exit status 1)"}};
  for (const auto& c : cases) {
    standIn(c.exit);
    EXPECT_EQ(open(target), c.later) << c.exit;
  }
}

}  // namespace
}  // namespace paxodor
