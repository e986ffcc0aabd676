// Checks documents with links, notes, attachments and outlines with qpdf and mutool:
// new documents, plain and encrypted, and annotations merged into the pages of an
// existing file by an incremental update.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "writer/pw_annotation.h"
#include "writer/pw_document.h"
#include "writer/pw_encryption.h"
#include "writer/pw_object_text.h"
#include "writer/pw_outline.h"
#include "writer/pw_xref.h"
#include "writer/testing/pw_annotation_test_support.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

using ::testing::ElementsAre;
using testing::expectClean;
using ::testing::IsEmpty;
using testing::quote;
using testing::run;
using testing::TempDir;

// What annot_facts.py says of a file, a line each.
std::vector<std::string> factsOf(const std::filesystem::path& pdf,
                                 const std::string& password = "") {
  // The script's path is built from the source tree, and the password is passed as a second
  // argument only when one is given. A non-zero exit fails the test, and the output is still
  // returned line by line.
  const auto result =
      run("/usr/bin/python3 " +
          quote(std::filesystem::path(PAXODOR_TEST_SRC_DIR) / "testdata" / "annot_facts.py") + " " +
          quote(pdf) + (password.empty() ? "" : " " + quote(password)));
  EXPECT_EQ(result.status, 0) << result.output;
  std::vector<std::string> lines;
  std::istringstream in(result.output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines mutool prints, but for its page lines and two more: it runs without
// colour management here, and its probe for a linearized file reads the first object
// where the header line of the writer's documents runs on into it.
std::vector<std::string> mutoolLines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("page ") || line == "warning: ICC support is not available") {
      continue;
    }
    lines.push_back(line);
  }
  return lines;
}

// Adds a filled 100 by 100 square in the given colour at (x, y) to the page content, so that links
// have something visible under them.
void square(PwContext* ctx, const char* colour, int x, int y) {
  pw_printf(ctx, "%s rg %d %d 100 100 re f ", colour, x, y);
}

// UTF-16BE with its mark: "Глава 1".
const std::string kCyrillicTitle("\xFE\xFF\x04\x13\x04\x3B\x04\x30\x04\x32\x04\x30\x00\x20\x00\x31",
                                 16);

// Three pages: links of the four kinds on page 1, a note and an attachment on page 2, a
// link back on page 3, and a nested outline.
void writeSample(const std::filesystem::path& path, const std::filesystem::path& attached, int mode,
                 int keyLength, int compress) {
  // Repeatable output is set up before anything is written. A failed open returns early through
  // ASSERT_EQ.
  PwContext* ctx = pw_new();
  testing::makeRepeatable(ctx);
  ASSERT_EQ(pw_open_output_file(ctx, path.c_str()), 1);
  ctx->compress = compress;
  // A non-zero mode encrypts with the passwords "owner" and "user"; the tests read encrypted
  // samples with "user".
  if (mode) pw_set_encryption(ctx, mode, 0xFFFC, keyLength, "owner", "user");

  pw_begin_page(ctx, 612, 792, 0);
  square(ctx, "1 0 0", 100, 600);
  square(ctx, "0 0.6 0", 300, 600);
  // The border calls show the rules: dashed 2 marks only the first link, solid 1 is the default
  // and gives the web link no border entries, and solid 0 holds for every later link on later
  // pages.
  pw_set_border_style(ctx, "dashed", 2);
  pw_add_local_link(ctx, 100, 600, 200, 700, 3, "fitpage");
  pw_set_border_style(ctx, "solid", 1);
  pw_add_web_link(ctx, 300, 600, 400, 700, "https://example.test/q?a=(1)&b=\\c");
  pw_set_border_style(ctx, "solid", 0);
  pw_add_launch_link(ctx, 100, 400, 200, 500, "notes (draft).txt");
  // Page 2 with "fitwidth" becomes the expected "d=1 /FitH 2000".
  pw_add_file_link(ctx, 300, 400, 400, 500, "other file.pdf", 2, "fitwidth");
  pw_end_page(ctx);

  pw_begin_page(ctx, 612, 792, 0);
  square(ctx, "0 0 1", 100, 600);
  // Icon 4 is "Comment". The UTF-16 title gets two extra zero bytes so that the text ends with the
  // two zero bytes a UTF-16 text string needs.
  testing::appendAnnotation(ctx, PW_ANNOT_TEXT, {100, 600, 120, 620}, 4, "Reviewer (A)",
                            (kCyrillicTitle + std::string(2, '\0')).c_str(), nullptr, nullptr,
                            true);
  // Icon 1 is "Paperclip"; the attachment carries a MIME type.
  testing::appendAnnotation(ctx, PW_ANNOT_FILE_ATTACHMENT, {300, 600, 320, 620}, 1, "data",
                            "the attached file", attached.c_str(), "text/plain");
  pw_end_page(ctx);

  pw_begin_page(ctx, 612, 792, 0);
  square(ctx, "0.5 0.5 0.5", 100, 100);
  // No keyword, so the link keeps the view: "/XYZ None None 0".
  pw_add_local_link(ctx, 100, 100, 200, 200, 1, nullptr);
  pw_end_page(ctx);

  // The arguments are parent, title, open, destination kind, page and top. The expected "outlines
  // count=4" counts the open visible entries: "Глава 1", its two children and "Chapter 2", but not
  // the two entries under the closed one.
  const int one = pw_add_outline_entry(ctx, 0, kCyrillicTitle, true, 0, 1, 700);
  const int closed = pw_add_outline_entry(ctx, one, "Closed (with two)", false, 1, 2, 0);
  pw_add_outline_entry(ctx, closed, "Hidden a", true, 2, 2, 0);
  pw_add_outline_entry(ctx, closed, "Hidden b", true, 3, 3, 0);
  pw_add_outline_entry(ctx, one, "Open leaf", true, 4, 3, 0);
  pw_add_outline_entry(ctx, 0, "Chapter 2", true, 1, 3, 0);
  EXPECT_EQ(pw_close_document(ctx), 1);
}

// One line per annotation in page order, then the outline. The order follows the order in which
// the records were appended on each page.
const std::vector<std::string> kSampleFacts = {
    "annot 1 Link Border=[0, 0, 2, [3, 3]] C=[0, 0, 0] BS=/D[3, 3] dest=3 /Fit",
    "annot 1 Link uri=https://example.test/q?a=(1)&b=\\c",
    "annot 1 Link Border=[0, 0, 0] C=[0, 0, 0] BS=\"\" launch=notes (draft).txt",
    "annot 1 Link Border=[0, 0, 0] C=[0, 0, 0] BS=\"\" gotor=other file.pdf d=1 /FitH 2000",
    // The border set on page 1 holds for the rest of the document.
    "annot 2 Text Open=True Name=/Comment T=Reviewer (A) Contents=Глава 1 Border=[0, 0, 0] "
    "C=[0, 0, 0] BS=\"\"",
    "annot 2 FileAttachment Name=/Paperclip T=data Contents=the attached file F=28 C=[0, 0, 0] "
    "file=ATTACHED subtype=/text/plain data=\"attached\\r\\nbytes (1)\\n\"",
    "annot 3 Link Border=[0, 0, 0] C=[0, 0, 0] BS=\"\" dest=1 /XYZ None None 0",
    "outlines count=4",
    "outline 1 Глава 1 | count=2 dest=1 /XYZ None 700 0",
    "outline 2 Closed (with two) | count=-2 dest=2 /Fit",
    "outline 3 Hidden a | dest=2 /FitH 2000",
    "outline 3 Hidden b | dest=3 /FitV 0",
    "outline 2 Open leaf | dest=3 /FitB",
    "outline 1 Chapter 2 | dest=3 /Fit",
};

std::vector<std::string> sampleFacts(const std::filesystem::path& attached) {
  std::vector<std::string> facts = kSampleFacts;
  // The attachment line names the file by a temporary path known only at run time, which is put
  // where the word ATTACHED stands.
  std::string& line = facts[5];
  line.replace(line.find("ATTACHED"), 8, attached.string());
  return facts;
}

TEST(PwAnnotationOracleTest, LinksNotesAttachmentsAndOutlinesAsReadersSeeThem) {
  TempDir dir;
  const auto attached = dir / "data.txt";
  testing::writeFile(attached, "attached\r\nbytes (1)\n");
  // Checks both an uncompressed file and a compressed one (level 6) against the same facts.
  for (int compress : {0, 6}) {
    const auto path = dir / ("sample" + std::to_string(compress) + ".pdf");
    writeSample(path, attached, 0, 0, compress);
    expectClean(path);
    EXPECT_EQ(factsOf(path), sampleFacts(attached)) << compress;
  }
  // mupdf reads the same outline and draws the page with its annotations.
  const auto path = dir / "sample6.pdf";
  const auto outline = run("mutool show " + quote(path) + " outline");
  // Its tops are measured from the page's top edge: 792 - 700 and 792 - 2000.
  EXPECT_THAT(
      mutoolLines(outline.output),
      ElementsAre("-\t\"Глава 1\"\t#page=1&zoom=100,nan,92",
                  "+\t\t\"Closed (with two)\"\t#page=2&view=Fit",
                  "|\t\t\t\"Hidden a\"\t#page=2&view=FitH,-1208",
                  "|\t\t\t\"Hidden b\"\t#page=3&view=FitV,0",
                  "|\t\t\"Open leaf\"\t#page=3&view=FitB", "|\t\"Chapter 2\"\t#page=3&view=Fit"));
  // Pages 1 and 2 are drawn at 50 dpi; any line mutool prints beyond those mutoolLines drops fails
  // the test.
  for (int page : {1, 2}) {
    const auto png = std::filesystem::path(PAXODOR_BINARY_DIR) /
                     ("annotations-page" + std::to_string(page) + ".png");
    const auto draw =
        run("mutool draw -r 50 -o " + quote(png) + " " + quote(path) + " " + std::to_string(page));
    EXPECT_EQ(draw.status, 0) << draw.output;
    EXPECT_THAT(mutoolLines(draw.output), IsEmpty());
  }
}

TEST(PwAnnotationOracleTest, EncryptedDocumentsShowThePlainTextsOnceDecrypted) {
  TempDir dir;
  const auto attached = dir / "data.txt";
  testing::writeFile(attached, "attached\r\nbytes (1)\n");
  struct Case {
    int mode, keyLength;
  };
  // Each case is traced as mode * 100 + key length; for example, mode 1 with key length 16 shows
  // as 116.
  for (const Case c : {Case{1, 5}, Case{1, 16}, Case{3, 16}}) {
    SCOPED_TRACE(c.mode * 100 + c.keyLength);
    const auto path = dir / ("enc" + std::to_string(c.mode) + std::to_string(c.keyLength) + ".pdf");
    writeSample(path, attached, c.mode, c.keyLength, 6);
    expectClean(path, "user");
    EXPECT_EQ(factsOf(path, "user"), sampleFacts(attached));
    // Nothing of the texts stands in the file in the clear.
    const std::string bytes = testing::readFile(path);
    // None of these fragments may appear in the encrypted file, neither from the strings nor from
    // the attached file's stream.
    for (const char* plain :
         {"example.test", "notes (draft)", "other file", "Reviewer", "Chapter", "attached"}) {
      EXPECT_EQ(bytes.find(plain), std::string::npos) << plain;
    }
    const auto decrypted = dir / "decrypted.pdf";
    // qpdf's decrypted copy must read the same as the encrypted file read with the password.
    ASSERT_EQ(run("qpdf --decrypt --password=user " + quote(path) + " " + quote(decrypted)).status,
              0);
    EXPECT_EQ(factsOf(decrypted), sampleFacts(attached));
  }
}

// A small PDF built by hand, with its cross-reference table: objects 1.. in order.
struct Source {
  std::string bytes;
  std::vector<int64_t> offsets;  // by object number - 1
  int64_t startxref = 0;
};

// Each object is numbered by its position plus one, and its offset is recorded before it is
// appended.
Source buildSource(const std::vector<std::string>& objects) {
  Source s;
  s.bytes = "%PDF-1.4\n";
  for (size_t i = 0; i < objects.size(); ++i) {
    s.offsets.push_back(static_cast<int64_t>(s.bytes.size()));
    s.bytes += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  s.startxref = static_cast<int64_t>(s.bytes.size());
  // Each cross-reference entry is 20 bytes, which is why entry holds 21 with the NUL. /Size counts
  // the free entry 0 as well.
  s.bytes += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (int64_t offset : s.offsets) {
    char entry[21];
    std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(offset));
    s.bytes += entry;
  }
  s.bytes += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
             " /Root 1 0 R >>\nstartxref\n" + std::to_string(s.startxref) + "\n%%EOF\n";
  return s;
}

TEST(PwAnnotationOracleTest, UpdatesMergeLinksIntoEveryFormOfAnnotsArray) {
  TempDir dir;
  const auto path = dir / "source.pdf";
  const std::string link = "<< /Type /Annot /Subtype /Link /Rect [10 10 50 50] /Border [0 0 0] ";
  // Page 3 refers to array object 5, which holds link 7; page 4 has a direct array holding link 6;
  // page 8 has no /Annots.
  const Source source = buildSource({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 8 0 R] /Count 3 >>",
      // The /Annots forms: a referenced array, a direct array, none.
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots 5 0 R >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [6 0 R] >>",
      "[7 0 R]",
      link + "/A << /S /URI /URI (http://old.test/b) >> >>",
      link + "/A << /S /URI /URI (http://old.test/a) >> >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>",
  });
  testing::writeFile(path, source.bytes);
  expectClean(path);

  PwContext* ctx = pw_create_context();
  testing::makeRepeatable(ctx);
  pw_reset_document(ctx);
  ASSERT_TRUE(pw_begin_update(ctx, std::fopen(path.c_str(), "r+b"),
                              static_cast<int64_t>(source.bytes.size()), 8));
  // Registers the source objects at their offsets, so that pw_read_source_object can find them.
  for (size_t i = 0; i < source.offsets.size(); ++i) {
    pw_set_xref_entry(ctx, static_cast<int>(i + 1), source.offsets[i], 0, 0);
  }
  pw_set_update_trailer(ctx, 1, 0, source.startxref, "", "");
  const int pages[] = {3, 4, 8};
  // Storing the number minus objectBase makes pageObject's added base give back the source object
  // number; link page 3 is object 8.
  for (int page : pages) {
    ++ctx->pageCount;
    ctx->pageIds[ctx->pageCount] = page - ctx->objectBase;
  }
  // For each page, its text is read, links are merged in, the text is written again at a new
  // cross-reference offset, and the annotation objects follow. For page 3 this also writes a new
  // object 5 ahead of the page.
  for (int page : pages) {
    std::string text;
    ASSERT_TRUE(pw_read_source_object(ctx, page, text));
    pw_set_scope(ctx, PW_SCOPE_PAGE);
    pw_clear_annotations(ctx);
    pw_add_web_link(ctx, 100, 100, 200, 200, ("http://new.test/" + std::to_string(page)).c_str());
    pw_add_local_link(ctx, 200, 200, 250, 250, 3, "fitpage");
    pw_merge_annots(ctx, text);
    pw_set_xref_entry(ctx, page, pw_tell(ctx), 0, 1);
    pw_puts(ctx, text + " ");
    pw_write_annotations(ctx);
    pw_free_page_annotations(ctx);
    pw_set_scope(ctx, PW_SCOPE_DOCUMENT);
  }
  pw_write_update_end(ctx, 0, 0);
  pw_flush(ctx);
  pw_free_document(ctx);
  pw_set_scope(ctx, PW_SCOPE_OBJECT);
  pw_delete_context(ctx);

  const std::string after = testing::readFile(path);
  // An incremental update only appends: the original bytes must stand unchanged at the start.
  EXPECT_EQ(after.substr(0, source.bytes.size()), source.bytes);
  expectClean(path);
  // Old annotations come before new ones on each page, whether they came through the referenced
  // array, the direct array or no array at all.
  EXPECT_THAT(factsOf(path),
              ElementsAre("annot 1 Link Border=[0, 0, 0] uri=http://old.test/a",
                          "annot 1 Link uri=http://new.test/3", "annot 1 Link dest=3 /Fit",
                          "annot 2 Link Border=[0, 0, 0] uri=http://old.test/b",
                          "annot 2 Link uri=http://new.test/4", "annot 2 Link dest=3 /Fit",
                          "annot 3 Link uri=http://new.test/8", "annot 3 Link dest=3 /Fit"));
}

}  // namespace
}  // namespace paxodor
