// Fuzz target: an XML part of a package whose markup compatibility is resolved. It must
// end in time whatever it holds and nests; a part read as UTF-8 can only lose bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/markup_compatibility.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view part(reinterpret_cast<const char*>(data), size);
  const auto resolved = paxodor::engine::resolveMarkupCompatibility(part);
  const bool utf16 = size >= 2 && (data[0] == 0xFE || data[0] == 0xFF) && (data[0] ^ data[1]) == 1;
  if (resolved && !utf16 && resolved->size() >= size) std::abort();
  return 0;
}
