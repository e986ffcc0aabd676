// Printer font metrics: any bytes are refused or read within the file.
#include <cstdint>
#include <cstdio>

#include "reader/report_error.h"
#include "writer/fonts/pw_font_metrics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static paxodor::ScopedErrorHook quiet([](const paxodor::ErrorReport&) {});
  static paxodor::PwContext* ctx = paxodor::pw_new();
  if (size == 0) return 0;
  FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!file) return 0;
  paxodor::PwFont font;
  paxodor::pw_parse_pfm(ctx, file, &font);
  std::fclose(file);
  return 0;
}
