/*
 * Decodes the packed vertex and patch streams of mesh shadings (types 4 to 7) into vertex,
 * triangle and patch arrays held by the shading. Each parse first reads the bit widths and Decode
 * ranges into a MeshLayout. It then pulls fields through a ShadingBitReader with readPoint and
 * readColor, realigning to a byte after every vertex or patch. Reading stops quietly at the end of
 * the data or at a partial record, and with a reported syntax error at a bad flag or the memory
 * cap; records read before that are kept. Painting code takes triangles or patches and maps stored
 * colours through the shading's functions when there are any.
 */
#include "reader/content/mesh_shading.h"

#include <cmath>

#include "reader/report_error.h"

namespace paxodor {

namespace {

void syntaxError(const char* message) { reportError(kErrSyntaxError, -1, message); }

// Keeps the low n bits, n from 0 to 32; the 64-bit mask lets n = 32 keep every bit, where a 32-bit
// shift by 32 would be undefined.
uint32_t lowBits(uint32_t value, int n) {
  return static_cast<uint32_t>(value & ((uint64_t{1} << n) - 1));
}

// An integer entry within [low, high]; reports message otherwise.
bool readBitCount(PdfDict* dict, const char* key, int low, int high, const char* message,
                  int* out) {
  PdfObject entry;
  dict->lookup(key, &entry);
  // A non-integer entry and one out of range report the same message and leave *out unchanged.
  if (!entry.isInt() || entry.intValue() < low || entry.intValue() > high) {
    syntaxError(message);
    return false;
  }
  *out = entry.intValue();
  return true;
}

// BitsPerCoordinate, BitsPerComponent, BitsPerFlag or VerticesPerRow, and Decode.
bool readLayout(int type, PdfDict* dict, MeshLayout* layout) {
  if (!readBitCount(dict, "BitsPerCoordinate", 1, 32,
                    "Missing or invalid BitsPerCoordinate in shading dictionary",
                    &layout->bitsPerCoordinate) ||
      !readBitCount(dict, "BitsPerComponent", 1, 32,
                    "Missing or invalid BitsPerComponent in shading dictionary",
                    &layout->bitsPerComponent))
    return false;
  if (type == 5) {
    // Any integer row length passes here; lengths below 2, and rows longer than the data, end up
    // building no triangles in TriangleMeshShading::parse.
    if (!readBitCount(dict, "VerticesPerRow", INT32_MIN, INT32_MAX,
                      "Missing or invalid VerticesPerRow in shading dictionary",
                      &layout->flagOrRow))
      return false;
  } else if (!readBitCount(dict, "BitsPerFlag", 0, 32,
                           "Missing or invalid BitsPerFlag in shading dictionary",
                           &layout->flagOrRow)) {
    return false;
  }
  PdfObject decode;
  dict->lookup("Decode", &decode);
  // Six numbers are the minimum: the x range, the y range and one component range.
  if (!decode.isArray() || decode.array()->length() < 6) {
    syntaxError("Missing or invalid Decode array in shading dictionary");
    return false;
  }
  const PdfArray* a = decode.array();
  // A non-numeric element reads as 0 rather than refusing the shading.
  auto at = [a](int i) {
    PdfObject element;
    a->get(i, &element);
    return element.isNum() ? element.numValue() : 0.0;
  };
  // A raw coordinate v maps to min + v * (max - min) / (2^bits - 1); with 8 bits and Decode 0 255,
  // xMul is 1 and raw 37 gives 37.0.
  const double coordMax = std::ldexp(1.0, layout->bitsPerCoordinate) - 1;
  layout->xMin = at(0);
  layout->xMul = (at(1) - layout->xMin) / coordMax;
  layout->yMin = at(2);
  layout->yMul = (at(3) - layout->yMin) / coordMax;
  // Same scale for components; at 32 bits the divisor is 4294967295, computed in 64 bits so the
  // shift cannot overflow.
  const double compMax = static_cast<double>((int64_t{1} << layout->bitsPerComponent) - 1);
  layout->nComps = 0;
  // One component for each full pair after the coordinates, capped at kMaxColorComps: a 10-element
  // Decode has pairs at 4-5, 6-7 and 8-9, so nComps is 3, and a trailing odd element is ignored.
  for (int i = 0; i < kMaxColorComps && 5 + 2 * i < a->length(); ++i) {
    layout->cMin[i] = at(4 + 2 * i);
    layout->cMul[i] = (at(5 + 2 * i) - layout->cMin[i]) / compMax;
    layout->nComps = i + 1;
  }
  return true;
}

// On a short stream the outputs are left untouched and false tells the caller to end the mesh.
bool readPoint(ShadingBitReader& reader, const MeshLayout& layout, double* x, double* y) {
  uint32_t vx, vy;
  if (!reader.readBits(layout.bitsPerCoordinate, &vx) ||
      !reader.readBits(layout.bitsPerCoordinate, &vy))
    return false;
  *x = layout.xMin + layout.xMul * vx;
  *y = layout.yMin + layout.yMul * vy;
  return true;
}

// When the shading has functions, component 0 read here is later taken as the parametric t by
// vertexColor and cornerColor.
bool readColor(ShadingBitReader& reader, const MeshLayout& layout, Color* color) {
  for (int i = 0; i < layout.nComps; ++i) {
    uint32_t v;
    if (!reader.readBits(layout.bitsPerComponent, &v)) return false;
    color->c[i] = doubleToColorComp(layout.cMin[i] + layout.cMul[i] * v);
  }
  return true;
}

}  // namespace

// buffer_ holds the current byte and bitsLeft_ counts its low bits still unread; fields are taken
// most significant bit first. This fast path serves a field lying wholly in the current byte.
bool ShadingBitReader::readBits(int n, uint32_t* value) {
  if (bitsLeft_ >= n) {
    bitsLeft_ -= n;
    *value = lowBits(static_cast<uint32_t>(buffer_) >> bitsLeft_, n);
    return true;
  }
  // Otherwise the unread bits of the current byte become the high part of v, whole bytes are
  // appended, and a final partial byte leaves its unused low bits for the next call.
  uint32_t v = lowBits(static_cast<uint32_t>(buffer_), bitsLeft_);
  n -= bitsLeft_;
  bitsLeft_ = 0;
  while (n > 0) {
    const int byte = stream_->readChar();
    // At the end of data the partial value is discarded and the buffer emptied, so no stale bits
    // feed a later read.
    if (byte < 0) {
      buffer_ = 0;
      return false;
    }
    buffer_ = byte & 0xff;
    if (n >= 8) {
      v = (v << 8) | static_cast<uint32_t>(buffer_);
      n -= 8;
    } else {
      bitsLeft_ = 8 - n;
      // Example: with 5 bits pending and n = 12, 7 bits are still needed from the next byte 0x3c,
      // so bitsLeft_ becomes 1 and v gains 0x3c >> 1.
      v = static_cast<uint32_t>((uint64_t{v} << n) | (static_cast<uint32_t>(buffer_) >> bitsLeft_));
      n = 0;
    }
  }
  *value = v;
  return true;
}

// Vertex and triangle vectors are copied by value; the functions go through cloneFunctions.
TriangleMeshShading::TriangleMeshShading(const TriangleMeshShading& other)
    : Shading(other),
      vertices_(other.vertices_),
      triangles_(other.triangles_),
      funcs_(cloneFunctions(other.funcs_)) {}

std::unique_ptr<Shading> TriangleMeshShading::clone() const {
  return std::unique_ptr<Shading>(new TriangleMeshShading(*this));
}

std::unique_ptr<TriangleMeshShading> TriangleMeshShading::parse(int type, PdfDict* dict,
                                                                PdfStream* stream) {
  MeshLayout layout;
  // Layout errors are reported inside readLayout, before the shading is allocated.
  if (!readLayout(type, dict, &layout)) return nullptr;
  std::unique_ptr<TriangleMeshShading> shading(new TriangleMeshShading(type));
  // A function entry that fails to load refuses the whole shading, as does a failure of readCommon
  // at the end.
  if (!readFunctions(dict, false, &shading->funcs_)) return nullptr;

  auto& vertices = shading->vertices_;
  auto& triangles = shading->triangles_;
  // Bounds the vertex vector to kMaxMeshBytes of vertex data however long the stream is.
  constexpr int64_t kMaxVertices = kMaxMeshBytes / sizeof(MeshVertex);
  ShadingBitReader reader(stream);
  // For free-form meshes, state tracks the current strip: 0 and 1 wait for more vertices, 2 emits
  // a triangle from the last three, 3 means each later vertex extends the strip by its flag.
  int state = 0;
  for (;;) {
    uint32_t flag = 0;
    MeshVertex v;
    // Only type 4 carries a flag before each vertex; a record cut short anywhere ends the mesh
    // without keeping its vertex.
    if ((type == 4 && !reader.readBits(layout.flagOrRow, &flag)) ||
        !readPoint(reader, layout, &v.x, &v.y) || !readColor(reader, layout, &v.color))
      break;
    // The cap is checked after a whole vertex is read, so the vertex that would pass it is dropped
    // along with the error.
    if (static_cast<int64_t>(vertices.size()) >= kMaxVertices) {
      syntaxError("Too many vertices in mesh shading");
      break;
    }
    vertices.push_back(v);
    // Each vertex record starts on a byte boundary, so the pad bits after it are discarded.
    reader.flushBits();
    if (type != 4) continue;
    const int i = static_cast<int>(vertices.size()) - 1;
    // Flags of a strip's first three vertices are read but not consulted.
    if (state < 2) {
      ++state;
    } else if (state == 2) {
      triangles.push_back({i - 2, i - 1, i});
      state = 3;
    } else if (flag == 0) {
      // Flag 0 starts a new strip with this vertex as its first; two more are needed before a
      // triangle.
      state = 1;
    } else {
      // Any other flag shares an edge with the last triangle {a, b, c}: flag 1 gives {b, c, i},
      // and every other value, 2 included, gives {a, c, i}.
      const auto last = triangles.back();
      if (flag == 1) {
        triangles.push_back({last[1], last[2], i});
      } else {
        triangles.push_back({last[0], last[2], i});
      }
    }
  }
  reader.close();

  const int r = layout.flagOrRow;
  // A lattice needs two complete rows of at least two vertices; anything less paints
  // nothing and is kept as an empty mesh.
  if (type == 5 && r >= 2) {
    // Whole rows only; a trailing partial row is ignored.
    const int rows = static_cast<int>(vertices.size()) / r;
    if (rows >= 2) {
      triangles.reserve(static_cast<size_t>(2) * (rows - 1) * (r - 1));
      for (int i = 0; i + 1 < rows; ++i) {
        for (int j = 0; j + 1 < r; ++j) {
          // Each cell between rows i and i+1 gives two triangles; with r = 3 and two rows they are
          // {0,1,3}, {1,3,4}, {1,2,4} and {2,4,5}.
          triangles.push_back({i * r + j, i * r + j + 1, (i + 1) * r + j});
          triangles.push_back({i * r + j + 1, (i + 1) * r + j, (i + 1) * r + j + 1});
        }
      }
    }
  }
  // Entries common to all shadings are read last, and a failure there refuses the mesh already
  // built.
  if (!shading->readCommon(dict)) return nullptr;
  return shading;
}

// Without functions the stored components are the colour; otherwise component 0 is t and the
// functions produce the colour, with 0 as the second input.
void TriangleMeshShading::vertexColor(const MeshVertex& v, Color* color) const {
  if (funcs_.empty()) {
    *color = v.color;
    return;
  }
  const double in[2] = {colorCompToDouble(v.color.c[0]), 0};
  evaluateFunctions(funcs_, in, color);
}

bool TriangleMeshShading::getTriangle(int i, double* x0, double* y0, Color* color0, double* x1,
                                      double* y1, Color* color1, double* x2, double* y2,
                                      Color* color2) const {
  // Only i needs checking, since parse builds triangles solely from vertices already stored.
  if (i < 0 || i >= triangleCount()) return false;
  const auto& t = triangles_[i];
  double* xs[3] = {x0, x1, x2};
  double* ys[3] = {y0, y1, y2};
  Color* colors[3] = {color0, color1, color2};
  for (int k = 0; k < 3; ++k) {
    const MeshVertex& v = vertices_[t[k]];
    *xs[k] = v.x;
    *ys[k] = v.y;
    vertexColor(v, colors[k]);
  }
  return true;
}

PatchMeshShading::PatchMeshShading(const PatchMeshShading& other)
    : Shading(other), patches_(other.patches_), funcs_(cloneFunctions(other.funcs_)) {}

std::unique_ptr<Shading> PatchMeshShading::clone() const {
  return std::unique_ptr<Shading>(new PatchMeshShading(*this));
}

// Same mapping as vertexColor, applied to one of a patch's four corner colours.
void PatchMeshShading::cornerColor(const Color& in, Color* out) const {
  if (funcs_.empty()) {
    *out = in;
    return;
  }
  const double t[2] = {colorCompToDouble(in.c[0]), 0};
  evaluateFunctions(funcs_, t, out);
}

namespace {

// Boundary points in reading order after the shared edge, then the tensor interior.
constexpr int kBoundary[12][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3},
                                  {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}};
constexpr int kInterior[4][2] = {{1, 1}, {1, 2}, {2, 2}, {2, 1}};

// Of the previous patch, for flags 1 to 3: the points that become p(0,0)..p(0,3) and the
// corners whose colours become those of p(0,0) and p(0,3).
constexpr int kSharedPoints[3][4][2] = {{{0, 3}, {1, 3}, {2, 3}, {3, 3}},
                                        {{3, 3}, {3, 2}, {3, 1}, {3, 0}},
                                        {{3, 0}, {2, 0}, {1, 0}, {0, 0}}};
// For flag 2, for example, the previous p(3,3), p(3,2), p(3,1) and p(3,0) become p(0,0) to p(0,3),
// and its colours at p(3,3) and p(3,0) become those of p(0,0) and p(0,3).
constexpr int kSharedColors[3][2][2] = {{{0, 1}, {1, 1}}, {{1, 1}, {1, 0}}, {{1, 0}, {0, 0}}};

// Fills the four interior control points of a Coons patch from its twelve boundary points, one
// coordinate array per call. For a square whose points equal their indices, p(1,1) in x is (6 - 6
// + 12 - 3) / 9 = 1.
void coonsInterior(double p[4][4]) {
  constexpr double kNinth = 1.0 / 9;
  p[1][1] = (-4 * p[0][0] + 6 * (p[0][1] + p[1][0]) - 2 * (p[0][3] + p[3][0]) +
             3 * (p[3][1] + p[1][3]) - p[3][3]) *
            kNinth;
  p[1][2] = (-4 * p[0][3] + 6 * (p[0][2] + p[1][3]) - 2 * (p[0][0] + p[3][3]) +
             3 * (p[3][2] + p[1][0]) - p[3][0]) *
            kNinth;
  p[2][1] = (-4 * p[3][0] + 6 * (p[3][1] + p[2][0]) - 2 * (p[3][3] + p[0][0]) +
             3 * (p[0][1] + p[2][3]) - p[0][3]) *
            kNinth;
  p[2][2] = (-4 * p[3][3] + 6 * (p[3][2] + p[2][3]) - 2 * (p[3][0] + p[0][3]) +
             3 * (p[0][2] + p[2][0]) - p[0][0]) *
            kNinth;
}

}  // namespace

std::unique_ptr<PatchMeshShading> PatchMeshShading::parse(int type, PdfDict* dict,
                                                          PdfStream* stream) {
  MeshLayout layout;
  if (!readLayout(type, dict, &layout)) return nullptr;
  std::unique_ptr<PatchMeshShading> shading(new PatchMeshShading(type));
  if (!readFunctions(dict, false, &shading->funcs_)) return nullptr;

  auto& patches = shading->patches_;
  constexpr int64_t kMaxPatches = kMaxMeshBytes / sizeof(MeshPatch);
  ShadingBitReader reader(stream);
  for (;;) {
    uint32_t flag;
    // A flag cut short, or the data ending, ends the mesh.
    if (!reader.readBits(layout.flagOrRow, &flag)) break;
    // A flag that names no edge, or an edge of a patch that does not exist, ends the mesh.
    if (flag > 3 || (flag != 0 && patches.empty())) {
      syntaxError("Invalid edge flag in patch mesh shading");
      break;
    }
    MeshPatch p;
    // The index in kBoundary where reading starts: 0 for a fresh patch, 4 once the shared edge has
    // supplied p(0,0) to p(0,3).
    int first = 0;
    if (flag != 0) {
      const MeshPatch& prev = patches.back();
      for (int k = 0; k < 4; ++k) {
        const int* src = kSharedPoints[flag - 1][k];
        p.x[0][k] = prev.x[src[0]][src[1]];
        p.y[0][k] = prev.y[src[0]][src[1]];
      }
      // Shared-edge colours come from the previous patch's corners, so only the two far corners
      // are read below.
      p.color[0][0] = prev.color[kSharedColors[flag - 1][0][0]][kSharedColors[flag - 1][0][1]];
      p.color[0][1] = prev.color[kSharedColors[flag - 1][1][0]][kSharedColors[flag - 1][1][1]];
      first = 4;
    }
    bool ok = true;
    for (int k = first; k < 12 && ok; ++k)
      ok = readPoint(reader, layout, &p.x[kBoundary[k][0]][kBoundary[k][1]],
                     &p.y[kBoundary[k][0]][kBoundary[k][1]]);
    // Tensor-product patches carry four more points after the boundary; Coons patches get theirs
    // after the loop.
    for (int k = 0; type == 7 && k < 4 && ok; ++k)
      ok = readPoint(reader, layout, &p.x[kInterior[k][0]][kInterior[k][1]],
                     &p.y[kInterior[k][0]][kInterior[k][1]]);
    if (flag == 0)
      ok = ok && readColor(reader, layout, &p.color[0][0]) &&
           readColor(reader, layout, &p.color[0][1]);
    // The far corners come p(3,3) first, then p(3,0), following the boundary order.
    ok = ok && readColor(reader, layout, &p.color[1][1]) &&
         readColor(reader, layout, &p.color[1][0]);
    // Any short read drops the whole partial patch.
    if (!ok) break;
    if (static_cast<int64_t>(patches.size()) >= kMaxPatches) {
      syntaxError("Too many patches in mesh shading");
      break;
    }
    patches.push_back(p);
    reader.flushBits();
  }
  reader.close();

  // Interior points are derived only after all patches are read; edge sharing copies boundary
  // points alone, so deferring does not change any patch.
  if (type == 6) {
    for (MeshPatch& p : patches) {
      coonsInterior(p.x);
      coonsInterior(p.y);
    }
  }
  if (!shading->readCommon(dict)) return nullptr;
  return shading;
}

}  // namespace paxodor
