/*
 * Tests the document layer of the writer by writing small documents into memory or temporary files
 * and checking the bytes that come out. Golden tests compare a complete one-page document, plain
 * and AES-encrypted, with fixtures under the source tree. A regex parser, pageTree, recovers each
 * page-tree node's /Count, /Parent and /Kids, so the tests can check the tree's shape and every
 * page's parent. Other tests set context fields directly to drive page boxes, size checks,
 * insertion at a position, ProcSet merging and catalog rewriting. The last group uses fopencookie
 * streams, and a file-size limit in a forked child, to see that the shared update file is closed
 * once and that write and close failures end as 0.
 */
#include "writer/pw_document.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "reader/report_error.h"
#include "writer/pw_encryption.h"
#include "writer/pw_info.h"
#include "writer/pw_parameters.h"
#include "writer/pw_xref.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

using testing::buffered;
using testing::newMemoryDocument;
using testing::Quiet;

// The document every golden test writes: one 612 x 792 page with a filled square.
void writeOnePage(PwContext* ctx) {
  pw_set_info(ctx, PW_INFO_TITLE, "One page");
  pw_begin_page(ctx, 612, 792, 0);
  pw_puts(ctx, "0 0 1 rg 72 72 144 144 re f ");
  pw_end_page(ctx);
}

// Writes the golden document, plain or AES-encrypted, and compares it with its fixture.
std::string checkGolden(const char* fixture, int encryptionMode) {
  // The file name feeds the identifier: a fixed name in the test's working folder.
  const std::filesystem::path path = std::string("golden_") + fixture;
  // makeRepeatable and compress 0 keep the bytes stable and the content stream readable, as the
  // first golden test spells it out in plain text.
  PwContext* ctx = pw_new();
  testing::makeRepeatable(ctx);
  ctx->compress = 0;
  EXPECT_EQ(pw_open_output_file(ctx, path.c_str()), 1);
  // Mode 3 is the AES case of the second golden test, with a 16-byte key and the passwords "owner"
  // and "user".
  if (encryptionMode) pw_set_encryption(ctx, encryptionMode, 0, 16, "owner", "user");
  writeOnePage(ctx);
  // pw_close_document also deletes the context, so ctx must not be used after this line.
  EXPECT_EQ(pw_close_document(ctx), 1);
  const std::string written = testing::readFile(path);
  // The file is removed before the comparison, so a failed comparison still leaves the working
  // folder clean.
  std::filesystem::remove(path);
  const std::filesystem::path golden =
      std::filesystem::path(PAXODOR_TEST_SRC_DIR) / "testdata" / fixture;
  // With PAXODOR_REGENERATE_GOLDEN set, the fixture is overwritten with this output, so the next
  // comparison passes by construction and the new fixture must be inspected by hand.
  if (std::getenv("PAXODOR_REGENERATE_GOLDEN")) testing::writeFile(golden, written);
  // EXPECT_TRUE rather than EXPECT_EQ, so a mismatch prints the fixture name and not two binary
  // documents.
  EXPECT_TRUE(written == testing::readFile(golden)) << fixture;
  return written;
}

TEST(PwDocumentTest, OnePageUncompressedDocumentMatchesTheGoldenBytes) {
  // 15 bytes: the 9 of "%PDF-1.4 ", then '%' (0x25) and four bytes above 127, then the \r.
  const std::string written = checkGolden("one_page.pdf", 0);
  // The parts whose exact form matters most, spelled out.
  EXPECT_EQ(written.substr(0, 15), "%PDF-1.4 \x25\xE2\xE3\xCF\xD3\r");
  // The length lives in object 3, written after the stream: 28 is "0 0 1 rg " (9) plus "72 72 144
  // 144 re f " (19). The \r before endstream is not counted.
  EXPECT_THAT(written, ::testing::HasSubstr("2 0 obj  <</Length 3 0 R >>  stream\r\n"
                                            "0 0 1 rg 72 72 144 144 re f \rendstream endobj "
                                            "3 0 obj 28 endobj "));
  // The page takes object 1, its content stream 2 and the length 3; the tree node 4 and the
  // resources 5 follow. The spacing, including the padding after the parent number, is part of the
  // expected bytes.
  EXPECT_THAT(written, ::testing::HasSubstr("1 0 obj  <</Parent 4     0 R /MediaBox[0 0 612.000000 "
                                            "792.000000] /Type /Page /Contents[2 0 R ] "
                                            "/Resources 5 0 R >> endobj "));
  EXPECT_THAT(written, ::testing::HasSubstr("/CreationDate (D:20260304050607+02'00') "));
  EXPECT_TRUE(written.ends_with("%%EOF\r\n"));
}

TEST(PwDocumentTest, OnePageAesDocumentMatchesTheGoldenBytes) {
  const std::string written = checkGolden("one_page_aes.pdf", 3);
  // The injected vector (bytes 0..15) stands in front of the content stream's ciphertext.
  EXPECT_THAT(written, ::testing::HasSubstr(std::string(" stream\r\n\x00\x01\x02\x03", 13)));
  // 48 = the 16-byte vector plus 32 bytes of ciphertext: the 28 content bytes padded up to two
  // 16-byte blocks.
  EXPECT_THAT(written, ::testing::HasSubstr("3 0 obj 48 endobj "));
}

TEST(PwDocumentTest, HeaderFollowsTheCompatibility) {
  // The compatibility is ten times the version (15 gives 1.5, 18 gives 1.8), but 9 is written as
  // 1.4 and not 0.9.
  for (auto [compatibility, header] : std::vector<std::pair<int, std::string>>{
           {15, "%PDF-1.5 "}, {9, "%PDF-1.4 "}, {10, "%PDF-1.0 "}, {18, "%PDF-1.8 "}}) {
    PwContext* ctx = pw_new();
    ctx->compatibility = compatibility;
    // With no file name the output goes to memory, which buffered reads back.
    pw_open_output_file(ctx, nullptr);
    EXPECT_EQ(buffered(ctx), header + "\x25\xE2\xE3\xCF\xD3\r");
    // Quiet keeps reports raised when an unfinished document is deleted out of the test output.
    Quiet quiet;
    pw_delete_context(ctx);
  }
}

TEST(PwDocumentTest, TheHeaderIsRewrittenWithTheFinalVersion) {
  testing::TempDir dir;
  // Opened as 1.3; the header written here says so until the document is closed.
  PwContext* ctx = pw_new_document((dir / "v.pdf").c_str(), 13);
  writeOnePage(ctx);
  // Raised after the header was written, so closing must go back and rewrite the version.
  ctx->compatibility = 16;  // raised while the document was written
  ASSERT_EQ(pw_close_document(ctx), 1);
  EXPECT_EQ(testing::readFile(dir / "v.pdf").substr(0, 9), "%PDF-1.6 ");
}

// The /Count and /Kids of every page-tree node of a document, by object number.
struct Node {
  int count = 0;
  std::vector<int> kids;
  int parent = -1;
};
std::map<int, Node> pageTree(const std::string& pdf) {
  std::map<int, Node> nodes;
  static const std::regex node(
      R"((\d+) 0 obj  <</Type /Pages /Count (\d+) (?:/Parent (\d+) 0 R )?/Kids\[([^\]]*)\])");
  for (std::sregex_iterator it(pdf.begin(), pdf.end(), node), end; it != end; ++it) {
    Node n;
    n.count = std::stoi((*it)[2]);
    if ((*it)[3].matched) n.parent = std::stoi((*it)[3]);
    std::istringstream kids((*it)[4]);
    int kid, generation;
    std::string r;
    while (kids >> kid >> generation >> r) n.kids.push_back(kid);
    nodes[std::stoi((*it)[1])] = n;
  }
  return nodes;
}

std::string documentWithPages(int pages, int compress = 0) {
  PwContext* ctx = newMemoryDocument(compress);
  for (int i = 0; i < pages; ++i) {
    pw_begin_page(ctx, 100, 100, 0);
    pw_end_page(ctx);
  }
  // An empty document raises a state report when it ends, as a later test checks; Quiet hides it.
  Quiet quiet;
  pw_end_document(ctx);
  std::string pdf = buffered(ctx);
  pw_delete_context(ctx);
  return pdf;
}

int rootOf(const std::map<int, Node>& tree) {
  for (const auto& [number, node] : tree) {
    if (node.parent == -1) return number;
  }
  // -1 when no node lacked a /Parent, which makes the caller's tree.at throw.
  return -1;
}

// Nodes hold at most 10 kids. 10 pages fit one node; 25 need three leaves of 10, 10 and 5; 101
// need a node of 10 full leaves (100 pages) beside a node holding the last page.
TEST(PwDocumentTest, PageTreeShapes) {
  {
    const auto tree = pageTree(documentWithPages(10));
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree.begin()->second.kids.size(), 10u);
  }
  {
    const auto tree = pageTree(documentWithPages(25));
    const Node& root = tree.at(rootOf(tree));
    EXPECT_EQ(root.count, 25);
    ASSERT_EQ(root.kids.size(), 3u);
    EXPECT_EQ(tree.at(root.kids[0]).count, 10);
    EXPECT_EQ(tree.at(root.kids[2]).count, 5);
  }
  {
    const auto tree = pageTree(documentWithPages(101));
    const Node& root = tree.at(rootOf(tree));
    EXPECT_EQ(root.count, 101);
    ASSERT_EQ(root.kids.size(), 2u);
    EXPECT_EQ(tree.at(root.kids[0]).count, 100);
    EXPECT_EQ(tree.at(root.kids[0]).kids.size(), 10u);
    EXPECT_EQ(tree.at(root.kids[1]).count, 1);
  }
  {
    // Even with no pages, the writer produces one node with /Count 0 and empty /Kids.
    const auto tree = pageTree(documentWithPages(0));
    ASSERT_EQ(tree.size(), 1u) << "an empty document gets an empty page tree";
    EXPECT_EQ(tree.begin()->second.count, 0);
    EXPECT_TRUE(tree.begin()->second.kids.empty());
  }
}

TEST(PwDocumentTest, EveryPageNamesItsLeafAsParent) {
  const std::string pdf = documentWithPages(25);
  const auto tree = pageTree(pdf);
  // Only page objects begin with "/Parent" right after "obj  <<", so tree nodes, which begin with
  // /Type, do not match.
  static const std::regex page(R"((\d+) 0 obj  <</Parent (\d+)     0 R )");
  int pages = 0;
  for (std::sregex_iterator it(pdf.begin(), pdf.end(), page), end; it != end; ++it) {
    const Node& leaf = tree.at(std::stoi((*it)[2]));
    EXPECT_THAT(leaf.kids, ::testing::Contains(std::stoi((*it)[1])));
    ++pages;
  }
  EXPECT_EQ(pages, 25);
}

TEST(PwDocumentTest, EndingWithoutPagesIsReportedAndStillWritten) {
  PwContext* ctx = newMemoryDocument();
  std::vector<int> kinds;
  {
    ScopedErrorHook hook([&](const ErrorReport& r) { kinds.push_back(r.category); });
    // The state report does not make ending fail: the document is written and 1 is returned.
    EXPECT_EQ(pw_end_document(ctx), 1);
  }
  EXPECT_THAT(kinds, ::testing::Contains(kPwState));
  EXPECT_THAT(buffered(ctx), ::testing::HasSubstr("/Type /Catalog /Pages "));
  Quiet quiet;
  pw_delete_context(ctx);
}

TEST(PwDocumentTest, ChangingCompressionInsideAPageStartsANewContentStream) {
  PwContext* ctx = newMemoryDocument(0);
  pw_begin_page(ctx, 100, 100, 0);
  pw_puts(ctx, "0 0 m ");
  pw_set_value(ctx, "compress", 6);
  pw_puts(ctx, "1 1 l S ");
  pw_end_page(ctx);
  // The stream opened at compression 0 (object 2, length 3) is closed, and a new flate stream 4
  // with its length 5 is started; both are listed in the page's /Contents.
  EXPECT_EQ(ctx->pageObjects[0].text.find("/Contents[2 0 R 4 0 R ] ") != std::string::npos, true)
      << ctx->pageObjects[0].text;
  EXPECT_THAT(buffered(ctx),
              ::testing::HasSubstr("4 0 obj  <</Length 5 0 R /Filter /FlateDecode >>"));
  Quiet quiet;
  pw_delete_context(ctx);
}

TEST(PwDocumentTest, PageBoxesRotationAndDuration) {
  PwContext* ctx = newMemoryDocument();
  pw_begin_page(ctx, 595, 842, 0);
  pw_set_value(ctx, "CropBox.llx", 10);
  pw_set_value(ctx, "CropBox.lly", 20);
  pw_set_value(ctx, "CropBox.urx", 300);
  pw_set_value(ctx, "CropBox.ury", 400);
  pw_set_value(ctx, "duration", 2.5);
  // Transition 1 is written as /Trans <</S/Split>> and the duration 2.5 as /Dur 2.500000, in the
  // order checked below.
  ctx->transition = 1;
  ctx->pageRotation = 90;
  pw_end_page(ctx);
  EXPECT_THAT(ctx->pageObjects[0].text,
              ::testing::HasSubstr("/MediaBox[0 0 595.000000 842.000000] /CropBox[10.000000 "
                                   "20.000000 300.000000 400.000000] /Type /Page /Rotate 90 "
                                   "/Dur 2.500000 /Trans <</S/Split>> /Contents["));
  Quiet quiet;
  pw_delete_context(ctx);
}

TEST(PwDocumentTest, PageSizesOutOfRangeAreReported) {
  struct Case {
    int compatibility;
    float width;
    int kind;
  };
  // At compatibility 14, widths 2 and 20000 are range reports and 0 a value report; width 50 at
  // compatibility 12 is a state report.
  for (const Case& c : {Case{14, 2, kPwRange}, Case{14, 20000, kPwRange}, Case{12, 50, kPwState},
                        Case{14, 0, kPwValue}}) {
    PwContext* ctx = newMemoryDocument();
    ctx->compatibility = c.compatibility;
    std::vector<int> kinds;
    {
      // The hook is scoped to pw_begin_page, so only the reports of the size check are collected.
      ScopedErrorHook hook([&](const ErrorReport& r) { kinds.push_back(r.category); });
      pw_begin_page(ctx, c.width, 100, 0);
    }
    EXPECT_THAT(kinds, ::testing::Contains(c.kind)) << c.width;
    Quiet quiet;
    pw_delete_context(ctx);
  }
}

TEST(PwDocumentTest, InsertedPageTakesItsPositionAndTheLeafThatHoldsIt) {
  PwContext* ctx = newMemoryDocument();
  // Numbers in pageIds are relative to the base: i - 100 names source object i, and new objects
  // come out above 0.
  ctx->objectBase = 100;
  ctx->sourcePageCount = 20;
  ctx->pageCount = 20;
  for (int i = 1; i <= 20; ++i) ctx->pageIds[i] = i - 100;  // source pages 1..20
  // Called once for each of the 20 source pages before the insertion.
  for (int i = 0; i < 20; ++i) pw_next_page_parent(ctx);
  // Position 10: the new page takes slot 10 and source page 10 moves to slot 11, so the count
  // becomes 21.
  pw_begin_page(ctx, 100, 100, 10);
  pw_end_page(ctx);
  EXPECT_EQ(ctx->pageCount, 21);
  EXPECT_EQ(ctx->pageIds[11], 10 - 100);
  const int inserted = ctx->pageIds[10] + 100;
  EXPECT_GT(inserted, 100);
  EXPECT_THAT(ctx->pageObjects[0].text,
              ::testing::StartsWith(std::to_string(inserted) + " 0 obj  <</Parent " +
                                    std::to_string(ctx->leafIds[0] + 100) + "     0 R "));
  Quiet quiet;
  pw_delete_context(ctx);
}

TEST(PwDocumentTest, ProcSetMergeTable) {
  struct Case {
    const char* resources;
    const char* merged;
  };
  const Case cases[] = {
      {"<</Font <</F1 1 0 R>>>>", "<</ProcSet[/PDF /Text] /Font <</F1 1 0 R>>>>"},
      {"<</ProcSet [/PDF] /Font 2 0 R>>", "<</ProcSet [/PDF/ImageC/Text] /Font 2 0 R>>"},
      {"<</ProcSet [/PDF /Text] >>", "<</ProcSet [/PDF /Text/ImageC] >>"},
      {"<</ProcSet /PDF /X 1>>", "<</ProcSet [/PDF/ImageC/Text ]  /X 1>>"},
      // Names that only begin like ours do not count as present; nested keys are not ours.
      {"<</ProcSet [/PDF /TextX] /XObject <</ProcSet 1>>>>",
       "<</ProcSet [/PDF /TextX/ImageC/Text] /XObject <</ProcSet 1>>>>"},
  };
  PwContext* ctx = newMemoryDocument();
  for (const Case& c : cases) {
    // Reset for every case, because the first case expects only /Text to be added.
    ctx->procSetFlags = PW_PROCSET_TEXT | PW_PROCSET_IMAGEC;
    if (std::string_view(c.resources) == "<</Font <</F1 1 0 R>>>>")
      ctx->procSetFlags = PW_PROCSET_TEXT;
    std::string text = c.resources;
    pw_merge_procset(ctx, text);
    EXPECT_EQ(text, c.merged);
  }
  Quiet quiet;
  pw_delete_context(ctx);
}

TEST(PwDocumentTest, CatalogWithPagesReplacesOnlyThePagesValue) {
  struct Case {
    const char* catalog;
    const char* written;
  };
  const Case cases[] = {
      {"1 0 obj <</Type /Catalog /Pages 2 0 R /Outlines 3 0 R>> endobj",
       "1 0 obj <</Type /Catalog /Pages 40 0 R /Outlines 3 0 R>> endobj"},
      {"1 0 obj <</Type /Catalog /Pages 2 0 R>> endobj",
       "1 0 obj <</Type /Catalog /Pages 40 0 R >> endobj"},
      {"1 0 obj <</Names <</Pages 9 0 R>> /Pages 2 0 R>> endobj",
       "1 0 obj <</Names <</Pages 9 0 R>> /Pages 40 0 R >> endobj"},
      {"1 0 obj <</Type /Catalog>> endobj", "1 0 obj << /Pages 40 0 R /Type /Catalog>> endobj"},
      {"1 0 obj <</Type /Catalog /Pages", ""},  // cut short: nothing is written
  };
  for (const Case& c : cases) {
    PwContext* ctx = newMemoryDocument();
    ctx->sourceCatalogText = c.catalog;
    ctx->hasSourceCatalog = true;
    // Only what pw_write_catalog_with_pages appends after this point is compared.
    const size_t at = buffered(ctx).size();
    // Only the top-level /Pages value is replaced. Nested /Pages keys are left alone, and a
    // missing one is inserted after "<<". Truncated text returns 0 and writes nothing.
    EXPECT_EQ(pw_write_catalog_with_pages(ctx, 40), *c.written ? 1 : 0);
    EXPECT_EQ(buffered(ctx).substr(at), c.written);
    Quiet quiet;
    pw_delete_context(ctx);
  }
}

TEST(PwDocumentTest, ProcSetHeldInASourceObjectIsRewrittenAndMarkedChanged) {
  testing::TempDir dir;
  const std::string source = "%PDF-1.4\n7 0 obj [/PDF] endobj\n";
  testing::writeFile(dir / "s.pdf", source);
  PwContext* ctx = newMemoryDocument();
  ASSERT_TRUE(pw_begin_update(ctx, std::fopen((dir / "s.pdf").c_str(), "r+b"),
                              static_cast<int64_t>(source.size()), 9));
  // Object 7 sits at byte 9 of the source, right after the 9 bytes of "%PDF-1.4\n".
  pw_set_xref_entry(ctx, 7, 9, 0, 0);
  ctx->procSetFlags = PW_PROCSET_TEXT;
  std::string resources = "<</ProcSet 7 0 R>>";
  pw_merge_procset(ctx, resources);
  // The resources keep their reference; instead the referenced array gets /Text.
  EXPECT_EQ(resources, "<</ProcSet 7 0 R>>");
  EXPECT_EQ(ctx->changedObjects[0], 7);
  // The new copy of object 7 starts where the source ended, at its old size.
  EXPECT_EQ(ctx->sourceOffsets[7], static_cast<int64_t>(source.size()));
  // Flushed before the free, so the appended object reaches the file.
  pw_flush(ctx);
  pw_free_document(ctx);  // closes the shared file exactly once
  EXPECT_EQ(testing::readFile(dir / "s.pdf"), source + "7 0 obj [/PDF/Text] endobj ");
  pw_set_scope(ctx, PW_SCOPE_OBJECT);
  pw_delete_context(ctx);
}

}  // namespace
}  // namespace paxodor

namespace paxodor {
namespace {

// A FILE whose close is counted, to see that the shared file is closed exactly once.
struct CountedFile {
  static inline int closes = 0;
  // Reads find nothing, writes claim every byte, seeks succeed; only close has an effect, which is
  // counting.
  static ssize_t read(void*, char*, size_t) { return 0; }
  static ssize_t write(void*, const char*, size_t n) { return static_cast<ssize_t>(n); }
  static int seek(void*, off64_t*, int) { return 0; }
  static int close(void*) {
    ++closes;
    return 0;
  }
  static FILE* open() {
    return fopencookie(nullptr, "r+", cookie_io_functions_t{read, write, seek, close});
  }
};

TEST(PwUpdateFileTest, TheSharedFileIsClosedExactlyOnce) {
  CountedFile::closes = 0;
  PwContext* ctx = pw_create_context();
  pw_reset_document(ctx);
  ASSERT_TRUE(pw_begin_update(ctx, CountedFile::open(), 1000, 10));
  pw_puts(ctx, "11 0 obj null endobj ");
  pw_flush(ctx);
  pw_free_document(ctx);
  // A second free must not close the file again.
  pw_free_document(ctx);
  EXPECT_EQ(CountedFile::closes, 1);
  pw_set_scope(ctx, PW_SCOPE_OBJECT);
  pw_delete_context(ctx);
  // Deleting the context after the free closes nothing more.
  EXPECT_EQ(CountedFile::closes, 1);

  // Deleting a context in the middle of an update closes the file too.
  ctx = pw_create_context();
  pw_reset_document(ctx);
  ASSERT_TRUE(pw_begin_update(ctx, CountedFile::open(), 1000, 10));
  testing::Quiet quiet;
  pw_delete_context(ctx);
  EXPECT_EQ(CountedFile::closes, 2);
}

TEST(PwWriteFailureTest, AFullDiskIsReportedNotSuccess) {
  testing::TempDir dir;
  const std::string path = (dir / "full.pdf").string();
  // The child may write only 20,000 bytes: a disk that fills up under the document.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
    // child.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{20000, 20000};
    setrlimit(RLIMIT_FSIZE, &limit);
    PwContext* ctx = pw_new_document(path.c_str(), 14);
    ctx->compress = 0;
    // 200 pages of 500 uncompressed spaces give 100,000 content bytes, well past the 20,000-byte
    // limit.
    for (int i = 0; i < 200; ++i) {
      pw_begin_page(ctx, 612, 792, 0);
      pw_puts(ctx, std::string(500, ' '));
      pw_end_page(ctx);
    }
    const bool sawError = pw_io_error(ctx);
    const int result = pw_close_document(ctx);
    // The child exits 0 only when the error was seen during writing and the close also returned 0.
    _exit(result == 0 && sawError ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failure must reach the caller";
}

TEST(PwWriteFailureTest, AFailedCloseIsReported) {
  // Writes succeed into the stream's buffer; the failure shows only when it is closed.
  static bool failClose = true;
  // The write always fails, but stdio buffers the small document, so the failure first shows when
  // the buffer is flushed at close, and close itself fails too.
  cookie_io_functions_t io{nullptr, [](void*, const char*, size_t) -> ssize_t { return -1; },
                           nullptr, [](void*) { return failClose ? -1 : 0; }};
  PwContext* ctx = pw_new();
  pw_open_output_file(ctx, nullptr);
  // The failing stream takes the place of the memory output opened on the line above.
  ctx->file = fopencookie(nullptr, "w", io);
  ctx->ownsFile = true;
  pw_install_stdio(ctx);
  pw_begin_page(ctx, 100, 100, 0);
  pw_end_page(ctx);
  testing::Quiet quiet;
  EXPECT_EQ(pw_end_document(ctx), 0);
  pw_delete_context(ctx);
}

}  // namespace
}  // namespace paxodor
