#pragma once

#include <string>
#include <vector>

namespace paxodor::pdfprobe {

// One subcommand of pdfprobe: its name, a one-line usage, and the function that runs it
// with the arguments after the name. Each command lives in its own file
// (<name>_command.cpp) and is listed once in the table in main.cpp.
struct Command {
  const char* name;
  const char* usage;
  int (*run)(const std::vector<std::string>& args);
};

int runConvert(const std::vector<std::string>& args);
int runInfo(const std::vector<std::string>& args);

}  // namespace paxodor::pdfprobe
