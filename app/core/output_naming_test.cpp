/*
 * Checks the output-path helpers against tables of cases. It covers the per-file output path for
 * each mode, how a path splits into folder, name and extension, and how makeUniqueOutputName
 * numbers a name whose plain form is taken. A set of taken paths answers that function's existence
 * callback.
 */
#include "app/core/output_naming.h"

#include <gtest/gtest.h>

#include <set>

namespace paxodor {
namespace {

// Only the last extension of the file name is replaced, a dot in a folder name never counts, and
// an uppercase extension is replaced too. Source-folder mode ignores the folder argument.
TEST(OutputNamingTest, NamesEachRowsOutputByMode) {
  using enum OutputMode;
  const struct {
    OutputMode mode;
    const char* input;
    const char* folder;
    const char* expected;
  } cases[] = {
      {OutputToFolder, "/in/report.xps", "/out/", "/out/report.pdf"},
      {OutputToFolder, "/in/a.b.c.xps", "/out/", "/out/a.b.c.pdf"},  // only the last extension
      {OutputToFolder, "/in/.xps", "/out/", "/out/.pdf"},
      {OutputToFolder, "/in/report.xps", "/out", "/out/report.pdf"},  // separator added
      {OutputToFolder, "/in/noext", "/out/", "/out/noext.pdf"},
      {OutputToFolder, "/in.d/report.XPS", "/out/", "/out/report.pdf"},
      {OutputToSourceFolder, "/in/sub/a.b.xps", "/ignored/", "/in/sub/a.b.pdf"},
      {OutputToSourceFolder, "/in.d/.xps", "", "/in.d/.pdf"},
      {OutputToSourceFolder, "/in/file.with.dots.XPS", "", "/in/file.with.dots.pdf"},
  };
  for (const auto& c : cases) {
    // One loop runs every row, so the input path is streamed to name the row that failed.
    EXPECT_EQ(outputPathForRow(c.mode, c.input, c.folder), c.expected) << c.input;
  }
}

TEST(OutputNamingTest, SplitsLikeTheRuntimeSplitter) {
  const SplitPath p = splitPath("/a.d/b.c.xps");
  EXPECT_EQ(p.folder, "/a.d/");
  EXPECT_EQ(p.name, "b.c");
  EXPECT_EQ(p.extension, ".xps");
  EXPECT_EQ(splitPath("/a.d/noext").extension, "");
  EXPECT_EQ(splitPath("/a.d/noext").name, "noext");
}

// With taken -1 nothing exists and the plain name comes back. With 0 only the plain name is taken,
// so _001 follows. The number is padded to three digits and grows past them: 999 taken numbers
// give _1000.
TEST(OutputNamingTest, NewNamesCountUpFromOne) {
  const struct {
    int taken;  // "x.pdf" and this many numbered names exist
    const char* expected;
  } cases[] = {
      {-1, "/o/x.pdf"},      {0, "/o/x_001.pdf"},    {1, "/o/x_002.pdf"},
      {998, "/o/x_999.pdf"}, {999, "/o/x_1000.pdf"},
  };
  for (const auto& c : cases) {
    std::set<std::string> existing;
    if (c.taken >= 0) existing.insert("/o/x.pdf");
    for (int n = 1; n <= c.taken; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "/o/x_%03d.pdf", n);
      existing.insert(name);
    }
    EXPECT_EQ(makeUniqueOutputName("/o/x.pdf",
                                   [&](const std::string& p) { return existing.count(p) > 0; }),
              c.expected);
  }
  // Dots in the name: the number goes before the last extension.
  EXPECT_EQ(
      makeUniqueOutputName("/o/a.b.pdf", [](const std::string& p) { return p == "/o/a.b.pdf"; }),
      "/o/a.b_001.pdf");
}

}  // namespace
}  // namespace paxodor
