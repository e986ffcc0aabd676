/*
 * Checks how annotations added during a page are numbered, listed in the page's /Annots array and
 * written as objects. It covers the four link kinds, destination keywords, border styles, text
 * notes and file attachments with an embedded file, encryption of their strings, and merging new
 * annotations into page object text taken from elsewhere. Most tests build a memory document and
 * add annotations inside writePage, then compare the page object's text and the bytes written when
 * the page ends. Reports records the category of each error raised meanwhile, and every test ends
 * by deleting its context through deleteQuietly.
 */
#include "writer/pw_annotation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "reader/report_error.h"
#include "writer/pw_encryption.h"
#include "writer/pw_xref.h"
#include "writer/testing/pw_annotation_test_support.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

using testing::buffered;
using ::testing::HasSubstr;
using testing::newMemoryDocument;
using ::testing::Not;
using testing::Quiet;
using testing::unhex;

// Collects the kinds of the reports made while it lives.
struct Reports {
  std::vector<int> kinds;
  // Only the category of each report is kept, which the tests compare with kPwValue, kPwOutput or
  // 0.
  ScopedErrorHook hook{[this](const ErrorReport& r) { kinds.push_back(r.category); }};
};

// What one page with the given annotations writes: the page object's text, and the
// output from the page's end through its resource object.
struct Page {
  std::string object, written;
};

// Opens a 612 by 792 page, lets the callback add annotations, then ends the page; object is the
// text stored for the last page object, and written is only the output that pw_end_page produced.
template <class F>
Page writePage(PwContext* ctx, F&& addAnnotations) {
  pw_begin_page(ctx, 612, 792, 0);
  addAnnotations();
  // The offset is taken after the callback runs, so whatever adding the annotations buffered
  // itself is not part of written.
  const size_t at = buffered(ctx).size();
  pw_end_page(ctx);
  return {ctx->pageObjects.back().text, buffered(ctx).substr(at)};
}

void deleteQuietly(PwContext* ctx) {
  Quiet quiet;
  pw_delete_context(ctx);
}

// The annotations take objects 6 to 9 in the order they were added and are written before the
// resources object 5, so both /Annots and the output follow creation order.
TEST(PwAnnotationTest, FourLinkKindsAreListedAndWrittenInCreationOrder) {
  PwContext* ctx = newMemoryDocument();
  // Page 1 takes object 1; its content stream 2 and length 3, its leaf of the page tree
  // 4 and its resources 5.
  const Page page = writePage(ctx, [ctx] {
    // A local link to page 1 with fitwidth gives /FitH 0, and the fractional 40.5 is kept in
    // /Rect.
    pw_add_local_link(ctx, 10, 20, 110, 40.5f, 1, "fitwidth");
    // The parentheses in the file name are escaped, and page 3 of the other file becomes /D[2
    // /Fit], since remote pages count from 0 and a null keyword means /Fit there.
    pw_add_file_link(ctx, 0, 0, 1, 1, "other (1).pdf", 3, nullptr);
    // Both parentheses and the backslash of the URL are escaped, so the backslash is written
    // doubled.
    pw_add_web_link(ctx, 0, 0, 1, 1, "http://x.test/a?b=(c)\\d");
    pw_add_launch_link(ctx, 0, 0, 1, 1, "notes.txt");
  });
  EXPECT_THAT(page.object,
              HasSubstr("/Resources 5 0 R /Annots[6 0 R 7 0 R 8 0 R 9 0 R ] >> endobj "));
  EXPECT_EQ(page.written.substr(page.written.find("6 0 obj")),
            "6 0 obj  <</Subtype/Link /Rect[10 20 110 40.5] /Dest[1 0 R /FitH 0] /Type /Annot >> "
            "endobj "
            "7 0 obj  <</Rect[0 0 1 1] /A <</Type/Action/S/GoToR /D[2 /Fit] /F <</Type/FileSpec "
            "/F(other \\(1\\).pdf) >> >> /Subtype/Link /Type /Annot >> endobj "
            "8 0 obj  <</Rect[0 0 1 1] /A<</S/URI/URI(http://x.test/a?b=\\(c\\)\\\\d)>> "
            "/Subtype /Link /Type /Annot >> endobj "
            "9 0 obj  <</Rect[0 0 1 1] /A <</Type /Action /S /Launch /F <</Type /FileSpec "
            "/F(notes.txt) >> >> /Subtype /Link /Type /Annot >> endobj "
            "5 0 obj  <</ProcSet[/PDF ] >> endobj ");
  EXPECT_EQ(pw_annotation_list(ctx), nullptr) << "the list is freed with the page";

  // A page without annotations writes no /Annots key at all, not an empty array.
  const Page plain = writePage(ctx, [] {});
  EXPECT_THAT(plain.object, Not(HasSubstr("/Annots")));
  deleteQuietly(ctx);
}

TEST(PwAnnotationTest, DestinationKeywordsAndTheirDefaults) {
  struct Case {
    const char* keyword;
    const char* local;   // the view of a link to this document
    const char* remote;  // the view of a link to another file
    bool reported;
  };
  // A null keyword depends on the target: the retain view for a local link but /Fit for a remote
  // one. fitwidth gives /FitH 0 locally but /FitH 2000 remotely. Keywords are case-sensitive, so
  // FitPage is reported and falls back to the retain view.
  const Case cases[] = {
      {nullptr, "/XYZ null null 0", "/Fit", false},
      {"retain", "/XYZ null null 0", "/XYZ null null 0", false},
      {"fitpage", "/Fit", "/Fit", false},
      {"fitwidth", "/FitH 0", "/FitH 2000", false},
      {"fitheight", "/FitV 0", "/FitV 0", false},
      {"fitbbox", "/FitB", "/FitB", false},
      {"FitPage", "/XYZ null null 0", "/XYZ null null 0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword ? c.keyword : "null");
    PwContext* ctx = newMemoryDocument();
    Reports reports;
    const Page page = writePage(ctx, [&] {
      // Page 1 both times, so the local link names object 1 and the remote one page index 0.
      pw_add_local_link(ctx, 0, 0, 1, 1, 1, c.keyword);
      pw_add_file_link(ctx, 0, 0, 1, 1, "f.pdf", 1, c.keyword);
    });
    EXPECT_THAT(page.written, HasSubstr("/Dest[1 0 R " + std::string(c.local) + "] "));
    EXPECT_THAT(page.written, HasSubstr("/D[0 " + std::string(c.remote) + "] "));
    // Only the unknown keyword may produce reports, from either link.
    EXPECT_EQ(!reports.kinds.empty(), c.reported);
    deleteQuietly(ctx);
  }
}

TEST(PwAnnotationTest, BordersFollowTheStyleSetBeforeTheLinkWasMade) {
  struct Case {
    const char* style;
    float width;
    const char* border;  // what stands between /Rect and the action
  };
  // A solid border of width 1 writes nothing between /Rect and the action. Any other width or a
  // dashed style writes /BS, /Border with the width and a black /C. A null style stays solid but
  // still takes the width.
  const Case cases[] = {
      {"solid", 1, ""},
      {"solid", 0, "/BS <</Type/Border >> /Border[0 0 0] /C[0 0 0] "},
      {nullptr, 0.5f, "/BS <</Type/Border >> /Border[0 0 0.5] /C[0 0 0] "},
      {"dashed", 2, "/BS <</Type/Border /S/D /D[3 3] >> /Border[0 0 2[3 3]] /C[0 0 0] "},
      {"dashed", 1, "/BS <</Type/Border /S/D /D[3 3] >> /Border[0 0 1[3 3]] /C[0 0 0] "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.style ? c.style : "null") + " " + std::to_string(c.width));
    PwContext* ctx = newMemoryDocument();
    // The style is set in document scope, before the page is opened.
    pw_set_border_style(ctx, c.style, c.width);
    const Page page = writePage(ctx, [ctx] { pw_add_web_link(ctx, 0, 0, 1, 1, "u"); });
    EXPECT_THAT(page.written, HasSubstr("/Rect[0 0 1 1] " + std::string(c.border) + "/A<<"));
    deleteQuietly(ctx);
  }

  // The style a link takes is the one in force when it is made; an unknown style keeps
  // the old one, and a negative width is stored after its report.
  PwContext* ctx = newMemoryDocument();
  Reports reports;
  const Page page = writePage(ctx, [ctx] {
    pw_add_web_link(ctx, 0, 0, 1, 1, "a");
    pw_set_border_style(ctx, "dashed", 2);
    pw_set_border_style(ctx, "dotted", -1);
    pw_add_web_link(ctx, 0, 0, 1, 1, "b");
  });
  // One report for the unknown dotted style and one for the negative width, both value errors.
  EXPECT_EQ(reports.kinds, (std::vector<int>{kPwValue, kPwValue}));
  EXPECT_THAT(page.written, HasSubstr("/Rect[0 0 1 1] /A<</S/URI/URI(a)"));
  EXPECT_THAT(page.written, HasSubstr("/Rect[0 0 1 1] /BS <</Type/Border /S/D /D[3 3] >> "
                                      "/Border[0 0 -1[3 3]] /C[0 0 0] /A<</S/URI/URI(b)"));
  deleteQuietly(ctx);
}

// A border style set in one document does not carry over to the next one opened on the same
// context.
TEST(PwAnnotationTest, ANewDocumentStartsWithTheDefaultBorder) {
  PwContext* ctx = newMemoryDocument();
  pw_set_border_style(ctx, "dashed", 3);
  writePage(ctx, [ctx] { pw_add_web_link(ctx, 0, 0, 1, 1, "u"); });
  pw_end_document(ctx);
  pw_open_output_file(ctx, nullptr);
  const Page page = writePage(ctx, [ctx] { pw_add_web_link(ctx, 0, 0, 1, 1, "u"); });
  // The second document's link has no border entries, as with the default solid width 1.
  EXPECT_THAT(page.written, HasSubstr("/Rect[0 0 1 1] /A<<"));
  deleteQuietly(ctx);
}

TEST(PwAnnotationTest, NotesAndAttachmentsWithTheirTextsIconsAndEmbeddedFile) {
  testing::TempDir dir;
  const auto file = dir / "data (1).txt";
  testing::writeFile(file, "attached bytes\n");
  PwContext* ctx = newMemoryDocument();
  const std::string fileName = file.string();
  const Page page = writePage(ctx, [&] {
    // The contents are written byte for byte up to the closing pair of zero bytes, with ')'
    // escaped; icon 4 becomes /Name/Comment and the open flag writes /Open true.
    testing::appendAnnotation(ctx, PW_ANNOT_TEXT, {1, 2, 3, 4}, 4, "Who (me)",
                              std::string("\xFE\xFF\x04\x16\x00)\x00\x00", 8).c_str(), nullptr,
                              nullptr, true);
    // The default icon is not written, and a note has /Contents even without contents.
    testing::appendAnnotation(ctx, PW_ANNOT_TEXT, {1, 2, 3, 4}, 6, nullptr, nullptr);
    pw_set_border_style(ctx, "dashed", 2);  // an attachment shows only the colour
    // The MIME type becomes the subtype name of the embedded file, with '/' written as #2F.
    testing::appendAnnotation(ctx, PW_ANNOT_FILE_ATTACHMENT, {5, 6, 7, 8}, 2, "T", "C",
                              fileName.c_str(), "text/plain");
  });
  EXPECT_THAT(page.object, HasSubstr("/Annots[6 0 R 7 0 R 8 0 R ] "));
  // The expected /F string holds the temporary path with its parentheses escaped, as the writer
  // escapes them.
  std::string escapedName;
  for (char c : fileName) {
    if (c == '(' || c == ')') escapedName += '\\';
    escapedName += c;
  }
  // The embedded file is its own stream object numbered after the annotations, and its /Length
  // refers to object 10, written after the stream with the 15 bytes of the file.
  EXPECT_EQ(page.written.substr(page.written.find("6 0 obj")),
            "6 0 obj  <</Subtype /Text /Rect[1 2 3 4] /Open true /Name/Comment /Contents(" +
                std::string("\xFE\xFF\x04\x16\x00", 5) +
                "\\)) /T(Who \\(me\\)) /Type /Annot >> endobj "
                "7 0 obj  <</Subtype /Text /Rect[1 2 3 4] /Contents() /Type /Annot >> endobj "
                "8 0 obj  <</Subtype/FileAttachment /Rect[5 6 7 8] /C[0 0 0] /T(T) /Contents(C) "
                "/F 28 /FS <</Type /FileSpec /F(" +
                escapedName +
                ") /EF<</F 9 0 R>> >> /Type /Annot >> endobj "
                "9 0 obj <</Type/EmbeddedFile /Subtype /text#2Fplain /Length 10 0 R >>  stream\r\n"
                "attached bytes\n\rendstream endobj 10 0 obj 15 endobj "
                "5 0 obj  <</ProcSet[/PDF ] >> endobj ");
  deleteQuietly(ctx);
}

// A link made on page 3 to page 7 must name a page object that does not exist yet; the number is
// read from /Dest, and page 7, written four pages later, must take it.
TEST(PwAnnotationTest, LinkToAPageNotYetWrittenReservesItsNumber) {
  PwContext* ctx = newMemoryDocument();
  for (int i = 0; i < 2; ++i) writePage(ctx, [] {});
  const Page third = writePage(ctx, [ctx] { pw_add_local_link(ctx, 0, 0, 1, 1, 7, "fitpage"); });
  std::smatch m;
  // ASSERT stops the test here if no such destination was written, so the match is used only when
  // present.
  ASSERT_TRUE(std::regex_search(third.written, m, std::regex("/Dest\\[(\\d+) 0 R /Fit\\] ")));
  const int reserved = std::stoi(m[1].str());
  for (int i = 0; i < 4; ++i) writePage(ctx, [] {});
  EXPECT_EQ(ctx->pageObjects.back().number, reserved);
  EXPECT_THAT(ctx->pageObjects.back().text, ::testing::StartsWith(m[1].str() + " 0 obj "));
  deleteQuietly(ctx);
}

TEST(PwAnnotationTest, BadArgumentsAreReportedAndWrittenSafely) {
  PwContext* ctx = newMemoryDocument();
  Reports reports;
  // Every one of the seven calls reports one value error, and each still adds an annotation,
  // numbered 6 to 12.
  const Page page = writePage(ctx, [ctx] {
    pw_add_local_link(ctx, 0, 0, 1, 1, 0, nullptr);
    pw_add_local_link(ctx, 0, 0, 1, 1, -5, nullptr);
    pw_add_file_link(ctx, 0, 0, 1, 1, nullptr, 0, nullptr);
    pw_add_web_link(ctx, 0, 0, 1, 1, nullptr);
    pw_add_web_link(ctx, 0, 0, 1, 1, "");
    pw_add_launch_link(ctx, 0, 0, 1, 1, nullptr);
    // A URL is plain bytes even when it begins like a UTF-16 text.
    pw_add_web_link(ctx, 0, 0, 1, 1, "\xFE\xFFx");
  });
  EXPECT_EQ(reports.kinds, std::vector<int>(7, kPwValue));
  EXPECT_THAT(page.written, HasSubstr("12 0 obj  <</Rect[0 0 1 1] /A<</S/URI/URI(\xFE\xFFx)>> "));
  EXPECT_THAT(page.object, HasSubstr("/Annots[6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R ] "));
  // A local link to page 0 or a negative page is written with no destination at all.
  EXPECT_THAT(page.written, HasSubstr("6 0 obj  <</Subtype/Link /Rect[0 0 1 1] /Type /Annot >> "
                                      "endobj 7 0 obj  <</Subtype/Link /Rect[0 0 1 1] /Type /Annot "
                                      ">> endobj "));
  // A null file name is written as an empty string.
  EXPECT_THAT(page.written, HasSubstr("/D[0 /Fit] /F <</Type/FileSpec /F() >> "));
  EXPECT_THAT(page.written, HasSubstr("10 0 obj  <</Rect[0 0 1 1] /A<</S/URI/URI()>> "));
  EXPECT_THAT(page.written, HasSubstr("/Type /FileSpec /F() >> "));

  // Outside a page the links are refused; the border style also in object scope.
  reports.kinds.clear();
  // The page has ended, so this link is refused and no list is started.
  pw_add_web_link(ctx, 0, 0, 1, 1, "u");
  EXPECT_EQ(pw_annotation_list(ctx), nullptr);
  PwContext* idle = pw_new();
  pw_set_border_style(idle, "dashed", 1);
  pw_add_web_link(nullptr, 0, 0, 1, 1, "u");
  // The three calls give two reports, both of category 0.
  EXPECT_EQ(reports.kinds, (std::vector<int>{0, 0}));
  deleteQuietly(idle);
  deleteQuietly(ctx);
}

// Mode 3 decrypts with an AES key for each object. Other modes pass the cipher through
// pw_encrypt_object_bytes again, which must give back the plain text.
TEST(PwAnnotationTest, EncryptedStringsAreHexForTheAnnotationObject) {
  for (int mode : {1, 3}) {
    SCOPED_TRACE(mode);
    PwContext* ctx = newMemoryDocument();
    pw_set_encryption(ctx, mode, 0, 16, "owner", "user");
    const Page page = writePage(ctx, [ctx] {
      pw_add_web_link(ctx, 0, 0, 1, 1, "http://x.test/(a)");
      pw_add_launch_link(ctx, 0, 0, 1, 1, "run.sh");
      testing::appendAnnotation(ctx, PW_ANNOT_TEXT, {0, 0, 1, 1}, 0, "title",
                                std::string("\xFE\xFF\x00\x41\x00\x42\x00\x00", 8).c_str());
    });
    // Each string is encrypted with the key of its own annotation: 6, 7 and 8.
    struct Expected {
      int number;
      const char* pattern;
      std::string plain;
    };
    // Strings become hex strings in angle brackets. The note's contents lose their two trailing
    // zero bytes before encryption, and its title shares object 8 with them.
    const Expected expected[] = {
        {6, "6 0 obj  <</Rect\\[0 0 1 1\\] /A<</S/URI/URI<([0-9A-F]+)> >> /Subtype /Link ",
         "http://x.test/(a)"},
        {7, "/Type /FileSpec /F<([0-9A-F]+)> >> >> /Subtype /Link ", "run.sh"},
        {8, "/Contents<([0-9A-F]+)> ", std::string("\xFE\xFF\x00\x41\x00\x42", 6)},
        {8, "/T<([0-9A-F]+)> ", "title"},
    };
    for (const Expected& e : expected) {
      std::smatch m;
      ASSERT_TRUE(std::regex_search(page.written, m, std::regex(e.pattern))) << e.plain;
      // The hex digits are turned back into bytes before decryption.
      const std::string cipher = unhex(m[1].str());
      if (mode == 3) {
        uint8_t key[16];
        testing::aesObjectKey(ctx, e.number, 0, key);
        EXPECT_EQ(testing::aesDecrypt(key, cipher), e.plain);
      } else {
        EXPECT_EQ(pw_encrypt_object_bytes(ctx, e.number, 0, cipher.data(), cipher.size()), e.plain);
      }
    }
    deleteQuietly(ctx);
  }
}

// pw_merge_annots puts references to the page's pending annotations into page object text; with
// objectBase 10 the two links are numbered 11 and 12.
TEST(PwAnnotationTest, MergeIntoAnExistingPageObject) {
  struct Case {
    const char* before;
    const char* after;
  };
  // A missing /Annots is added before the outer dictionary's closing >>, and an existing array
  // gets the references before its ]. The scan skips nested arrays, brackets inside strings and
  // keys of nested dictionaries.
  const Case cases[] = {
      {"3 0 obj << /Type /Page /Resources << /Font << >> >> >> endobj",
       "3 0 obj << /Type /Page /Resources << /Font << >> >>  /Annots [ 11 0 R  12 0 R ] >> "
       "endobj"},
      {"3 0 obj <</Type/Page/Annots[4 0 R]>> endobj",
       "3 0 obj <</Type/Page/Annots[4 0 R 11 0 R  12 0 R ]>> endobj"},
      // Direct annotations hold arrays of their own; a string may hold a bracket.
      {"3 0 obj <</Annots [<</Rect [0 0 1 1] /T (a]b)>>] /Type/Page>> endobj",
       "3 0 obj <</Annots [<</Rect [0 0 1 1] /T (a]b)>> 11 0 R  12 0 R ] /Type/Page>> endobj"},
      // A nested dictionary's key is not the page's.
      {"3 0 obj <</X <</Annots [1 0 R]>> >> endobj",
       "3 0 obj <</X <</Annots [1 0 R]>>  /Annots [ 11 0 R  12 0 R ] >> endobj"},
  };
  for (const Case& c : cases) {
    PwContext* ctx = newMemoryDocument();
    ctx->objectBase = 10;
    // Page scope is set directly, without opening a page, so the list can be filled and merged by
    // hand.
    pw_set_scope(ctx, PW_SCOPE_PAGE);
    std::string text = c.before;
    pw_merge_annots(ctx, text);
    EXPECT_EQ(text, c.before) << "an empty list changes nothing";
    pw_add_web_link(ctx, 0, 0, 1, 1, "a");
    pw_add_web_link(ctx, 0, 0, 1, 1, "b");
    pw_merge_annots(ctx, text);
    EXPECT_EQ(text, c.after);
    // Writing the annotations must use the same numbers that the merge put into the text.
    const std::string written = testing::appendedBy(ctx, pw_write_annotations);
    EXPECT_THAT(written, ::testing::StartsWith("11 0 obj  <<"));
    EXPECT_THAT(written, HasSubstr("12 0 obj  <<"));
    // The list is freed and the scope set back before the context is deleted.
    pw_free_page_annotations(ctx);
    pw_set_scope(ctx, PW_SCOPE_DOCUMENT);
    deleteQuietly(ctx);
  }
}

// When /Annots refers to an array object in the file being updated, the page text keeps its
// reference. A new version of that array, with the link appended, is written at the current offset
// and recorded in sourceOffsets.
TEST(PwAnnotationTest, MergeIntoAReferencedArrayWritesItsNewVersion) {
  testing::TempDir dir;
  const auto path = dir / "source.pdf";
  const std::string head = "%PDF-1.4\n";
  const std::string array = "5 0 obj\n[ 7 0 R <</Rect[0 0 1 1]>> ]\nendobj\n";
  testing::writeFile(path, head + array + "6 0 obj\n(not an array)\nendobj\n");
  PwContext* ctx = pw_create_context();
  testing::makeRepeatable(ctx);
  pw_reset_document(ctx);
  ASSERT_TRUE(pw_begin_update(ctx, std::fopen(path.c_str(), "r+b"),
                              static_cast<int64_t>(std::filesystem::file_size(path)), 9));
  // Xref entries point objects 5 and 6 at their offsets in the source file so that the merge can
  // read them.
  pw_set_xref_entry(ctx, 5, static_cast<int64_t>(head.size()), 0, 0);
  pw_set_xref_entry(ctx, 6, static_cast<int64_t>(head.size() + array.size()), 0, 0);
  pw_set_scope(ctx, PW_SCOPE_PAGE);
  pw_add_web_link(ctx, 0, 0, 1, 1, "a");

  const std::string page = "3 0 obj <</Type/Page /Annots 5 0 R>> endobj";
  std::string text = page;
  const int64_t at = pw_tell(ctx);
  pw_merge_annots(ctx, text);
  EXPECT_EQ(text, page) << "the page keeps its reference";
  // The new link's reference goes before the array's closing bracket, after the direct annotation.
  EXPECT_EQ(buffered(ctx), "5 0 obj\n[ 7 0 R <</Rect[0 0 1 1]>>  10 0 R ]\nendobj ");
  EXPECT_EQ(ctx->sourceOffsets[5], at);

  // Arrays that cannot be read, and values that are no array, leave the page as it was.
  const int64_t after = pw_tell(ctx);
  Reports reports;
  // Object 6 holds a string, object 8 has no xref entry, and null is no array.
  for (const char* bad : {"3 0 obj <</Annots 6 0 R>> endobj", "3 0 obj <</Annots 8 0 R>> endobj",
                          "3 0 obj <</Annots null>> endobj"}) {
    text = bad;
    pw_merge_annots(ctx, text);
    EXPECT_EQ(text, bad);
  }
  EXPECT_EQ(reports.kinds, (std::vector<int>{kPwValue, kPwValue, kPwOutput, kPwValue}));
  EXPECT_EQ(pw_tell(ctx), after) << "nothing more was written";
  pw_free_page_annotations(ctx);
  pw_set_scope(ctx, PW_SCOPE_DOCUMENT);
  // Scopes are stepped back to object scope before the context is deleted.
  pw_free_document(ctx);
  pw_set_scope(ctx, PW_SCOPE_OBJECT);
  pw_delete_context(ctx);
}

}  // namespace
}  // namespace paxodor
