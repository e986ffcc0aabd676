#include "app/core/watermark_size.h"

#include <gtest/gtest.h>

#include <climits>

#include "app/core/settings_store.h"
#include "testing/temp_dir.h"

namespace paxodor {
namespace {

// What the Size field takes: a whole number from 1 up, nothing else.
TEST(WatermarkSizeTest, TheFieldTakesWholeNumbersFromOne) {
  const struct {
    const char* typed;
    std::optional<int> size;
  } cases[] = {
      {"1", 1},
      {"72", 72},
      {"007", 7},
      {" 24\t", 24},
      {"2147483647", INT_MAX},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"0", std::nullopt},
      {"000", std::nullopt},
      {"-5", std::nullopt},
      {"+3", std::nullopt},
      {"abc", std::nullopt},
      {"12abc", std::nullopt},
      {"1.5", std::nullopt},
      {"1 2", std::nullopt},
      {"2147483648", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(typedWatermarkSize(c.typed), c.size) << c.typed;
}

// A size as the settings file read it: below 1 stops the rows while the watermark is on.
TEST(WatermarkSizeTest, ASizeBelowOneIsAProblemOnlyWhileTheWatermarkIsOn) {
  const struct {
    int use;
    int size;
    const char* problem;
  } cases[] = {
      {1, 0, "the watermark size (fsize) must be a whole number from 1 up; it reads as 0"},
      {1, -5, "the watermark size (fsize) must be a whole number from 1 up; it reads as -5"},
      {1, INT_MIN,
       "the watermark size (fsize) must be a whole number from 1 up; it reads as "
       "-2147483648"},
      {1, 1, ""},
      {1, 12, ""},
      {0, 0, ""},
      {2, -5, ""},  // only 1 switches the watermark on
  };
  for (const auto& c : cases) {
    WatermarkSettings w;
    w.use = c.use;
    w.fontSize = c.size;
    EXPECT_EQ(watermarkProblem(w), c.problem) << c.use << " " << c.size;
  }
}

// A hand-edited fsize, read by the settings file's integer rule (an optional sign and the
// leading digits; an empty value gives the default): what leads with a positive number is
// that size, what reads as 0 or less stops the rows.
TEST(WatermarkSizeTest, HandEditedSizesAsTheFileReadsThem) {
  const struct {
    const char* line;
    int size;
    bool problem;
  } cases[] = {
      {"fsize=abc", 0, true}, {"fsize=0", 0, true},       {"fsize=-5", -5, true},
      {"fsize=", 16, false},  {"fsize=12abc", 12, false}, {"fsize= 30 ", 30, false},
  };
  testing::TempDir dir;
  MemorySecretStore secrets;
  for (const auto& c : cases) {
    SettingsStore store(dir.write("Profile.ini", std::string("[Set]\r\ntuse=1\r\n") + c.line),
                        secrets);
    Settings s;
    store.loadSettings(s);
    EXPECT_EQ(s.watermark.fontSize, c.size) << c.line;
    EXPECT_EQ(watermarkProblem(s.watermark).empty(), !c.problem) << c.line;
  }
}

}  // namespace
}  // namespace paxodor
