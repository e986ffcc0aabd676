#pragma once

// Test support: runs an oracle program's command line (our own fixed text with quoted
// paths) and collects what it prints on standard output.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace paxodor::testing {

struct CommandResult {
  int status = -1;  // the exit status; -1 when the command could not run or was killed
  std::string output;
};

inline CommandResult runCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> chunk;
  size_t n;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
    result.output.append(chunk.data(), n);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace paxodor::testing
