// JPXDecode: JP2/JPX files and bare codestreams. Mixed reads, then a rewound second read
// that must agree; the colour parameters are asked for in between.
#include <string>

#include "reader/decoders/jpx_stream.h"
#include "reader/testing/test_streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  paxodor::Jpeg2000Stream stream(
      paxodor::testing::bytesStream(std::string(reinterpret_cast<const char*>(data), size)));
  // Declared sizes are checked against this before anything is allocated; a small limit
  // keeps every input quick.
  stream.setMaxSamples(uint64_t{1} << 16);
  int bpc = 0;
  paxodor::StreamColorMode mode = paxodor::kColorModeGray;
  stream.imageColorParams(&bpc, &mode);
  paxodor::testing::checkRereadAgrees(&stream, size_t{1} << 22);
  return 0;
}
