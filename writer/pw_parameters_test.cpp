#include "writer/pw_parameters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "reader/report_error.h"
#include "writer/pw_test_support.h"

namespace paxodor {
namespace {

std::vector<int> kindsOf(const std::function<void()>& action) {
  std::vector<int> kinds;
  ScopedErrorHook hook([&](const ErrorReport& r) { kinds.push_back(r.category); });
  action();
  return kinds;
}

TEST(PwParametersTest, CompressAndFloatDigits) {
  PwContext* ctx = testing::newMemoryDocument();
  EXPECT_THAT(kindsOf([&] { pw_set_value(ctx, "compress", 10); }),
              ::testing::ElementsAre(kPwValue));
  EXPECT_EQ(ctx->compress, 9) << "an out-of-range level is clamped";
  pw_set_value(ctx, "compress", 0);
  EXPECT_EQ(ctx->compress, 0);
  pw_set_value(ctx, "floatdigits", 6);
  EXPECT_THAT(kindsOf([&] { pw_set_value(ctx, "floatdigits", 7); }),
              ::testing::ElementsAre(kPwValue));
  EXPECT_EQ(ctx->floatDigits, 6);
  EXPECT_THAT(kindsOf([&] { pw_set_value(ctx, "Compress", 1); }), ::testing::ElementsAre(kPwValue));
  EXPECT_THAT(kindsOf([&] { pw_set_value(ctx, "compatibility", 15); }), ::testing::ElementsAre(0))
      << "only before a document is opened";
  EXPECT_EQ(pw_find_parameter("Compress"), -1);
  testing::Quiet quiet;
  pw_delete_context(ctx);
}

TEST(PwParametersTest, CompatibilityIsSetBeforeTheDocument) {
  PwContext* ctx = pw_new();
  pw_set_value(ctx, "compatibility", 15);
  EXPECT_EQ(ctx->compatibility, 15);
  EXPECT_THAT(kindsOf([&] { pw_set_value(ctx, "compatibility", 21); }),
              ::testing::ElementsAre(kPwValue));
  EXPECT_EQ(ctx->compatibility, 15);
  pw_open_output_file(ctx, nullptr);
  EXPECT_EQ(testing::buffered(ctx).substr(0, 9), "%PDF-1.5 ");
  testing::Quiet quiet;
  pw_delete_context(ctx);
}

TEST(PwParametersTest, PageBoxesNeedAPageAndTheirVersion) {
  PwContext* ctx = testing::newMemoryDocument();
  ctx->compatibility = 12;
  EXPECT_THAT(kindsOf([&] { pw_set_value(ctx, "CropBox.llx", 5); }), ::testing::ElementsAre(0))
      << "outside a page";
  pw_begin_page(ctx, 300, 300, 0);
  EXPECT_THAT(kindsOf([&] { pw_set_value(ctx, "BleedBox.urx", 100); }),
              ::testing::ElementsAre(kPwState));
  EXPECT_EQ(ctx->pageBoxes[1][2], 100);
  EXPECT_THAT(kindsOf([&] { pw_set_value(ctx, "CropBox.llx", 0); }),
              ::testing::ElementsAre(kPwValue));
  testing::Quiet quiet;
  pw_delete_context(ctx);
}

TEST(PwParametersTest, Getters) {
  EXPECT_EQ(pw_get_value(nullptr, "major", 0), 0);
  PwContext* ctx = testing::newMemoryDocument();
  EXPECT_THAT(kindsOf([&] { EXPECT_EQ(pw_get_value(ctx, "compress", 0), 0); }),
              ::testing::ElementsAre(kPwValue));
  EXPECT_EQ(pw_get_image_size(ctx, 3, 0), -1);
  testing::Quiet quiet;
  pw_delete_context(ctx);
}

}  // namespace
}  // namespace paxodor
