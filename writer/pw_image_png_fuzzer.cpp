// Loads arbitrary bytes as a PNG image.

#include "writer/testing/pw_image_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  paxodor::pw_fuzz_image_load("png", data, size);
  return 0;
}
