// JPXDecode against libopenjp2 on the same 2000 x 1500 colour images, lossless (5/3) and
// lossy (9/7, 20:1), both single-threaded. The images are encoded once by opj_compress.
// Run: build/bench/reader/bench_reader_jpx; the counter vs_openjpeg is our time divided
// by libopenjp2's best time on the same data.
#include <benchmark/benchmark.h>

#include <openjpeg.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/reader/peer_timing.h"
#include "reader/decoders/jpx_stream.h"
#include "reader/testing/test_streams.h"

namespace {

using namespace paxodor;

// The test image size; both decoders are credited with 2000 x 1500 x 3 = 9,000,000 bytes per
// decode, worked out from these.
constexpr int kWidth = 2000;
constexpr int kHeight = 1500;

// Gradients with noise and hard edges, written as PPM and compressed by opj_compress.
std::string encode(bool lossy) {
  // Writes an 8-bit binary PPM to the temp folder, runs opj_compress on it, reads the codestream
  // back and deletes both files; an empty string comes back when the command exits non-zero.
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string ppm = (dir / "paxodor-jpx-bench.ppm").string();
  const std::string out =
      (dir / (lossy ? "paxodor-jpx-bench-97.j2k" : "paxodor-jpx-bench-53.j2k")).string();
  std::string pixels = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
  // The seed is fixed, so every run compresses the same pixels and timings stay comparable.
  std::mt19937 rng(7);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // Red is a horizontal ramp plus noise 0..23, green a checkerboard of 97 x 61 cells
      // alternating 40 and 200 plus the same noise, and blue a vertical ramp plus half of it; at x
      // = 1000, red is 1000 * 255 / 2000 = 127, plus noise.
      const int noise = static_cast<int>(rng() % 24);
      pixels += static_cast<char>((x * 255 / kWidth + noise) & 0xFF);
      pixels += static_cast<char>(((x / 97 + y / 61) % 2 ? 200 : 40) + noise);
      pixels += static_cast<char>((y * 255 / kHeight + noise / 2) & 0xFF);
    }
  std::ofstream(ppm, std::ios::binary) << pixels;
  // For the lossy image, -I -r 20 is added; without it opj_compress writes its default lossless
  // codestream, and its output is discarded either way.
  const std::string cmd = "opj_compress -i '" + ppm + "' -o '" + out + "'" +
                          (lossy ? " -I -r 20" : "") + " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return std::string();
  std::string data = testing::readFile(out);
  std::filesystem::remove(ppm);
  std::filesystem::remove(out);
  return data;
}

const std::string& jpxData(bool lossy) {
  // These are function-local statics, so the first call encodes both images, whichever is asked
  // for, and later calls reuse them.
  static const std::string lossless = encode(false);
  static const std::string lossyData = encode(true);
  return lossy ? lossyData : lossless;
}

size_t decodeOurs(const std::string& data) {
  Jpeg2000Stream stream(testing::bytesStream(data));
  stream.rewind();
  std::vector<uint8_t> buffer(1 << 16);
  size_t total = 0;
  // Drains the decoded output in 64 KiB blocks until readBlock returns 0 or less; the byte count
  // is returned so the work cannot be optimised away.
  for (int n; (n = stream.readBlock(buffer.data(), static_cast<int>(buffer.size()))) > 0;)
    total += static_cast<size_t>(n);
  stream.close();
  return total;
}

// libopenjp2 reading from memory.
struct Memory {
  const std::string* data;
  size_t pos;
};

OPJ_SIZE_T readMemory(void* buffer, OPJ_SIZE_T n, void* user) {
  auto* m = static_cast<Memory*>(user);
  // At or past the end, (OPJ_SIZE_T)-1 tells libopenjp2 there is no more data; otherwise it copies
  // at most what remains.
  if (m->pos >= m->data->size()) return static_cast<OPJ_SIZE_T>(-1);
  const size_t k = std::min(n, m->data->size() - m->pos);
  std::copy_n(m->data->data() + m->pos, k, static_cast<char*>(buffer));
  m->pos += k;
  return k;
}
OPJ_OFF_T skipMemory(OPJ_OFF_T n, void* user) {
  auto* m = static_cast<Memory*>(user);
  m->pos += static_cast<size_t>(n);
  return n;
}
OPJ_BOOL seekMemory(OPJ_OFF_T n, void* user) {
  static_cast<Memory*>(user)->pos = static_cast<size_t>(n);
  return OPJ_TRUE;
}

size_t decodeOpenjpeg(const std::string& data) {
  Memory m{&data, 0};
  opj_stream_t* stream = opj_stream_default_create(OPJ_TRUE);
  // No free function is given, because the Memory lives on this stack frame for the whole decode.
  opj_stream_set_user_data(stream, &m, nullptr);
  opj_stream_set_user_data_length(stream, data.size());
  opj_stream_set_read_function(stream, readMemory);
  opj_stream_set_skip_function(stream, skipMemory);
  opj_stream_set_seek_function(stream, seekMemory);
  opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  opj_setup_decoder(codec, &params);
  opj_image_t* image = nullptr;
  size_t total = 0;
  // Any failing step leaves total at 0; on success it sums samples over components, 9,000,000 for
  // three 2000 x 1500 components.
  if (opj_read_header(stream, codec, &image) && opj_decode(codec, stream, image) &&
      opj_end_decompress(codec, stream)) {
    for (OPJ_UINT32 c = 0; c < image->numcomps; ++c)
      total += size_t{image->comps[c].w} * image->comps[c].h;
  }
  opj_image_destroy(image);
  opj_destroy_codec(codec);
  opj_stream_destroy(stream);
  return total;
}

void BM_JpxDecode(benchmark::State& state) {
  // Range 0 picks the lossless image and 1 the lossy one; libopenjp2 is timed first, as the
  // reference for vs_openjpeg.
  bench::timeAgainstPeer(state, decodeOurs, decodeOpenjpeg, jpxData(state.range(0) != 0),
                         int64_t{kWidth} * kHeight * 3, "vs_openjpeg");
}
BENCHMARK(BM_JpxDecode)->ArgName("lossy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_OpenjpegDecode(benchmark::State& state) {
  bench::timePeer(state, decodeOpenjpeg, jpxData(state.range(0) != 0),
                  int64_t{kWidth} * kHeight * 3);
}
BENCHMARK(BM_OpenjpegDecode)->ArgName("lossy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
