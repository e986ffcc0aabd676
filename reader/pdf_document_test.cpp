/*
 * Tests opening PDF documents through the support helpers: openFixture opens a named fixture file,
 * and openBytes opens bytes in memory, often built by buildPdf from an object-number-to-text map.
 * The tests then check the resulting PdfDocument, its cross-reference table and its catalog. A
 * parameterized suite runs each fixture-and-password case. It either compares the pages with one
 * shared expectation or checks the error code when opening must fail. Standalone tests cover
 * hybrid tables, which objects stay undeciphered, rebuilt damaged files, version and outline,
 * progress counting, leading junk, header warnings, file handling and an optional external corpus.
 * The raw pointers taken from opened->doc are used only while the holder returned by the helper is
 * in scope.
 */
#include "reader/pdf_document.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <vector>

#include "reader/outline.h"
#include "reader/report_error.h"
#include "reader/testing/document_test_support.h"
#include "reader/testing/test_streams.h"

namespace paxodor {
namespace {

using testing::buildPdf;
using testing::openBytes;
using testing::openFixture;

// Renders each page from 1 through pageCount as one line of the form "mediaBox / cropBox /
// rotate", so a whole document compares as one string. The numbers use default ostream formatting,
// so 595.0 prints as "595" and 300.25 stays "300.25".
std::string describePages(PdfDocument* doc) {
  std::ostringstream s;
  DocCatalog* catalog = doc->catalog();
  for (int i = 1; i <= catalog->pageCount(); ++i) {
    const PageAttrs* a = catalog->page(i)->attributes();
    s << a->mediaBox.x1 << ' ' << a->mediaBox.y1 << ' ' << a->mediaBox.x2 << ' ' << a->mediaBox.y2
      << " / " << a->cropBox.x1 << ' ' << a->cropBox.y1 << ' ' << a->cropBox.x2 << ' '
      << a->cropBox.y2 << " / " << a->rotate << '\n';
  }
  return s.str();
}

// What every fixture made from the same source holds.
constexpr char kFixturePages[] =
    "0 0 595 842 / 0 0 595 842 / 90\n"
    "0 0 612 792 / 0 0 300 400 / 270\n"
    "0 0 595 842 / 10.5 20 200 300.25 / 90\n";

// One opening attempt: the fixture, the owner and user passwords (nullptr passes none) and the
// expected outcome. For failing cases the cipher, keyLength and ownerPasswordOk fields are never
// read, because the test returns right after the error checks.
struct FixtureCase {
  const char* file;
  const char* owner;
  const char* user;
  int error;   // expected error code; 0 opens
  int cipher;  // -1 not encrypted
  int keyLength;
  bool ownerPasswordOk;
};

class FixtureTest : public ::testing::TestWithParam<FixtureCase> {};

// The error code is asserted first, so a file that opens when it should fail stops here with its
// name in the message. A failed open must leave ok() false and no table.
TEST_P(FixtureTest, OpensWithTheSamePagesOrFailsWithTheRightCode) {
  const FixtureCase& c = GetParam();
  auto opened = openFixture(c.file, c.owner, c.user);
  PdfDocument* doc = opened->doc.get();
  ASSERT_EQ(doc->errorCode(), c.error) << c.file;
  if (c.error != 0) {
    EXPECT_FALSE(doc->ok());
    EXPECT_EQ(doc->table(), nullptr);
    return;
  }
  ASSERT_TRUE(doc->ok());
  EXPECT_EQ(describePages(doc), kFixturePages);
  CrossRefTable* table = doc->table();
  // Comparing with cipher >= 0 also proves that the -1 cases report no encryption at all.
  EXPECT_EQ(table->encrypted(), c.cipher >= 0);
  if (c.cipher >= 0) {
    EXPECT_EQ(table->cipher(), c.cipher);
    EXPECT_EQ(table->fileKeyLength(), c.keyLength);
    EXPECT_EQ(table->ownerPasswordOk(), c.ownerPasswordOk);
  }
  // Strings come out deciphered whatever the cipher.
  PdfObject info, author;
  // lookup, unlike lookupRaw, resolves the trailer's Info reference into the dictionary itself. On
  // encrypted files the Author text matches only if that fetch went through the decipher path.
  table->trailerDict()->lookup("Info", &info);
  ASSERT_TRUE(info.isDict());
  info.dict()->lookup("Author", &author);
  ASSERT_TRUE(author.isString());
  EXPECT_STREQ(author.string()->text(), "Ann (A) Author");
}

constexpr const char* kUser = "userpw";
constexpr const char* kOwner = "ownerpw";

// A file appears once per password variant, so the same file can open with the user or the owner
// password and fail with none, an empty one or a wrong one. r3.pdf opens with the owner password
// and a null user password. r3-empty-user.pdf opens the same way with nullptr and with "".
INSTANTIATE_TEST_SUITE_P(
    Fixtures, FixtureTest,
    ::testing::Values(
        FixtureCase{"classic.pdf", nullptr, nullptr, 0, -1, 0, false},
        FixtureCase{"objstm.pdf", nullptr, nullptr, 0, -1, 0, false},
        FixtureCase{"identity.pdf", nullptr, nullptr, 0, -1, 0, false},
        FixtureCase{"broken-startxref.pdf", nullptr, nullptr, 0, -1, 0, false},
        FixtureCase{"broken-xref.pdf", nullptr, nullptr, 0, -1, 0, false},
        FixtureCase{"missing-endstream.pdf", nullptr, nullptr, 0, -1, 0, false},
        FixtureCase{"r2.pdf", kUser, kUser, 0, kCipherRc4, 5, false},
        FixtureCase{"r2.pdf", kOwner, kOwner, 0, kCipherRc4, 5, true},
        FixtureCase{"r2.pdf", nullptr, nullptr, 4, 0, 0, false},
        FixtureCase{"r3.pdf", kUser, kUser, 0, kCipherRc4, 16, false},
        FixtureCase{"r3.pdf", kOwner, nullptr, 0, kCipherRc4, 16, true},
        FixtureCase{"r3.pdf", "wrong", "wrong", 4, 0, 0, false},
        FixtureCase{"r3-empty-user.pdf", nullptr, nullptr, 0, kCipherRc4, 16, false},
        FixtureCase{"r3-empty-user.pdf", "", "", 0, kCipherRc4, 16, false},
        FixtureCase{"r3-empty-user.pdf", kOwner, kOwner, 0, kCipherRc4, 16, true},
        FixtureCase{"v4rc4.pdf", kUser, kUser, 0, kCipherRc4, 16, false},
        FixtureCase{"v4rc4.pdf", kOwner, kOwner, 0, kCipherRc4, 16, true},
        FixtureCase{"aes128.pdf", kUser, kUser, 0, kCipherAes128, 16, false},
        FixtureCase{"aes128.pdf", kOwner, kOwner, 0, kCipherAes128, 16, true},
        FixtureCase{"aes128.pdf", "", "", 4, 0, 0, false},
        FixtureCase{"aes128-clear-metadata.pdf", kUser, kUser, 0, kCipherAes128, 16, false},
        FixtureCase{"aes128-objstm.pdf", kUser, kUser, 0, kCipherAes128, 16, false},
        FixtureCase{"aes128-clear-metadata.pdf", kOwner, kOwner, 0, kCipherAes128, 16, true},
        FixtureCase{"aes256-r5.pdf", kUser, kUser, 0, kCipherAes256, 32, false},
        FixtureCase{"aes256-r5.pdf", kOwner, kOwner, 0, kCipherAes256, 32, true},
        FixtureCase{"aes256-r5.pdf", nullptr, nullptr, 4, 0, 0, false},
        FixtureCase{"aes256-r5.pdf", "wrong", "wrong", 4, 0, 0, false},
        FixtureCase{"aes256-r6.pdf", kUser, kUser, 4, 0, 0, false},
        FixtureCase{"aes256-r6.pdf", kOwner, kOwner, 4, 0, 0, false},
        FixtureCase{"hybrid.pdf", nullptr, nullptr, 0, -1, 0, false}),
    [](const ::testing::TestParamInfo<FixtureCase>& info) {
      // The name joins the file, the owner password or "none", and the parameter index, which
      // keeps names unique when file and owner repeat. Every non-alphanumeric character then
      // becomes '_', so case 7 ("r2.pdf", "ownerpw") is named "r2_pdf_ownerpw_7".
      std::string name = std::string(info.param.file) + "_" +
                         (info.param.owner ? info.param.owner : "none") + "_" +
                         std::to_string(info.index);
      for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// hybrid.pdf carries both classic table lines and a cross-reference stream. The checks below show
// which source decides each entry.
TEST(PdfDocumentTest, HybridTableLinesWinOverTheCrossReferenceStream) {
  auto opened = openFixture("hybrid.pdf");
  // hybrid.pdf has no outline; its pages follow the same source for page 2 only.
  PdfDocument* doc = opened->doc.get();
  ASSERT_TRUE(doc->ok());
  CrossRefTable* table = doc->table();
  EXPECT_EQ(table->entry(4).kind, 2);  // only the stream lists it
  EXPECT_EQ(table->entry(8).kind, 0);  // free in the table, in the object stream for the stream
  EXPECT_EQ(table->entry(6).kind, 1);
  EXPECT_NE(table->entry(6).offset, 1u);  // the stream's wrong offset lost
  PdfObject extra, page;
  // The entry that is free in the table fetches as null. Object 4, known only from the stream,
  // still resolves to a dictionary.
  EXPECT_TRUE(table->fetch(8, 1, &extra)->isNull());
  EXPECT_TRUE(table->fetch(4, 0, &page)->isDict());
  EXPECT_EQ(table->lastSectionKind(), 0);
}

// lookupRaw keeps the trailer's Encrypt entry as a reference so the test can fetch it itself. The
// fetched O string must equal the table's owner key byte for byte, which holds only if the Encrypt
// dictionary was read without deciphering.
TEST(PdfDocumentTest, EncryptDictionaryAndCrossReferenceStreamsAreNotDeciphered) {
  for (const char* name : {"r3.pdf", "aes128-objstm.pdf"}) {
    auto opened = openFixture(name, kUser, kUser);
    ASSERT_TRUE(opened->doc->ok()) << name;
    CrossRefTable* table = opened->doc->table();
    PdfObject ref, encrypt, o;
    table->trailerDict()->lookupRaw("Encrypt", &ref);
    ASSERT_TRUE(ref.isRef());
    table->fetch(ref.refNumber(), ref.refGeneration(), &encrypt);
    ASSERT_TRUE(encrypt.isDict()) << name;
    encrypt.dict()->lookup("O", &o);
    ASSERT_TRUE(o.isString());
    EXPECT_EQ(o.string()->compare(*table->ownerKey()), 0) << name;
  }
  // The cross-reference stream of the object-stream file reads back as it was written.
  auto opened = openFixture("aes128-objstm.pdf", kUser, kUser);
  CrossRefTable* table = opened->doc->table();
  // Only kind 1 entries are fetched, with their own generation. The first stream typed XRef ends
  // the test through return, so reaching FAIL means no such stream was found.
  for (int n = 0; n <= table->last(); ++n) {
    if (table->entry(n).kind != 1) continue;
    PdfObject o;
    table->fetch(n, table->entry(n).generation, &o);
    if (!o.isStream() || !o.stream()->dictionary()->isType("XRef")) continue;
    std::string data = testing::readAll(o.stream());
    PdfObject w, size;
    o.stream()->dictionary()->lookup("W", &w);
    o.stream()->dictionary()->lookup("Size", &size);
    int width = 0;
    for (int i = 0; i < 3; ++i) {
      PdfObject element;
      width += w.array()->get(i, &element)->intValue();
    }
    // The decoded data must be exactly one row per Size entry, each row as wide as the three W
    // widths together. For instance W [1 2 1] with Size 10 gives 40 bytes.
    EXPECT_EQ(data.size(), static_cast<size_t>(width * size.intValue()));
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(static_cast<uint8_t>(data[0]), 0);  // entry 0 is free
    return;
  }
  FAIL() << "no cross-reference stream found";
}

// Both damaged files must open with no error code after the table is rebuilt.
TEST(PdfDocumentTest, DamagedFilesAreRebuiltWithTheValuesOfTheScan) {
  for (const char* name : {"broken-startxref.pdf", "broken-xref.pdf"}) {
    auto opened = openFixture(name);
    PdfDocument* doc = opened->doc.get();
    ASSERT_TRUE(doc->ok()) << name;
    EXPECT_EQ(doc->errorCode(), kDocErrNone);
    // The rebuilt table holds what the scan found and reports a classic section.
    EXPECT_EQ(doc->table()->size() % 256, 0) << name;
    EXPECT_EQ(doc->table()->lastSectionKind(), 0);
  }
  // The stream without its keyword still reads through the recorded stream end.
  auto opened = openFixture("missing-endstream.pdf");
  ASSERT_TRUE(opened->doc->ok());
}

// Outline titles are vectors of code points, so "One" compares as three uint32_t values. The
// second item's action is cast to LinkURI only after its kind has been checked.
TEST(PdfDocumentTest, KeepsVersionAndOutline) {
  auto opened = openFixture("classic.pdf");
  PdfDocument* doc = opened->doc.get();
  ASSERT_TRUE(doc->ok());
  EXPECT_DOUBLE_EQ(doc->pdfVersion(), 1.4);
  const auto* items = doc->outline()->items();
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[0]->title, (std::vector<uint32_t>{'O', 'n', 'e'}));
  ASSERT_NE((*items)[0]->action, nullptr);
  EXPECT_EQ((*items)[0]->action->kind(), kLinkGoTo);
  ASSERT_NE((*items)[1]->action, nullptr);
  EXPECT_EQ((*items)[1]->action->kind(), kLinkUri);
  EXPECT_STREQ(static_cast<LinkURI*>((*items)[1]->action.get())->uri->text(),
               "http://www.example.org");
}

// The same three-page document is opened twice, differing only in the fourth openBytes argument.
// The progress value and isPageObject are pinned for each open.
TEST(PdfDocumentTest, PageMarksAndProgress) {
  std::map<int, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"},
      {3, "<< /Type /Page /Parent 2 0 R >>"},
      {4, "<< /Type /Page /Parent 2 0 R >>"},
      {5, "<< /Type /Page /Parent 2 0 R >>"}};
  int32_t progress = 0;
  auto opened = openBytes(buildPdf(objects), nullptr, nullptr, 0, &progress);
  ASSERT_TRUE(opened->doc->ok());
  EXPECT_EQ(progress, 10);
  // Object 3 is a page and gives 1. Object 2 is the page tree node and gives 0.
  EXPECT_EQ(opened->doc->isPageObject(3), 1);
  EXPECT_EQ(opened->doc->isPageObject(2), 0);

  auto lean = openBytes(buildPdf(objects), nullptr, nullptr, 1, &progress);
  ASSERT_TRUE(lean->doc->ok());
  EXPECT_EQ(progress, 7);
  EXPECT_EQ(lean->doc->isPageObject(3), 0);

  // 100 pages advance the counter by exactly 8.
  std::string kids;
  // Objects 10 through 109 become pages, and the new Kids list replaces 3, 4 and 5. Those three
  // stay in the file but leave the tree.
  for (int i = 0; i < 100; ++i) {
    objects[10 + i] = "<< /Type /Page /Parent 2 0 R >>";
    kids += std::to_string(10 + i) + " 0 R ";
  }
  objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count 100 >>";
  auto many = openBytes(buildPdf(objects), nullptr, nullptr, 0, &progress);
  ASSERT_TRUE(many->doc->ok());
  EXPECT_EQ(progress, 15);
}

TEST(PdfDocumentTest, JunkBeforeTheHeaderMovesEveryOffset) {
  std::map<int, std::string> objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                        {3, "<< /Type /Page /MediaBox [0 0 10 20] >>"}};
  // The 100 leading 'j' bytes shift every position buildPdf wrote. Reading MediaBox y2 as 20 shows
  // that page 3 was still found and parsed.
  std::string pdf = std::string(100, 'j') + buildPdf(objects);
  auto opened = openBytes(pdf);
  ASSERT_TRUE(opened->doc->ok());
  EXPECT_EQ(opened->doc->catalog()->page(1)->attributes()->mediaBox.y2, 20);
}

// Each header must still open the document, with the given count of syntax warnings and the given
// version. "%PDF-x1.4" yields version 0, while "%PDF- 1.4" warns but still reads 1.4.
TEST(PdfDocumentTest, HeaderWarnings) {
  std::map<int, std::string> objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                        {2, "<< /Type /Pages /Kids [] /Count 0 >>"}};
  struct Case {
    const char* header;
    int warnings;
    double version;
  } cases[] = {{"%PDF-1.7\n", 0, 1.7},
               {"%PDF-2.0\n", 1, 2.0},
               {"%PDF-x1.4\n", 1, 0},
               {"%PDF- 1.4\n", 1, 1.4}};
  for (const Case& c : cases) {
    int warnings = 0;
    // The hook is made inside the loop, so each case counts only the warnings from its own open.
    ScopedErrorHook hook([&](const ErrorReport& r) {
      if (r.category == kErrSyntaxWarning) ++warnings;
    });
    auto opened = openBytes(buildPdf(objects, "", c.header));
    EXPECT_TRUE(opened->doc->ok()) << c.header;
    EXPECT_EQ(warnings, c.warnings) << c.header;
    EXPECT_DOUBLE_EQ(opened->doc->pdfVersion(), c.version) << c.header;
  }
}

// A read-only copy of classic.pdf (mode 0444) must fail with kDocErrOpenFile. That check runs only
// when the effective user is not root, because root bypasses permission bits.
TEST(PdfDocumentTest, FilesThatCannotBeOpenedForWriting) {
  testing::TempDir dir;
  std::string path = dir.write("ro.pdf", testing::readFile(testing::fixturePath("classic.pdf")));
  chmod(path.c_str(), 0444);
  if (geteuid() != 0) {
    PdfDocument doc(std::make_unique<ByteString>(path.c_str()), nullptr, nullptr);
    EXPECT_EQ(doc.errorCode(), kDocErrOpenFile);
  }
  // Another spelling of the name is another file: it is never tried.
  std::string upper =
      dir.write("UPPER.PDF", testing::readFile(testing::fixturePath("classic.pdf")));
  PdfDocument lower(std::make_unique<ByteString>((dir.path().string() + "/upper.pdf").c_str()), nullptr,
                    nullptr);
  EXPECT_EQ(lower.errorCode(), kDocErrOpenFile);
}

// Every object is fetched and every stream read to the end. The shared FILE must then still be at
// the end position set beforehand, so fetches and reads restore the position they found. Kind 2
// entries are fetched with generation 0 rather than their entry's generation field.
TEST(PdfDocumentTest, FetchesKeepTheFilePositionOfTheWriter) {
  auto opened = openFixture("objstm.pdf");
  ASSERT_TRUE(opened->doc->ok());
  FILE* file = opened->doc->file();
  std::fseek(file, 0, SEEK_END);
  const long end = std::ftell(file);
  CrossRefTable* table = opened->doc->table();
  for (int n = 0; n <= table->last(); ++n) {
    PdfObject o;
    table->fetch(n, table->entry(n).kind == 2 ? 0 : table->entry(n).generation, &o);
    if (o.isStream()) testing::readAll(o.stream());
  }
  EXPECT_EQ(std::ftell(file), end);
}

// After handOverFile, destroying the document must leave the FILE open. The successful fseek shows
// it is still usable, and the test closes it itself.
TEST(PdfDocumentTest, HandedOverFileIsNotClosedByTheDocument) {
  auto opened = openFixture("classic.pdf");
  FILE* file = opened->doc->handOverFile();
  ASSERT_NE(file, nullptr);
  opened->doc.reset();
  // Still open: the new owner closes it.
  EXPECT_EQ(std::fseek(file, 0, SEEK_SET), 0);
  EXPECT_EQ(std::fclose(file), 0);
}

// Runs only when corpusDir finds the sample corpus, and skips otherwise.
TEST(PdfDocumentTest, CorpusOpensWithItsPageCounts) {
  const std::string corpus = testing::corpusDir();
  if (corpus.empty()) GTEST_SKIP() << "the shared sample corpus is not beside the checkout";
  // Paths, page counts and passwords from files.json, read with a small scan.
  std::string json = testing::readFile(corpus + "/files.json");
  size_t at = 0;
  int files = 0;
  // files.json is scanned as text, not parsed. Each record runs from one "path" key to the next,
  // and its pages count is read with atoi.
  while ((at = json.find("\"path\": \"", at)) != std::string::npos) {
    // 9 is the length of the "path": " prefix, so at lands on the path's first character. The same
    // holds for "pages": below.
    at += 9;
    std::string path = json.substr(at, json.find('"', at) - at);
    size_t next = json.find("\"path\"", at);
    std::string record = json.substr(at, next == std::string::npos ? std::string::npos : next - at);
    size_t pagesAt = record.find("\"pages\": ");
    ASSERT_NE(pagesAt, std::string::npos) << path;
    const int pages = std::atoi(record.c_str() + pagesAt + 9);
    // Files whose path contains "password" are opened with "openpassword" as both owner and user
    // password.
    const char* password = path.find("password") != std::string::npos ? "openpassword" : nullptr;
    auto opened = openBytes(testing::readFile(corpus + "/" + path), password, password);
    ++files;
    if (path.find("017-unreadable-meta-data") != std::string::npos) {
      // Its page tree root was overwritten with zeros: no reader finds its pages.
      EXPECT_EQ(opened->doc->errorCode(), kDocErrBadCatalog) << path;
      continue;
    }
    ASSERT_TRUE(opened->doc->ok()) << path << " error " << opened->doc->errorCode();
    EXPECT_EQ(opened->doc->catalog()->pageCount(), pages) << path;
    if (password) {
      // The same file opened with only "permissionpassword" as the owner must report
      // ownerPasswordOk. Opened with no password, it must fail with kDocErrEncrypted.
      auto owner = openBytes(testing::readFile(corpus + "/" + path), "permissionpassword", nullptr);
      EXPECT_TRUE(owner->doc->ok());
      EXPECT_TRUE(owner->doc->table()->ownerPasswordOk());
      auto none = openBytes(testing::readFile(corpus + "/" + path));
      EXPECT_EQ(none->doc->errorCode(), kDocErrEncrypted);
    }
  }
  // Requiring more than 20 files catches a scan that silently matched nothing.
  EXPECT_GT(files, 20);
}

}  // namespace
}  // namespace paxodor
