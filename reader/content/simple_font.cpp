/*
 * Builds a simple one-byte-per-code font from its font dictionary. The constructor first picks
 * standard-font metrics by name, then reads the descriptor, FontMatrix and the Type 3 entries, and
 * only then the encoding, the Unicode map and the widths. That order matters because the map and
 * the widths look glyph names up in encoding_, and the widths also use flags_ and fontMatrix_.
 * Encoding names point into static tables unless owned_ marks them as heap copies, which the
 * destructor frees. nextChar consumes one byte per character, and glyphProcedure maps a code
 * through the encoding to a CharProcs entry.
 */
#include "reader/content/simple_font.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "reader/config/base_font_widths.h"
#include "reader/config/reader_config.h"
#include "reader/config/to_unicode_map.h"
#include "reader/content/cff_parser.h"
#include "reader/content/type1_parser.h"
#include "reader/gmem.h"
#include "reader/report_error.h"
#include "tables/base_font_metrics.h"
#include "tables/encoding_tables.h"

namespace paxodor {

namespace {

// Pairs a name as it appears in a font dictionary with the standard font whose metrics it borrows.
struct Substitution {
  const char* name;
  const char* standardFont;
};

// Font names (spaces removed) that borrow a standard font's metrics, in byte order.
constexpr Substitution kSubstitutions[] = {
    {"Arial", "Helvetica"},
    {"Arial,Bold", "Helvetica-Bold"},
    {"Arial,BoldItalic", "Helvetica-BoldOblique"},
    {"Arial,Italic", "Helvetica-Oblique"},
    {"Arial-Bold", "Helvetica-Bold"},
    {"Arial-BoldItalic", "Helvetica-BoldOblique"},
    {"Arial-BoldItalicMT", "Helvetica-BoldOblique"},
    {"Arial-BoldMT", "Helvetica-Bold"},
    {"Arial-Italic", "Helvetica-Oblique"},
    {"Arial-ItalicMT", "Helvetica-Oblique"},
    {"ArialMT", "Helvetica"},
    {"Courier", "Courier"},
    {"Courier,Bold", "Courier-Bold"},
    {"Courier,BoldItalic", "Courier-BoldOblique"},
    {"Courier,Italic", "Courier-Oblique"},
    {"Courier-Bold", "Courier-Bold"},
    {"Courier-BoldOblique", "Courier-BoldOblique"},
    {"Courier-Oblique", "Courier-Oblique"},
    {"CourierNew", "Courier"},
    {"CourierNew,Bold", "Courier-Bold"},
    {"CourierNew,BoldItalic", "Courier-BoldOblique"},
    {"CourierNew,Italic", "Courier-Oblique"},
    {"CourierNew-Bold", "Courier-Bold"},
    {"CourierNew-BoldItalic", "Courier-BoldOblique"},
    {"CourierNew-Italic", "Courier-Oblique"},
    {"CourierNewPS-BoldItalicMT", "Courier-BoldOblique"},
    {"CourierNewPS-BoldMT", "Courier-Bold"},
    {"CourierNewPS-ItalicMT", "Courier-Oblique"},
    {"CourierNewPSMT", "Courier"},
    {"Helvetica", "Helvetica"},
    {"Helvetica,Bold", "Helvetica-Bold"},
    {"Helvetica,BoldItalic", "Helvetica-BoldOblique"},
    {"Helvetica,Italic", "Helvetica-Oblique"},
    {"Helvetica-Bold", "Helvetica-Bold"},
    {"Helvetica-BoldItalic", "Helvetica-BoldOblique"},
    {"Helvetica-BoldOblique", "Helvetica-BoldOblique"},
    {"Helvetica-Italic", "Helvetica-Oblique"},
    {"Helvetica-Oblique", "Helvetica-Oblique"},
    {"Symbol", "Symbol"},
    {"Symbol,Bold", "Symbol"},
    {"Symbol,BoldItalic", "Symbol"},
    {"Symbol,Italic", "Symbol"},
    {"Times-Bold", "Times-Bold"},
    {"Times-BoldItalic", "Times-BoldItalic"},
    {"Times-Italic", "Times-Italic"},
    {"Times-Roman", "Times-Roman"},
    {"TimesNewRoman", "Times-Roman"},
    {"TimesNewRoman,Bold", "Times-Bold"},
    {"TimesNewRoman,BoldItalic", "Times-BoldItalic"},
    {"TimesNewRoman,Italic", "Times-Italic"},
    {"TimesNewRoman-Bold", "Times-Bold"},
    {"TimesNewRoman-BoldItalic", "Times-BoldItalic"},
    {"TimesNewRoman-Italic", "Times-Italic"},
    {"TimesNewRomanPS", "Times-Roman"},
    {"TimesNewRomanPS-Bold", "Times-Bold"},
    {"TimesNewRomanPS-BoldItalic", "Times-BoldItalic"},
    {"TimesNewRomanPS-BoldItalicMT", "Times-BoldItalic"},
    {"TimesNewRomanPS-BoldMT", "Times-Bold"},
    {"TimesNewRomanPS-Italic", "Times-Italic"},
    {"TimesNewRomanPS-ItalicMT", "Times-Italic"},
    {"TimesNewRomanPSMT", "Times-Roman"},
    {"TimesNewRomanPSMT,Bold", "Times-Bold"},
    {"TimesNewRomanPSMT,BoldItalic", "Times-BoldItalic"},
    {"TimesNewRomanPSMT,Italic", "Times-Italic"},
    {"ZapfDingbats", "ZapfDingbats"},
};
// The static_assert keeps the row count in step with the table, so adding or removing a row means
// updating both.
constexpr int kSubstitutionCount = sizeof kSubstitutions / sizeof kSubstitutions[0];
static_assert(kSubstitutionCount == 65);

// Every call writes macRoman, so the caller's flag reflects only the last name passed. Any name
// other than the three listed, StandardEncoding included, yields null.
const char* const* namedBaseEncoding(const PdfObject& name, bool& macRoman) {
  macRoman = name.isName("MacRomanEncoding");
  if (macRoman) return macRomanEncodingNames;
  if (name.isName("MacExpertEncoding")) return macExpertEncodingNames;
  if (name.isName("WinAnsiEncoding")) return winAnsiEncodingNames;
  return nullptr;
}

// Characters are cast to unsigned char because the <cctype> functions are undefined for negative
// values other than EOF.
bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool isHexLetter(char c) { return isHex(c) && std::isalpha(static_cast<unsigned char>(c)); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// Names such as "Cb1" or "B1" in which the digits are plainly hexadecimal.
bool looksHex(const char* name, size_t length) {
  // A letter followed by two hex digits, at least one of them a–f: "Cb1" qualifies, but "C12" does
  // not, because its digits could be decimal.
  if (length == 3)
    return isLetter(name[0]) && isHex(name[1]) && isHex(name[2]) &&
           (isHexLetter(name[1]) || isHexLetter(name[2]));
  // "B1" qualifies; "12" does not.
  if (length == 2)
    return isHex(name[0]) && isHex(name[1]) && (isHexLetter(name[0]) || isHexLetter(name[1]));
  return false;
}

// The hexadecimal number at the start of text; -1 when it exceeds 0xFFFF.
int64_t hexValue(const char* text) {
  // Reads hex digits until the first non-hex character, so "1F" gives 31. It gives up as soon as
  // the value exceeds 0xFFFF.
  int64_t v = 0;
  for (; isHex(*text); ++text) {
    v = v * 16 + (isDigit(*text) ? *text - '0' : (std::tolower(*text) - 'a' + 10));
    if (v > 0xFFFF) return -1;
  }
  return v;
}

int64_t decimalValue(const char* text) {
  int64_t v = 0;
  // The loop stops once the value passes 0xFFFF, which bounds the result; callers then reject
  // anything above 0xFFFF. Trailing non-digits are ignored, so "65x" gives 65.
  for (; isDigit(*text) && v <= 0xFFFF; ++text) v = v * 10 + (*text - '0');
  return v;
}

// The Unicode value that a glyph name made of a number stands for, or -1.
int64_t numericGlyphValue(const char* name, bool hexStyle) {
  // In hex style "g12" gives 0x12 = 18, whereas otherwise it falls through to the decimal rules
  // and gives 12. The later rules skip one or two leading characters, so "gg65" gives 65, and
  // "uni0041" gives 0x41. Because hexValue reads every hex digit, "uni00410042" exceeds 0xFFFF and
  // gives -1.
  const size_t n = std::strlen(name);
  if (hexStyle) {
    if (n == 3 && isLetter(name[0]) && isHex(name[1]) && isHex(name[2])) return hexValue(name + 1);
    if (n == 2 && isHex(name[0]) && isHex(name[1])) return hexValue(name);
  } else if (n >= 2 && n <= 4 && isDigit(name[0]) && isDigit(name[1])) {
    return decimalValue(name);
  }
  if (n >= 3 && n <= 5 && isDigit(name[1]) && isDigit(name[2])) return decimalValue(name + 1);
  if (n >= 4 && n <= 6 && isDigit(name[2]) && isDigit(name[3])) return decimalValue(name + 2);
  if (n >= 7 && std::strncmp(name, "uni", 3) == 0 && isHex(name[3]) && isHex(name[4]) &&
      isHex(name[5]) && isHex(name[6]))
    return hexValue(name + 3);
  return -1;
}

// An exact, case-sensitive linear search of the built-in metrics table.
const BaseFontMetrics* metricsNamed(const char* name) {
  for (const auto& m : baseFontMetrics)
    if (std::strcmp(m.name, name) == 0) return &m;
  return nullptr;
}

}  // namespace

// Spaces are removed first, so "Times New Roman" is looked up as "TimesNewRoman" and finds
// Times-Roman. The binary search keeps the key at or above kSubstitutions[lo].name and relies on
// the table being sorted by strcmp. A key that sorts before "Arial" ends with lo = 0, and the
// equality check below then rejects it.
const BaseFontMetrics* SimpleFont::standardFontFor(const ByteString& name) {
  std::string key(name.text(), static_cast<size_t>(name.length()));
  key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
  int lo = 0, hi = kSubstitutionCount;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (std::strcmp(key.c_str(), kSubstitutions[mid].name) < 0)
      hi = mid;
    else
      lo = mid;
  }
  // A name with a NUL inside compares equal as text but is not this name.
  if (key.size() != std::strlen(key.c_str()) || key != kSubstitutions[lo].name) return nullptr;
  return metricsNamed(kSubstitutions[lo].standardFont);
}

SimpleFont::SimpleFont(CrossRefResolver* table, const char* tag, int number, int generation,
                       ByteString* name, PdfFontKind kind, PdfFontRef embeddedFile,
                       PdfDict* fontDict)
    : PdfFont(tag, number, generation, name, kind, embeddedFile) {
  // Standard metrics go in before the descriptor is read, so the descriptor can override them; for
  // fonts that are not embedded they are restored afterwards.
  const BaseFontMetrics* builtin = name_ ? standardFontFor(*name_) : nullptr;
  auto storeBuiltinMetrics = [&] {
    ascent_ = builtin->ascent * 0.001;
    descent_ = builtin->descent * 0.001;
    for (int i = 0; i < 4; ++i) bbox_[i] = builtin->bbox[i] * 0.001;
  };
  if (builtin) storeBuiltinMetrics();
  readFontDescriptor(table, fontDict);
  // The standard fonts' own metrics are known to be right for the font that is drawn.
  if (builtin && embeddedFile_.number < 0) storeBuiltinMetrics();

  // A non-numeric element keeps the earlier value in that slot, and a short array sets only its
  // leading slots.
  PdfObject value;
  if (fontDict->lookup("FontMatrix", &value)->isArray()) {
    for (int i = 0; i < 6 && i < value.array()->length(); ++i) {
      PdfObject element;
      if (value.array()->get(i, &element)->isNum()) fontMatrix_[i] = element.numValue();
    }
  }

  // A Type 3 FontBBox is stored as written, in glyph space, without the 0.001 scaling used for the
  // standard metrics.
  if (kind_ == kFontType3) {
    if (fontDict->lookup("FontBBox", &value)->isArray()) {
      for (int i = 0; i < 4 && i < value.array()->length(); ++i) {
        PdfObject element;
        if (value.array()->get(i, &element)->isNum()) bbox_[i] = element.numValue();
      }
    }
    // CharProcs is released when it is not a dictionary, so glyphProcedure then returns null for
    // every code.
    if (!fontDict->lookup("CharProcs", &charProcs_)->isDict()) {
      reportError(kErrSyntaxError, -1, "Missing or invalid CharProcs dictionary in Type 3 font");
      charProcs_.release();
    }
    if (!fontDict->lookup("Resources", &resources_)->isDict()) resources_.release();
  }

  // ok_ is set only after every step has run.
  readEncoding(table, fontDict, builtin);
  buildUnicodeMap(fontDict);
  readWidths(fontDict, builtin);
  ok_ = true;
}

// Only names marked in owned_ are heap copies; the rest point into static encoding tables and must
// not be freed.
SimpleFont::~SimpleFont() {
  for (int i = 0; i < 256; ++i)
    if (owned_[i]) memFree(const_cast<char*>(encoding_[i]));
  if (unicodeMap_) unicodeMap_->release();
}

void SimpleFont::readEncoding(CrossRefResolver* table, PdfDict* fontDict,
                              const BaseFontMetrics* builtin) {
  // The base encoding is chosen in this order: a named encoding (given directly or as
  // BaseEncoding), the embedded program's own encoding, the standard font's encoding when nothing
  // is embedded, and finally WinAnsi for TrueType or Standard for everything else.
  const char* const* base = nullptr;
  bool fromProgram = false;
  PdfObject encoding;
  fontDict->lookup("Encoding", &encoding);
  if (encoding.isDict()) {
    PdfObject baseName;
    base = namedBaseEncoding(*encoding.dict()->lookup("BaseEncoding", &baseName), usesMacRoman_);
  } else {
    base = namedBaseEncoding(encoding, usesMacRoman_);
  }
  if (base) hasEncoding_ = true;

  // The program's bytes and parser stay until the names have been copied.
  uint8_t* file = nullptr;
  std::unique_ptr<Type1FontParser> type1;
  std::unique_ptr<CffFontParser> cff;
  if ((kind_ == kFontType1 || kind_ == kFontType1C) && embeddedFile_.number >= 0) {
    int length = 0;
    file = readEmbeddedFile(table, length);
    const char* programName = nullptr;
    const char* const* programEncoding = nullptr;
    if (file && kind_ == kFontType1) {
      type1 = Type1FontParser::make(file, length);
      programName = type1->name();
      programEncoding = type1->encoding();
    } else if (file) {
      cff = CffFontParser::make(file, length);
      if (cff) {
        programName = cff->name();
        programEncoding = cff->encoding();
      }
    }
    // The name inside an embedded Type 1 or CFF program is kept alongside the dictionary's name.
    if (programName) embeddedName_ = std::make_unique<ByteString>(programName);
    if (!base && programEncoding) {
      base = programEncoding;
      fromProgram = true;
    }
  }
  if (!base) {
    if (builtin && embeddedFile_.number < 0) {
      base = builtin->baseEncoding;
      hasEncoding_ = true;
    } else {
      base = kind_ == kFontTrueType ? winAnsiEncodingNames : standardEncodingNames;
    }
  }

  // Names taken from the program are copied because the parsers and the file buffer are freed just
  // below; table names are stored as pointers.
  for (int i = 0; i < 256; ++i) {
    if (fromProgram && base[i]) {
      encoding_[i] = memStrdup(base[i]);
      owned_[i] = true;
    } else {
      encoding_[i] = base[i];
    }
  }
  // CFF encodings can leave gaps, and these are filled with the Standard encoding names.
  if (kind_ == kFontType1C && fromProgram) {
    for (int i = 0; i < 256; ++i)
      if (!encoding_[i]) encoding_[i] = standardEncodingNames[i];
  }
  // Both parsers are reset before the file buffer they were built on is freed.
  type1.reset();
  cff.reset();
  memFree(file);

  PdfObject differences;
  if (encoding.isDict() && encoding.dict()->lookup("Differences", &differences)->isArray()) {
    hasEncoding_ = true;
    PdfArray* list = differences.array();
    // 64 bits: a huge code followed by names must not overflow.
    int64_t code = 0;
    // An integer sets the next code and each name takes that code and then advances it: [32 /a /b
    // 40 /c] maps 32 to a, 33 to b and 40 to c. Codes outside 0..255 are skipped but still advance
    // the count.
    for (int i = 0; i < list->length(); ++i) {
      PdfObject element;
      list->get(i, &element);
      if (element.isInt()) {
        code = element.intValue();
      } else if (element.isName()) {
        if (code >= 0 && code <= 255) {
          // A name given twice for the same code frees the earlier copy before storing the new
          // one.
          if (owned_[code]) memFree(const_cast<char*>(encoding_[code]));
          encoding_[code] = memStrdup(element.name());
          owned_[code] = true;
        }
        ++code;
      } else {
        // Elements of other types are reported and do not advance the code.
        reportError(kErrSyntaxError, -1, "Wrong type in font encoding resource differences ({0:s})",
                    element.typeName());
      }
    }
  }
}

void SimpleFont::buildUnicodeMap(PdfDict* fontDict) {
  ReaderConfig* config = currentReaderConfig();
  uint32_t table[256] = {};
  bool unresolved = false;
  bool hexStyle = false;
  for (int i = 0; i < 256; ++i) {
    const char* name = encoding_[i];
    if (!name) continue;
    table[i] = config ? config->glyphNameToUnicode(name) : 0;
    // A single hex-looking name switches numeric parsing to hex style for every unresolved name in
    // the font.
    if (table[i] == 0 && std::strcmp(name, ".notdef") != 0) {
      unresolved = true;
      if (looksHex(name, std::strlen(name))) hexStyle = true;
    }
  }
  if (unresolved) {
    // Numeric names are parsed when there is no configuration or it allows that. Otherwise, if
    // allowed, every code still mapped to 0 maps to its own value, even codes with no name at all.
    if (!config || config->mapsNumericGlyphNames()) {
      for (int i = 0; i < 256; ++i) {
        if (table[i] != 0 || !encoding_[i] || std::strcmp(encoding_[i], ".notdef") == 0) continue;
        const int64_t v = numericGlyphValue(encoding_[i], hexStyle);
        if (v >= 0 && v <= 0xFFFF) table[i] = static_cast<uint32_t>(v);
      }
    } else if (config->mapsUnknownGlyphNames()) {
      for (int i = 0; i < 256; ++i)
        if (table[i] == 0) table[i] = static_cast<uint32_t>(i);
    }
  }
  unicodeMap_ = ToUnicodeMap::fromSimpleTable(table);
  readToUnicode(fontDict, 8, unicodeMap_);

  // Only codes whose first Unicode value the remap table covers get setMapping; the others keep
  // what the zero table gave them. Both the remap table and the old map are released here.
  ToUnicodeMap* remap = (name_ && config) ? config->fontToUnicodeRemap(*name_) : nullptr;
  if (remap) {
    const uint32_t zeros[256] = {};
    ToUnicodeMap* remapped = ToUnicodeMap::fromSimpleTable(zeros);
    for (uint32_t code = 0; code < 256; ++code) {
      uint32_t values[8];
      if (unicodeMap_->lookup(code, values, 8) < 1) continue;
      uint32_t target[8];
      const int n = remap->lookup(values[0], target, 8);
      if (n > 0) remapped->setMapping(code, target, n);
    }
    remap->release();
    unicodeMap_->release();
    unicodeMap_ = remapped;
  }
}

void SimpleFont::readWidths(PdfDict* fontDict, const BaseFontMetrics* builtin) {
  // Every code starts at the missing width, so codes that Widths or the tables below leave out
  // keep it.
  for (double& w : widths_) w = missingWidth_ * 0.001;
  PdfObject value;
  int first = fontDict->lookup("FirstChar", &value)->isInt() ? value.intValue() : 0;
  // A FirstChar or LastChar outside 0..255 is reset to 0 or 255 rather than clamped.
  if (first < 0 || first > 255) first = 0;
  int last = fontDict->lookup("LastChar", &value)->isInt() ? value.intValue() : 255;
  if (last < 0 || last > 255) last = 255;
  // Type 3 widths are scaled by FontMatrix[0]: with 0.01, a width of 50 becomes 0.5.
  const double multiplier = kind_ == kFontType3 ? fontMatrix_[0] : 0.001;

  if (fontDict->lookup("Widths", &value)->isArray()) {
    PdfArray* list = value.array();
    // The font is taken as fixed pitch until some width differs from the width at FirstChar by
    // more than 0.00001.
    flags_ |= kFontFlagFixedPitch;
    // A short array moves last back: with FirstChar 32 and 10 entries, last becomes 41. An empty
    // array makes last = first - 1, and the loop does not run.
    if (list->length() < last - first + 1) last = first + list->length() - 1;
    for (int code = first; code <= last; ++code) {
      PdfObject element;
      if (!list->get(code - first, &element)->isNum()) continue;
      widths_[code] = element.numValue() * multiplier;
      if (std::fabs(widths_[code] - widths_[first]) > 0.00001) flags_ &= ~kFontFlagFixedPitch;
    }
    // Once Widths is present, no standard-font widths are used at all.
    return;
  }

  const BaseFontMetrics* source = builtin;
  if (!source) {
    // Groups start at 0 for fixed pitch, 8 for serif and 4 otherwise, with 2 added for bold and 1
    // for italic, so a serif bold italic font uses entry 11. Fixed pitch takes precedence over
    // serif.
    const int index = ((flags_ & kFontFlagFixedPitch) ? 0
                       : (flags_ & kFontFlagSerif)    ? 8
                                                      : 4) +
                      ((flags_ & kFontFlagBold) ? 2 : 0) + ((flags_ & kFontFlagItalic) ? 1 : 0);
    source = baseFontSubstitutes[index];
  }
  // The tables exist only while a reader configuration does.
  if (!source || !source->widths) return;
  uint16_t w = 0;
  // The space width is written to code 32 first; an encoding name found below may then overwrite
  // it.
  if (source->widths->widthOf("space", w)) widths_[32] = w * 0.001;
  for (int i = 0; i < 256; ++i)
    if (encoding_[i] && source->widths->widthOf(encoding_[i], w)) widths_[i] = w * 0.001;
}

int SimpleFont::nextChar(const uint8_t* bytes, int available, uint32_t& code, uint32_t* unicode,
                         int capacity, int& unicodeCount, double& dx, double& dy, double& originX,
                         double& originY) {
  // Exactly one byte is consumed per character, and the vertical advance and both origin values
  // are always 0.
  dy = originX = originY = 0;
  if (available < 1) {
    code = 0;
    unicodeCount = 0;
    dx = 0;
    return 0;
  }
  code = bytes[0];
  // With no room for output, no lookup is made and the count is 0.
  unicodeCount = capacity >= 1 ? unicodeMap_->lookup(code, unicode, capacity) : 0;
  dx = widths_[code];
  return 1;
}

PdfObject* SimpleFont::glyphProcedure(int code, PdfObject* out) const {
  // A code outside 0..255, a code with no name, or a missing CharProcs dictionary all give a null
  // object.
  const char* name = (code >= 0 && code < 256) ? encoding_[code] : nullptr;
  if (name && charProcs_.isDict()) return charProcs_.dict()->lookup(name, out);
  return out->setNull();
}

}  // namespace paxodor
