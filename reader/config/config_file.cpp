// The configuration file "lumorc": finding it, splitting its lines and running its
// commands.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "reader/config/reader_config.h"
#include "reader/config/text_fields.h"
#include "reader/file_helpers.h"
#include "reader/report_error.h"

namespace paxodor {

namespace {

// The file name looked for in the home folder and beside the program; an explicit name given to
// findAndReadConfigFile is used as it stands.
constexpr const char* kConfigFileName = "lumorc";

// Tokens are ByteString pointers that parseConfigLine allocates and deletes after the command has
// run, so parsers copy anything they keep.
ByteString* token(PtrList& tokens, int i) { return static_cast<ByteString*>(tokens.get(i)); }

// The six C white-space characters; quotes and # are ordinary characters here.
bool isConfigSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// "Bad 'word' config file command (file:line)", the message of the commands that have
// a parser of their own.
void reportBadCommand(const char* word, const ByteString& fileName, int lineNumber) {
  // The word is spliced into the format text itself, while the file name and line fill {0} and
  // {1}. With the word psLevel, the format reads Bad 'psLevel' config file command ({0:t}:{1:d}).
  std::string format = std::string("Bad '") + word + "' config file command ({0:t}:{1:d})";
  reportError(kErrConfig, -1, format.c_str(), fileName, lineNumber);
}

// Optional "-", then digits only; a lone "-" is 0. Values beyond 32 bits are refused.
bool parseIntegerText(const ByteString& text, int32_t& value) {
  std::string_view s(text.text(), static_cast<size_t>(text.length()));
  // An empty argument is refused, but "-" alone is not: once its sign is removed the loop has
  // nothing to read.
  if (s.empty()) return false;
  bool negative = s[0] == '-';
  if (negative) s.remove_prefix(1);
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    // Checking after each digit keeps v far from int64 overflow. The bound is INT32_MAX + 1 so
    // that "-2147483648" is accepted.
    if (v > static_cast<int64_t>(INT32_MAX) + 1) return false;
  }
  if (negative) v = -v;
  // Only a positive 2147483648 can pass the loop and still not fit, so it is refused here; value
  // is written only on success.
  if (v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// Optional "-", then digits and points in any order; the value is the decimal
// fraction up to a second point, 0 without digits.
bool parseRealText(const ByteString& text, double& value) {
  std::string_view s(text.text(), static_cast<size_t>(text.length()));
  if (s.empty()) return false;
  // The sign may stand only at index 0, so "--1" and "1-" are refused.
  for (size_t i = s[0] == '-' ? 1 : 0; i < s.size(); ++i) {
    if ((s[i] < '0' || s[i] > '9') && s[i] != '.') return false;
  }
  size_t firstPoint = s.find('.');
  size_t secondPoint =
      firstPoint == std::string_view::npos ? firstPoint : s.find('.', firstPoint + 1);
  // Without a second point, substr keeps the whole text; "1.2.3" becomes "1.2" and reads as 1.2.
  std::string_view number = s.substr(0, secondPoint);
  double v = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
  // from_chars accepts the leading minus. Texts without digits, such as "." or "-", fail there and
  // yield 0, but the setting is still written and the command counts as good.
  value = ec == std::errc() ? v : 0.0;
  return true;
}

// A leading sign and decimal digits, 0 without digits; never refused. Values beyond
// 32 bits are clamped.
int32_t paperNumber(const ByteString& text) {
  const char* p = text.text();
  bool negative = *p == '-';
  // A plus sign is skipped too, unlike in parseIntegerText; anything after the digits, as in
  // "12abc", is ignored.
  if (*p == '-' || *p == '+') ++p;
  int64_t v = 0;
  // Capping at 2^32 on each step prevents int64 overflow on long digit runs. For example,
  // "99999999999" reaches 4294967296, and the clamp below turns it into INT32_MAX.
  for (; *p >= '0' && *p <= '9'; ++p) v = std::min<int64_t>(v * 10 + (*p - '0'), INT64_C(1) << 32);
  if (negative) v = -v;
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The program's own folder + "/lumorc", or null when the program file is unknown.
ByteString* programConfigPath() {
  std::string exe(4096, '\0');
  // readlink writes no terminating NUL and reports only the bytes it stored, so a result that
  // fills the whole buffer may be cut off and is refused.
  ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size());
  if (n <= 0 || static_cast<size_t>(n) >= exe.size()) return nullptr;
  exe.resize(static_cast<size_t>(n));
  // directoryOfPath hands back a new ByteString; it is deleted here when empty, otherwise the
  // caller takes it over.
  ByteString* dir = directoryOfPath(exe.c_str());
  if (dir->length() == 0) {
    delete dir;
    return nullptr;
  }
  appendPathComponent(dir, kConfigFileName);
  return dir;
}

}  // namespace

// Only these exact words count; on any other word, flag keeps its previous value.
bool ReaderConfig::parseYesNoWord(const char* word, int32_t& flag) {
  if (std::strcmp(word, "yes") == 0) {
    flag = 1;
    return true;
  }
  if (std::strcmp(word, "no") == 0) {
    flag = 0;
    return true;
  }
  return false;
}

void ReaderConfig::findAndReadConfigFile(const char* configFileName) {
  // The lambda reports whether the file opened, not whether its lines were good, so a file full of
  // bad commands still ends the search.
  auto readIfOpens = [this](const ByteString& name) {
    if (name.length() == 0) return false;
    FILE* file = std::fopen(name.text(), "r");
    if (!file) return false;
    readConfigFile(name, file);
    std::fclose(file);
    return true;
  };
  // A given name that cannot be opened falls back to the usual places instead of stopping the
  // search.
  if (configFileName && *configFileName && readIfOpens(ByteString(configFileName))) return;
  std::unique_ptr<ByteString> home(homeDirectory());
  // The file name is appended in place to the home folder held by home.
  appendPathComponent(home.get(), kConfigFileName);
  if (readIfOpens(*home)) return;
  // Without a known program file this candidate is left out (never "/lumorc").
  std::unique_ptr<ByteString> beside(programConfigPath());
  if (beside) readIfOpens(*beside);
}

void ReaderConfig::readConfigFile(const ByteString& fileName, FILE* file) {
  readConfigFile(fileName, file, 0);
}

void ReaderConfig::readConfigFile(const ByteString& fileName, FILE* file, int depth) {
  char buffer[512];
  // Line numbers count the calls to readTextLine. depth is handed on so that include lines inside
  // this file nest one level deeper.
  int lineNumber = 0;
  while (readTextLine(buffer, 511, file)) parseConfigLine(buffer, fileName, ++lineNumber, depth);
}

void ReaderConfig::parseConfigLine(const char* line, const ByteString& fileName, int lineNumber) {
  // A line given directly counts as depth 0, the same as a line of a top-level file.
  parseConfigLine(line, fileName, lineNumber, 0);
}

// The command table, in the order in which the dispatcher tries the words. A command
// has either a parser of its own or a setting that a generic parser fills.
struct ConfigCommand {
  using Parser = void (ReaderConfig::*)(PtrList&, const ByteString&, int);
  // Each entry built by the helpers sets exactly one of parser, flag, integer, real or text. The
  // exception is include, which sets none and is caught by the dispatcher before run.
  const char* word;
  Parser parser = nullptr;
  const char* messageName = nullptr;  // generic parsers: the name in their messages
  int32_t ReaderConfig::*flag = nullptr;
  int32_t ReaderConfig::*integer = nullptr;
  double ReaderConfig::*real = nullptr;
  std::unique_ptr<ByteString> ReaderConfig::*text = nullptr;

  // The helpers fill the aggregate in field order and leave later members null. yesNo uses the
  // word as messageName unless a third argument is given, as for psEmbedType1Fonts, which reports
  // as psEmbedType1.
  static ConfigCommand own(const char* word, Parser parser) { return {word, parser}; }
  static ConfigCommand yesNo(const char* word, int32_t ReaderConfig::*flag,
                             const char* messageName = nullptr) {
    return {word, nullptr, messageName ? messageName : word, flag};
  }
  static ConfigCommand integerSetting(const char* word, int32_t ReaderConfig::*value) {
    return {word, nullptr, word, nullptr, value};
  }
  static ConfigCommand realSetting(const char* word, double ReaderConfig::*value) {
    return {word, nullptr, word, nullptr, nullptr, value};
  }
  static ConfigCommand textSetting(const char* word,
                                   std::unique_ptr<ByteString> ReaderConfig::*value) {
    return {word, nullptr, word, nullptr, nullptr, nullptr, value};
  }

  static const std::vector<ConfigCommand>& table() {
    using R = ReaderConfig;
    // Built once, on first use, as a function-local static shared by every ReaderConfig; the
    // dispatcher takes the first entry whose word matches.
    static const std::vector<ConfigCommand> commands = {
        own("include", nullptr),  // handled by the dispatcher itself
        own("nameToUnicode", &R::parseNameToUnicode),
        own("cidToUnicode", &R::parseCidToUnicode),
        own("unicodeToUnicode", &R::parseUnicodeToUnicode),
        own("unicodeMap", &R::parseUnicodeMap),
        own("cMapDir", &R::parseCMapDir),
        own("toUnicodeDir", &R::parseToUnicodeDir),
        own("fontFile", &R::parseFontFile),
        own("fontDir", &R::parseFontDir),
        own("fontFileCC", &R::parseFontFileCc),
        own("psFile", &R::parsePsFile),
        own("psPaperSize", &R::parsePsPaperSize),
        own("psImageableArea", &R::parsePsImageableArea),
        yesNo("psCrop", &R::psCrop),
        yesNo("psExpandSmaller", &R::psExpandSmaller),
        yesNo("psShrinkLarger", &R::psShrinkLarger),
        yesNo("psCenter", &R::psCenter),
        yesNo("psDuplex", &R::psDuplex),
        own("psLevel", &R::parsePsLevel),
        own("psResidentFont", &R::parsePsResidentFont),
        own("psResidentFont16", &R::parsePsResidentFont16),
        own("psResidentFontCC", &R::parsePsResidentFontCc),
        yesNo("psEmbedType1Fonts", &R::psEmbedType1Fonts, "psEmbedType1"),
        yesNo("psEmbedTrueTypeFonts", &R::psEmbedTrueTypeFonts, "psEmbedTrueType"),
        yesNo("psEmbedCIDPostScriptFonts", &R::psEmbedCIDPostScriptFonts, "psEmbedCIDPostScript"),
        yesNo("psEmbedCIDTrueTypeFonts", &R::psEmbedCIDTrueTypeFonts, "psEmbedCIDTrueType"),
        yesNo("psFontPassthrough", &R::psFontPassthrough),
        yesNo("psPreload", &R::psPreload),
        yesNo("psOPI", &R::psOPI),
        yesNo("psASCIIHex", &R::psASCIIHex),
        yesNo("psUncompressPreloadedImages", &R::psUncompressPreloadedImages),
        realSetting("psRasterResolution", &R::psRasterResolution),
        yesNo("psRasterMono", &R::psRasterMono),
        yesNo("psAlwaysRasterize", &R::psAlwaysRasterize),
        own("textEncoding", &R::parseTextEncoding),
        own("textEOL", &R::parseTextEol),
        yesNo("textPageBreaks", &R::textPageBreaks),
        yesNo("textKeepTinyChars", &R::textKeepTinyChars),
        own("initialZoom", &R::parseInitialZoom),
        yesNo("continuousView", &R::continuousView),
        yesNo("enableT1lib", &R::enableT1lib),
        yesNo("enableFreeType", &R::enableFreeType),
        yesNo("disableFreeTypeHinting", &R::disableFreeTypeHinting),
        yesNo("antialias", &R::antialias),
        yesNo("vectorAntialias", &R::vectorAntialias),
        yesNo("antialiasPrinting", &R::antialiasPrinting),
        yesNo("strokeAdjust", &R::strokeAdjust),
        own("screenType", &R::parseScreenType),
        integerSetting("screenSize", &R::screenSize),
        integerSetting("screenDotRadius", &R::screenDotRadius),
        realSetting("screenGamma", &R::screenGamma),
        realSetting("screenBlackThreshold", &R::screenBlackThreshold),
        realSetting("screenWhiteThreshold", &R::screenWhiteThreshold),
        realSetting("minLineWidth", &R::minLineWidth),
        yesNo("drawAnnotations", &R::drawAnnotations),
        yesNo("overprintPreview", &R::overprintPreview),
        textSetting("launchCommand", &R::launchCommand),
        textSetting("urlCommand", &R::urlCommand),
        textSetting("movieCommand", &R::movieCommand),
        yesNo("mapNumericCharNames", &R::mapNumericCharNames),
        yesNo("mapUnknownCharNames", &R::mapUnknownCharNames),
        own("bind", &R::parseBind),
        own("unbind", &R::parseUnbind),
        yesNo("printCommands", &R::printCommands),
        yesNo("errQuiet", &R::errQuiet),
    };
    return commands;
  }

  void run(ReaderConfig& config, PtrList& tokens, const ByteString& fileName,
           int lineNumber) const {
    // Own parsers get the raw tokens. The generic parsers get messageName and a reference to the
    // member that the entry's member pointer selects in this config.
    if (parser)
      (config.*parser)(tokens, fileName, lineNumber);
    else if (flag)
      config.parseYesNo(messageName, config.*flag, tokens, fileName, lineNumber);
    else if (integer)
      config.parseInteger(messageName, config.*integer, tokens, fileName, lineNumber);
    else if (real)
      config.parseReal(messageName, config.*real, tokens, fileName, lineNumber);
    else
      config.parseStringSetting(messageName, config.*text, tokens, fileName, lineNumber);
  }
};

void ReaderConfig::parseConfigLine(const char* line, const ByteString& fileName, int lineNumber,
                                   int depth) {
  PtrList tokens;
  for (const char* p = line;;) {
    while (*p && isConfigSpace(*p)) ++p;
    if (!*p) break;
    const char* start;
    const char* end;
    // Quotes have no escapes and no nesting: a token starts after either quote and ends at the
    // next quote of the same kind, so an apostrophe inside double quotes stays in the token.
    if (*p == '"' || *p == '\'') {
      // Up to the same quote, or to the end of the text (line end included).
      start = p + 1;
      const char* close = std::strchr(start, *p);
      end = close ? close : start + std::strlen(start);
    } else {
      start = p;
      for (end = p; *end && !isConfigSpace(*end); ++end) {
      }
    }
    // An empty pair of quotes gives an empty token.
    tokens.append(new ByteString(start, static_cast<int>(end - start)));
    // A token that reaches the end of the text ends the line. Otherwise p skips the stopping
    // character, which for a quoted token is the closing quote, so in "a"b the b directly after it
    // starts a new token.
    if (!*end) break;
    p = end + 1;
  }

  // A line whose first token begins with # is a comment; a # later in the line is an ordinary
  // token, and a blank line gives no tokens at all.
  if (tokens.length() > 0 && token(tokens, 0)->at(0) != '#') {
    const ByteString& word = *token(tokens, 0);
    const ConfigCommand* command = nullptr;
    for (const ConfigCommand& c : ConfigCommand::table()) {
      if (word.compareCString(c.word) == 0) {
        command = &c;
        break;
      }
    }
    // include is recognised by having no parser, and it goes to parseInclude because only that
    // call passes depth on.
    if (command && !command->parser && std::strcmp(command->word, "include") == 0) {
      parseInclude(tokens, fileName, lineNumber, depth);
    } else if (command) {
      command->run(*this, tokens, fileName, lineNumber);
    } else {
      // Unknown words are reported and not run; for some retired words a second message follows.
      reportError(kErrConfig, -1, "Unknown config file command '{0:t}' ({1:t}:{2:d})", word,
                  fileName, lineNumber);
      if (!word.compareCString("displayFontX") || !word.compareCString("displayNamedCIDFontX") ||
          !word.compareCString("displayCIDFontX")) {
        reportError(kErrConfig, -1, "Lumo no longer supports X fonts");
      } else if (!word.compareCString("t1libControl") || !word.compareCString("freetypeControl")) {
        reportError(kErrConfig, -1,
                    "The t1libControl and freetypeControl options have been replaced by the "
                    "enableT1lib, enableFreeType, and antialias options");
      } else if (!word.compareCString("fontpath") || !word.compareCString("fontmap")) {
        reportError(kErrConfig, -1, "The config file format has changed since Lumo 0.9x");
      }
    }
  }
  // Every token is freed here after any command has run, including for unknown commands and
  // comment lines.
  for (int i = 0; i < tokens.length(); ++i) delete token(tokens, i);
}

void ReaderConfig::parseInclude(PtrList& tokens, const ByteString& fileName, int lineNumber,
                                int depth) {
  if (tokens.length() != 2) {
    reportBadCommand("include", fileName, lineNumber);
    return;
  }
  const ByteString& included = *token(tokens, 1);
  // A file that includes itself, directly or through others, stops here.
  if (depth >= kMaxIncludeDepth) {
    reportError(kErrConfig, -1, "Config files nested too deeply: '{0:t}' ({1:t}:{2:d})", included,
                fileName, lineNumber);
    return;
  }
  // The name is used as written, not joined with the folder of fileName.
  FILE* file = openFileUtf8(included.text(), "r");
  if (!file) {
    reportError(kErrConfig, -1, "Couldn't find included config file: '{0:t}' ({1:t}:{2:d})",
                included, fileName, lineNumber);
    return;
  }
  // Lines of the included file report under its own name and line numbers and run at depth + 1.
  // Its commands take effect at this point, before the rest of the including file.
  readConfigFile(included, file, depth + 1);
  std::fclose(file);
}

void ReaderConfig::parseNameToUnicode(PtrList& tokens, const ByteString& fileName, int lineNumber) {
  if (tokens.length() != 2) {
    reportBadCommand("nameToUnicode", fileName, lineNumber);
    return;
  }
  const ByteString& mapFileName = *token(tokens, 1);
  FILE* file = openFileUtf8(mapFileName.text(), "r");
  if (!file) {
    reportError(kErrConfig, -1, "Couldn't open 'nameToUnicode' file '{0:t}'", mapFileName);
    return;
  }
  // Each line of the map file is read into this buffer; pieceNumber counts those reads and serves
  // as the line number in messages.
  char buffer[256];
  int pieceNumber = 0;
  while (readTextLine(buffer, sizeof buffer, file)) {
    ++pieceNumber;
    std::string_view fields[2];
    uint32_t unicode = 0;
    // A first field that is no hexadecimal number makes the piece a bad line too.
    if (splitFields(buffer, fields, 2) < 2 || !parseLeadingHex(fields[0], unicode)) {
      reportError(kErrConfig, -1, "Bad line in 'nameToUnicode' file ({0:t}:{1:d})", mapFileName,
                  pieceNumber);
      continue;
    }
    // The name is copied into a std::string because a string_view need not end in NUL, and add
    // takes a C string.
    std::string name(fields[1]);
    nameToUnicode->add(name.c_str(), static_cast<int32_t>(unicode));
  }
  std::fclose(file);
}

namespace {

// Replaces the entry of a key in a table of file names with copies of key and value.
void replaceEntry(StringHash& table, const ByteString& key, const ByteString& value) {
  // The old value is deleted before the new pair is added, so a later command for the same key
  // replaces the earlier one. With two cidToUnicode lines for one collection, the second file name
  // wins.
  if (void* old = table.remove(key)) delete static_cast<ByteString*>(old);
  table.add(ByteString::duplicate(key), ByteString::duplicate(value));
}

}  // namespace

void ReaderConfig::parseCidToUnicode(PtrList& tokens, const ByteString& fileName, int lineNumber) {
  if (tokens.length() != 3) return reportBadCommand("cidToUnicode", fileName, lineNumber);
  replaceEntry(*cidToUnicode, *token(tokens, 1), *token(tokens, 2));
}

void ReaderConfig::parseUnicodeToUnicode(PtrList& tokens, const ByteString& fileName,
                                         int lineNumber) {
  if (tokens.length() != 3) return reportBadCommand("unicodeToUnicode", fileName, lineNumber);
  replaceEntry(*unicodeToUnicode, *token(tokens, 1), *token(tokens, 2));
}

void ReaderConfig::parseUnicodeMap(PtrList& tokens, const ByteString& fileName, int lineNumber) {
  if (tokens.length() != 3) return reportBadCommand("unicodeMap", fileName, lineNumber);
  replaceEntry(*unicodeMap, *token(tokens, 1), *token(tokens, 2));
}

void ReaderConfig::parseCMapDir(PtrList& tokens, const ByteString& fileName, int lineNumber) {
  if (tokens.length() != 3) return reportBadCommand("cMapDir", fileName, lineNumber);
  // A collection name maps to a list of folders. On first use the list is made and keyed with a
  // copy of the name; each later line for that name appends another folder, in file order.
  auto* folders = static_cast<PtrList*>(cMapDir->find(*token(tokens, 1)));
  if (!folders) {
    folders = new PtrList();
    cMapDir->add(ByteString::duplicate(*token(tokens, 1)), folders);
  }
  folders->append(ByteString::duplicate(*token(tokens, 2)));
}

void ReaderConfig::parseToUnicodeDir(PtrList& tokens, const ByteString& fileName, int lineNumber) {
  if (tokens.length() != 2) return reportBadCommand("toUnicodeDir", fileName, lineNumber);
  // Each toUnicodeDir line adds one more folder in file order, and the earlier ones stay.
  toUnicodeDir->append(ByteString::duplicate(*token(tokens, 1)));
}

void ReaderConfig::parseFontFile(PtrList& tokens, const ByteString& fileName, int lineNumber) {
  if (tokens.length() != 3) return reportBadCommand("fontFile", fileName, lineNumber);
  // Both names are copied into the table; unlike cidToUnicode, no earlier entry for the name is
  // removed here.
  fontFile->add(ByteString::duplicate(*token(tokens, 1)), ByteString::duplicate(*token(tokens, 2)));
}

void ReaderConfig::parseFontDir(PtrList& tokens, const ByteString& fileName, int lineNumber) {
  if (tokens.length() != 2) return reportBadCommand("fontDir", fileName, lineNumber);
  fontDir->append(ByteString::duplicate(*token(tokens, 1)));
}

void ReaderConfig::parseFontFileCc(PtrList& tokens, const ByteString& fileName, int lineNumber) {
  if (tokens.length() != 3) return reportBadCommand("fontFileCC", fileName, lineNumber);
  fontFileCC->add(ByteString::duplicate(*token(tokens, 1)),
                  ByteString::duplicate(*token(tokens, 2)));
}

void ReaderConfig::parsePsFile(PtrList& tokens, const ByteString& fileName, int lineNumber) {
  if (tokens.length() != 2) return reportBadCommand("psFile", fileName, lineNumber);
  // reset frees any previous psFile, so the last such line wins.
  psFile.reset(ByteString::duplicate(*token(tokens, 1)));
}

// One argument names a paper size through setPaperSize; two arguments give width and then height
// as numbers.
void ReaderConfig::parsePsPaperSize(PtrList& tokens, const ByteString& fileName, int lineNumber) {
  if (tokens.length() == 2) {
    if (!setPaperSize(token(tokens, 1)->text()))
      reportBadCommand("psPaperSize", fileName, lineNumber);
  } else if (tokens.length() == 3) {
    int32_t width = paperNumber(*token(tokens, 1));
    int32_t height = paperNumber(*token(tokens, 2));
    psPaperSize = {width, height};
    // The two-number form also resets the imageable area to the whole page. So "psPaperSize 612
    // 792" gives {0, 0, 612, 792} and overrides any psImageableArea line that came before it.
    psImageableArea = {0, 0, width, height};
  } else {
    reportBadCommand("psPaperSize", fileName, lineNumber);
  }
}

void ReaderConfig::parsePsImageableArea(PtrList& tokens, const ByteString& fileName,
                                        int lineNumber) {
  if (tokens.length() != 5) return reportBadCommand("psImageableArea", fileName, lineNumber);
  // The four numbers fill indexes 0 to 3 in the order written. paperNumber never fails, so a word
  // such as abc becomes 0 without any message.
  for (int i = 0; i < 4; ++i) psImageableArea[i] = paperNumber(*token(tokens, i + 1));
}

namespace {

// Sets value to the number of the word that the line's one argument names; false when
// the line has another count or the word is not listed.
bool parseWord(PtrList& tokens, std::initializer_list<std::pair<const char*, int32_t>> words,
               int32_t& value) {
  // value is left untouched unless a listed word matches, so a bad line keeps the earlier setting.
  if (tokens.length() != 2) return false;
  for (auto [word, number] : words) {
    if (token(tokens, 1)->compareCString(word) == 0) {
      value = number;
      return true;
    }
  }
  return false;
}

}  // namespace

void ReaderConfig::parsePsLevel(PtrList& tokens, const ByteString& fileName, int lineNumber) {
  if (!parseWord(tokens,
                 {{"level1", 0},
                  {"level1sep", 1},
                  {"level2", 2},
                  {"level2sep", 3},
                  {"level3", 4},
                  {"level3Sep", 5}},
                 psLevel))
    reportBadCommand("psLevel", fileName, lineNumber);
}

void ReaderConfig::parseTextEol(PtrList& tokens, const ByteString& fileName, int lineNumber) {
  if (!parseWord(tokens, {{"unix", 0}, {"dos", 1}, {"mac", 2}}, textEOL))
    reportBadCommand("textEOL", fileName, lineNumber);
}

void ReaderConfig::parseScreenType(PtrList& tokens, const ByteString& fileName, int lineNumber) {
  // screenType numbers start at 1, while psLevel and textEOL start at 0.
  if (!parseWord(tokens, {{"dispersed", 1}, {"clustered", 2}, {"stochasticClustered", 3}},
                 screenType))
    reportBadCommand("screenType", fileName, lineNumber);
}

void ReaderConfig::parsePsResidentFont(PtrList& tokens, const ByteString& fileName,
                                       int lineNumber) {
  if (tokens.length() != 3) return reportBadCommand("psResidentFont", fileName, lineNumber);
  psResidentFont->add(ByteString::duplicate(*token(tokens, 1)),
                      ByteString::duplicate(*token(tokens, 2)));
}

namespace {

void addResidentCidFont(PtrList& list, const char* word, PtrList& tokens,
                        const ByteString& fileName, int lineNumber) {
  // The line takes a font name, H or V, and two more names, which are copied in that order into
  // the new entry. Any other count, or a mode other than H or V, adds nothing.
  if (tokens.length() != 5) return reportBadCommand(word, fileName, lineNumber);
  int32_t wMode;
  if (token(tokens, 2)->compareCString("H") == 0) {
    wMode = 0;
  } else if (token(tokens, 2)->compareCString("V") == 0) {
    wMode = 1;
  } else {
    // The word is spliced into the format text as in reportBadCommand, while file and line fill
    // the placeholders.
    std::string format = std::string("Bad wMode in ") + word + " config file command ({0:t}:{1:d})";
    reportError(kErrConfig, -1, format.c_str(), fileName, lineNumber);
    return;
  }
  list.append(new ResidentCidFontParam(ByteString::duplicate(*token(tokens, 1)), wMode,
                                       ByteString::duplicate(*token(tokens, 3)),
                                       ByteString::duplicate(*token(tokens, 4))));
}

}  // namespace

void ReaderConfig::parsePsResidentFont16(PtrList& tokens, const ByteString& fileName,
                                         int lineNumber) {
  // psResidentFont16 and psResidentFontCC share one parser and differ only in the list they fill
  // and the word used in messages.
  addResidentCidFont(*psResidentFont16, "psResidentFont16", tokens, fileName, lineNumber);
}

void ReaderConfig::parsePsResidentFontCc(PtrList& tokens, const ByteString& fileName,
                                         int lineNumber) {
  addResidentCidFont(*psResidentFontCC, "psResidentFontCC", tokens, fileName, lineNumber);
}

void ReaderConfig::parseTextEncoding(PtrList& tokens, const ByteString& fileName, int lineNumber) {
  if (tokens.length() != 2) return reportBadCommand("textEncoding", fileName, lineNumber);
  // reset frees the earlier text, so the last textEncoding line wins; the name is stored as
  // written, unchecked.
  textEncoding.reset(ByteString::duplicate(*token(tokens, 1)));
}

void ReaderConfig::parseInitialZoom(PtrList& tokens, const ByteString& fileName, int lineNumber) {
  if (tokens.length() != 2) return reportBadCommand("initialZoom", fileName, lineNumber);
  // The zoom is kept as unchecked text, so whatever reads it must cope with any word.
  initialZoom.reset(ByteString::duplicate(*token(tokens, 1)));
}

namespace {

void reportGenericBad(const char* messageName, const ByteString& fileName, int lineNumber) {
  // Unlike reportBadCommand, the name goes in as the {0:s} argument, so the format text stays
  // fixed.
  reportError(kErrConfig, -1, "Bad '{0:s}' config file command ({1:t}:{2:d})", messageName,
              fileName, lineNumber);
}

}  // namespace

void ReaderConfig::parseYesNo(const char* messageName, int32_t& flag, PtrList& tokens,
                              const ByteString& fileName, int lineNumber) {
  // A wrong argument count or word leaves flag unchanged, since parseYesNoWord writes only on yes
  // or no.
  if (tokens.length() != 2 || !parseYesNoWord(token(tokens, 1)->text(), flag))
    reportGenericBad(messageName, fileName, lineNumber);
}

void ReaderConfig::parseInteger(const char* messageName, int32_t& value, PtrList& tokens,
                                const ByteString& fileName, int lineNumber) {
  // parseIntegerText writes value only when it accepts the text, so a refused line keeps the old
  // setting.
  if (tokens.length() != 2 || !parseIntegerText(*token(tokens, 1), value))
    reportGenericBad(messageName, fileName, lineNumber);
}

void ReaderConfig::parseReal(const char* messageName, double& value, PtrList& tokens,
                             const ByteString& fileName, int lineNumber) {
  // parseRealText refuses only foreign characters. Any text it passes is written, as 0 when it
  // holds no digits.
  if (tokens.length() != 2 || !parseRealText(*token(tokens, 1), value))
    reportGenericBad(messageName, fileName, lineNumber);
}

void ReaderConfig::parseStringSetting(const char* messageName, std::unique_ptr<ByteString>& value,
                                      PtrList& tokens, const ByteString& fileName, int lineNumber) {
  if (tokens.length() != 2) return reportGenericBad(messageName, fileName, lineNumber);
  // A quoted argument keeps its spaces, so a whole command line in quotes becomes one setting;
  // reset frees the previous one.
  value.reset(ByteString::duplicate(*token(tokens, 1)));
}

}  // namespace paxodor
