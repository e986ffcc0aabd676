// Font dictionaries of TrueType and OpenType records: simple fonts with or without their
// program, and East Asian fonts as Type 0 fonts over their charset's CMap or, embedded,
// over Identity-H with a subset program and a ToUnicode map.

#include <algorithm>
#include <cstring>
#include <string>

#include "writer/fonts/pw_font_dictionary.h"
#include "writer/fonts/pw_truetype.h"
#include "writer/pw_document.h"
#include "writer/pw_output.h"
#include "writer/pw_source.h"
#include "writer/pw_xref.h"

namespace paxodor {

using namespace font_dictionary;

namespace {

struct CjkCharset {
  int charset;
  const char* cmap;
  const char* collection;
  // The first bytes of the CMap's 2-byte codes: one or two ranges.
  uint8_t lead[2][2];
};

constexpr CjkCharset kCjkCharsets[] = {
    {128, "90ms-RKSJ-H", "Japan1", {{0x81, 0x9F}, {0xE0, 0xFC}}},
    {129, "KSCms-UHC-H", "Korea1", {{0x81, 0xFE}, {0x81, 0xFE}}},
    {134, "GBK-EUC-H", "GB1", {{0x81, 0xFE}, {0x81, 0xFE}}},
    {136, "ETen-B5-H", "CNS1", {{0xA1, 0xFE}, {0xA1, 0xFE}}},
};

// Linear search of the four-entry table; a charset not in it gives null, which callers treat as
// "not East Asian" or as a reason to write nothing.
const CjkCharset* cjkCharset(int charset) {
  for (const CjkCharset& c : kCjkCharsets) {
    if (c.charset == charset) return &c;
  }
  return nullptr;
}

// Objects under the names of the other font writers.
void open(PwContext* ctx, int number) { beginDictionary(ctx, number); }
void close(PwContext* ctx) { endDictionary(ctx); }

void putEscapedName(PwContext* ctx, const std::string& name) {
  pw_put_escaped_name(ctx, name.data(), name.size());
}

// Writes an indirect object holding only a number, used for a stream's /Length or /Length1 once
// the stream's size is known.
void lengthObject(PwContext* ctx, int number, int64_t length) {
  pw_begin_object(ctx, number);
  pw_printf(ctx, "%ld ", static_cast<long>(length));
  pw_puts(ctx, "endobj ");
}

// Registry and ordering, as strings encrypted for the object when the document is.
void putSystemInfoStrings(PwContext* ctx, int number, const char* ordering, const char* gap) {
  // With no encryption the strings are written as literal strings; otherwise each is encrypted
  // under this object's number and written in hex. The gap is "" or " " and only changes spacing
  // after the key.
  if (ctx->encryptionMode == 0) {
    pw_printf(ctx, "/Registry%s(Adobe) ", gap);
    pw_printf(ctx, "/Ordering%s(%s) ", gap, ordering);
    return;
  }
  pw_printf(ctx, "/Registry%s<", gap);
  pw_put_crypt_hex_string(ctx, number, 0, "Adobe", 5);
  pw_puts(ctx, "> ");
  pw_printf(ctx, "/Ordering%s<", gap);
  pw_put_crypt_hex_string(ctx, number, 0, ordering, std::strlen(ordering));
  pw_puts(ctx, "> ");
}

// The font object of a simple font; nameGap follows the /BaseFont name.
int writeSimpleFontObject(PwContext* ctx, int index, const PwFont& font, const char* nameGap,
                          int& descriptor) {
  open(ctx, font.objectNumber);
  pw_puts(ctx, "/Type /Font ");
  pw_puts(ctx, font.kind == PW_FONT_TYPE1C ? "/Subtype /Type1 " : "/Subtype /TrueType ");
  pw_printf(ctx, "/Name /F%d ", index);
  pw_puts(ctx, "/BaseFont /");
  putEscapedName(ctx, font.name);
  pw_puts(ctx, nameGap);
  pw_puts(ctx, "/FirstChar 0 ");
  pw_puts(ctx, "/LastChar 255 ");
  pw_puts(ctx, "/Widths [ ");
  // Sixteen rows of sixteen widths give one entry for each code 0 through 255, matching /FirstChar
  // and /LastChar.
  for (int row = 0; row < 16; ++row) {
    for (int col = 0; col < 16; ++col)
      pw_printf(ctx, " %d", font.widths[static_cast<size_t>(row * 16 + col)]);
    pw_puts(ctx, " ");
  }
  pw_puts(ctx, "] ");
  // The encoding entry goes inside the font dictionary, and its returned value is kept so the
  // caller can write the matching differences after the descriptor.
  const int encoding = pw_write_encoding_entry(ctx, font);
  // The descriptor number is allocated here but not written, so the caller can put its reference
  // into the still-open dictionary before closing it.
  descriptor = pw_new_object_id(ctx);
  return encoding;
}

// Each writer calls this last, after everything that reads the record's TrueType data has been
// written.
void finishFont(PwContext* ctx, PwFont& font) {
  pw_free_truetype_info(ctx, &font);
  flushPerFont(ctx);
}

void beginCidFont(PwContext* ctx, int number, const PwFont& font, const char* prefix) {
  open(ctx, number);
  pw_puts(ctx, "/Type /Font ");
  pw_puts(ctx, "/Subtype /CIDFontType2 ");
  pw_printf(ctx, "/BaseFont /%s", prefix);
  putEscapedName(ctx, font.name);
  pw_puts(ctx, " ");
}

// The font file object up to its data; the numbers of its length objects (Length1 only
// for a TrueType program) come back.
void beginFontFile(PwContext* ctx, int file, const PwFont& font, bool compress, int& length,
                   int& length1) {
  open(ctx, file);
  length = pw_new_object_id(ctx);
  // /Length is an indirect reference because the stream's size is only known after the data is
  // written; endStream then writes the numbered object.
  pw_printf(ctx, "/Length %ld 0 R ", withBase(ctx, length));
  length1 = 0;
  // A CFF program gets /Subtype /Type1C and no /Length1; a TrueType program gets /Length1 for its
  // uncompressed size.
  if (font.kind == PW_FONT_TYPE1C) {
    pw_puts(ctx, "/Subtype /Type1C ");
  } else {
    length1 = pw_new_object_id(ctx);
    pw_printf(ctx, "/Length1 %ld 0 R ", withBase(ctx, length1));
  }
  if (compress) pw_puts(ctx, "/Filter /FlateDecode ");
  pw_puts(ctx, ">> ");
  pw_put_stream_keyword(ctx);
}

void endStream(PwContext* ctx, int length, int64_t start) {
  // Measured from just after the stream keyword to the current position, so it counts the bytes
  // actually written, after any compression or encryption.
  const int64_t streamLength = pw_tell(ctx) - start;
  pw_puts(ctx, "\rendstream ");
  pw_puts(ctx, "endobj ");
  lengthObject(ctx, length, streamLength);
}

// The common part of the East Asian descriptors, up to /Descent.
void writeCjkDescriptorMetrics(PwContext* ctx, const PwFont& font, const char* prefix) {
  pw_puts(ctx, "/Type /FontDescriptor ");
  pw_printf(ctx, "/FontName /%s", prefix);
  putEscapedName(ctx, font.name);
  pw_puts(ctx, " ");
  pw_printf(ctx, "/Flags %ld ", font.flags);
  pw_printf(ctx, "/FontBBox [%d %d %d %d] ", truncated(font.bbox[0]), truncated(font.bbox[1]),
            truncated(font.bbox[2]), truncated(font.bbox[3]));
  pw_puts(ctx, "/MissingWidth 500 ");
  pw_printf(ctx, "/ItalicAngle %d ", truncated(font.italicAngle));
  pw_printf(ctx, "/StemV %d ", font.stemV);
  if (font.stemH > 0) pw_printf(ctx, "/StemH %d ", font.stemH);
}

void writeCjkDescriptorHeights(PwContext* ctx, const PwFont& font) {
  if (font.xHeight > 0) pw_printf(ctx, "/XHeight %d ", font.xHeight);
  pw_printf(ctx, "/CapHeight %d ", font.capHeight);
  pw_printf(ctx, "/Ascent %d ", font.ascender);
  pw_printf(ctx, "/Descent %d ", font.descender);
}

}  // namespace

void pw_put_escaped_name(PwContext* ctx, const void* bytes, size_t length) {
  pw_put_name_chars(ctx, bytes, length);
}

// Counts character codes, with a lead byte and the byte after it counting as one code. For charset
// 128 and the bytes 0x82 0xA0 0x20 0x41, the first two form one code, then a space, then a letter:
// three codes and one space. A byte 0x20 that follows a lead byte is a trail byte and is not
// counted as a space.
size_t pw_cjk_code_count(int charset, std::string_view bytes, size_t& spaces) {
  spaces = 0;
  const CjkCharset* c = cjkCharset(charset);
  size_t count = 0;
  for (size_t i = 0; i < bytes.size(); ++count) {
    const auto b = static_cast<uint8_t>(bytes[i++]);
    // An unknown charset gives null, so every byte is then a one-byte code.
    const bool lead = c && ((b >= c->lead[0][0] && b <= c->lead[0][1]) ||
                            (b >= c->lead[1][0] && b <= c->lead[1][1]));
    // A lead byte at the very end has no trail byte and counts as a one-byte code.
    if (lead && i < bytes.size()) {
      ++i;
    } else if (b == 0x20) {
      ++spaces;
    }
  }
  return count;
}

bool pw_font_shows_charset_cmap(const PwFont& font) {
  // Only fonts that are not embedded take the charset CMap path; embedded East Asian fonts go
  // through the embedded branch of the dispatch below.
  return !font.embed && (font.kind == PW_FONT_TRUETYPE || font.kind == PW_FONT_TYPE1C) &&
         pw_is_cjk_charset(font.windowsCharset);
}

void pw_write_installed_font(PwContext* ctx, int index) {
  const PwFont* font = pw_font(ctx, index);
  if (!font) return;
  // Four outcomes: embedded Identity font, embedded simple font, charset-CMap Type 0 font, or
  // simple font without a program.
  if (font->embed) {
    pw_font_shows_identity(*font) ? pw_write_identity_font(ctx, index)
                                  : pw_write_embedded_truetype_font(ctx, index);
  } else {
    pw_font_shows_charset_cmap(*font) ? pw_write_cjk_truetype_font(ctx, index)
                                      : pw_write_truetype_font(ctx, index);
  }
}

void pw_write_truetype_font(PwContext* ctx, int index) {
  PwFont* record = pw_font(ctx, index);
  if (!record) return;
  PwFont& font = *record;
  int descriptor = 0;
  // The two-space gap keeps this font's spacing after /BaseFont apart from the embedded variant's
  // single space.
  const int encoding = writeSimpleFontObject(ctx, index, font, "  ", descriptor);
  pw_printf(ctx, "/FontDescriptor %ld 0 R ", withBase(ctx, descriptor));
  close(ctx);
  // -1 stands in the file argument because no font program is written for this font.
  pw_write_font_descriptor(ctx, font, descriptor, -1);
  pw_write_differences_for(ctx, font, encoding);
  finishFont(ctx, font);
}

void pw_write_embedded_truetype_font(PwContext* ctx, int index) {
  PwFont* record = pw_font(ctx, index);
  if (!record) return;
  PwFont& font = *record;
  int descriptor = 0;
  const int encoding = writeSimpleFontObject(ctx, index, font, " ", descriptor);
  // The file number is allocated before the descriptor is written so the descriptor can reference
  // the program stream.
  const int file = pw_new_object_id(ctx);
  pw_printf(ctx, "/FontDescriptor %ld 0 R ", withBase(ctx, descriptor));
  close(ctx);
  // This overwrites the record's flags before the descriptor is written, so the descriptor and any
  // later reader of the record see 4.
  font.flags = 4;
  pw_write_font_descriptor(ctx, font, descriptor, file);
  pw_write_differences_for(ctx, font, encoding);

  // The program: the whole font, or the CFF table of an OpenType font.
  const uint8_t* data = font.fontData.data();
  size_t size = font.fontData.size();
  if (font.kind == PW_FONT_TYPE1C) {
    // For an OpenType font only the CFF table is embedded. The check compares the length with size
    // minus offset so that offset plus length cannot overflow. With a size of 120, offset 100 and
    // length 50, 50 exceeds 20, so the data becomes empty.
    const bool inside = font.cffOffset >= 0 && font.cffLength >= 0 &&
                        static_cast<uint64_t>(font.cffOffset) <= size &&
                        static_cast<uint64_t>(font.cffLength) <= size - font.cffOffset;
    data = inside ? data + font.cffOffset : nullptr;
    size = inside ? static_cast<size_t>(font.cffLength) : 0;
  }
  // An empty program is never compressed, so an out-of-range CFF table yields an empty, unfiltered
  // stream.
  const bool compress = pw_compress_level(ctx) != 0 && size != 0;
  int length = 0, length1 = 0;
  beginFontFile(ctx, file, font, compress, length, length1);
  const int64_t start = pw_tell(ctx);
  PwSource source;
  source.buffer = const_cast<uint8_t*>(data);
  source.bufferSize = size;
  source.fill = pw_memory_source_fill;
  if (compress)
    pw_copy_source_compressed(ctx, &source, file, 0);
  else
    pw_copy_source_crypt(ctx, &source, file, 0);
  endStream(ctx, length, start);
  // /Length1 records the program size before compression, while /Length holds the bytes actually
  // written.
  if (length1) lengthObject(ctx, length1, static_cast<int64_t>(size));
  finishFont(ctx, font);
}

void pw_write_cjk_truetype_font(PwContext* ctx, int index) {
  PwFont* record = pw_font(ctx, index);
  if (!record) return;
  PwFont& font = *record;
  const CjkCharset* charset = cjkCharset(font.windowsCharset);
  // A charset missing from the table writes nothing at all, not even the Type 0 font object.
  if (!charset) return;
  // Both numbers are allocated before the Type 0 dictionary opens, because that dictionary and the
  // CIDFont reference objects written after it.
  const int descriptor = pw_new_object_id(ctx);
  const int cidFont = pw_new_object_id(ctx);
  open(ctx, font.objectNumber);
  pw_puts(ctx, "/Type /Font ");
  pw_puts(ctx, "/Subtype /Type0 ");
  pw_puts(ctx, "/BaseFont /");
  putEscapedName(ctx, font.name);
  pw_puts(ctx, " ");
  pw_printf(ctx, "/DescendantFonts [%ld 0 R] ", withBase(ctx, cidFont));
  // The code bytes are interpreted through the charset's predefined CMap, with the lead ranges
  // used by pw_cjk_code_count.
  pw_printf(ctx, "/Encoding /%s ", charset->cmap);
  close(ctx);

  beginCidFont(ctx, cidFont, font, "");
  pw_printf(ctx, "/WinCharSet 134/FontDescriptor %ld 0 R ", withBase(ctx, descriptor));
  pw_puts(ctx, "/CIDSystemInfo ");
  pw_puts(ctx, "<< ");
  // The strings are encrypted under the CIDFont's own object number, the object they appear in.
  putSystemInfoStrings(ctx, cidFont, charset->collection, "");
  pw_puts(ctx, "/Supplement 2 ");
  pw_puts(ctx, ">> ");
  close(ctx);

  open(ctx, descriptor);
  writeCjkDescriptorMetrics(ctx, font, "");
  if (font.stemV > 0) pw_printf(ctx, "/StdVW %d ", font.stemV);
  writeCjkDescriptorHeights(ctx, font);
  pw_puts(ctx, "/Leading 141 ");
  pw_puts(ctx, "/MaxWidth 1000 ");
  pw_puts(ctx, "/AvgWidth 500 ");
  pw_puts(ctx, "/Style ");
  if (ctx->encryptionMode == 0) {
    pw_puts(ctx, "<< /Panose <000000000000000000000000> >> ");
  } else {
    static constexpr uint8_t kPanose[12] = {};
    pw_puts(ctx, "<< /Panose <");
    // Encrypted under the descriptor's number, the object that contains this string.
    pw_put_crypt_hex_string(ctx, descriptor, 0, kPanose, sizeof kPanose);
    pw_puts(ctx, "> >> ");
  }
  close(ctx);
  finishFont(ctx, font);
}

void pw_write_identity_font(PwContext* ctx, int index) {
  PwFont* record = pw_font(ctx, index);
  if (!record) return;
  PwFont& font = *record;
  const int descriptor = pw_new_object_id(ctx);
  const int cidFont = pw_new_object_id(ctx);
  const int file = pw_new_object_id(ctx);
  open(ctx, font.objectNumber);
  pw_puts(ctx, "/Type /Font ");
  pw_puts(ctx, "/Subtype /Type0 ");
  pw_printf(ctx, "/Name /F%d ", index);
  pw_puts(ctx, "/BaseFont /ABCDEF+");
  putEscapedName(ctx, font.name);
  pw_puts(ctx, " ");
  pw_printf(ctx, "/DescendantFonts [%ld 0 R] ", withBase(ctx, cidFont));
  pw_puts(ctx, "/Encoding /Identity-H ");
  // This number is allocated while the dictionary is open, but its CMap stream is only written
  // after the font program.
  const int toUnicode = pw_new_object_id(ctx);
  pw_printf(ctx, "/ToUnicode %ld 0 R ", withBase(ctx, toUnicode));
  close(ctx);

  // The same prefix is used for /BaseFont in the Type 0 font, the CIDFont, the descriptor and the
  // ToUnicode CMap names, so all four match.
  beginCidFont(ctx, cidFont, font, "ABCDEF+");
  pw_printf(ctx, "/FontDescriptor %ld 0 R ", withBase(ctx, descriptor));
  pw_puts(ctx, "/CIDSystemInfo ");
  pw_puts(ctx, "<< ");
  putSystemInfoStrings(ctx, cidFont, "Identity", " ");
  pw_puts(ctx, "/Supplement 0 ");
  pw_puts(ctx, ">> ");
  pw_puts(ctx, "/DW 1000 ");
  close(ctx);

  font.flags = 4;
  open(ctx, descriptor);
  writeCjkDescriptorMetrics(ctx, font, "ABCDEF+");
  writeCjkDescriptorHeights(ctx, font);
  pw_printf(ctx, "/FontFile2 %ld 0 R ", withBase(ctx, file));
  close(ctx);

  int length = 0, length1 = 0;
  beginFontFile(ctx, file, font, pw_compress_level(ctx) != 0, length, length1);
  const int64_t start = pw_tell(ctx);
  // The subset program is written between these calls; its returned size is the uncompressed
  // length used for /Length1.
  pw_begin_compression(ctx, file, 0);
  const int64_t programSize = pw_write_truetype_subset(ctx, &font);
  pw_end_compression(ctx);
  endStream(ctx, length, start);
  // length1 is nonzero here only when beginFontFile chose the TrueType branch.
  if (length1) lengthObject(ctx, length1, programSize);
  pw_write_tounicode_cmap(ctx, index, toUnicode);
  finishFont(ctx, font);
}

void pw_write_tounicode_cmap(PwContext* ctx, int index, int number) {
  const PwFont* record = pw_font(ctx, index);
  if (!record) return;
  const PwFont& font = *record;
  // The escaped name is inserted into the CMap text twice, in /Registry and in /CMapName.
  const std::string name = pw_escape_font_name(font.name.data(), font.name.size());
  std::string text = "/CIDInit /ProcSet findresource begin  ";
  text += "12 dict begin ";
  text += "begincmap ";
  text += "/CIDSystemInfo ";
  text += "<< ";
  text += "/Registry /ABCDEF+" + name;
  text += "/Ordering (Pirk1) ";
  text += "/Supplement 0 ";
  text += ">> def ";
  text += "/CMapName /ABCDEF+" + name + " def ";
  text += "/CMapType 2 def ";
  text += "1 begincodespacerange ";
  text += "<0000> <FFFF> ";
  text += "endcodespacerange ";
  // The count written here equals the number of entries in the loop below, one per used character.
  text += std::to_string(font.usedChars.size()) + " beginbfrange ";
  char entry[64];
  // Each used character gets a one-code range from its index to its Unicode value. For example,
  // usedChars[2] with value 0x4E2D becomes "<0002> <0002> <4E2D>", so code 2 under Identity-H maps
  // back to that character.
  for (size_t i = 0; i < font.usedChars.size(); ++i) {
    std::snprintf(entry, sizeof entry, "<%04zX> <%04zX> <%04X>  ", i, i,
                  static_cast<unsigned>(pw_used_char_unicode(font.usedChars[i])));
    text += entry;
  }
  text += "endbfrange ";
  text += "endcmap ";
  text += "CMapName currentdict /CMap defineresource pop ";
  text += "end ";
  text += "end ";

  open(ctx, number);
  const int length = pw_new_object_id(ctx);
  pw_printf(ctx, "/Length %ld 0 R ", withBase(ctx, length));
  pw_puts(ctx, ">> ");
  pw_put_stream_keyword(ctx);
  const int64_t start = pw_tell(ctx);
  PwSource source;
  source.buffer = reinterpret_cast<uint8_t*>(text.data());
  source.bufferSize = text.size();
  source.fill = pw_memory_source_fill;
  // The CMap text is encrypted under this object's number when the document is encrypted, but it
  // is never compressed; it also has no /Filter entry.
  pw_copy_source_crypt(ctx, &source, number, 0);
  endStream(ctx, length, start);
}

}  // namespace paxodor
