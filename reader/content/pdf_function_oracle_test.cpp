// Axial shadings whose colour functions are ours to evaluate too: mutool renders each
// shading, and the pixels along the axis must match our evaluation of the same function.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "reader/content/content_test_support.h"
#include "reader/content/pdf_function.h"

namespace paxodor {
namespace {

using testing::ObjectStore;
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
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[21];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// The middle row of mutool's rendering at 72 dpi, as RGB bytes.
std::vector<uint8_t> renderRow(const std::string& name, const std::string& pdf) {
  const std::string base = std::string(PAXODOR_BINARY_DIR) + "/content_oracle_" + name;
  std::ofstream(base + ".pdf", std::ios::binary) << pdf;
  const std::string command =
      "mutool draw -q -r 72 -o " + base + ".ppm " + base + ".pdf 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(base + ".ppm", std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maxval = 0;
  in >> magic >> width >> height >> maxval;
  in.get();
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
  in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  if (magic != "P6" || width != kWidth || !in) return {};
  const size_t row = static_cast<size_t>(height / 2) * width * 3;
  return std::vector<uint8_t>(pixels.begin() + row, pixels.begin() + row + width * 3);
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
    auto row = renderRow(c.name, shadingPdf(function));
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
