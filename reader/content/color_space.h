#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "reader/pdf_object.h"

namespace paxodor {

// One colour component in fixed point with 16 fraction bits: 1.0 is 0x10000.
using ColorComp = int32_t;
constexpr int kMaxColorComps = 32;
constexpr ColorComp kColorCompOne = 0x10000;

struct Color {
  std::array<ColorComp, kMaxColorComps> c{};
};
struct RgbColor {
  ColorComp r = 0, g = 0, b = 0;
};
struct CmykColor {
  ColorComp c = 0, m = 0, y = 0, k = 0;
};

// A real times 65536, truncated toward zero; values beyond the 32-bit range saturate and
// NaN gives 0, so that no input makes the conversion undefined.
ColorComp doubleToColorComp(double x);
inline double colorCompToDouble(ColorComp x) { return x * (1.0 / 65536.0); }
// Limited to 0..0x10000.
inline ColorComp clampColorComp(int64_t x) {
  return x < 0 ? 0 : x > kColorCompOne ? kColorCompOne : static_cast<ColorComp>(x);
}

// Zero moved into [low, high]: the initial value of a component with that range.
inline double zeroInRange(double low, double high) { return low > 0 ? low : high < 0 ? high : 0.0; }

enum ColorSpaceFamily : int32_t {
  kFamilyDeviceGray = 0,
  kFamilyCalGray = 1,
  kFamilyDeviceRgb = 2,
  kFamilyCalRgb = 3,
  kFamilyDeviceCmyk = 4,
  kFamilyLab = 5,
  kFamilyIccBased = 6,
  kFamilyIndexed = 7,
  kFamilySeparation = 8,
  kFamilyDeviceN = 9,
  kFamilyPattern = 10,
};

// A colour space of the page content: converts its colours to gray, RGB and CMYK.
// parse never fails outward: a bad object is reported and gives null.
class ColorSpace {
 public:
  // Spaces nest (Indexed bases, alternates, pattern spaces); deeper objects are refused.
  static constexpr int kMaxDepth = 8;

  virtual ~ColorSpace() = default;

  // depth is 0 for a space that is not inside another one.
  static std::unique_ptr<ColorSpace> parse(const PdfObject* object, int depth);

  virtual std::unique_ptr<ColorSpace> clone() const = 0;
  virtual ColorSpaceFamily family() const = 0;
  virtual void toGray(const Color& color, ColorComp* gray) const = 0;
  virtual void toRgb(const Color& color, RgbColor* rgb) const = 0;
  virtual void toCmyk(const Color& color, CmykColor* cmyk) const = 0;
  virtual int componentCount() const = 0;
  virtual void defaultColor(Color* color) const = 0;
  // decodeLow and decodeRange hold kMaxColorComps values; maxImgPixel is the largest
  // sample value of an image.
  virtual void defaultRanges(double* decodeLow, double* decodeRange, int maxImgPixel) const;
  virtual bool isNonMarking() const { return false; }

  // Bits 1 cyan, 2 magenta, 4 yellow, 8 black: the process colorants the space paints.
  int processColorMask() const { return processColorMask_; }

 protected:
  ColorSpace() = default;
  ColorSpace(const ColorSpace&) = default;
  ColorSpace& operator=(const ColorSpace&) = delete;

  int processColorMask_ = 15;
};

class DeviceGrayColorSpace : public ColorSpace {
 public:
  std::unique_ptr<ColorSpace> clone() const override;
  ColorSpaceFamily family() const override { return kFamilyDeviceGray; }
  void toGray(const Color& color, ColorComp* gray) const override;
  void toRgb(const Color& color, RgbColor* rgb) const override;
  void toCmyk(const Color& color, CmykColor* cmyk) const override;
  int componentCount() const override { return 1; }
  void defaultColor(Color* color) const override { color->c[0] = 0; }
};

// Converts like DeviceGray; its CIE values are kept for whoever reads them.
class CalGrayColorSpace : public DeviceGrayColorSpace {
 public:
  static std::unique_ptr<ColorSpace> parse(const PdfArray* array);
  std::unique_ptr<ColorSpace> clone() const override;
  ColorSpaceFamily family() const override { return kFamilyCalGray; }

  std::array<double, 3> whitePoint{1, 1, 1};
  std::array<double, 3> blackPoint{0, 0, 0};
  double gamma = 1;
};

class DeviceRgbColorSpace : public ColorSpace {
 public:
  std::unique_ptr<ColorSpace> clone() const override;
  ColorSpaceFamily family() const override { return kFamilyDeviceRgb; }
  void toGray(const Color& color, ColorComp* gray) const override;
  void toRgb(const Color& color, RgbColor* rgb) const override;
  void toCmyk(const Color& color, CmykColor* cmyk) const override;
  int componentCount() const override { return 3; }
  void defaultColor(Color* color) const override;
};

// Converts like DeviceRGB but for its gray weights; its CIE values are kept.
class CalRgbColorSpace : public DeviceRgbColorSpace {
 public:
  static std::unique_ptr<ColorSpace> parse(const PdfArray* array);
  std::unique_ptr<ColorSpace> clone() const override;
  ColorSpaceFamily family() const override { return kFamilyCalRgb; }
  void toGray(const Color& color, ColorComp* gray) const override;

  std::array<double, 3> whitePoint{1, 1, 1};
  std::array<double, 3> blackPoint{0, 0, 0};
  std::array<double, 3> gamma{1, 1, 1};
  std::array<double, 9> matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
};

class DeviceCmykColorSpace : public ColorSpace {
 public:
  std::unique_ptr<ColorSpace> clone() const override;
  ColorSpaceFamily family() const override { return kFamilyDeviceCmyk; }
  void toGray(const Color& color, ColorComp* gray) const override;
  void toRgb(const Color& color, RgbColor* rgb) const override;
  void toCmyk(const Color& color, CmykColor* cmyk) const override;
  int componentCount() const override { return 4; }
  void defaultColor(Color* color) const override;
};

class LabColorSpace : public ColorSpace {
 public:
  static std::unique_ptr<ColorSpace> parse(const PdfArray* array);
  std::unique_ptr<ColorSpace> clone() const override;
  ColorSpaceFamily family() const override { return kFamilyLab; }
  void toGray(const Color& color, ColorComp* gray) const override;
  void toRgb(const Color& color, RgbColor* rgb) const override;
  void toCmyk(const Color& color, CmykColor* cmyk) const override;
  int componentCount() const override { return 3; }
  void defaultColor(Color* color) const override;
  void defaultRanges(double* decodeLow, double* decodeRange, int maxImgPixel) const override;

  std::array<double, 3> whitePoint{1, 1, 1};
  std::array<double, 3> blackPoint{0, 0, 0};
  double aMin = -100, aMax = 100, bMin = -100, bMax = 100;
  double kr = 0, kg = 0, kb = 0;
};

// The CMYK of an RGB colour by complement and black extraction (DeviceRGB's rule).
void rgbToCmyk(const RgbColor& rgb, CmykColor* cmyk);

}  // namespace paxodor
