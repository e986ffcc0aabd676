// Replacements for MuPDF functions that hostile input drives into endless work. The
// linker sends MuPDF's own calls of a function listed here (--wrap=NAME, set where the
// engine module is defined) to __wrap_NAME; __real_NAME is MuPDF's function.
#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "engine/deflater.h"
#include "engine/glyph_indices.h"
#include "engine/image_store.h"
#include "engine/markup_compatibility.h"
#include "engine/page_device.h"
#include "engine/path_data.h"
#include "engine/zip_archive.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
#include <zlib.h>

fz_matrix __real_fz_rotate(float degrees);
fz_matrix __real_fz_pre_rotate(fz_matrix m, float degrees);
fz_xml* __real_fz_parse_xml(fz_context* ctx, fz_buffer* buf, int preserveWhite);
void __real_fz_show_glyph(fz_context* ctx, fz_text* text, fz_font* font, fz_matrix trm, int glyph,
                          int unicode, int wmode, int bidiLevel, fz_bidi_direction markupDir,
                          fz_text_language language);
fz_archive* __real_fz_open_zip_archive_with_stream(fz_context* ctx, fz_stream* file);
pdf_obj* __real_pdf_add_image(fz_context* ctx, pdf_document* doc, fz_image* image);
int __real_fz_has_archive_entry(fz_context* ctx, fz_archive* arch, const char* name);
fz_buffer* __real_fz_read_archive_entry(fz_context* ctx, fz_archive* arch, const char* name);
fz_stream* __real_fz_open_archive_entry(fz_context* ctx, fz_archive* arch, const char* name);
int __real_compress(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen);

namespace {

// MuPDF brings an angle into [0, 360) by adding or taking away 360 one step at a time,
// which never ends once the angle is so large that 360 is lost in its rounding (an arc's
// rotation of 1e30 in a page's path data). The angle is brought into range first.
float reduced(float degrees) { return std::isfinite(degrees) ? std::fmod(degrees, 360.0f) : 0; }

// The attributes that hold path data: a path's, every element's clip, a geometry's figures.
void repairPathData(fz_xml* element) {
  for (const char* name : {"Data", "Clip", "Figures"})
    if (char* value = fz_xml_att(element, name)) paxodor::engine::blankStrayPathNumbers(value);
}

// The glyphs a page may draw.
constexpr int64_t kMaxGlyphsPerPage =
    paxodor::engine::kPointsPerDrawingCall * paxodor::engine::kMaxDrawingPerPage;

// A Glyphs element's indices that would keep the reader busy without end are repaired,
// and its glyphs are added to `glyphs`, the count of the part's elements so far.
void repairGlyphs(fz_xml* element, int64_t& glyphs) {
  if (!fz_xml_is_tag(element, "Glyphs")) return;
  static constexpr paxodor::engine::GlyphsReading reading{fz_strtof, fz_chartorune};
  glyphs += paxodor::engine::repairGlyphIndices(fz_xml_att(element, "Indices"),
                                                fz_xml_att(element, "UnicodeString"),
                                                kMaxGlyphsPerPage - glyphs, reading)
                .glyphs;
}

// The part in `buf` with its markup compatibility resolved, or null when there is none to
// resolve. MuPDF's reader draws only the first element of the content it picks from an
// AlternateContent, and knows nothing of prefixes, ignorable namespaces or what a Choice
// requires; it reads the markup this gives instead.
fz_buffer* resolveAlternates(fz_context* ctx, fz_buffer* buf) {
  unsigned char* data = nullptr;
  const size_t size = fz_buffer_storage(ctx, buf, &data);
  unsigned char* copy = nullptr;
  size_t copySize = 0;
  bool outOfMemory = false;
  // The C++ work is done and gone before anything that may throw a MuPDF exception.
  [&]() noexcept {
    try {
      const std::optional<std::string> resolved = paxodor::engine::resolveMarkupCompatibility(
          std::string_view(reinterpret_cast<const char*>(data), size));
      if (!resolved) return;
      copySize = resolved->size();
      copy = static_cast<unsigned char*>(fz_malloc_no_throw(ctx, copySize ? copySize : 1));
      if (copy)
        std::memcpy(copy, resolved->data(), copySize);
      else
        outOfMemory = true;
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
  }();
  if (outOfMemory) fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
  return copy ? fz_new_buffer_from_data(ctx, copy, copySize) : nullptr;  // it frees on failure
}

}  // namespace

fz_matrix __wrap_fz_rotate(float degrees) { return __real_fz_rotate(reduced(degrees)); }

fz_matrix __wrap_fz_pre_rotate(fz_matrix m, float degrees) {
  return __real_fz_pre_rotate(m, reduced(degrees));
}

// A run of text keeps its bidirectional level in seven bits, and MuPDF starts a new run
// for each glyph whose level differs from the run's. A level beyond them (a BidiLevel of
// -1 or 200) never equals what the run kept, so every glyph got a run of its own, hundreds
// of bytes apiece: gigabytes for an element of millions of glyphs. The level is passed as
// the run keeps it.
// MuPDF also grows a run by 36 glyphs at a time, moving it each time: an element of five
// million glyphs spent seconds on that. A long run that is full is given twice its room
// first (if the glyph starts a run of its own, the full one keeps the room unused).
void __wrap_fz_show_glyph(fz_context* ctx, fz_text* text, fz_font* font, fz_matrix trm, int glyph,
                          int unicode, int wmode, int bidiLevel, fz_bidi_direction markupDir,
                          fz_text_language language) {
  constexpr int kLongRun = 1024;
  if (fz_text_span* run = text ? text->tail : nullptr;
      run && run->cap >= kLongRun && run->len + 1 >= run->cap && run->cap <= INT_MAX / 2) {
    run->items = fz_realloc_array(ctx, run->items, run->cap * 2, fz_text_item);
    run->cap *= 2;
  }
  __real_fz_show_glyph(ctx, text, font, trm, glyph, unicode, wmode, bidiLevel & 0x7F, markupDir,
                       language);
}

// The XPS reader parses its pages and resource dictionaries here. Their markup
// compatibility is resolved before (above); path data and glyph indices that would make
// it loop forever are repaired in the parsed tree before the reader sees it. The walk
// goes down and back up without recursion: a page may nest elements very deep.
fz_xml* __wrap_fz_parse_xml(fz_context* ctx, fz_buffer* buf, int preserveWhite) {
  fz_buffer* resolved = resolveAlternates(ctx, buf);
  fz_xml* doc = nullptr;
  fz_try(ctx) doc = __real_fz_parse_xml(ctx, resolved ? resolved : buf, preserveWhite);
  fz_always(ctx) fz_drop_buffer(ctx, resolved);
  fz_catch(ctx) fz_rethrow(ctx);
  fz_xml* const top = fz_xml_root(doc);
  int64_t glyphs = 0;
  for (fz_xml* node = top; node;) {
    if (fz_xml_tag(node)) {
      repairPathData(node);
      repairGlyphs(node, glyphs);
    }
    if (fz_xml* child = fz_xml_down(node)) {
      node = child;
      continue;
    }
    while (node && node != top && !fz_xml_next(node)) node = fz_xml_up(node);
    node = node && node != top ? fz_xml_next(node) : nullptr;
  }
  // More glyphs than a page may draw: the reader would make them all (a cluster of
  // "(1:99999)" is 99,999 glyphs) before the page's drawing budget could refuse them.
  if (glyphs > kMaxGlyphsPerPage) {
    fz_drop_xml(ctx, doc);
    fz_throw(ctx, FZ_ERROR_GENERIC, "too much drawing on the page");
  }
  return doc;
}

// The XPS reader opens its package here and then looks parts up by name, several times a
// page. MuPDF's zip archive compares the name with every entry in turn, so that a document
// of thousands of pages spent most of its time finding parts; ours finds them through an
// index. A file it does not take for a zip archive goes to MuPDF's, which says what is
// wrong with it.
fz_archive* __wrap_fz_open_zip_archive_with_stream(fz_context* ctx, fz_stream* file) {
  if (fz_archive* arch = paxodor::engine::openZipArchive(ctx, file)) return arch;
  return __real_fz_open_zip_archive_with_stream(ctx, file);
}

// MuPDF's PDF device writes every image it is given as an object of its own, the same
// picture placed five hundred times as five hundred objects. While the output's image
// store is in force, an image equal to one written before gets that one's object.
pdf_obj* __wrap_pdf_add_image(fz_context* ctx, pdf_document* doc, fz_image* image) {
  if (auto* store = paxodor::engine::ImageStore::active(doc))
    return store->add(image, __real_pdf_add_image);
  return __real_pdf_add_image(ctx, doc, image);
}

// MuPDF's PDF writer deflates every stream it compresses here. While a deflater is in
// force, the run's deflater does it (see deflater.h); what does not fit in the room the
// writer gives goes to zlib.
int __wrap_compress(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen) {
  if (auto* deflater = paxodor::engine::Deflater::active()) {
    if (const size_t written = deflater->deflate({source, sourceLen}, {dest, *destLen})) {
      *destLen = written;
      return Z_OK;
    }
  }
  return __real_compress(dest, destLen, source, sourceLen);
}

// MuPDF tidies an entry's name in a copy of it before looking it up, and tidies an empty
// name into "." one byte beyond the copy: a page whose image source is "/" wrote past a
// heap block. No entry has an empty name.
int __wrap_fz_has_archive_entry(fz_context* ctx, fz_archive* arch, const char* name) {
  return name && *name ? __real_fz_has_archive_entry(ctx, arch, name) : 0;
}
fz_buffer* __wrap_fz_read_archive_entry(fz_context* ctx, fz_archive* arch, const char* name) {
  if (!name || !*name) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot find an entry without a name");
  return __real_fz_read_archive_entry(ctx, arch, name);
}
fz_stream* __wrap_fz_open_archive_entry(fz_context* ctx, fz_archive* arch, const char* name) {
  if (!name || !*name) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot find an entry without a name");
  return __real_fz_open_archive_entry(ctx, arch, name);
}
}
