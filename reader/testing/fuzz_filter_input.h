#pragma once

// Shared by the filter fuzz targets: the first bytes of an input choose the filter's
// parameters, the rest is the encoded data. Each input is read in mixed steps, then
// rewound and read again; both reads must agree.

#include <cstddef>
#include <cstdint>
#include <string>

#include "reader/testing/test_streams.h"

namespace paxodor::testing {

inline void fuzzFilter(const char* filter, bool withParams, const uint8_t* data, size_t size) {
  std::string dict = std::string("<< /Filter /") + filter;
  if (withParams && size >= 5) {
    static const int kPredictors[] = {1, 2, 10, 11, 12, 13, 14, 15};
    static const int kBits[] = {1, 2, 4, 8, 16, 8, 8, 8};
    dict += " /DecodeParms << /Predictor " + std::to_string(kPredictors[data[0] & 7]) +
            " /Columns " + std::to_string(1 + data[1] % 64) + " /Colors " +
            std::to_string(1 + data[2] % 4) + " /BitsPerComponent " +
            std::to_string(kBits[data[3] & 7]) + " /EarlyChange " + std::to_string(data[4] & 1) +
            " >>";
    data += 5;
    size -= 5;
  }
  dict += " >>";
  auto stream = filtered(dict, std::string(reinterpret_cast<const char*>(data), size));
  checkRereadAgrees(stream.get(), size_t{1} << 18);
}

}  // namespace paxodor::testing
