// RunLengthDecode: mixed reads, then a rewound second read that must agree.
#include "reader/testing/fuzz_filter_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  paxodor::testing::fuzzFilter("RunLengthDecode", false, data, size);
  return 0;
}
