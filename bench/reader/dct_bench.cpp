// DCTDecode against libjpeg on the same 4000 x 3000 colour JPEGs (baseline and
// progressive, 4:2:0), both with the integer IDCT and plain (non-fancy) upsampling.
// Run: build/bench/reader/bench_reader_dct; the counter vs_libjpeg is our time divided
// by libjpeg's best time on the same data.
#include <benchmark/benchmark.h>

#include <jpeglib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/reader/peer_timing.h"
#include "reader/dct_stream.h"
#include "reader/testing/test_streams.h"

namespace {

using namespace paxodor;

// 4000 x 3000 RGB is 36,000,000 decoded bytes, the figure given to the throughput counter.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Gradients with noise and a few hard edges, encoded by libjpeg at quality 90.
std::string encode(bool progressive) {
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 3);
  // A fixed seed, so every run encodes the same image.
  std::mt19937 rng(7);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * kWidth + x) * 3];
      // Noise from 0 to 23 is added to every channel (halved for blue).
      const int noise = static_cast<int>(rng() % 24);
      // Red ramps across the width: at x = 2000 it is 2000 * 255 / 4000 = 127, plus noise, masked
      // to eight bits.
      p[0] = static_cast<uint8_t>((x * 255 / kWidth + noise) & 0xFF);
      // Green is a checkerboard of 97 x 61 cells, 40 or 200 plus noise, so at most 223; its edges
      // are the hard ones.
      p[1] = static_cast<uint8_t>(((x / 97 + y / 61) % 2 ? 200 : 40) + noise);
      // Blue ramps down the height, plus half the noise.
      p[2] = static_cast<uint8_t>((y * 255 / kHeight + noise / 2) & 0xFF);
    }
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output buffer; it is copied into a string and freed below.
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = kWidth;
  c.image_height = kHeight;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  // Uses libjpeg's simple progression script; without it the file is baseline.
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    // Rows are fed one at a time from the packed RGB buffer at the encoder's current scanline.
    JSAMPROW row = &pixels[static_cast<size_t>(c.next_scanline) * kWidth * 3];
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::string data(reinterpret_cast<char*>(out), size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return data;
}

// Each variant is encoded once, on first use, and reused by every benchmark and iteration.
const std::string& jpegData(bool progressive) {
  static const std::string baseline = encode(false);
  static const std::string progressiveData = encode(true);
  return progressive ? progressiveData : baseline;
}

size_t decodeOurs(const std::string& data) {
  DctDecodeStream stream(testing::bytesStream(data), -1);
  stream.rewind();
  std::vector<uint8_t> buffer(1 << 16);
  size_t total = 0;
  // Reads in 64 KiB blocks until readBlock returns zero or less; the returned total keeps the work
  // observable.
  for (int n; (n = stream.readBlock(buffer.data(), static_cast<int>(buffer.size()))) > 0;)
    total += static_cast<size_t>(n);
  stream.close();
  return total;
}

size_t decodeLibjpeg(const std::string& data) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(data.data()),
               static_cast<unsigned long>(data.size()));
  jpeg_read_header(&d, TRUE);
  // Set after the header and before decompression starts, to match the setup described at the top:
  // integer IDCT, plain upsampling, and no block smoothing.
  d.dct_method = JDCT_ISLOW;
  d.do_fancy_upsampling = FALSE;
  d.do_block_smoothing = FALSE;
  jpeg_start_decompress(&d);
  std::vector<uint8_t> row(static_cast<size_t>(d.output_width) * d.output_components);
  size_t total = 0;
  while (d.output_scanline < d.output_height) {
    JSAMPROW rows[1] = {row.data()};
    // Adds the bytes of each row read, so both decoders return a comparable total.
    total += jpeg_read_scanlines(&d, rows, 1) * row.size();
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return total;
}

void BM_DctDecode(benchmark::State& state) {
  // vs_libjpeg is the counter that timeAgainstPeer reports.
  bench::timeAgainstPeer(state, decodeOurs, decodeLibjpeg, jpegData(state.range(0) != 0),
                         int64_t{kWidth} * kHeight * 3, "vs_libjpeg");
}
// The argument is labelled progressive: 0 for the baseline file, 1 for the progressive one.
BENCHMARK(BM_DctDecode)->ArgName("progressive")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LibjpegDecode(benchmark::State& state) {
  bench::timePeer(state, decodeLibjpeg, jpegData(state.range(0) != 0),
                  int64_t{kWidth} * kHeight * 3);
}
BENCHMARK(BM_LibjpegDecode)->ArgName("progressive")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
