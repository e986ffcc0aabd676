#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "engine/truetype_subset.h"

struct fz_context;
struct fz_page;
struct fz_device;
struct fz_font;
struct pdf_document;

namespace paxodor::engine {

class ShadePainter;

// Runs pages into MuPDF's PDF device while noting which glyphs of which font each page
// draws; `finish` then replaces every embedded TrueType font by its subset and trims
// its width array. The PDF device embeds each font whole, so text in a large font
// would otherwise cost the whole font file.
//
// Every method may throw MuPDF exceptions; call them inside fz_try.
class FontSubsetter {
 public:
  explicit FontSubsetter(fz_context* ctx) : ctx_(ctx) {}

  // Gradients are painted by `painter` (see page_device.h).
  void runPage(pdf_document* pdf, fz_page* page, fz_device* pdfDevice, ShadePainter& painter);
  void finish(pdf_document* pdf);

  // Used by the glyph-collecting device.
  void noteGlyph(fz_font* font, int gid);

 private:
  fz_context* ctx_;
  std::map<fz_font*, std::set<uint16_t>> pageGlyphs_;
  std::map<int, std::set<uint16_t>> fontGlyphs_;  // by the PDF font's object number
  bool collectFailed_ = false;
};

}  // namespace paxodor::engine
