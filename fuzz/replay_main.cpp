// Replays every file below the folders given on the command line through the fuzz
// entry point, so seeds and past crashes run as ordinary regression tests. With
// REPLAY_SLOWEST=N in the environment it also lists the N inputs that took longest, for
// finding slow cases that stay under a fuzzer's time limit.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const char* slowest = std::getenv("REPLAY_SLOWEST");
  const size_t listed = slowest ? std::strtoul(slowest, nullptr, 10) : 0;
  std::vector<std::pair<double, fs::path>> times;
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    if (!fs::is_directory(argv[i], ec)) continue;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(argv[i], ec))
      if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
      const auto start = std::chrono::steady_clock::now();
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      if (listed > 0) times.emplace_back(took.count(), file);
      ++count;
    }
  }
  std::printf("replayed %d inputs\n", count);
  std::sort(times.begin(), times.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = 0; i < std::min(listed, times.size()); ++i)
    std::printf("%.3f s  %s\n", times[i].first, times[i].second.c_str());
  return 0;
}
