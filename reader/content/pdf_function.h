#pragma once

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "reader/pdf_object.h"
#include "reader/pdf_stream.h"

namespace paxodor {

// A PDF function: m inputs to n outputs (tint transforms, shading colours, transfer
// functions). parse never fails outward: a bad function object gives null, and the
// caller treats the function as absent.
class PdfFunction {
 public:
  static constexpr int kMaxInputs = 32;
  static constexpr int kMaxOutputs = 32;
  // Functions nest through stitching sub-functions; deeper objects are refused.
  static constexpr int kMaxDepth = 8;

  virtual ~PdfFunction() = default;

  // depth is 0 for a top-level function.
  static std::unique_ptr<PdfFunction> parse(const PdfObject* object, int depth);

  virtual std::unique_ptr<PdfFunction> clone() const = 0;
  // -1 identity, 0 sampled, 2 exponential, 3 stitching, 4 PostScript calculator.
  virtual int kind() const = 0;
  // in and out hold kMaxInputs / kMaxOutputs values each.
  virtual void evaluate(const double* in, double* out) = 0;
  virtual bool isValid() const = 0;

  int inputCount() const { return m_; }
  int outputCount() const { return n_; }
  bool hasRange() const { return hasRange_; }
  double domainMin(int i) const { return domain_[i][0]; }
  double domainMax(int i) const { return domain_[i][1]; }
  double rangeMin(int i) const { return range_[i][0]; }
  double rangeMax(int i) const { return range_[i][1]; }

 protected:
  PdfFunction() = default;
  PdfFunction(const PdfFunction&) = default;
  PdfFunction& operator=(const PdfFunction&) = delete;

  bool readDomainAndRange(PdfDict* dict);
  // Evaluates once at the domain minima, so that a first repeated input is answered from
  // the cache of the functions that keep one.
  void primeCache();

  // The last input and output of a function that is costly to evaluate.
  class Cache {
   public:
    bool find(const double* in, int m, double* out, int n) const {
      if (!valid_ || !std::equal(in, in + m, in_.begin())) return false;
      std::copy_n(out_.begin(), n, out);
      return true;
    }
    void store(const double* in, int m, const double* out, int n) {
      std::copy_n(in, m, in_.begin());
      std::copy_n(out, n, out_.begin());
      valid_ = true;
    }

   private:
    std::array<double, kMaxInputs> in_{};
    std::array<double, kMaxOutputs> out_{};
    bool valid_ = false;
  };
  // Limits compare one at a time, so that a reversed pair or NaN never traps.
  double clipToDomain(int i, double x) const {
    if (x < domain_[i][0]) return domain_[i][0];
    if (x > domain_[i][1]) return domain_[i][1];
    return x;
  }
  double clipToRange(int i, double x) const {
    if (x < range_[i][0]) return range_[i][0];
    if (x > range_[i][1]) return range_[i][1];
    return x;
  }

  using Pair = std::array<double, 2>;
  int m_ = 0;
  int n_ = 0;
  std::array<Pair, kMaxInputs> domain_{};
  std::array<Pair, kMaxOutputs> range_{};
  bool hasRange_ = false;
};

class IdentityFunction : public PdfFunction {
 public:
  IdentityFunction();
  std::unique_ptr<PdfFunction> clone() const override;
  int kind() const override { return -1; }
  void evaluate(const double* in, double* out) override;
  bool isValid() const override { return true; }
};

// Type 0: a table of samples interpolated multilinearly.
class SampledFunction : public PdfFunction {
 public:
  static constexpr int kMaxSampledInputs = 16;
  // Samples held at most (Size product times outputs), within what one stream may
  // allocate; larger tables are refused before anything is allocated.
  static constexpr int64_t kMaxSamples = kMaxStreamAllocation / sizeof(double);

  SampledFunction(const PdfObject* object, PdfDict* dict);
  std::unique_ptr<PdfFunction> clone() const override;
  int kind() const override { return 0; }
  void evaluate(const double* in, double* out) override;
  bool isValid() const override { return ok_; }

 private:
  SampledFunction(const SampledFunction&) = default;
  void readSamples(PdfStream* stream, int bitsPerSample, int64_t count);
  double sample(int64_t i) const {
    // A short stream leaves the samples it lacked at 0.
    return i < static_cast<int64_t>(samples_.size()) ? samples_[static_cast<size_t>(i)] : 0.0;
  }

  std::array<int, kMaxInputs> size_{};
  std::array<Pair, kMaxInputs> encode_{};
  std::array<Pair, kMaxOutputs> decode_{};
  std::array<double, kMaxInputs> inputMul_{};
  std::vector<int64_t> cornerOffsets_;
  std::vector<double> samples_;
  std::vector<double> corners_;
  Cache cache_;
  bool ok_ = false;
};

// Type 2: C0 + x^N (C1 - C0).
class ExponentialFunction : public PdfFunction {
 public:
  ExponentialFunction(const PdfObject* object, PdfDict* dict);
  std::unique_ptr<PdfFunction> clone() const override;
  int kind() const override { return 2; }
  void evaluate(const double* in, double* out) override;
  bool isValid() const override { return ok_; }

 private:
  ExponentialFunction(const ExponentialFunction&) = default;

  std::array<double, kMaxOutputs> c0_{};
  std::array<double, kMaxOutputs> c1_{};
  double e_ = 0;
  bool ok_ = false;
};

// Type 3: one-input sub-functions over adjoining intervals of the domain.
class StitchingFunction : public PdfFunction {
 public:
  StitchingFunction(const PdfObject* object, PdfDict* dict, int depth);
  std::unique_ptr<PdfFunction> clone() const override;
  int kind() const override { return 3; }
  void evaluate(const double* in, double* out) override;
  bool isValid() const override { return ok_; }

  // Functions in the tree below and including this one. Shared sub-functions are parsed
  // once per use, so a few levels of wide arrays could otherwise multiply without bound.
  static constexpr int kMaxTreeSize = 4096;

  int subFunctionCount() const { return static_cast<int>(funcs_.size()); }
  int treeSize() const { return treeSize_; }

 private:
  StitchingFunction(const StitchingFunction& other);

  std::vector<std::unique_ptr<PdfFunction>> funcs_;
  std::vector<double> bounds_;
  std::vector<double> encode_;
  std::vector<double> scale_;
  int treeSize_ = 1;
  bool ok_ = false;
};

}  // namespace paxodor
