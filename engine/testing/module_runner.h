#pragma once

// Test helpers: run the built libtolvane.so as the program does, and run checking tools.

#include <filesystem>
#include <string>
#include <vector>

namespace paxodor::engine::testing {

struct EngineRun {
  int result = 0;           // what init_with_args gave (or new_instance, when that failed)
  std::string stderrText;   // what the engine printed on standard error
  std::string lastMessage;  // what tolvane_last_message gave after the run (null: empty)
};

// The switches the program always sends, then `args` (the program name is added).
std::vector<std::string> baseArgs(const std::filesystem::path& output);

// Loads the module (once) and runs new_instance, init_with_args, exit, delete_instance.
// Capturing standard error makes concurrent runs take turns; pass false to run them
// really in parallel.
EngineRun runEngine(const std::vector<std::string>& args, bool captureStderr = true);

// A fixture from engine/testdata.
std::filesystem::path fixture(const std::string& name);

struct CommandResult {
  int status = -1;
  std::string output;  // standard output and standard error together
};

// Runs a program (no shell) and gathers its output.
CommandResult runCommand(const std::vector<std::string>& argv);

}  // namespace paxodor::engine::testing
