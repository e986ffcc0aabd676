/*
 * Table tests for the dialog state functions. Each case names a run state, an output mode and a
 * list, calls dialogControls or a text helper, and compares the result with the expected fields.
 * The three list models are empty, one row, and the same row with no selection, so the Remove and
 * Start rules can be told apart. The flags that depend only on converting are checked against run
 * != kIdle instead of being listed per case.
 */
#include "app/core/dialog_state.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace paxodor {
namespace {

TEST(DialogStateTest, ControlsFollowTheRunStateModeAndList) {
  // The temporary directory holds a real a.xps, so the rows added below point at an existing file.
  testing::TempDir dir;
  FileListModel empty;
  FileListModel rows;
  rows.addFile(dir.write("a.xps", "x"));
  FileListModel unselected;
  unselected.addFile(dir / "a.xps");
  // With the selection cleared, the case below expects Remove off but Start on: Start needs rows,
  // while Remove needs a selected row.
  unselected.setSelection({});
  using enum OutputMode;
  using enum RunState;
  const struct {
    const char* name;
    RunState run;
    OutputMode mode;
    const FileListModel& list;
    // add, remove, browse, explore, start, progress
    bool add, remove, browse, explore, start, progress;
    const char* startText;
  } cases[] = {
      {"idle, empty", kIdle, OutputToFolder, empty, true, false, true, true, false, false,
       "Start Converting"},
      {"idle, rows", kIdle, OutputToFolder, rows, true, true, true, true, true, false,
       "Start Converting"},
      {"idle, nothing selected", kIdle, OutputCombineAll, unselected, true, false, true, true, true,
       false, "Start Converting"},
      {"idle, source folder", kIdle, OutputToSourceFolder, rows, true, true, false, false, true,
       false, "Start Converting"},
      {"running", kRunning, OutputToFolder, rows, false, false, false, true, true, true,
       "Stop Converting"},
      {"running, source folder", kRunning, OutputToSourceFolder, rows, false, false, false, false,
       true, true, "Stop Converting"},
      // Stop pressed: the button says so at once and takes no second press until the
      // file under way ends; everything else stays as in a run.
      {"stopping", kStopping, OutputToFolder, rows, false, false, false, true, false, true,
       "Stopping..."},
      {"stopping, combined", kStopping, OutputCombineAll, rows, false, false, false, true, false,
       true, "Stopping..."},
  };
  for (const auto& c : cases) {
    const bool converting = c.run != kIdle;
    const DialogControls d = dialogControls(c.run, c.mode, c.list);
    // The four controls that follow only the converting state are folded into one expected flag.
    EXPECT_EQ(d.add && d.addFolder && d.settings && d.modeCombo, c.add) << c.name;
    EXPECT_EQ(d.remove, c.remove) << c.name;
    EXPECT_EQ(d.browse, c.browse) << c.name;
    EXPECT_EQ(d.explore, c.explore) << c.name;
    EXPECT_EQ(d.start, c.start) << c.name;
    EXPECT_EQ(d.progressVisible, c.progress) << c.name;
    EXPECT_EQ(d.startText, c.startText) << c.name;
    EXPECT_EQ(d.startShowsStopIcon, converting) << c.name;
    EXPECT_EQ(d.aboutOpensHelp, converting) << c.name;
    EXPECT_EQ(d.acceptsListInput, !converting) << c.name;
  }
}

TEST(DialogStateTest, RunSummaryCountsWhatTheRunDid) {
  const struct {
    RunSummary summary;
    const char* text;
  } cases[] = {
      {{3, 0, 0, false, 0}, "Finished: 3 succeeded, 0 failed, 0 skipped"},
      {{1, 2, 4, false, 0}, "Finished: 1 succeeded, 2 failed, 4 skipped"},
      {{1, 1, 0, true, 3}, "Stopped: 1 succeeded, 1 failed, 0 skipped, 3 not converted"},
      {{0, 0, 0, false, 0}, "Finished: 0 succeeded, 0 failed, 0 skipped"},
  };
  // The fields are, in order, succeeded, failed, skipped, stopped and notReached. The third case
  // gains "3 not converted" because its notReached is above zero; the other cases have zero and
  // get no such clause.
  for (const auto& c : cases) EXPECT_EQ(runSummaryText(c.summary), c.text);
}

TEST(DialogStateTest, RunStateFollowsTheRunner) {
  // The runner is built from empty services and never started, so both reads must give kIdle.
  ConversionRunner runner(WorkerServices{});
  EXPECT_EQ(runState(runner), RunState::kIdle);
  runner.requestStop();  // a Stop with no run changes nothing
  EXPECT_EQ(runState(runner), RunState::kIdle);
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
  // Source-folder mode shows an empty edit even though a file and a folder are both set.
  EXPECT_EQ(outputEditText(s), "");

  const struct {
    const char* in;
    const char* out;
  } names[] = {{"/o/all", "/o/all.pdf"},
               {"/o/all.PDF", "/o/all.PDF"},
               {"/o/all.pdf", "/o/all.pdf"},
               {"/o/a.xps", "/o/a.xps.pdf"},
               {"pdf", "pdf.pdf"}};
  // "/o/a.xps" keeps its own extension and gains ".pdf" after it. An upper-case ".PDF" counts as
  // already present.
  for (const auto& n : names) EXPECT_EQ(withPdfExtension(n.in), n.out) << n.in;
}

}  // namespace
}  // namespace paxodor
