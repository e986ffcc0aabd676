/*
 * Writes the PDF objects for the document's fonts and the /Font entries of page resources, reading
 * the font records kept in the fonts module state. pw_write_fonts walks the font table and hands
 * each record to the writer for its kind. A Type 1 record becomes either a short dictionary, for a
 * core font that is not embedded, or a full dictionary with widths, a descriptor and, when
 * embedded, a font file. A CID record becomes a Type0 font, its CIDFontType0 descendant and a
 * descriptor. Numbers for referenced objects are taken while the referring dictionary is still
 * open, and those objects are written only after it closes.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "reader/report_error.h"
#include "writer/fonts/pw_font.h"
#include "writer/fonts/pw_font_dictionary.h"
#include "writer/fonts/pw_font_tables.h"
#include "writer/fonts/pw_truetype.h"
#include "writer/fonts/pw_type1_embed.h"
#include "writer/pw_color.h"
#include "writer/pw_output.h"
#include "writer/pw_xref.h"

namespace paxodor {

using namespace font_dictionary;

// "/Encoding ..." of a record; the number of the /Differences object to write after the
// font, or 0.
int pw_write_encoding_entry(PwContext* ctx, const PwFont& font) {
  // A negative index means the font has no encoding slot, so no /Encoding key is written.
  if (font.encoding < 0) return 0;
  const PwEncoding* encoding = pw_font_state(ctx).slots[static_cast<size_t>(font.encoding)];
  if (!encoding) return 0;
  // A named encoding is referred to by its name and needs no object of its own.
  if (!encoding->pdfName.empty()) {
    pw_printf(ctx, "/Encoding /%s ", encoding->pdfName.c_str());
    return 0;
  }
  // The number is taken now so the reference can be written, but the object itself must be written
  // by pw_write_differences_for after the current dictionary ends, since objects cannot nest.
  const int number = pw_new_object_id(ctx);
  pw_printf(ctx, "/Encoding %ld 0 R ", withBase(ctx, number));
  return number;
}

// Takes the number returned by pw_write_encoding_entry, where 0 writes nothing; a nonzero number
// comes back only when the slot held an encoding, so the slot is dereferenced here without a
// check.
void pw_write_differences_for(PwContext* ctx, const PwFont& font, int number) {
  if (number)
    pw_write_encoding_differences(
        ctx, *pw_font_state(ctx).slots[static_cast<size_t>(font.encoding)], number);
}

namespace {

// "/F<tag><index> n 0 R " of every font marked used on this page, the marks cleared.
std::string usedFontEntries(PwContext* ctx) {
  std::string entries;
  auto* state = static_cast<PwFontState*>(pw_module(ctx, PW_MODULE_FONTS));
  // With no fonts module there is nothing to list, and the result is empty.
  if (!state) return entries;
  // Each resource name carries the table index, so the record at index 2 becomes /F<tag>2 whether
  // or not earlier fonts are used. Clearing used means a second call returns an empty string until
  // fonts are marked again; without it every later page would list the fonts of earlier pages.
  for (size_t i = 0; i < state->fonts.size(); ++i) {
    PwFont& font = state->fonts[i];
    if (!font.used) continue;
    font.used = 0;
    entries += pw_sprintf(ctx, "/F%s%d %ld 0 R ", ctx->resourceTag, static_cast<int>(i),
                          withBase(ctx, font.objectNumber));
  }
  return entries;
}

}  // namespace

void pw_write_font_resources(PwContext* ctx) {
  // With nothing marked, the tests show that this writes nothing at all, not even the /Font key.
  pw_write_resource_entries(ctx, "/Font", usedFontEntries(ctx));
}

// When no font is marked, resources is left untouched; the used marks are cleared either way.
void pw_merge_font_resources(PwContext* ctx, std::string& resources) {
  const std::string entries = usedFontEntries(ctx);
  if (!entries.empty()) pw_merge_resource_entries(ctx, resources, "/Font", entries);
}

void pw_append_font_entries(PwContext* ctx, std::string& text) {
  // The used marks are cleared here as well, even when no entries come back.
  pw_append_resource_entries(text, usedFontEntries(ctx));
}

void pw_write_fonts(PwContext* ctx) {
  auto* state = static_cast<PwFontState*>(pw_module(ctx, PW_MODULE_FONTS));
  if (!state) return;
  for (size_t i = 0; i < state->fonts.size(); ++i) {
    const int index = static_cast<int>(i);
    // Type1C and TrueType records share pw_write_installed_font; an unknown kind is reported, and
    // the loop goes on to the next font without writing an object for that one.
    switch (state->fonts[i].kind) {
      case PW_FONT_TYPE1:
      case PW_FONT_MMTYPE1:
        pw_write_type1_font(ctx, index);
        break;
      case PW_FONT_CID:
        pw_write_cid_font(ctx, index);
        break;
      case PW_FONT_TYPE1C:
      case PW_FONT_TRUETYPE:
        pw_write_installed_font(ctx, index);
        break;
      default:
        reportWriterError(kPwInternal, "no writer for font kind %d", state->fonts[i].kind);
        break;
    }
  }
}

void pw_write_type1_font(PwContext* ctx, int index) {
  const PwFont* record = pw_font(ctx, index);
  if (!record) return;
  const PwFont& font = *record;
  // A core name that is not embedded gets only Type, Subtype, Encoding and BaseFont. For example,
  // Helvetica with a WinAnsi slot gives "/Type /Font /Subtype /Type1 /Encoding /WinAnsiEncoding
  // /BaseFont /Helvetica".
  if (font.embed == 0 && pw_is_core_font_name(font.name)) {
    beginDictionary(ctx, font.objectNumber);
    pw_puts(ctx, "/Type /Font ");
    pw_puts(ctx, "/Subtype /Type1 ");
    const int differences = pw_write_encoding_entry(ctx, font);
    pw_printf(ctx, "/BaseFont /%s ", font.name.c_str());
    endDictionary(ctx);
    // The differences object, if one was numbered, follows the closed font dictionary.
    pw_write_differences_for(ctx, font, differences);
    flushPerFont(ctx);
    return;
  }
  beginDictionary(ctx, font.objectNumber);
  pw_puts(ctx, "/Type /Font ");
  if (font.kind == PW_FONT_TYPE1) {
    pw_puts(ctx, "/Subtype /Type1 ");
  } else if (font.kind == PW_FONT_MMTYPE1) {
    pw_puts(ctx, "/Subtype /MMType1 ");
  } else {
    reportWriterError(kPwInternal, "unexpected font kind");
  }
  pw_puts(ctx, "/FirstChar 0 ");
  pw_puts(ctx, "/LastChar 255 ");
  pw_puts(ctx, "/Widths[ ");
  // Every one of the 256 codes gets a width, and after codes 15, 31, ... 255 an extra space is
  // written, so the widths come in runs of sixteen.
  for (int code = 0; code < 256; ++code) {
    pw_printf(ctx, " %d", font.widths[static_cast<size_t>(code)]);
    if (code % 16 == 15) pw_puts(ctx, " ");
  }
  pw_puts(ctx, "]  ");
  const int differences = pw_write_encoding_entry(ctx, font);
  pw_puts(ctx, "/BaseFont /");
  putName(ctx, font.name);
  pw_puts(ctx, " ");
  // The descriptor number is taken inside the font dictionary so that /FontDescriptor can refer to
  // it.
  const int descriptor = pw_new_object_id(ctx);
  pw_printf(ctx, "/FontDescriptor %ld 0 R ", withBase(ctx, descriptor));
  endDictionary(ctx);
  // A file number is taken only for an embedded font; -1 tells pw_write_font_descriptor to leave
  // out any font-file key.
  const int file = font.embed ? pw_new_object_id(ctx) : -1;
  // The objects follow the font dictionary in this order: descriptor, differences, then font file.
  pw_write_font_descriptor(ctx, font, descriptor, file);
  pw_write_differences_for(ctx, font, differences);
  if (font.embed) pw_write_type1_font_file(ctx, font, file);
  flushPerFont(ctx);
}

void pw_write_cid_font(PwContext* ctx, int index) {
  const PwFont* record = pw_font(ctx, index);
  if (!record) return;
  const PwFont& font = *record;
  beginDictionary(ctx, font.objectNumber);
  pw_puts(ctx, "/Type /Font ");
  pw_puts(ctx, "/Subtype /Type0 ");
  // The font name and the CMap name are joined, so STSong-Light and UniGB-UCS2-H give
  // /STSong-Light-UniGB-UCS2-H.
  pw_printf(ctx, "/BaseFont /%s-%s ", font.name.c_str(), font.encodingScheme.c_str());
  pw_printf(ctx, "/Encoding /%s ", font.encodingScheme.c_str());
  // The descendant's number is taken before the Type0 dictionary closes, so /DescendantFonts can
  // refer to it.
  const int descendant = pw_new_object_id(ctx);
  pw_printf(ctx, "/DescendantFonts[%ld 0 R] ", withBase(ctx, descendant));
  endDictionary(ctx);

  beginDictionary(ctx, descendant);
  pw_puts(ctx, "/Type /Font ");
  pw_puts(ctx, "/Subtype /CIDFontType0 ");
  pw_printf(ctx, "/BaseFont /%s ", font.name.c_str());
  const int descriptor = pw_new_object_id(ctx);
  pw_printf(ctx, "/FontDescriptor %ld 0 R ", withBase(ctx, descriptor));
  const auto orderings = pw_cid_orderings();
  // An ordering of 4 or more is reported but writing goes on; /CIDSystemInfo is then written only
  // if the index still falls inside the orderings table.
  if (font.cidOrdering >= 4) reportWriterError(kPwInternal, "CID ordering %d", font.cidOrdering);
  if (font.cidOrdering >= 0 && static_cast<size_t>(font.cidOrdering) < orderings.size()) {
    const PwCidOrdering& ordering = orderings[static_cast<size_t>(font.cidOrdering)];
    // Without encryption the strings are written as literals. With it, Registry and Ordering are
    // written as encrypted hex strings keyed to the descendant's object number with generation 0.
    if (ctx->encryptionMode == 0) {
      pw_printf(ctx, "/CIDSystemInfo<</Registry(Adobe)/Ordering(%s)/Supplement %d>> ",
                ordering.name, ordering.supplement);
    } else {
      pw_puts(ctx, "/CIDSystemInfo<</Registry<");
      pw_put_crypt_hex_string(ctx, descendant, 0, "Adobe", 5);
      pw_puts(ctx, ">/Ordering<");
      pw_put_crypt_hex_string(ctx, descendant, 0, ordering.name, std::strlen(ordering.name));
      pw_puts(ctx, ">");
      pw_printf(ctx, "/Supplement %d>> ", ordering.supplement);
    }
  }
  endDictionary(ctx);
  // A CID font is given no font file here, so -1 is passed.
  pw_write_font_descriptor(ctx, font, descriptor, -1);
  flushPerFont(ctx);
}

void pw_write_font_descriptor(PwContext* ctx, const PwFont& font, int number, int fileNumber) {
  beginDictionary(ctx, number);
  pw_puts(ctx, "/Type /FontDescriptor ");
  pw_printf(ctx, "/Ascent %d ", font.ascender);
  pw_printf(ctx, "/CapHeight %d ", font.capHeight);
  pw_printf(ctx, "/Descent %d ", font.descender);
  pw_printf(ctx, "/Flags %ld ", font.flags);
  // truncated drops the fraction toward zero: the tests show -120.5 becoming -120 and 1100.9
  // becoming 1100, and an italic angle of -11.8 becoming -11.
  pw_printf(ctx, "/FontBBox[%d %d %d %d] ", truncated(font.bbox[0]), truncated(font.bbox[1]),
            truncated(font.bbox[2]), truncated(font.bbox[3]));
  pw_puts(ctx, "/FontName /");
  putName(ctx, font.name);
  pw_puts(ctx, " ");
  pw_printf(ctx, "/ItalicAngle %d ", truncated(font.italicAngle));
  pw_printf(ctx, "/StemV %d ", font.stemV);
  // A StemH or XHeight of zero or less leaves that key out.
  if (font.stemH > 0) pw_printf(ctx, "/StemH %d ", font.stemH);
  if (font.xHeight > 0) pw_printf(ctx, "/XHeight %d ", font.xHeight);
  // Any number other than -1 needs a kind with a file key; otherwise an error is reported and the
  // descriptor is closed without a file reference.
  if (fileNumber != -1) {
    if (font.kind == PW_FONT_TYPE1 || font.kind == PW_FONT_MMTYPE1) {
      pw_printf(ctx, "/FontFile %ld 0 R ", withBase(ctx, fileNumber));
    } else if (font.kind == PW_FONT_TRUETYPE) {
      pw_printf(ctx, "/FontFile2 %ld 0 R ", withBase(ctx, fileNumber));
    } else if (font.kind == PW_FONT_TYPE1C) {
      pw_printf(ctx, "/FontFile3 %ld 0 R ", withBase(ctx, fileNumber));
    } else {
      reportWriterError(kPwInternal, "no font file entry for kind %d", font.kind);
    }
  }
  endDictionary(ctx);
}

void pw_write_encoding_differences(PwContext* ctx, const PwEncoding& encoding, int number) {
  beginDictionary(ctx, number);
  pw_puts(ctx, "/Type /Encoding ");
  // The array starts at code 0, so a name's position in glyphNames is its code; the entry at
  // position 0x41 names code 0x41.
  pw_puts(ctx, "/Differences[0 ");
  // An empty name is written as .notdef rather than skipped, which keeps every later name at its
  // own code.
  for (const std::string& glyph : encoding.glyphNames) {
    pw_puts(ctx, "/");
    // Glyph names may come from encoding files: written as names, whatever they hold.
    putName(ctx, glyph.empty() ? std::string(".notdef") : glyph);
    pw_puts(ctx, " ");
  }
  pw_puts(ctx, "] ");
  endDictionary(ctx);
  flushPerFont(ctx);
}

}  // namespace paxodor
