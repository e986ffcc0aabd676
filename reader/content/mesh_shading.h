// Mesh shadings read from their streams: Gouraud-shaded triangle meshes (free-form and
// lattice) and Coons / tensor-product patch meshes. The whole mesh is read when the
// shading is parsed; nothing of the stream is kept.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "reader/content/shading.h"
#include "reader/pdf_stream.h"

namespace paxodor {

// Packed big-endian bit fields of a mesh stream.
class ShadingBitReader {
 public:
  explicit ShadingBitReader(PdfStream* stream) : stream_(stream) { stream_->rewind(); }
  // n is 0 to 32; false at the end of the data.
  bool readBits(int n, uint32_t* value);
  // The next read starts on a new byte.
  void flushBits() {
    buffer_ = 0;
    bitsLeft_ = 0;
  }
  void close() { stream_->close(); }

 private:
  PdfStream* stream_;
  int buffer_ = 0;
  int bitsLeft_ = 0;
};

struct MeshVertex {
  double x = 0;
  double y = 0;
  // The decoded components, or the parametric value t in component 0 with functions.
  Color color;
};

struct MeshPatch {
  // Control points p(i, j); p(0,0), p(0,3), p(3,3) and p(3,0) are the corners.
  double x[4][4] = {};
  double y[4][4] = {};
  // color[0][0] at p(0,0), [0][1] at p(0,3), [1][1] at p(3,3), [1][0] at p(3,0).
  Color color[2][2];
};

// Bits and Decode ranges of a mesh stream, shared by both mesh families.
struct MeshLayout {
  int bitsPerCoordinate = 0;
  int bitsPerComponent = 0;
  // BitsPerFlag, or VerticesPerRow for a lattice.
  int flagOrRow = 0;
  double xMin = 0, xMul = 0, yMin = 0, yMul = 0;
  int nComps = 0;
  std::array<double, kMaxColorComps> cMin{};
  std::array<double, kMaxColorComps> cMul{};
};

// A mesh holds at most this much memory however long its (decoded) stream runs; the rest
// of the stream is not read.
constexpr int64_t kMaxMeshBytes = int64_t{64} << 20;

class TriangleMeshShading : public Shading {
 public:
  // type is 4 (free-form) or 5 (lattice).
  static std::unique_ptr<TriangleMeshShading> parse(int type, PdfDict* dict, PdfStream* stream);
  std::unique_ptr<Shading> clone() const override;

  int vertexCount() const { return static_cast<int>(vertices_.size()); }
  int triangleCount() const { return static_cast<int>(triangles_.size()); }
  const MeshVertex& vertex(int i) const { return vertices_[i]; }
  const std::array<int, 3>& triangle(int i) const { return triangles_[i]; }
  int functionCount() const { return static_cast<int>(funcs_.size()); }

  // The three vertices of triangle i with their colours ready for painting; false when
  // there is no triangle i.
  bool getTriangle(int i, double* x0, double* y0, Color* color0, double* x1, double* y1,
                   Color* color1, double* x2, double* y2, Color* color2) const;

 private:
  explicit TriangleMeshShading(int type) : Shading(type) {}
  TriangleMeshShading(const TriangleMeshShading& other);
  void vertexColor(const MeshVertex& v, Color* color) const;

  std::vector<MeshVertex> vertices_;
  std::vector<std::array<int, 3>> triangles_;
  Functions funcs_;
};

class PatchMeshShading : public Shading {
 public:
  // type is 6 (Coons) or 7 (tensor product).
  static std::unique_ptr<PatchMeshShading> parse(int type, PdfDict* dict, PdfStream* stream);
  std::unique_ptr<Shading> clone() const override;

  int patchCount() const { return static_cast<int>(patches_.size()); }
  const MeshPatch& patch(int i) const { return patches_[i]; }
  const Functions& functions() const { return funcs_; }
  // A corner colour ready for painting: through the functions when there are any.
  void cornerColor(const Color& in, Color* out) const;

 private:
  explicit PatchMeshShading(int type) : Shading(type) {}
  PatchMeshShading(const PatchMeshShading& other);

  std::vector<MeshPatch> patches_;
  Functions funcs_;
};

}  // namespace paxodor
