#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "reader/content/content_interpreter.h"
#include "reader/content/testing/interpreter_test_support.h"

namespace paxodor {
namespace {

using testing::PageRun;
using testing::RecordingDevice;
using testing::streamText;

// Also records the calls that only pattern and shading fills make.
class FillDevice : public RecordingDevice {
 public:
  bool nonText = true;
  bool wantsNonText() override { return nonText; }
  void clipToStrokedPath(GraphicsState* s) override {
    calls.push_back("strokeclip " + testing::deviceBox(s));
  }
  void setStencilSoftMask(GraphicsState*, const PdfObject*, PdfStream*, int width, int height, bool,
                          bool) override {
    calls.push_back("stencil " + size(width, height));
  }
  void setShadingInProgress(int flag) override { calls.push_back("shading " + nums({1.0 * flag})); }

  int count(const std::string& prefix) const {
    return static_cast<int>(std::count_if(
        calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
  }
};

struct FillPage {
  PageRun page;
  FillDevice device;

  explicit FillPage(const std::string& resources) : page(resources) {
    page.interpreter = std::make_unique<ContentInterpreter>(
        nullptr, &page.store, &device, std::make_unique<GraphicsState>(),
        page.resources.isDict() ? page.resources.dict() : nullptr);
  }
  void run(const std::string& content) { page.run(content); }
  std::string joined() const { return device.joined(); }
};

const char* const kResources =
    "<< /Pattern << /P 10 0 R /Neg 11 0 R /Un 12 0 R /Tiny 13 0 R /Self 14 0 R /Flat 15 0 R "
    "/S 20 0 R /Bg 21 0 R /Zero 16 0 R /SFlat 22 0 R >> "
    "/Shading << /Ax 30 0 R /AxBg 31 0 R /Fn 32 0 R /Rad 33 0 R /Tri 34 0 R /Mesh 35 0 R "
    "/Lat 36 0 R /Dot 37 0 R /Point 38 0 R /Steep 39 0 R /Many 41 0 R /Apart 42 0 R "
    "/ApartExt 43 0 R /Cone 44 0 R >> "
    "/XObject << /Mask 40 0 R >> /Font << /F1 << /Subtype /Type1 /BaseFont /Helvetica >> >> "
    "/ColorSpace << /UnRgb [/Pattern /DeviceRGB] >> >>";

std::string tiling(const std::string& entries, const std::string& content) {
  const bool resources = entries.find("/Resources") != std::string::npos;
  return streamText("/PatternType 1 /PaintType 1 /TilingType 1 " + entries +
                        (resources ? "" : " /Resources << >>"),
                    content);
}

// A patch mesh of n patches in a row, flag 0 each, corners in grey 0 and 1 alternating.
std::string patchRow(int n) {
  std::string data;
  for (int k = 0; k < n; ++k) {
    data += '\0';
    const int pts[12][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3},
                            {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}};
    for (const auto& p : pts) {
      data += static_cast<char>(p[0] + 2 * (k % 100));
      data += static_cast<char>(p[1]);
    }
    data += std::string("\x00\xff\x00\xff", 4);
  }
  return data;
}

void defineObjects(PageRun& page) {
  auto& store = page.store;
  store.define(10, tiling("/BBox [0 0 10 10] /XStep 10 /YStep 10", "0 0 5 5 re f"));
  store.define(11, tiling("/BBox [0 0 10 10] /XStep -10 /YStep 10", "0 0 5 5 re f"));
  store.define(12, streamText("/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] "
                              "/XStep 10 /YStep 10",
                              "0 0 5 5 re f"));
  store.define(13, tiling("/BBox [0 0 1 1] /XStep 0.0001 /YStep 0.0001", "0 0 1 1 re f"));
  store.define(14, tiling("/BBox [0 0 10 10] /XStep 1 /YStep 1 /Resources << /Pattern "
                          "<< /P 14 0 R >> >>",
                          "/Pattern cs /P scn 0 0 10 10 re f"));
  store.define(
      15, tiling("/BBox [0 0 10 10] /XStep 10 /YStep 10 /Matrix [1 0 0 0 0 0]", "0 0 5 5 re f"));
  store.define(16, tiling("/BBox [0 0 10 10] /XStep 0 /YStep 10", "0 0 5 5 re f"));
  store.define(20, "<< /PatternType 2 /Matrix [2 0 0 2 0 0] /Shading 30 0 R >>");
  store.define(21, "<< /PatternType 2 /Shading 31 0 R >>");
  store.define(22, "<< /PatternType 2 /Matrix [1 0 0 0 0 0] /Shading 30 0 R >>");
  const std::string ramp = "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
  const std::string flat = "/Function << /FunctionType 2 /Domain [0 1] /C0 [0.5] /C1 [0.5] /N 1 >>";
  store.define(30, "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 10 0] " + flat + " >>");
  store.define(31,
               "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 10 0] /Background "
               "[0.25] /BBox [0 0 8 8] " +
                   flat + " >>");
  store.define(32,
               "<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 1 0 1] /Function "
               "<< /FunctionType 2 /Domain [0 1] /C0 [0.5] /C1 [0.5] /N 1 >> >>");
  store.define(33,
               "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [5 5 0 5 5 10] "
               "/Extend [true true] " +
                   flat + " >>");
  // One triangle with grey 0, 200/65536 and 400/65536 at its corners.
  store.define(34, streamText("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
                              "/BitsPerComponent 16 /BitsPerFlag 8 /Decode [0 255 0 255 0 1]",
                              std::string("\x00\x00\x00\x00\x00"
                                          "\x00\x0a\x00\x00\xc8"
                                          "\x00\x00\x0a\x01\x90",
                                          15)));
  store.define(35, streamText("/ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
                              "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 255 0 1]",
                              patchRow(100)));
  // A lattice of two rows of two, black to white: split to the depth limit.
  store.define(36, streamText("/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
                              "/BitsPerComponent 8 /VerticesPerRow 2 /Decode [0 255 0 255 0 1]",
                              std::string("\x00\x00\x00\x0a\x00\xff\x00\x0a\x00\x0a\x0a\xff", 12)));
  // Degenerate: a radial shading of zero radii at one point, an axial one of one point.
  store.define(37,
               "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [5 5 0 5 5 0] "
               "/Extend [true true] " +
                   ramp + " >>");
  store.define(38,
               "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [3 3 3 3] /Extend [true "
               "true] " +
                   ramp + " >>");
  store.define(39, "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 10 0] " + ramp + " >>");
  // 1200 vertices in rows of two, black and white by turns: far beyond the shape budget.
  std::string many;
  for (int row = 0; row < 600; ++row) {
    many += std::string{'\x00', static_cast<char>(row % 256), static_cast<char>(row % 2 ? 255 : 0)};
    many += std::string{'\x0a', static_cast<char>(row % 256), static_cast<char>(row % 2 ? 0 : 255)};
  }
  store.define(41, streamText("/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
                              "/BitsPerComponent 8 /VerticesPerRow 2 /Decode [0 255 0 255 0 1]",
                              many));
  store.define(40, streamText("/Subtype /Image /ImageMask true /Width 4 /Height 2", "data"));
  // Radial shadings whose circles lie apart: of one radius, without and with Extend,
  // and growing from radius 1 to 2.
  store.define(42,
               "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [2 5 1 8 5 1] " + ramp + " >>");
  store.define(43,
               "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [2 5 1 8 5 1] "
               "/Extend [true true] " +
                   ramp + " >>");
  store.define(44,
               "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [3 5 1 8 5 2] "
               "/Extend [true true] " +
                   ramp + " >>");
}

std::unique_ptr<FillPage> runPage(const std::string& content, bool nonText = true) {
  auto page = std::make_unique<FillPage>(kResources);
  defineObjects(page->page);
  page->device.nonText = nonText;
  page->run(content);
  return page;
}

// Only the matrices of the calls, in order.
std::vector<std::string> matrices(const FillDevice& d) {
  std::vector<std::string> out;
  for (const auto& c : d.calls)
    if (c.rfind("matrix ", 0) == 0) out.push_back(c.substr(7));
  return out;
}

TEST(ContentPatternFillTest, TilesCoverTheClipRowByRow) {
  // A negative step tiles with its absolute value.
  for (const char* name : {"P", "Neg"}) {
    auto page = runPage(std::string("0 0 25 5 re W n /Pattern cs /") + name + " scn 0 0 25 5 re f");
    const std::vector<std::string> expected = {"1 0 0 1 -10 -10", "1 0 0 1 0 -10", "1 0 0 1 10 -10",
                                               "1 0 0 1 20 -10",  "1 0 0 1 -10 0", "1 0 0 1 0 0",
                                               "1 0 0 1 10 0",    "1 0 0 1 20 0"};
    EXPECT_EQ(matrices(page->device), expected) << name;
    EXPECT_EQ(page->device.count("fill "), 8);
    EXPECT_TRUE(page->page.reports.formats.empty()) << page->page.reports.formats[0];
  }
  // The state around a tile: colour spaces reset to grey, no line width, the path as clip.
  auto page = runPage("0 0 10 10 re W n /Pattern cs /P scn 0 0 5 5 re f 2 w");
  const std::string& calls = page->joined();
  EXPECT_EQ(
      calls.substr(0, calls.find("; push; matrix")),
      "clip 0.00 0.00 10.00 10.00; fillcs 10; fillcolor 0; push; fillcs 0; strokecs 0; width 0; "
      "clip 0.00 0.00 5.00 5.00");
  EXPECT_EQ(calls.substr(calls.size() - 17), "pop; pop; width 2");
}

TEST(ContentPatternFillTest, UncolouredPatternsPaintInTheFillColour) {
  // Stroking with it too: the stroke colour becomes the fill colour.
  auto page =
      runPage("0 0 10 10 re W n /UnRgb cs /UnRgb CS 1 0 0 /Un scn 0 1 0 /Un SCN 0 0 5 5 re S");
  const std::string calls = page->joined();
  EXPECT_NE(calls.find("push; fillcs 2; strokecs 2; fillcolor 65536 0 0; strokecolor 65536 0 0; "
                       "strokeclip"),
            std::string::npos)
      << calls;
  EXPECT_EQ(page->device.count("matrix 1 0 0 1 0 0"), 1) << calls;
}

TEST(ContentPatternFillTest, ShadingPatternsInFillsStrokesAndMasks) {
  // The pattern matrix becomes the CTM; the background fills the clip box first.
  auto fill = runPage("0 0 10 10 re W n /Pattern cs /S scn 0 0 4 4 re f");
  EXPECT_NE(fill->joined().find("push; clip 0.00 0.00 4.00 4.00; matrix 2 0 0 2 0 0; fillcs 0; "
                                "shading 1; fillcolor 32768; fill"),
            std::string::npos)
      << fill->joined();
  auto bg = runPage("/Pattern cs /Bg scn 0 0 4 4 re f");
  EXPECT_NE(bg->joined().find("clip 0.00 0.00 8.00 8.00; fillcs 0; fillcolor 16384; "
                              "fill 0.00 0.00 4.00 4.00; shading 1"),
            std::string::npos)
      << bg->joined();
  auto stroke = runPage("/Pattern CS /S SCN 0 0 4 4 re S");
  EXPECT_NE(stroke->joined().find("push; strokeclip 0.00 0.00 4.00 4.00; matrix 2 0 0 2 0 0"),
            std::string::npos)
      << stroke->joined();
  // An image mask becomes a soft mask over the unit square, filled with the pattern.
  auto mask = runPage("/Pattern cs /S scn 4 0 0 2 1 1 cm /Mask Do");
  EXPECT_NE(mask->joined().find("push; stencil 4x2; push; eoclip 1.00 1.00 5.00 3.00"),
            std::string::npos)
      << mask->joined();
  // Nothing when the device takes no graphics; the path is still cleared.
  auto none = runPage("/Pattern cs /S scn 0 0 4 4 re f /Pattern cs /P scn 0 0 4 4 re f", false);
  EXPECT_EQ(none->device.count("push"), 0);
  EXPECT_FALSE(none->page.state()->hasCurrentPoint());
}

TEST(ContentPatternFillTest, ShOperatorPaintsWithoutBackgroundOrMatrix) {
  auto page = runPage("/AxBg sh /Nope sh");
  EXPECT_EQ(page->joined().substr(0, 55),
            "push; clip 0.00 0.00 8.00 8.00; fillcs 0; shading 1; fi");
  EXPECT_EQ(page->device.count("fillcolor 16384"), 0);
  EXPECT_EQ(page->device.count("matrix"), 0);
  EXPECT_TRUE(page->page.reports.has("Unknown shading '{0:s}'"));
}

TEST(ContentPatternFillTest, HostileTilingIsBounded) {
  // A tiny step over a large area, a pattern drawing itself in its cell, a zero step and
  // a singular matrix.
  auto tiny = runPage("0 0 1000 1000 re W n /Pattern cs /Tiny scn 0 0 1000 1000 re f");
  EXPECT_EQ(tiny->device.count("fill "), 0);
  EXPECT_TRUE(tiny->page.reports.has("Too many tiles in pattern"));
  auto self = runPage("0 0 20 20 re W n /Pattern cs /Self scn 0 0 20 20 re f");
  EXPECT_TRUE(self->page.reports.has("Too many forms on the page"));
  EXPECT_EQ(self->device.count("push"), self->device.count("pop"));
  for (const char* name : {"Zero", "Flat", "SFlat"}) {
    auto page = runPage(std::string("/Pattern cs /") + name + " scn 0 0 20 20 re f");
    EXPECT_EQ(page->device.count("fill "), 0) << name;
    EXPECT_EQ(page->device.count("push"), page->device.count("pop")) << name;
  }
}

TEST(ContentShadingFillTest, SubdivisionCountsAndLimits) {
  struct Case {
    const char* content;
    int fills;
  };
  const Case cases[] = {
      // A constant function shading is still split once.
      {"/Fn sh", 4},
      // A constant axial shading: strips of at most 64 of the 256 steps.
      {"0 0 10 10 re W n /Ax sh", 4},
      // Concentric constant rings 0-128, 128-192, ... 255-256, then the inner disc and
      // the outside.
      {"0 0 10 10 re W n /Rad sh", 9 + 2},
      // Neighbouring colours within 1/256: the triangle whole, in the first colour.
      {"/Tri sh", 1},
      // Black to white over two triangles: split to depth 6.
      {"/Lat sh", 2 * 4096},
      // 100 patches start at depth 2.
      {"/Mesh sh", 100 * 256},
      // Degenerate shapes still end.
      {"0 0 10 10 re W n /Dot sh", -1},
      {"0 0 10 10 re W n /Point sh", -1},
  };
  for (const Case& c : cases) {
    auto page = runPage(c.content);
    if (c.fills >= 0) {
      EXPECT_EQ(page->device.count("fill "), c.fills) << c.content;
    }
    EXPECT_LE(page->device.count("fill "), 100 * 4096) << c.content;
  }
  auto tri = runPage("/Tri sh");
  EXPECT_EQ(tri->device.count("fillcolor 0"), 1);
}

TEST(ContentPatternFillTest, TextFilledWithAPattern) {
  // The text code has clipped to the text; the fill adds no clip of its own.
  auto page = runPage("BT /F1 10 Tf /Pattern cs /S scn 5 5 Td (Hi) Tj ET");
  const std::string calls = page->joined();
  EXPECT_NE(calls.find("push; push; matrix 2 0 0 2 0 0; fillcs 0; shading 1; fillcolor"),
            std::string::npos)
      << calls;
  EXPECT_EQ(page->device.count("clip"), 0) << calls;
}

TEST(ContentShadingFillTest, AMeshOfManyTrianglesIsBounded) {
  auto page = runPage("/Many sh");
  EXPECT_EQ(page->device.count("fill "), 1 << 18);
  EXPECT_TRUE(page->page.reports.has("Too many shapes in shading"));
}

TEST(ContentShadingFillTest, AxialStripsFollowTheRamp) {
  // Without Extend nothing is painted beyond the axis; the strips are averages of their
  // ends and grow darker to lighter along x.
  auto page = runPage("-10 0 30 10 re W n /Steep sh");
  std::vector<double> lefts;
  ColorComp last = -1;
  for (const auto& c : page->device.calls) {
    if (c.rfind("fill ", 0) == 0) lefts.push_back(std::stod(c.substr(5)));
    if (c.rfind("fillcolor ", 0) == 0) {
      const ColorComp v = std::stoi(c.substr(10));
      EXPECT_GT(v, last);
      last = v;
    }
  }
  ASSERT_GT(lefts.size(), 4u);
  EXPECT_GE(*std::min_element(lefts.begin(), lefts.end()), 0);
  EXPECT_EQ(page->device.count("fill 0.00 0.00"), 1);
}

TEST(ContentShadingFillTest, RadialShadingsOfCirclesApart) {
  // The area the circles sweep between them, darker to lighter along x; with Extend, on
  // past the clip's sides (but no higher than the circles reach when their radius stays).
  struct Case {
    const char* name;
    double x0, y0, x1, y1;  // the union of what is filled, NaN where it only has to
                            // reach past the clip
  };
  const double kPast = NAN;
  for (const Case& c : {Case{"Apart", 1, 4, 9, 6}, Case{"ApartExt", kPast, 4, kPast, 6},
                        Case{"Cone", kPast, kPast, kPast, kPast}}) {
    auto page = runPage(std::string("0 0 20 10 re W n /") + c.name + " sh");
    double box[4] = {1e9, 1e9, -1e9, -1e9};
    ColorComp last = -1;
    int fills = 0;
    for (const auto& call : page->device.calls) {
      if (call.rfind("fill ", 0) == 0) {
        double b[4];
        ASSERT_EQ(std::sscanf(call.c_str() + 5, "%lf %lf %lf %lf", &b[0], &b[1], &b[2], &b[3]), 4);
        for (int i = 0; i < 2; ++i) box[i] = std::min(box[i], b[i]);
        for (int i = 2; i < 4; ++i) box[i] = std::max(box[i], b[i]);
        ++fills;
      } else if (call.rfind("fillcolor ", 0) == 0) {
        const ColorComp v = std::stoi(call.substr(10));
        EXPECT_GE(v, last) << c.name;
        last = v;
      }
    }
    EXPECT_GT(fills, 2) << c.name;
    const double expected[4] = {c.x0, c.y0, c.x1, c.y1};
    const double clip[4] = {0, 0, 20, 10};
    for (int i = 0; i < 4; ++i) {
      if (!std::isnan(expected[i]))
        EXPECT_NEAR(box[i], expected[i], 0.05) << c.name << " " << i;
      else if (i < 2)
        EXPECT_LE(box[i], clip[i]) << c.name << " " << i;
      else
        EXPECT_GE(box[i], clip[i]) << c.name << " " << i;
    }
  }
}

}  // namespace
}  // namespace paxodor
