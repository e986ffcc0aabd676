#include "app/platform/desktop_open.h"

#include <gtest/gtest.h>

namespace paxodor {
namespace {

// Only refusals are tested: a test must not start a desktop program.
TEST(DesktopOpenTest, RefusesWhatIsNotAnExistingPathOrAWebAddress) {
  EXPECT_FALSE(desktop::openPath("relative/file.pdf"));
  EXPECT_FALSE(desktop::openPath("-option"));
  EXPECT_FALSE(desktop::openPath("/nonexistent/file.pdf"));
  EXPECT_FALSE(desktop::openPath(""));
  EXPECT_FALSE(desktop::openUrl("file:///etc/passwd"));
  EXPECT_FALSE(desktop::openUrl("javascript:alert(1)"));
  EXPECT_FALSE(desktop::openUrl("--help"));
  EXPECT_FALSE(desktop::openUrl(""));
}

}  // namespace
}  // namespace paxodor
