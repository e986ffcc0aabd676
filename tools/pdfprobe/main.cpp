// pdfprobe: a test and benchmark driver (not installed). Usage: pdfprobe COMMAND ARGS...
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/pdfprobe/command.h"

namespace {

using paxodor::pdfprobe::Command;

// Each entry pairs a command name with its usage text and runner. main matches argv[1] against the
// names in this order, and usage prints every usage text.
const Command kCommands[] = {
    {"convert",
     "convert --settings PROFILE.INI [--engine DIR] [--no-delay] [--stored-passwords] FILE...\n"
     "    runs the conversion worker as the program does with those settings and prints\n"
     "    one line per row: status, input, output and, for a failed or skipped row, why\n"
     "    (tab-separated)",
     &paxodor::pdfprobe::runConvert},
    {"info",
     "info [--password PW] FILE\n"
     "    prints the page count, version, encryption, each page's boxes and rotation and the\n"
     "    document information as the reader sees them",
     &paxodor::pdfprobe::runInfo},
};

int usage() {
  std::fputs("usage: pdfprobe COMMAND ARGS...\n", stderr);
  for (const Command& c : kCommands) std::fprintf(stderr, "  pdfprobe %s\n", c.usage);
  return 2;
}

}  // namespace

// With no command, or a name matching no entry, the usage is printed and 2 is returned. Otherwise
// the arguments after the name go to the runner, whose result becomes the exit status.
int main(int argc, char** argv) {
  if (argc < 2) return usage();
  for (const Command& c : kCommands) {
    if (std::strcmp(argv[1], c.name) == 0)
      return c.run(std::vector<std::string>(argv + 2, argv + argc));
  }
  return usage();
}
