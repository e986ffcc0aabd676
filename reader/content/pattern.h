// Pattern resources: tiling patterns (a content stream drawn per tile) and shading
// patterns. The graphics state owns the pattern of a Pattern colour space and only needs
// to copy and delete it.
#pragma once

#include <array>
#include <memory>

#include "reader/pdf_object.h"

namespace paxodor {

class Shading;

class Pattern {
 public:
  virtual ~Pattern() = default;
  virtual std::unique_ptr<Pattern> clone() const = 0;

  // Null when obj is not a pattern of a known type.
  static std::unique_ptr<Pattern> parse(const PdfObject* obj);

  // 1 tiling, 2 shading.
  int patternType() const { return patternType_; }

 protected:
  explicit Pattern(int type = 0) : patternType_(type) {}
  Pattern(const Pattern&) = default;
  Pattern& operator=(const Pattern&) = delete;

 private:
  int patternType_;
};

class TilingPattern : public Pattern {
 public:
  static std::unique_ptr<TilingPattern> parse(const PdfObject* obj);
  std::unique_ptr<Pattern> clone() const override;

  int paintType() const { return paintType_; }
  int tilingType() const { return tilingType_; }
  const std::array<double, 4>& bbox() const { return bbox_; }
  double xStep() const { return xStep_; }
  double yStep() const { return yStep_; }
  // The resource dictionary, or the null object.
  const PdfObject& resources() const { return resources_; }
  const std::array<double, 6>& matrix() const { return matrix_; }
  // The pattern stream itself, drawn for every tile.
  const PdfObject& contentStream() const { return contentStream_; }

 private:
  TilingPattern() : Pattern(1) { resources_.setNull(); }
  TilingPattern(const TilingPattern& other);

  int paintType_ = 1;
  int tilingType_ = 1;
  std::array<double, 4> bbox_{0, 0, 1, 1};
  double xStep_ = 1;
  double yStep_ = 1;
  PdfObject resources_;
  std::array<double, 6> matrix_{1, 0, 0, 1, 0, 0};
  PdfObject contentStream_;
};

class ShadingPattern : public Pattern {
 public:
  static std::unique_ptr<ShadingPattern> parse(const PdfObject* obj);
  std::unique_ptr<Pattern> clone() const override;
  ~ShadingPattern() override;

  Shading* shading() const { return shading_.get(); }
  const std::array<double, 6>& matrix() const { return matrix_; }

 private:
  ShadingPattern(std::unique_ptr<Shading> shading, const std::array<double, 6>& matrix);

  std::unique_ptr<Shading> shading_;
  std::array<double, 6> matrix_;
};

}  // namespace paxodor
