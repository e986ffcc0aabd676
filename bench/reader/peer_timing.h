#pragma once

// Timing one decoder against a peer library on the same data, for the decoder benchmarks.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace paxodor::bench {

using DecodeFunction = size_t (*)(const std::string&);

// The best of a few runs.
inline double bestSeconds(DecodeFunction decode, const std::string& data, int runs) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(decode(data));
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// Times ours over the benchmark's iterations and sets the counter `ratioName` to our mean
// time divided by the peer's best time.
inline void timeAgainstPeer(benchmark::State& state, DecodeFunction ours, DecodeFunction peer,
                            const std::string& data, int64_t outputBytes, const char* ratioName) {
  const double reference = bestSeconds(peer, data, 3);
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ours(data));
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.SetBytesProcessed(state.iterations() * outputBytes);
  state.counters[ratioName] = total / static_cast<double>(state.iterations()) / reference;
}

// The peer alone, for its own line in the report.
inline void timePeer(benchmark::State& state, DecodeFunction peer, const std::string& data,
                     int64_t outputBytes) {
  for (auto _ : state) benchmark::DoNotOptimize(peer(data));
  state.SetBytesProcessed(state.iterations() * outputBytes);
}

}  // namespace paxodor::bench
