// The application's road through the stamper on real files: open (with passwords), count
// the pages, replace the Info, stamp a watermark on every page and save; the result
// checked with qpdf and mutool.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "stamp/pdf_stamper.h"
#include "writer/pw_test_support.h"

namespace paxodor {
namespace {

using testing::expectClean;
using testing::kCorpus;
using testing::quote;
using testing::run;
using testing::TempDir;

const char kWatermark[] = "PAXWATERMARK";
const char kTitle[] =
    "Paxodor \xCE\xA4\xCE\xAF\xCF\x84\xCE\xBB\xCE\xBF\xCF\x82 \xE6\x96\x87\xE6\x9B\xB8";
const char kAuthor[] = "Ana (\\) Lopez";

// /Title and /Author of the trailer's Info, as qpdf decodes them (UTF-8).
std::string infoTexts(const std::filesystem::path& pdf, const std::string& password) {
  const std::string script =
      "import subprocess,json,sys\n"
      "d=json.loads(subprocess.run(['qpdf','--json=2']+sys.argv[2:]+[sys.argv[1]],"
      "capture_output=True).stdout)['qpdf'][1]\n"
      "i=d['obj:'+d['trailer']['value']['/Info'].split()[0]+' 0 R']['value']\n"
      "for k in ('/Title','/Author'):\n"
      "  v=i[k]\n"
      "  print(v[2:] if v.startswith('u:') else bytes.fromhex(v[2:]).decode('latin-1') "
      "if v.startswith('b:') else v)\n";
  return run("/usr/bin/python3 -c " + quote(script) + " " + quote(pdf) +
             (password.empty() ? "" : " --password=" + quote(password)))
      .output;
}

// What the application does with one produced file; the result of Open.
int convert(const std::filesystem::path& path, const char* owner, const char* user) {
  PdfStamper stamper;
  int opened = stamper.Open(path.c_str(), owner, user, nullptr, 0);
  if (opened == -2) opened = stamper.Open(path.c_str(), user, owner, nullptr, 0);
  if (opened != 1) return opened;
  testing::makeRepeatable(stamper.Context());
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
                    const char* owner, const char* user) {
  SCOPED_TRACE(path.filename().string());
  const std::string before = testing::readFile(path);
  const std::string pw = password.empty() ? "" : "--password=" + quote(password) + " ";
  const int pages = std::stoi(run("qpdf " + pw + "--show-npages " + quote(path)).output);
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
  ASSERT_EQ(convert(path, owner, user), 1);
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

}  // namespace
}  // namespace paxodor
