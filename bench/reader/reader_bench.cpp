// Flate decoding against zlib's inflate on the same 50 MB, and tokenizer throughput.
// Run: build/bench/reader/bench_reader (bytes_per_second is the figure to compare).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "reader/flate_stream.h"
#include "reader/testing/test_streams.h"
#include "reader/tokenizer.h"

namespace {

using namespace paxodor;

// 50 MB of content-stream-like text mixed with binary stretches, so that literal,
// match and stored-like stretches all occur.
const std::string& plainData() {
  // The data is built once, on first call, from a seeded generator, so each run sees the same
  // 52,428,800 bytes.
  static const std::string data = [] {
    std::mt19937 rng(42);
    const char* words[] = {"q ",
                           "Q ",
                           "BT ",
                           "ET ",
                           "/F1 12 Tf ",
                           "0 0 1 rg ",
                           "re f\n",
                           "(Hello, world) Tj ",
                           "1 0 0 1 72 720 cm ",
                           "[ 1 2 3 ] TJ\n"};
    std::string s;
    s.reserve(50u << 20);
    while (s.size() < (50u << 20)) {
      // About one step in 20 appends 0..399 random bytes; the others append an operator from the
      // list, a number below 1000 and a space.
      if (rng() % 20 == 0) {
        for (int i = 0, n = static_cast<int>(rng() % 400); i < n; ++i)
          s += static_cast<char>(rng() & 0xFF);
      } else {
        s += words[rng() % 10];
        s += std::to_string(rng() % 1000);
        s += ' ';
      }
    }
    // The last step may overshoot, so the string is cut back to exactly 50 MiB.
    s.resize(50u << 20);
    return s;
  }();
  return data;
}

const std::string& compressedData() {
  static const std::string data = [] {
    const std::string& plain = plainData();
    // compressBound gives the most that compress2 can write; compress2 replaces size with the
    // actual length, which then trims the string; level 6.
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(plain.data()), static_cast<uLong>(plain.size()), 6);
    out.resize(size);
    return out;
  }();
  return data;
}

void BM_FlateDecode(benchmark::State& state) {
  const std::string& z = compressedData();
  std::vector<uint8_t> buffer(64 * 1024);
  for (auto _ : state) {
    // A fresh stream is made each iteration, so every pass decodes the whole input from its start.
    FlateDecodeStream s(testing::bytesStream(z), 1, 1, 1, 8);
    s.rewind();
    int64_t total = 0;
    for (int n; (n = s.readBlock(buffer.data(), static_cast<int>(buffer.size()))) > 0;) total += n;
    // Output of any other length than the plain text marks the run as failed instead of reporting
    // a speed.
    if (total != static_cast<int64_t>(plainData().size())) state.SkipWithError("short output");
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(plainData().size()));
}
BENCHMARK(BM_FlateDecode)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State& state) {
  const std::string& z = compressedData();
  std::vector<uint8_t> buffer(64 * 1024);
  for (auto _ : state) {
    z_stream zs{};
    inflateInit(&zs);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
    zs.avail_in = static_cast<uInt>(z.size());
    int64_t total = 0;
    int rc = Z_OK;
    // inflate returns Z_OK while it makes progress and Z_STREAM_END at the end, which stops the
    // loop; each call gets the whole 64 KiB window again, and the bytes it filled are counted.
    while (rc == Z_OK) {
      zs.next_out = buffer.data();
      zs.avail_out = static_cast<uInt>(buffer.size());
      rc = inflate(&zs, Z_NO_FLUSH);
      total += static_cast<int64_t>(buffer.size() - zs.avail_out);
    }
    inflateEnd(&zs);
    benchmark::DoNotOptimize(total);
  }
  // Both decoders are credited with the decompressed size, so their bytes_per_second figures
  // compare directly.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(plainData().size()));
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

// Object syntax of a typical file body: dictionaries, arrays, numbers, names, strings.
const std::string& pdfSyntax() {
  static const std::string data = [] {
    std::string s;
    // Whole objects are appended until the text reaches 16 MiB, so it ends on an object boundary a
    // little past 16,777,216 bytes.
    for (int i = 0; s.size() < (16u << 20); ++i) {
      // Each object holds escaped parentheses in a literal string, a hex string, a real, a #20
      // name escape, a boolean, null and a comment line.
      s += std::to_string(i) +
           " 0 obj\n<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] "
           "/Resources << /Font << /F1 " +
           std::to_string(i + 7) +
           " 0 R >> >> /Rotate 90 "
           "/Title (Chapter \\(" +
           std::to_string(i) +
           "\\)) /ID <a1b2c3d4e5f60718> "
           "/Scale 0.75 /Name#20x true null >>\nendobj\n% comment line\n";
    }
    return s;
  }();
  return data;
}

void BM_Tokenizer(benchmark::State& state) {
  const std::string& text = pdfSyntax();
  for (auto _ : state) {
    Tokenizer tok(nullptr, new testing::BytesStream(text));
    // Counts tokens until readToken hands back an end-of-file object.
    int64_t tokens = 0;
    PdfObject o;
    while (!tok.readToken(&o)->isEndOfFile()) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Tokenizer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
