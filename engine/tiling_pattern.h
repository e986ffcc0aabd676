#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

struct pdf_document;
struct pdf_obj;

namespace paxodor::engine {

// A tiled brush as MuPDF's interpreters give it: the cell `view` repeated every `xstep`
// and `ystep` in the tiling's own space, which `ctm` maps onto the page.
struct Tiling {
  fz_rect view;
  float xstep, ystep;
  fz_matrix ctm;
};

// Whether a PDF tiling pattern can repeat the cell: a cell with an area, steps that are
// numbers other than zero, and a tiling space that does not collapse onto a line.
bool patternCanTile(const Tiling& tiling);

// Writes the cell drawn into `cell` (in page space, at its first place) as a tiling
// pattern, its images and forms as resources of its own, and returns a form that paints
// the pattern over its unit square: placed over `place` (in page space), it fills that
// area with the tiling, which the clips in force keep to the brush's shape. May throw
// MuPDF exceptions.
pdf_obj* newTilingForm(fz_context* ctx, pdf_document* doc, fz_display_list* cell,
                       const Tiling& tiling, fz_rect place);

}  // namespace paxodor::engine
