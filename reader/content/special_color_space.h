/*
 * Declares the colour spaces that rest on another space: an ICC-based space whose conversions all
 * go to an alternate space, an indexed palette over a base space, Separation and DeviceN spaces
 * sharing a tint transform into an alternate, and a pattern space with an optional underlying
 * space. Each owns its inner spaces and function through unique_ptr, so a copy needs clone. Each
 * parse builds one space from a PDF array and takes a depth. Conversions reach device colours
 * through the inner space: directly for ICC, through toAlt for tinted spaces, and through the
 * palette for indexed ones.
 */
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "reader/content/color_space.h"
#include "reader/content/pdf_function.h"

namespace paxodor {

// An embedded ICC profile; the profile itself is not read, every conversion goes
// through the alternate space.
class IccBasedColorSpace : public ColorSpace {
 public:
  // Sizes the per-component range arrays; the tests expect a stream with /N 5 to give a
  // too-many-components report.
  static constexpr int kMaxComps = 4;

  // refNumber and refGeneration name the profile stream's object; the tests read 7 back for a
  // space parsed from 7 0 R.
  IccBasedColorSpace(int nComps, std::unique_ptr<ColorSpace> alt, int refNumber, int refGeneration);
  static std::unique_ptr<ColorSpace> parse(const PdfArray* array, int depth);
  std::unique_ptr<ColorSpace> clone() const override;
  ColorSpaceFamily family() const override { return kFamilyIccBased; }
  // The colour goes to the alternate unchanged, so its components are read as the alternate's
  // components.
  void toGray(const Color& color, ColorComp* gray) const override { alt_->toGray(color, gray); }
  void toRgb(const Color& color, RgbColor* rgb) const override { alt_->toRgb(color, rgb); }
  void toCmyk(const Color& color, CmykColor* cmyk) const override { alt_->toCmyk(color, cmyk); }
  // This need not be the stream's /N: the tests expect 4 for /N 6 with a DeviceCMYK alternate.
  int componentCount() const override { return nComps_; }
  // Moves zero into each component's [rangeMin, rangeMax]: a range of [-1, -0.5] gives -0x8000,
  // and [0.25, 2] gives 0x4000.
  void defaultColor(Color* color) const override;
  void defaultRanges(double* decodeLow, double* decodeRange, int maxImgPixel) const override {
    alt_->defaultRanges(decodeLow, decodeRange, maxImgPixel);
  }

  const ColorSpace* alt() const { return alt_.get(); }
  int profileRefNumber() const { return refNumber_; }
  int profileRefGeneration() const { return refGeneration_; }
  // i must be below kMaxComps, since std::array's operator[] does no bounds check.
  double rangeMin(int i) const { return rangeMin_[i]; }
  double rangeMax(int i) const { return rangeMax_[i]; }

 private:
  int nComps_;
  std::unique_ptr<ColorSpace> alt_;
  // Every component defaults to [0, 1]; per the tests, a /Range of the wrong length leaves these
  // defaults in place.
  std::array<double, kMaxComps> rangeMin_{0, 0, 0, 0};
  std::array<double, kMaxComps> rangeMax_{1, 1, 1, 1};
  int refNumber_;
  int refGeneration_;
};

// A palette of up to 256 entries over a base space.
class IndexedColorSpace : public ColorSpace {
 public:
  // Per the tests, the parsed indexHigh is refused below 0 or above 255, and a short table lowers
  // it.
  IndexedColorSpace(std::unique_ptr<ColorSpace> base, int indexHigh);
  static std::unique_ptr<ColorSpace> parse(const PdfArray* array, int depth);
  std::unique_ptr<ColorSpace> clone() const override;
  ColorSpaceFamily family() const override { return kFamilyIndexed; }
  void toGray(const Color& color, ColorComp* gray) const override;
  void toRgb(const Color& color, RgbColor* rgb) const override;
  void toCmyk(const Color& color, CmykColor* cmyk) const override;
  int componentCount() const override { return 1; }
  void defaultColor(Color* color) const override { color->c[0] = 0; }
  // Per the tests, a maxImgPixel of 15 gives low 0 and range 15, so image samples decode to
  // palette indexes without scaling.
  void defaultRanges(double* decodeLow, double* decodeRange, int maxImgPixel) const override;

  // The base colour of the palette entry that component 0 rounds to, limited to the
  // entries there are.
  void mapToBase(const Color& color, Color* baseColor) const;

  const ColorSpace* base() const { return base_.get(); }
  int indexHigh() const { return indexHigh_; }
  // Entry i occupies bytes i * n .. i * n + n - 1, n being the base's componentCount.
  const uint8_t* lookup() const { return lookup_.data(); }
  // Gives write access to the same bytes as the const overload.
  uint8_t* lookup() { return lookup_.data(); }

 private:
  std::unique_ptr<ColorSpace> base_;
  // The highest usable entry; it can end up below the array's hival when the table has too few
  // bytes for it.
  int indexHigh_;
  std::vector<uint8_t> lookup_;
};

// The shared part of Separation and DeviceN: colorants given through a tint transform
// into an alternate space.
class TintedColorSpace : public ColorSpace {
 public:
  // Per the tests, each result is the alternate's conversion of the tint transform's output:
  // kSpread at full tint gives RGB (1, 0.5, 0).
  void toGray(const Color& color, ColorComp* gray) const override;
  void toRgb(const Color& color, RgbColor* rgb) const override;
  void toCmyk(const Color& color, CmykColor* cmyk) const override;
  // The tests expect this for a Separation named None and for a DeviceN whose names are all None
  // or empty.
  bool isNonMarking() const override { return nonMarking_; }

  const ColorSpace* alt() const { return alt_.get(); }
  PdfFunction* func() const { return func_.get(); }

 protected:
  TintedColorSpace(std::unique_ptr<ColorSpace> alt, std::unique_ptr<PdfFunction> func)
      : alt_(std::move(alt)), func_(std::move(func)) {}
  // Written out because unique_ptr members cannot be copied; the defaulted copy constructors of
  // both subclasses would be deleted without it.
  TintedColorSpace(const TintedColorSpace& other);
  // The alternate-space colour of a colour of this space.
  void toAlt(const Color& color, Color* altColor) const;

  std::unique_ptr<ColorSpace> alt_;
  std::unique_ptr<PdfFunction> func_;
  // False unless parsing sets it.
  bool nonMarking_ = false;
};

class SeparationColorSpace : public TintedColorSpace {
 public:
  SeparationColorSpace(std::string name, std::unique_ptr<ColorSpace> alt,
                       std::unique_ptr<PdfFunction> func);
  static std::unique_ptr<ColorSpace> parse(const PdfArray* array, int depth);
  std::unique_ptr<ColorSpace> clone() const override;
  ColorSpaceFamily family() const override { return kFamilySeparation; }
  int componentCount() const override { return 1; }
  // Full tint, 0x10000 in the tests' fixed point.
  void defaultColor(Color* color) const override { color->c[0] = kColorCompOne; }

  const std::string& name() const { return name_; }

 private:
  // Private, so only the class's own members, such as clone, can copy it.
  SeparationColorSpace(const SeparationColorSpace&) = default;
  std::string name_;
};

class DeviceNColorSpace : public TintedColorSpace {
 public:
  DeviceNColorSpace(std::vector<std::string> names, std::unique_ptr<ColorSpace> alt,
                    std::unique_ptr<PdfFunction> func);
  static std::unique_ptr<ColorSpace> parse(const PdfArray* array, int depth);
  std::unique_ptr<ColorSpace> clone() const override;
  ColorSpaceFamily family() const override { return kFamilyDeviceN; }
  // One component per colorant name; per the tests, 33 names are cut to 32 with a report.
  int componentCount() const override { return static_cast<int>(names_.size()); }
  // The tests expect every component at full tint.
  void defaultColor(Color* color) const override;

  const std::vector<std::string>& names() const { return names_; }

 private:
  DeviceNColorSpace(const DeviceNColorSpace&) = default;
  std::vector<std::string> names_;
};

// Painting with a pattern; under is the space of an uncoloured pattern's colour.
class PatternColorSpace : public ColorSpace {
 public:
  // under may be null: a bare /Pattern or [/Pattern] leaves it unset.
  explicit PatternColorSpace(std::unique_ptr<ColorSpace> under) : under_(std::move(under)) {}
  static std::unique_ptr<ColorSpace> parse(const PdfArray* array, int depth);
  std::unique_ptr<ColorSpace> clone() const override;
  ColorSpaceFamily family() const override { return kFamilyPattern; }
  // Pattern colours have no components of their own, so every conversion gives black whatever the
  // colour holds.
  void toGray(const Color&, ColorComp* gray) const override { *gray = 0; }
  void toRgb(const Color&, RgbColor* rgb) const override { *rgb = {0, 0, 0}; }
  void toCmyk(const Color&, CmykColor* cmyk) const override { *cmyk = {0, 0, 0, kColorCompOne}; }
  // Zero components, so defaultColor has nothing to write.
  int componentCount() const override { return 0; }
  void defaultColor(Color*) const override {}

  const ColorSpace* under() const { return under_.get(); }

 private:
  std::unique_ptr<ColorSpace> under_;
};

}  // namespace paxodor
