#include "engine/deflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace paxodor::engine {
namespace {

std::vector<unsigned char> bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<unsigned char> noise(size_t size) {
  std::mt19937 random(7);
  std::vector<unsigned char> out(size);
  for (unsigned char& b : out) b = static_cast<unsigned char>(random());
  return out;
}

// One deflater, used again and again, writes zlib streams that zlib reads back, for
// buffers that deflate well, not at all, or are empty; it says so when the room given
// is too small (its caller then falls back to zlib).
TEST(DeflaterTest, OneCompressorWritesStreamsZlibReadsBack) {
  std::string page;
  for (int i = 0; i < 20000; ++i) page += std::to_string(i % 97) + " 0 l ";
  const std::vector<std::vector<unsigned char>> inputs = {
      {}, bytes("q 1 0 0 1 0 0 cm Q"), bytes(page), noise(300000), bytes(page)};
  for (int level : {1, Deflater::kStreamLevel}) {
    Deflater deflater(level);
    for (const std::vector<unsigned char>& in : inputs) {
      SCOPED_TRACE("level " + std::to_string(level) + ", " + std::to_string(in.size()) + " bytes");
      std::vector<unsigned char> out(deflater.bound(in.size()));
      const size_t written = deflater.deflate(in, out);
      ASSERT_GT(written, 0u);
      std::vector<unsigned char> back(in.size() + 1);
      uLongf size = back.size();
      ASSERT_EQ(uncompress(back.data(), &size, out.data(), written), Z_OK);
      back.resize(size);
      EXPECT_EQ(back, in);
      if (in.size() > 1000) {
        std::vector<unsigned char> small(written - 1);
        EXPECT_EQ(deflater.deflate(in, small), 0u) << "a room one byte too small";
      }
    }
  }
}

}  // namespace
}  // namespace paxodor::engine
