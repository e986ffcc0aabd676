/*
 * Tests for object numbering, entry bookkeeping and the cross-reference sections of new documents
 * and updates, driven through in-memory documents whose output is read back with buffered. Update
 * tests start from updateContext, which stands in for a 12-object, 1000-byte source, so new
 * objects are numbered from 13 and counted from offset 1000.
 */
#include "writer/pw_xref.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "reader/report_error.h"
#include "writer/pw_info.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

using testing::buffered;
using testing::newMemoryDocument;
using testing::Quiet;

TEST(PwXrefTest, NewDocumentListsUnwrittenNumbersAsFree) {
  PwContext* ctx = newMemoryDocument();
  pw_begin_object(ctx, 0);
  pw_puts(ctx, "1 endobj ");
  // Number 2 is taken but never written, so it gets a free entry with offset 0 and generation 0,
  // between two in-use entries.
  pw_new_object_id(ctx);  // never written
  pw_begin_object(ctx, 0);
  pw_puts(ctx, "3 endobj ");
  pw_write_xref_trailer(ctx);
  const std::string out = buffered(ctx);
  const size_t xref = out.find("xref\r");
  ASSERT_NE(xref, std::string::npos);
  // Object 3 follows object 1 directly: "1 0 obj 1 endobj " is 17 bytes, so 15 + 17 = 32. /Size 4
  // is the highest number, 3, plus 1.
  const std::string expected =
      "xref\r0 4\r"
      "0000000000 65535 f\r\r"
      "0000000015 00000 n\r\r"
      "0000000000 00000 f\r\r"
      "0000000032 00000 n\r\r"
      "trailer\r <</Size 4 ";
  EXPECT_EQ(out.substr(xref, expected.size()), expected);
  Quiet quiet;
  pw_delete_context(ctx);
}

// An update over a source whose highest object number is 12.
PwContext* updateContext() {
  PwContext* ctx = newMemoryDocument();
  ctx->updateMode = true;
  ctx->objectBase = 12;
  // The buffer restarts empty while flushed claims 1000 bytes, so pw_tell and new object offsets
  // count from 1000.
  ctx->output->position = ctx->output->start;
  ctx->output->flushed = 1000;  // as if the source had 1000 bytes
  pw_set_update_trailer(ctx, 1, 2, 900, std::string(16, '\x11'), std::string(16, '\x22'));
  return ctx;
}

TEST(PwXrefTest, UpdateSectionHasOneSubsectionPerRewrittenObject) {
  PwContext* ctx = updateContext();
  // Mode 0 fills the source entries without marking anything changed, so none of them gets a
  // subsection.
  for (int i = 1; i <= 12; ++i) pw_set_xref_entry(ctx, i, 10 * i, 0, 0);
  pw_begin_object(ctx, 0);
  // These become objects 13 and 14 (number + base 12), each "N 0 obj " of 9 bytes, at 1000 and
  // 1009, which leaves 1018 for object 5.
  pw_begin_object(ctx, 0);
  pw_set_xref_entry(ctx, 5, pw_tell(ctx), 0, 1);
  pw_puts(ctx, "5 0 obj null endobj ");
  const size_t at = buffered(ctx).size();
  pw_write_update_xref_trailer(ctx, 0, 0);
  const std::string section = buffered(ctx).substr(at);
  // Only changed object 5 and the new run 13-14 are listed, besides entry 0; /Size 15 is 14 + 1.
  EXPECT_EQ(section,
            "xref\r0 1\r0000000000 65535 f\r\r"
            "5 1\r0000001018 00000 n\r\r"
            "13 2\r0000001000 00000 n\r\r0000001009 00000 n\r\r"
            "trailer <</Size 15 /Info 2 0 R /Root 1 0 R /Prev 900 "
            "/ID [<11111111111111111111111111111111><22222222222222222222222222222222>] >> ");
  Quiet quiet;
  pw_delete_context(ctx);
}

TEST(PwXrefTest, UpdateWritesInfoAndCatalogEntriesAndFreesUnwrittenNumbers) {
  PwContext* ctx = updateContext();
  pw_new_object_id(ctx);  // allocated, never written
  const size_t at = buffered(ctx).size();
  pw_write_update_xref_trailer(ctx, 1500, 1600);
  // 102 bytes cover four subsections: 29 for entry 0, 24 each for the /Info (2) and /Root (1)
  // entries, and 25 for free object 13.
  EXPECT_EQ(buffered(ctx).substr(at, 102),
            "xref\r0 1\r0000000000 65535 f\r\r"
            "2 1\r0000001500 00000 n\r\r"
            "1 1\r0000001600 00000 n\r\r"
            "13 1\r0000000000 00000 f\r\r");
  Quiet quiet;
  pw_delete_context(ctx);
}

TEST(PwXrefTest, SourceIdentifiersAreCopiedVerbatim) {
  PwContext* ctx = updateContext();
  pw_set_update_trailer(ctx, 1, 0, 0, "abc", std::string(20, '\xff'));
  const size_t at = buffered(ctx).size();
  pw_write_update_xref_trailer(ctx, 0, 0);
  const std::string section = buffered(ctx).substr(at);
  // Each byte is written as two uppercase hex digits: "abc" gives 616263.
  EXPECT_NE(section.find("/ID [<616263><" + std::string(40, 'F') + ">] "), std::string::npos);
  // /Info 0 and /Prev 0 leave their keys out.
  EXPECT_EQ(section.find("/Info"), std::string::npos);
  EXPECT_EQ(section.find("/Prev"), std::string::npos);
  Quiet quiet;
  pw_delete_context(ctx);
}

TEST(PwXrefTest, EntryModesAndChangedList) {
  PwContext* ctx = newMemoryDocument();
  pw_set_xref_entry(ctx, 7, 100, 0, 0);
  pw_set_xref_entry(ctx, 7, 200, 3, 0);
  // An entry already set is kept by mode 0, whatever offset or generation is passed.
  EXPECT_EQ(ctx->sourceOffsets[7], 100) << "mode 0 fills only empty entries";
  EXPECT_EQ(ctx->changedObjects[0], -1);
  pw_set_xref_entry(ctx, 7, 300, 2, 1);
  EXPECT_EQ(ctx->sourceOffsets[7], 300);
  EXPECT_EQ(ctx->sourceGenerations[7], 2);
  pw_set_xref_entry(ctx, 7, 400, 0, 2);
  pw_mark_object_changed(ctx, 7);
  EXPECT_EQ(ctx->sourceOffsets[7], 300);
  EXPECT_EQ(ctx->changedObjects[0], 7);
  EXPECT_EQ(ctx->changedObjects[1], -1) << "listed once";
  for (int i = 0; i < 300; ++i) pw_mark_object_changed(ctx, 1000 + i);
  // The list holds 7 and then 1000-1299, so 1299 lands at index 300 with the -1 end mark after it.
  EXPECT_EQ(ctx->changedObjects[300], 1299);
  EXPECT_EQ(ctx->changedObjects[301], -1);
  EXPECT_EQ(pw_mark_object_changed(ctx, -1), 0);
  EXPECT_EQ(pw_mark_object_changed(ctx, 1 << 30), 0);
  // An already listed number returns 1 and adds no entry.
  EXPECT_EQ(pw_mark_object_changed(ctx, 1000), 1);
  EXPECT_EQ(ctx->changedObjects[301], -1) << "nothing listed twice or out of range";

  pw_set_xref_entry(ctx, 10240, 5, 0, 0);
  // For number 10240 the table grows to 20481 entries (2 × 10240 + 1), and the new slots hold -1.
  EXPECT_EQ(ctx->sourceOffsets.size(), 20481u);
  EXPECT_EQ(ctx->sourceOffsets[10239], -1);
  EXPECT_EQ(ctx->sourceOffsets[20480], -1);
  Quiet quiet;
  pw_delete_context(ctx);
}

TEST(PwXrefTest, HostileSourceNumbersAreRefused) {
  PwContext* ctx = updateContext();
  Quiet quiet;
  const size_t size = ctx->sourceOffsets.size();
  // In an update, numbers above the base, huge or negative are refused, with reports silenced by
  // quiet.
  pw_set_xref_entry(ctx, 13, 5, 0, 1);  // above the source's highest number
  pw_set_xref_entry(ctx, 2000000000, 5, 0, 0);
  pw_set_xref_entry(ctx, -4, 5, 0, 1);
  EXPECT_EQ(ctx->sourceOffsets.size(), size);
  EXPECT_EQ(ctx->changedObjects[0], -1);
  pw_delete_context(ctx);
}

TEST(PwXrefTest, ObjectTableGrows) {
  PwContext* ctx = newMemoryDocument();
  for (int i = 0; i < 5000; ++i) pw_new_object_id(ctx);
  EXPECT_EQ(ctx->lastObject, 5000);
  EXPECT_GE(ctx->objectOffsets.size(), 5001u);
  EXPECT_EQ(ctx->objectOffsets[5000], -1);
  Quiet quiet;
  pw_delete_context(ctx);
}

}  // namespace
}  // namespace paxodor
