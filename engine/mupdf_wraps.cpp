// Replacements for MuPDF functions that hostile input drives into endless work. The
// linker sends MuPDF's own calls of a function listed here (--wrap=NAME, set where the
// engine module is defined) to __wrap_NAME; __real_NAME is MuPDF's function.
#include <cmath>
#include <initializer_list>

#include "engine/path_data.h"

extern "C" {
#include <mupdf/fitz.h>

fz_matrix __real_fz_rotate(float degrees);
fz_matrix __real_fz_pre_rotate(fz_matrix m, float degrees);
fz_xml* __real_fz_parse_xml(fz_context* ctx, fz_buffer* buf, int preserveWhite);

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

}  // namespace

fz_matrix __wrap_fz_rotate(float degrees) { return __real_fz_rotate(reduced(degrees)); }

fz_matrix __wrap_fz_pre_rotate(fz_matrix m, float degrees) {
  return __real_fz_pre_rotate(m, reduced(degrees));
}

// The XPS reader parses its pages and resource dictionaries here; path data that would
// make it loop forever is repaired in the parsed tree before the reader sees it. The
// walk goes down and back up without recursion: a page may nest elements very deep.
fz_xml* __wrap_fz_parse_xml(fz_context* ctx, fz_buffer* buf, int preserveWhite) {
  fz_xml* doc = __real_fz_parse_xml(ctx, buf, preserveWhite);
  fz_xml* const top = fz_xml_root(doc);
  for (fz_xml* node = top; node;) {
    if (fz_xml_tag(node)) repairPathData(node);
    if (fz_xml* child = fz_xml_down(node)) {
      node = child;
      continue;
    }
    while (node && node != top && !fz_xml_next(node)) node = fz_xml_up(node);
    node = node && node != top ? fz_xml_next(node) : nullptr;
  }
  return doc;
}
}
