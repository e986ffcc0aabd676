/*
 * Tests of the object-text helpers. The first group runs on in-memory texts: whole-token search
 * bounded by endobj, the lookup of keys of the outermost dictionary, balanced delimiter scanning
 * and value extraction. The SourceFileTest fixture writes a small file, begins an update over it
 * and registers offsets for objects 1 and 2. It marks object 4 as inside an object stream and
 * leaves object 3 without an entry. The last group reads through that file and checks that the
 * read offsets refuse bad numbers. It also checks that output written around a read still lands at
 * the end of the file.
 */
#include "writer/pw_object_text.h"

#include <gtest/gtest.h>

#include "reader/report_error.h"
#include "writer/pw_xref.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

TEST(PwObjectTextTest, FindStopsAtEndobjAndMatchesWholeTokens) {
  const std::string text = "4 0 obj <</FontDescriptor 5 0 R>> endobj /Font <<>>";
  size_t cursor = 0;
  // "/FontDescriptor" begins with "/Font", but a regular character follows it, so it is no match.
  // The real "/Font" lies past endobj, so the search returns 0 with the cursor on endobj.
  EXPECT_EQ(pw_text_find_in_object(text, cursor, "/Font"), 0);
  EXPECT_EQ(text.substr(cursor, 6), "endobj");
  cursor = 0;
  // pw_text_find has no endobj stop, so it reaches the "/Font" that follows endobj.
  EXPECT_EQ(pw_text_find(text, cursor, "/Font"), 1);
  EXPECT_EQ(text.substr(cursor, 7), "/Font <");
  cursor = 0;
  EXPECT_EQ(pw_text_find(text, cursor, "/fontdescriptor"), 1) << "case-insensitive";
}

TEST(PwObjectTextTest, KeysAreFoundOnlyAtTheTopLevel) {
  const std::string text =
      "3 0 obj <</Type /Page /Annots [<</Font 1>>] /X (/Font) /Resources <</Font <</F1 9 0 R>> "
      "/ProcSet [/PDF]>> /Fonts 2 /Font 8 0 R>> endobj";
  // "/Font" appears in a dictionary inside /Annots, in the string "(/Font)", inside /Resources and
  // as the start of "/Fonts". Only "/Font 8 0 R" is a key of the outermost dictionary.
  const size_t at = pw_text_find_key(text, "/Font");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(text.substr(at, 10), "/Font 8 0 ");
  // /ProcSet appears only inside the nested /Resources dictionary.
  EXPECT_EQ(pw_text_find_key(text, "/ProcSet"), std::string::npos);
  EXPECT_EQ(pw_text_find_key(text, "/Missing"), std::string::npos);
}

TEST(PwObjectTextTest, BalancedScan) {
  size_t after = 0;
  const std::string nested = "<</Font <</F1 1 0 R>> /S (>>)>> rest";
  ASSERT_EQ(pw_text_find_balanced(nested, "<<", ">>", after), 1);
  // The ">>" inside the literal string "(>>)" is skipped, so the close that brings the depth back
  // to 0 is the last one.
  EXPECT_EQ(nested.substr(0, after), "<</Font <</F1 1 0 R>> /S (>>)>>");
  // Two opens that are never closed leave the depth above 0.
  EXPECT_EQ(pw_text_find_balanced("<< <<", "<<", ">>", after), 0);
  EXPECT_EQ(pw_text_find_balanced("", "<<", ">>", after), 1);
  EXPECT_EQ(after, 2u);
}

TEST(PwObjectTextTest, GetValueReturnsDictionariesArraysAndMissingValues) {
  PwContext* ctx = testing::newMemoryDocument();
  std::string out;
  const std::string page =
      "3 0 obj <</Resources <</Font <</F1 4 0 R>> /ProcSet [/PDF /Text]>> /MediaBox [0 0 1 1] "
      "/Last>> endobj";
  // A dictionary value comes back whole, with its nested dictionary and array.
  ASSERT_EQ(pw_text_get_value(ctx, page, out, "/Resources"), 1);
  EXPECT_EQ(out, "<</Font <</F1 4 0 R>> /ProcSet [/PDF /Text]>>");
  ASSERT_EQ(pw_text_get_value(ctx, page, out, "/MediaBox"), 1);
  EXPECT_EQ(out, "[0 0 1 1]");
  // "/Last" is followed directly by ">>", so it has no value.
  EXPECT_EQ(pw_text_get_value(ctx, page, out, "/Last"), 0);
  // The text ends right after the key, before any value or close.
  EXPECT_EQ(pw_text_get_value(ctx, "1 0 obj <</Last", out, "/Last"), 0);
  // Reports raised while the context is deleted are discarded.
  ScopedErrorHook quiet([](const ErrorReport&) {});
  pw_delete_context(ctx);
}

// An update over a small file with plain, missing and compressed objects.
class SourceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Object 1 refers to object 2 for its /Resources, so value extraction must follow the
    // reference into the file.
    source_ =
        "%PDF-1.4\n1 0 obj <</Resources 2 0 R>> endobj\n2 0 obj <</Font <</F1 3 0 R>>>> endobj\n";
    testing::writeFile(dir_ / "s.pdf", source_);
    ctx_ = testing::newMemoryDocument();
    FILE* file = std::fopen((dir_ / "s.pdf").c_str(), "r+b");
    // The last argument, 5, is the highest source number. Object 6 then lies beyond the source,
    // object 3 has no entry and object 4 is in an object stream, which gives each refusal case in
    // the second test its object.
    ASSERT_TRUE(pw_begin_update(ctx_, file, static_cast<int64_t>(source_.size()), 5));
    pw_set_xref_entry(ctx_, 1, static_cast<int64_t>(source_.find("1 0 obj")), 0, 0);
    pw_set_xref_entry(ctx_, 2, static_cast<int64_t>(source_.find("2 0 obj")), 0, 0);
    pw_set_xref_compressed(ctx_, 4);
  }
  void TearDown() override {
    ScopedErrorHook quiet([](const ErrorReport&) {});
    pw_delete_context(ctx_);
  }
  testing::TempDir dir_;
  std::string source_;
  PwContext* ctx_ = nullptr;
};

TEST_F(SourceFileTest, ReadsReferencedObjectsFromTheFile) {
  std::string text;
  ASSERT_TRUE(pw_read_source_object(ctx_, 1, text));
  EXPECT_EQ(text, "1 0 obj <</Resources 2 0 R>> endobj");
  std::string value;
  ASSERT_EQ(pw_text_get_value(ctx_, text, value, "/Resources"), 1);
  // The reference "2 0 R" is resolved by reading object 2 from the file, so the value is that
  // object's whole text, from its number through endobj.
  EXPECT_EQ(value, "2 0 obj <</Font <</F1 3 0 R>>>> endobj");
  PwScan scan;
  ASSERT_TRUE(pw_scan_seek_object(ctx_, scan, 2));
  // The seek leaves the cursor on the object number: the integer read returns 2, and the next
  // non-white character is the generation's '0'.
  EXPECT_EQ(pw_scan_read_int(ctx_, scan), 2);
  EXPECT_EQ(pw_scan_skip_white(ctx_, scan), '0');
}

TEST_F(SourceFileTest, RefusesObjectsWithoutAnOffsetCompressedOrOutOfRange) {
  ScopedErrorHook quiet([](const ErrorReport&) {});
  std::string text;
  EXPECT_FALSE(pw_read_source_object(ctx_, 3, text));  // no offset (-1)
  EXPECT_FALSE(pw_read_source_object(ctx_, 4, text));  // inside an object stream
  EXPECT_FALSE(pw_read_source_object(ctx_, 6, text));  // beyond the source
  EXPECT_FALSE(pw_read_source_object(ctx_, -1, text));
  EXPECT_FALSE(pw_read_source_object(ctx_, 1 << 30, text));
}

TEST_F(SourceFileTest, WritesAfterReadsLandAtTheEndOfTheFile) {
  pw_puts(ctx_, "6 0 obj null endobj ");
  std::string text;
  ASSERT_TRUE(pw_read_source_object(ctx_, 1, text));  // flushes, then reads the middle
  pw_puts(ctx_, "7 0 obj null endobj ");
  // pw_flush empties the writer's buffer and fflush empties stdio's, so readFile sees every byte.
  pw_flush(ctx_);
  std::fflush(ctx_->file);
  // Both new objects follow the source bytes in write order, so reading object 1 from the middle
  // did not leave the write position there.
  EXPECT_EQ(testing::readFile(dir_ / "s.pdf"),
            source_ + "6 0 obj null endobj 7 0 obj null endobj ");
}

}  // namespace
}  // namespace paxodor
