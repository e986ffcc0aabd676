// Conversions of the XPS fixtures through the engine module, in process.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "bench/engine/tolvane_module.h"

namespace {

// A function-local static: the library is loaded on first use and shared by every benchmark in the
// process.
const paxodor::bench::TolvaneModule& module() {
  static const paxodor::bench::TolvaneModule m(TOLVANE_MODULE);
  return m;
}

void convert(benchmark::State& state, std::vector<std::string> inputs,
             std::vector<std::string> switches) {
  // The process id keeps parallel runs from sharing an output file; each iteration overwrites it,
  // and it is removed at the end.
  const std::string out = "/tmp/tolvane-bench-" + std::to_string(getpid()) + ".pdf";
  std::vector<std::string> args = {"-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                                   "-sOutputFile=" + out};
  args.insert(args.end(), switches.begin(), switches.end());
  for (const std::string& in : inputs) args.push_back(std::string(FIXTURES) + "/" + in);
  // When any entry point is missing, the benchmark is skipped before it times anything.
  if (!module().ok()) {
    state.SkipWithError("cannot load the engine module");
    return;
  }
  for (auto _ : state) {
    // Any nonzero result stops the loop, so a failing conversion is not timed again.
    if (module().convert(args) != 0) {
      state.SkipWithError("conversion failed");
      break;
    }
  }
  unlink(out.c_str());
}

// The four fixtures that all_combined, all_encrypted and all_pdfa convert together in one run.
const std::vector<std::string> kAll = {"text_letter.xps", "graphics_a4.xps", "images_two_docs.xps",
                                       "openxps.oxps"};

BENCHMARK_CAPTURE(convert, text, {"text_letter.xps"}, {})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convert, graphics, {"graphics_a4.xps"}, {})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convert, images, {"images_two_docs.xps"}, {})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convert, all_combined, kAll, {})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convert, all_encrypted, kAll,
                  {"-sOwnerPassword=o", "-sUserPassword=u", "-dEncryptionR=3", "-dKeyLength=128",
                   "-dPermissions=60"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convert, all_pdfa, kAll, {"-dPDFA=1"})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
