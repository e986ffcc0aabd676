/*
 * Checks two things: how installed-font names and file values become SystemFontList entries, and
 * how ReaderConfig::locateBaseFonts fills the fontFile table from a given folder, a fonts folder
 * and fallback folders. Files are made in temporary folders, and reports are caught by ReportLog.
 * The cases expect that a trailing " Italic" and then " Bold" set the style flags, that "
 * (TrueType)" is dropped, and that spaces and punctuation are removed from the name.
 */
#include "reader/config/system_font_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "reader/config/reader_config.h"
#include "reader/config/testing/config_test_support.h"

namespace paxodor {
namespace {

using namespace paxodor::testing;

// One line per entry, in the form "name bBOLD iITALIC kKIND #INDEX path", so that a whole entry
// can be compared as one string.
std::string describe(const SystemFontEntry& e) {
  return std::string(e.name->text()) + " b" + std::to_string(e.bold) + " i" +
         std::to_string(e.italic) + " k" + std::to_string(e.kind) + " #" +
         std::to_string(e.fontIndex) + " " + e.path->text();
}

TEST(SystemFontListTest, NamesOfEntries) {
  // The suffixes count only after some name: " Bold" alone stays "Bold". "Italic" before "Bold" is
  // kept in the name, and a lowercase "bold" is no suffix.
  const std::pair<const char*, const char*> cases[] = {
      {"Sample Bold Italic (TrueType)", "Sample b1 i1 k2 #0 /f/x.ttf"},
      {"Sample Italic Bold", "SampleItalic b1 i0 k2 #0 /f/x.ttf"},
      {"Sample Regular", "Sample b0 i0 k2 #0 /f/x.ttf"},
      {"Sample Bold Regular", "SampleBold b0 i0 k2 #0 /f/x.ttf"},
      {" Bold", "Bold b0 i0 k2 #0 /f/x.ttf"},
      {" Italic", "Italic b0 i0 k2 #0 /f/x.ttf"},
      {" Regular", "Regular b0 i0 k2 #0 /f/x.ttf"},
      {" (TrueType)", "(TrueType) b0 i0 k2 #0 /f/x.ttf"},
      {"A-B, C bold", "ABCbold b0 i0 k2 #0 /f/x.ttf"},
      {"", " b0 i0 k2 #0 /f/x.ttf"},
  };
  for (auto [name, expected] : cases) {
    // makeFontEntry hands over the entry, so the unique_ptr deletes it.
    std::unique_ptr<SystemFontEntry> e(SystemFontList::makeFontEntry(name, 0, "/f/x.ttf"));
    EXPECT_EQ(describe(*e), expected) << name;
  }
}

TEST(SystemFontListTest, ValuesFilesAndSplits) {
  SystemFontList list;
  // The expected list keeps only .ttf and .ttc files, in any letter case, that have a name, data
  // and more than the bare extension. A relative file is joined to "/fonts" and an absolute one is
  // kept. Names joined by "&" become separate faces #0, #1 of one file, and an empty name before
  // "&" still takes #0.
  list.addFontValues("/fonts", {
                                   {"Sample Bold Italic (TrueType)", "sample.ttf"},
                                   {"Gamma & Gamma Math (TrueType)", "GAMMA.TTC"},
                                   {"Abs", "/opt/f/abs.ttf"},
                                   {"Sub", "sub/sample.TTF"},
                                   {"Open", "open.otf"},
                                   {"Bitmap", "bitmap.fon"},
                                   {"", "noname.ttf"},
                                   {"NoData", ""},
                                   {"Short", "ttf"},
                                   {" & Lead", "lead.ttf"},
                                   {"Trail & ", "trail.ttf"},
                               });
  std::vector<std::string> got;
  // Walks the list by index in the order the entries were added.
  for (int i = 0; i < list.length(); ++i) got.push_back(describe(*list.get(i)));
  const std::vector<std::string> expected = {
      "Sample b1 i1 k2 #0 /fonts/sample.ttf",   "Gamma b0 i0 k3 #0 /fonts/GAMMA.TTC",
      "GammaMath b0 i0 k3 #1 /fonts/GAMMA.TTC", "Abs b0 i0 k2 #0 /opt/f/abs.ttf",
      "Sub b0 i0 k2 #0 /fonts/sub/sample.TTF",  " b0 i0 k2 #0 /fonts/lead.ttf",
      "Lead b0 i0 k2 #1 /fonts/lead.ttf",       "Trail b0 i0 k2 #0 /fonts/trail.ttf",
  };
  EXPECT_EQ(got, expected);
}

// Gives each test an empty HOME and its own temporary folder, which are removed when the test
// ends.
class BaseFontsTest : public ::testing::Test {
 protected:
  // A fonts folder with every TrueType stand-in but the ones listed as missing.
  std::string fontsFolder(std::initializer_list<const char*> missing = {}) {
    std::filesystem::create_directories(dir_.file("fonts"));
    for (const char* name :
         {"LiberationMono-Regular.ttf", "LiberationMono-Bold.ttf", "LiberationMono-BoldItalic.ttf",
          "LiberationMono-Italic.ttf", "LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf",
          "LiberationSans-BoldItalic.ttf", "LiberationSans-Italic.ttf", "LiberationSerif-Bold.ttf",
          "LiberationSerif-BoldItalic.ttf", "LiberationSerif-Italic.ttf",
          "LiberationSerif-Regular.ttf"}) {
      // A file is written unless its name is in missing. Its content "x" is enough, since only its
      // presence is looked at.
      if (std::find(missing.begin(), missing.end(), std::string_view(name)) == missing.end())
        dir_.write(std::string("fonts/") + name, "x");
    }
    return dir_.file("fonts");
  }
  std::string registered(const ReaderConfig& c, const char* font) {
    // Looks the base font up in the fontFile table. "(none)" stands for no entry.
    auto* path = static_cast<ByteString*>(c.fontFile->findCString(font));
    return path ? path->text() : "(none)";
  }
  IsolatedHome home_;
  TempDir dir_;
};

TEST_F(BaseFontsTest, TrueTypeStandInsFromTheFontsFolder) {
  std::string fonts = fontsFolder();
  ReaderConfig c(dir_.write("rc", "fontFile Times-Roman /mine.ttf\n").c_str());
  ReportLog log;
  // No folder of its own, and only the fonts folder with no fallbacks.
  c.locateBaseFonts(nullptr, {fonts, {}});
  // The 12 written files plus the Times-Roman line of the rc file make entries. A name with no
  // file found gets none.
  EXPECT_EQ(c.fontFile->entryCount(), 12);
  EXPECT_EQ(registered(c, "Courier"), fonts + "/LiberationMono-Regular.ttf");
  EXPECT_EQ(registered(c, "Helvetica-BoldOblique"), fonts + "/LiberationSans-BoldItalic.ttf");
  EXPECT_EQ(registered(c, "Times-Italic"), fonts + "/LiberationSerif-Italic.ttf");
  // A font already named in the configuration file is not replaced by the one found in the folder.
  EXPECT_EQ(registered(c, "Times-Roman"), "/mine.ttf");
  EXPECT_EQ(registered(c, "Symbol"), "(none)");
  // Two base fonts find no file, and each gives one report.
  EXPECT_EQ(log.formats, (std::vector<std::string>(2, "No display font for '{0:s}'")));
  EXPECT_GT(c.systemFonts->length(), 0);  // the installed fonts are listed
}

TEST_F(BaseFontsTest, GivenFolderFirstThenFallbacks) {
  std::string fonts = fontsFolder({"LiberationSans-Regular.ttf", "LiberationMono-Regular.ttf"});
  std::filesystem::create_directories(dir_.file("type1"));
  std::filesystem::create_directories(dir_.file("fallback"));
  dir_.write("type1/n019003l.pfb", "x");
  dir_.write("type1/s050000l.pfb", "x");
  dir_.write("type1/n021003l.pfb", "x");
  dir_.write("fallback/LiberationMono-Regular.ttf", "x");
  ReaderConfig c(nullptr);
  ReportLog log;
  // Passing "" as the fonts folder turns off the listing of installed fonts. The folder named
  // "nowhere" does not exist and is passed over.
  c.locateBaseFonts(dir_.file("type1").c_str(),
                    {"", {dir_.file("nowhere"), dir_.file("fallback")}});
  // The given folder is searched first, so its files win over any fallback.
  EXPECT_EQ(registered(c, "Helvetica"), dir_.file("type1") + "/n019003l.pfb");
  EXPECT_EQ(registered(c, "Symbol"), dir_.file("type1") + "/s050000l.pfb");
  EXPECT_EQ(registered(c, "Courier"), dir_.file("fallback") + "/LiberationMono-Regular.ttf");
  // Without a fonts folder only the fallbacks are tried, and nothing is listed.
  EXPECT_EQ(registered(c, "Courier-Bold"), "(none)");
  // Three files from the given folder and one from the fallbacks.
  EXPECT_EQ(c.fontFile->entryCount(), 4);
  // One report for each base font left without a file.
  EXPECT_EQ(log.formats.size(), 10u);
  EXPECT_EQ(c.systemFonts->length(), 0);
}

TEST_F(BaseFontsTest, DefaultPlacesAreLinuxFolders) {
  FontSearchPlaces places = ReaderConfig::defaultFontSearchPlaces();
  for (const std::string& folder : places.fallbackFolders) EXPECT_EQ(folder[0], '/') << folder;
  // The fonts folder may be empty on a machine without one. Only then is the lookup skipped.
  if (!places.fontsFolder.empty()) {
    EXPECT_EQ(places.fontsFolder[0], '/');
    ReaderConfig c(nullptr);
    c.locateBaseFonts(nullptr);
    EXPECT_EQ(registered(c, "Helvetica"), places.fontsFolder + "/LiberationSans-Regular.ttf");
  }
}

}  // namespace
}  // namespace paxodor
