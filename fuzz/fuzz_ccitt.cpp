// CCITTFaxDecode: the first four bytes choose the parameters, the rest is the coded data,
// read in mixed steps and then rewound and read again; both reads must agree.
//   byte 0: bits 0-1 K (-1, 0, 1, 4), bit 2 EndOfLine, bit 3 EncodedByteAlign,
//           bit 4 EndOfBlock, bit 5 BlackIs1, bit 6 narrow image
//   bytes 1-2: Columns (1 to 64 when narrow, else -3 to 4092)
//   byte 3: Rows (0: not given)
#include <string>

#include "reader/testing/test_streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace paxodor;
  if (size < 4) return 0;
  static const int kK[] = {-1, 0, 1, 4};
  auto flag = [&](int bit) { return (data[0] >> bit) & 1 ? "true" : "false"; };
  int columns = (data[0] & 0x40) ? 1 + data[1] % 64 : (data[1] << 8 | data[2]) % 4096 - 3;
  std::string dict = "<< /Filter /CCITTFaxDecode /DecodeParms << /K " +
                     std::to_string(kK[data[0] & 3]) + " /EndOfLine " + flag(2) +
                     " /EncodedByteAlign " + flag(3) + " /EndOfBlock " + flag(4) + " /BlackIs1 " +
                     flag(5) + " /Columns " + std::to_string(columns) + " /Rows " +
                     std::to_string(data[3]) + " >> >>";
  auto stream =
      testing::filtered(dict, std::string(reinterpret_cast<const char*>(data) + 4, size - 4));
  testing::checkRereadAgrees(stream.get(), size_t{1} << 18);
  return 0;
}
