/*
 * Tests ReaderConfig's config-file reader by building a fresh config from text for each case and
 * checking the settings, key bindings and message formats it leaves behind. The fixture's
 * temporary folder holds any file that an include or nameToUnicode line names. Each ReportLog is
 * created just before its read and collects the format strings of the reported messages, so tests
 * compare formats rather than filled-in text. The cases cover how lines are split into tokens, how
 * each command parses, bad and obsolete commands, lines read in 510-byte pieces, nested includes
 * with their depth bound, and nameToUnicode files.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "reader/config/reader_config.h"
#include "reader/config/testing/config_test_support.h"
#include "reader/config/viewer_key_binding.h"

namespace paxodor {
namespace {

using namespace paxodor::testing;

// Each test gets its own isolated home and temporary folder. file() writes into that same folder
// and returns the path that include and nameToUnicode lines then name.
class ConfigFileTest : public ::testing::Test {
 protected:
  std::unique_ptr<ReaderConfig> config(const std::string& text) {
    return configFromText(dir_, text);
  }
  std::string file(const std::string& name, const std::string& text) {
    return dir_.write(name, text);
  }
  IsolatedHome home_;
  TempDir dir_;
};

// A null string becomes "(null)", so a setting that was never set compares as text instead of
// being dereferenced.
std::string textOf(const ByteString* s) {
  return s ? std::string(s->text(), s->length()) : "(null)";
}

// Joins the entries with '|', so an empty list gives "" and two empty tokens give "|".
std::string listOf(const PtrList& list) {
  std::string out;
  for (int i = 0; i < list.length(); ++i)
    out += (i ? "|" : "") + textOf(static_cast<ByteString*>(list.get(i)));
  return out;
}

// The binding list must not be empty, since the index is length minus one.
const ViewerKeyBinding& lastBinding(const ReaderConfig& c) {
  return *static_cast<ViewerKeyBinding*>(c.keyBindings->get(c.keyBindings->length() - 1));
}

// "bind" keeps every token after the context, so it shows how a line was split.
TEST_F(ConfigFileTest, SplittingLines) {
  // Each pair is a line and its expected tokens. A quote starts a token only at the token's start,
  // and a closing quote ends it ("ab"cd gives ab|cd). An unclosed quote runs on through the
  // newline. A '#' inside a line is kept. Tab, vertical tab, form feed and CR separate tokens, but
  // byte 0xA0 does not. A last line with no newline is still read.
  const std::pair<std::string, std::string> cases[] = {
      {"bind x any a b\n", "a|b"},
      {"bind x any \"a b\"  c\n", "a b|c"},
      {"bind x any 'it\"s' d\n", "it\"s|d"},
      {"bind x any \"ab\"cd\n", "ab|cd"},
      {"bind x any \"\" ''\n", "|"},
      {"bind x any \"open\n", "open\n"},
      {"bind x any a#b #c\n", "a#b|#c"},
      {"bind\tx\vany\fa\r\n", "a"},
      {"bind x any a\xA0"
       "b\n",
       "a\xA0"
       "b"},
      {"bind x any a\"b\" c\n", "a\"b\"|c"},
      {"  bind x any last", "last"},
  };
  for (const auto& [line, tokens] : cases) {
    auto c = config(line);
    // Every case must bring the list to exactly 54 entries before lastBinding reads the final one.
    ASSERT_EQ(c->keyBindings->length(), 54) << line;
    EXPECT_EQ(listOf(*lastBinding(*c).cmds), tokens) << line;
  }
}

TEST_F(ConfigFileTest, CommentsAndBlankLinesDoNothing) {
  ReportLog log;
  // The quoted "#" line is skipped like the others, so a first token that starts with '#' marks a
  // comment even when it is quoted; psCrop keeps its value of 1.
  auto c = config("# psCrop no\n   \n\n#\t\n\"#\" psCrop no\n#psCrop no\n");
  EXPECT_EQ(c->psCrop, 1);
  EXPECT_TRUE(log.formats.empty());
}

// value turns a config into text so that every kind of setting can be compared with one string in
// expected.
struct CommandCase {
  const char* line;
  std::function<std::string(const ReaderConfig&)> value;
  const char* expected;
};

// Uses %g formatting, so 3.0 prints as "3", 150.5 as "150.5" and -0.25 as "-0.25".
std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// Looks up key and shows the ByteString stored there, or "(null)" when the key is absent.
std::string hashText(const StringHash& table, const char* key) {
  return textOf(static_cast<ByteString*>(table.findCString(key)));
}

TEST_F(ConfigFileTest, EachCommandSetsItsSetting) {
  // flag, real and text turn a pointer-to-member into a getter that formats that field as text.
  auto flag = [](int32_t ReaderConfig::*member) {
    return [member](const ReaderConfig& c) { return std::to_string(c.*member); };
  };
  auto real = [](double ReaderConfig::*member) {
    return [member](const ReaderConfig& c) { return number(c.*member); };
  };
  auto text = [](std::unique_ptr<ByteString> ReaderConfig::*member) {
    return [member](const ReaderConfig& c) { return textOf((c.*member).get()); };
  };
  // Lists the paper size and then the imageable area, each number followed by a space.
  auto paper = [](const ReaderConfig& c) {
    std::string out;
    for (int32_t v : c.psPaperSize) out += std::to_string(v) + " ";
    for (int32_t v : c.psImageableArea) out += std::to_string(v) + " ";
    return out;
  };
  using R = ReaderConfig;
  // Repeating cidToUnicode, unicodeToUnicode or unicodeMap replaces the value and leaves 1 entry.
  // Repeated fontFile leaves 2 entries, but lookup finds the later one. Directory lists keep
  // duplicates. A paper size resets the imageable area to the full page. Non-numeric paper sizes
  // read as 0, and 9999999999 clamps to 2147483647. psLevel names are case-sensitive ("level3Sep"
  // is accepted, "level3sep" is not). A number that stops early, such as 1.5.7 or "-", reads only
  // its leading part.
  const CommandCase cases[] = {
      {"cidToUnicode Adobe-GB1 a\ncidToUnicode Adobe-GB1 b",
       [](const R& c) {
         return hashText(*c.cidToUnicode, "Adobe-GB1") +
                std::to_string(c.cidToUnicode->entryCount());
       },
       "b1"},
      {"unicodeToUnicode Font a\nunicodeToUnicode Font b",
       [](const R& c) {
         return hashText(*c.unicodeToUnicode, "Font") +
                std::to_string(c.unicodeToUnicode->entryCount());
       },
       "b1"},
      {"unicodeMap KOI8-R a\nunicodeMap KOI8-R b",
       [](const R& c) {
         return hashText(*c.unicodeMap, "KOI8-R") + std::to_string(c.unicodeMap->entryCount());
       },
       "b1"},
      {"cMapDir Adobe-GB1 /one\ncMapDir Adobe-CNS1 /x\ncMapDir Adobe-GB1 '/t w o'",
       [](const R& c) {
         return listOf(*static_cast<PtrList*>(c.cMapDir->findCString("Adobe-GB1")));
       },
       "/one|/t w o"},
      {"toUnicodeDir /a\ntoUnicodeDir /b\ntoUnicodeDir /a",
       [](const R& c) { return listOf(*c.toUnicodeDir); }, "/a|/b|/a"},
      {"fontFile Courier /first\nfontFile Courier /second",
       [](const R& c) {
         return hashText(*c.fontFile, "Courier") + std::to_string(c.fontFile->entryCount());
       },
       "/second2"},
      {"fontDir /a\nfontDir /b", [](const R& c) { return listOf(*c.fontDir); }, "/a|/b"},
      {"fontFileCC Adobe-Japan1 /f\nfontFileCC Adobe-Japan1 /g",
       [](const R& c) { return std::to_string(c.fontFileCC->entryCount()); }, "2"},
      {"psFile a\npsFile out.ps", text(&R::psFile), "out.ps"},
      {"psPaperSize A3", paper, "842 1190 0 0 842 1190 "},
      {"psPaperSize 600 800", paper, "600 800 0 0 600 800 "},
      {"psPaperSize ab cd", paper, "0 0 0 0 0 0 "},
      {"psPaperSize 9999999999 -12x", paper, "2147483647 -12 0 0 2147483647 -12 "},
      {"psImageableArea 1 2 +3 -4", paper, "612 792 1 2 3 -4 "},
      {"psImageableArea 1 2 3 4\npsPaperSize letter", paper, "612 792 0 0 612 792 "},
      {"psCrop no", flag(&R::psCrop), "0"},
      {"psExpandSmaller yes", flag(&R::psExpandSmaller), "1"},
      {"psLevel level1sep", flag(&R::psLevel), "1"},
      {"psLevel level3Sep", flag(&R::psLevel), "5"},
      {"psResidentFont Arial ArialMT\npsResidentFont Arial Other",
       [](const R& c) { return std::to_string(c.psResidentFont->entryCount()); }, "2"},
      {"psEmbedType1Fonts no", flag(&R::psEmbedType1Fonts), "0"},
      {"psEmbedCIDTrueTypeFonts no", flag(&R::psEmbedCIDTrueTypeFonts), "0"},
      {"psRasterResolution 150.5", real(&R::psRasterResolution), "150.5"},
      {"textEncoding UTF-8", text(&R::textEncoding), "UTF-8"},
      {"textEOL unix", flag(&R::textEOL), "0"},
      {"textEOL mac", flag(&R::textEOL), "2"},
      {"initialZoom fitwidth", text(&R::initialZoom), "fitwidth"},
      {"screenType stochasticClustered", flag(&R::screenType), "3"},
      {"screenSize -", flag(&R::screenSize), "0"},
      {"screenSize -17", flag(&R::screenSize), "-17"},
      {"screenDotRadius 2147483647", flag(&R::screenDotRadius), "2147483647"},
      {"screenGamma 1.5.7", real(&R::screenGamma), "1.5"},
      {"screenGamma .", real(&R::screenGamma), "0"},
      {"screenGamma -.25", real(&R::screenGamma), "-0.25"},
      {"minLineWidth 3.", real(&R::minLineWidth), "3"},
      {"launchCommand 'xdg-open x'", text(&R::launchCommand), "xdg-open x"},
      {"urlCommand u\nurlCommand v", text(&R::urlCommand), "v"},
      {"mapUnknownCharNames yes", flag(&R::mapUnknownCharNames), "1"},
      {"printCommands yes\nerrQuiet yes",
       [](const R& c) { return std::to_string(c.printCommands + c.errQuiet); }, "2"},
  };
  // Each line gets a fresh config and log and must produce no message at all.
  for (const CommandCase& k : cases) {
    ReportLog log;
    auto c = config(std::string(k.line) + "\n");
    EXPECT_EQ(k.value(*c), k.expected) << k.line;
    EXPECT_TRUE(log.formats.empty()) << k.line;
  }

  // The third word sets wMode: V gives 1 and H gives 0.
  auto resident = config(
      "psResidentFont16 Mincho V Ryumin-Light Identity-V\npsResidentFontCC Adobe-GB1 H STSong "
      "UniGB-UCS2-H\n");
  ASSERT_EQ(resident->psResidentFont16->length(), 1);
  auto* p = static_cast<ResidentCidFontParam*>(resident->psResidentFont16->get(0));
  EXPECT_EQ(textOf(p->name) + " " + std::to_string(p->wMode) + " " + textOf(p->psFontName) + " " +
                textOf(p->encodingName),
            "Mincho 1 Ryumin-Light Identity-V");
  p = static_cast<ResidentCidFontParam*>(resident->psResidentFontCC->get(0));
  EXPECT_EQ(p->wMode, 0);
}

struct BadLineCase {
  const char* line;
  const char* message;
};

TEST_F(ConfigFileTest, BadLinesAreReportedAndChangeNothing) {
  // In this format the command word is the first argument, while the specific formats below take
  // only the file name and line number.
  const char* generic = "Bad '{0:s}' config file command ({1:t}:{2:d})";
  // A trailing "# comment" counts as an extra token, so the line is bad. screenSize rejects a
  // leading '+', trailing letters and any value past 2147483647, and screenGamma rejects
  // exponents. Command words are case-sensitive, and a byte-order mark makes the first word
  // unknown.
  const BadLineCase cases[] = {
      {"psCrop Yes", generic},
      {"psCrop no # comment", generic},
      {"psCrop", generic},
      {"screenSize +5", generic},
      {"screenSize 5x", generic},
      {"screenSize ''", generic},
      {"screenSize 2147483648", generic},
      {"screenGamma 1e3", generic},
      {"launchCommand a b", generic},
      {"psEmbedTrueTypeFonts maybe", generic},
      {"include", "Bad 'include' config file command ({0:t}:{1:d})"},
      {"nameToUnicode a b", "Bad 'nameToUnicode' config file command ({0:t}:{1:d})"},
      {"cidToUnicode a", "Bad 'cidToUnicode' config file command ({0:t}:{1:d})"},
      {"unicodeToUnicode a b c", "Bad 'unicodeToUnicode' config file command ({0:t}:{1:d})"},
      {"unicodeMap a", "Bad 'unicodeMap' config file command ({0:t}:{1:d})"},
      {"cMapDir a", "Bad 'cMapDir' config file command ({0:t}:{1:d})"},
      {"toUnicodeDir", "Bad 'toUnicodeDir' config file command ({0:t}:{1:d})"},
      {"fontFile a", "Bad 'fontFile' config file command ({0:t}:{1:d})"},
      {"fontDir a b", "Bad 'fontDir' config file command ({0:t}:{1:d})"},
      {"fontFileCC a", "Bad 'fontFileCC' config file command ({0:t}:{1:d})"},
      {"psFile", "Bad 'psFile' config file command ({0:t}:{1:d})"},
      {"psPaperSize a4", "Bad 'psPaperSize' config file command ({0:t}:{1:d})"},
      {"psPaperSize 1 2 3", "Bad 'psPaperSize' config file command ({0:t}:{1:d})"},
      {"psImageableArea 1 2 3", "Bad 'psImageableArea' config file command ({0:t}:{1:d})"},
      {"psLevel level3sep", "Bad 'psLevel' config file command ({0:t}:{1:d})"},
      {"psResidentFont a", "Bad 'psResidentFont' config file command ({0:t}:{1:d})"},
      {"psResidentFont16 a H b", "Bad 'psResidentFont16' config file command ({0:t}:{1:d})"},
      {"psResidentFont16 a h b c",
       "Bad wMode in psResidentFont16 config file command ({0:t}:{1:d})"},
      {"psResidentFontCC a X b c",
       "Bad wMode in psResidentFontCC config file command ({0:t}:{1:d})"},
      {"textEncoding", "Bad 'textEncoding' config file command ({0:t}:{1:d})"},
      {"textEOL DOS", "Bad 'textEOL' config file command ({0:t}:{1:d})"},
      {"initialZoom a b", "Bad 'initialZoom' config file command ({0:t}:{1:d})"},
      {"screenType none", "Bad 'screenType' config file command ({0:t}:{1:d})"},
      {"PsCrop no", "Unknown config file command '{0:t}' ({1:t}:{2:d})"},
      {"\xEF\xBB\xBFpsCrop no", "Unknown config file command '{0:t}' ({1:t}:{2:d})"},
  };
  IsolatedHome home;
  // Built directly rather than from text, it supplies the paper size and imageable area that a bad
  // line must leave untouched.
  ReaderConfig defaults(nullptr);
  // Every bad line must give exactly one message and leave all the checked settings at their
  // defaults.
  for (const BadLineCase& k : cases) {
    ReportLog log;
    auto c = config(std::string(k.line) + "\n");
    EXPECT_EQ(log.formats, std::vector<std::string>{k.message}) << k.line;
    EXPECT_EQ(c->psCrop, 1) << k.line;
    EXPECT_EQ(c->screenSize, -1) << k.line;
    EXPECT_EQ(c->screenGamma, 1.0) << k.line;
    EXPECT_EQ(c->psLevel, 2) << k.line;
    EXPECT_EQ(c->textEOL, 1) << k.line;
    EXPECT_EQ(c->screenType, 0) << k.line;
    EXPECT_EQ(c->psPaperSize, defaults.psPaperSize) << k.line;
    EXPECT_EQ(c->psImageableArea, defaults.psImageableArea) << k.line;
    // The summed lengths must stay 0, so no list gained an entry from a rejected line.
    EXPECT_EQ(c->psResidentFont16->length() + c->psResidentFontCC->length() + c->fontDir->length() +
                  c->toUnicodeDir->length(),
              0)
        << k.line;
    EXPECT_EQ(c->launchCommand, nullptr) << k.line;
  }
}

TEST_F(ConfigFileTest, ObsoleteWordsGetASecondMessage) {
  const char* unknown = "Unknown config file command '{0:t}' ({1:t}:{2:d})";
  const std::pair<const char*, const char*> cases[] = {
      {"displayFontX a b", "Lumo no longer supports X fonts"},
      {"displayNamedCIDFontX a b", "Lumo no longer supports X fonts"},
      {"displayCIDFontX a b", "Lumo no longer supports X fonts"},
      {"t1libControl low",
       "The t1libControl and freetypeControl options have been replaced by the enableT1lib, "
       "enableFreeType, and antialias options"},
      {"freetypeControl low",
       "The t1libControl and freetypeControl options have been replaced by the enableT1lib, "
       "enableFreeType, and antialias options"},
      {"fontpath /x", "The config file format has changed since Lumo 0.9x"},
      {"fontmap a b", "The config file format has changed since Lumo 0.9x"},
  };
  // After an unknown-command message, each obsolete word adds a second message of its own.
  for (auto [line, second] : cases) {
    ReportLog log;
    config(std::string(line) + "\n");
    EXPECT_EQ(log.formats, (std::vector<std::string>{unknown, second})) << line;
  }
}

TEST_F(ConfigFileTest, LongLinesAreReadInPiecesOf510Bytes) {
  // 600 bytes with the line end: "fontDir " and 502 letters, then 90 bytes.
  std::string first = "fontDir " + std::string(502, 'a');
  std::string second = " fontDir " + std::string(80, 'b');
  // The first piece is "fontDir " plus 502 letters, which makes 510 bytes. The rest, 89 bytes plus
  // the newline, is read as a separate line, which adds its own fontDir entry without any message.
  ASSERT_EQ(first.size() + second.size() + 1, 600u);
  ReportLog log;
  auto c = config(first + second + "\n");
  EXPECT_EQ(listOf(*c->fontDir), std::string(502, 'a') + "|" + std::string(80, 'b'));
  EXPECT_TRUE(log.formats.empty());
  // A command cut in two is two bad lines.
  ReportLog cut;
  // "initialZoom " plus 498 spaces fills the first 510-byte piece. That piece holds no argument,
  // so it is a bad line, and "zz" then starts an unknown command.
  auto d = config("initialZoom " + std::string(498, ' ') + "zz\n");
  EXPECT_EQ(cut.formats,
            (std::vector<std::string>{"Bad 'initialZoom' config file command ({0:t}:{1:d})",
                                      "Unknown config file command '{0:t}' ({1:t}:{2:d})"}));
  // Both halves fail, so initialZoom keeps its default of "125".
  EXPECT_STREQ(d->initialZoom->text(), "125");
}

TEST_F(ConfigFileTest, IncludeReadsFilesInPlace) {
  std::string inner = file("inner", "fontDir inner\npsCrop bogus\n");
  std::string middle =
      file("middle", "fontDir middle-before\ninclude " + inner + "\nfontDir middle-after\n");
  ReportLog log;
  // Appending "-missing" to an existing file's path names a file in a real folder that does not
  // exist.
  auto c = config("fontDir top\ninclude " + middle + "\ninclude " + file("x", "") +
                  "-missing\nfontDir last\n");
  // Included entries land exactly where their include line stands, at every nesting level. The bad
  // psCrop line and the missing file do not stop the reading that follows them.
  EXPECT_EQ(listOf(*c->fontDir), "top|middle-before|inner|middle-after|last");
  EXPECT_EQ(log.formats, (std::vector<std::string>{
                             "Bad '{0:s}' config file command ({1:t}:{2:d})",
                             "Couldn't find included config file: '{0:t}' ({1:t}:{2:d})"}));
}

TEST_F(ConfigFileTest, SelfIncludeStopsAtTheDepthBound) {
  // The path is taken first so that the file's text can name the file itself.
  std::string self = dir_.file("self");
  file("self", "fontDir x\ninclude " + self + "\nfontDir after\n");
  ReportLog log;
  auto c = config("include " + self + "\nfontDir last\n");
  const int files = ReaderConfig::kMaxIncludeDepth;  // the top file includes the first
  // Each self read adds "x" and "after", and the top file adds "last". With a bound of 3, for
  // example, this gives 2*3+1 = 7 entries.
  EXPECT_EQ(c->fontDir->length(), 2 * files + 1);
  EXPECT_STREQ(static_cast<ByteString*>(c->fontDir->get(c->fontDir->length() - 1))->text(), "last");
  // Only the innermost, refused include reports a message, and its file's "fontDir after" is still
  // read.
  EXPECT_EQ(log.formats,
            std::vector<std::string>{"Config files nested too deeply: '{0:t}' ({1:t}:{2:d})"});
}

TEST_F(ConfigFileTest, NameToUnicodeFiles) {
  std::string names = file(
      "names", "20ac Euro extra\nF8FF\n0x0041 Alpha\n00e9\teacute\r\nq myglyph\nfffffffff big\n");
  ReportLog log;
  // The names file is read line by line, and an absent second file gives an open message instead
  // of stopping the read.
  auto c = config("nameToUnicode " + names + "\nnameToUnicode " + dir_.file("absent") + "\n");
  EXPECT_EQ(c->glyphNameToUnicode("Euro"), 0x20ACu);
  EXPECT_EQ(c->glyphNameToUnicode("Alpha"), 0x41u);
  EXPECT_EQ(c->glyphNameToUnicode("eacute"), 0xE9u);
  EXPECT_EQ(c->glyphNameToUnicode("myglyph"), 0u);
  EXPECT_EQ(c->glyphNameToUnicode("big"), 0u);
  EXPECT_EQ(c->glyphNameToUnicode("euro"), 0x20ACu);  // the table's own entries stay
  const std::string bad = "Bad line in 'nameToUnicode' file ({0:t}:{1:d})";
  // Three of the six file lines are reported with the same bad-line format, and each line is
  // followed by the next rather than ending the file.
  EXPECT_EQ(log.formats, (std::vector<std::string>{bad, bad, bad,
                                                   "Couldn't open 'nameToUnicode' file '{0:t}'"}));
}

}  // namespace
}  // namespace paxodor
