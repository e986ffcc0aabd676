#pragma once

#include <string>
#include <string_view>

#include "app/core/conversion_worker.h"
#include "app/core/file_list.h"
#include "app/core/settings.h"

namespace paxodor {

// The main dialog's enabled states and texts that follow from the run state, the output
// mode and the list, so the GUI applies one computed state instead of repeating the
// rules in its handlers.
//
// GUI use: after any change (list edit, mode change, Start, Stop, the worker's finished
//   event) apply(dialogControls(runState(runner), settings.mode, model)) to the widgets
//   and show outputEditText(settings) in the output edit.
enum class RunState {
  kIdle,
  kRunning,
  kStopping,  // Stop was pressed; the file under way is finishing
};
RunState runState(const ConversionRunner& runner);

struct DialogControls {
  bool add = true;
  bool addFolder = true;
  bool remove = false;
  bool settings = true;
  bool modeCombo = true;
  bool outputEdit = true;  // with Browse's and Explore's states below
  bool browse = true;
  bool explore = true;
  bool start = false;  // the Start/Stop button; disabled once Stop was pressed
  std::string startText = "Start Converting";  // "Stop Converting", "Stopping..."
  bool startShowsStopIcon = false;
  bool progressVisible = false;
  bool aboutOpensHelp = false;   // while converting the About button opens help.html
  bool acceptsListInput = true;  // clicks, keys, drops and closing the window
};

DialogControls dialogControls(RunState run, OutputMode mode, const FileListModel& list);

// The status line after a run: how many files succeeded, failed and were skipped, and
// how many a Stop left unconverted.
std::string runSummaryText(const RunSummary& summary);

// What the output edit shows: the combined PDF, the output folder, or nothing.
std::string outputEditText(const Settings& settings);

// The combined PDF chosen in Browse's save dialog: ".pdf" appended unless the name ends
// with it in any case.
std::string withPdfExtension(std::string_view path);

}  // namespace paxodor
