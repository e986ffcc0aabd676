#include "app/core/dialog_state.h"

namespace paxodor {

DialogControls dialogControls(bool converting, OutputMode mode, const FileListModel& list) {
  DialogControls c;
  const bool perMode = mode != OutputMode::OutputToSourceFolder;
  c.outputEdit = c.explore = perMode;
  // Browse follows the run state only where the mode allows it at all.
  c.browse = perMode && !converting;
  c.add = c.addFolder = c.settings = c.modeCombo = !converting;
  c.remove = !converting && list.removeEnabled();
  c.start = converting || list.startEnabled();
  c.startText = converting ? "Stop Converting" : "Start Converting";
  c.startShowsStopIcon = converting;
  c.progressVisible = converting;
  c.aboutOpensHelp = converting;
  c.acceptsListInput = !converting;
  return c;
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
  return {};
}

std::string withPdfExtension(std::string_view path) {
  std::string out(path);
  std::string tail = out.size() >= 4 ? out.substr(out.size() - 4) : std::string();
  for (char& ch : tail) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  }
  if (tail != ".pdf") out += ".pdf";
  return out;
}

}  // namespace paxodor
