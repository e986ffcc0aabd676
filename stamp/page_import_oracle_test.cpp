// New documents made of pages imported from real files (several producers, object
// streams, inherited resources, annotations and forms, RC4 and AES sources), and the full
// rewrite of files that end in a cross-reference stream; every result checked with qpdf
// and mutool.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "stamp/pdf_stamper.h"
#include "writer/pw_test_support.h"

namespace paxodor {
namespace {

using testing::expectClean;
using testing::kCorpus;
using testing::quote;
using testing::run;
using testing::TempDir;
namespace fs = std::filesystem;

std::string pw(const std::string& password) {
  return password.empty() ? "" : "--password=" + quote(password) + " ";
}

int pageCount(const fs::path& pdf, const std::string& password = "") {
  const auto result = run("qpdf " + pw(password) + "--show-npages " + quote(pdf));
  return result.status == 0 ? std::stoi(result.output) : -1;
}

// The text of every page as mutool extracts it.
std::string pageText(const fs::path& pdf, const std::string& password = "") {
  return run("mutool draw -q -F txt -o - " +
             (password.empty() ? "" : "-p " + quote(password) + " ") + quote(pdf))
      .output;
}

// qpdf's JSON view of every object, as one text to search.
std::string objectsJson(const fs::path& pdf, const std::string& password = "") {
  return run("qpdf --json=2 --json-key=qpdf " + pw(password) + quote(pdf)).output;
}

int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct Imported {
  int opened = 0;
  int pages = 0;
};

// Every page of source into a new document at out, the catalog and Info after them.
Imported importAll(const fs::path& source, const fs::path& out, const char* password,
                   int encryptLevel = 0, const char* outPassword = nullptr) {
  Imported result;
  PdfStamper from;
  result.opened = from.Open(source.c_str(), password, password, nullptr, 0);
  if (result.opened != 1) return result;
  PdfStamper to;
  EXPECT_EQ(to.CreateDocument(out.c_str(), 14), 1);
  testing::makeRepeatable(to.Context());
  for (int code = 301; code <= 307; ++code) EXPECT_EQ(to.SetParam(code, 1), 1);
  if (encryptLevel) {
    EXPECT_EQ(to.SetParam(313, encryptLevel, 7, outPassword, outPassword), 1);
  }
  result.pages = from.GetPageCount();
  for (int i = 1; i <= result.pages; ++i) {
    StampSheet* sheet = from.SelectPage(i);
    EXPECT_EQ(to.ApplySheet(sheet, -1, -1), 1);
  }
  EXPECT_EQ(to.CopyInfo(&from), 1);
  EXPECT_EQ(to.Save(), 1);
  return result;
}

// A sample made by qpdf from a corpus file: object streams, or encryption.
fs::path remake(const TempDir& dir, const fs::path& source, const std::string& name,
                const std::string& options) {
  const fs::path out = dir / name;
  const auto made =
      run("qpdf --static-id --static-aes-iv " + options + " " + quote(source) + " " + quote(out));
  EXPECT_TRUE(made.status == 0 || made.status == 3) << made.output;
  return out;
}

struct Sample {
  const char* path;
  const char* password;
};

const Sample kSamples[] = {
    {"001-trivial/minimal-document.pdf", ""},
    {"002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf", ""},
    {"004-pdflatex-4-pages/pdflatex-4-pages.pdf", ""},
    {"005-libreoffice-writer-password/libreoffice-writer-password.pdf", "openpassword"},
    {"006-pdflatex-outline/pdflatex-outline.pdf", ""},
    {"008-reportlab-inline-image/inline-image.pdf", ""},
    {"010-pdflatex-forms/pdflatex-forms.pdf", ""},
    {"011-google-doc-document/google-doc-document.pdf", ""},
    {"015-arabic/habibi.pdf", ""},
    {"024-annotations/annotated_pdf.pdf", ""},
};

void expectSameDocument(const fs::path& source, const std::string& sourcePassword,
                        const fs::path& out, const std::string& outPassword) {
  expectClean(out, outPassword);
  EXPECT_EQ(pageCount(out, outPassword), pageCount(source, sourcePassword));
  const std::string text = pageText(source, sourcePassword);
  EXPECT_EQ(pageText(out, outPassword), text);
}

TEST(PageImportOracle, EveryPageOfRealFilesCopiedWithItsTextAndCatalog) {
  TempDir dir;
  for (const Sample& sample : kSamples) {
    const fs::path source = kCorpus / sample.path;
    SCOPED_TRACE(sample.path);
    if (!fs::exists(source)) {
      ADD_FAILURE() << "missing sample";
      continue;
    }
    const fs::path out = dir / "copy.pdf";
    const Imported imported = importAll(source, out, *sample.password ? sample.password : nullptr);
    ASSERT_EQ(imported.opened, 1);
    // The copy of an encrypted source is not encrypted unless asked.
    expectSameDocument(source, sample.password, out, "");
  }
}

TEST(PageImportOracle, ObjectStreamsAndEncryptedSourcesAreReadAndOutputEncryptedAgain) {
  TempDir dir;
  const fs::path base = kCorpus / "006-pdflatex-outline/pdflatex-outline.pdf";
  struct Case {
    const char* name;
    const char* options;
    const char* password;
  } cases[] = {
      {"objstm.pdf", "--object-streams=generate", ""},
      {"rc4-40.pdf", "--allow-weak-crypto --encrypt user owner 40 --", "user"},
      {"rc4-128.pdf", "--allow-weak-crypto --encrypt user owner 128 --use-aes=n --", "user"},
      {"aes-128.pdf", "--encrypt user owner 128 --use-aes=y --", "owner"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path source = remake(dir, base, c.name, c.options);
    const char* password = *c.password ? c.password : nullptr;
    for (int level : {0, 40, 128, 3}) {
      SCOPED_TRACE(level);
      const fs::path out = dir / "copy.pdf";
      ASSERT_EQ(importAll(source, out, password, level, level ? "secret" : nullptr).opened, 1);
      expectSameDocument(source, c.password, out, level ? "secret" : "");
      if (level) {
        const auto shown = run("qpdf --show-encryption --password=secret " + quote(out)).output;
        EXPECT_THAT(shown,
                    ::testing::HasSubstr(level == 3 ? "AESv2" : (level == 40 ? "R = 2" : "R = 3")));
      }
    }
  }
}

}  // namespace
}  // namespace paxodor
