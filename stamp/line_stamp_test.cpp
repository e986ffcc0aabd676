#include "stamp/line_stamp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "stamp/testing/stamp_page_test_fixture.h"

namespace paxodor {
namespace {

using ::testing::HasSubstr;

class LineStampTest : public testing::StampPageTest {
 protected:
  std::string drawn(const LineStampSpec& spec) {
    return StampPageTest::drawn([&] { return DrawLineStamp(ctx, spec); });
  }
};

TEST_F(LineStampTest, LengthIsAShareOfThePageAsSeen) {
  struct Case {
    int rotation, widthPercent, heightPercent, length;
  };
  const Case cases[] = {
      {0, 0, 0, 612},   {90, 0, 0, 792},
      {0, 0, 50, 396},  {0, 50, 0, 306},
      {0, 50, 25, 198}, {270, 50, 0, 396},
      {90, 0, 50, 306}, {180, 0, 0, 612},
      {0, -5, -5, 612}, {0, 2000000000, 0, 2000000000},
  };
  for (const Case& c : cases) {
    ctx->stampRotation = c.rotation;
    LineStampSpec spec;
    spec.widthPercent = c.widthPercent;
    spec.heightPercent = c.heightPercent;
    EXPECT_EQ(LineStampLength(ctx, spec), c.length)
        << c.rotation << " " << c.widthPercent << " " << c.heightPercent;
  }
}

TEST_F(LineStampTest, StraightLineRunsAlongTheBottomOfItsBox) {
  LineStampSpec spec;
  spec.x = spec.y = -9;
  spec.lineWidth = 2;
  spec.color = 0xFF0000;  // blue
  const std::string out = drawn(spec);
  // Box 612 x 2 centred: left 0, top 395; the line 2 points below the top.
  EXPECT_THAT(out, HasSubstr("0 0 1 RG"));
  EXPECT_THAT(out, HasSubstr("2 w"));
  EXPECT_THAT(out, HasSubstr("0 395 m 612 395 l S"));

  spec.x = 100, spec.y = 50, spec.lineWidth = 4, spec.widthPercent = 25;
  spec.offsetX = 10, spec.offsetY = 20;  // the offset goes down the page
  EXPECT_THAT(drawn(spec), HasSubstr("110 718 m 263 718 l S"));
}

TEST_F(LineStampTest, TurnedLineIsDrawnAboutItsCentre) {
  LineStampSpec spec;
  spec.x = spec.y = -9;
  spec.lineWidth = 2;
  spec.heightPercent = 50;
  spec.rotation = 90;
  // Crop boxes away from the origin: the centre moves with the frame, the line does not
  // move again inside the turned frame.
  ctx->stampOriginX = 30, ctx->stampOriginY = 40;
  const std::string out = drawn(spec);
  EXPECT_THAT(out, HasSubstr("1 0 0 1 336 436 cm"));
  EXPECT_THAT(out, HasSubstr("-198 0 m 198 0 l S"));
}

TEST_F(LineStampTest, OnAQuarterTurnedPageTheLineKeepsToTheEdgeAsSeen) {
  // The page as seen is 792 wide; its top edge is the page box's left edge.
  ctx->stampRotation = 90;
  LineStampSpec spec;
  spec.x = spec.y = -1;
  spec.lineWidth = 6;
  const std::string out = drawn(spec);
  // Code -1 turns to -7: the box around the turned line (5 x 791 after the turn's float
  // error is truncated) at the bottom left, 1 point in.
  EXPECT_THAT(out, HasSubstr("1 0 0 1 3 397 cm 0 1 -1 0 0 0 cm"));
  EXPECT_THAT(out, HasSubstr("-396 0 m 396 0 l S"));
}

TEST_F(LineStampTest, BackgroundLineGoesUnderThePage) {
  LineStampSpec spec;
  spec.background = 1;
  const int before = ctx->contentStreamCount;
  drawn(spec);
  EXPECT_EQ(ctx->contentStreamCount, before + 1);
  EXPECT_EQ(ctx->streamBeforeFlags[before - 1], 1);
  EXPECT_EQ(ctx->streamBeforeFlags[before], 0);  // the fresh stream for what follows
  spec.background = 0;
  drawn(spec);
  EXPECT_EQ(ctx->streamBeforeFlags[before], 0);
}

TEST(LineStampScopeTest, OutsideAPageNothingIsWritten) {
  testing::Quiet quiet;
  PwContext* ctx = testing::newMemoryDocument();
  const std::string before = testing::buffered(ctx);
  EXPECT_EQ(DrawLineStamp(ctx, LineStampSpec{}), 0);
  EXPECT_EQ(testing::buffered(ctx), before);
  pw_delete_context(ctx);
}

}  // namespace
}  // namespace paxodor
