/*
 * Checks whether a tiled brush can be written as a PDF tiling pattern, and writes it. The cell's
 * display list is replayed through a PDF device into a stream in the tiling's own space, and that
 * stream becomes a coloured pattern. A small form XObject then fills its unit square with the
 * pattern. The caller draws the form over `place`, and the pattern's matrix undoes that placement
 * so the tiles fall where `ctm` puts them.
 */
#include "engine/tiling_pattern.h"

#include <cmath>

extern "C" {
#include <mupdf/pdf.h>
}

namespace paxodor::engine {
namespace {

bool finite(fz_matrix m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.e) && std::isfinite(m.f);
}

// The cell drawn again into a content stream of its own, in the tiling's space.
fz_buffer* cellContent(fz_context* ctx, pdf_document* doc, fz_display_list* cell,
                       fz_matrix toTiling, pdf_obj* resources) {
  fz_buffer* content = fz_new_buffer(ctx, 1024);
  fz_device* dev = nullptr;
  // fz_var keeps dev's value valid in fz_always and fz_catch after a throw.
  fz_var(dev);
  fz_try(ctx) {
    dev = pdf_new_pdf_device(ctx, doc, toTiling, resources, content);
    // The identity transform is enough here, because the device's own `toTiling` maps page space
    // into tiling space.
    fz_run_display_list(ctx, cell, dev, fz_identity, fz_infinite_rect, nullptr);
    fz_close_device(ctx, dev);
  }
  fz_always(ctx) fz_drop_device(ctx, dev);
  fz_catch(ctx) {
    fz_drop_buffer(ctx, content);
    fz_rethrow(ctx);
  }
  return content;
}

}  // namespace

bool patternCanTile(const Tiling& t) {
  // det is the area scale of ctm. With ctm (1,2,2,4,0,0), det is 0 because everything collapses
  // onto a line, so the pattern is rejected. isnormal also rejects NaN, infinities and subnormal
  // values.
  const float det = t.ctm.a * t.ctm.d - t.ctm.b * t.ctm.c;
  return t.view.x1 - t.view.x0 > 0 && t.view.y1 - t.view.y0 > 0 && std::isfinite(t.view.x0) &&
         std::isfinite(t.view.y0) && std::isfinite(t.view.x1) && std::isfinite(t.view.y1) &&
         std::isfinite(t.xstep) && std::isfinite(t.ystep) && t.xstep != 0 && t.ystep != 0 &&
         finite(t.ctm) && std::isnormal(det) && finite(fz_invert_matrix(t.ctm));
}

pdf_obj* newTilingForm(fz_context* ctx, pdf_document* doc, fz_display_list* cell, const Tiling& t,
                       fz_rect place) {
  // The form's unit square covers `place`, upside down as the PDF device places images
  // (their first row at the top); the pattern's matrix maps the tiling's space into the
  // form's, where it is laid out (the space of the stream that paints with it).
  const fz_matrix unit =
      fz_concat(fz_make_matrix(1, 0, 0, -1, 0, 1),
                fz_make_matrix(place.x1 - place.x0, 0, 0, place.y1 - place.y0, place.x0, place.y0));
  pdf_obj* resources = nullptr;
  pdf_obj* dict = nullptr;
  pdf_obj* pattern = nullptr;
  pdf_obj* formResources = nullptr;
  fz_buffer* content = nullptr;
  fz_buffer* paint = nullptr;
  pdf_obj* form = nullptr;
  fz_var(resources);
  fz_var(dict);
  fz_var(pattern);
  fz_var(formResources);
  fz_var(content);
  fz_var(paint);
  fz_var(form);
  fz_try(ctx) {
    resources = pdf_new_dict(ctx, doc, 4);
    // The device fills `resources` with the cell's images and forms, and those resources are
    // attached to the pattern below.
    content = cellContent(ctx, doc, cell, fz_invert_matrix(t.ctm), resources);
    dict = pdf_new_dict(ctx, doc, 10);
    pdf_dict_put(ctx, dict, PDF_NAME(Type), PDF_NAME(Pattern));
    pdf_dict_put_int(ctx, dict, PDF_NAME(PatternType), 1);
    pdf_dict_put_int(ctx, dict, PDF_NAME(PaintType), 1);  // the cell has colours of its own
    pdf_dict_put_int(ctx, dict, PDF_NAME(TilingType), 1);
    pdf_dict_put_rect(ctx, dict, PDF_NAME(BBox), t.view);
    // Negative steps pass patternCanTile, but only their size is written.
    pdf_dict_put_real(ctx, dict, PDF_NAME(XStep), std::fabs(t.xstep));
    pdf_dict_put_real(ctx, dict, PDF_NAME(YStep), std::fabs(t.ystep));
    // The tiling space goes through ctm to the page, then through the inverse of unit into form
    // space. For place (10,20)-(110,70), unit sends (0,0) to (10,70) and (0,1) to (10,20).
    pdf_dict_put_matrix(ctx, dict, PDF_NAME(Matrix), fz_concat(t.ctm, fz_invert_matrix(unit)));
    pdf_dict_put(ctx, dict, PDF_NAME(Resources), resources);
    pattern = pdf_add_stream(ctx, doc, content, dict, 0);
    formResources = pdf_new_dict(ctx, doc, 1);
    pdf_dict_put_dict(ctx, formResources, PDF_NAME(Pattern), 1);
    // The name P0 must match the one that kPaint paints with.
    pdf_dict_puts(ctx, pdf_dict_get(ctx, formResources, PDF_NAME(Pattern)), "P0", pattern);
    static constexpr char kPaint[] = "/Pattern cs /P0 scn 0 0 1 1 re f\n";
    // kPaint is static, so the buffer can share its bytes without copying them.
    paint = fz_new_buffer_from_shared_data(ctx, reinterpret_cast<const unsigned char*>(kPaint),
                                           sizeof kPaint - 1);
    form = pdf_new_xobject(ctx, doc, fz_unit_rect, fz_identity, formResources, paint);
  }
  // These references are local and are dropped on both paths. Only `form` goes back to the caller.
  fz_always(ctx) {
    fz_drop_buffer(ctx, paint);
    pdf_drop_obj(ctx, formResources);
    pdf_drop_obj(ctx, pattern);
    fz_drop_buffer(ctx, content);
    pdf_drop_obj(ctx, dict);
    pdf_drop_obj(ctx, resources);
  }
  fz_catch(ctx) fz_rethrow(ctx);
  return form;
}

}  // namespace paxodor::engine
