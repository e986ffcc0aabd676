// Axial shadings whose colour functions are ours to evaluate too: mutool renders each
// shading, and the pixels along the axis must match our evaluation of the same function.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "reader/content/pdf_function.h"
#include "reader/content/testing/content_test_support.h"
#include "reader/content/testing/render_test_support.h"

namespace paxodor {
namespace {

using testing::ObjectStore;
using testing::pdfFromObjects;
using testing::renderMiddleRow;
using testing::streamText;

constexpr int kWidth = 256;

// A one-page PDF whose page is an axial shading over its width, coloured by function.
std::string shadingPdf(const std::string& function) {
  const std::string content = "/Sh0 sh";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(kWidth) +
          " 4] /Resources << /Shading << /Sh0 5 0 R >> >> /Contents 4 0 R >>",
      streamText("", content),
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 " + std::to_string(kWidth) +
          " 0] /Function 6 0 R /Extend [true true] >>",
      function,
  };
  return pdfFromObjects(objects);
}

TEST(PdfFunctionOracleTest, ShadingColoursMatchMutool) {
  struct Case {
    const char* name;
    std::string function;
  } cases[] = {
      {"sampled", streamText("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [4] "
                             "/BitsPerSample 8",
                             std::string("\x00\xff\x20\xff\x00\x80\x40\x40\xff\xff\xff\x00", 12))},
      {"sampled_4bit_decode",
       streamText("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [3] "
                  "/BitsPerSample 4 /Decode [1 0 0 1 0.2 0.8]",
                  std::string("\x0f\x80\xf3\x5a\xc0", 5))},
      {"stitching",
       "<< /FunctionType 3 /Domain [0 1] /Bounds [0.3] /Encode [0 1 1 0] /Functions ["
       "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 1 0] /N 1 >> "
       "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [1 1 0] /N 2 >>] >>"},
      {"calculator",
       streamText("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]",
                  "{ dup 360 mul sin 1 add 2 div exch dup mul dup 0.5 gt { 1 exch sub } if "
                  "dup 2 div }")},
  };
  for (const auto& c : cases) {
    const std::string& function = c.function;
    ObjectStore store;
    store.define(6, function);
    PdfObject object = store.parse("6 0 R");
    auto f = PdfFunction::parse(&object, 0);
    ASSERT_NE(f, nullptr) << c.name;
    auto row =
        renderMiddleRow(std::string("content_oracle_") + c.name, shadingPdf(function), kWidth, 4);
    ASSERT_EQ(row.size(), size_t{kWidth} * 3) << c.name;
    int worst = 0;
    for (int x = 0; x < kWidth; ++x) {
      double in[32] = {(x + 0.5) / kWidth}, out[32] = {};
      f->evaluate(in, out);
      for (int ch = 0; ch < 3; ++ch) {
        const int ours = static_cast<int>(out[ch] * 255 + 0.5);
        worst = std::max(worst, std::abs(ours - row[x * 3 + ch]));
      }
    }
    // mutool samples a shading's function at 256 points and interpolates between them.
    EXPECT_LE(worst, 3) << c.name;
  }
}

}  // namespace
}  // namespace paxodor
