/*
 * Tests the image stamp. It checks signature detection on sample heads, then draws through a page
 * fixture that returns the written content. The drawing tests cover the scale and placement
 * operators, turning about the box centre, each loader with the background flag, and refusal of
 * unusable or oversized files. They also cover the link rectangle and a call made outside a page.
 */
#include "stamp/image_stamp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "stamp/testing/stamp_page_test_fixture.h"
#include "writer/pw_annotation.h"

namespace paxodor {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The images are read from the source tree.
const std::filesystem::path kImages =
    std::filesystem::path(PAXODOR_SOURCE_DIR) / "stamp" / "testdata" / "stamp_images";

TEST(StampImageTypeTest, SignaturesOfTheFourTypes) {
  struct Case {
    std::string head;
    int type;
  };
  // Built from C strings, each head ends at its first NUL, so "MM\0*" is only two bytes long; the
  // failing heads are near misses, too short or empty.
  const Case cases[] = {
      {"II*\0", 1},
      {"MM\0*", 1},
      {"\xFF\xD8\xFF\xE0", 2},
      {"GIF89a", 3},
      {"\x89PNG\r\n\x1A\n", 4},
      {"BM6\0", 0},
      {"\xFF\xD9", 0},
      {"GI", 0},
      {"\x89PN", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StampImageType(reinterpret_cast<const unsigned char*>(c.head.data()), c.head.size()),
              c.type)
        << c.head;
  }
}

class ImageStampTest : public testing::StampPageTest {
 protected:
  // The path is a member so that the spec's pointer stays valid; a second call to image changes it
  // under any earlier spec.
  ImageStampSpec image(const std::string& name) {
    path = (kImages / name).string();
    ImageStampSpec spec;
    spec.imagePath = path.c_str();
    spec.x = spec.y = -1;
    return spec;
  }

  std::string drawn(const ImageStampSpec& spec, int expected = 1) {
    return StampPageTest::drawn([&] { return DrawImageStamp(ctx, spec); }, expected);
  }

  std::string path;
};

TEST_F(ImageStampTest, SizeAndPercentagesScaleTheImage) {
  // 60 x 40 at half size: 30 x 20 with its top left 1 point in from the top left.
  ImageStampSpec spec = image("red.jpg");
  spec.scalePercentX = spec.scalePercentY = 50;
  std::string out = drawn(spec);
  // The placement is in the half-scaled space, so its numbers are page values doubled.
  EXPECT_THAT(out, HasSubstr("0.5 0 0 0.5 0 0 cm q 60 0 0 40 2 1542 cm /I"));

  // An explicit size scales to it; the percentage then plays no part.
  spec.width = 120;
  spec.height = 20;
  spec.x = 100, spec.y = 50;
  out = drawn(spec);
  // 120 over 60 gives sx 2 and 20 over 40 gives sy 0.5; x 100 becomes 50, and 1444 is a bottom
  // edge of 722 divided by 0.5.
  EXPECT_THAT(out, HasSubstr("2 0 0 0.5 0 0 cm q 60 0 0 40 50 1444 cm /I"));

  // A width equal to the image's own leaves the scale at 1, so the percentage applies.
  spec.width = 60;
  spec.height = 0;
  spec.scalePercentX = 200;
  spec.scalePercentY = 0;
  out = drawn(spec);
  // The percent gives sx 2, while a height percent of 0 keeps sy at 1.
  EXPECT_THAT(out, HasSubstr("2 0 0 1 0 0 cm q 60 0 0 40 50 702 cm /I"));
}

TEST_F(ImageStampTest, TurnedImageIsPlacedAboutTheCentreOfItsBox) {
  ImageStampSpec spec = image("blue.tif");
  spec.x = spec.y = -9;
  spec.rotation = 90;
  // A total turn of 180 gives the -1 0 0 -1 matrix; the image sits at minus half its 60 x 40 size.
  ctx->stampRotation = 90;  // turned 180 in all
  const std::string out = drawn(spec);
  EXPECT_THAT(out, HasSubstr("1 0 0 1 306 396 cm -1 0 0 -1 0 0 cm"));
  EXPECT_THAT(out, HasSubstr("60 0 0 40 -30 -20 cm /I"));
}

TEST_F(ImageStampTest, EveryTypeLoadsAndTheStreamGoesUnderOnRequest) {
  for (const char* name :
       {"red.jpg", "half.png", "alpha.png", "blue.tif", "magenta.gif", "two_pages.tif"}) {
    ImageStampSpec spec = image(name);
    // Only the two-page TIFF asks for its second page.
    spec.tiffPage = name == std::string("two_pages.tif") ? 2 : 1;
    spec.background = 1;
    const int before = ctx->contentStreamCount;
    EXPECT_THAT(drawn(spec), HasSubstr(" Do ")) << name;
    for (int i = before - 1; i <= ctx->contentStreamCount - 2; ++i) {
      EXPECT_EQ(ctx->streamBeforeFlags[i], 1) << name << " " << i;
    }
    EXPECT_EQ(ctx->streamBeforeFlags[ctx->contentStreamCount - 1], 0);
  }
  ImageStampSpec spec = image("blue.tif");
  // A page the TIFF lacks fails to load, so 0 is returned with no image drawn.
  spec.tiffPage = 3;  // no such page
  EXPECT_THAT(drawn(spec, 0), Not(HasSubstr(" Do ")));
}

TEST_F(ImageStampTest, FilesThatAreNoUsableImageDrawNothing) {
  testing::Quiet quiet;
  testing::TempDir dir;
  const auto write = [&](const std::string& name, const std::string& bytes) {
    testing::writeFile(dir / name, bytes);
    return (dir / name).string();
  };
  std::string png = "\x89PNG\r\n\x1A\n";
  // 20,000 x 20,000 pixels declared, a few bytes of data.
  png += testing::pngChunk("IHDR", std::string("\0\0\x4E\x20\0\0\x4E\x20\x08\x02\0\0\0", 13));
  png += testing::pngChunk("IDAT", std::string("\x78\x9C\x03\0\0\0\0\x01", 8));
  png += testing::pngChunk("IEND", "");
  // A GIF of 65,535 x 65,535 pixels with two bytes of data.
  const std::string gif(
      "GIF89a\xFF\xFF\xFF\xFF\x80\0\0\0\0\0\xFF\xFF\xFF,"
      "\0\0\0\0\xFF\xFF\xFF\xFF\0\x08\x02\x4C\x01\0;",
      35);
  // A JPEG of 65,535 x 65,535 whose data stops after its frame header.
  const std::string jpeg(
      "\xFF\xD8\xFF\xC0\0\x11\x08\xFF\xFF\xFF\xFF\x03\x01\x22\0\x02\x11\x01\x03\x11\x01", 21);
  // The list covers an unrecognised type, a missing file, a signature shorter than ten bytes, a
  // right signature over junk, huge declared sizes and a folder.
  const std::string paths[] = {
      (kImages / "bitmap.bmp").string(),
      (dir / "missing.png").string(),
      write("short.png", "\x89PNG\r\n\x1A"),
      write("junk.png", "\x89PNG\r\n\x1A\n" + std::string(5000, '\xA5')),
      write("junk.gif", "GIF89a" + std::string(300, '\xFF')),
      write("junk.tif", "II*\0" + std::string(300, '\x7F')),
      write("huge.png", png),
      write("huge.jpg", jpeg),
      write("huge.gif", gif),
      dir.path().string(),  // a folder
  };
  for (const std::string& p : paths) {
    ImageStampSpec spec;
    spec.imagePath = p.c_str();
    EXPECT_THAT(drawn(spec, 0), Not(HasSubstr(" Do "))) << p;
  }
  ImageStampSpec none;
  EXPECT_EQ(DrawImageStamp(ctx, none), 0);
  // Loaded, then refused for its size and released: its object stays unused.
  const std::string wide = (kImages / "wide.jpg").string();
  none.imagePath = wide.c_str();
  const std::string out = drawn(none, 0);
  // The image object is written at load, but the width of 14,400 is not under the limit, so it is
  // never drawn.
  EXPECT_THAT(out, HasSubstr("/Width 14400 "));
  EXPECT_THAT(out, Not(HasSubstr(" Do ")));
}

TEST_F(ImageStampTest, LinkLiesOverTheImage) {
  ImageStampSpec spec = image("red.jpg");
  spec.x = 100, spec.y = 50;
  spec.linkKind = 1;
  spec.linkTarget = "https://example.org/a(b)";
  EXPECT_EQ(DrawImageStamp(ctx, spec), 1);
  spec.linkKind = 2;  // page 0 points to page 1
  spec.linkPage = 0;
  EXPECT_EQ(DrawImageStamp(ctx, spec), 1);
  spec.linkKind = 3;  // launching needs a target
  // An empty target counts as none, so no launch link is added; the list ends after the page link.
  spec.linkTarget = "";
  EXPECT_EQ(DrawImageStamp(ctx, spec), 1);
  const PwAnnotation* web = pw_annotation_list(ctx);
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(web->kind, PW_ANNOT_WEB_LINK);
  EXPECT_FLOAT_EQ(web->llx, 100);
  EXPECT_FLOAT_EQ(web->lly, 702);
  // The link covers the 60 x 40 box, from 100, 702 to 160, 742.
  EXPECT_FLOAT_EQ(web->urx, 160);
  EXPECT_FLOAT_EQ(web->ury, 742);
  const PwAnnotation* local = web->next;
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->page, 1);
  EXPECT_EQ(local->next, nullptr);
}

TEST(ImageStampScopeTest, OutsideAPageNothingIsWritten) {
  testing::Quiet quiet;
  PwContext* ctx = testing::newMemoryDocument();
  const std::string path = (kImages / "red.jpg").string();
  ImageStampSpec spec;
  spec.imagePath = path.c_str();
  const std::string before = testing::buffered(ctx);
  EXPECT_EQ(DrawImageStamp(ctx, spec), 0);
  // pw_check refuses the call before anything is written, so the buffer is unchanged.
  EXPECT_EQ(testing::buffered(ctx), before);
  pw_delete_context(ctx);
}

}  // namespace
}  // namespace paxodor
