#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace paxodor::engine {

// What an XPS package may declare before we hand it to the renderer, which reads
// whole parts into memory: a zip bomb or an absurd number of parts is refused here.
struct PackageLimits {
  uint64_t maxEntries = 100000;
  uint64_t maxMarkupPart = 64ull << 20;   // pages, documents, relationships
  uint64_t maxBinaryPart = 512ull << 20;  // fonts, images
  uint64_t maxTotal = 2ull << 30;
};

// Reads the zip central directory of `path` and checks the declared sizes. Returns an
// error message, or nothing when the package is within the limits. A file that is not
// a zip archive passes (the renderer reports it).
std::optional<std::string> checkPackageLimits(const std::string& path,
                                              const PackageLimits& limits = {});
// The same for a package in memory.
std::optional<std::string> checkPackageLimits(std::span<const uint8_t> data,
                                              const PackageLimits& limits = {});

}  // namespace paxodor::engine
