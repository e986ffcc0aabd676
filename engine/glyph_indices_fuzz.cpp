// Fuzz target: a Glyphs element's indices and text (split at the first NUL), walked and
// repaired as the XPS reader would read them. The repaired indices must read the same on
// a second walk, and may only have lost characters or had digits written down.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/glyph_indices.h"
#include "engine/testing/glyph_indices_test_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  std::string indices = input.substr(0, split);
  const std::string unicode = split == std::string::npos ? "" : input.substr(split + 1);
  const char* text = unicode.c_str();  // up to its first NUL, as the reader sees it
  const auto& reading = paxodor::engine::testing::kPlainReading;
  constexpr int64_t kLimit = 1000000;

  const size_t before = std::strlen(indices.c_str());
  const auto first = paxodor::engine::repairGlyphIndices(indices.data(), text, kLimit, reading);
  if (first.glyphs > kLimit) return 0;
  if (std::strlen(indices.c_str()) > before) std::abort();
  const auto second = paxodor::engine::repairGlyphIndices(indices.data(), text, kLimit, reading);
  if (second.changed || second.glyphs != first.glyphs) std::abort();
  return 0;
}
