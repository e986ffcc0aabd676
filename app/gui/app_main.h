#pragma once

class QWidget;

namespace paxodor::gui {

// The program's start-up: the single-instance rule, then the engine module (a missing or
// broken module shows a box and ends the program before any folder or setting is
// written), then the settings and the main dialog. Returns the process's exit code.
int runProgram(int argc, char** argv);

// The box shown when the engine module cannot be loaded.
void showEngineLoadFailure(QWidget* parent);

}  // namespace paxodor::gui
