/*
 * Tests the outline writer on in-memory documents. The cases cover the exact objects for a nested
 * tree using every destination kind, visible counts under closed and open items, the catalog
 * reference, the reset between documents, and refused parents and missing pages. They also cover
 * whole-title encryption under RC4 (mode 1) and AES (mode 3). Each test builds its own context and
 * deletes it at the end.
 */
#include "writer/pw_outline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "reader/report_error.h"
#include "writer/pw_encryption.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

using testing::buffered;
using ::testing::HasSubstr;
using testing::newMemoryDocument;
using ::testing::Not;
using testing::Quiet;

// Two pages: objects 1 and 6 (page 1 with its content stream, length, leaf and resources,
// page 2 with its content stream, length and resources).
PwContext* twoPageDocument() {
  // Each page is begun and ended immediately, so the pages hold no drawing and the outline objects
  // start at 10.
  PwContext* ctx = newMemoryDocument();
  for (int i = 0; i < 2; ++i) {
    pw_begin_page(ctx, 612, 792, 0);
    pw_end_page(ctx);
  }
  return ctx;
}

// Returns what pw_write_outlines adds to the buffered output, for exact comparison.
std::string outlineObjects(PwContext* ctx) { return testing::appendedBy(ctx, pw_write_outlines); }

void deleteQuietly(PwContext* ctx) {
  // Error reports are silenced only for the duration of the deletion.
  Quiet quiet;
  pw_delete_context(ctx);
}

TEST(PwOutlineTest, NestedItemsWithCountsLinksAndDestinations) {
  PwContext* ctx = twoPageDocument();
  // Item a opens onto page 1 at top 500. a1 under it is closed, so the two children of a1 count
  // only toward a1.
  const int a = pw_add_outline_entry(ctx, 0, "Chapter (1)", true, 0, 1, 500);
  const int a1 = pw_add_outline_entry(ctx, a, "Closed", false, 1, 2, 0);
  pw_add_outline_entry(ctx, a1, "Hidden 1", true, 2, 2, 0);
  pw_add_outline_entry(ctx, a1, "Hidden 2", true, 3, 1, 0);
  pw_add_outline_entry(ctx, a, "Leaf", true, 4, 2, 0);
  // Top 100000 is past 99999, so it is written as null.
  const int b = pw_add_outline_entry(ctx, 0, "Chapter 2", false, 0, 2, 100000);
  pw_add_outline_entry(ctx, b, "Under closed", true, 0, 1, 0);
  // Quiet stays in scope through outlineObjects below, because kind 7 is reported only when the
  // item is written.
  Quiet quiet;  // the unknown destination kind
  pw_add_outline_entry(ctx, 0, "No destination", true, 7, 1, 0);
  // Eight items, not counting the root. Of these the root counts 5 as visible: a, a1, Leaf, b and
  // the last item. The children of the closed a1 and b are not counted.
  EXPECT_EQ(pw_outline_count(ctx), 8);
  // Root 10, then the items 11..18 in the order they were added.
  EXPECT_EQ(outlineObjects(ctx),
            "10 0 obj  <</Count 5 /First 11 0 R /Last 18 0 R >> endobj "
            "11 0 obj  <</Parent 10 0 R  /Dest[1 0 R /XYZ null 500 0] /Title(Chapter \\(1\\)) "
            "/Next 16 0 R  /First 12 0 R  /Last 15 0 R  /Count 2  >> endobj "
            "12 0 obj  <</Parent 11 0 R  /Dest[6 0 R /Fit] /Title(Closed) /Next 15 0 R  "
            "/First 13 0 R  /Last 14 0 R  /Count -2  >> endobj "
            "13 0 obj  <</Parent 12 0 R  /Dest[6 0 R /FitH 2000] /Title(Hidden 1) /Next 14 0 R  "
            ">> endobj "
            "14 0 obj  <</Parent 12 0 R  /Dest[1 0 R /FitV 0] /Title(Hidden 2) /Prev 13 0 R  "
            ">> endobj "
            "15 0 obj  <</Parent 11 0 R  /Dest[6 0 R /FitB]  /Title(Leaf) /Prev 12 0 R  >> endobj "
            "16 0 obj  <</Parent 10 0 R  /Dest[6 0 R /XYZ null null 0] /Title(Chapter 2) "
            "/Prev 11 0 R  /Next 18 0 R  /First 17 0 R  /Last 17 0 R  /Count -1  >> endobj "
            "17 0 obj  <</Parent 16 0 R  /Dest[1 0 R /XYZ null null 0] /Title(Under closed) >> "
            "endobj "
            "18 0 obj  <</Parent 10 0 R  /Title(No destination) /Prev 16 0 R  >> endobj ");
  // The catalog entry names the root, object 10.
  EXPECT_EQ(testing::appendedBy(ctx, pw_write_outlines_ref), "/Outlines 10 0 R ");
  pw_delete_context(ctx);
}

TEST(PwOutlineTest, CountsFollowOpenAncestorsOnly) {
  // Items added to an open item under a closed one count for both; the root counts only
  // what is visible.
  PwContext* ctx = newMemoryDocument();
  // Top is closed, so the root counts top alone. The three items below top raise top's count, and
  // the counting stops there.
  const int top = pw_add_outline_entry(ctx, 0, "top", false, 0, 1, 0);
  const int middle = pw_add_outline_entry(ctx, top, "middle", true, 0, 1, 0);
  pw_add_outline_entry(ctx, middle, "a", true, 0, 1, 0);
  // b is added closed, but since it has no children this changes no count.
  pw_add_outline_entry(ctx, middle, "b", false, 0, 1, 0);
  EXPECT_EQ(pw_outline_entry(ctx, 0)->count, 1);
  EXPECT_EQ(pw_outline_entry(ctx, top)->count, 3);
  EXPECT_EQ(pw_outline_entry(ctx, middle)->count, 2);
  deleteQuietly(ctx);
}

TEST(PwOutlineTest, NoEntriesWriteNothingAndTheCatalogNamesTheRootOtherwise) {
  // Runs once without an item and once with one. Without an item, neither outline objects nor
  // /Outlines may appear.
  for (bool withOutline : {false, true}) {
    PwContext* ctx = newMemoryDocument();
    pw_begin_page(ctx, 612, 792, 0);
    pw_end_page(ctx);
    if (withOutline) pw_add_outline_entry(ctx, 0, "Only", true, 1, 1, 0);
    EXPECT_EQ(outlineObjects(ctx).empty(), !withOutline);
    // Only what pw_write_document_end appends after this offset is searched.
    const size_t at = buffered(ctx).size();
    pw_write_document_end(ctx);
    const std::string end = buffered(ctx).substr(at);
    if (withOutline) {
      // With a single page, the root is object 6 and the item is 7, and the item's /Fit
      // destination points at page object 1.
      EXPECT_THAT(end, HasSubstr("/Type /Catalog /Pages 4 0 R /Outlines 6 0 R >> endobj "
                                 "6 0 obj  <</Count 1 /First 7 0 R /Last 7 0 R >> endobj "
                                 "7 0 obj  <</Parent 6 0 R  /Dest[1 0 R /Fit] /Title(Only) >> "
                                 "endobj "));
    } else {
      EXPECT_THAT(end, Not(HasSubstr("/Outlines")));
    }
    deleteQuietly(ctx);
  }
}

TEST(PwOutlineTest, ANewDocumentStartsWithoutOutline) {
  PwContext* ctx = twoPageDocument();
  pw_add_outline_entry(ctx, 0, "first document", true, 1, 1, 0);
  // After the first document ends and a new output opens, its item must no longer be counted or
  // written.
  pw_end_document(ctx);
  pw_open_output_file(ctx, nullptr);
  EXPECT_EQ(pw_outline_count(ctx), 0);
  EXPECT_EQ(outlineObjects(ctx), "");
  deleteQuietly(ctx);
}

TEST(PwOutlineTest, BadArgumentsAreRefusedOrWrittenWithoutADestination) {
  PwContext* ctx = twoPageDocument();
  std::vector<int> kinds;
  // The hook records the category of each report, in order.
  ScopedErrorHook hook([&kinds](const ErrorReport& r) { kinds.push_back(r.category); });
  // With no root yet, only parent 0 is valid. Both parent 1 and -1 fail, and neither creates the
  // root.
  EXPECT_EQ(pw_add_outline_entry(ctx, 1, "no parent yet", true, 0, 1, 0), -1);
  EXPECT_EQ(pw_add_outline_entry(ctx, -1, "negative parent", true, 0, 1, 0), -1);
  EXPECT_EQ(pw_outline_count(ctx), 0);
  // Pages 3 and 0 are accepted when added and reported only at write time. That is why the report
  // count is two here and four after writing.
  pw_add_outline_entry(ctx, 0, "page 3 of 2", true, 0, 3, 0);
  pw_add_outline_entry(ctx, 0, "page 0", true, 1, 0, 0);
  EXPECT_EQ(kinds, (std::vector<int>{kPwValue, kPwValue}));
  const std::string written = outlineObjects(ctx);
  EXPECT_EQ(kinds.size(), 4u);
  // The items with missing pages are written with nothing between /Parent and /Title.
  EXPECT_THAT(written, HasSubstr("/Parent 10 0 R  /Title(page 3 of 2) /Next"));
  EXPECT_THAT(written, HasSubstr("/Parent 10 0 R  /Title(page 0) /Prev"));
  pw_end_document(ctx);
  // After the document ends, the scope check refuses the item.
  EXPECT_EQ(pw_add_outline_entry(ctx, 0, "after the end", true, 0, 1, 0), -1);
  pw_delete_context(ctx);
}

TEST(PwOutlineTest, EncryptedTitlesAreWhollyEncryptedWhateverTheirLength) {
  // A UTF-16 title holds zero bytes, and a long one passes any fixed work area.
  std::string utf16 = "\xFE\xFF";
  // 1500 byte pairs after the byte order mark make a 3002-byte title full of zero bytes.
  for (int i = 0; i < 1500; ++i) utf16 += std::string("\x00\x41", 2);
  for (int mode : {1, 3}) {
    SCOPED_TRACE(mode);
    PwContext* ctx = twoPageDocument();
    // AES is checked by decrypting with the object's key. RC4 is checked by encrypting the cipher
    // again, since applying the same key stream undoes the encryption.
    pw_set_encryption(ctx, mode, 0, 16, "owner", "user");
    pw_add_outline_entry(ctx, 0, utf16, true, 1, 1, 0);
    pw_add_outline_entry(ctx, 0, "plain ) \\", true, 1, 2, 0);
    const std::string written = outlineObjects(ctx);
    for (const auto& [number, title] :
         {std::pair<int, std::string>{11, utf16}, {12, "plain ) \\"}}) {
      const std::string head = std::to_string(number) + " 0 obj  <<";
      // The search for /Title starts at the object's head, so the title taken belongs to that
      // object.
      const size_t at = written.find("/Title(", written.find(head));
      ASSERT_NE(at, std::string::npos);
      // Undo the literal string's escapes.
      std::string cipher;
      size_t i = at + 7;
      // The literal string ends at the first unescaped ')', because the writer escapes every ')'
      // in the cipher.
      for (; written[i] != ')'; ++i) {
        if (written[i] == '\\') {
          ++i;
          cipher += written[i] == 'n' ? '\n' : written[i] == 'r' ? '\r' : written[i];
        } else {
          cipher += written[i];
        }
      }
      if (mode == 3) {
        uint8_t key[16];
        testing::aesObjectKey(ctx, number, 0, key);
        EXPECT_TRUE(testing::aesDecrypt(key, cipher) == title) << number;
      } else {
        EXPECT_TRUE(pw_encrypt_object_bytes(ctx, number, 0, cipher.data(), cipher.size()) == title)
            << number;
      }
    }
    deleteQuietly(ctx);
  }
}

}  // namespace
}  // namespace paxodor
