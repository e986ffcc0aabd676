// A font resource dictionary as PDF object text through the font factory, then every
// font's codes decoded. References resolve by parsing the same bytes again at an offset,
// so dictionaries can name streams (embedded programs, ToUnicode and CMap streams) and
// each other, descendants naming their parents included.
#include <cstddef>
#include <cstdint>
#include <string>

#include "reader/content/pdf_font.h"
#include "reader/content/testing/content_test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace paxodor;
  if (size > 64 * 1024) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  testing::ObjectStore store;
  store.setFallback(text, 200);
  PdfObject fonts = store.parse(text);
  if (!fonts.isDict()) return 0;
  const PdfFontRef ref{3, 0};
  FontDict dict(&store, &ref, fonts.dict());
  const uint8_t sample[] = {0x00, 0x41, 0x81, 0x40, 0xFF, 0xFF, 0x30, 0x42, 0xE9};
  for (int i = 0; i < dict.size(); ++i) {
    PdfFont* font = dict.at(i);
    if (!font) continue;
    int at = 0;
    while (at < static_cast<int>(sizeof sample)) {
      uint32_t code, unicode[8];
      int count;
      double dx, dy, ox, oy;
      const int used = font->nextChar(sample + at, static_cast<int>(sizeof sample) - at, code,
                                      unicode, 8, count, dx, dy, ox, oy);
      at += used > 0 ? used : 1;
    }
  }
  return 0;
}
