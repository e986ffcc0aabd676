#ifndef PAXODOR_ENGINE_FONT_SUBSETTER_H
#define PAXODOR_ENGINE_FONT_SUBSETTER_H

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

struct fz_context;
struct fz_page;
struct fz_device;
struct fz_font;
struct pdf_document;

namespace paxodor::engine {

// A TrueType font with the outlines of every glyph not in `keep` emptied (glyph ids
// stay the same, so the PDF's Identity encoding still holds), composite glyphs kept
// with their parts, and the tables a PDF renderer does not read dropped. Nothing when
// the data is not a TrueType font with glyph outlines we understand.
std::optional<std::vector<uint8_t>> subsetTrueType(std::span<const uint8_t> font,
                                                   const std::set<uint16_t>& keep);

// Runs pages into MuPDF's PDF device while noting which glyphs of which font each page
// draws; `finish` then replaces every embedded TrueType font by its subset and trims
// its width array. The PDF device embeds each font whole, so text in a large font
// would otherwise cost the whole font file.
//
// Every method may throw MuPDF exceptions; call them inside fz_try.
class FontSubsetter {
 public:
  explicit FontSubsetter(fz_context* ctx) : ctx_(ctx) {}

  void runPage(pdf_document* pdf, fz_page* page, fz_device* pdfDevice);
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

#endif
