/*
 * Checks mesh shading parsing against expected vertices, triangles and patches from an included
 * expectations table. Hand-built streams cover the Coons interior, function colouring, refused
 * dictionaries, malformed records, the memory caps and the bit reader. Each case builds a stream
 * object from dictionary text and raw bytes in the test ObjectStore and parses it with
 * Shading::parse. The result is cast to the mesh class its ShadingType implies. Clones are checked
 * alongside the originals.
 */
#include "reader/content/mesh_shading.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "reader/content/testing/content_test_support.h"

namespace paxodor {
namespace {

using testing::ObjectStore;
using testing::Reports;
using testing::streamText;

// A decoded vertex as the table expects it: coordinates and the stored components before any
// function.
struct ExpectedVertex {
  double x, y;
  std::vector<ColorComp> color;
};
// One table row: dictionary entries, raw stream bytes, and the vertices and triangles parse should
// produce.
struct TriangleMeshCase {
  const char* name;
  const char* dict;
  std::string data;
  std::vector<ExpectedVertex> vertices;
  std::vector<std::array<int, 3>> triangles;
};
struct ExpectedPatch {
  // x of p(0,0), p(0,1) ... p(3,3), then y likewise.
  std::vector<double> points;
  // Colours of p(0,0), p(0,3), p(3,3), p(3,0).
  std::vector<std::vector<ColorComp>> colors;
};
// Patch rows list the expected patches in stream order.
struct PatchMeshCase {
  const char* name;
  const char* dict;
  std::string data;
  std::vector<ExpectedPatch> patches;
};
#include "reader/content/testdata/shading_expectations.inc"

// Parses text as one object in store and hands it to Shading::parse, which yields null for a
// refused shading.
std::unique_ptr<Shading> parseShading(ObjectStore& store, const std::string& text) {
  PdfObject o = store.parse(text);
  return Shading::parse(&o);
}

// Compares only as many components as expected lists, so trailing components of Color are not
// checked.
void expectColor(const Color& actual, const std::vector<ColorComp>& expected, const char* name) {
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(actual.c[i], expected[i]) << name << i;
}

TEST(MeshShadingTest, TriangleMeshesMatchIndependentDecoding) {
  for (const auto& c : kTriangleMeshCases) {
    ObjectStore store;
    auto s = parseShading(store, streamText(c.dict, c.data));
    ASSERT_NE(s, nullptr) << c.name;
    auto* mesh = static_cast<TriangleMeshShading*>(s.get());
    ASSERT_EQ(mesh->vertexCount(), static_cast<int>(c.vertices.size())) << c.name;
    for (int i = 0; i < mesh->vertexCount(); ++i) {
      EXPECT_DOUBLE_EQ(mesh->vertex(i).x, c.vertices[i].x) << c.name << i;
      EXPECT_DOUBLE_EQ(mesh->vertex(i).y, c.vertices[i].y) << c.name << i;
      // vertex() gives stored components, not function output.
      expectColor(mesh->vertex(i).color, c.vertices[i].color, c.name);
    }
    ASSERT_EQ(mesh->triangleCount(), static_cast<int>(c.triangles.size())) << c.name;
    for (int i = 0; i < mesh->triangleCount(); ++i)
      EXPECT_EQ(mesh->triangle(i), c.triangles[i]) << c.name << i;
    // The clone holds the same mesh.
    auto copy = s->clone();
    auto* cm = static_cast<TriangleMeshShading*>(copy.get());
    ASSERT_EQ(cm->triangleCount(), mesh->triangleCount());
    for (int i = 0; i < cm->triangleCount(); ++i) {
      double x[3], y[3];
      Color col[3];
      // Through the clone, each triangle's corners must be the table vertices its indices name, in
      // order.
      ASSERT_TRUE(
          cm->getTriangle(i, &x[0], &y[0], &col[0], &x[1], &y[1], &col[1], &x[2], &y[2], &col[2]));
      for (int k = 0; k < 3; ++k) {
        const auto& v = c.vertices[c.triangles[i][k]];
        EXPECT_DOUBLE_EQ(x[k], v.x);
        expectColor(col[k], v.color, c.name);
      }
    }
    double x, y;
    Color col;
    // One past the last triangle is refused.
    EXPECT_FALSE(cm->getTriangle(cm->triangleCount(), &x, &y, &col, &x, &y, &col, &x, &y, &col));
  }
}

TEST(MeshShadingTest, PatchMeshesMatchIndependentDecoding) {
  for (const auto& c : kPatchMeshCases) {
    ObjectStore store;
    auto s = parseShading(store, streamText(c.dict, c.data));
    ASSERT_NE(s, nullptr) << c.name;
    auto copy = s->clone();
    // The original and its clone must both hold every expected patch.
    for (const Shading* shading : {s.get(), copy.get()}) {
      auto* mesh = static_cast<const PatchMeshShading*>(shading);
      ASSERT_EQ(mesh->patchCount(), static_cast<int>(c.patches.size())) << c.name;
      for (int n = 0; n < mesh->patchCount(); ++n) {
        const MeshPatch& p = mesh->patch(n);
        const ExpectedPatch& e = c.patches[n];
        for (int i = 0; i < 4; ++i) {
          for (int j = 0; j < 4; ++j) {
            // A tolerance rather than exact equality, as Coons interior points come from sums
            // divided by nine.
            EXPECT_NEAR(p.x[i][j], e.points[i * 4 + j], 1e-9) << c.name << n << i << j;
            EXPECT_NEAR(p.y[i][j], e.points[16 + i * 4 + j], 1e-9) << c.name << n << i << j;
          }
        }
        // Corner order p(0,0), p(0,3), p(3,3), p(3,0) maps onto color[0][0], [0][1], [1][1],
        // [1][0].
        expectColor(p.color[0][0], e.colors[0], c.name);
        expectColor(p.color[0][1], e.colors[1], c.name);
        expectColor(p.color[1][1], e.colors[2], c.name);
        expectColor(p.color[1][0], e.colors[3], c.name);
      }
    }
  }
}

TEST(MeshShadingTest, CoonsInteriorOfASquareLiesOnItsThirds) {
  // Boundary of the square (0,0)-(3,3) in steps of 1, read as p(0,0) .. p(1,0).
  const int boundary[12][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3},
                               {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}};
  // The leading zero byte is the edge flag of a fresh patch; each boundary point then takes two
  // 8-bit coordinates equal to its indices, so x[i][j] = i and y[i][j] = j.
  std::string data(1, '\0');
  for (const auto& b : boundary) {
    data += static_cast<char>(b[0]);
    data += static_cast<char>(b[1]);
  }
  // Four grey corner colours, one byte each, since Decode has one component pair.
  data += std::string(4, '\x80');
  ObjectStore store;
  auto s = parseShading(store, streamText("/ShadingType 6 /ColorSpace /DeviceGray "
                                          "/BitsPerCoordinate 8 /BitsPerComponent 8 "
                                          "/BitsPerFlag 8 /Decode [0 255 0 255 0 1]",
                                          data));
  ASSERT_NE(s, nullptr);
  const MeshPatch& p = static_cast<PatchMeshShading*>(s.get())->patch(0);
  // The interior is computed, not read, and must continue the even grid: p(i,j) = (i, j).
  for (int i = 1; i < 3; ++i) {
    for (int j = 1; j < 3; ++j) {
      EXPECT_NEAR(p.x[i][j], i, 1e-12);
      EXPECT_NEAR(p.y[i][j], j, 1e-12);
    }
  }
}

TEST(MeshShadingTest, FunctionsColourTheParametricValue) {
  ObjectStore store;
  // Two vertices rows of two: t = 0, 1, 0.5, 1 (8-bit, Decode 0 to 1).
  const std::string data("\x00\x00\x00\xff\x00\xff\x00\xff\x80\xff\xff\xff", 12);
  auto s = parseShading(
      store,
      streamText("/ShadingType 5 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 "
                 "/BitsPerComponent 8 /VerticesPerRow 2 /Decode [0 1 0 1 0 1] "
                 "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0.25] /N 1 >>",
                 data));
  ASSERT_NE(s, nullptr);
  auto* mesh = static_cast<TriangleMeshShading*>(s.get());
  // Two rows of two vertices make one cell, hence two triangles; triangle 0 is {0, 1, 2}.
  ASSERT_EQ(mesh->triangleCount(), 2);
  double x[3], y[3];
  Color col[3];
  ASSERT_TRUE(
      mesh->getTriangle(0, &x[0], &y[0], &col[0], &x[1], &y[1], &col[1], &x[2], &y[2], &col[2]));
  // Vertex 1 has t = 1 and gets C1 = [1 0.5 0.25], with 1.0 expected as 65536.
  EXPECT_EQ(col[1].c[0], 65536);
  EXPECT_EQ(col[1].c[1], 32768);
  EXPECT_EQ(col[1].c[2], 16384);
  // Vertex 2 has t = 128/255, and with N 1 the function scales C1 linearly; a tolerance of 2
  // covers rounding.
  EXPECT_NEAR(col[2].c[0], 128.0 / 255 * 65536, 2);
  EXPECT_NEAR(col[2].c[1], 64.0 / 255 * 65536, 2);
}

TEST(MeshShadingTest, RefusedAndDegenerateMeshes) {
  ObjectStore store;
  // Ten Decode numbers give three colour components to match DeviceRGB.
  const std::string common = "/ColorSpace /DeviceRGB /Decode [0 1 0 1 0 1 0 1 0 1] ";
  struct Case {
    std::string dict;
    const char* message;
  } refused[] = {
      {"/ShadingType 4 " + common + "/BitsPerComponent 8 /BitsPerFlag 8",
       "Missing or invalid BitsPerCoordinate in shading dictionary"},
      {"/ShadingType 4 " + common + "/BitsPerCoordinate 40 /BitsPerComponent 8 /BitsPerFlag 8",
       "Missing or invalid BitsPerCoordinate in shading dictionary"},
      {"/ShadingType 6 " + common + "/BitsPerCoordinate 8 /BitsPerFlag 8",
       "Missing or invalid BitsPerComponent in shading dictionary"},
      {"/ShadingType 6 " + common + "/BitsPerCoordinate 8 /BitsPerComponent 0 /BitsPerFlag 8",
       "Missing or invalid BitsPerComponent in shading dictionary"},
      {"/ShadingType 7 " + common + "/BitsPerCoordinate 8 /BitsPerComponent 8",
       "Missing or invalid BitsPerFlag in shading dictionary"},
      {"/ShadingType 5 " + common + "/BitsPerCoordinate 8 /BitsPerComponent 8",
       "Missing or invalid VerticesPerRow in shading dictionary"},
      {"/ShadingType 4 /ColorSpace /DeviceRGB /Decode [0 1 0 1 0] /BitsPerCoordinate 8 "
       "/BitsPerComponent 8 /BitsPerFlag 8",
       "Missing or invalid Decode array in shading dictionary"},
      {"/ShadingType 4 /ColorSpace /Nope " + std::string("/Decode [0 1 0 1 0 1] ") +
           "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8",
       "Bad color space in shading dictionary"},
  };
  // Each refused dictionary must yield null and report its message.
  for (const auto& c : refused) {
    Reports reports;
    EXPECT_EQ(parseShading(store, streamText(c.dict, "\x01\x02\x03\x04")), nullptr) << c.dict;
    EXPECT_TRUE(reports.has(c.message)) << c.dict;
  }
  // Lattices too narrow or too short paint nothing; an empty stream is an empty mesh.
  for (const char* rows :
       {"/VerticesPerRow 1", "/VerticesPerRow 0", "/VerticesPerRow -3", "/VerticesPerRow 9"}) {
    // 40 bytes of 0x10 at five bytes a vertex (two coordinates, three components) give 8 vertices.
    // Row lengths 1, 0 and -3 are too narrow, and 9 leaves no complete row, so no triangle is
    // built.
    auto s = parseShading(store, streamText("/ShadingType 5 " + common +
                                                "/BitsPerCoordinate 8 /BitsPerComponent 8 " + rows,
                                            std::string(40, '\x10')));
    ASSERT_NE(s, nullptr) << rows;
    EXPECT_EQ(static_cast<TriangleMeshShading*>(s.get())->vertexCount(), 8);
    EXPECT_EQ(static_cast<TriangleMeshShading*>(s.get())->triangleCount(), 0) << rows;
  }
  // A patch flag naming no edge, or an edge before any patch, ends the mesh.
  const std::string patch = std::string(1, '\0') + std::string(24 + 12, '\x10');
  const std::string patchDict =
      "/ShadingType 6 " + common + "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8";
  // Two good patches give 2; flag 4 after one patch stops at 1; flag 1 before any patch stops at
  // 0; flag 255 stops at 1; an empty stream gives no patches.
  for (const auto& [data, count] :
       std::vector<std::pair<std::string, int>>{{patch + patch, 2},
                                                {patch + "\x04" + patch.substr(1), 1},
                                                {"\x01" + patch.substr(1) + patch, 0},
                                                {patch + "\xff" + patch, 1},
                                                {std::string(), 0}}) {
    auto s = parseShading(store, streamText(patchDict, data));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(static_cast<PatchMeshShading*>(s.get())->patchCount(), count) << data.size();
  }
}

TEST(MeshShadingTest, HostileInputIsBounded) {
  ObjectStore store;
  // One byte a vertex (or five a patch): more than the memory bound allows.
  const int64_t maxVertices = kMaxMeshBytes / sizeof(MeshVertex);
  const int64_t maxPatches = kMaxMeshBytes / sizeof(MeshPatch);
  {
    Reports reports;
    // Flag, x, y and one grey component at 1 bit each fill 4 bits, padded to a byte, so each zero
    // byte is one vertex.
    auto s = parseShading(store, streamText("/ShadingType 4 /ColorSpace /DeviceGray "
                                            "/BitsPerCoordinate 1 /BitsPerComponent 1 "
                                            "/BitsPerFlag 1 /Decode [0 1 0 1 0 1]",
                                            std::string(maxVertices + 1000, '\0')));
    ASSERT_NE(s, nullptr);
    // Exactly the cap is kept; the rest of the stream is left unread once the error is reported.
    EXPECT_EQ(static_cast<TriangleMeshShading*>(s.get())->vertexCount(), maxVertices);
    EXPECT_TRUE(reports.has("Too many vertices in mesh shading"));
  }
  {
    Reports reports;
    // 8 flag bits, 24 point bits and 4 colour bits make 36 bits, padded to 5 bytes a patch.
    auto s = parseShading(store, streamText("/ShadingType 6 /ColorSpace /DeviceGray "
                                            "/BitsPerCoordinate 1 /BitsPerComponent 1 "
                                            "/BitsPerFlag 8 /Decode [0 1 0 1 0 1]",
                                            std::string((maxPatches + 10) * 5, '\0')));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(static_cast<PatchMeshShading*>(s.get())->patchCount(), maxPatches);
    EXPECT_TRUE(reports.has("Too many patches in mesh shading"));
  }
  // Functions and colour spaces nested deeper than allowed refuse the shading.
  std::string deep = "<< /FunctionType 2 /Domain [0 1] /C1 [1] /N 1 >>";
  // Wraps the base function kMaxDepth + 2 times in stitching functions, so the nesting goes past
  // PdfFunction::kMaxDepth.
  for (int i = 0; i <= PdfFunction::kMaxDepth + 1; ++i)
    deep = "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [" + deep + "] >>";
  EXPECT_EQ(parseShading(store,
                         "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] "
                         "/Function " +
                             deep + " >>"),
            nullptr);
  // Object 9 is an Indexed space whose base is object 9 itself; the test expects the shading
  // refused with a colour space error.
  store.define(9, "[/Indexed 9 0 R 1 <00ff>]");
  Reports reports;
  EXPECT_EQ(parseShading(store, streamText("/ShadingType 5 /ColorSpace 9 0 R /BitsPerCoordinate 8 "
                                           "/BitsPerComponent 8 /VerticesPerRow 2 "
                                           "/Decode [0 1 0 1 0 1]",
                                           std::string(12, '\x01'))),
            nullptr);
  EXPECT_TRUE(reports.has("Bad color space in shading dictionary"));
}

TEST(MeshShadingTest, BitReaderReadsAcrossBytes) {
  ObjectStore store;
  PdfObject o = store.parse(streamText("", std::string("\xa5\x3c\xff\x00\x81", 5)));
  ShadingBitReader reader(o.stream());
  uint32_t v = 0;
  // A zero-width read succeeds and consumes nothing.
  ASSERT_TRUE(reader.readBits(0, &v));
  EXPECT_EQ(v, 0u);
  // The top three bits of 0xa5, 101, are 5.
  ASSERT_TRUE(reader.readBits(3, &v));
  EXPECT_EQ(v, 0x5u);
  // The remaining five bits of 0xa5, 00101, and the top seven of 0x3c, 0011110, join to 0x29e.
  ASSERT_TRUE(reader.readBits(12, &v));
  EXPECT_EQ(v, 0x29eu);
  // The last bit of 0x3c is dropped, so the next read starts at 0xff.
  reader.flushBits();
  ASSERT_TRUE(reader.readBits(16, &v));
  EXPECT_EQ(v, 0xff00u);
  // Past the end the read fails, however many bits were there.
  EXPECT_FALSE(reader.readBits(32, &v));
  EXPECT_FALSE(reader.readBits(1, &v));
}

}  // namespace
}  // namespace paxodor
