// Shading resources: the common part of every shading type and the function-based,
// axial and radial shadings with their colour evaluation. The mesh types are in
// mesh_shading.h. The model only holds what the objects say; the fills draw it.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "reader/content/color_space.h"
#include "reader/content/pdf_function.h"
#include "reader/pdf_object.h"

namespace paxodor {

class Shading {
 public:
  // At most this many colour functions, one per colour component.
  static constexpr int kMaxFunctions = 32;
  using Functions = std::vector<std::unique_ptr<PdfFunction>>;

  virtual ~Shading();
  virtual std::unique_ptr<Shading> clone() const = 0;

  // obj is a shading dictionary or stream; null when no shading can be built.
  static std::unique_ptr<Shading> parse(const PdfObject* obj);

  int shadingType() const { return shadingType_; }
  const ColorSpace* colorSpace() const { return colorSpace_.get(); }
  const Color& background() const { return background_; }
  bool hasBackground() const { return hasBackground_; }
  const std::array<double, 4>& bbox() const { return bbox_; }
  bool hasBBox() const { return hasBBox_; }

 protected:
  explicit Shading(int type) : shadingType_(type) {}
  Shading(const Shading& other);
  Shading& operator=(const Shading&) = delete;

  // The entries every type shares; false when the colour space is unusable.
  bool readCommon(PdfDict* dict);

  // The "Function" entry of a shading; false when it is present but unusable (or, when
  // required, absent).
  static bool readFunctions(PdfDict* dict, bool required, Functions* out);
  static Functions cloneFunctions(const Functions& funcs);
  // Function i writes its outputs from component i on; outputs past the last component
  // are dropped.
  static void evaluateFunctions(const Functions& funcs, const double* in, Color* color);

 private:
  int shadingType_;
  std::unique_ptr<ColorSpace> colorSpace_;
  Color background_;
  bool hasBackground_ = false;
  std::array<double, 4> bbox_{};
  bool hasBBox_ = false;
};

// ShadingType 1: colour as a function of (x, y) over a rectangle.
class FunctionShading : public Shading {
 public:
  static std::unique_ptr<FunctionShading> parse(PdfDict* dict);
  std::unique_ptr<Shading> clone() const override;

  void getColor(double x, double y, Color* color) const;

  // x0 <= x <= x1, y0 <= y <= y1 as written.
  const std::array<double, 4>& domain() const { return domain_; }
  const std::array<double, 6>& matrix() const { return matrix_; }
  int functionCount() const { return static_cast<int>(funcs_.size()); }

 private:
  FunctionShading() : Shading(1) {}
  FunctionShading(const FunctionShading& other);

  std::array<double, 4> domain_{0, 0, 1, 1};
  std::array<double, 6> matrix_{1, 0, 0, 1, 0, 0};
  Functions funcs_;
};

// ShadingTypes 2 and 3 share the parameter t, its functions and the extension flags.
class ParametricShading : public Shading {
 public:
  void getColor(double t, Color* color) const;

  double t0() const { return t0_; }
  double t1() const { return t1_; }
  bool extend0() const { return extend0_; }
  bool extend1() const { return extend1_; }
  int functionCount() const { return static_cast<int>(funcs_.size()); }

 protected:
  explicit ParametricShading(int type) : Shading(type) {}
  ParametricShading(const ParametricShading& other);
  // Coords of the given length, Domain, Function and Extend.
  bool readEntries(PdfDict* dict, int coordCount, double* coords);

 private:
  double t0_ = 0;
  double t1_ = 1;
  Functions funcs_;
  bool extend0_ = false;
  bool extend1_ = false;
};

// ShadingType 2: colour along the axis from (x0, y0) to (x1, y1).
class AxialShading : public ParametricShading {
 public:
  static std::unique_ptr<AxialShading> parse(PdfDict* dict);
  std::unique_ptr<Shading> clone() const override;

  // x0, y0, x1, y1.
  const std::array<double, 4>& coords() const { return coords_; }

 private:
  AxialShading() : ParametricShading(2) {}
  AxialShading(const AxialShading& other) = default;

  std::array<double, 4> coords_{};
};

// ShadingType 3: colour between the circles (x0, y0, r0) and (x1, y1, r1).
class RadialShading : public ParametricShading {
 public:
  static std::unique_ptr<RadialShading> parse(PdfDict* dict);
  std::unique_ptr<Shading> clone() const override;

  // x0, y0, r0, x1, y1, r1.
  const std::array<double, 6>& coords() const { return coords_; }

 private:
  RadialShading() : ParametricShading(3) {}
  RadialShading(const RadialShading& other) = default;

  std::array<double, 6> coords_{};
};

}  // namespace paxodor
