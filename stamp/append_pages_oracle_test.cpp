// Pages appended to real files through an update that ends in the appending form: the
// source's page tree gains a subtree of the new pages, its bytes stay a prefix, and qpdf
// and mutool read the result.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <vector>

#include "reader/byte_string.h"
#include "reader/pdf_document.h"
#include "stamp/incremental_editor.h"
#include "stamp/testing/page_import_test_support.h"
#include "writer/fonts/pw_font.h"
#include "writer/pw_document.h"
#include "writer/pw_parameters.h"
#include "writer/pw_text.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

using testing::expectClean;
using testing::kCorpus;
using testing::quote;
using testing::run;
using testing::TempDir;

std::string pageText(int k) { return "Appended page " + std::to_string(k); }

int pageCountOf(const std::filesystem::path& pdf, const std::string& password) {
  return std::atoi(
      run("qpdf --password=" + quote(password) + " --show-npages " + quote(pdf)).output.c_str());
}

std::string textOf(const std::filesystem::path& pdf, const std::string& password, int page) {
  return run("mutool draw -q -F txt -p " + quote(password) + " -o - " + quote(pdf) + " " +
             std::to_string(page))
      .output;
}

std::string showObject(const std::filesystem::path& pdf, const std::string& password,
                       const std::string& object) {
  return run("qpdf --password=" + quote(password) + " --show-object=" + object + " " + quote(pdf))
      .output;
}

// The number of the first object that `text` refers to after key.
std::string referenceAfter(const std::string& text, const std::string& key) {
  std::smatch m;
  return std::regex_search(text, m, std::regex(key + R"( (\d+) \d+ R)")) ? m[1].str() : "";
}

// The catalog as qpdf shows it, decrypted.
std::string catalogOf(const std::filesystem::path& pdf, const std::string& password) {
  return showObject(pdf, password, referenceAfter(showObject(pdf, password, "trailer"), "/Root"));
}

// The object number of the last page.
std::string lastPageOf(const std::filesystem::path& pdf, const std::string& password) {
  const std::string pages =
      run("qpdf --password=" + quote(password) + " --show-pages " + quote(pdf)).output;
  std::string last;
  const std::regex page(R"(page \d+: (\d+) \d+ R)");
  for (auto it = std::sregex_iterator(pages.begin(), pages.end(), page);
       it != std::sregex_iterator(); ++it) {
    last = (*it)[1].str();
  }
  return last;
}

struct Settings {
  int openAction = 0;  // through the named parameter; 0 leaves it unset
  int openMode = 0;
  int openPage = 0;
  int viewerPreferences = 0;
};

// Opens the file for an update, appends count pages with a line of text each and ends
// the update in the appending form.
void appendPages(const std::filesystem::path& pdf, const std::string& password, int count,
                 const Settings& settings) {
  ByteString pw(password.c_str());
  auto document = std::make_unique<PdfDocument>(std::make_unique<ByteString>(pdf.c_str()),
                                                password.empty() ? nullptr : &pw,
                                                password.empty() ? nullptr : &pw);
  ASSERT_TRUE(document->ok()) << document->errorCode();
  PwContext* ctx = BeginIncrementalUpdate(document.get(), nullptr);
  ASSERT_NE(ctx, nullptr);
  testing::makeRepeatable(ctx);
  ctx->endMode = 1;
  if (settings.openAction) pw_set_value(ctx, "openaction", static_cast<float>(settings.openAction));
  if (settings.openMode) pw_set_value(ctx, "openmode", static_cast<float>(settings.openMode));
  ctx->openActionPage = settings.openPage;
  ctx->viewerPreferences = settings.viewerPreferences;
  const int first = ctx->sourcePageCount + 1;
  for (int k = 0; k < count; ++k) {
    // An insertion position is ignored: the appending form only appends.
    pw_begin_page(ctx, 300, 200, k == 0 ? 1 : 0);
    const int font = pw_resolve_font(ctx, "Helvetica", "winansi", 0);
    ASSERT_GE(font, 0);
    pw_set_font(ctx, font, 14);
    pw_set_text_pos(ctx, 20, 100);
    pw_show(ctx, pageText(first + k).c_str());
    pw_end_page(ctx);
  }
  EXPECT_EQ(pw_close_document(ctx), 1);
}

TEST(AppendPagesOracleTest, PagesAppendedToRealFilesReadBackInOrder) {
  TempDir dir;
  testing::Quiet quiet;
  const auto original = kCorpus / "004-pdflatex-4-pages/pdflatex-4-pages.pdf";
  struct Case {
    const char* name;
    const char* qpdfOptions;  // the source is made from the original with these
    const char* password;
    int added;
    Settings settings;
    // Regular expressions over the catalog qpdf shows; LAST stands for the last page.
    std::vector<const char*> catalogHas;
  } cases[] = {
      // Twelve pages: a subtree of two leaves under a node of its own.
      {"plain",
       "--object-streams=disable",
       "",
       12,
       {2, 2, 16, PW_FIT_WINDOW | PW_HIDE_TOOLBAR},
       {R"(/OpenAction \[ LAST 0 R /FitH \])", "/PageMode /UseOutlines", "/FitWindow true",
        "/HideToolbar true"}},
      // The open-action page is clamped to the last page.
      {"one-added",
       "--object-streams=disable",
       "",
       1,
       {1, 0, 99, 0},
       {R"(/OpenAction \[ LAST 0 R /Fit \])"}},
      {"rc4",
       "--object-streams=disable --static-id --allow-weak-crypto --encrypt user owner 128 "
       "--use-aes=n --",
       "user",
       3,
       {0, 4, 0, 0},
       {"/PageMode /FullScreen"}},
      {"aes",
       "--object-streams=disable --static-id --static-aes-iv --encrypt user owner 128 "
       "--use-aes=y --",
       "owner",
       10,
       {4, 0, 2, PW_DISPLAY_DOC_TITLE},
       {R"(/OpenAction \[ \d+ 0 R /FitB \])", "/DisplayDocTitle true"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pdf = dir / (std::string(c.name) + ".pdf");
    ASSERT_EQ(
        run("qpdf " + std::string(c.qpdfOptions) + " " + quote(original) + " " + quote(pdf)).status,
        0);
    const std::string before = testing::readFile(pdf);
    const int sourcePages = pageCountOf(pdf, c.password);
    ASSERT_EQ(sourcePages, 4);
    const std::string firstPage = textOf(pdf, c.password, 1);
    appendPages(pdf, c.password, c.added, c.settings);

    const std::string after = testing::readFile(pdf);
    ASSERT_GT(after.size(), before.size());
    EXPECT_EQ(after.substr(0, before.size()), before) << "the source's bytes stay a prefix";
    expectClean(pdf, c.password);
    EXPECT_EQ(pageCountOf(pdf, c.password), sourcePages + c.added);
    EXPECT_EQ(textOf(pdf, c.password, 1), firstPage);
    for (int page = sourcePages + 1; page <= sourcePages + c.added; ++page) {
      EXPECT_THAT(textOf(pdf, c.password, page), ::testing::HasSubstr(pageText(page))) << page;
    }
    const std::string catalog = catalogOf(pdf, c.password);
    for (const char* has : c.catalogHas) {
      const std::string expected =
          std::regex_replace(has, std::regex("LAST"), lastPageOf(pdf, c.password));
      EXPECT_TRUE(std::regex_search(catalog, std::regex(expected))) << has << " in " << catalog;
    }
  }
}

// Appending twice replaces the catalog entries the first update wrote instead of
// repeating them, and the second subtree joins the first under the source's root. The
// source keeps its catalog and page-tree root inside an object stream.
TEST(AppendPagesOracleTest, ASecondAppendReplacesTheCatalogEntries) {
  TempDir dir;
  testing::Quiet quiet;
  const auto pdf = dir / "twice.pdf";
  std::filesystem::copy_file(kCorpus / "001-trivial/minimal-document.pdf", pdf);
  appendPages(pdf, "", 2, {2, 2, 3, PW_HIDE_MENUBAR});
  appendPages(pdf, "", 1, {3, 3, 4, PW_CENTER_WINDOW});
  expectClean(pdf, "");
  EXPECT_EQ(pageCountOf(pdf, ""), 4);
  EXPECT_THAT(textOf(pdf, "", 4), ::testing::HasSubstr(pageText(4)));
  const std::string catalog = catalogOf(pdf, "");
  EXPECT_TRUE(std::regex_search(catalog, std::regex(R"(/OpenAction \[ \d+ 0 R /FitV 0 \])")))
      << catalog;
  EXPECT_THAT(catalog, ::testing::HasSubstr("/PageMode /UseThumbs"));
  EXPECT_THAT(catalog, ::testing::HasSubstr("/CenterWindow true"));
  EXPECT_THAT(catalog, ::testing::Not(::testing::HasSubstr("/HideMenubar")));
  EXPECT_THAT(catalog, ::testing::Not(::testing::HasSubstr("/UseOutlines")));
}

// A catalog whose open action is an action object and whose page tree starts with a
// page of generation 1: the entry is replaced whole and the kid keeps its generation.
TEST(AppendPagesOracleTest, ACatalogOpenActionByReferenceIsReplaced) {
  TempDir dir;
  testing::Quiet quiet;
  const auto pdf = dir / "action.pdf";
  testing::writeFile(
      pdf, testing::makePdf({"<< /Type /Catalog /Pages 2 0 R /OpenAction 5 0 R /PageMode "
                             "/UseNone >>",
                             "<< /Type /Pages /Kids [3 1 R] /Count 1 >>", testing::letterPage(4),
                             testing::squareContent(), "<< /S /GoTo /D [3 1 R /Fit] >>"},
                            {0, 0, 1}));
  appendPages(pdf, "", 1, {2, 3, 1, 0});
  expectClean(pdf, "");
  EXPECT_EQ(pageCountOf(pdf, ""), 2);
  const std::string catalog = catalogOf(pdf, "");
  EXPECT_THAT(catalog, ::testing::HasSubstr("/OpenAction [ 3 1 R /FitH ]"));
  EXPECT_THAT(catalog, ::testing::HasSubstr("/PageMode /UseThumbs"));
  EXPECT_THAT(catalog, ::testing::Not(::testing::HasSubstr("5 0 R")));
  EXPECT_THAT(catalog, ::testing::Not(::testing::HasSubstr("UseNone")));
}

}  // namespace
}  // namespace paxodor
