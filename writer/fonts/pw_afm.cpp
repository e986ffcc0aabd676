/*
 * Parses an Adobe Font Metrics text file into a PwFont, then builds its 256-entry width table.
 * pw_afm_token splits the file into tokens, and pw_afm_keyword turns each token into the index of
 * a word in kKeywords. pw_parse_afm runs the header, the character metrics and the trailer in that
 * order. Each phase returns kMore to pass on to the next one, kEnd when EndFontMetrics is reached,
 * and kFailed when the file ends early or its data disagree. pw_load_afm_font wraps the parse with
 * file handling and error reports, then fills the widths through an encoding slot's glyph names or
 * through the metric codes.
 */
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "reader/report_error.h"
#include "writer/fonts/pw_font_metrics.h"

namespace paxodor {

namespace {

// Byte order, for the binary search.
constexpr std::array<const char*, 45> kKeywords = {
    "Ascender",
    "B",
    "C",
    "CC",
    "CapHeight",
    "CharWidth",
    "CharacterSet",
    "Characters",
    "Comment",
    "Descender",
    "EncodingScheme",
    "EndCharMetrics",
    "EndComposites",
    "EndFontMetrics",
    "EndKernData",
    "EndKernPairs",
    "EndTrackKern",
    "FamilyName",
    "FontBBox",
    "FontName",
    "FullName",
    "IsFixedPitch",
    "ItalicAngle",
    "KP",
    "KPX",
    "L",
    "N",
    "Notice",
    "PCC",
    "StartCharMetrics",
    "StartComposites",
    "StartFontMetrics",
    "StartKernData",
    "StartKernPairs",
    "StartTrackKern",
    "StdHW",
    "StdVW",
    "TrackKern",
    "UnderlinePosition",
    "UnderlineThickness",
    "Version",
    "W",
    "WX",
    "Weight",
    "XHeight",
};

// Each value here is the position of the same word in kKeywords, because pw_afm_keyword returns
// that position. A new keyword must go at the same place in both lists.
enum Keyword : int {
  kAscender,
  kB,
  kC,
  kCC,
  kCapHeight,
  kCharWidth,
  kCharacterSet,
  kCharacters,
  kComment,
  kDescender,
  kEncodingScheme,
  kEndCharMetrics,
  kEndComposites,
  kEndFontMetrics,
  kEndKernData,
  kEndKernPairs,
  kEndTrackKern,
  kFamilyName,
  kFontBBox,
  kFontName,
  kFullName,
  kIsFixedPitch,
  kItalicAngle,
  kKP,
  kKPX,
  kL,
  kN,
  kNotice,
  kPCC,
  kStartCharMetrics,
  kStartComposites,
  kStartFontMetrics,
  kStartKernData,
  kStartKernPairs,
  kStartTrackKern,
  kStdHW,
  kStdVW,
  kTrackKern,
  kUnderlinePosition,
  kUnderlineThickness,
  kVersion,
  kW,
  kWX,
  kWeight,
  kXHeight,
};

// Longest token kept; the rest of a longer one is read and dropped.
constexpr size_t kTokenLimit = 4095;
// Entries reserved ahead of the count a file states, which is not trusted.
constexpr size_t kReserveLimit = 4096;

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// strtol saturates on overflow and the clamp then limits the value, so "99999999999" becomes
// 1000000000; a token with no leading digits gives 0.
int toInt(const std::string& token) {
  errno = 0;
  const long value = std::strtol(token.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long>(value, -1000000000L, 1000000000L));
}

// Reals beyond a float's range would make the conversion undefined.
float toFloat(const std::string& token) {
  // "inf" and "nan" become 0, and "1e40" parses finite and is clamped to 1e30.
  const double value = std::strtod(token.c_str(), nullptr);
  if (!std::isfinite(value)) return 0;
  return static_cast<float>(std::clamp(value, -1e30, 1e30));
}

// A field cut off by the end of the file reads as 0 or an empty string, and the following
// keyword() call then returns -2.
struct AfmReader {
  FILE* file;
  std::string token;
  bool next() { return pw_afm_token(file, token); }
  // The next token as a keyword; -2 at the end of the file.
  int keyword() { return next() ? pw_afm_keyword(token) : -2; }
  int nextInt() { return next() ? toInt(token) : 0; }
  float nextFloat() { return next() ? toFloat(token) : 0; }
  std::string nextText() { return next() ? token : std::string(); }
};

// Only an exact, case-sensitive match of the whole Weight line counts; any other text gives 109.
int stemFromWeight(const std::string& weight) {
  static const std::pair<const char*, int> kWeights[] = {
      {"Light", 71}, {"SemiBold", 135}, {"Bold", 165}, {"ExtraBold", 201}, {"Black", 241}};
  for (const auto& [name, stem] : kWeights) {
    if (weight == name) return stem;
  }
  return 109;
}

// kMore hands on to the next phase, kEnd ends the parse with success, and kFailed aborts it.
enum class Outcome { kEnd, kMore, kFailed };

// The header; kMore when the character metrics follow.
Outcome parseHeader(AfmReader& in, PwFont& font) {
  std::string weight;
  // Stays kFailed if the file ends before StartCharMetrics or EndFontMetrics.
  Outcome outcome = Outcome::kFailed;
  for (;;) {
    const int k = in.keyword();
    if (k == -2) break;
    if (k == kStartCharMetrics) {
      outcome = Outcome::kMore;
      break;
    }
    if (k == kEndFontMetrics) {
      outcome = Outcome::kEnd;
      break;
    }
    switch (k) {
      case kAscender:
        font.ascender = in.nextInt();
        break;
      case kCapHeight:
        font.capHeight = in.nextInt();
        break;
      case kDescender:
        font.descender = in.nextInt();
        break;
      case kStdHW:
        font.stemH = in.nextInt();
        break;
      case kStdVW:
        font.stemV = in.nextInt();
        break;
      case kUnderlinePosition:
        font.underlinePosition = in.nextInt();
        break;
      case kUnderlineThickness:
        font.underlineThickness = in.nextInt();
        break;
      case kXHeight:
        font.xHeight = in.nextInt();
        break;
      case kFontName:
        font.name = in.nextText();
        break;
      case kFontBBox:
        for (float& v : font.bbox) v = in.nextFloat();
        break;
      case kItalicAngle:
        font.italicAngle = in.nextFloat();
        break;
      case kIsFixedPitch:
        // Any value other than exactly "false", including a missing one, marks the font
        // fixed-pitch.
        font.fixedPitch = in.nextText() != "false";
        break;
      // The two CharWidth numbers are read and dropped; the keyword alone marks the font
      // fixed-pitch.
      case kCharWidth:
        in.next();
        in.next();
        font.fixedPitch = 1;
        break;
      case kEncodingScheme: {
        const std::string scheme = in.nextText();
        font.encodingScheme = scheme == "StandardEncoding" ? "AdobeStandardEncoding" : scheme;
        break;
      }
      case kFamilyName:
        // The family name is read to the end of the line so that names with spaces stay whole.
        // Only a trailing " MM" changes the kind.
        if (pw_afm_line(in.file).ends_with(" MM")) font.kind = PW_FONT_MMTYPE1;
        break;
      case kWeight:
        weight = pw_afm_line(in.file);
        break;
      case kCharacterSet:
      case kCharacters:
      case kStartFontMetrics:
        in.next();
        break;
      case kComment:
      case kFullName:
      case kNotice:
      case kVersion:
        pw_afm_line(in.file);
        break;
      // Unknown words and non-keywords (-1) are reported and the loop goes on, so any values after
      // them are read as keywords in turn.
      default:
        reportWriterError(kPwValue, "unexpected AFM keyword %s", in.token.c_str());
        break;
    }
  }
  // A missing or zero StdVW is estimated from the Weight, for example Bold gives 165.
  if (font.stemV == 0) font.stemV = stemFromWeight(weight);
  return outcome;
}

Outcome parseCharMetrics(AfmReader& in, PwFont& font) {
  // The stated count must equal the number of C entries. With 3 stated, a fourth C sets error;
  // with only 2 found, the check at the end fails.
  const int stated = in.nextInt();
  if (stated < 0) return Outcome::kFailed;
  // Capping the reservation stops a huge stated count from forcing a huge allocation, while the
  // vector still grows for entries that really appear.
  font.charMetrics.reserve(std::min<size_t>(static_cast<size_t>(stated), kReserveLimit));
  bool error = false;
  for (;;) {
    const int k = in.keyword();
    if (k == -2) return Outcome::kFailed;
    if (k == kEndCharMetrics || k == kEndFontMetrics) {
      if (error || font.charMetrics.size() != static_cast<size_t>(stated)) return Outcome::kFailed;
      // EndFontMetrics may close this section directly, in which case the trailer is not read.
      return k == kEndFontMetrics ? Outcome::kEnd : Outcome::kMore;
    }
    if (k == kComment) {
      pw_afm_line(in.file);
      continue;
    }
    if (k == kC) {
      // A C beyond the stated count is not stored, but its code token is still read so that the
      // scan stays aligned.
      if (font.charMetrics.size() >= static_cast<size_t>(stated)) {
        error = true;
        in.next();
        continue;
      }
      font.charMetrics.emplace_back();
      font.charMetrics.back().code = in.nextInt();
      continue;
    }
    // Every other field belongs to the entry a "C" began.
    if (font.charMetrics.empty() || error) {
      // Once error is set, later field keywords are ignored without reading their values, and
      // those values then fall here as non-keywords.
      error = true;
      continue;
    }
    PwCharMetric& m = font.charMetrics.back();
    switch (k) {
      case kWX:
        // Widths are read as integers, so "278.5" gives 278.
        m.advanceX = in.nextInt();
        break;
      case kW:
        m.advanceX = in.nextInt();
        m.advanceY = in.nextInt();
        break;
      case kN:
        m.name = in.nextText();
        break;
      case kB:
        for (float& v : m.bbox) v = static_cast<float>(in.nextInt());
        break;
      case kL: {
        PwLigature ligature;
        ligature.successor = in.nextText();
        ligature.ligature = in.nextText();
        m.ligatures.push_back(std::move(ligature));
        break;
      }
      // Any other keyword, such as KPX inside this section, sets error and makes the section fail
      // when it ends.
      default:
        error = true;
        break;
    }
  }
}

// Reads over a section up to one of its end keywords.
Outcome skipSection(AfmReader& in, int end, int alsoEnd) {
  in.next();  // the count, not kept
  // Everything in the section, numbers and names included, goes through keyword(); only the end
  // words are acted on.
  for (;;) {
    const int k = in.keyword();
    if (k == -2) return Outcome::kFailed;
    if (k == kEndFontMetrics) return Outcome::kEnd;
    if (k == end || k == alsoEnd) return Outcome::kMore;
  }
}

Outcome parseTrailer(AfmReader& in) {
  for (;;) {
    const int k = in.keyword();
    Outcome outcome = Outcome::kMore;
    if (k == -2) return Outcome::kFailed;
    if (k == kEndFontMetrics) return Outcome::kEnd;
    // Track kerning and kerning pairs may also be closed by EndKernData. Composites pass -3, which
    // keyword() never returns, so only EndComposites closes them. Other trailer keywords are
    // passed over.
    if (k == kStartTrackKern) outcome = skipSection(in, kEndTrackKern, kEndKernData);
    if (k == kStartKernPairs) outcome = skipSection(in, kEndKernPairs, kEndKernData);
    if (k == kStartComposites) outcome = skipSection(in, kEndComposites, -3);
    if (outcome != Outcome::kMore) return outcome;
  }
}

}  // namespace

// Leading commas and semicolons are skipped as separators. A token ends at white space, a colon or
// a semicolon. The colon is consumed, while any other terminator is pushed back. Returns false
// only if the file ends before a token starts.
bool pw_afm_token(FILE* file, std::string& token) {
  token.clear();
  int c = std::getc(file);
  while (c != EOF && (isSpace(c) || c == ',' || c == ';')) c = std::getc(file);
  if (c == EOF) return false;
  while (c != EOF && !isSpace(c) && c != ':' && c != ';') {
    if (token.size() < kTokenLimit) token += static_cast<char>(c);
    c = std::getc(file);
  }
  if (c != EOF && c != ':') std::ungetc(c, file);
  return true;
}

// Skips leading blanks and returns the rest of the line. The line break is pushed back for the
// next token read, and text past kTokenLimit is dropped.
std::string pw_afm_line(FILE* file) {
  int c = std::getc(file);
  while (c == ' ' || c == '\t') c = std::getc(file);
  std::string line;
  while (c != EOF && c != '\r' && c != '\n') {
    if (line.size() < kTokenLimit) line += static_cast<char>(c);
    c = std::getc(file);
  }
  if (c != EOF) std::ungetc(c, file);
  return line;
}

// Case matters: "ascender" gives -1, as does any token that is only a prefix of a keyword.
int pw_afm_keyword(const std::string& token) {
  const auto it = std::lower_bound(
      kKeywords.begin(), kKeywords.end(), token,
      [](const char* k, const std::string& t) { return std::strcmp(k, t.c_str()) < 0; });
  if (it == kKeywords.end() || token != *it) return -1;
  return static_cast<int>(it - kKeywords.begin());
}

// Returns 1 only when EndFontMetrics was reached. The font is reset first, so a failed parse can
// leave fields partly filled. A missing EncodingScheme is recorded as FontSpecific.
int pw_parse_afm(PwContext* ctx, FILE* file, PwFont* font) {
  pw_reset_font_metrics(ctx, font);
  font->kind = PW_FONT_TYPE1;
  AfmReader in{file, {}};
  Outcome outcome = parseHeader(in, *font);
  if (outcome == Outcome::kMore) outcome = parseCharMetrics(in, *font);
  if (outcome == Outcome::kMore) outcome = parseTrailer(in);
  if (outcome != Outcome::kEnd) return 0;
  if (font->encodingScheme.empty()) font->encodingScheme = "FontSpecific";
  return 1;
}

int pw_load_afm_font(PwContext* ctx, PwFont* font, const char* name, int encoding,
                     const char* path) {
  FILE* file = std::fopen(path, "r");
  if (!file) return 0;
  const int parsed = pw_parse_afm(ctx, file, font);
  std::fclose(file);
  if (!parsed) {
    reportWriterError(kPwState, "bad metrics file %s", path);
    return 0;
  }
  // Empty metrics and a name mismatch are only reported, and loading goes on.
  if (font->charMetrics.empty()) reportWriterError(kPwState, "no character metrics in %s", path);
  if (font->name != name) reportWriterError(kPwRange, "%s is %s", name, font->name.c_str());
  font->encoding = encoding;
  std::unordered_map<std::string, int> advances;
  // emplace keeps the first advance when a glyph name is repeated.
  for (const PwCharMetric& m : font->charMetrics) advances.emplace(m.name, m.advanceX);
  const auto space = advances.find("space");
  // Codes without a matching glyph get the space width, or 250 when the font has no space glyph.
  const int fallback = space == advances.end() ? 250 : space->second;
  // An encoding outside 0 to PW_ENCODING_SLOTS - 1, or a null slot, makes the widths come from
  // each entry's code instead; codes outside 0 to 255, such as -1, are skipped.
  const PwEncoding* slot =
      encoding >= 0 && encoding < PW_ENCODING_SLOTS ? pw_font_state(ctx).slots[encoding] : nullptr;
  font->widths.fill(fallback);
  if (slot) {
    for (int code = 0; code < 256; ++code) {
      // An empty glyph name, or a name the font lacks, leaves that code at the fallback width.
      const std::string& glyph = slot->glyphNames[static_cast<size_t>(code)];
      if (glyph.empty()) continue;
      if (auto it = advances.find(glyph); it != advances.end()) {
        font->widths[static_cast<size_t>(code)] = it->second;
      }
    }
  } else {
    for (const PwCharMetric& m : font->charMetrics) {
      if (m.code >= 0 && m.code <= 255) font->widths[static_cast<size_t>(m.code)] = m.advanceX;
    }
  }
  pw_compute_font_flags(ctx, font);
  return 1;
}

}  // namespace paxodor
