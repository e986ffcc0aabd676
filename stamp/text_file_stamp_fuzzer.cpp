// Reads arbitrary bytes as a text file to stamp: mark detection and conversion, line
// reading with tabs and form feeds, then wrapping by word and by character on a narrow
// page, as they would meet a hostile file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "reader/report_error.h"
#include "stamp/pdf_library.h"
#include "stamp/text_file_stamp.h"
#include "writer/pw_document.h"

using namespace paxodor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScopedErrorHook quiet([](const ErrorReport&) {});
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // The first byte picks the tab size and whether form feeds break pages.
  const int32_t tabSize = size > 0 ? data[0] % 20 : 4;
  const bool paginate = size > 0 && (data[0] & 0x80);
  const std::string text = DecodeStampText(bytes);
  StampTextLines lines;
  size_t position = 0;
  std::string line;
  while (ReadStampTextLine(text, position, line, tabSize < 1 ? 4 : tabSize, paginate) > 0) {
    lines.push_back(line);
  }

  PwContext* ctx = pw_new();
  pw_open_output_file(ctx, nullptr);
  ResetStampDefaults(ctx, 0);
  pw_begin_page(ctx, 100, 100, 0);
  TextFileStampSpec spec;
  spec.fontName = "Helvetica";
  spec.paginate = 1;
  StampSheet sheet(0, 100, 100, 0, 0, 0, 0, 0, 0);
  const int font = SelectStampFont(ctx, spec);
  for (const int32_t mode : {1, 2}) {
    spec.wrapMode = mode;
    StampTextLines wrapped = lines;
    WrapStampText(ctx, spec, sheet, font, wrapped);
    PaginateStampText(ctx, spec, sheet, wrapped);
  }
  pw_delete_context(ctx);
  return 0;
}
