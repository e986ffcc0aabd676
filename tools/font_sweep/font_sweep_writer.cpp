// Writes one single-page document that shows text in one font, loaded one way; the
// writing half of the font sweep (sweep.py beside this file runs it and checks the
// documents).
//
//   font_sweep_writer OUT.pdf MODE SOURCE NAME HEX [AFM]
//
// MODE      how the font is loaded:
//             outline[-ENC][-embed]      a TrueType/OpenType file (SOURCE) under the
//                                        outline resource NAME; ENC builtin or macroman,
//                                        else winansi
//             type1[-ENC][-embed]        a Type 1 outline file (SOURCE) with the .afm file
//                                        beside it (or AFM), under the resource name
//                                        NAME (the font's FontName)
//             face[-embed]               the installed face SOURCE, read whole
//             installed[-embed]          the installed face SOURCE, table by table
//             file-installed[-embed]     the font file SOURCE as the installed face NAME
//             file-subset                the same, embedded and taken for an East Asian
//                                        font (the subset over Identity-H)
// HEX       the bytes to show, as hex digits; lines split at "0A". For a font shown over
//           Identity-H they are UTF-8.
//
// Prints "font KIND ENCODING IDENTITY NAME" and exits 0 when written; prints "refused"
// and the writer's reports and exits 2 when the font was not accepted.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "reader/report_error.h"
#include "writer/fonts/pw_font.h"
#include "writer/fonts/pw_font_metrics.h"
#include "writer/fonts/pw_installed_fonts.h"
#include "writer/fonts/pw_truetype.h"
#include "writer/pw_document.h"
#include "writer/pw_output.h"
#include "writer/pw_text.h"

using namespace paxodor;

namespace {

std::string gName, gOutline, gAfm;

const char* resource(PwContext*, const char* category, const char* key, int) {
  if (gName != key) return nullptr;
  if (std::strcmp(category, "FontOutline") == 0) return gOutline.c_str();
  if (std::strcmp(category, "FontAFM") == 0 && !gAfm.empty()) return gAfm.c_str();
  return nullptr;
}

std::string unhex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// The installed-face source of the file modes: the file itself, whatever name is asked.
bool gForceEastAsian = false;
int fileFace(PwContext*, const char*, PwInstalledFace* out) {
  out->data = pw_read_font_file(gOutline.c_str());
  if (out->data.empty()) return 0;
  out->charset = gForceEastAsian ? 128 : pw_charset_of_font(out->data);
  return 1;
}

bool has(const std::string& mode, const char* part) { return mode.find(part) != std::string::npos; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr, "usage: font_sweep_writer OUT.pdf MODE SOURCE NAME HEX [AFM]\n");
    return 1;
  }
  const std::string out = argv[1], mode = argv[2], source = argv[3];
  gName = argv[4];
  const std::string text = unhex(argv[5]);
  std::string reports;
  ScopedErrorHook hook(
      [&](const ErrorReport& r) { reports += std::string(r.format ? r.format : "") + "\n"; });

  PwContext* ctx = pw_new();
  ctx->compress = 6;
  if (pw_open_output_file(ctx, out.c_str()) != 1) {
    std::fprintf(stderr, "cannot open %s\n", out.c_str());
    return 1;
  }
  PwFontState& state = pw_font_state(ctx);
  state.loaders.findResource = resource;
  const int embed = has(mode, "-embed") ? 1 : 0;
  const char* encoding = has(mode, "-builtin")    ? "builtin"
                         : has(mode, "-macroman") ? "macroman"
                                                  : "winansi";
  int font = -1;
  if (mode.rfind("outline", 0) == 0) {
    gOutline = source;
    font = pw_resolve_font(ctx, gName.c_str(), encoding, embed);
  } else if (mode.rfind("type1", 0) == 0) {
    gOutline = source;
    gAfm = argc == 7 ? argv[6] : std::filesystem::path(source).replace_extension(".afm").string();
    font = pw_resolve_font(ctx, gName.c_str(), encoding, embed);
  } else if (mode.rfind("face", 0) == 0) {
    font = pw_resolve_font(ctx, source.c_str(), "winansi", embed);
  } else if (mode.rfind("file-", 0) == 0) {
    gOutline = source;
    gForceEastAsian = mode == "file-subset";
    state.loaders.installedFace = fileFace;
    font = pw_resolve_installed_font(ctx, gName.c_str(), gForceEastAsian ? 1 : embed);
  } else if (mode.rfind("installed", 0) == 0) {
    font = pw_resolve_installed_font(ctx, source.c_str(), embed);
  } else {
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 1;
  }
  if (font < 0) {
    std::printf("refused\n%s", reports.c_str());
    pw_delete(ctx);
    return 2;
  }
  const PwFont& record = *pw_font(ctx, font);
  std::printf("font %d %d %d %s\n", record.kind, record.encoding,
              pw_font_shows_identity(record) ? 1 : 0, record.name.c_str());
  pw_begin_page(ctx, 612, 792, 0);
  pw_set_font(ctx, font, 14);
  float y = 760;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) pw_show_xy_len(ctx, text.data() + start, end - start, 20, y);
    y -= 22;
    start = end + 1;
  }
  pw_end_page(ctx);
  const int closed = pw_close_document(ctx);
  pw_delete(ctx);
  if (!reports.empty()) std::printf("reports\n%s", reports.c_str());
  return closed == 1 ? 0 : 1;
}
