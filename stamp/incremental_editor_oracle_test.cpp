// Updates of real files: every page stamped, the Info replaced, the update appended; the
// result checked with qpdf and mutool.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "reader/byte_string.h"
#include "reader/pdf_document.h"
#include "stamp/incremental_editor.h"
#include "stamp/page_stamping.h"
#include "stamp/testing/page_import_test_support.h"
#include "writer/fonts/pw_font.h"
#include "writer/pw_annotation.h"
#include "writer/pw_color.h"
#include "writer/pw_graphics.h"
#include "writer/pw_info.h"
#include "writer/pw_text.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

using testing::expectClean;
using testing::kCorpus;
using testing::quote;
using testing::run;
using testing::TempDir;

const char kStampText[] = "PAXSTAMP";

std::unique_ptr<PdfDocument> openDocument(const std::filesystem::path& path,
                                          const std::string& password) {
  ByteString pw(password.c_str());
  return std::make_unique<PdfDocument>(std::make_unique<ByteString>(path.c_str()),
                                       password.empty() ? nullptr : &pw,
                                       password.empty() ? nullptr : &pw);
}

// A red box and a line of Helvetica on every page, a new title, the update written.
void stampEveryPage(const std::filesystem::path& path, const std::string& password) {
  auto document = openDocument(path, password);
  ASSERT_TRUE(document->ok()) << document->errorCode();
  int32_t progress = 0;
  PwContext* ctx = BeginIncrementalUpdate(document.get(), &progress);
  ASSERT_NE(ctx, nullptr);
  testing::makeRepeatable(ctx);
  EXPECT_GE(progress, 19);
  const int pages = document->catalog()->pageCount();
  const int font = pw_resolve_font(ctx, "Helvetica", "winansi", 0);
  ASSERT_GE(font, 0);
  for (int page = 1; page <= pages; ++page) {
    BeginPageStamping(document.get(), ctx, page);
    ASSERT_EQ(pw_current_scope(ctx), PW_SCOPE_PAGE);
    // The page frame the painters and the macros read.
    EXPECT_EQ(ctx->currentPageNumber, page);
    EXPECT_EQ(ctx->stampRotation, document->catalog()->page(page)->attributes()->rotate);
    const float x = static_cast<float>(ctx->stampOriginX) + 40;
    const float y = static_cast<float>(ctx->stampOriginY + ctx->stampHeight) - 120;
    pw_set_color(ctx, "fill", "rgb", 1, 0, 0, 0);
    pw_rect(ctx, x, y, 220, 60);
    pw_fill_stroke(ctx);
    pw_set_color(ctx, "fill", "rgb", 0, 0, 1, 0);
    pw_set_font(ctx, font, 24);
    pw_set_text_pos(ctx, x + 10, y + 20);
    pw_show(ctx, kStampText);
    EndPageStamping(document.get(), ctx, page);
    ASSERT_EQ(pw_current_scope(ctx), PW_SCOPE_DOCUMENT);
  }
  pw_set_info(ctx, PW_INFO_TITLE, "Stamped (title)");
  ctx->modified = true;
  FinishIncrementalUpdate(ctx, document.get());
}

std::string lastStartxref(const std::string& bytes) {
  const size_t at = bytes.rfind("startxref");
  std::smatch m;
  const std::string tail = bytes.substr(at);
  EXPECT_TRUE(std::regex_search(tail, m, std::regex("startxref\\s+(\\d+)")));
  return m[1];
}

// The trailer's /Root, /Encrypt and /ID as qpdf reads them.
std::string trailerFacts(const std::filesystem::path& pdf, const std::string& password) {
  static const std::string script =
      "/usr/bin/python3 " +
      quote(std::filesystem::path(PAXODOR_SOURCE_DIR) / "writer" / "testdata" / "pdf_facts.py");
  const std::string facts =
      run(script + " " + quote(pdf) + (password.empty() ? "" : " " + quote(password))).output;
  std::string kept;
  std::istringstream lines(facts);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("root ", 0) == 0 || line.rfind("encrypt ", 0) == 0 || line.rfind("id", 0) == 0) {
      kept += line + "\n";
    }
  }
  return kept;
}

// The content streams of every page, as qpdf lists them.
std::vector<std::vector<std::string>> pageContents(const std::filesystem::path& pdf,
                                                   const std::string& password) {
  const std::string script =
      "import subprocess,json,sys\n"
      "d=json.loads(subprocess.run(['qpdf','--json=2']+sys.argv[2:]+[sys.argv[1]],"
      "capture_output=True).stdout)\n"
      "for p in d['pages']: print(','.join(p['contents']))\n";
  std::istringstream lines(run("/usr/bin/python3 -c " + quote(script) + " " + quote(pdf) +
                               (password.empty() ? "" : " --password=" + quote(password)))
                               .output);
  std::vector<std::vector<std::string>> pages;
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string>& streams = pages.emplace_back();
    std::istringstream items(line);
    for (std::string item; std::getline(items, item, ',');) streams.push_back(item);
  }
  return pages;
}

// The highest object number the cross-reference data of a file names.
int highestObjectNumber(const std::filesystem::path& pdf, const std::string& password) {
  const std::string xref =
      run("qpdf --show-xref " + (password.empty() ? "" : "--password=" + quote(password) + " ") +
          quote(pdf))
          .output;
  int highest = 0;
  std::istringstream lines(xref);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
      highest = std::max(highest, std::stoi(line));
    }
  }
  return highest;
}

void checkStamped(const std::filesystem::path& path, const std::string& password, int pages) {
  SCOPED_TRACE(path.filename().string());
  const std::string before = testing::readFile(path);
  const std::string pw = password.empty() ? "" : "--password=" + quote(password) + " ";
  const std::string factsBefore = trailerFacts(path, password);
  const auto contentsBefore = pageContents(path, password);
  const int highest = highestObjectNumber(path, password);
  stampEveryPage(path, password);
  const std::string after = testing::readFile(path);
  ASSERT_GT(after.size(), before.size());
  EXPECT_EQ(after.substr(0, before.size()), before) << "the original bytes stay a prefix";
  const std::string update = after.substr(before.size());
  EXPECT_THAT(update, ::testing::HasSubstr("/Prev " + lastStartxref(before) + " "));
  EXPECT_THAT(update, ::testing::HasSubstr("\rxref\r")) << "a classic section";
  // New objects are numbered on from the source's highest object, and /Size ends with them.
  std::smatch added, size;
  ASSERT_TRUE(std::regex_search(update, added,
                                std::regex("\r" + std::to_string(highest + 1) + " (\\d+)\r")));
  ASSERT_TRUE(std::regex_search(update, size, std::regex("/Size (\\d+)")));
  EXPECT_EQ(std::stoi(size[1].str()), highest + 1 + std::stoi(added[1].str()));
  expectClean(path, password);

  const std::string facts = trailerFacts(path, password);
  if (factsBefore.find("id1") == std::string::npos) {
    // No source /ID: a new identifier, the same in both places.
    std::smatch id;
    ASSERT_TRUE(std::regex_search(facts, id, std::regex("id1 ([0-9a-f]{32})\nid2 \\1\n"))) << facts;
    EXPECT_NE(id[1].str(), std::string(32, '0'));
  } else {
    EXPECT_EQ(facts, factsBefore) << "/Root, /Encrypt and /ID kept";
  }
  // Every page: the "q" stream, the old content, the "Q" stream and the stamp.
  const auto contentsAfter = pageContents(path, password);
  ASSERT_EQ(contentsAfter.size(), contentsBefore.size());
  for (size_t i = 0; i < contentsAfter.size(); ++i) {
    const auto& old = contentsBefore[i];
    const auto& now = contentsAfter[i];
    ASSERT_EQ(now.size(), old.size() + 3) << "page " << i + 1;
    EXPECT_EQ(std::vector<std::string>(now.begin() + 1, now.end() - 2), old) << "page " << i + 1;
  }
  const auto shown = run("qpdf " + pw + "--show-npages " + quote(path));
  EXPECT_EQ(std::stoi(shown.output), pages);
  const std::string text =
      run("mutool draw -F txt " + (password.empty() ? "" : "-p " + quote(password) + " ") +
          "-o - " + quote(path))
          .output;
  size_t found = 0;
  for (size_t at = text.find(kStampText); at != std::string::npos;
       at = text.find(kStampText, at + 1)) {
    ++found;
  }
  EXPECT_EQ(found, static_cast<size_t>(pages)) << text;
  const std::string info = run("qpdf --show-object=trailer " + pw + quote(path)).output;
  EXPECT_THAT(info, ::testing::HasSubstr("/Prev"));
  const std::string title =
      run("/usr/bin/python3 -c " +
          quote("import "
                "subprocess,json,sys;d=json.loads(subprocess.run(['qpdf','--json=2']+sys.argv[2:]+["
                "sys.argv[1]],capture_output=True).stdout)['qpdf'][1];print(d['obj:'+d['trailer']['"
                "value']['/Info'].split()[0]+' 0 R']['value']['/Title'])") +
          " " + quote(path) + (password.empty() ? "" : " --password=" + quote(password)))
          .output;
  EXPECT_THAT(title, ::testing::HasSubstr("Stamped (title)"));
}

// The merged /Resources and the /MediaBox of page 1, as qpdf reads them.
void checkFirstPage(const std::filesystem::path& path, const std::string& password) {
  const std::string pw = password.empty() ? "" : "--password=" + quote(password) + " ";
  const std::string script =
      "import subprocess,json,sys\n"
      "d=json.loads(subprocess.run(['qpdf','--json=2']+sys.argv[2:]+[sys.argv[1]],"
      "capture_output=True).stdout)\n"
      "p=d['pages'][0]\n"
      "o=d['qpdf'][1]['obj:'+p['object']]['value']\n"
      "r=o['/Resources']\n"
      "r=d['qpdf'][1]['obj:'+r]['value'] if isinstance(r,str) else r\n"
      "f=r.get('/Font',{})\n"
      "f=d['qpdf'][1]['obj:'+f]['value'] if isinstance(f,str) else f\n"
      "print(' '.join(sorted(f)))\n"
      "print(o.get('/MediaBox'))\n";
  const std::string out = run("/usr/bin/python3 -c " + quote(script) + " " + quote(path) +
                              (password.empty() ? "" : " --password=" + quote(password)))
                              .output;
  EXPECT_THAT(out, ::testing::ContainsRegex("/F[A-Z]{5}0")) << "the stamp's font";
  EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("None"))) << "a /MediaBox of its own";
}

TEST(IncrementalEditorOracleTest, StampsEveryPageOfRealFiles) {
  TempDir dir;
  testing::Quiet quiet;
  const struct {
    const char* file;
    const char* password;
    int pages;
  } files[] = {
      {"001-trivial/minimal-document.pdf", "", 1},
      {"004-pdflatex-4-pages/pdflatex-4-pages.pdf", "", 4},
      {"011-google-doc-document/google-doc-document.pdf", "", 1},
      {"022-pdfkit/pdfkit.pdf", "", 1},
      // Pages that share one /Font object: merged per page, never duplicated.
      {"015-arabic/habibi-rotated.pdf", "", 4},
      {"005-libreoffice-writer-password/libreoffice-writer-password.pdf", "openpassword", 1},
  };
  int n = 0;
  for (const auto& f : files) {
    const auto copy = dir / ("s" + std::to_string(n++) + ".pdf");
    std::filesystem::copy_file(kCorpus / f.file, copy);
    checkStamped(copy, f.password, f.pages);
  }
}

TEST(IncrementalEditorOracleTest, StampsQpdfVariants) {
  TempDir dir;
  testing::Quiet quiet;
  const auto original = kCorpus / "004-pdflatex-4-pages/pdflatex-4-pages.pdf";
  const struct {
    const char* name;
    const char* options;
    const char* password;
  } variants[] = {
      {"objstm", "--object-streams=generate", ""},
      {"rc4-40", "--static-id --allow-weak-crypto --encrypt user owner 40 --", "user"},
      {"rc4-128", "--static-id --allow-weak-crypto --encrypt user owner 128 --use-aes=n --",
       "user"},
      {"aes-128-objstm",
       "--static-id --static-aes-iv --object-streams=generate --encrypt user owner 128 --use-aes=y "
       "--",
       "owner"},
  };
  for (const auto& v : variants) {
    const auto path = dir / (std::string(v.name) + ".pdf");
    const auto made =
        run("qpdf " + std::string(v.options) + " " + quote(original) + " " + quote(path));
    ASSERT_EQ(made.status, 0) << made.output;
    checkStamped(path, v.password, 4);
    checkFirstPage(path, v.password);
  }
}

// Pages that inherit their box, rotation and resources from the old page tree keep them
// as their own entries, and 25 pages get a new tree of three leaves. Page 2's /Contents is
// an indirect array, page 4 has none.
TEST(IncrementalEditorOracleTest, InheritedAttributesBecomeThePagesOwn) {
  TempDir dir;
  testing::Quiet quiet;
  const auto path = dir / "inherited.pdf";
  const std::filesystem::path fixture =
      std::filesystem::path(PAXODOR_TEST_SRC_DIR) / "testdata" / "inherited.pdf";
  std::filesystem::copy_file(fixture, path);
  checkStamped(path, "", 25);
  const std::string script =
      "import subprocess,json,sys\n"
      "d=json.loads(subprocess.run(['qpdf','--json=2',sys.argv[1]],capture_output=True).stdout)\n"
      "o=d['qpdf'][1]\n"
      "for p in d['pages']:\n"
      "  v=o['obj:'+p['object']]['value']\n"
      "  r=v['/Resources']\n"
      "  print(v.get('/MediaBox'), v.get('/Rotate'), v.get('/CropBox'),"
      " sorted(r['/Font']), type(r).__name__)\n";
  const std::string pages = run("/usr/bin/python3 -c " + quote(script) + " " + quote(path)).output;
  std::istringstream lines(pages);
  std::string line;
  int page = 0;
  while (std::getline(lines, line)) {
    ++page;
    SCOPED_TRACE(line);
    EXPECT_THAT(line, ::testing::HasSubstr(page == 3 ? "[10, 10, 290, 190] 90 [10, 10, 290, 190]"
                                                     : "[0, 0, 300, 200] 90 None"));
    EXPECT_THAT(line, ::testing::ContainsRegex("\\['/F1', '/F[A-Z]{5}0'\\] dict"));
  }
  EXPECT_EQ(page, 25);
  const std::string tree = run("/usr/bin/python3 " +
                               quote(std::filesystem::path(PAXODOR_SOURCE_DIR) / "writer" /
                                     "testdata" / "pdf_facts.py") +
                               " --tree " + quote(path))
                               .output;
  EXPECT_EQ(tree, "25[10[p,p,p,p,p,p,p,p,p,p],10[p,p,p,p,p,p,p,p,p,p],5[p,p,p,p,p]]\n");
  const std::string text = run("mutool draw -F txt -o - " + quote(path)).output;
  EXPECT_THAT(text, ::testing::HasSubstr("old page 25"));
}

// /Contents that name a missing object, alone or inside an array, draw nothing; the
// rewritten pages keep them out of their content lists instead of listing a non-stream.
TEST(IncrementalEditorOracleTest, ContentsNamingNoStreamAreLeftOut) {
  TempDir dir;
  testing::Quiet quiet;
  const auto path = dir / "dangling.pdf";
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents ";
  testing::writeFile(path, testing::makePdf({
                               "<< /Type /Catalog /Pages 2 0 R >>",
                               "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
                               page + "9 0 R >>",
                               page + "[6 0 R 9 0 R 7 0 R] >>",
                               page + "8 0 R >>",
                               testing::squareContent(),
                               testing::squareContent(),
                               "[9 0 R 6 0 R]",
                           }));
  stampEveryPage(path, "");
  expectClean(path);
  const auto contents = pageContents(path, "");
  ASSERT_EQ(contents.size(), 3u);
  EXPECT_EQ(contents[0].size(), 3u) << "q, Q and the stamp";
  EXPECT_EQ(contents[1].size(), 5u) << "q, two squares, Q and the stamp";
  EXPECT_EQ(contents[2].size(), 4u) << "q, the square, Q and the stamp";
  const std::string text = run("mutool draw -F txt -o - " + quote(path)).output;
  size_t found = 0;
  for (size_t at = text.find(kStampText); at != std::string::npos;
       at = text.find(kStampText, at + 1)) {
    ++found;
  }
  EXPECT_EQ(found, 3u) << text;
}

// A trailer whose /Info names an object that is no dictionary (here the page's content)
// gets a new Info object: written under the old number, it would replace that object.
TEST(IncrementalEditorOracleTest, InfoThatIsNoDictionaryGetsANewObject) {
  TempDir dir;
  testing::Quiet quiet;
  const auto path = dir / "info.pdf";
  testing::writeFile(path, testing::makePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                             "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                             testing::letterPage(4), testing::squareContent()},
                                            {}, "/Info 4 0 R "));
  stampEveryPage(path, "");
  expectClean(path);
  const std::string trailer = run("qpdf --show-object=trailer " + quote(path)).output;
  EXPECT_THAT(trailer, ::testing::Not(::testing::HasSubstr("/Info 4 0 R")));
  EXPECT_THAT(run("qpdf --show-object=4 --filtered-stream-data " + quote(path)).output,
              ::testing::HasSubstr("re f"))
      << "the content stays";
}

// Info values that the update does not replace keep their exact bytes, also characters
// outside the reader's text encoding.
TEST(IncrementalEditorOracleTest, InfoValuesKeepTheirBytes) {
  TempDir dir;
  testing::Quiet quiet;
  const auto path = dir / "geotopo.pdf";
  std::filesystem::copy_file(kCorpus / "009-pdflatex-geotopo/GeoTopo-komprimiert.pdf", path);
  const std::string script =
      "import subprocess,json,sys\n"
      "o=json.loads(subprocess.run(['qpdf','--json=2',sys.argv[1]],capture_output=True).stdout)"
      "['qpdf'][1]\n"
      "v=o['obj:'+o['trailer']['value']['/Info']]['value']\n"
      "print(v.get('/Producer'), v.get('/Creator'), v.get('/Author'))\n";
  const std::string before = run("/usr/bin/python3 -c " + quote(script) + " " + quote(path)).output;
  ASSERT_THAT(before, ::testing::HasSubstr("3-Heights\u2122 PDF"));
  stampEveryPage(path, "");
  expectClean(path);
  EXPECT_EQ(run("/usr/bin/python3 -c " + quote(script) + " " + quote(path)).output, before);
}

// Links from a stamped page to the pages of the source: to itself, to the page whose
// number is one below the highest (of generation 1), and to a position the page tree
// leaves empty, which gets no destination.
TEST(IncrementalEditorOracleTest, LinksNameTheSourcePages) {
  TempDir dir;
  testing::Quiet quiet;
  const std::string page = testing::letterPage(3);
  const auto path = dir / "links.pdf";
  testing::writeFile(path, testing::makePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                             "<< /Type /Pages /Kids [5 0 R 4 1 R] /Count 3 >>",
                                             testing::squareContent(), page, page},
                                            {0, 0, 0, 1, 0}));
  auto document = openDocument(path, "");
  ASSERT_TRUE(document->ok());
  PwContext* ctx = BeginIncrementalUpdate(document.get(), nullptr);
  ASSERT_NE(ctx, nullptr);
  testing::makeRepeatable(ctx);
  BeginPageStamping(document.get(), ctx, 1);
  for (int target = 1; target <= 3; ++target) {
    const float y = 40.0f * static_cast<float>(target);
    pw_add_local_link(ctx, 10, y, 60, y + 30, target, nullptr);
  }
  EndPageStamping(document.get(), ctx, 1);
  ctx->modified = true;
  FinishIncrementalUpdate(ctx, document.get());
  expectClean(path);
  const std::string script =
      "import subprocess,json,sys\n"
      "d=json.loads(subprocess.run(['qpdf','--json=2',sys.argv[1]],"
      "capture_output=True).stdout)\n"
      "q=d['qpdf'][1]\n"
      "a=q['obj:'+d['pages'][0]['object']]['value']['/Annots']\n"
      "for r in (q['obj:'+a]['value'] if isinstance(a,str) else a):\n"
      "  v=q['obj:'+r]['value']\n"
      "  print(v['/Dest'][0] if '/Dest' in v else 'none')\n";
  EXPECT_EQ(run("/usr/bin/python3 -c " + quote(script) + " " + quote(path)).output,
            "5 0 R\n4 1 R\nnone\n");
}

// Opened and finished without a change (stampings of pages that do not exist refused):
// not one byte is appended.
TEST(IncrementalEditorOracleTest, UnchangedDocumentKeepsItsBytes) {
  TempDir dir;
  const auto copy = dir / "same.pdf";
  std::filesystem::copy_file(kCorpus / "004-pdflatex-4-pages/pdflatex-4-pages.pdf", copy);
  const std::string before = testing::readFile(copy);
  auto document = openDocument(copy, "");
  PwContext* ctx = BeginIncrementalUpdate(document.get(), nullptr);
  ASSERT_NE(ctx, nullptr);
  {
    testing::Quiet quiet;
    for (int page : {0, -1, 5, 1 << 30}) {
      BeginPageStamping(document.get(), ctx, page);
      EXPECT_EQ(pw_current_scope(ctx), PW_SCOPE_DOCUMENT) << "no page " << page;
    }
    EndPageStamping(document.get(), ctx, 1);
    EXPECT_EQ(pw_current_scope(ctx), PW_SCOPE_DOCUMENT) << "no page being stamped";
  }
  FinishIncrementalUpdate(ctx, document.get());
  EXPECT_EQ(testing::readFile(copy), before);
}

// A source encrypted with AES-256 cannot be extended with objects the writer encrypts
// (nor opened by the reader): it is not updated at all.
TEST(IncrementalEditorOracleTest, RefusesSourcesItCannotEncryptFor) {
  TempDir dir;
  testing::Quiet quiet;
  const auto path = dir / "aes256.pdf";
  const auto made = run("qpdf --encrypt user owner 256 -- " +
                        quote(kCorpus / "001-trivial/minimal-document.pdf") + " " + quote(path));
  ASSERT_EQ(made.status, 0) << made.output;
  const std::string before = testing::readFile(path);
  auto document = openDocument(path, "user");
  EXPECT_EQ(BeginIncrementalUpdate(document.get(), nullptr), nullptr);
  document.reset();
  EXPECT_EQ(testing::readFile(path), before);
}

// A source whose "startxref" names no cross-reference section opens only through the
// reader's rebuild scan. An update would chain to that offset with /Prev, and readers of
// the result would lose every source object; the file is left as it is instead.
TEST(IncrementalEditorOracleTest, RefusesSourcesWhoseStartxrefNamesNoSection) {
  TempDir dir;
  testing::Quiet quiet;
  const auto path = dir / "misplaced.pdf";
  std::string pdf = testing::makePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      testing::letterPage(4), testing::squareContent()});
  const size_t at = pdf.rfind("startxref\n") + 10;
  const size_t end = pdf.find('\n', at);
  pdf.replace(at, end - at, std::to_string(std::stoul(pdf.substr(at, end - at)) + 7));
  testing::writeFile(path, pdf);
  auto document = openDocument(path, "");
  ASSERT_TRUE(document->ok()) << "the reader rebuilds the table";
  EXPECT_EQ(BeginIncrementalUpdate(document.get(), nullptr), nullptr);
  document.reset();
  EXPECT_EQ(testing::readFile(path), pdf);
}

// A last trailer whose dictionary never closes (here a hex string swallows the brackets)
// runs on to the end of the file: readers of an update would take its first objects for
// part of that trailer, and what they found would depend on those bytes. The file is left
// as it is instead.
TEST(IncrementalEditorOracleTest, RefusesSourcesWhoseLastTrailerRunsOn) {
  TempDir dir;
  const auto path = dir / "open-trailer.pdf";
  const std::string pdf = testing::makePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       testing::letterPage(4), testing::squareContent()},
      {}, "/ID [<00><0");
  testing::writeFile(path, pdf);
  std::vector<std::string> reports;
  ScopedErrorHook hook([&reports](const ErrorReport& r) { reports.push_back(r.format); });
  auto document = openDocument(path, "");
  ASSERT_TRUE(document->ok());
  EXPECT_EQ(BeginIncrementalUpdate(document.get(), nullptr), nullptr);
  document.reset();
  EXPECT_EQ(testing::readFile(path), pdf);
  EXPECT_THAT(reports, ::testing::Contains(::testing::HasSubstr("trailer runs on")));
}

}  // namespace
}  // namespace paxodor
