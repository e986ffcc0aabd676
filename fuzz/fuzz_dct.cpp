// DCTDecode: the first input byte chooses ColorTransform (-1, 0 or 1), the rest is the
// JPEG data. Mixed reads, then a rewound second read that must agree.
#include <string>

#include "reader/dct_stream.h"
#include "reader/testing/test_streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  paxodor::DctDecodeStream stream(
      paxodor::testing::bytesStream(std::string(reinterpret_cast<const char*>(data + 1), size - 1)),
      data[0] % 3 - 1);
  paxodor::testing::checkRereadAgrees(&stream, size_t{1} << 18);
  return 0;
}
