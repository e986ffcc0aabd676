// TrueType reader and subsetter: any program must load or fail within its bytes, and a
// subset of a loaded one must be made without reading or writing outside its buffers.
#include <cstdint>
#include <cstring>

#include "reader/report_error.h"
#include "writer/fonts/pw_installed_fonts.h"
#include "writer/fonts/pw_truetype.h"

namespace {

const uint8_t* gData = nullptr;
size_t gSize = 0;

int fuzzFace(paxodor::PwContext*, const char*, paxodor::PwInstalledFace* out) {
  out->data.assign(gData, gData + gSize);
  out->charset = 128;
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace paxodor;
  static ScopedErrorHook quiet([](const ErrorReport&) {});
  static PwContext* ctx = [] {
    PwContext* c = pw_new();
    pw_font_state(c).loaders.installedFace = fuzzFace;
    return c;
  }();
  gData = data;
  gSize = size;

  PwTrueTypeInfo strict;
  pw_read_truetype_tables(strict, std::span(data, size));
  PwFont whole;
  pw_parse_truetype_font(ctx, nullptr, "Fuzz", &whole, 0, 1);

  PwFont font;
  if (pw_load_installed_font(ctx, &font, "Fuzz", 1)) {
    // Characters from the program's own first bytes, so that inputs steer the subset.
    for (size_t i = 0; i + 1 < size && i < 64; i += 2)
      pw_font_use_char(&font, static_cast<uint16_t>(data[i] << 8 | data[i + 1]));
    for (uint16_t c : {0x20, 0x41, 0x4E00}) pw_font_use_char(&font, c);
    pw_build_truetype_subset(font);
  }
  pw_extract_face(std::span(data, size), size ? data[0] % 3 : 0);
  return 0;
}
