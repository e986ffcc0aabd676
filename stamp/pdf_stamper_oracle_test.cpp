// The application's road through the stamper on real files: open (with passwords), count
// the pages, replace the Info, stamp a watermark on every page and save; the result
// checked with qpdf and mutool.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string_view>

#include "reader/report_error.h"

#include "stamp/pdf_stamper.h"
#include "stamp/testing/page_import_test_support.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

using testing::expectClean;
using testing::kCorpus;
using testing::quote;
using testing::run;
using testing::TempDir;

const char kWatermark[] = "PAXWATERMARK";
const std::filesystem::path kUpdateSources =
    std::filesystem::path(PAXODOR_TEST_SRC_DIR) / "testdata";
const char kTitle[] =
    "Paxodor \xCE\xA4\xCE\xAF\xCF\x84\xCE\xBB\xCE\xBF\xCF\x82 \xE6\x96\x87\xE6\x9B\xB8";
const char kAuthor[] = "Ana (\\) Lopez";

// /Title and /Author of the trailer's Info, as qpdf decodes them (UTF-8).
std::string infoTexts(const std::filesystem::path& pdf, const std::string& password) {
  const std::string script =
      "import subprocess,json,sys\n"
      "d=json.loads(subprocess.run(['qpdf','--json=2']+sys.argv[2:]+[sys.argv[1]],"
      "capture_output=True).stdout)['qpdf'][1]\n"
      "i=d['obj:'+d['trailer']['value']['/Info']]['value']\n"
      "for k in ('/Title','/Author'):\n"
      "  v=i[k]\n"
      "  print(v[2:] if v.startswith('u:') else bytes.fromhex(v[2:]).decode('latin-1') "
      "if v.startswith('b:') else v)\n";
  return run("/usr/bin/python3 -c " + quote(script) + " " + quote(pdf) +
             (password.empty() ? "" : " --password=" + quote(password)))
      .output;
}

// What the application does with one produced file; the result of Open.
int convert(const std::filesystem::path& path, const char* owner, const char* user,
            bool sameResourceNames = false) {
  PdfStamper stamper;
  int opened = stamper.Open(path.c_str(), owner, user, nullptr, 0);
  if (opened == -2) opened = stamper.Open(path.c_str(), user, owner, nullptr, 0);
  if (opened != 1) return opened;
  testing::makeRepeatable(stamper.Context());
  // The resource names come from the clock; two updates of one file need different ones.
  if (sameResourceNames) pw_make_resource_tag(stamper.Context());
  const int pages = stamper.GetPageCount();
  stamper.SetInfo(kTitle, kAuthor, nullptr, nullptr, nullptr, nullptr);
  for (int page = 1; page <= pages; ++page) {
    StampSheet sheet(1, 594, 792, 0, 64, 64, 64, 64, 4);
    StampSpec spec;
    spec.fontName = "Helvetica-Bold";
    spec.text = kWatermark;
    spec.x = spec.y = -9;
    spec.fontSize = 36;
    spec.rotation = 45;
    spec.color = 0x0000C0;
    sheet.AddTextStamp(spec);
    EXPECT_EQ(stamper.ApplySheet(&sheet, 1, page), 1) << page;
  }
  EXPECT_EQ(stamper.Save(), 1);
  return 1;
}

void checkConverted(const std::filesystem::path& path, const std::string& password,
                    const char* owner, const char* user, bool sameResourceNames = false) {
  SCOPED_TRACE(path.filename().string());
  const std::string before = testing::readFile(path);
  const std::string pw = password.empty() ? "" : "--password=" + quote(password) + " ";
  // Warnings about the source are not this program's to answer for.
  const int pages = std::stoi(run("qpdf --no-warn " + pw + "--show-npages " + quote(path)).output);
  {
    // A wrong password is refused, and the stamper stays usable.
    PdfStamper stamper;
    if (!password.empty()) {
      EXPECT_EQ(stamper.Open(path.c_str(), "wrong", "wrong", nullptr, 0), -2);
      EXPECT_EQ(stamper.Mode(), 0);
    }
    ASSERT_EQ(stamper.Open(path.c_str(), owner, user, nullptr, 0), 1);
    EXPECT_EQ(stamper.GetPageCount(), pages);
  }
  EXPECT_EQ(testing::readFile(path), before) << "opened and saved without changes";
  ASSERT_EQ(convert(path, owner, user, sameResourceNames), 1);
  const std::string after = testing::readFile(path);
  ASSERT_GT(after.size(), before.size());
  EXPECT_EQ(after.substr(0, before.size()), before) << "the original bytes stay a prefix";
  expectClean(path, password);
  EXPECT_EQ(std::stoi(run("qpdf " + pw + "--show-npages " + quote(path)).output), pages);
  EXPECT_EQ(infoTexts(path, password), std::string(kTitle) + "\n" + kAuthor + "\n");
  for (int page = 1; page <= pages; ++page) {
    const std::string text =
        run("mutool draw -F txt " + (password.empty() ? "" : "-p " + quote(password) + " ") +
            "-o - " + quote(path) + " " + std::to_string(page))
            .output;
    EXPECT_THAT(text, ::testing::HasSubstr(kWatermark)) << "page " << page;
  }
}

TEST(PdfStamperOracleTest, WatermarksAndInfoOnRealFiles) {
  TempDir dir;
  testing::Quiet quiet;
  const struct {
    const char* file;
    const char* password;
  } files[] = {
      {"001-trivial/minimal-document.pdf", ""},
      {"004-pdflatex-4-pages/pdflatex-4-pages.pdf", ""},
      {"015-arabic/habibi-rotated.pdf", ""},
      {"022-pdfkit/pdfkit.pdf", ""},
      {"005-libreoffice-writer-password/libreoffice-writer-password.pdf", "openpassword"},
  };
  int n = 0;
  for (const auto& f : files) {
    const auto copy = dir / ("f" + std::to_string(n++) + ".pdf");
    std::filesystem::copy_file(kCorpus / f.file, copy);
    const char* pw = *f.password ? f.password : nullptr;
    checkConverted(copy, f.password, pw, pw);
  }
}

// Encrypted copies made by qpdf; the application passes (owner, user) and then swaps them.
TEST(PdfStamperOracleTest, WatermarksAndInfoOnEncryptedFiles) {
  TempDir dir;
  testing::Quiet quiet;
  const auto original = kCorpus / "004-pdflatex-4-pages/pdflatex-4-pages.pdf";
  const struct {
    const char* name;
    const char* options;
  } variants[] = {
      {"rc4-128", "--static-id --allow-weak-crypto --encrypt user owner 128 --use-aes=n --"},
      {"aes-128", "--static-id --static-aes-iv --encrypt user owner 128 --use-aes=y --"},
  };
  for (const auto& v : variants) {
    const auto path = dir / (std::string(v.name) + ".pdf");
    const auto made =
        run("qpdf " + std::string(v.options) + " " + quote(original) + " " + quote(path));
    ASSERT_EQ(made.status, 0) << made.output;
    checkConverted(path, "user", "owner", "user");
  }
}

// Files rewritten by other tools into other structures, each updated twice: the second
// update goes on top of the first, which ends in a classic section whatever the source
// ended in.
TEST(PdfStamperOracleTest, WatermarksAndInfoTwiceOnRewrittenFiles) {
  if (run("gs --version").status != 0) GTEST_SKIP() << "Ghostscript is needed";
  TempDir dir;
  testing::Quiet quiet;
  const auto original = kCorpus / "006-pdflatex-outline/pdflatex-outline.pdf";
  const struct {
    const char* name;
    const char* command;  // IN and OUT stand for the two files
  } variants[] = {
      {"linearized", "qpdf --linearize IN OUT"},
      {"no object streams", "qpdf --object-streams=disable IN OUT"},
      {"object streams", "qpdf --object-streams=generate IN OUT"},
      {"mutool", "mutool clean -gggg -d IN OUT"},
      {"ghostscript", "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=OUT IN"},
      {"garbage after the end", "cp IN OUT && printf '\\n\\001 junk %%%%EOF\\r\\n' >> OUT"},
  };
  int n = 0;
  for (const auto& v : variants) {
    SCOPED_TRACE(v.name);
    const auto path = dir / ("v" + std::to_string(n++) + ".pdf");
    std::string command;
    for (const char* c = v.command; *c;) {
      if (std::string_view(c).starts_with("IN")) {
        command += quote(original);
        c += 2;
      } else if (std::string_view(c).starts_with("OUT")) {
        command += quote(path);
        c += 3;
      } else {
        command += *c++;
      }
    }
    const auto made = run(command);
    ASSERT_EQ(made.status, 0) << made.output;
    checkConverted(path, "", nullptr, nullptr);
    checkConverted(path, "", nullptr, nullptr);
  }
}

// Page trees that promise more pages than they hold: the positions the reader fills with
// empty pages name no object, so the update's page tree lists only the real pages.
TEST(PdfStamperOracleTest, PagesTheSourceLacksStayOutOfTheNewPageTree) {
  TempDir dir;
  testing::Quiet quiet;
  const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
  const std::string page = testing::letterPage(4);
  const std::string content = testing::squareContent();
  // Eleven real pages over twelve positions, the second one empty: two leaves.
  std::vector<std::string> inner = {catalog, "", page, content,
                                    "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 2 >>"};
  std::string kids = "5 0 R";
  for (int n = 6; n < 16; ++n) {
    inner.push_back(page);
    kids += " " + std::to_string(n) + " 0 R";
  }
  inner[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 12 >>";
  const struct {
    const char* name;
    std::vector<std::string> bodies;
    int pages;
  } cases[] = {
      {"count above the leaves",
       {catalog, "<< /Type /Pages /Kids [3 0 R] /Count 3 >>", page, content},
       1},
      {"kid beyond the objects",
       {catalog, "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 >>", page, content},
       1},
      {"kid naming a free entry",
       {catalog, "<< /Type /Pages /Kids [3 0 R 5 0 R 6 0 R] /Count 3 >>", page, content, "", page},
       2},
      {"inner node short of its count", inner, 11},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir / ("broken" + std::to_string(n++) + ".pdf");
    testing::writeFile(path, testing::makePdf(c.bodies));
    ASSERT_EQ(convert(path, nullptr, nullptr), 1);
    expectClean(path);
    EXPECT_EQ(run("qpdf --show-npages " + quote(path)).output, std::to_string(c.pages) + "\n");
    for (int p = 1; p <= c.pages; ++p) {
      EXPECT_THAT(run("mutool draw -F txt -o - " + quote(path) + " " + std::to_string(p)).output,
                  ::testing::HasSubstr(kWatermark))
          << "page " << p;
    }
  }
}

// The trailer's /ID strings as qpdf reads them, in hexadecimal: "FIRST SECOND", empty when
// there is none.
std::string trailerId(const std::filesystem::path& pdf, const std::string& password) {
  const std::string facts = run("/usr/bin/python3 " +
                                quote(std::filesystem::path(PAXODOR_SOURCE_DIR) / "writer" /
                                      "testdata" / "pdf_facts.py") +
                                " " + quote(pdf) + (password.empty() ? "" : " " + quote(password)))
                                .output;
  std::smatch m;
  if (!std::regex_search(facts, m, std::regex("id1 ([0-9a-f]*)\nid2 ([0-9a-f]*)\n"))) return "";
  return m[1].str() + " " + m[2].str();
}

// Unusual sources made by testdata/make_update_sources.py. An update that goes ahead keeps
// every page and the password that opened the source, and gives a source without /ID a new
// one of its own; one that would lose pages is refused, with the reason reported and the
// file left as it was.
TEST(PdfStamperOracleTest, UnusualSourcesAreUpdatedWholeOrLeftAlone) {
  TempDir dir;
  testing::Quiet quiet;
  const struct {
    const char* file;
    const char* password;
    int opened;      // 1, or the refusal: -1 pages would be lost, -2 no password fits
    const char* id;  // the update's /ID; null: a new one
    const char* firstPage = nullptr;  // mutool's account of the updated first page
  } cases[] = {
      {"direct-kids.pdf", "", -1, nullptr},
      {"unreached-page.pdf", "", -1, nullptr},
      // The cross-reference entry of its one page names another object: the reader finds
      // no page, where readers that rebuild the table find it.
      {"misplaced-page.pdf", "", -1, nullptr},
      // One page 120 levels down, its box and rotation given by the root: the page keeps
      // them when the new page tree no longer does.
      {"deep-tree.pdf", "", 1, nullptr,
       "<MediaBox l=\"0\" b=\"0\" r=\"400\" t=\"300\" />\n<Rotate v=\"90\" />"},
      {"no-pages.pdf", "", 1, nullptr},
      // The key was made without an identifier: the update states an empty one.
      {"rc4-40-no-id.pdf", "user", 1, " "},
      {"rc4-128-no-id.pdf", "user", 1, " "},
      {"aes-128-no-id.pdf", "user", 1, " "},
      {"v1-no-length.pdf", "user", 1,
       "404142434445464748494a4b4c4d4e4f 404142434445464748494a4b4c4d4e4f"},
      // Revisions up to 4 need a /U of 32 bytes; this one is not read as encrypted data.
      {"r4-short-u.pdf", "user", -2, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto path = dir / c.file;
    std::filesystem::copy_file(kUpdateSources / c.file, path);
    const char* pw = *c.password ? c.password : nullptr;
    if (c.opened == 1) {
      // The owner password is tried first, as the application does.
      checkConverted(path, c.password, pw ? "owner" : nullptr, pw);
      const std::string id = trailerId(path, c.password);
      if (c.id) {
        EXPECT_EQ(id, c.id);
      } else {
        EXPECT_TRUE(std::regex_match(id, std::regex("([0-9a-f]{32}) \\1"))) << id;
        EXPECT_NE(id.substr(0, 32), std::string(32, '0'));
      }
      if (c.firstPage) {
        EXPECT_THAT(run("mutool pages " + quote(path) + " 1").output,
                    ::testing::HasSubstr(c.firstPage));
      }
      continue;
    }
    const std::string before = testing::readFile(path);
    std::vector<std::string> reports;
    {
      ScopedErrorHook hook(
          [&reports](const ErrorReport& r) { reports.push_back(renderReport(r)); });
      EXPECT_EQ(convert(path, pw ? "owner" : nullptr, pw), c.opened);
    }
    EXPECT_EQ(testing::readFile(path), before);
    if (c.opened == -1) {
      const char* reason = "a new page tree would keep only ";
      EXPECT_THAT(reports, ::testing::Contains(::testing::HasSubstr(reason)));
      PdfStamper stamper;
      EXPECT_EQ(stamper.Open(path.c_str(), nullptr, nullptr, nullptr, 0), -1);
      EXPECT_THAT(stamper.OpenFailure(), ::testing::HasSubstr(reason));
      // The pages the reason counts are those that qpdf finds.
      std::string pages = run("qpdf --no-warn --show-npages " + quote(path)).output;
      pages = pages.substr(0, pages.find('\n'));
      EXPECT_THAT(stamper.OpenFailure(), ::testing::HasSubstr(" of its " + pages + " pages"));
      EXPECT_EQ(stamper.Save(), 1);
      EXPECT_EQ(testing::readFile(path), before);
    }
  }
  // Two updates of the same source, with the stamper's own randomness, do not share one.
  std::set<std::string> ids;
  for (int n = 0; n < 2; ++n) {
    const auto again = dir / ("again" + std::to_string(n) + ".pdf");
    std::filesystem::copy_file(kUpdateSources / "leading-junk.pdf", again);
    PdfStamper stamper;
    ASSERT_EQ(stamper.Open(again.c_str(), nullptr, nullptr, nullptr, 0), 1);
    StampSheet sheet;
    ASSERT_EQ(stamper.ApplySheet(&sheet, 1, 1), 1);
    ASSERT_EQ(stamper.Save(), 1);
    EXPECT_TRUE(ids.insert(trailerId(again, "")).second);
  }
}

// Bytes before the header, in a file with a classic table and in one with object streams:
// the update lists its offsets from the header as the source does, so it is byte for byte
// the update of the same file without those bytes.
TEST(PdfStamperOracleTest, BytesBeforeTheHeaderDoNotMoveTheUpdatesOffsets) {
  TempDir dir;
  testing::Quiet quiet;
  for (const char* file : {"leading-junk.pdf", "leading-junk-objstm.pdf"}) {
    SCOPED_TRACE(file);
    const std::string source = testing::readFile(kUpdateSources / file);
    const size_t header = source.find("%PDF-");
    ASSERT_GT(header, 0u);
    const auto plain = dir / (std::string("plain-") + file);
    testing::writeFile(plain, source.substr(header));
    checkConverted(plain, "", nullptr, nullptr, true);
    const auto junk = dir / file;
    testing::writeFile(junk, source);
    ASSERT_EQ(convert(junk, nullptr, nullptr, true), 1);
    expectClean(junk);
    EXPECT_EQ(run("qpdf --show-npages " + quote(junk)).output, "2\n");
    const std::string updated = testing::readFile(junk);
    ASSERT_GT(updated.size(), source.size());
    EXPECT_EQ(updated.substr(0, source.size()), source);
    EXPECT_EQ(updated.substr(source.size()),
              testing::readFile(plain).substr(source.size() - header));
  }
}

// Catalog, pages and Info of later generations are written again under their own
// generation, which the references of the objects left alone still name; in encrypted
// files their strings are encrypted under it.
TEST(PdfStamperOracleTest, ObjectsOfLaterGenerationsKeepTheirGeneration) {
  TempDir dir;
  testing::Quiet quiet;
  const std::string page = testing::letterPage(4);
  const auto plain = dir / "generations.pdf";
  testing::writeFile(
      plain,
      testing::makePdf({"<< /Type /Catalog /Pages 2 0 R /OpenAction [5 1 R /Fit] >>",
                        "<< /Type /Pages /Kids [3 1 R 5 1 R] /Count 2 >>", page,
                        testing::squareContent(), page, "<< /Title (old) /Subject (kept) >>"},
                       {1, 0, 1, 0, 1, 2}, "/Info 6 2 R "));
  const std::filesystem::path testdata = std::filesystem::path(PAXODOR_TEST_SRC_DIR) / "testdata";
  std::vector<std::filesystem::path> sources = {plain};
  for (const char* name : {"generations-rc4.pdf", "generations-aes.pdf"}) {
    sources.push_back(dir / name);
    std::filesystem::copy_file(testdata / name, sources.back());
  }
  const std::string script =
      "import subprocess,json,sys\n"
      "d=json.loads(subprocess.run(['qpdf','--json=2',sys.argv[1]],"
      "capture_output=True).stdout)\n"
      "t=d['qpdf'][1]['trailer']['value']\n"
      "print(' '.join(p['object'] for p in d['pages']), t['/Root'], t['/Info'], sep='|')\n";
  for (const auto& path : sources) {
    SCOPED_TRACE(path.filename().string());
    expectClean(path);
    checkConverted(path, "", nullptr, nullptr);
    EXPECT_EQ(run("/usr/bin/python3 -c " + quote(script) + " " + quote(path)).output,
              "3 1 R 5 1 R|1 1 R|6 2 R\n");
    // The catalog's open action, left as it was, finds the stamped page.
    EXPECT_THAT(run("qpdf --show-object=5,1 " + quote(path)).output,
                ::testing::HasSubstr("/Resources"));
  }
}

// A font installed in the system draws in a new document as it does in an update: every
// writer context resolves fonts the same way.
TEST(PdfStamperOracleTest, InstalledFontsDrawInNewDocumentsAndUpdates) {
  TempDir dir;
  const auto updated = dir / "updated.pdf";
  std::filesystem::copy_file(kCorpus / "004-pdflatex-4-pages/pdflatex-4-pages.pdf", updated);
  const auto created = dir / "created.pdf";
  StampSpec spec;
  spec.fontName = "DejaVu Sans";
  spec.text = "PAXINSTALLED";
  spec.x = spec.y = -9;
  spec.fontSize = 30;
  for (const auto& path : {created, updated}) {
    SCOPED_TRACE(path.filename().string());
    {
      PdfStamper stamper;
      ASSERT_EQ(path == created ? stamper.CreateDocument(path.c_str(), 14)
                                : stamper.Open(path.c_str(), nullptr, nullptr, nullptr, 0),
                1);
      StampSheet sheet(1, 594, 792, 0, 64, 64, 64, 64, 4);
      sheet.AddTextStamp(spec);
      EXPECT_EQ(stamper.ApplySheet(&sheet, 1, 1), 1);
      EXPECT_EQ(stamper.Save(), 1);
    }
    expectClean(path);
    EXPECT_THAT(run("mutool draw -F txt -o - " + quote(path) + " 1").output,
                ::testing::HasSubstr("PAXINSTALLED"));
    EXPECT_THAT(run("mutool info -F " + quote(path)).output,
                ::testing::HasSubstr("TrueType 'DejaVu Sans'"));
  }
}

// Sources made by testdata/make_update_sources.py whose page tree loops, or that the reader
// opens only by rebuilding a damaged cross-reference table: other readers find their one
// page, the update is refused with a reason that names the cause, and the file keeps its
// bytes.
TEST(PdfStamperOracleTest, LoopingAndDamagedSourcesAreRefusedWithTheirCause) {
  TempDir dir;
  testing::Quiet quiet;
  const std::string loop =
      "document cannot be updated: its page tree loops back on itself, a node listing itself or "
      "a node above it among its kids (Loop in Pages tree)";
  const std::string rebuilt =
      "document cannot be updated in place: its cross-reference table is damaged and had to be "
      "rebuilt (";
  const struct {
    const char* file;
    std::string reason;
  } cases[] = {
      {"looping-tree.pdf", loop},
      {"self-kid.pdf", loop},
      {"unread-xref.pdf", rebuilt + "Couldn't read xref table)"},
      {"null-catalog.pdf", rebuilt + "Catalog object is wrong type (null))"},
      {"null-pages.pdf", rebuilt + "Top-level pages object is wrong type (null))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto path = dir / c.file;
    std::filesystem::copy_file(kUpdateSources / c.file, path);
    EXPECT_EQ(run("qpdf --no-warn --show-npages " + quote(path)).output, "1\n");
    const std::string before = testing::readFile(path);
    {
      PdfStamper stamper;
      EXPECT_EQ(stamper.Open(path.c_str(), nullptr, nullptr, nullptr, 0), -1);
      EXPECT_EQ(stamper.OpenFailure(), c.reason);
      EXPECT_EQ(stamper.Save(), 1);
    }
    EXPECT_EQ(testing::readFile(path), before);
  }
}

// The update writes RC4 and AES-128 only. An AES-256 file is refused as such (-1 with the
// reason), whatever the reader makes of its passwords, and stays as it was.
TEST(PdfStamperOracleTest, Aes256FilesAreRefusedForWhatTheyAre) {
  TempDir dir;
  const auto original = kCorpus / "004-pdflatex-4-pages/pdflatex-4-pages.pdf";
  for (const char* revision : {"--force-R5", ""}) {
    SCOPED_TRACE(revision);
    const auto path = dir / "aes256.pdf";
    std::filesystem::remove(path);
    const auto made = run("qpdf --allow-weak-crypto --encrypt user owner 256 " +
                          std::string(revision) + " -- " + quote(original) + " " + quote(path));
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string before = testing::readFile(path);
    {
      PdfStamper stamper;
      EXPECT_EQ(stamper.Open(path.c_str(), "owner", "user", nullptr, 0), -1);
      EXPECT_EQ(stamper.OpenFailure(),
                "the file's encryption (AES-256) is one the update cannot write");
      EXPECT_EQ(stamper.Mode(), 0);
      EXPECT_EQ(stamper.Save(), 1);
    }
    EXPECT_EQ(testing::readFile(path), before);
  }
  // An RC4 file's wrong password stays a password failure, with nothing more to say.
  const auto rc4 = dir / "rc4.pdf";
  ASSERT_EQ(run("qpdf --allow-weak-crypto --encrypt user owner 128 --use-aes=n -- " +
                quote(original) + " " + quote(rc4))
                .status,
            0);
  PdfStamper stamper;
  EXPECT_EQ(stamper.Open(rc4.c_str(), "wrong", "wrong", nullptr, 0), -2);
  EXPECT_EQ(stamper.OpenFailure(), "");
}

}  // namespace
}  // namespace paxodor
