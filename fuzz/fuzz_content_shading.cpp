// PDF object text parsed as a pattern and as a shading; the shading is cloned and its
// colours evaluated, and a mesh's triangles are read back. References resolve by parsing
// the same bytes again at an offset, so shadings can name functions and mesh streams.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "reader/content/mesh_shading.h"
#include "reader/content/pattern.h"
#include "reader/content/shading.h"
#include "reader/content/testing/content_test_support.h"

namespace {

using namespace paxodor;

void exerciseShading(const Shading& shading) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double points[] = {0.0, 0.5, 1.0, -1e300, 1e300, nan};
  auto copy = shading.clone();
  Color c;
  for (double p : points) {
    switch (copy->shadingType()) {
      case 1:
        static_cast<FunctionShading*>(copy.get())->getColor(p, 1 - p, &c);
        break;
      case 2:
      case 3:
        static_cast<ParametricShading*>(copy.get())->getColor(p, &c);
        break;
      default:
        break;
    }
  }
  if (copy->shadingType() == 4 || copy->shadingType() == 5) {
    auto* mesh = static_cast<TriangleMeshShading*>(copy.get());
    double x[3], y[3];
    Color col[3];
    for (int i = 0; i < mesh->triangleCount() && i < 64; ++i)
      mesh->getTriangle(i, &x[0], &y[0], &col[0], &x[1], &y[1], &col[1], &x[2], &y[2], &col[2]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  testing::ObjectStore store;
  store.setFallback(text, 200);
  PdfObject object = store.parse(text);
  if (auto shading = Shading::parse(&object)) exerciseShading(*shading);
  if (auto pattern = Pattern::parse(&object)) {
    auto copy = pattern->clone();
    if (copy->patternType() == 2)
      exerciseShading(*static_cast<ShadingPattern*>(copy.get())->shading());
  }
  return 0;
}
