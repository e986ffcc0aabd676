// AFM metrics: the parse of any text must end and stay within its records.
#include <cstdint>
#include <cstdio>

#include "reader/report_error.h"
#include "writer/fonts/pw_font_metrics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static paxodor::ScopedErrorHook quiet([](const paxodor::ErrorReport&) {});
  static paxodor::PwContext* ctx = paxodor::pw_new();
  if (size == 0) return 0;
  FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (!file) return 0;
  paxodor::PwFont font;
  if (paxodor::pw_parse_afm(ctx, file, &font)) paxodor::pw_compute_font_flags(ctx, &font);
  std::fclose(file);
  return 0;
}
