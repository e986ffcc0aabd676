// Fuzz target: reading the zip directory of a hostile XPS package.
#include <cstddef>
#include <cstdint>

#include "engine/package_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)paxodor::engine::checkPackageLimits(std::span<const uint8_t>(data, size));
  return 0;
}
