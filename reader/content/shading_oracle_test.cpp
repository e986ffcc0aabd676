// Axial and radial shadings rendered by mutool: the pixels along a row must match the
// colours our shadings give for the parameter t of each pixel centre.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "reader/content/shading.h"
#include "reader/content/testing/content_test_support.h"
#include "reader/content/testing/render_test_support.h"

namespace paxodor {
namespace {

using testing::ObjectStore;
using testing::pdfFromObjects;
using testing::renderMiddleRow;
using testing::streamText;

constexpr int kWidth = 256;
constexpr int kHeight = 4;

// A one-page PDF painting shading object 5 over the whole page.
std::string shadingPdf(const std::string& shading) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(kWidth) + " " +
          std::to_string(kHeight) +
          "] /Resources << /Shading << /Sh0 5 0 R >> >> /Contents 4 0 R >>",
      streamText("", "/Sh0 sh"),
      shading,
  };
  return pdfFromObjects(objects);
}

TEST(ShadingOracleTest, AxialAndRadialColoursMatchMutool) {
  struct Case {
    const char* name;
    std::string shading;
    // t of a pixel centre, or NaN where nothing is painted (white page).
    double (*t)(double x, double y);
  } cases[] = {
      {"axial_domain_extend",
       "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [64 0 192 0] /Domain [0 2] "
       "/Extend [false true] /Function << /FunctionType 2 /Domain [0 2] /C0 [0 0.2 1] "
       "/C1 [0.5 0.6 0.5] /N 1 >> >>",
       [](double x, double) {
         const double s = (x - 64) / 128;
         return s < 0 ? NAN : 2 * std::min(s, 1.0);
       }},
      {"radial_three_functions",
       "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [128 2 0 128 2 128] "
       "/Function [<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> "
       "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >> "
       "<< /FunctionType 2 /Domain [0 1] /C0 [0.5] /C1 [0.5] /N 1 >>] >>",
       [](double x, double y) { return std::hypot(x - 128, y - 2) / 128; }},
  };
  for (const auto& c : cases) {
    ObjectStore store;
    PdfObject object = store.parse(c.shading);
    auto shading = Shading::parse(&object);
    ASSERT_NE(shading, nullptr) << c.name;
    auto* parametric = static_cast<ParametricShading*>(shading.get());
    // The middle row has its pixel centres at y = 1.5.
    auto row = renderMiddleRow(std::string("shading_oracle_") + c.name, shadingPdf(c.shading),
                               kWidth, kHeight);
    ASSERT_EQ(row.size(), size_t{kWidth} * 3) << c.name;
    int worst = 0;
    for (int x = 0; x < kWidth; ++x) {
      // Pixels at an edge of the painted area are partly covered.
      if (x == 63 || x == 64) continue;
      const double t = c.t(x + 0.5, 1.5);
      int expected[3] = {255, 255, 255};
      if (!std::isnan(t)) {
        Color color;
        parametric->getColor(t, &color);
        for (int ch = 0; ch < 3; ++ch)
          expected[ch] = static_cast<int>(colorCompToDouble(color.c[ch]) * 255 + 0.5);
      }
      for (int ch = 0; ch < 3; ++ch)
        worst = std::max(worst, std::abs(expected[ch] - row[x * 3 + ch]));
    }
    // mutool samples a shading's functions at 256 points and interpolates between them.
    EXPECT_LE(worst, 3) << c.name;
  }
}

}  // namespace
}  // namespace paxodor
