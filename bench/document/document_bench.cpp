// Opening the reader's fixtures in-process: the cost of the document layer without the
// start-up of a process.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "reader/pdf_document.h"

namespace {

using namespace paxodor;

void openFixture(benchmark::State& state, const char* name, const char* password) {
  namespace fs = std::filesystem;
  // The document opens a copy in the temporary folder, so the fixture in the source tree is not
  // the file it works on.
  const fs::path source = fs::path(PAXODOR_SOURCE_DIR) / "reader/testdata/document" / name;
  const fs::path copy = fs::temp_directory_path() / (std::string("document_bench_") + name);
  std::error_code ec;
  fs::copy_file(source, copy, fs::copy_options::overwrite_existing, ec);
  ByteString pw(password ? password : "");
  for (auto _ : state) {
    // A full open on every iteration. The same password goes in both places; unencrypted fixtures
    // pass null for both.
    PdfDocument doc(std::make_unique<ByteString>(copy.c_str()), password ? &pw : nullptr,
                    password ? &pw : nullptr);
    benchmark::DoNotOptimize(doc.catalog());
    // A fixture that fails to open ends the benchmark with an error instead of timing a failure.
    if (!doc.ok()) state.SkipWithError("does not open");
  }
  fs::remove(copy, ec);
}

BENCHMARK_CAPTURE(openFixture, classic, "classic.pdf", nullptr);
BENCHMARK_CAPTURE(openFixture, object_streams, "objstm.pdf", nullptr);
BENCHMARK_CAPTURE(openFixture, rc4_128, "r3.pdf", "userpw");
BENCHMARK_CAPTURE(openFixture, aes128, "aes128.pdf", "userpw");
BENCHMARK_CAPTURE(openFixture, aes256, "aes256-r5.pdf", "userpw");
BENCHMARK_CAPTURE(openFixture, rebuilt, "broken-startxref.pdf", nullptr);

}  // namespace

BENCHMARK_MAIN();
