/*
 * Holds the constant CJK font, CMap and CID ordering tables and hands them out as spans, next to
 * the core font metrics from the generated tables. The ordering number in each CJK font row and
 * each CMap row is a position in kOrderings: 0 GB1, 1 CNS1, 2 Japan1, 3 Korea1, 4 Identity. The
 * three built-in encoding records are built from the generated encoding tables on the first call
 * to pw_builtin_encoding and kept until the program ends.
 */
#include "writer/fonts/pw_font_tables.h"

#include <string_view>

namespace paxodor {

namespace {

// The default CJK metrics, also given to a name that no row carries.
#define PW_GB1_METRICS 0, 0x4, {-250, -143, 600, 857}, 857, 599, 857, -143, 91, 91

// Fields follow PwCidFontRow: ordering, flags, bbox, cap height, x-height, ascender, descender,
// stemV, stemH. STSong-Light and the escaped-name rows share the GB1 defaults, which a name no row
// carries also gets.
constexpr PwCidFontRow kCjkFonts[] = {
    {"HeiseiKakuGo-W5", 2, 0x4, {-92, -250, 1010, 922}, 737, 553, 752, -221, 114, 0},
    {"HeiseiMin-W3", 2, 0x6, {-123, -257, 1001, 910}, 709, 450, 723, -241, 69, 0},
    {"HYGoThic-Medium", 3, 0x6, {-6, -145, 1003, 880}, 737, 553, 752, -271, 58, 0},
    {"HYSMyeongJo-Medium", 3, 0x6, {0, -148, 1001, 880}, 737, 553, 752, -271, 58, 0},
    {"MHei-Medium", 1, 0x6, {-45, -250, 1015, 887}, 737, 553, 752, -271, 58, 0},
    {"MSung-Light", 1, 0x6, {-160, -259, 1015, 888}, 737, 553, 752, -271, 58, 0},
    {"STSong-Light", PW_GB1_METRICS},
    // Chinese face names of installed fonts, their GBK bytes written as PDF name escapes.
    {"#B7#C2#CB#CE#5FGB2312", PW_GB1_METRICS},
    {"#CB#CE#CC#E5", PW_GB1_METRICS},
    {"#C1#A5#CA#E9", PW_GB1_METRICS},
    {"#BF#AC#CC#E5#5FGB2312", PW_GB1_METRICS},
    {"#BA#DA#CC#E5", PW_GB1_METRICS},
    {"#D3#D7#D4#B2", PW_GB1_METRICS},
};

// A CMap is refused when its minCompatibility exceeds the document's compatibility; GBK-EUC-H
// needs 13, so at 12 resolution fails. Rows are grouped by ordering in rising order, which the
// tables test checks.
constexpr PwCMapInfo kCMaps[] = {
    {"GB-EUC-H", 0, 12},
    {"GB-EUC-V", 0, 12},
    {"GBpc-EUC-H", 0, 12},
    {"GBpc-EUC-V", 0, 13},
    {"GBK-EUC-H", 0, 13},
    {"GBK-EUC-V", 0, 13},
    {"GBKp-EUC-H", 0, 14},
    {"GBKp-EUC-V", 0, 14},
    {"GBK2K-H", 0, 14},
    {"GBK2K-V", 0, 14},
    {"UniGB-UCS2-H", 0, 13},
    {"UniGB-UCS2-V", 0, 13},
    {"B5pc-H", 1, 12},
    {"B5pc-V", 1, 12},
    {"HKscs-B5-H", 1, 14},
    {"HKscs-B5-V", 1, 14},
    {"ETen-B5-H", 1, 12},
    {"ETen-B5-V", 1, 12},
    {"ETenms-B5-H", 1, 13},
    {"ETenms-B5-V", 1, 13},
    {"CNS-EUC-H", 1, 12},
    {"CNS-EUC-V", 1, 12},
    {"UniCNS-UCS2-H", 1, 13},
    {"UniCNS-UCS2-V", 1, 13},
    {"83pv-RKSJ-H", 2, 12},
    {"90ms-RKSJ-H", 2, 12},
    {"90ms-RKSJ-V", 2, 12},
    {"90msp-RKSJ-H", 2, 13},
    {"90msp-RKSJ-V", 2, 13},
    {"90pv-RKSJ-H", 2, 12},
    {"Add-RKSJ-H", 2, 12},
    {"Add-RKSJ-V", 2, 12},
    {"EUC-H", 2, 13},
    {"EUC-V", 2, 13},
    {"Ext-RKSJ-H", 2, 12},
    {"Ext-RKSJ-V", 2, 12},
    {"H", 2, 12},
    {"V", 2, 12},
    {"UniJIS-UCS2-H", 2, 13},
    {"UniJIS-UCS2-V", 2, 13},
    {"UniJIS-UCS2-HW-H", 2, 13},
    {"UniJIS-UCS2-HW-V", 2, 13},
    {"KSC-EUC-H", 3, 12},
    {"KSC-EUC-V", 3, 12},
    {"KSCms-UHC-H", 3, 12},
    {"KSCms-UHC-V", 3, 12},
    {"KSCms-UHC-HW-H", 3, 13},
    {"KSCms-UHC-HW-V", 3, 13},
    {"KSCpc-EUC-H", 3, 12},
    {"UniKS-UCS2-H", 3, 13},
    {"UniKS-UCS2-V", 3, 13},
    {"Identity-H", 4, 12},
    {"Identity-V", 4, 12},
};

constexpr PwCidOrdering kOrderings[] = {
    {"GB1", 0}, {"CNS1", 1}, {"Japan1", 2}, {"Korea1", 1}, {"Identity", 0},
};

// A null PDF name becomes an empty string, as for ebcdic. Codes without a source glyph name keep
// the record's default, which the tables test reads as empty.
PwEncoding makeBuiltin(const WriterBuiltinEncoding& source) {
  PwEncoding e;
  e.keyword = source.keyword;
  e.pdfName = source.pdfName ? source.pdfName : "";
  e.hasUnicode = true;
  for (int code = 0; code < 256; ++code) {
    e.unicode[code] = source.unicode[code];
    if (source.glyphNames[code]) e.glyphNames[code] = source.glyphNames[code];
  }
  return e;
}

}  // namespace

std::span<const WriterCoreFontMetrics> pw_core_fonts() { return writerCoreFontMetrics; }
std::span<const PwCidFontRow> pw_cjk_fonts() { return kCjkFonts; }
std::span<const PwCMapInfo> pw_cmap_table() { return kCMaps; }
std::span<const PwCidOrdering> pw_cid_orderings() { return kOrderings; }

// The function-local static is built once, on the first call, and lives until the program ends, so
// the returned pointers stay valid. A slot outside 0 to PW_BUILTIN_ENCODING_COUNT - 1 gives
// nullptr.
PwEncoding* pw_builtin_encoding(int slot) {
  static PwEncoding encodings[PW_BUILTIN_ENCODING_COUNT] = {makeBuiltin(writerBuiltinEncodings[0]),
                                                            makeBuiltin(writerBuiltinEncodings[1]),
                                                            makeBuiltin(writerBuiltinEncodings[2])};
  return slot >= 0 && slot < PW_BUILTIN_ENCODING_COUNT ? &encodings[slot] : nullptr;
}

// Compares exactly, case included. The empty terminator ends the loop before it is compared, so an
// empty name is never a core name.
bool pw_is_core_font_name(const std::string& name) {
  for (const char* const* n = pw_core_font_names(); **n; ++n) {
    if (name == *n) return true;
  }
  return false;
}

}  // namespace paxodor
