// Fonts named in the resources of an existing page (incremental update).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "writer/fonts/pw_font.h"
#include "writer/pw_xref.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

// Builds the entry a used record should add, trailing space included. base is added to the
// record's object number; the update test passes 9, the value it also gives pw_begin_update.
std::string entryOf(PwContext* ctx, int index, int base = 0) {
  return "/F" + std::string(ctx->resourceTag) + std::to_string(index) + " " +
         std::to_string(pw_font(ctx, index)->objectNumber + base) + " 0 R ";
}

TEST(PwFontResourcesTest, UsedFontsJoinThePageResources) {
  PwContext* ctx = testing::newMemoryDocument();
  const int helvetica = pw_resolve_font(ctx, "Helvetica", "winansi", 0);
  const int courier = pw_resolve_font(ctx, "Courier", "winansi", 0);
  ASSERT_GE(courier, 0);
  const std::string both = entryOf(ctx, helvetica) + entryOf(ctx, courier);
  // Without a /Font key, a new /Font dictionary goes right after the opening <<. With one, the
  // entries are appended inside it, just before its closing >>.
  const std::pair<std::string, std::string> cases[] = {
      {"<</ProcSet [/PDF]>>", "<</Font << " + both + " >> /ProcSet [/PDF]>>"},
      {"<< /Font <</F1 5 0 R>> /XObject <<>> >>",
       "<< /Font <</F1 5 0 R" + both + ">> /XObject <<>> >>"},
  };
  for (const auto& [resources, merged] : cases) {
    pw_font(ctx, courier)->used = 1;
    pw_font(ctx, helvetica)->used = 1;
    std::string text = resources;
    pw_merge_font_resources(ctx, text);
    EXPECT_EQ(text, merged);
    // Merging clears the used flags, so a second merge leaves the text alone, and the loop must
    // set the flags again before the next case.
    EXPECT_EQ(pw_font(ctx, courier)->used, 0);
    std::string again = resources;
    pw_merge_font_resources(ctx, again);
    EXPECT_EQ(again, resources) << "nothing used, nothing merged";
  }
  pw_delete(ctx);
}

TEST(PwFontResourcesTest, AFontDictionaryInASourceObjectIsRewritten) {
  testing::TempDir dir;
  const std::string source = "%PDF-1.4\n7 0 obj <</F1 3 0 R>> endobj\n";
  testing::writeFile(dir / "s.pdf", source);
  PwContext* ctx = testing::newMemoryDocument();
  ASSERT_TRUE(pw_begin_update(ctx, std::fopen((dir / "s.pdf").c_str(), "r+b"),
                              static_cast<int64_t>(source.size()), 9));
  pw_set_xref_entry(ctx, 7, 9, 0, 0);
  const int font = pw_resolve_font(ctx, "Helvetica", "winansi", 0);
  pw_font(ctx, font)->used = 1;
  const std::string entry = entryOf(ctx, font, 9);
  std::string resources = "<</Font 7 0 R>>";
  // When /Font refers to another object, the resources text is left as it is. Object 7 is marked
  // changed instead, and the flush appends it, with the new entry, after the source bytes.
  pw_merge_font_resources(ctx, resources);
  EXPECT_EQ(resources, "<</Font 7 0 R>>");
  EXPECT_EQ(ctx->changedObjects[0], 7);
  pw_flush(ctx);
  pw_free_document(ctx);
  EXPECT_EQ(testing::readFile(dir / "s.pdf"),
            source + "7 0 obj <</F1 3 0 R" + entry + ">> endobj ");
  pw_set_scope(ctx, PW_SCOPE_OBJECT);
  pw_delete_context(ctx);
}

}  // namespace
}  // namespace paxodor
