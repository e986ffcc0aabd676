// Mesh shadings painted by the interpreter, rasterised here, against mutool's rendering
// of the same page (testdata/make_mesh_pdfs.py writes the pages).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "reader/config/testing/config_test_support.h"
#include "reader/content/content_interpreter.h"
#include "reader/content/testing/content_test_support.h"
#include "reader/doc_catalog.h"
#include "reader/page_attrs.h"
#include "reader/testing/document_test_support.h"

namespace paxodor {
namespace {

constexpr int kPagePoints = 64;
constexpr int kScale = 2;  // pixels a point
constexpr int kSize = kPagePoints * kScale;

using Raster = std::vector<uint8_t>;  // kSize x kSize RGB, top row first

// Fills every path the interpreter paints with its flat colour: a pixel is painted when
// its centre lies inside (non-zero winding), as in a renderer without anti-aliasing.
class RasterDevice : public PageDevice {
 public:
  Raster pixels = Raster(static_cast<size_t>(kSize) * kSize * 3, 255);
  int fills = 0;

  void fillPath(GraphicsState* s) override {
    ++fills;
    RgbColor rgb;
    s->fillColorSpace->toRgb(s->fillColor, &rgb);
    const uint8_t color[3] = {byteOf(rgb.r), byteOf(rgb.g), byteOf(rgb.b)};
    const auto edges = deviceEdges(s);
    double y0 = kSize, y1 = 0, x0 = kSize, x1 = 0;
    for (const auto& [a, b] : edges) {
      x0 = std::min({x0, a[0], b[0]});
      x1 = std::max({x1, a[0], b[0]});
      y0 = std::min({y0, a[1], b[1]});
      y1 = std::max({y1, a[1], b[1]});
    }
    for (int py = std::max(0, static_cast<int>(y0)); py < std::min(kSize, static_cast<int>(y1) + 1);
         ++py) {
      for (int px = std::max(0, static_cast<int>(x0));
           px < std::min(kSize, static_cast<int>(x1) + 1); ++px) {
        if (winding(edges, px + 0.5, py + 0.5) == 0) continue;
        std::copy(color, color + 3, pixels.begin() + (static_cast<size_t>(py) * kSize + px) * 3);
      }
    }
  }

 private:
  using Point = std::array<double, 2>;

  static uint8_t byteOf(ColorComp c) {
    return static_cast<uint8_t>(std::clamp(colorCompToDouble(c), 0.0, 1.0) * 255 + 0.5);
  }

  // The path's segments in device space, curves flattened.
  static std::vector<std::pair<Point, Point>> deviceEdges(const GraphicsState* s) {
    const auto& m = s->ctm;
    const auto device = [&](double x, double y) {
      return Point{m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
    };
    std::vector<std::pair<Point, Point>> edges;
    for (int i = 0; i < s->path->n; ++i) {
      const GraphicsSubpath* sub = s->path->subpaths[i];
      if (sub->n == 0) continue;
      std::vector<Point> points{device(sub->x[0], sub->y[0])};
      for (int j = 1; j < sub->n; ++j) {
        if (sub->curve[j] && j + 2 < sub->n) {
          const Point p0 = points.back(), p1 = device(sub->x[j], sub->y[j]),
                      p2 = device(sub->x[j + 1], sub->y[j + 1]),
                      p3 = device(sub->x[j + 2], sub->y[j + 2]);
          for (int k = 1; k <= 16; ++k) {
            const double t = k / 16.0, u = 1 - t;
            Point q;
            for (int c = 0; c < 2; ++c)
              q[c] = u * u * u * p0[c] + 3 * u * u * t * p1[c] + 3 * u * t * t * p2[c] +
                     t * t * t * p3[c];
            points.push_back(q);
          }
          j += 2;
        } else {
          points.push_back(device(sub->x[j], sub->y[j]));
        }
      }
      for (size_t k = 0; k < points.size(); ++k)
        edges.emplace_back(points[k], points[(k + 1) % points.size()]);
    }
    return edges;
  }

  static int winding(const std::vector<std::pair<Point, Point>>& edges, double x, double y) {
    int w = 0;
    for (const auto& [a, b] : edges) {
      if ((a[1] <= y) == (b[1] <= y)) continue;
      const double cross = (b[0] - a[0]) * (y - a[1]) - (x - a[0]) * (b[1] - a[1]);
      if (b[1] > a[1] ? cross > 0 : cross < 0) w += b[1] > a[1] ? 1 : -1;
    }
    return w;
  }
};

std::string fixture(const std::string& name) {
  return std::string(PAXODOR_TEST_SRC_DIR) + "/testdata/" + name + ".pdf";
}

// The page run through the interpreter at kScale pixels a point, y down from the top.
Raster ours(const std::string& name, int* fills) {
  testing::CurrentConfig config;
  auto opened = testing::openBytes(testing::readFile(fixture(name)));
  EXPECT_TRUE(opened->doc->ok());
  if (!opened->doc->ok()) return {};
  Page* page = opened->doc->catalog()->page(1);
  const PageAttrs* attrs = page->attributes();
  auto state = std::make_unique<GraphicsState>();
  state->setCtm(kScale, 0, 0, -kScale, 0, kSize);
  RasterDevice device;
  ContentInterpreter interpreter(opened->doc.get(), page->xref(), &device, std::move(state),
                                 attrs->resources.isDict() ? attrs->resources.dict() : nullptr);
  interpreter.display(page->contents(), true);
  *fills = device.fills;
  // Kept beside mutool's rendering for a look when the two differ.
  std::ofstream out(std::string(PAXODOR_BINARY_DIR) + "/mesh_ours_" + name + ".ppm",
                    std::ios::binary);
  out << "P6\n" << kSize << " " << kSize << "\n255\n";
  out.write(reinterpret_cast<const char*>(device.pixels.data()),
            static_cast<std::streamsize>(device.pixels.size()));
  return device.pixels;
}

// mutool's rendering of the page without anti-aliasing; empty when it fails.
Raster theirs(const std::string& name) {
  const std::string ppm = std::string(PAXODOR_BINARY_DIR) + "/mesh_oracle_" + name + ".ppm";
  const std::string command = "mutool draw -q -A 0 -r " + std::to_string(72 * kScale) + " -o " +
                              ppm + " " + fixture(name) + " 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  in >> magic >> w >> h >> maxval;
  in.get();
  Raster pixels(static_cast<size_t>(kSize) * kSize * 3);
  in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  if (magic != "P6" || w != kSize || h != kSize || !in) return {};
  return pixels;
}

int channelDistance(const Raster& r, size_t a, size_t b) {
  int d = 0;
  for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(r[a * 3 + c] - r[b * 3 + c]));
  return d;
}

// A pixel next to an edge of a shape, or where overlapping shapes meet: which side its
// centre falls on is a matter of rounding, in either renderer. Inside a shape neighbours
// differ by a few levels at most.
bool nearEdge(const Raster& r, int x, int y) {
  const size_t at = static_cast<size_t>(y) * kSize + x;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = x + dx, ny = y + dy;
      if (nx < 0 || ny < 0 || nx >= kSize || ny >= kSize) continue;
      if (channelDistance(r, at, static_cast<size_t>(ny) * kSize + nx) > 12) return true;
    }
  }
  return false;
}

TEST(MeshShadingOracleTest, MeshesPaintAsMutoolRendersThem) {
  struct Case {
    const char* name;
    const char* reference;  // the page mutool renders for comparison
  } cases[] = {
      {"mesh_free_form", "mesh_free_form"},
      {"mesh_free_form_32bit", "mesh_free_form_32bit"},
      {"mesh_lattice_function", "mesh_lattice_function"},
      {"mesh_coons_shared_edges", "mesh_coons_shared_edges"},
      {"mesh_coons_32bit", "mesh_coons_32bit"},
      {"mesh_tensor_shared_edges", "mesh_tensor_shared_edges"},
      // The patch the stream ends in is dropped; mutool paints what it read of it, so the
      // page that holds only the first patch is the reference.
      {"mesh_coons_truncated", "mesh_coons_first_patch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fills = 0;
    const Raster mine = ours(c.name, &fills);
    const Raster reference = theirs(c.reference);
    ASSERT_EQ(reference.size(), static_cast<size_t>(kSize) * kSize * 3) << "mutool failed";
    ASSERT_EQ(mine.size(), reference.size());
    EXPECT_GT(fills, 0);
    int compared = 0, painted = 0, worst = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const size_t at = static_cast<size_t>(y) * kSize + x;
        const bool white =
            mine[at * 3] == 255 && mine[at * 3 + 1] == 255 && mine[at * 3 + 2] == 255;
        painted += white ? 0 : 1;
        if (nearEdge(mine, x, y) || nearEdge(reference, x, y)) continue;
        ++compared;
        for (int ch = 0; ch < 3; ++ch)
          worst = std::max(worst, std::abs(mine[at * 3 + ch] - reference[at * 3 + ch]));
      }
    }
    // Most of the page is away from edges; the shapes are split until neighbouring
    // colours differ by about 1/256, or six times at most.
    EXPECT_GT(compared, kSize * kSize / 2);
    EXPECT_GT(painted, kSize * kSize / 8);
    EXPECT_LE(worst, 12);
  }
}

}  // namespace
}  // namespace paxodor
