// PDF object text parsed as a function and as a colour space, each evaluated at chosen
// points, cloned, and (for colour spaces) turned into image colour maps. References
// resolve by parsing the same bytes again at an offset, so functions and spaces can
// name streams and each other.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "reader/content/image_color_map.h"
#include "reader/content/pdf_function.h"
#include "reader/content/testing/content_test_support.h"

namespace {

using namespace paxodor;

void exerciseFunction(PdfFunction* f) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double points[] = {0.0, 0.5, 1.0, -1e300, 1e300, nan};
  for (double p : points) {
    double in[PdfFunction::kMaxInputs], out[PdfFunction::kMaxOutputs];
    for (int j = 0; j < PdfFunction::kMaxInputs; ++j) {
      in[j] = j < f->inputCount() && p == 0.5 ? (f->domainMin(j) + f->domainMax(j)) / 2 : p;
    }
    f->evaluate(in, out);
  }
  double in[PdfFunction::kMaxInputs] = {}, out[PdfFunction::kMaxOutputs];
  f->clone()->evaluate(in, out);
}

void exerciseColorSpace(const ColorSpace& space, const PdfObject& decode) {
  Color colors[4];
  space.defaultColor(&colors[0]);
  for (int i = 0; i < kMaxColorComps; ++i) {
    colors[1].c[i] = kColorCompOne;
    colors[2].c[i] = INT32_MIN + i;
    colors[3].c[i] = INT32_MAX - i;
  }
  for (const Color& c : colors) {
    ColorComp gray;
    RgbColor rgb;
    CmykColor cmyk;
    space.toGray(c, &gray);
    space.toRgb(c, &rgb);
    space.toCmyk(c, &cmyk);
  }
  double low[kMaxColorComps], range[kMaxColorComps];
  space.defaultRanges(low, range, 255);
  for (int bits : {1, 8}) {
    ImageColorMap map(bits, &decode, space.clone());
    ImageColorMap plain(bits, nullptr, space.clone());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  testing::ObjectStore store;
  store.setFallback(text, 200);
  PdfObject object = store.parse(text);
  if (auto f = PdfFunction::parse(&object, 0)) exerciseFunction(f.get());
  if (auto space = ColorSpace::parse(&object, 0)) {
    // A second value after the space serves as an image's Decode array.
    PdfObject decode;
    if (object.isArray()) object.array()->get(object.array()->length() - 1, &decode);
    exerciseColorSpace(*space, decode);
  }
  return 0;
}
