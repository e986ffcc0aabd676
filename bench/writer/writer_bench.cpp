// Our writer against libharu on the same work: 1,000 pages, each with 40 filled
// rectangles in changing colours and 40 stroked lines, Flate-compressed and RC4-128
// encrypted, written to a file. BM_Ratio reports ours / libharu ("ratio" below 1 means
// we are faster).
#include <benchmark/benchmark.h>
#include <hpdf.h>

#include <chrono>
#include <filesystem>

#include "writer/pw_document.h"
#include "writer/pw_encryption.h"
#include "writer/pw_output.h"

namespace {

constexpr int kPages = 1000;
constexpr int kShapes = 40;

// The folder is looked up once; the path is a per-thread buffer that each call overwrites, so the
// returned string must be used before the next call.
const std::string& outputPath(const char* name) {
  static const std::string folder = std::filesystem::temp_directory_path().string();
  static thread_local std::string path;
  path = folder + "/" + name;
  return path;
}

void writeOurs() {
  using namespace paxodor;
  PwContext* ctx = pw_new_document(outputPath("bench_writer_ours.pdf").c_str(), 14);
  ctx->compress = 6;
  pw_set_encryption(ctx, 1, 0, 16, "owner", "user");
  for (int page = 0; page < kPages; ++page) {
    pw_begin_page(ctx, 612, 792, 0);
    for (int i = 0; i < kShapes; ++i) {
      // x runs over 10..509 and shifts with the page, y over 10..709; for i = 3 on page 2, x = 51
      // and y = 61. The libharu writer uses the same formulas.
      const double x = 10 + (i * 13 + page) % 500, y = 10 + (i * 17) % 700;
      // Red steps through 0.0..0.9 with the shape, and green through sevenths with the page.
      pw_printf(ctx, "%f %f %f rg %f %f %f %f re f ", (i % 10) / 10.0, (page % 7) / 7.0, 0.5, x, y,
                40.5, 20.25);
      pw_printf(ctx, "%f %f m %f %f l S ", x, y, x + 100.125, y + 50.75);
    }
    pw_end_page(ctx);
  }
  pw_close_document(ctx);
}

void writeLibharu() {
  HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
  HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
  HPDF_SetPassword(pdf, "owner", "user");
  // libharu takes the key length in bytes, so 16 bytes is 128 bits, with revision 3.
  HPDF_SetEncryptionMode(pdf, HPDF_ENCRYPT_R3, 16);
  for (int page = 0; page < kPages; ++page) {
    HPDF_Page p = HPDF_AddPage(pdf);
    HPDF_Page_SetWidth(p, 612);
    HPDF_Page_SetHeight(p, 792);
    for (int i = 0; i < kShapes; ++i) {
      const float x = 10 + (i * 13 + page) % 500, y = 10 + (i * 17) % 700;
      HPDF_Page_SetRGBFill(p, (i % 10) / 10.0f, (page % 7) / 7.0f, 0.5f);
      HPDF_Page_Rectangle(p, x, y, 40.5f, 20.25f);
      HPDF_Page_Fill(p);
      HPDF_Page_MoveTo(p, x, y);
      HPDF_Page_LineTo(p, x + 100.125f, y + 50.75f);
      HPDF_Page_Stroke(p);
    }
  }
  HPDF_SaveToFile(pdf, outputPath("bench_writer_libharu.pdf").c_str());
  HPDF_Free(pdf);
}

void BM_Ours(benchmark::State& state) {
  for (auto _ : state) writeOurs();
}
BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond);

void BM_Libharu(benchmark::State& state) {
  for (auto _ : state) writeLibharu();
}
BENCHMARK(BM_Libharu)->Unit(benchmark::kMillisecond);

void BM_Ratio(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  double ours = 0, theirs = 0;
  // Each iteration times one document from each writer back to back, so both run under the same
  // machine state.
  for (auto _ : state) {
    auto start = Clock::now();
    writeOurs();
    ours += std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    writeLibharu();
    theirs += std::chrono::duration<double>(Clock::now() - start).count();
  }
  // The ratio is the summed times, ours over libharu's; it is 0 if libharu's total was never
  // positive.
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
// The count is fixed at 5 iterations, since each one writes two 1,000-page files.
BENCHMARK(BM_Ratio)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
