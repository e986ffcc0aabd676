// Fuzz target: subsetting a hostile TrueType font (XPS packages embed their own fonts).
#include <cstddef>
#include <cstdint>

#include "engine/truetype_subset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first two bytes pick a glyph range to keep; the rest is the font.
  if (size < 2) return 0;
  std::set<uint16_t> keep;
  const uint16_t first = static_cast<uint16_t>(data[0] << 8 | data[1]);
  for (uint16_t g = first; g < first + 64 && g >= first; g += 3) keep.insert(g);
  keep.insert(1);
  (void)paxodor::engine::subsetTrueType({data + 2, size - 2}, keep);
  return 0;
}
