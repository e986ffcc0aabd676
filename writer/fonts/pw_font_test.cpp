/*
 * Exercises font resolution through fake loaders. SetUp points every loader hook of the context at
 * functions that read the global FakeSources, log each call, and succeed or fail as the test's
 * maps and sets say. The global is needed because the hooks are plain function pointers; it points
 * at the fixture's member from SetUp to TearDown. Tests compare the log with the expected order of
 * sources, use nextDocument to start over with an empty font table, and collect error report
 * categories with reportsOf. The last tests call the flag, reset and name-escaping helpers
 * directly with a null context.
 */
#include "writer/fonts/pw_font.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "writer/fonts/pw_font_tables.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

using ::testing::ElementsAre;

// Metric sources standing in for the resource file, the metrics and font-file loaders
// and the installed fonts; every call is logged.
struct FakeSources {
  // (category, key) -> path, seen without reading the resource file.
  std::map<std::pair<std::string, std::string>, std::string> resources;
  // The same, seen only once the resource file is read.
  std::map<std::pair<std::string, std::string>, std::string> fileResources;
  // Paths for which the metrics or outline fake returns 0.
  std::set<std::string> failingPaths;
  std::set<std::string> installed;          // face names the system has
  std::set<std::string> installedWithData;  // of those, read whole into memory
  // The slot the fake encoding reader returns; a negative value is passed back as is, standing for
  // a reader failure.
  int encodingSlotResult = 3;
  std::vector<std::string> log;
};
FakeSources* fake = nullptr;

// resources answers on every call, fileResources only when readFile is nonzero, which shows the
// tests when resolution reads the resource file.
const char* fakeFindResource(PwContext*, const char* category, const char* key, int readFile) {
  const auto k = std::make_pair(std::string(category), std::string(key));
  if (auto it = fake->resources.find(k); it != fake->resources.end()) return it->second.c_str();
  if (readFile) {
    if (auto it = fake->fileResources.find(k); it != fake->fileResources.end()) {
      return it->second.c_str();
    }
  }
  return nullptr;
}

// Shared body of the AFM and PFM fakes. It logs what and path and fails for a listed path.
// Otherwise it fills the record with the AdobeStandardEncoding scheme, which pw_compute_font_flags
// turns into the 0x20 bit.
int fakeMetrics(const char* what, PwContext* ctx, PwFont* font, const char* name, int encoding,
                const char* path) {
  fake->log.push_back(std::string(what) + " " + path);
  if (fake->failingPaths.count(path)) return 0;
  // The reset must come first: it puts the encoding back to PW_ENC_BUILTIN and clears the name, so
  // anything set before it would be lost.
  pw_reset_font_metrics(ctx, font);
  font->name = name;
  font->encoding = encoding;
  font->encodingScheme = "AdobeStandardEncoding";
  pw_compute_font_flags(ctx, font);
  return 1;
}

int fakeAfm(PwContext* ctx, PwFont* font, const char* name, int encoding, const char* path) {
  return fakeMetrics("afm", ctx, font, name, encoding, path);
}

int fakePfm(PwContext* ctx, PwFont* font, const char* name, int encoding, const char* path) {
  return fakeMetrics("pfm", ctx, font, name, encoding, path);
}

// A null path stands for the installed-font lookup and is logged as installed with the name; a
// non-null path is an outline file. Font data is set when there is no path or the name is in
// installedWithData, which is what lets Arial be embedded without a path.
int fakeTrueType(PwContext* ctx, PwFont* font, const char* name, int encoding, const char* path,
                 int) {
  if (path) {
    fake->log.push_back(std::string("outline ") + path);
    if (fake->failingPaths.count(path)) return 0;
  } else {
    fake->log.push_back(std::string("installed ") + name);
    if (!fake->installed.count(name)) return 0;
  }
  pw_reset_font_metrics(ctx, font);
  font->name = name;
  font->encoding = encoding;
  font->kind = PW_FONT_TRUETYPE;
  if (!path || fake->installedWithData.count(name)) font->fontData.assign(16, 1);
  pw_compute_font_flags(ctx, font);
  return 1;
}

// Logs table with the face and succeeds only for an installed face; it sets no encoding and no
// flags.
int fakeInstalled(PwContext* ctx, PwFont* font, const char* face, int) {
  fake->log.push_back(std::string("table ") + face);
  if (!fake->installed.count(face)) return 0;
  pw_reset_font_metrics(ctx, font);
  font->name = face;
  font->kind = PW_FONT_TRUETYPE;
  return 1;
}

// Stores a new record, with code 65 named A, in the returned slot; with a negative result nothing
// is stored.
int fakeEncodingFile(PwContext* ctx, const char* path, const char* name) {
  fake->log.push_back(std::string("encoding ") + path);
  const int slot = fake->encodingSlotResult;
  if (slot < 0) return slot;
  auto* encoding = new PwEncoding;
  encoding->keyword = name;
  encoding->glyphNames[65] = "A";
  pw_font_state(ctx).slots[static_cast<size_t>(slot)] = encoding;
  return slot;
}

class FontResolution : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = &sources;
    ctx = testing::newMemoryDocument();
    PwFontLoaders& loaders = pw_font_state(ctx).loaders;
    loaders.findResource = fakeFindResource;
    loaders.readEncodingFile = fakeEncodingFile;
    loaders.loadAfm = fakeAfm;
    loaders.loadPfm = fakePfm;
    loaders.loadTrueType = fakeTrueType;
    loaders.loadInstalled = fakeInstalled;
  }
  void TearDown() override {
    pw_delete_context(ctx);
    // Cleared because sources goes away with the fixture.
    fake = nullptr;
  }

  // Ends the document and starts the next in the same context.
  void nextDocument() {
    testing::Quiet quiet;
    // A context outside an open document refuses fonts (see OutsideTheDocumentIsRefused), so
    // output is reopened at once.
    pw_end_document(ctx);
    ASSERT_EQ(pw_open_output_file(ctx, nullptr), 1);
  }

  // The reports of one call: writer kinds in order.
  template <class F>
  std::vector<int> reportsOf(F&& call) {
    std::vector<int> kinds;
    // The hook lives only for the call, so reports from other calls are not counted.
    ScopedErrorHook hook([&](const ErrorReport& r) { kinds.push_back(r.category); });
    call();
    return kinds;
  }

  FakeSources sources;
  PwContext* ctx = nullptr;
};

TEST_F(FontResolution, NamesEncodingsAndSources) {
  // Only these names can come from the installed fake; the lowercase times-roman is installed on
  // its own.
  sources.installed = {"Symbol", "times-roman", "Helvetica", "Times-Roman"};
  const struct {
    const char* name;
    const char* encoding;
    int embed;
    int index;  // expected; -1 refused
    int encodingIndex;
    int kind;
  } cases[] = {
      {"Helvetica", "host", 0, 0, 0, PW_FONT_TYPE1},
      {"Helvetica", "host", 0, 0, 0, PW_FONT_TYPE1},         // reused
      {"Helvetica", "winansi", 0, 0, 0, PW_FONT_TYPE1},      // "host" is winansi
      {"Helvetica", "builtin", 0, 1, -1, PW_FONT_TRUETYPE},  // no core record with -1
      {"Helvetica", "macroman", 0, 2, 1, PW_FONT_TRUETYPE},
      {"Symbol", "builtin", 0, 3, -1, PW_FONT_TYPE1},
      {"Symbol", "host", 0, 4, 0, PW_FONT_TRUETYPE},
      {"ZapfDingbats", "builtin", 0, 5, -1, PW_FONT_TYPE1},
      {"Courier-BoldOblique", "host", 0, 6, 0, PW_FONT_TYPE1},
      {"Times-Roman", "ebcdic", 0, 7, 2, PW_FONT_TRUETYPE},  // core records are winansi only
      {"times-roman", "host", 0, 8, 0, PW_FONT_TRUETYPE},
      {"Helvetica", "host", 1, 0, 0, PW_FONT_TYPE1},  // reuse ignores the embed flag
      {"ZapfDingbats", "host", 0, -1, 0, 0},          // not installed either
      {"Nothing", "host", 0, -1, 0, 0},
      {"Helvetica", "nosuchencoding", 0, -1, 0, 0},
      {"Helvetica", "WinAnsi", 0, -1, 0, 0},  // keywords compare exactly
      {"", "host", 0, -1, 0, 0},
      {"Helvetica", "", 0, -1, 0, 0},
      {nullptr, "host", 0, -1, 0, 0},
      {"Helvetica", nullptr, 0, -1, 0, 0},
      {"Helvetica", "host", 2, -1, 0, 0},
      {"Helvetica", "host", -1, -1, 0, 0},
      {"Times-Bold", "host", 1, -1, 0, 0},  // no font program to embed
      {"A123456789B123456789C123456789D123456789E123456789F123456789G1234", "host", 0, -1, 0, 0},
  };
  // Encoding indexes: host and winansi give 0, macroman 1, ebcdic 2, builtin -1. In these cases a
  // core name gets its core record only with winansi, or with builtin for Symbol and ZapfDingbats;
  // any other pair goes to the installed fake, hence TrueType. These are refused: a 65-character
  // name, an embed of 2 or -1, an unknown or wrongly cased keyword, an empty or null argument, and
  // embedding a core font that has no program file.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name ? c.name : "(null)") + " / " +
                 (c.encoding ? c.encoding : "(null)") + " / " + std::to_string(c.embed));
    const int before = pw_font_count(ctx);
    const int index = pw_resolve_font(ctx, c.name, c.encoding, c.embed);
    EXPECT_EQ(index, c.index);
    if (index < 0) {
      // A refused request adds no record.
      EXPECT_EQ(pw_font_count(ctx), before);
      continue;
    }
    const PwFont* font = pw_font(ctx, index);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->name, c.name);
    EXPECT_EQ(font->encoding, c.encodingIndex);
    EXPECT_EQ(font->kind, c.kind);
    // Each accepted embed=1 request here reuses a record made with 0, and reuse keeps the record's
    // own flag.
    EXPECT_EQ(font->embed, 0);
    EXPECT_GT(font->objectNumber, 0);
  }
  // Every record has an object number of its own.
  std::set<int> numbers;
  for (int i = 0; i < pw_font_count(ctx); ++i) numbers.insert(pw_font(ctx, i)->objectNumber);
  EXPECT_EQ(numbers.size(), static_cast<size_t>(pw_font_count(ctx)));
}

TEST_F(FontResolution, CoreRecordCarriesTheStandardMetrics) {
  // No loader is involved: the record comes from the core table, so it has no file path and no CID
  // ordering.
  const int index = pw_resolve_font(ctx, "Helvetica", "host", 0);
  ASSERT_EQ(index, 0);
  const PwFont& f = *pw_font(ctx, index);
  EXPECT_EQ(f.encodingScheme, "AdobeStandardEncoding");
  EXPECT_EQ(f.flags, 0x20);
  EXPECT_EQ(f.widths[0x20], 278);
  EXPECT_EQ(f.widths[0x27], 191);
  EXPECT_EQ(f.widths[0x80], 556);
  EXPECT_EQ(f.underlinePosition, -100);
  EXPECT_EQ(f.cidOrdering, PW_CID_ORDERING_NONE);
  EXPECT_EQ(f.bbox, (std::array<float, 4>{-166, -225, 1000, 931}));
  EXPECT_TRUE(f.path.empty());
}

TEST_F(FontResolution, SourcesAreTriedInOrder) {
  using Key = std::pair<std::string, std::string>;
  const struct {
    const char* what;
    std::map<Key, std::string> resources;
    std::map<Key, std::string> fileResources;
    std::set<std::string> failing;
    bool installed;
    std::vector<std::string> log;
    bool found;
  } cases[] = {
      {"core first", {{{"FontAFM", "Courier"}, "c.afm"}}, {}, {}, true, {}, true},
      {"AFM before PFM",
       {{{"FontAFM", "X"}, "x.afm"}, {{"FontPFM", "X"}, "x.pfm"}},
       {},
       {},
       true,
       {"afm x.afm"},
       true},
      {"PFM when AFM fails",
       {{{"FontAFM", "X"}, "x.afm"}, {{"FontPFM", "X"}, "x.pfm"}},
       {},
       {"x.afm"},
       true,
       {"afm x.afm", "pfm x.pfm"},
       true},
      {"metrics before installed",
       {{{"FontPFM", "X"}, "x.pfm"}},
       {},
       {},
       true,
       {"pfm x.pfm"},
       true},
      {"installed before outline",
       {{{"FontOutline", "X"}, "x.ttf"}},
       {},
       {},
       true,
       {"installed X"},
       true},
      {"outline",
       {{{"FontOutline", "X"}, "x.ttf"}},
       {},
       {},
       false,
       {"installed X", "outline x.ttf"},
       true},
      {"resource file last",
       {},
       {{{"FontAFM", "X"}, "y.afm"}, {{"FontOutline", "X"}, "y.ttf"}},
       {"y.afm"},
       false,
       {"installed X", "afm y.afm", "outline y.ttf"},
       true},
      {"nothing", {}, {}, {}, false, {"installed X"}, false},
  };
  // Order shown by the cases: core table, AFM, PFM, installed font, outline file, then AFM, PFM
  // and outline again from the resource file. A loader that succeeds ends the search, so later
  // sources are never logged. In resource file last, y.afm fails, no PFM is listed, and y.ttf
  // succeeds.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts a new document; otherwise X would be reused from the case before and the
    // log would stay empty.
    nextDocument();
    sources.resources = c.resources;
    sources.fileResources = c.fileResources;
    sources.failingPaths = c.failing;
    sources.installed.clear();
    if (c.installed) sources.installed = {"X"};
    sources.log.clear();
    // Courier is a core name, so its core record wins before c.afm is looked up, and nothing is
    // logged.
    const char* name = std::string(c.what) == "core first" ? "Courier" : "X";
    EXPECT_EQ(pw_resolve_font(ctx, name, "host", 0) >= 0, c.found);
    EXPECT_EQ(sources.log, c.log);
  }
}

TEST_F(FontResolution, NoInstalledFontsSkipsTheSystem) {
  sources.installed = {"Symbol"};
  // Symbol with host needs the installed font, so with the flag set the call fails without calling
  // any loader.
  pw_font_state(ctx).noInstalledFonts = 1;
  EXPECT_EQ(pw_resolve_font(ctx, "Symbol", "host", 0), -1);
  EXPECT_TRUE(sources.log.empty());
  pw_font_state(ctx).noInstalledFonts = 0;
  EXPECT_EQ(pw_resolve_font(ctx, "Symbol", "host", 0), 0);
}

TEST_F(FontResolution, FailuresWarnWhenAsked) {
  EXPECT_THAT(reportsOf([&] { EXPECT_EQ(pw_resolve_font(ctx, "Nothing", "host", 0), -1); }),
              ElementsAre(kPwState));
  EXPECT_THAT(reportsOf([&] { EXPECT_EQ(pw_resolve_font(ctx, "Helvetica", "nope", 0), -1); }),
              ElementsAre(kPwState));
  // A missing font and an unknown encoding both report kPwState. Clearing fontWarning keeps the -1
  // but drops the report.
  pw_font_state(ctx).fontWarning = 0;
  EXPECT_THAT(reportsOf([&] { EXPECT_EQ(pw_resolve_font(ctx, "Nothing", "host", 0), -1); }),
              ElementsAre());
}

TEST_F(FontResolution, OutsideTheDocumentIsRefused) {
  PwContext* fresh = pw_new();
  // A new context with no open document is refused with a report of category 0; a null context is
  // refused as well.
  EXPECT_THAT(reportsOf([&] { EXPECT_EQ(pw_resolve_font(fresh, "Helvetica", "host", 0), -1); }),
              ElementsAre(0));
  EXPECT_EQ(pw_resolve_installed_font(fresh, "Helvetica", 0), -1);
  pw_delete_context(fresh);
  EXPECT_EQ(pw_resolve_font(nullptr, "Helvetica", "host", 0), -1);
  EXPECT_EQ(pw_resolve_installed_font(nullptr, "Helvetica", 0), -1);
  // Page scope is fine.
  pw_begin_page(ctx, 200, 200, 0);
  EXPECT_EQ(pw_resolve_font(ctx, "Helvetica", "host", 0), 0);
  pw_end_page(ctx);
}

TEST_F(FontResolution, MultipleMasterInstances) {
  sources.installed = {"Myriad-MM"};
  // An instance name with embed 1 is refused before any source is tried. With 0, the installed
  // lookup uses Myriad-MM, the part before the underscores, while the record keeps the whole name.
  EXPECT_EQ(pw_resolve_font(ctx, "Myriad-MM_400_600", "host", 1), -1);
  EXPECT_EQ(pw_resolve_installed_font(ctx, "Myriad-MM_400_600", 1), -1);
  EXPECT_TRUE(sources.log.empty());
  const int index = pw_resolve_font(ctx, "Myriad-MM_400_600", "host", 0);
  ASSERT_EQ(index, 0);
  EXPECT_THAT(sources.log, ElementsAre("installed Myriad-MM"));
  EXPECT_EQ(pw_font(ctx, index)->name, "Myriad-MM_400_600");
  // Later requests find the instance by its whole name.
  EXPECT_EQ(pw_resolve_font(ctx, "Myriad-MM_400_600", "host", 1), index);
}

TEST_F(FontResolution, EmbeddingNeedsAFontProgram) {
  sources.installed = {"Arial", "Gill"};
  sources.installedWithData = {"Gill"};
  sources.fileResources[{"FontOutline", "Gill"}] = "/fonts/gill.ttf";
  // Read whole from the system: the data is the program, no path.
  const int arial = pw_resolve_font(ctx, "Arial", "host", 1);
  ASSERT_EQ(arial, 0);
  EXPECT_EQ(pw_font(ctx, arial)->embed, 1);
  EXPECT_EQ(pw_font(ctx, arial)->path, "");
  // A core font with an outline file in the resources: the file is embedded.
  sources.fileResources[{"FontOutline", "Courier"}] = "/fonts/courier.pfb";
  // Courier is not installed here; the outline file in the resource file gives its core record a
  // program path to embed.
  const int courier = pw_resolve_font(ctx, "Courier", "host", 1);
  ASSERT_EQ(courier, 1);
  EXPECT_EQ(pw_font(ctx, courier)->path, "/fonts/courier.pfb");
  // Supplied by the outline resource itself: the path stays.
  sources.installed.clear();
  // With the installed set cleared, Gill can only come from its outline resource, so the loader's
  // path is kept.
  const int gill = pw_resolve_font(ctx, "Gill", "macroman", 1);
  ASSERT_EQ(gill, 2);
  EXPECT_EQ(pw_font(ctx, gill)->path, "/fonts/gill.ttf");
  // A CID kind cannot be embedded.
  EXPECT_EQ(pw_resolve_font(ctx, "Courier", "host", 0), courier);
}

TEST_F(FontResolution, TableDoublesAndIndexesStay) {
  for (int i = 0; i < 17; ++i) sources.installed.insert("F" + std::to_string(i));
  // The table starts with room for 16 records; the 17th request doubles it to 32. Every earlier
  // index then still returns the same record with the same name.
  EXPECT_EQ(pw_font_state(ctx).capacity, 16u);
  for (int i = 0; i < 17; ++i) {
    EXPECT_EQ(pw_resolve_font(ctx, ("F" + std::to_string(i)).c_str(), "host", 0), i);
  }
  EXPECT_EQ(pw_font_state(ctx).capacity, 32u);
  for (int i = 0; i < 17; ++i) {
    EXPECT_EQ(pw_resolve_font(ctx, ("F" + std::to_string(i)).c_str(), "host", 0), i);
    EXPECT_EQ(pw_font(ctx, i)->name, "F" + std::to_string(i));
  }
}

TEST_F(FontResolution, InstalledFonts) {
  sources.installed = {"Helvetica", "Arial"};
  const int first = pw_resolve_font(ctx, "Helvetica", "macroman", 0);
  ASSERT_EQ(first, 0);
  // Any record of that name, whatever its encoding.
  EXPECT_EQ(pw_resolve_installed_font(ctx, "Helvetica", 0), first);
  const int arial = pw_resolve_installed_font(ctx, "Arial", 1);
  ASSERT_EQ(arial, 1);
  // A record made by this call gets usedGlyphs sized 8192 and usedChars reserved for 1024.
  EXPECT_EQ(pw_font(ctx, arial)->usedGlyphs.size(), 8192u);
  EXPECT_EQ(pw_font(ctx, arial)->usedChars.capacity(), 1024u);
  EXPECT_EQ(pw_resolve_installed_font(ctx, "Missing", 0), -1);
  EXPECT_EQ(pw_resolve_installed_font(ctx, "", 0), -1);
  EXPECT_EQ(pw_font_count(ctx), 2);
}

TEST_F(FontResolution, CjkFonts) {
  const struct {
    const char* name;
    const char* cmap;
    int compatibility;
    int result;  // -1 refused
    bool addsRecord;
    const char* recordName;
    int ordering;
    std::vector<int> reports;
  } cases[] = {
      {"STSong-Light", "UniGB-UCS2-H", 14, 0, true, "STSong-Light", 0, {}},
      {"STSong-Light", "GB-EUC-H", 12, -1, true, "STSong-Light", 0, {}},
      {"STSong-Light", "GBK-EUC-H", 12, -1, false, "", 0, {kPwState}},
      {"STSong-Light", "GBK-EUC-H", 13, 0, true, "STSong-Light", 0, {}},
      {"\xCB\xCE", "UniGB-UCS2-H", 14, 0, true, "#CB#CE", 0, {}},
      {"HeiseiMin-W3", "UniGB-UCS2-H", 14, 0, true, "HeiseiMin-W3", 2, {kPwValue}},
      {"heiseimin-w3", "Identity-H", 14, 0, true, "heiseimin-w3", 2, {}},
      {"HYGoThic-Medium", "KSCms-UHC-H", 14, 0, true, "HYGoThic-Medium", 3, {}},
  };
  // UniGB-UCS2-H and GBK-EUC-H both need 13, so at 12 GBK-EUC-H is refused with kPwState and adds
  // no record. A raw byte name is stored escaped and, matching no row, gets the GB1 defaults.
  // HeiseiMin-W3 with a GB1 CMap is reported as kPwValue yet accepted with its own ordering 2. The
  // lowercase spelling still gets that row's ordering but keeps its own spelling.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.cmap);
    ctx->compatibility = c.compatibility;
    nextDocument();
    int index = -2;
    EXPECT_EQ(reportsOf([&] { index = pw_resolve_font(ctx, c.name, c.cmap, 0); }), c.reports);
    EXPECT_EQ(index, c.result);
    EXPECT_EQ(pw_font_count(ctx), c.addsRecord ? 1 : 0);
    if (!c.addsRecord) continue;
    const PwFont& f = *pw_font(ctx, 0);
    EXPECT_EQ(f.name, c.recordName);
    EXPECT_EQ(f.kind, PW_FONT_CID);
    EXPECT_EQ(f.encoding, PW_ENC_CMAP);
    EXPECT_EQ(f.encodingScheme, c.cmap);
    EXPECT_EQ(f.cidOrdering, c.ordering);
    EXPECT_EQ(f.fixedPitch, 1);
    EXPECT_EQ(f.embed, 0);
  }
  // Reuse by name and CMap.
  ctx->compatibility = 14;
  nextDocument();
  // A record is reused only for the same name and CMap; the vertical CMap makes a second record.
  EXPECT_EQ(pw_resolve_font(ctx, "MSung-Light", "UniCNS-UCS2-H", 0), 0);
  EXPECT_EQ(pw_resolve_font(ctx, "MSung-Light", "UniCNS-UCS2-H", 0), 0);
  EXPECT_EQ(pw_resolve_font(ctx, "MSung-Light", "UniCNS-UCS2-V", 0), 1);
  // Calling pw_resolve_cjk_font directly gives the same defaults: the bbox, stemH 91 and flags 4
  // of PW_GB1_METRICS.
  const PwFont& unknown = *pw_font(ctx, pw_resolve_cjk_font(ctx, "\xCB\xCE", "UniGB-UCS2-H"));
  EXPECT_EQ(unknown.bbox, (std::array<float, 4>{-250, -143, 600, 857}));
  EXPECT_EQ(unknown.stemH, 91);
  EXPECT_EQ(unknown.flags, 4);
}

TEST_F(FontResolution, EncodingFiles) {
  sources.installed = {"Helvetica"};
  sources.fileResources[{"Encoding", "myenc"}] = "/enc/my.enc";
  // myenc is only in the resource file, so the encoding reader runs first and fills slot 3.
  // Helvetica with a non-winansi encoding then comes from the installed fake.
  const int index = pw_resolve_font(ctx, "Helvetica", "myenc", 0);
  ASSERT_EQ(index, 0);
  EXPECT_EQ(pw_font(ctx, index)->encoding, 3);
  EXPECT_THAT(sources.log, ElementsAre("encoding /enc/my.enc", "installed Helvetica"));
  // Read once: the slot answers from now on.
  sources.log.clear();
  // The second call reuses the record without calling the reader or any loader.
  EXPECT_EQ(pw_resolve_font(ctx, "Helvetica", "myenc", 0), index);
  EXPECT_TRUE(sources.log.empty());
  // A reader failure refuses the font.
  sources.fileResources[{"Encoding", "bad"}] = "/enc/bad.enc";
  sources.encodingSlotResult = -3;
  // A negative slot from the reader refuses the font.
  EXPECT_EQ(pw_resolve_font(ctx, "Helvetica", "bad", 0), -1);
  // A new document forgets the encodings read from files, not the built-in ones.
  nextDocument();
  // nextDocument empties slot 3 and the font table but keeps the built-in slots.
  EXPECT_EQ(pw_font_state(ctx).slots[3], nullptr);
  EXPECT_EQ(pw_font_state(ctx).slots[2]->keyword, "ebcdic");
  EXPECT_EQ(pw_font_count(ctx), 0);
}

TEST(FontRecords, FlagsFollowTheMetrics) {
  const struct {
    const char* name;
    int kind;
    int fixedPitch;
    const char* scheme;
    float italicAngle;
    int stemV;
    long flags;
  } cases[] = {
      {"Plain", PW_FONT_TYPE1, 0, "AdobeStandardEncoding", 0, 80, 0x20},
      {"Plain", PW_FONT_TYPE1, 0, "FontSpecific", 0, 80, 0x4},
      {"Mono", PW_FONT_TRUETYPE, 1, "", 0, 80, 0x5},
      {"Slanted", PW_FONT_TYPE1C, 0, "AdobeStandardEncoding", -0.5f, 80, 0x60},
      {"Slanted", PW_FONT_TYPE1, 0, "AdobeStandardEncoding", 12, 80, 0x20},
      {"GaramondSC", PW_FONT_TYPE1, 0, "AdobeStandardEncoding", 0, 80, 0x20020},
      {"SmallCapsFace", PW_FONT_MMTYPE1, 0, "AdobeStandardEncoding", 0, 80, 0x20020},
      {"GaramondSc", PW_FONT_TYPE1, 0, "AdobeStandardEncoding", 0, 80, 0x20},
      {"Heavy", PW_FONT_TYPE1, 0, "AdobeStandardEncoding", 0, 136, 0x40020},
      {"Heavy", PW_FONT_TYPE1, 0, "AdobeStandardEncoding", 0, 135, 0x20},
      {"X-Bold", PW_FONT_TYPE1, 0, "AdobeStandardEncoding", 0, 10, 0x40020},
      {"X-Bold", PW_FONT_CID, 1, "AdobeStandardEncoding", -3, 200, 0x0},  // left alone
  };
  // Read from the cases: AdobeStandardEncoding gives 0x20 and any other scheme 0x4. Fixed pitch
  // adds 0x1. A negative italic angle adds 0x40, a positive one does not. GaramondSC and
  // SmallCapsFace add 0x20000, GaramondSc does not. stemV 136 or a -Bold name adds 0x40000, stemV
  // 135 does not. A CID record stays 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PwFont f;
    f.name = c.name;
    f.kind = c.kind;
    f.fixedPitch = c.fixedPitch;
    f.encodingScheme = c.scheme;
    f.italicAngle = c.italicAngle;
    f.stemV = c.stemV;
    // A null context is accepted here.
    pw_compute_font_flags(nullptr, &f);
    EXPECT_EQ(f.flags, c.flags);
  }
  PwFont f;
  f.flags = 0x100;
  f.encodingScheme = "AdobeStandardEncoding";
  pw_compute_font_flags(nullptr, &f);
  EXPECT_EQ(f.flags, 0x120);  // or-ed into the existing value
}

TEST(FontRecords, ResetGivesTheLoaderDefaults) {
  PwFont f;
  f.name = "Old";
  f.kind = PW_FONT_TRUETYPE;
  f.flags = 7;
  f.charMetrics.resize(3);
  f.fontData.assign(10, 0);
  f.path = "/keep";
  f.encoding = 4;
  // Reset clears the name, kind, flags, metrics and font data and sets the loader defaults checked
  // below, but keeps the path.
  pw_reset_font_metrics(nullptr, &f);
  EXPECT_EQ(f.name, "");
  EXPECT_EQ(f.kind, 0);
  EXPECT_EQ(f.flags, 0);
  EXPECT_EQ(f.ascender, 800);
  EXPECT_EQ(f.descender, -200);
  EXPECT_EQ(f.capHeight, 700);
  EXPECT_EQ(f.xHeight, 0);
  EXPECT_EQ(f.bbox, (std::array<float, 4>{-50, -200, 1000, 900}));
  EXPECT_EQ(f.underlinePosition, -100);
  EXPECT_EQ(f.underlineThickness, 50);
  EXPECT_EQ(f.cidOrdering, PW_CID_ORDERING_NONE);
  EXPECT_EQ(f.encoding, PW_ENC_BUILTIN);
  EXPECT_TRUE(f.charMetrics.empty());
  EXPECT_TRUE(f.fontData.empty());
  EXPECT_EQ(f.path, "/keep");
}

TEST(FontRecords, NameEscaping) {
  const struct {
    std::string in;
    const char* out;
  } cases[] = {
      {"Helvetica", "Helvetica"},
      {"\xCB\xCE", "#CB#CE"},
      {"A B", "A#20B"},
      {"a(b)c<d>[e]{f}/g%h#i", "a#28b#29c#3Cd#3E#5Be#5D#7Bf#7D#2Fg#25h#23i"},
      {std::string("x\0y", 3), "x#00y"},
      {"~!\x7F", "~!#7F"},
  };
  // Space, NUL, 0x7F, bytes above 127, the PDF delimiters and # itself become # plus two
  // upper-case hex digits; other printable characters such as ~ and ! stay. The length is passed,
  // so an embedded NUL is escaped rather than ending the name.
  for (const auto& c : cases) EXPECT_EQ(pw_escape_font_name(c.in.data(), c.in.size()), c.out);
}

}  // namespace
}  // namespace paxodor
