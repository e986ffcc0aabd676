#include "engine/font_subsetter.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "engine/page_device.h"

namespace paxodor::engine {
namespace {

// Copies `data` into a new MuPDF buffer; null when MuPDF runs out of memory.
fz_buffer* toBuffer(fz_context* ctx, const std::vector<uint8_t>& data) {
  fz_buffer* buf = nullptr;
  fz_var(buf);
  fz_try(ctx) buf = fz_new_buffer_from_copied_data(ctx, data.data(), data.size());
  fz_catch(ctx) buf = nullptr;
  return buf;
}

// The subset of a font file as a MuPDF buffer, or null to keep the font as it is.
fz_buffer* subsetBuffer(fz_context* ctx, fz_buffer* font, const std::set<uint16_t>& keep) {
  unsigned char* data = nullptr;
  const size_t len = fz_buffer_storage(ctx, font, &data);
  std::optional<std::vector<uint8_t>> subset;
  try {
    subset = subsetTrueType({data, len}, keep);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (!subset || subset->size() >= len) return nullptr;
  return toBuffer(ctx, *subset);
}

// A width array holding only the glyphs in `keep`: "gid [w]" runs.
pdf_obj* trimmedWidths(fz_context* ctx, pdf_document* pdf, pdf_obj* w,
                       const std::set<uint16_t>& keep) {
  pdf_obj* result = pdf_new_array(ctx, pdf, 16);
  fz_try(ctx) {
    const int n = pdf_array_len(ctx, w);
    int lastGid = -2;
    pdf_obj* run = nullptr;
    for (int i = 0; i + 1 < n;) {
      const int first = pdf_array_get_int(ctx, w, i);
      pdf_obj* next = pdf_array_get(ctx, w, i + 1);
      int count = 0, step = 0;
      if (pdf_is_array(ctx, next)) {
        count = pdf_array_len(ctx, next);
        step = 2;
      } else if (i + 2 < n) {
        count = pdf_to_int(ctx, next) - first + 1;
        step = 3;
      } else {
        break;
      }
      for (auto it = keep.lower_bound(static_cast<uint16_t>(std::clamp(first, 0, 65535)));
           it != keep.end() && *it < static_cast<int64_t>(first) + count; ++it) {
        const float width = step == 2 ? pdf_array_get_real(ctx, next, *it - first)
                                      : pdf_array_get_real(ctx, w, i + 2);
        if (*it != lastGid + 1 || !run) {
          pdf_array_push_int(ctx, result, *it);
          run = pdf_array_push_array(ctx, result, 8);
        }
        pdf_array_push_real(ctx, run, width);
        lastGid = *it;
      }
      i += step;
    }
  }
  fz_catch(ctx) {
    pdf_drop_obj(ctx, result);
    fz_rethrow(ctx);
  }
  return result;
}

}  // namespace

void FontSubsetter::noteGlyph(fz_font* font, int gid) {
  if (gid < 0 || gid > 0xFFFF) return;
  try {
    pageGlyphs_[font].insert(static_cast<uint16_t>(gid));
  } catch (const std::bad_alloc&) {
    collectFailed_ = true;
  }
}

void FontSubsetter::runPage(pdf_document* pdf, fz_page* page, fz_device* pdfDevice,
                            ShadePainter& painter) {
  fz_context* ctx = ctx_;
  pageGlyphs_.clear();
  runPageIntoPdf(ctx, pdf, page, pdfDevice, *this, painter);
  if (collectFailed_) fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
  // The PDF device has registered each font; asking again gives its object.
  for (auto& [font, gids] : pageGlyphs_) {
    pdf_obj* ref = pdf_add_cid_font(ctx, pdf, font);
    const int num = pdf_to_num(ctx, ref);
    pdf_drop_obj(ctx, ref);
    try {
      fontGlyphs_[num].insert(gids.begin(), gids.end());
    } catch (const std::bad_alloc&) {
      collectFailed_ = true;
    }
  }
  if (collectFailed_) fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
}

void FontSubsetter::finish(pdf_document* pdf) {
  fz_context* ctx = ctx_;
  pdf_obj* font = nullptr;
  fz_buffer* data = nullptr;
  fz_buffer* subset = nullptr;
  pdf_obj* widths = nullptr;
  fz_var(font);
  fz_var(data);
  fz_var(subset);
  fz_var(widths);
  fz_try(ctx) {
    for (auto& [num, gids] : fontGlyphs_) {
      font = pdf_new_indirect(ctx, pdf, num, 0);
      pdf_obj* cid = pdf_array_get(ctx, pdf_dict_get(ctx, font, PDF_NAME(DescendantFonts)), 0);
      pdf_obj* file =
          pdf_dict_get(ctx, pdf_dict_get(ctx, cid, PDF_NAME(FontDescriptor)), PDF_NAME(FontFile2));
      if (pdf_is_stream(ctx, file)) {
        data = pdf_load_stream(ctx, file);
        subset = subsetBuffer(ctx, data, gids);
        if (subset) {
          pdf_update_stream(ctx, pdf, file, subset, 0);
          pdf_dict_put_int(ctx, file, PDF_NAME(Length1),
                           static_cast<int64_t>(fz_buffer_storage(ctx, subset, nullptr)));
          pdf_obj* w = pdf_dict_get(ctx, cid, PDF_NAME(W));
          if (pdf_is_array(ctx, w)) {
            // The whole font's widths, when an object of their own, belong to this font
            // alone: once trimmed they are dropped, not carried to the end (where every
            // object is compared with the others) only to be left out of the file.
            const int wholeWidths = pdf_is_indirect(ctx, w) ? pdf_to_num(ctx, w) : 0;
            widths = trimmedWidths(ctx, pdf, w, gids);
            pdf_dict_put(ctx, cid, PDF_NAME(W), widths);
            pdf_drop_obj(ctx, widths);
            widths = nullptr;
            if (wholeWidths > 0) pdf_delete_object(ctx, pdf, wholeWidths);
          }
        }
        fz_drop_buffer(ctx, subset);
        subset = nullptr;
        fz_drop_buffer(ctx, data);
        data = nullptr;
      }
      pdf_drop_obj(ctx, font);
      font = nullptr;
    }
  }
  fz_always(ctx) {
    pdf_drop_obj(ctx, widths);
    fz_drop_buffer(ctx, subset);
    fz_drop_buffer(ctx, data);
    pdf_drop_obj(ctx, font);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

}  // namespace paxodor::engine
