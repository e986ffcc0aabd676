// JBIG2Decode: the input is split at its first "GLOBALS" marker, if any, into a globals
// stream and the page stream. Mixed reads, then a rewound second read that must agree.
#include <string>

#include "reader/decoders/jbig2_stream.h"
#include "reader/testing/test_streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  paxodor::PdfObject globals;
  const size_t cut = in.find("GLOBALS");
  if (cut != std::string::npos) {
    globals.setStream(paxodor::testing::bytesStream(in.substr(0, cut)).release());
    in.erase(0, cut + 7);
  }
  paxodor::Jbig2Stream stream(paxodor::testing::bytesStream(in), globals);
  // Declared sizes are checked against this before anything is allocated; a small limit
  // keeps every input quick.
  stream.setMaxPixels(uint64_t{1} << 20);
  paxodor::testing::checkRereadAgrees(&stream, size_t{1} << 22);
  return 0;
}
