/*
 * Turns the runner's flags, the output mode and the file list into one DialogControls value and
 * the texts the dialog shows. runState reduces the runner to idle, running or stopping.
 * dialogControls sets every field, including the Start button text, from that state, so a GUI
 * calls runState and then dialogControls after each change. The other functions format the
 * end-of-run status line, pick the output edit's text from the mode, and make sure a combined file
 * name ends in ".pdf".
 */
#include "app/core/dialog_state.h"

namespace paxodor {

RunState runState(const ConversionRunner& runner) {
  if (!runner.converting()) return RunState::kIdle;
  // stopping() is read only while converting, so a Stop pressed with no run still gives kIdle.
  return runner.stopping() ? RunState::kStopping : RunState::kRunning;
}

DialogControls dialogControls(RunState run, OutputMode mode, const FileListModel& list) {
  DialogControls c;
  const bool converting = run != RunState::kIdle;
  const bool perMode = mode != OutputMode::OutputToSourceFolder;
  c.outputEdit = c.explore = perMode;
  // Browse follows the run state only where the mode allows it at all.
  c.browse = perMode && !converting;
  c.add = c.addFolder = c.settings = c.modeCombo = !converting;
  c.remove = !converting && list.removeEnabled();
  // While running, the button stays enabled so it can act as Stop. Once stopping it is disabled.
  // When idle it follows the list's own start rule.
  c.start = run == RunState::kRunning || (!converting && list.startEnabled());
  c.startText = run == RunState::kIdle      ? "Start Converting"
                : run == RunState::kRunning ? "Stop Converting"
                                            : "Stopping...";
  c.startShowsStopIcon = converting;
  c.progressVisible = converting;
  c.aboutOpensHelp = converting;
  c.acceptsListInput = !converting;
  return c;
}

std::string runSummaryText(const RunSummary& summary) {
  std::string text = std::string(summary.stopped ? "Stopped" : "Finished") + ": " +
                     std::to_string(summary.succeeded) + " succeeded, " +
                     std::to_string(summary.failed) + " failed, " +
                     std::to_string(summary.skipped) + " skipped";
  if (summary.notReached > 0) text += ", " + std::to_string(summary.notReached) + " not converted";
  return text;
}

std::string outputEditText(const Settings& settings) {
  switch (settings.mode) {
    case OutputMode::OutputCombineAll:
      return settings.outputFile;
    case OutputMode::OutputToFolder:
      return settings.outputFolder;
    case OutputMode::OutputToSourceFolder:
      return {};
  }
  // Reached only for a mode value outside the three enumerators.
  return {};
}

std::string withPdfExtension(std::string_view path) {
  std::string out(path);
  // Only the last four characters are lowercased for the test. "/o/all.PDF" gives the tail ".pdf"
  // and is kept as it is, while "pdf" has three characters, gets an empty tail and becomes
  // "pdf.pdf".
  std::string tail = out.size() >= 4 ? out.substr(out.size() - 4) : std::string();
  for (char& ch : tail) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  }
  if (tail != ".pdf") out += ".pdf";
  return out;
}

}  // namespace paxodor
