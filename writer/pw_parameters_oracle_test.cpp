// Parameters set by name, seen in a written document by qpdf.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "writer/pw_document.h"
#include "writer/pw_graphics.h"
#include "writer/pw_parameters.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

using testing::quote;
using testing::run;

// Checks that parameters set by name reach the written file. The file is inspected through qpdf's
// page listing and object dumps.
TEST(PwParametersOracleTest, PageSizeBoxesDurationAndCompressionReachTheFile) {
  testing::TempDir dir;
  const auto pdf = dir / "parameters.pdf";
  PwContext* ctx = pw_new();
  testing::makeRepeatable(ctx);
  // Content written before the compress change below stays unfiltered. The regex later expects two
  // content streams on page 1: the first without /Filter and the second with /FlateDecode.
  ctx->compress = 0;
  ASSERT_EQ(pw_open_output_file(ctx, pdf.c_str()), 1);
  pw_begin_page(ctx, 100, 100, 0);
  // The page was begun at 100 by 100, yet its MediaBox is expected as 300 by 400, so the page is
  // written with the size set here.
  pw_set_value(ctx, "pagewidth", 300);
  pw_set_value(ctx, "pageheight", 400);
  const char* corners[] = {"llx", "lly", "urx", "ury"};
  const std::pair<const char*, std::array<float, 4>> boxes[] = {{"CropBox.", {10, 10, 290, 390}},
                                                                {"BleedBox.", {5, 5, 295, 395}},
                                                                {"TrimBox.", {20, 20, 280, 380}},
                                                                {"ArtBox.", {30, 30, 270, 370}}};
  for (const auto& [box, values] : boxes) {
    for (int c = 0; c < 4; ++c) {
      // Each name joins a box prefix and a corner. For example, "CropBox." plus "llx" gives
      // "CropBox.llx", which is set to 10.
      pw_set_value(ctx, (std::string(box) + corners[c]).c_str(), values[c]);
    }
  }
  pw_set_value(ctx, "duration", 2.5f);
  pw_move_to(ctx, 10, 10);
  pw_line_to(ctx, 290, 390);
  pw_stroke(ctx);
  pw_set_value(ctx, "compress", 9);
  // With three digits, the 1.23456 below is expected in the decoded stream as 1.235.
  pw_set_value(ctx, "floatdigits", 3);
  pw_move_to(ctx, 1.23456f, 10);
  pw_line_to(ctx, 290, 10);
  pw_stroke(ctx);
  pw_end_page(ctx);
  // An empty second page shows that the boxes set above are not carried over to the next page.
  pw_begin_page(ctx, 200, 200, 0);
  pw_end_page(ctx);
  ASSERT_EQ(pw_close_document(ctx), 1);

  testing::expectClean(pdf);
  const std::string pages = run("qpdf --show-pages " + quote(pdf)).output;
  std::smatch m;
  // Captures, in order: the first page's object, its two content streams and the second page's
  // object.
  ASSERT_TRUE(std::regex_search(
      pages, m,
      std::regex(R"(page 1: (\d+) 0 R\s+content:\s+(\d+) 0 R\s+(\d+) 0 R\s+page 2: (\d+) 0 R)")))
      << pages;
  // The how argument adds a further qpdf option, such as --filtered-stream-data to read a stream
  // decoded.
  const auto object = [&](const std::string& number, const char* how = "") {
    return run("qpdf --show-object=" + number + " " + how + " " + quote(pdf)).output;
  };
  const std::string first = object(m[1]);
  for (const char* entry : {"/MediaBox [ 0 0 300.000000 400.000000 ]",
                            "/CropBox [ 10.000000 10.000000 290.000000 390.000000 ]",
                            "/BleedBox [ 5.000000 5.000000 295.000000 395.000000 ]",
                            "/TrimBox [ 20.000000 20.000000 280.000000 380.000000 ]",
                            "/ArtBox [ 30.000000 30.000000 270.000000 370.000000 ]", "/Dur 2.5"}) {
    EXPECT_THAT(first, ::testing::HasSubstr(entry));
  }
  const std::string second = object(m[4]);
  EXPECT_THAT(second, ::testing::HasSubstr("/MediaBox [ 0 0 200.000000 200.000000 ]"));
  EXPECT_THAT(second, ::testing::Not(::testing::HasSubstr("CropBox")))
      << "the boxes belong to the page they were set on";
  EXPECT_THAT(object(m[2]), ::testing::Not(::testing::HasSubstr("/Filter")));
  EXPECT_THAT(object(m[3]), ::testing::HasSubstr("/FlateDecode"));
  EXPECT_THAT(object(m[3], "--filtered-stream-data"), ::testing::HasSubstr("1.235 10 m"));
}

}  // namespace
}  // namespace paxodor
