/*
 * Parses PDF colour space objects and converts their colours, held as 16.16 fixed-point
 * components, to gray, RGB and CMYK. ColorSpace::parse accepts a bare name or an array whose first
 * element names the family. Device families share one lambda; the CIE families read their
 * dictionary through cieDictionary and readNumbers, which keep the header defaults for bad
 * entries. The nesting families receive depth and are refused once it passes kMaxDepth. Most
 * conversions end in clampColorComp or roundClamped, so results land in 0..0x10000.
 */
#include "reader/content/color_space.h"

#include <cmath>

#include "reader/content/special_color_space.h"
#include "reader/report_error.h"

namespace paxodor {

namespace {

// Position -1 is passed because a colour space object has no stream offset to report.
void syntaxError(const char* message) { reportError(kErrSyntaxError, -1, message); }

// x + 0.5 truncated toward zero, then limited to 0..0x10000.
ColorComp roundClamped(double x) {
  x += 0.5;
  // The negated test also catches NaN, so the cast below never sees it; 32767.7 becomes 32768.2
  // and then 32768.
  if (!(x > 0)) return 0;
  if (x >= kColorCompOne) return kColorCompOne;
  return static_cast<ColorComp>(x);
}

// A number or 0: values of a wrong type in the CIE dictionaries are not checked further.
double numberOrZero(const PdfArray* array, int i) {
  PdfObject element;
  array->get(i, &element);
  return element.isNum() ? element.numValue() : 0.0;
}

// Reads an array entry of exactly N numbers into values; anything else keeps the default.
template <size_t N>
void readNumbers(const PdfDict* dict, const char* key, std::array<double, N>* values) {
  PdfObject entry;
  dict->lookup(key, &entry);
  // A wrong length keeps every default, so a two-element WhitePoint leaves {1, 1, 1}.
  if (!entry.isArray() || entry.array()->length() != static_cast<int>(N)) return;
  for (size_t i = 0; i < N; ++i) (*values)[i] = numberOrZero(entry.array(), static_cast<int>(i));
}

// Element 1 of a CIE-based family's array: its dictionary, or null after the report.
PdfObject cieDictionary(const PdfArray* array, const char* message) {
  PdfObject dict;
  // The second element is fetched only when the array has one; callers test isDict on the result
  // to tell failure.
  if (array->length() >= 2) array->get(1, &dict);
  if (!dict.isDict()) {
    syntaxError(message);
    dict.release();
  }
  return dict;
}

// The XYZ-to-linear-RGB table of the Lab family, rows R, G, B.
constexpr double kXyzToRgb[3][3] = {{3.240449, -1.537136, -0.498531},
                                    {-0.969265, 1.876011, 0.041556},
                                    {0.055643, -0.204026, 1.057229}};

}  // namespace

ColorComp doubleToColorComp(double x) {
  x *= 65536.0;
  // Only NaN compares unequal to itself, so it maps to 0 before the range tests.
  if (!(x == x)) return 0;
  // For example, 40000.0 becomes about 2.6e9 after scaling and saturates at INT32_MAX instead of
  // overflowing the cast.
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<ColorComp>(x);
}

// The complement is taken in 64 bits and then clamped, so components outside 0..0x10000 cannot
// overflow. The shared minimum becomes K: RGB (0x4000, 0x4000, 0x8000) gives CMY (0xC000, 0xC000,
// 0x8000), K 0x8000 and so CMYK (0x4000, 0x4000, 0, 0x8000).
void rgbToCmyk(const RgbColor& rgb, CmykColor* cmyk) {
  ColorComp c = clampColorComp(int64_t{kColorCompOne} - rgb.r);
  ColorComp m = clampColorComp(int64_t{kColorCompOne} - rgb.g);
  ColorComp y = clampColorComp(int64_t{kColorCompOne} - rgb.b);
  ColorComp k = std::min(c, std::min(m, y));
  *cmyk = {c - k, m - k, y - k, k};
}

std::unique_ptr<ColorSpace> ColorSpace::parse(const PdfObject* object, int depth) {
  // Depth is checked before anything else and is not raised here; the nesting family parsers
  // receive it unchanged.
  if (depth > kMaxDepth) {
    syntaxError("Loop detected in color space objects");
    return nullptr;
  }
  // Shared by the name and array forms, so [/DeviceRGB] gives the same space as /DeviceRGB,
  // abbreviations included.
  auto device = [](const PdfObject& name) -> std::unique_ptr<ColorSpace> {
    if (name.isName("DeviceGray") || name.isName("G"))
      return std::make_unique<DeviceGrayColorSpace>();
    if (name.isName("DeviceRGB") || name.isName("RGB"))
      return std::make_unique<DeviceRgbColorSpace>();
    if (name.isName("DeviceCMYK") || name.isName("CMYK"))
      return std::make_unique<DeviceCmykColorSpace>();
    return nullptr;
  };
  if (object->isName()) {
    if (auto space = device(*object)) return space;
    // A bare Pattern name gets no underlying space.
    if (object->isName("Pattern")) return std::make_unique<PatternColorSpace>(nullptr);
    reportError(kErrSyntaxError, -1, "Bad color space '{0:s}'", object->name());
    return nullptr;
  }
  // An empty array is refused before element 0 is read.
  if (!object->isArray() || object->array()->length() < 1) {
    syntaxError("Bad color space - expected name or array");
    return nullptr;
  }
  const PdfArray* array = object->array();
  PdfObject family;
  array->get(0, &family);
  if (!family.isName()) {
    syntaxError("Bad color space");
    return nullptr;
  }
  if (auto space = device(family)) return space;
  if (family.isName("CalGray")) return CalGrayColorSpace::parse(array);
  if (family.isName("CalRGB")) return CalRgbColorSpace::parse(array);
  if (family.isName("Lab")) return LabColorSpace::parse(array);
  if (family.isName("ICCBased")) return IccBasedColorSpace::parse(array, depth);
  if (family.isName("Indexed") || family.isName("I")) return IndexedColorSpace::parse(array, depth);
  if (family.isName("Separation")) return SeparationColorSpace::parse(array, depth);
  if (family.isName("DeviceN")) return DeviceNColorSpace::parse(array, depth);
  if (family.isName("Pattern")) return PatternColorSpace::parse(array, depth);
  syntaxError("Bad color space");
  return nullptr;
}

// Every component decodes from 0 over a range of 1; maxImgPixel is not used here.
void ColorSpace::defaultRanges(double* decodeLow, double* decodeRange, int) const {
  for (int i = 0; i < componentCount(); ++i) {
    decodeLow[i] = 0;
    decodeRange[i] = 1;
  }
}

// ---- DeviceGray and CalGray

std::unique_ptr<ColorSpace> DeviceGrayColorSpace::clone() const {
  return std::make_unique<DeviceGrayColorSpace>();
}

void DeviceGrayColorSpace::toGray(const Color& color, ColorComp* gray) const {
  *gray = clampColorComp(color.c[0]);
}

void DeviceGrayColorSpace::toRgb(const Color& color, RgbColor* rgb) const {
  const ColorComp v = clampColorComp(color.c[0]);
  *rgb = {v, v, v};
}

// Black is the complement of gray: gray 0x4000 gives K 0xC000.
void DeviceGrayColorSpace::toCmyk(const Color& color, CmykColor* cmyk) const {
  *cmyk = {0, 0, 0, clampColorComp(int64_t{kColorCompOne} - color.c[0])};
}

std::unique_ptr<ColorSpace> CalGrayColorSpace::parse(const PdfArray* array) {
  PdfObject dict = cieDictionary(array, "Bad CalGray color space");
  if (!dict.isDict()) return nullptr;
  auto space = std::make_unique<CalGrayColorSpace>();
  readNumbers(dict.dict(), "WhitePoint", &space->whitePoint);
  readNumbers(dict.dict(), "BlackPoint", &space->blackPoint);
  PdfObject gamma;
  dict.dict()->lookup("Gamma", &gamma);
  // A missing or non-number Gamma keeps the default of 1.
  if (gamma.isNum()) space->gamma = gamma.numValue();
  return space;
}

std::unique_ptr<ColorSpace> CalGrayColorSpace::clone() const {
  return std::make_unique<CalGrayColorSpace>(*this);
}

// ---- DeviceRGB and CalRGB

std::unique_ptr<ColorSpace> DeviceRgbColorSpace::clone() const {
  return std::make_unique<DeviceRgbColorSpace>();
}

void DeviceRgbColorSpace::toGray(const Color& color, ColorComp* gray) const {
  *gray = roundClamped(0.11 * color.c[2] + 0.59 * color.c[1] + 0.3 * color.c[0]);
}

void DeviceRgbColorSpace::toRgb(const Color& color, RgbColor* rgb) const {
  *rgb = {clampColorComp(color.c[0]), clampColorComp(color.c[1]), clampColorComp(color.c[2])};
}

void DeviceRgbColorSpace::toCmyk(const Color& color, CmykColor* cmyk) const {
  rgbToCmyk({color.c[0], color.c[1], color.c[2]}, cmyk);
}

void DeviceRgbColorSpace::defaultColor(Color* color) const {
  // Only the three components this space uses are written.
  color->c[0] = color->c[1] = color->c[2] = 0;
}

std::unique_ptr<ColorSpace> CalRgbColorSpace::parse(const PdfArray* array) {
  PdfObject dict = cieDictionary(array, "Bad CalRGB color space");
  if (!dict.isDict()) return nullptr;
  auto space = std::make_unique<CalRgbColorSpace>();
  readNumbers(dict.dict(), "WhitePoint", &space->whitePoint);
  readNumbers(dict.dict(), "BlackPoint", &space->blackPoint);
  readNumbers(dict.dict(), "Gamma", &space->gamma);
  readNumbers(dict.dict(), "Matrix", &space->matrix);
  return space;
}

std::unique_ptr<ColorSpace> CalRgbColorSpace::clone() const {
  return std::make_unique<CalRgbColorSpace>(*this);
}

void CalRgbColorSpace::toGray(const Color& color, ColorComp* gray) const {
  *gray = roundClamped(0.587 * color.c[1] + 0.114 * color.c[2] + 0.299 * color.c[0]);
}

// ---- DeviceCMYK

std::unique_ptr<ColorSpace> DeviceCmykColorSpace::clone() const {
  return std::make_unique<DeviceCmykColorSpace>();
}

void DeviceCmykColorSpace::toGray(const Color& color, ColorComp* gray) const {
  // Gray is 1 - K less the weighted C, M and Y: C 0x10000 alone gives 65536 - 19660.8, rounded to
  // 45875.
  const double white = static_cast<double>(int64_t{kColorCompOne} - color.c[3]);
  *gray = roundClamped(white - 0.3 * color.c[0] - 0.59 * color.c[1] - 0.11 * color.c[2]);
}

// Interpolates over the sixteen corners; each weight is a product of v or 1 - v per component. Bit
// 3 - i of the corner index picks component i, so v = (0, 0, 0, 1) gives all its weight to corner
// 1. The sums pass through doubleToColorComp and clampColorComp, so every output lies in
// 0..0x10000.
void DeviceCmykColorSpace::toRgb(const Color& color, RgbColor* rgb) const {
  // RGB of the sixteen corners of the CMYK cube, C the slowest index and K the fastest.
  static constexpr double kCorners[16][3] = {{1, 1, 1},
                                             {0.1373, 0.1216, 0.1255},
                                             {1, 0.949, 0},
                                             {0.1098, 0.102, 0},
                                             {0.9255, 0, 0.549},
                                             {0.1412, 0, 0},
                                             {0.9294, 0.1098, 0.1412},
                                             {0.1333, 0, 0},
                                             {0, 0.6784, 0.9373},
                                             {0, 0.0588, 0.1412},
                                             {0, 0.651, 0.3137},
                                             {0, 0.0745, 0},
                                             {0.1804, 0.1922, 0.5725},
                                             {0, 0, 0.0078},
                                             {0.2118, 0.2119, 0.2235},
                                             {0, 0, 0}};
  double v[4];
  for (int i = 0; i < 4; ++i) v[i] = colorCompToDouble(color.c[i]);
  double sum[3] = {0, 0, 0};
  for (int corner = 0; corner < 16; ++corner) {
    double weight = 1;
    for (int i = 0; i < 4; ++i) weight *= ((corner >> (3 - i)) & 1) ? v[i] : 1 - v[i];
    for (int ch = 0; ch < 3; ++ch) sum[ch] += weight * kCorners[corner][ch];
  }
  *rgb = {clampColorComp(doubleToColorComp(sum[0])), clampColorComp(doubleToColorComp(sum[1])),
          clampColorComp(doubleToColorComp(sum[2]))};
}

void DeviceCmykColorSpace::toCmyk(const Color& color, CmykColor* cmyk) const {
  *cmyk = {clampColorComp(color.c[0]), clampColorComp(color.c[1]), clampColorComp(color.c[2]),
           clampColorComp(color.c[3])};
}

void DeviceCmykColorSpace::defaultColor(Color* color) const {
  color->c[0] = color->c[1] = color->c[2] = 0;
  // K at one with C, M and Y at zero starts the colour as full black.
  color->c[3] = kColorCompOne;
}

// ---- Lab

std::unique_ptr<ColorSpace> LabColorSpace::parse(const PdfArray* array) {
  PdfObject dict = cieDictionary(array, "Bad Lab color space");
  if (!dict.isDict()) return nullptr;
  auto space = std::make_unique<LabColorSpace>();
  readNumbers(dict.dict(), "WhitePoint", &space->whitePoint);
  readNumbers(dict.dict(), "BlackPoint", &space->blackPoint);
  // Preloaded with the current bounds so that a bad Range keeps -100..100.
  std::array<double, 4> range{space->aMin, space->aMax, space->bMin, space->bMax};
  readNumbers(dict.dict(), "Range", &range);
  space->aMin = range[0];
  space->aMax = range[1];
  space->bMin = range[2];
  space->bMax = range[3];
  const auto& w = space->whitePoint;
  double* k[3] = {&space->kr, &space->kg, &space->kb};
  // Each k is the reciprocal of the linear channel the white point produces, so the white point
  // maps to 1. With {1, 1, 1} the row sums 1.204782, 0.948302 and 0.908846 give kr about 0.830, kg
  // about 1.054 and kb about 1.100.
  for (int i = 0; i < 3; ++i) {
    *k[i] = 1 / (kXyzToRgb[i][0] * w[0] + kXyzToRgb[i][1] * w[1] + kXyzToRgb[i][2] * w[2]);
  }
  return space;
}

std::unique_ptr<ColorSpace> LabColorSpace::clone() const {
  return std::make_unique<LabColorSpace>(*this);
}

void LabColorSpace::toRgb(const Color& color, RgbColor* rgb) const {
  // For u at or above 6/29 the value is cubed; below it a line of slope 108/841, equal to 3 *
  // (6/29)^2, is used.
  auto f = [](double u) { return u >= 6.0 / 29 ? u * u * u : (u - 4.0 / 29) * (108.0 / 841); };
  const double t = (colorCompToDouble(color.c[0]) + 16) * (1.0 / 116);
  // The factor equals 1/(65536 * 500) and the one below 1/(65536 * 200), so tA is t + a/500 and tB
  // is t - b/200, with a and b read as reals.
  const double tA = t + color.c[1] * 3.0517578125e-8;
  const double tB = t - color.c[2] * 7.62939453125e-8;
  const double xyz[3] = {f(tA) * whitePoint[0], f(t) * whitePoint[1], f(tB) * whitePoint[2]};
  const double k[3] = {kr, kg, kb};
  ColorComp out[3];
  for (int i = 0; i < 3; ++i) {
    double linear =
        (kXyzToRgb[i][0] * xyz[0] + kXyzToRgb[i][1] * xyz[1] + kXyzToRgb[i][2] * xyz[2]) * k[i];
    // The negated test also sends NaN to 0; after the clip, the square root of 0.25 gives 32768.
    // With L 100 and a = b = 0, t is 1, xyz is the white point and every channel is 65536.
    if (!(linear > 0)) linear = 0;
    if (linear > 1) linear = 1;
    out[i] = static_cast<ColorComp>(std::pow(linear, 0.5) * 65536);
  }
  *rgb = {out[0], out[1], out[2]};
}

void LabColorSpace::toGray(const Color& color, ColorComp* gray) const {
  RgbColor rgb;
  toRgb(color, &rgb);
  *gray = roundClamped(0.587 * rgb.g + 0.299 * rgb.r + 0.114 * rgb.b);
}

void LabColorSpace::toCmyk(const Color& color, CmykColor* cmyk) const {
  RgbColor rgb;
  toRgb(color, &rgb);
  rgbToCmyk(rgb, cmyk);
}

void LabColorSpace::defaultColor(Color* color) const {
  color->c[0] = 0;
  // a and b start at zero moved into their ranges: a range of 10..50 starts a at 10, stored as
  // 655360.
  color->c[1] = doubleToColorComp(zeroInRange(aMin, aMax));
  color->c[2] = doubleToColorComp(zeroInRange(bMin, bMax));
}

void LabColorSpace::defaultRanges(double* decodeLow, double* decodeRange, int) const {
  // L decodes from 0 over 100, while a and b span their own Range bounds.
  decodeLow[0] = 0;
  decodeRange[0] = 100;
  decodeLow[1] = aMin;
  decodeRange[1] = aMax - aMin;
  decodeLow[2] = bMin;
  decodeRange[2] = bMax - bMin;
}

}  // namespace paxodor
