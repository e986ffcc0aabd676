// The longest the image decoders take on small hostile streams: each case is built here
// and decoded once per iteration (the decoders stop with their error or leave scans out;
// the unit tests check that, this measures how long it takes). In a RelWithDebInfo build
// about two seconds at most up to a 600 dpi A4 page; a larger page takes longer in
// proportion, about three times what one region covering it takes.
// Run: build/bench/reader/bench_reader_hostile
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "reader/dct_stream.h"
#include "reader/decoders/jbig2_stream.h"
#include "reader/decoders/testing/mq_encoder_test_support.h"
#include "reader/report_error.h"
#include "reader/testing/test_streams.h"

namespace {

using namespace paxodor;

std::string be16(uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }
std::string be32(uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }

// ---- JBIG2 ----

std::string segment(uint32_t number, int type, const std::string& data, int referred = -1) {
  std::string s =
      be32(number) + static_cast<char>(type) + static_cast<char>(referred < 0 ? 0 : 0x20);
  if (referred >= 0) s += static_cast<char>(referred);
  return s + '\x01' + be32(static_cast<uint32_t>(data.size())) + data;
}

std::string pageInfo(uint32_t w, uint32_t h) {
  return be32(w) + be32(h) + be32(0) + be32(0) + std::string(3, '\0');
}

std::string regionInfo(uint32_t w, uint32_t h) {
  return be32(w) + be32(h) + be32(0) + be32(0) + std::string(1, '\0');
}

// Template 0 with its nominal adaptive pixels, no typical prediction.
const std::string kGenericFlags = std::string("\x00\x03\xFF\xFD\xFF\x02\xFE\xFE\xFE", 9);

// The MQ code of n decisions that are all the more probable symbol in one context: an
// all-white generic region, the most pixels that a byte of real data can stand for.
std::string allWhite(uint64_t n) {
  testing::MqEncoder encoder(1);
  for (uint64_t i = 0; i < n; ++i) encoder.encode(0, 0);
  return encoder.finish() + "\xFF\xAC";
}

void decodeJbig2(benchmark::State& state, const std::string& data) {
  size_t reports = 0;
  ScopedErrorHook hook([&reports](const ErrorReport&) { ++reports; });
  for (auto _ : state) {
    Jbig2Stream stream(testing::bytesStream(data), PdfObject());
    stream.rewind();
    benchmark::DoNotOptimize(stream.pageBitmap());
  }
  state.counters["input_bytes"] = static_cast<double>(data.size());
  state.counters["reports"] = static_cast<double>(reports);
}

// A 16384 x 16384 page and a region as large over two code bytes.
void BM_Jbig2RegionOverTwoBytes(benchmark::State& state) {
  decodeJbig2(state, segment(1, 48, pageInfo(16384, 16384)) +
                         segment(2, 38, regionInfo(16384, 16384) + kGenericFlags + "\x00\x00"));
}

// All-white regions that cover the page, one after another, on a page of the size given
// (600 dpi A4, 1200 dpi A3): the decoding allowance ends them.
void BM_Jbig2BlankRegions(benchmark::State& state) {
  const auto w = static_cast<uint32_t>(state.range(0)), h = static_cast<uint32_t>(state.range(1));
  const std::string region = regionInfo(w, h) + kGenericFlags + allWhite(uint64_t{w} * h);
  std::string data = segment(1, 48, pageInfo(w, h));
  for (int i = 0; i < 10; ++i) data += segment(2, 38, region);
  decodeJbig2(state, data);
}

// A halftone region drawing 2^25 cells of 255 x 255 patterns at one place.
void BM_Jbig2HalftoneCells(benchmark::State& state) {
  const auto w = static_cast<uint32_t>(state.range(0)), h = static_cast<uint32_t>(state.range(1));
  const std::string noData = std::string(14, '\0') + "\xFF\xAC";
  const std::string patterns = segment(2, 16, std::string("\x00\xFF\xFF", 3) + be32(1) + noData);
  const std::string halftone = segment(3, 22,
                                       regionInfo(255, 255) + '\x00' + be32(0x1000) + be32(0x2000) +
                                           be32(0) + be32(0) + be16(0) + be16(0),
                                       2);
  decodeJbig2(state, segment(1, 48, pageInfo(w, h)) + patterns + halftone);
}

BENCHMARK(BM_Jbig2RegionOverTwoBytes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jbig2BlankRegions)
    ->Args({5000, 7000})
    ->Args({14032, 19843})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jbig2HalftoneCells)
    ->Args({256, 256})
    ->Args({5000, 7000})
    ->Args({14032, 19843})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ---- DCT ----

std::string marker(int code, const std::string& payload) {
  return std::string("\xFF") + static_cast<char>(code) +
         be16(static_cast<uint32_t>(payload.size()) + 2) + payload;
}

// A progressive grey frame of the largest size the decoder stores, and scans of one
// band whose data are end-of-band runs of 32767 blocks, a few hundred bytes each.
std::string manyScans(int scans) {
  const int size = 16000;
  std::string d = "\xFF\xD8" + marker(0xDB, std::string(1, '\0') + std::string(64, '\x01'));
  d += marker(0xC2, std::string("\x08", 1) + be16(size) + be16(size) + "\x01\x01\x11" +
                        std::string(1, '\0'));
  d += marker(0xC4, std::string("\x10\x01", 2) + std::string(15, '\0') + "\xE0");
  // Each run is the code 0 and fourteen 1s; a byte of ones is stuffed.
  std::string data;
  uint32_t acc = 0;
  int bits = 0;
  const int64_t blocks = int64_t{size / 8} * (size / 8);
  for (int64_t covered = 0; covered < blocks; covered += 32767) {
    acc = acc << 15 | 0x3FFF;
    bits += 15;
    while (bits >= 8) {
      const auto byte = static_cast<char>((acc >> (bits - 8)) & 0xFF);
      data += byte;
      if (byte == '\xFF') data += '\0';
      bits -= 8;
    }
  }
  if (bits > 0) {
    const auto byte = static_cast<char>(((acc << (8 - bits)) | (0xFF >> bits)) & 0xFF);
    data += byte;
    if (byte == '\xFF') data += '\0';
  }
  for (int i = 0; i < scans; ++i)
    d += marker(0xDA, std::string("\x01\x01\x00\x01\x01\x00", 6)) + data;
  return d + "\xFF\xD9";
}

void BM_DctManyScans(benchmark::State& state) {
  const std::string data = manyScans(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    DctDecodeStream stream(testing::bytesStream(data), -1);
    stream.rewind();
    benchmark::DoNotOptimize(stream.readChar());
  }
  state.counters["input_bytes"] = static_cast<double>(data.size());
}

BENCHMARK(BM_DctManyScans)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
