#include "app/core/dialog_state.h"

#include <gtest/gtest.h>

#include "app/platform/test_temp_dir.h"

namespace paxodor {
namespace {

TEST(DialogStateTest, ControlsFollowTheRunStateModeAndList) {
  testing::TempDir dir;
  FileListModel empty;
  FileListModel rows;
  rows.addFile(dir.write("a.xps", "x"));
  FileListModel unselected;
  unselected.addFile(dir / "a.xps");
  unselected.setSelection({});
  using enum OutputMode;
  const struct {
    const char* name;
    bool converting;
    OutputMode mode;
    const FileListModel& list;
    // add, remove, browse, explore, start, progress
    bool add, remove, browse, explore, start, progress;
    const char* startText;
  } cases[] = {
      {"idle, empty", false, OutputToFolder, empty, true, false, true, true, false, false,
       "Start Converting"},
      {"idle, rows", false, OutputToFolder, rows, true, true, true, true, true, false,
       "Start Converting"},
      {"idle, nothing selected", false, OutputCombineAll, unselected, true, false, true, true, true,
       false, "Start Converting"},
      {"idle, source folder", false, OutputToSourceFolder, rows, true, true, false, false, true,
       false, "Start Converting"},
      {"running", true, OutputToFolder, rows, false, false, false, true, true, true,
       "Stop Converting"},
      {"running, source folder", true, OutputToSourceFolder, rows, false, false, false, false, true,
       true, "Stop Converting"},
  };
  for (const auto& c : cases) {
    const DialogControls d = dialogControls(c.converting, c.mode, c.list);
    EXPECT_EQ(d.add && d.addFolder && d.settings && d.modeCombo, c.add) << c.name;
    EXPECT_EQ(d.remove, c.remove) << c.name;
    EXPECT_EQ(d.browse, c.browse) << c.name;
    EXPECT_EQ(d.explore, c.explore) << c.name;
    EXPECT_EQ(d.start, c.start) << c.name;
    EXPECT_EQ(d.progressVisible, c.progress) << c.name;
    EXPECT_EQ(d.startText, c.startText) << c.name;
    EXPECT_EQ(d.aboutOpensHelp, c.converting) << c.name;
    EXPECT_EQ(d.acceptsListInput, !c.converting) << c.name;
  }
}

TEST(DialogStateTest, OutputEditAndBrowseNames) {
  Settings s;
  s.outputFile = "/o/all.pdf";
  s.outputFolder = "/o/";
  s.mode = OutputMode::OutputCombineAll;
  EXPECT_EQ(outputEditText(s), "/o/all.pdf");
  s.mode = OutputMode::OutputToFolder;
  EXPECT_EQ(outputEditText(s), "/o/");
  s.mode = OutputMode::OutputToSourceFolder;
  EXPECT_EQ(outputEditText(s), "");

  const struct {
    const char* in;
    const char* out;
  } names[] = {{"/o/all", "/o/all.pdf"},
               {"/o/all.PDF", "/o/all.PDF"},
               {"/o/all.pdf", "/o/all.pdf"},
               {"/o/a.xps", "/o/a.xps.pdf"},
               {"pdf", "pdf.pdf"}};
  for (const auto& n : names) EXPECT_EQ(withPdfExtension(n.in), n.out) << n.in;
}

}  // namespace
}  // namespace paxodor
