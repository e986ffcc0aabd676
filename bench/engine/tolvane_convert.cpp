// tolvane_convert ARGS...: runs the engine module with the program name and ARGS, as
// the program would (for timing whole conversions against other converters).
#include "bench/engine/tolvane_module.h"

int main(int argc, char** argv) {
  const paxodor::bench::TolvaneModule module(TOLVANE_MODULE);
  if (!module.ok()) return 2;
  std::vector<std::string> args(argv + 1, argv + argc);
  return module.convert(args) == 0 ? 0 : 1;
}
