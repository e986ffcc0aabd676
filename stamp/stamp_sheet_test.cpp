/*
 * Exercises the paper table and StampSheet directly: the bounds of GetPaperSize, the default
 * geometry, the custom-size rules of Width and Height, and rotation snapping. For the stamp list,
 * it checks that stamps of each kind keep their order and own copies of their strings, and that
 * they are refused without the strings they need. It also checks that SetGeometry and the
 * destructor free even a very long list.
 */
#include "stamp/stamp_sheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace paxodor {
namespace {

TEST(PaperSizeTest, KnownTypesSetBothOthersLeaveThem) {
  // The -7 sentinels show that refused types leave both outputs alone.
  int32_t w = -7, h = -7;
  EXPECT_EQ(GetPaperSize(0, &w, &h), 0);
  EXPECT_EQ(GetPaperSize(13, &w, &h), 0);
  EXPECT_EQ(w, -7);
  EXPECT_EQ(h, -7);
  EXPECT_EQ(GetPaperSize(1, &w, &h), 1);
  EXPECT_EQ(w, 594);
  EXPECT_EQ(h, 792);
  EXPECT_EQ(GetPaperSize(12, &w, &h), 1);
  EXPECT_EQ(w, 792);
  EXPECT_EQ(h, 1224);
}

TEST(StampSheetTest, DefaultsAndSizeSetters) {
  StampSheet sheet;
  EXPECT_EQ(sheet.Width(-1), 594);
  EXPECT_EQ(sheet.Height(-1), 792);
  EXPECT_EQ(sheet.geometry.margins[3], 64);
  EXPECT_EQ(sheet.geometry.spare, 4);

  // Type 9 with no stored sizes: setting one side fills the other from the table entry 612 by 792.
  StampSheet letter(9, 0, 0, 0, 1, 1, 1, 1, 4);
  EXPECT_EQ(letter.Width(600), 600);
  EXPECT_EQ(letter.geometry.paperType, 0);
  EXPECT_EQ(letter.Height(-1), 792);  // taken from the table as the type changed
  // A stored height of 500 is kept, because the table only fills a side stored as zero or less.
  StampSheet kept(9, 0, 500, 0, 1, 1, 1, 1, 4);
  kept.Width(600);
  EXPECT_EQ(kept.Height(0), 500);
  StampSheet custom(9, 0, 0, 0, 1, 1, 1, 1, 4);
  custom.Height(300);
  EXPECT_EQ(custom.Width(-1), 612);
  EXPECT_EQ(custom.Height(-1), 300);
  StampSheet unknown(42, 111, 222, 0, 1, 1, 1, 1, 4);
  EXPECT_EQ(unknown.Width(0), 111);
  EXPECT_EQ(unknown.Height(0), 222);
}

TEST(StampSheetTest, RotationSnapsToQuarterTurns) {
  const struct {
    int32_t stored, argument, expected;
  } cases[] = {{46, -1, 90}, {136, 0, 180}, {226, -1, 270}, {316, -1, 0},  {-90, -1, 270},
               {0, 45, 0},   {0, 135, 90},  {0, 720, 0},    {10, 225, 180}};
  for (const auto& c : cases) {
    StampSheet sheet(1, 594, 792, c.stored, 64, 64, 64, 64, 4);
    EXPECT_EQ(sheet.NormalizeRotation(c.argument), c.expected) << c.stored << " " << c.argument;
    EXPECT_EQ(sheet.geometry.rotation, c.expected);
  }
}

TEST(StampSheetTest, TextStampsAreCopiedInOrderAndOwned) {
  StampSheet sheet;
  EXPECT_EQ(sheet.tail, &sheet.head);
  std::string font = "Helvetica", text = "first", target = "https://example.org/";
  StampSpec spec;
  spec.fontName = font.c_str();
  spec.text = text.c_str();
  spec.linkTarget = target.c_str();
  spec.x = spec.y = -5;
  ASSERT_EQ(sheet.AddTextStamp(spec), 1);
  spec.text = "second";
  spec.linkTarget = nullptr;
  ASSERT_EQ(sheet.AddTextStamp(spec), 1);
  spec.text = "third";
  ASSERT_EQ(sheet.AddTextStamp(spec), 1);
  // The caller's texts may change or go: the sheet holds its own.
  font.assign("XXXXXXXXX");
  text.assign("YYYYY");
  target.assign("ZZZZ");

  const char* expected[] = {"first", "second", "third"};
  int n = 0;
  for (const StampNode* node = sheet.head.next.get(); node; node = node->next.get(), ++n) {
    const StampSpec* copy = textStampOf(*node);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->text, expected[n]);
    EXPECT_STREQ(copy->fontName, "Helvetica");
    EXPECT_EQ(copy->x, -5);
    if (n == 0) {
      EXPECT_STREQ(copy->linkTarget, "https://example.org/");
    } else {
      EXPECT_EQ(copy->linkTarget, nullptr);
    }
  }
  EXPECT_EQ(n, 3);
  // The head has kind none and no descriptor, so it reads as no text stamp.
  EXPECT_EQ(textStampOf(sheet.head), nullptr);
  // After three appends the tail is the third node.
  EXPECT_EQ(sheet.tail, sheet.head.next->next->next.get());
}

TEST(StampSheetTest, StampWithoutFontOrTextIsRefused) {
  StampSheet sheet;
  StampSpec spec;  // no text
  EXPECT_EQ(sheet.AddTextStamp(spec), 0);
  spec.text = "x";
  spec.fontName = nullptr;
  EXPECT_EQ(sheet.AddTextStamp(spec), 0);
  // Refused stamps append nothing.
  EXPECT_EQ(sheet.head.next, nullptr);
}

TEST(StampSheetTest, StampsOfEveryKindKeepTheirOrderAndOwnTheirTexts) {
  StampSheet sheet;
  std::string image = "a.png", target = "https://example.org/", file = "notes.txt",
              font = "Times-Bold";
  // The default font name is enough, so only the text is set.
  StampSpec text;
  text.text = "t";
  LineStampSpec line;
  line.lineWidth = 7;
  ImageStampSpec picture;
  picture.imagePath = image.c_str();
  picture.linkTarget = target.c_str();
  TextFileStampSpec notes;
  notes.filePath = file.c_str();
  notes.fontName = font.c_str();
  ASSERT_EQ(sheet.AddLineStamp(line), 1);
  ASSERT_EQ(sheet.AddImageStamp(picture), 1);
  ASSERT_EQ(sheet.AddTextStamp(text), 1);
  ASSERT_EQ(sheet.AddTextFileStamp(notes), 1);
  image.assign("XXXXX");
  target.assign("YYYY");
  file.assign("ZZZZZZZZZ");
  font.assign("WWWWWWWWWW");

  const StampNode* node = sheet.head.next.get();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->kind, kStampLine);
  ASSERT_NE(lineStampOf(*node), nullptr);
  EXPECT_EQ(lineStampOf(*node)->lineWidth, 7);
  // A line node gives null from another kind's accessor.
  EXPECT_EQ(imageStampOf(*node), nullptr);
  node = node->next.get();
  EXPECT_EQ(node->kind, kStampImage);
  ASSERT_NE(imageStampOf(*node), nullptr);
  EXPECT_STREQ(imageStampOf(*node)->imagePath, "a.png");
  EXPECT_STREQ(imageStampOf(*node)->linkTarget, "https://example.org/");
  node = node->next.get();
  EXPECT_NE(textStampOf(*node), nullptr);
  node = node->next.get();
  EXPECT_EQ(node->kind, kStampTextFile);
  ASSERT_NE(textFileStampOf(*node), nullptr);
  EXPECT_STREQ(textFileStampOf(*node)->filePath, "notes.txt");
  EXPECT_STREQ(textFileStampOf(*node)->fontName, "Times-Bold");
  EXPECT_EQ(node->next, nullptr);
  EXPECT_EQ(sheet.tail, node);

  // An image without a file, a text file without a file or a font: refused.
  EXPECT_EQ(sheet.AddImageStamp(ImageStampSpec{}), 0);
  notes.fontName = nullptr;
  EXPECT_EQ(sheet.AddTextFileStamp(notes), 0);
  EXPECT_EQ(sheet.AddTextFileStamp(TextFileStampSpec{}), 0);
  // Refusals leave the tail on the last accepted node.
  EXPECT_EQ(sheet.tail, node);
}

TEST(StampSheetTest, SetGeometryEmptiesTheListAndLongListsFreeFlat) {
  StampSheet sheet;
  StampSpec spec;
  spec.text = "t";
  // Freeing 200,000 nodes through chained destructors would nest that deep. The flat loop frees
  // them at SetGeometry and again at the end of the test.
  for (int i = 0; i < 200000; ++i) sheet.AddTextStamp(spec);
  sheet.SetGeometry(0, 100, 200, 0, 1, 2, 3, 4, 5);
  EXPECT_EQ(sheet.head.next, nullptr);
  EXPECT_EQ(sheet.tail, &sheet.head);
  // Type 0 is custom, so the stored width 100 is read back.
  EXPECT_EQ(sheet.Width(0), 100);
  EXPECT_EQ(sheet.geometry.margins[2], 3);
  for (int i = 0; i < 200000; ++i) sheet.AddTextStamp(spec);
}  // the destructor frees 200,000 nodes without deep recursion

// An unset spec keeps these values, so a text stamp needs only its text.
TEST(StampSpecTest, Defaults) {
  const StampSpec spec;
  EXPECT_STREQ(spec.fontName, "Courier");
  EXPECT_EQ(spec.text, nullptr);
  EXPECT_EQ(spec.x, 64);
  EXPECT_EQ(spec.color, 255u);
  EXPECT_EQ(spec.fontSize, 16);
  EXPECT_EQ(spec.spare1, 1);
  EXPECT_EQ(spec.wordWrap, 1);
  EXPECT_EQ(spec.boxWidth, -1);
  EXPECT_EQ(spec.boxHeight, -1);
  EXPECT_EQ(spec.spare2, -1);
  EXPECT_EQ(spec.alignment, 0);
  EXPECT_EQ(spec.linkKind, 0);
}

}  // namespace
}  // namespace paxodor
