/*
 * Checks the colour operators and the colour-space table against exact content-stream and object
 * bytes, on a fixture with a page already open. Most cases wrap calls in written() and compare the
 * text they produce, or in kinds() and compare the report kinds they raise. The tests cover
 * several things: unchanged colours being skipped across save and restore levels, range and
 * argument checks, and scope rules. They also cover spot and pattern entries with their objects,
 * table growth, per-page used flags, and merging colour-space entries into existing resource text,
 * including an update that rewrites a source object.
 */
#include "writer/pw_color.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "writer/pw_graphics.h"
#include "writer/pw_xref.h"
#include "writer/testing/pw_page_test_fixture.h"

namespace paxodor {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class PwColorTest : public testing::PageTest {};

// For "both", the fill operator comes before the stroke one. A gray call ignores c2..c4. 128/255
// (about 0.50196) is expected as 0.502, and 1.00001 as 1 with no range report, although 1.0001 is
// out of range in the next test.
TEST_F(PwColorTest, DeviceColoursMatchTheGoldenBytes) {
  EXPECT_EQ(written([&] { pw_set_color(ctx, "both", "rgb", 1, 0, 0, 0); }), "1 0 0 rg 1 0 0 RG ");
  EXPECT_EQ(written([&] { pw_set_color(ctx, "fill", "gray", 0.25f, 9, 9, 9); }), "0.25 g ");
  EXPECT_EQ(written([&] { pw_set_color(ctx, "stroke", "cmyk", 0.1f, 0.2f, 0.3f, 1); }),
            "0.1 0.2 0.3 1 K ");
  EXPECT_EQ(written([&] { pw_set_color(ctx, "fill", "rgb", 128 / 255.0f, 0, 1.00001f, 0); }),
            "0.502 0 1 rg ");
  EXPECT_EQ(written([&] { pw_set_color(ctx, "both", "cmyk", 0, 0, 0, 0); }), "0 0 0 0 k 0 0 0 0 K ")
      << "CMYK is never folded to gray";
}

// An RGB colour with three equal components is stored and written as gray. A later gray of the
// same value then compares equal and writes nothing.
TEST_F(PwColorTest, NeutralRgbIsKeptAsGray) {
  EXPECT_THAT(written([&] { pw_set_color(ctx, "both", "rgb", 0, 0, 0, 0); }), IsEmpty())
      << "black is in force on a fresh page";
  EXPECT_EQ(written([&] { pw_set_color(ctx, "fill", "rgb", 0.5f, 0.5f, 0.5f, 0); }), "0.5 g ");
  EXPECT_EQ(pw_current_color_state(ctx).fill.kind, PW_COLOR_GRAY);
  EXPECT_THAT(written([&] { pw_set_color(ctx, "fill", "gray", 0.5f, 0, 0, 0); }), IsEmpty());
}

// Trace: the first rg is written and the repeat is skipped. After q, the new level starts with the
// same colour, so the third call writes nothing. "1 g" changes only the inner level, and Q brings
// back 0.2 0.4 0.6, so setting it again writes nothing; only the 0.7 change is written.
TEST_F(PwColorTest, OnlyChangesAreWrittenAndLevelsKeepTheirColours) {
  EXPECT_EQ(written([&] {
              pw_set_color(ctx, "fill", "rgb", 0.2f, 0.4f, 0.6f, 0);
              pw_set_color(ctx, "fill", "rgb", 0.2f, 0.4f, 0.6f, 0);
              pw_save_gstate(ctx);
              pw_set_color(ctx, "fill", "rgb", 0.2f, 0.4f, 0.6f, 0);
              pw_set_color(ctx, "fill", "gray", 1, 0, 0, 0);
              pw_restore_gstate(ctx);
              pw_set_color(ctx, "fill", "rgb", 0.2f, 0.4f, 0.6f, 0);
              pw_set_color(ctx, "fill", "rgb", 0.2f, 0.4f, 0.7f, 0);
            }),
            "0.2 0.4 0.6 rg q 1 g Q 0.2 0.4 0.7 rg ");
}

// Gray and RGB components outside 0..1 raise kPwRange, while CMYK ones are refused with no report.
// In every case nothing is written, and the fresh gray black stays in force.
TEST_F(PwColorTest, ComponentsOutsideTheUnitRangeChangeNothing) {
  struct Case {
    const char* space;
    float c[4];
    std::vector<int> reports;
  };
  const Case cases[] = {
      {"gray", {-0.01f, 0, 0, 0}, {kPwRange}},    {"gray", {1.0001f, 0, 0, 0}, {kPwRange}},
      {"rgb", {0.5f, 1.0001f, 0, 0}, {kPwRange}}, {"rgb", {0.5f, 0, -0.01f, 0}, {kPwRange}},
      {"cmyk", {0, 0, 0, 1.0001f}, {}},           {"cmyk", {-0.01f, 0, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(kinds([&] {
                out = written(
                    [&] { pw_set_color(ctx, "both", c.space, c.c[0], c.c[1], c.c[2], c.c[3]); });
              }),
              c.reports)
        << c.space;
    EXPECT_EQ(out, "") << c.space;
  }
  EXPECT_EQ(pw_current_color_state(ctx).fill.kind, PW_COLOR_GRAY);
  EXPECT_EQ(pw_current_color_state(ctx).fill.c[0], 0);
}

// Type and space names are matched case-sensitively. Each missing or unknown name gives one
// kPwValue, so two nulls give two reports, and no colour is stored.
TEST_F(PwColorTest, BadTypesAndSpacesAreReported) {
  struct Case {
    const char* type;
    const char* space;
    std::vector<int> reports;
  };
  const Case cases[] = {
      {nullptr, "rgb", {kPwValue}},
      {"", "rgb", {kPwValue}},
      {"Fill", "rgb", {kPwValue}},
      {"fill", nullptr, {kPwValue}},
      {"fill", "", {kPwValue}},
      {"fill", "RGB", {kPwValue}},
      {nullptr, nullptr, {kPwValue, kPwValue}},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(
        kinds([&] { out = written([&] { pw_set_color(ctx, c.type, c.space, 1, 0, 0, 0); }); }),
        c.reports);
    EXPECT_EQ(out, "");
  }
  EXPECT_EQ(pw_current_color_state(ctx).fill.kind, PW_COLOR_GRAY);
}

// Outside a page, the call only updates the stored state. Inside a path, the scope check refuses
// it with report kind 0, and the stroke ends that path.
TEST_F(PwColorTest, InDocumentScopeTheColourIsStoredNotWritten) {
  pw_end_page(ctx);
  EXPECT_THAT(written([&] { pw_set_color(ctx, "fill", "rgb", 1, 0.5f, 0, 0); }), IsEmpty());
  EXPECT_EQ(pw_current_color_state(ctx).fill.kind, PW_COLOR_RGB);
  EXPECT_THAT(kinds([&] { pw_set_color(ctx, "both", "gray", 0, 0, 0, 0); }), IsEmpty());
  pw_move_to(ctx, 0, 0);  // refused: no page
  pw_begin_page(ctx, 100, 100, 0);
  pw_move_to(ctx, 0, 0);
  EXPECT_THAT(kinds([&] { pw_set_color(ctx, "fill", "gray", 1, 0, 0, 0); }), ElementsAre(0))
      << "no colour change inside a path";
  pw_stroke(ctx);
}

TEST_F(PwColorTest, SpotColoursUseTheirSeparationEntry) {
  PwColor red;
  red.kind = PW_COLOR_RGB;
  red.c = {1, 0, 0.25f, 0};
  const int spot = pw_add_colorspace(ctx, PW_COLOR_SEPARATION, "Spot Ink/1", &red);
  // The flag is cleared so the test can see the colour call set it again.
  pw_colorspace(ctx, spot)->used = 0;
  const std::string name = resource("/CS", spot);
  // For spot colours, c1 carries the entry index as a float and is truncated. So spot + 0.9 names
  // the same entry and, with an unchanged tint, writes nothing.
  EXPECT_EQ(written([&] {
              pw_set_color(ctx, "fill", "spot", static_cast<float>(spot), 0.5f, 0, 0);
              pw_set_color(ctx, "fill", "spot", spot + 0.9f, 0.5f, 0, 0);
              pw_set_color(ctx, "stroke", "spot", static_cast<float>(spot), 1, 0, 0);
            }),
            name + " cs 0.5 scn " + name + " CS 1 SCN ");
  EXPECT_EQ(pw_colorspace(ctx, spot)->used, 1);
  std::string out;
  EXPECT_THAT(kinds([&] { out = written([&] { pw_set_spot_color(ctx, "fill", spot, 1.5f); }); }),
              ElementsAre(kPwValue))
      << "an out-of-range tint is reported and written";
  EXPECT_EQ(out, name + " cs 1.5 scn ");
  // -1, an index past the single entry, and a value far beyond int range are each reported, and
  // nothing is written.
  for (const float index : {-1.0f, 1.0f, 1e20f}) {
    EXPECT_THAT(kinds([&] {
                  out = written([&] { pw_set_color(ctx, "fill", "spot", index, 0.5f, 0, 0); });
                }),
                ElementsAre(kPwValue));
    EXPECT_EQ(out, "");
  }

  const long number = static_cast<long>(pw_colorspace(ctx, spot)->number);
  // Writing the page resources lists each used entry and clears its flag, so a second write yields
  // nothing.
  EXPECT_EQ(written([&] { pw_write_colorspace_resources(ctx); }),
            "/ColorSpace <<" + name + " " + std::to_string(number) + " 0 R >> ");
  EXPECT_THAT(written([&] { pw_write_colorspace_resources(ctx); }), IsEmpty())
      << "the used flags belong to one page";
  // The name's space and slash are escaped as #20 and #2F. The tint maps linearly (function type
  // 2) from zero components to the base colour, with one "0 1" range pair per base component.
  EXPECT_EQ(written([&] { pw_write_colorspaces(ctx); }),
            std::to_string(number) +
                " 0 obj [/Separation/Spot#20Ink#2F1 /DeviceRGB<< /Range[0 1 0 1 0 1] /C0[0 0 0] "
                "/C1[1 0 0.25] /FunctionType 2 /Domain[0 1] /N 1 >> ] endobj ");
}

// Entries get consecutive object numbers in index order. A pattern takes its components' space
// from its base: a device RGB base gives [/Pattern/DeviceRGB] and its name is dropped, while a
// separation base is written inline as the whole separation array.
TEST_F(PwColorTest, ColourSpaceObjectsByKind) {
  PwColor gray, cmyk, rgb;
  gray.c[0] = 0.5f;
  cmyk.kind = PW_COLOR_CMYK;
  cmyk.c = {0, 1, 0, 0.5f};
  rgb.kind = PW_COLOR_RGB;
  const int graySpot = pw_add_colorspace(ctx, PW_COLOR_SEPARATION, "G", &gray);
  const int cmykSpot = pw_add_colorspace(ctx, PW_COLOR_SEPARATION, "C", &cmyk);
  PwColor overSpot;
  overSpot.kind = PW_COLOR_SEPARATION;
  overSpot.index = cmykSpot;
  pw_add_colorspace(ctx, PW_COLOR_PATTERN, "ignored", &rgb);
  pw_add_colorspace(ctx, PW_COLOR_PATTERN, nullptr, &overSpot);
  const int first = pw_colorspace(ctx, graySpot)->number;
  const auto obj = [&](int i) { return std::to_string(first + i) + " 0 obj "; };
  EXPECT_EQ(written([&] { pw_write_colorspaces(ctx); }),
            obj(0) +
                "[/Separation/G /DeviceGray<< /Range[0 1] /C0[0] /C1[0.5] /FunctionType 2 "
                "/Domain[0 1] /N 1 >> ] endobj " +
                obj(1) +
                "[/Separation/C /DeviceCMYK<< /Range[0 1 0 1 0 1 0 1] /C0[0 0 0 0] /C1[0 1 0 0.5] "
                "/FunctionType 2 /Domain[0 1] /N 1 >> ] endobj " +
                obj(2) + "[/Pattern/DeviceRGB] endobj " + obj(3) +
                "[/Pattern[/Separation/C /DeviceCMYK<< /Range[0 1 0 1 0 1 0 1] /C0[0 0 0 0] "
                "/C1[0 1 0 0.5] /FunctionType 2 /Domain[0 1] /N 1 >> ] ] endobj ");
}

// Capacity starts at 4 and doubles as needed, so nine entries give 16, and indexes and object
// numbers keep their first values. With no base argument, every entry copies the RGB fill set just
// before.
TEST_F(PwColorTest, TheTableGrowsAndKeepsItsIndexes) {
  auto& table = pw_colorspace_table(ctx).entries;
  EXPECT_EQ(table.capacity(), 4u);
  pw_set_color(ctx, "fill", "rgb", 0, 1, 0, 0);
  std::vector<int> numbers;
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(pw_add_colorspace(ctx, PW_COLOR_PATTERN, nullptr), i);
    numbers.push_back(table.back().number);
  }
  EXPECT_EQ(table.capacity(), 16u);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(pw_colorspace(ctx, i)->number, numbers[static_cast<size_t>(i)]);
    EXPECT_EQ(pw_colorspace(ctx, i)->base.kind, PW_COLOR_RGB) << "the fill colour in force";
  }
  // A repeated free is expected to succeed and to leave the table empty, so index 0 then lies
  // outside it.
  pw_free_colorspaces(ctx);
  pw_free_colorspaces(ctx);
  EXPECT_EQ(pw_colorspace(ctx, 0), nullptr);
}

// The first page used the spot entry, so its resources carry /ColorSpace after /ProcSet. The flags
// are cleared with that page, so the second page's text, read from its own start offset, has none.
TEST_F(PwColorTest, PagesWithoutUsedEntriesGetNoColorSpaceResource) {
  pw_add_colorspace(ctx, PW_COLOR_SEPARATION, "S");
  pw_set_color(ctx, "fill", "spot", 0, 1, 0, 0);
  pw_end_page(ctx);
  EXPECT_THAT(testing::buffered(ctx), HasSubstr("/ProcSet[/PDF ] /ColorSpace <</CS"));
  pw_begin_page(ctx, 100, 100, 0);
  const size_t second = testing::buffered(ctx).size();
  pw_end_page(ctx);
  EXPECT_THAT(testing::buffered(ctx).substr(second), Not(HasSubstr("/ColorSpace")));
}

// Each case starts with entry 0 used. A missing /ColorSpace key is added at the front of the outer
// dictionary, and an existing one gets the entry before its own closing >>. Nested << >> pairs are
// skipped by depth, and a /ColorSpace key inside another resource's dictionary does not count.
TEST_F(PwColorTest, MergingIntoResourceText) {
  const auto entry = [&](int i) {
    return resource("/CS", i) + " " + std::to_string(pw_colorspace(ctx, i)->number) + " 0 R ";
  };
  pw_add_colorspace(ctx, PW_COLOR_PATTERN, nullptr);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<</Font<</F1 5 0 R>>>>", "<</ColorSpace << " + entry(0) + " >> /Font<</F1 5 0 R>>>>"},
      {"<< /ColorSpace <</CS0 7 0 R>> /Font 9 0 R >>",
       "<< /ColorSpace <</CS0 7 0 R" + entry(0) + ">> /Font 9 0 R >>"},
      // A separation held directly has a dictionary of its own inside the entry.
      {"<</ColorSpace<</S [/Separation/S/DeviceGray<</FunctionType 2/N 1>>]>>/ExtGState<<>>>>",
       "<</ColorSpace<</S [/Separation/S/DeviceGray<</FunctionType 2/N 1>>]" + entry(0) +
           ">>/ExtGState<<>>>>"},
      // A key of a nested dictionary is not the resources' key.
      {"<</XObject<</ColorSpace 1>>>>",
       "<</ColorSpace << " + entry(0) + " >> /XObject<</ColorSpace 1>>>>"},
  };
  for (const auto& [resources, merged] : cases) {
    pw_colorspace(ctx, 0)->used = 1;
    std::string text = resources;
    EXPECT_THAT(written([&] { pw_merge_colorspace_resources(ctx, text); }), IsEmpty());
    EXPECT_EQ(text, merged);
    EXPECT_EQ(pw_colorspace(ctx, 0)->used, 0);
    std::string again = resources;
    pw_merge_colorspace_resources(ctx, again);
    EXPECT_EQ(again, resources) << "nothing used, nothing merged";
  }
  // In an object text, the entry goes before the >> that closes the first dictionary, past the one
  // nested in the array.
  pw_colorspace(ctx, 0)->used = 1;
  std::string object = "12 0 obj <</A [<</B 1>>]>> endobj";
  pw_append_colorspace_entries(ctx, object);
  EXPECT_EQ(object, "12 0 obj <</A [<</B 1>>]" + entry(0) + ">> endobj");
}

// The /ColorSpace value refers to source object 7, so the entry is added to that object instead.
// The object is appended to the file at the recorded output position and listed as changed, while
// the resource text itself stays the same.
TEST(PwColorUpdateTest, AColourSpaceDictionaryInASourceObjectIsRewritten) {
  testing::TempDir dir;
  const std::string source = "%PDF-1.4\n7 0 obj <</Cs1 [/Pattern]>> endobj\n";
  testing::writeFile(dir / "s.pdf", source);
  PwContext* ctx = testing::newMemoryDocument();
  ASSERT_TRUE(pw_begin_update(ctx, std::fopen((dir / "s.pdf").c_str(), "r+b"),
                              static_cast<int64_t>(source.size()), 9));
  pw_set_xref_entry(ctx, 7, 9, 0, 0);
  const int index = pw_add_colorspace(ctx, PW_COLOR_PATTERN, nullptr);
  // New objects here are numbered 9 above their internal number, matching the last argument given
  // to pw_begin_update.
  const std::string entry = "/CS" + std::string(ctx->resourceTag) + std::to_string(index) + " " +
                            std::to_string(pw_colorspace(ctx, index)->number + 9) + " 0 R ";
  std::string resources = "<</ColorSpace 7 0 R>>";
  const int64_t at = pw_tell(ctx);
  pw_merge_colorspace_resources(ctx, resources);
  EXPECT_EQ(resources, "<</ColorSpace 7 0 R>>");
  EXPECT_EQ(ctx->changedObjects[0], 7);
  EXPECT_EQ(ctx->sourceOffsets[7], at);
  pw_flush(ctx);
  pw_free_document(ctx);
  EXPECT_EQ(testing::readFile(dir / "s.pdf"),
            source + "7 0 obj <</Cs1 [/Pattern]" + entry + ">> endobj ");
  // Object scope avoids the scope report that pw_delete_context makes for any other scope.
  pw_set_scope(ctx, PW_SCOPE_OBJECT);
  pw_delete_context(ctx);
}

}  // namespace
}  // namespace paxodor
