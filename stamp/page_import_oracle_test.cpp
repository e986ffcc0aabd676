// New documents made of pages imported from real files (several producers, object
// streams, inherited resources, annotations and forms, RC4 and AES sources), and the full
// rewrite of files that end in a cross-reference stream; every result checked with qpdf
// and mutool.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>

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
namespace fs = std::filesystem;

std::string pw(const std::string& password) {
  return password.empty() ? "" : "--password=" + quote(password) + " ";
}

int pageCount(const fs::path& pdf, const std::string& password = "") {
  const auto result = run("qpdf " + pw(password) + "--show-npages " + quote(pdf));
  return result.status == 0 ? std::stoi(result.output) : -1;
}

// The text of the pages as mutool extracts it, without its warnings (links to pages
// that were not imported point nowhere).
std::string pageText(const fs::path& pdf, const std::string& password = "",
                     const std::string& pages = "") {
  const std::string output =
      run("mutool draw -q -F txt -o - " + (password.empty() ? "" : "-p " + quote(password) + " ") +
          quote(pdf) + " " + pages)
          .output;
  std::string text;
  for (size_t at = 0; at < output.size();) {
    size_t end = output.find('\n', at);
    end = end == std::string::npos ? output.size() : end + 1;
    if (output.compare(at, 9, "warning: ") != 0) text.append(output, at, end - at);
    at = end;
  }
  return text;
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

// A sample that qpdf makes from a corpus file, and the password that opens it.
struct Remade {
  const char* name;
  const char* options;
  const char* password;
};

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

// The outline as mutool lists it (titles and target pages), the catalog's keys and the
// Info entries a copy takes over (a new document gets a creation date of its own when
// the source has none).
std::string catalogFacts(const fs::path& pdf, const std::string& password) {
  const std::string script =
      "import json,sys\n"
      "d=json.load(sys.stdin)['qpdf'][1]\n"
      "t=d['trailer']['value']\n"
      "root=d['obj:'+t['/Root']]['value']\n"
      "print(sorted(k for k in root if k!='/Pages'))\n"
      "info=d.get('obj:'+t['/Info'],{}).get('value',{}) if '/Info' in t else {}\n"
      "for k in ('/Title','/Author','/Subject','/Creator','/Producer'):\n"
      "  print(k,info.get(k))\n";
  return run("mutool show " + (password.empty() ? "" : "-p " + quote(password) + " ") + quote(pdf) +
             " outline")
             .output +
         run("qpdf --json=2 --json-key=qpdf " + pw(password) + quote(pdf) +
             " | /usr/bin/python3 -c " + quote(script))
             .output;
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
    // The outline, form and other catalog entries, and the document information.
    EXPECT_EQ(catalogFacts(out, ""), catalogFacts(source, sample.password));
  }
}

TEST(PageImportOracle, ObjectStreamsAndEncryptedSourcesAreReadAndOutputEncryptedAgain) {
  TempDir dir;
  const fs::path base = kCorpus / "006-pdflatex-outline/pdflatex-outline.pdf";
  const Remade cases[] = {
      {"objstm.pdf", "--object-streams=generate", ""},
      {"rc4-40.pdf", "--allow-weak-crypto --encrypt user owner 40 --", "user"},
      {"rc4-128.pdf", "--allow-weak-crypto --encrypt user owner 128 --use-aes=n --", "user"},
      {"aes-128.pdf", "--encrypt user owner 128 --use-aes=y --", "owner"},
  };
  for (const Remade& c : cases) {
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

TEST(PageImportOracle, CopiedEncryptionKeepsTheSourcePasswordsAndKey) {
  TempDir dir;
  const fs::path base = kCorpus / "004-pdflatex-4-pages/pdflatex-4-pages.pdf";
  const struct {
    const char* options;
    int kind;
  } cases[] = {
      {"--allow-weak-crypto --encrypt user owner 40 --", 1},
      {"--allow-weak-crypto --encrypt user owner 128 --use-aes=n --", 2},
      {"--encrypt user owner 128 --use-aes=y --", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const fs::path source = remake(dir, base, "source.pdf", c.options);
    const fs::path out = dir / "copy.pdf";
    {
      PdfStamper from;
      ASSERT_EQ(from.Open(source.c_str(), "user", "user", nullptr, 0), 1);
      EXPECT_EQ(from.GetSourceEncryption(), c.kind);
      PdfStamper to;
      ASSERT_EQ(to.CreateDocument(out.c_str(), 14), 1);
      EXPECT_EQ(to.GetSourceEncryption(), 0);
      EXPECT_EQ(to.SetParam(177, &from, 0), 1);
      for (int i = 1; i <= from.GetPageCount(); ++i)
        EXPECT_EQ(to.ImportPage(from.SelectPage(i)), 1);
      EXPECT_EQ(to.CopyInfo(&from), 1);
      EXPECT_EQ(to.Save(), 1);
    }
    for (const char* password : {"user", "owner"}) {
      SCOPED_TRACE(password);
      expectSameDocument(source, password, out, password);
      EXPECT_EQ(
          run("qpdf --show-encryption --password=" + std::string(password) + " " + quote(out))
              .output,
          run("qpdf --show-encryption --password=" + std::string(password) + " " + quote(source))
              .output);
    }
  }
}

// Objects of a kind in the document: /Subtype values of annotations, AcroForm dictionaries.
struct Census {
  int widgets = 0;
  int others = 0;  // annotations that are not widgets
  int acroForms = 0;
  int annotsEntries = 0;
};

Census census(const fs::path& pdf) {
  const std::string script =
      "import json,sys\n"
      "d=json.load(sys.stdin)['qpdf'][1]\n"
      "w=o=a=n=0\n"
      "for k,v in d.items():\n"
      "  v=v.get('value') if isinstance(v,dict) else None\n"
      "  if not isinstance(v,dict): continue\n"
      "  t=v.get('/Subtype')\n"
      "  if v.get('/Type')=='/Annot' or t in ('/Widget','/Link','/Text','/Highlight','/Square'):\n"
      "    if t=='/Widget': w+=1\n"
      "    else: o+=1\n"
      "  if '/AcroForm' in v: a+=1\n"
      "  if v.get('/Type')=='/Page' and '/Annots' in v: n+=1\n"
      "print(w,o,a,n)\n";
  const std::string out =
      run("qpdf --json=2 --json-key=qpdf " + quote(pdf) + " | /usr/bin/python3 -c " + quote(script))
          .output;
  Census c;
  std::sscanf(out.c_str(), "%d %d %d %d", &c.widgets, &c.others, &c.acroForms, &c.annotsEntries);
  return c;
}

// Pages of source chosen by number, with the switches of bits 0..6 (codes 301..307).
void importPages(const fs::path& source, const fs::path& out, std::initializer_list<int> pages,
                 int switches, bool copyInfo = true) {
  PdfStamper from;
  ASSERT_EQ(from.Open(source.c_str(), nullptr, nullptr, nullptr, 0), 1);
  PdfStamper to;
  ASSERT_EQ(to.CreateDocument(out.c_str(), 14), 1);
  for (int code = 301; code <= 307; ++code) to.SetParam(code, (switches >> (code - 301)) & 1);
  for (const int page : pages) EXPECT_EQ(to.ImportPage(from.SelectPage(page)), 1) << page;
  if (copyInfo) {
    EXPECT_EQ(to.CopyInfo(&from), 1);
  }
  EXPECT_EQ(to.Save(), 1);
}

constexpr int kAcroFormSwitch = 1 << 2;
constexpr int kAnnotationSwitch = 1 << 6;

TEST(PageImportOracle, SwitchesChooseWidgetsOtherAnnotationsAndCatalogParts) {
  TempDir dir;
  const fs::path forms = kCorpus / "010-pdflatex-forms/pdflatex-forms.pdf";
  const fs::path annotated = kCorpus / "006-pdflatex-outline/pdflatex-outline.pdf";
  const Census formsAll = census(forms);
  const Census annotatedAll = census(annotated);
  ASSERT_GT(formsAll.widgets, 0);
  ASSERT_GT(annotatedAll.others, 0);
  const struct {
    int switches;
    bool widgets, others, acroForm;
  } cases[] = {
      {kAcroFormSwitch | kAnnotationSwitch, true, true, true},
      {kAcroFormSwitch, true, false, true},
      {kAnnotationSwitch, false, true, false},
      {0, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.switches);
    const fs::path out = dir / "out.pdf";
    for (const fs::path& source : {forms, annotated}) {
      SCOPED_TRACE(source.filename().string());
      importPages(source, out, {1}, c.switches);
      expectClean(out);
      const Census all = census(source);
      const Census got = census(out);
      EXPECT_EQ(got.widgets, c.widgets ? all.widgets : 0);
      EXPECT_EQ(got.others, c.others ? all.others : 0);
      EXPECT_EQ(got.acroForms, c.acroForm ? all.acroForms : 0);
      // The page keeps its list of annotations whatever is copied.
      EXPECT_EQ(got.annotsEntries, all.annotsEntries);
      // Widgets draw text of their own, so the text is the same only with everything.
      if (c.widgets && c.others) {
        EXPECT_EQ(pageText(out), pageText(source, "", "1"));
      }
    }
  }
}

TEST(PageImportOracle, SharedObjectsAreCopiedOnceAndOtherPagesOnlyWhenImported) {
  TempDir dir;
  const fs::path source = kCorpus / "006-pdflatex-outline/pdflatex-outline.pdf";
  const fs::path out = dir / "two.pdf";
  importPages(source, out, {2, 4}, 0x7F);
  expectClean(out);
  EXPECT_EQ(pageCount(out), 2);
  const std::string fonts = run("mutool info -F " + quote(out)).output;
  // Every font of the two pages is there once.
  const std::regex font("Type1 '([A-Z+0-9a-z]+)' \\((\\d+) 0 R\\)");
  std::set<std::string> objects;
  for (std::sregex_iterator it(fonts.begin(), fonts.end(), font), end; it != end; ++it) {
    objects.insert((*it)[1].str() + " " + (*it)[2].str());
  }
  ASSERT_FALSE(objects.empty()) << fonts;
  for (const std::string& o : objects) {
    const std::string name = o.substr(0, o.find(' '));
    EXPECT_EQ(std::count_if(objects.begin(), objects.end(),
                            [&](const std::string& x) { return x.rfind(name + " ", 0) == 0; }),
              1)
        << o;
  }
  const std::string text = pageText(source);
  const std::string got = pageText(out);
  EXPECT_NE(got.find("Foo"), std::string::npos);
  EXPECT_LT(got.size(), text.size());
}

TEST(PageImportOracle, InheritedBoxesRotationAndResourcesBecomeThePagesOwn) {
  TempDir dir;
  const fs::path source = fs::path(PAXODOR_TEST_SRC_DIR) / "testdata" / "inherited.pdf";
  const fs::path out = dir / "inherited.pdf";
  const Imported imported = importAll(source, out, nullptr);
  ASSERT_EQ(imported.opened, 1);
  expectSameDocument(source, "", out, "");
  // Every page's size as mutool sees it (box and rotation), and its text with positions.
  auto pages = [](const fs::path& pdf) {
    const std::string stext = run("mutool draw -q -F stext -o - " + quote(pdf)).output;
    const size_t first = stext.find("<page ");
    return first == std::string::npos ? stext : stext.substr(first);
  };
  const std::string expected = pages(source);
  EXPECT_EQ(pages(out), expected);
  EXPECT_NE(expected.find("width=\"200\" height=\"300\""), std::string::npos);
}

TEST(PageImportOracle, NewDocumentMixesDrawnAndImportedPages) {
  TempDir dir;
  const fs::path source = kCorpus / "004-pdflatex-4-pages/pdflatex-4-pages.pdf";
  const fs::path out = dir / "mixed.pdf";
  {
    PdfStamper from;
    ASSERT_EQ(from.Open(source.c_str(), nullptr, nullptr, nullptr, 0), 1);
    PdfStamper to;
    ASSERT_EQ(to.CreateDocument(out.c_str(), 14), 1);
    StampSheet drawn(1, 400, 300, 0, 10, 10, 10, 10, 4);
    StampSpec spec;
    spec.fontName = "Helvetica";
    spec.text = "DRAWNPAGE";
    spec.x = spec.y = -9;
    spec.fontSize = 24;
    drawn.AddTextStamp(spec);
    EXPECT_EQ(to.ApplySheet(&drawn, 1, 0), 1);
    EXPECT_EQ(to.ApplySheet(from.SelectPage(3), 1, 0), 1);
    EXPECT_EQ(to.Save(), 1);
  }
  expectClean(out);
  EXPECT_EQ(pageCount(out), 2);
  const std::string text = pageText(out);
  EXPECT_NE(run("mutool draw -q -F txt -o - " + quote(out) + " 1").output.find("DRAWNPAGE"),
            std::string::npos)
      << text;
  EXPECT_EQ(run("mutool draw -q -F txt -o - " + quote(out) + " 2").output,
            run("mutool draw -q -F txt -o - " + quote(source) + " 3").output);
  const auto png = dir / "mixed.png";
  EXPECT_EQ(run("mutool draw -q -r 50 -o " + quote(png) + " " + quote(out) + " 1").status, 0);
}

// A sheet with one text stamp in the middle of the page.
void addMark(StampSheet& sheet, const char* text) {
  StampSpec spec;
  spec.fontName = "Helvetica-Bold";
  spec.text = text;
  spec.x = spec.y = -9;
  spec.fontSize = 30;
  sheet.AddTextStamp(spec);
}

// Stamps stand in blocks of their own: the text around them is compared without the
// empty lines between blocks.
std::string withoutEmptyLines(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    if (end - at > 1) out.append(text, at, end - at);
    at = end;
  }
  return out;
}

std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The pages a selection names get the stamp: in place in a classic file (appended to
// it), through a copy that takes the original's place in one with a cross-reference
// stream.
TEST(RewriteOracle, SelectedPagesOfClassicAndCrossReferenceStreamFiles) {
  const fs::path base = kCorpus / "004-pdflatex-4-pages/pdflatex-4-pages.pdf";
  const Remade cases[] = {
      {"classic.pdf", "--object-streams=disable", ""},
      {"plain.pdf", "--object-streams=generate", ""},
      {"aes.pdf", "--object-streams=generate --encrypt user owner 128 --use-aes=y --", "user"},
      {"rc4.pdf",
       "--object-streams=generate --allow-weak-crypto --encrypt user owner 128 --use-aes=n --",
       "owner"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir work;
    const fs::path path = remake(work, base, c.name, c.options);
    const bool classic = std::string(c.options) == "--object-streams=disable";
    ASSERT_EQ(run("qpdf --show-xref " + pw(c.password) + quote(path)).output.find(": compressed") ==
                  std::string::npos,
              classic);
    const std::string before = testing::readFile(path);
    const std::string encryption =
        run("qpdf --show-encryption " + pw(c.password) + quote(path)).output;
    {
      PdfStamper stamper;
      const char* password = *c.password ? c.password : nullptr;
      ASSERT_EQ(stamper.Open(path.c_str(), password, password, nullptr, 0), 1);
      const char selection[4] = {1, 0, 1, 1};
      EXPECT_EQ(stamper.SetParam(312, 0, 0, selection), 1);
      StampSheet sheet;
      addMark(sheet, "PAXSELECTED");
      EXPECT_EQ(stamper.ApplySheet(&sheet, 1, 0), 1);
      EXPECT_EQ(stamper.Save(), 1);
    }
    // The copy took the original's place; nothing else is left beside it.
    EXPECT_EQ(filesIn(work.path()), std::vector<std::string>{c.name});
    EXPECT_EQ(testing::readFile(path).rfind(before, 0) == 0, classic);
    expectClean(path, c.password);
    EXPECT_EQ(pageCount(path, c.password), 4);
    // Encrypted like the original, with the same passwords.
    EXPECT_EQ(run("qpdf --show-encryption " + pw(c.password) + quote(path)).output, encryption);
    for (int page = 1; page <= 4; ++page) {
      std::string text = pageText(path, c.password, std::to_string(page));
      const size_t mark = text.find("PAXSELECTED\n");
      EXPECT_EQ(mark != std::string::npos, page != 2) << page;
      if (mark != std::string::npos) text.erase(mark, 12);
      EXPECT_EQ(withoutEmptyLines(text),
                withoutEmptyLines(pageText(base, "", std::to_string(page))))
          << page;
    }
  }
}

TEST(RewriteOracle, PagesInsertedIntoClassicAndCrossReferenceStreamFiles) {
  const fs::path base = kCorpus / "004-pdflatex-4-pages/pdflatex-4-pages.pdf";
  for (const char* options : {"", "--object-streams=generate"}) {
    SCOPED_TRACE(options);
    TempDir work;
    const fs::path path = remake(work, base, "in.pdf", options);
    {
      PdfStamper stamper;
      ASSERT_EQ(stamper.Open(path.c_str(), nullptr, nullptr, nullptr, 0), 1);
      StampSheet first(1, 300, 400, 0, 10, 10, 10, 10, 4);
      addMark(first, "NEWFIRST");
      StampSheet third(1, 300, 400, 0, 10, 10, 10, 10, 4);
      addMark(third, "NEWTHIRD");
      EXPECT_EQ(stamper.ApplySheet(&first, 0, 1), 1);
      EXPECT_EQ(stamper.ApplySheet(&third, 0, 3), 1);
      EXPECT_EQ(stamper.Save(), 1);
    }
    EXPECT_EQ(filesIn(work.path()), std::vector<std::string>{"in.pdf"});
    expectClean(path);
    ASSERT_EQ(pageCount(path), 6);
    // Each new page stands before the page that had its position.
    EXPECT_THAT(pageText(path, "", "1"), ::testing::HasSubstr("NEWFIRST"));
    EXPECT_THAT(pageText(path, "", "3"), ::testing::HasSubstr("NEWTHIRD"));
    const int kept[] = {2, 4, 5, 6};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(pageText(path, "", std::to_string(kept[i])),
                pageText(base, "", std::to_string(i + 1)))
          << kept[i];
    }
    const auto png = work / "inserted.png";
    EXPECT_EQ(run("mutool draw -q -r 50 -o " + quote(png) + " " + quote(path) + " 1").status, 0);
  }
}

// Drawn through another stamper (the rewritten copy, or the one that takes the pages
// inserted after it), a sheet's text stamps still tell the stamper the sheet was applied to
// what the page's width cut off, and one sheet's report does not carry over to the next.
// "DRAFT COPY" in Times-Roman at 200 points loses letters on an A4 page (595 wide) and
// every letter on a page 100 wide.
TEST(RewriteOracle, TextFitReachesTheCallerThroughTheCopy) {
  const fs::path base = kCorpus / "004-pdflatex-4-pages/pdflatex-4-pages.pdf";
  const auto draft = [](int32_t width, int32_t height, int32_t size) {
    auto sheet = std::make_unique<StampSheet>(0, width, height, 0, 10, 10, 10, 10, 4);
    StampSpec spec;
    spec.fontName = "Times-Roman";
    spec.text = "DRAFT COPY";
    spec.x = spec.y = kStampCentre;
    spec.fontSize = size;
    sheet->AddTextStamp(spec);
    return sheet;
  };
  const auto expectFit = [](const PdfStamper& stamper, StampTextFit fit, int32_t width,
                            int32_t height) {
    EXPECT_EQ(stamper.LastTextFit().fit, fit);
    EXPECT_EQ(stamper.LastTextFit().pageWidth, width);
    EXPECT_EQ(stamper.LastTextFit().pageHeight, height);
  };
  for (const char* options : {"--object-streams=disable", "--object-streams=generate"}) {
    SCOPED_TRACE(options);
    TempDir work;
    const fs::path selected = remake(work, base, "selected.pdf", options);
    {
      PdfStamper stamper;
      ASSERT_EQ(stamper.Open(selected.c_str(), nullptr, nullptr, nullptr, 0), 1);
      const char selection[4] = {0, 1, 1, 0};
      EXPECT_EQ(stamper.SetParam(312, 0, 0, selection), 1);
      EXPECT_EQ(stamper.ApplySheet(draft(594, 792, 200).get(), 1, 0), 1);
      expectFit(stamper, StampTextFit::kCut, 595, 841);
      EXPECT_EQ(stamper.Save(), 1);
    }
    expectClean(selected);
    const fs::path inserted = remake(work, base, "inserted.pdf", options);
    {
      PdfStamper stamper;
      ASSERT_EQ(stamper.Open(inserted.c_str(), nullptr, nullptr, nullptr, 0), 1);
      EXPECT_EQ(stamper.ApplySheet(draft(100, 50, 200).get(), 0, 1), 1);
      expectFit(stamper, StampTextFit::kNothing, 100, 50);
      EXPECT_EQ(stamper.ApplySheet(draft(100, 50, 10).get(), 0, 2), 1);
      expectFit(stamper, StampTextFit::kWhole, 0, 0);
      EXPECT_EQ(stamper.ApplySheet(draft(612, 792, 200).get(), 0, 3), 1);
      expectFit(stamper, StampTextFit::kCut, 612, 792);
      EXPECT_EQ(stamper.Save(), 1);
    }
    expectClean(inserted);
    EXPECT_EQ(pageCount(inserted), 7);
  }
}

// Opens a four-page file that ends in a cross-reference stream and marks every page
// through a page selection, which rewrites the file into a copy: ApplySheet's result.
int stampEverySelectedPage(PdfStamper& stamper, const fs::path& path) {
  if (stamper.Open(path.c_str(), nullptr, nullptr, nullptr, 0) != 1) return -100;
  const char selection[4] = {1, 1, 1, 1};
  EXPECT_EQ(stamper.SetParam(312, 0, 0, selection), 1);
  StampSheet sheet;
  addMark(sheet, "NEVER");
  return stamper.ApplySheet(&sheet, 1, 0);
}

TEST(RewriteOracle, AFailedCopyLeavesTheOriginalAsItWas) {
  TempDir work;
  // The copy's name is nine characters longer than the file's, too long for the folder.
  const std::string name = std::string(250, 'n') + ".pdf";
  const fs::path path = remake(work, kCorpus / "004-pdflatex-4-pages/pdflatex-4-pages.pdf",
                               name.substr(0, 250), "--object-streams=generate");
  const std::string before = testing::readFile(path);
  {
    PdfStamper stamper;
    EXPECT_EQ(stampEverySelectedPage(stamper, path), 0);
    StampSheet page(1, 300, 400, 0, 10, 10, 10, 10, 4);
    EXPECT_EQ(stamper.ApplySheet(&page, 0, 1), 0);
    EXPECT_EQ(stamper.Save(), 1);
  }
  EXPECT_EQ(testing::readFile(path), before);
  EXPECT_EQ(filesIn(work.path()).size(), 1u);
}

// The copy cannot take the file's place (a folder took its name meanwhile): Save says so,
// and no copy is left behind.
TEST(RewriteOracle, ACopyThatCannotReplaceTheFileIsReported) {
  TempDir work;
  const fs::path path = remake(work, kCorpus / "004-pdflatex-4-pages/pdflatex-4-pages.pdf",
                               "in.pdf", "--object-streams=generate");
  PdfStamper stamper;
  ASSERT_EQ(stampEverySelectedPage(stamper, path), 1);
  fs::remove(path);
  fs::create_directories(path / "taken");
  EXPECT_EQ(stamper.Save(), -1);
  EXPECT_TRUE(fs::is_directory(path / "taken"));
  EXPECT_EQ(filesIn(work.path()), std::vector<std::string>{"in.pdf"});
}

TEST(PageImportOracle, ObjectsOfLaterGenerationsAreCopiedUnderNewNumbers) {
  TempDir dir;
  const std::string content = testing::stream("BT /F1 20 Tf 20 100 Td (Hello) Tj ET");
  const fs::path source = dir / "generations.pdf";
  testing::writeFile(
      source, testing::makePdf({"<< /Type /Catalog /Pages 2 0 R /Extra 6 2 R >>",
                                "<< /Type /Pages /Kids [3 1 R] /Count 1 >>",
                                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources "
                                "<< /Font << /F1 4 3 R >> >> /Contents 5 0 R >>",
                                "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", content,
                                "<< /Note (kept) >>"},
                               {0, 0, 1, 3, 0, 2}));
  expectClean(source);
  const fs::path out = dir / "copy.pdf";
  ASSERT_EQ(importAll(source, out, nullptr).opened, 1);
  expectSameDocument(source, "", out, "");
  EXPECT_THAT(run("qpdf --show-object=trailer " + quote(out)).output,
              ::testing::HasSubstr("/Root"));
}

}  // namespace
}  // namespace paxodor
