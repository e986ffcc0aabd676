// Encoding files and resource files: any text must end in a record or a refusal, with
// every code inside the table. The first byte picks the format.
#include <cstdint>
#include <cstdio>

#include "reader/report_error.h"
#include "writer/fonts/pw_font.h"
#include "writer/fonts/pw_resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static paxodor::ScopedErrorHook quiet([](const paxodor::ErrorReport&) {});
  if (size < 2) return 0;
  paxodor::PwContext* ctx = paxodor::pw_new();
  FILE* file = fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "r");
  if (file) {
    if (data[0] & 1) {
      paxodor::pw_parse_resource_file(ctx, file);
      paxodor::pw_find_resource(ctx, "FontAFM", "Helvetica", 0);
    } else {
      auto encoding = paxodor::pw_parse_encoding_file(ctx, file, "fuzz", "fuzz.enc");
      if (encoding) {
        for (const std::string& name : encoding->glyphNames) {
          if (name.size() > 127) __builtin_trap();
        }
      }
    }
    std::fclose(file);
  }
  paxodor::pw_delete(ctx);
  return 0;
}
