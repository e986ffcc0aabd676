/*
 * Turns ICCBased, Indexed, Separation, DeviceN and Pattern color-space arrays into ColorSpace
 * objects. Each parse checks the array's shape, reports faults through reportError and returns
 * null on failure. Nested spaces are parsed through ColorSpace::parse with depth raised by one.
 * Indexed and tinted spaces convert colours by first mapping to their base or alternate space,
 * then delegating toGray, toRgb or toCmyk to it. clone deep-copies every owned sub-space and
 * table, and processColorMask carries bits 1, 2, 4 and 8 for the four process colorants.
 */
#include "reader/content/special_color_space.h"

#include "reader/pdf_stream.h"
#include "reader/report_error.h"

namespace paxodor {

namespace {

void syntaxError(const char* message) { reportError(kErrSyntaxError, -1, message); }

// Returns one bit per process colorant; 0 means the name is not one of the four.
int colorantMask(const std::string& name) {
  if (name == "Cyan") return 1;
  if (name == "Magenta") return 2;
  if (name == "Yellow") return 4;
  if (name == "Black") return 8;
  return 0;
}

// Elements 2 and 3 of a Separation or DeviceN array: the alternate space and the tint
// transform (which reports its own faults).
bool parseAltAndFunction(const PdfArray* array, int depth, const char* altMessage,
                         std::unique_ptr<ColorSpace>* alt, std::unique_ptr<PdfFunction>* func) {
  // The alternate is parsed before the function, so a bad alternate is reported here and the
  // function is never read.
  PdfObject element;
  array->get(2, &element);
  *alt = ColorSpace::parse(&element, depth + 1);
  if (!*alt) {
    syntaxError(altMessage);
    return false;
  }
  array->get(3, &element);
  *func = PdfFunction::parse(&element, 0);
  return *func != nullptr;
}

}  // namespace

// ---- ICCBased

IccBasedColorSpace::IccBasedColorSpace(int nComps, std::unique_ptr<ColorSpace> alt, int refNumber,
                                       int refGeneration)
    : nComps_(nComps), alt_(std::move(alt)), refNumber_(refNumber), refGeneration_(refGeneration) {}

// Expects [/ICCBased stream], where the stream dictionary carries an integer N and optional
// Alternate and Range.
std::unique_ptr<ColorSpace> IccBasedColorSpace::parse(const PdfArray* array, int depth) {
  if (array->length() < 2) {
    syntaxError("Bad ICCBased color space");
    return nullptr;
  }
  int refNumber = 0, refGeneration = 0;
  PdfObject raw;
  // The raw element keeps the indirect reference before resolution, so the space records which
  // object it came from. A direct stream leaves 0 and 0.
  array->getRaw(1, &raw);
  if (raw.isRef()) {
    refNumber = raw.refNumber();
    refGeneration = raw.refGeneration();
  }
  PdfObject stream;
  array->get(1, &stream);
  if (!stream.isStream() || !stream.stream()->dictionary()) {
    syntaxError("Bad ICCBased color space (stream)");
    return nullptr;
  }
  const PdfDict* dict = stream.stream()->dictionary();
  PdfObject n;
  dict->lookup("N", &n);
  if (!n.isInt()) {
    syntaxError("Bad ICCBased color space (N)");
    return nullptr;
  }
  int nComps = n.intValue();
  if (nComps > kMaxComps) {
    reportError(kErrSyntaxError, -1, "ICCBased color space with too many ({0:d} > 4) components",
                nComps);
    // N is clamped so later loops over rangeMin_ and rangeMax_ stay in bounds. Range must then
    // match the clamped count.
    nComps = kMaxComps;
  }
  std::unique_ptr<ColorSpace> alt;
  PdfObject alternate;
  dict->lookup("Alternate", &alternate);
  // An Alternate that fails to parse falls back to a device space chosen by N. For example, N = 3
  // gives DeviceRGB, while N = 2 has no fallback and fails below.
  if (!alternate.isNull()) alt = ColorSpace::parse(&alternate, depth + 1);
  if (!alt) {
    if (nComps == 1) {
      alt = std::make_unique<DeviceGrayColorSpace>();
    } else if (nComps == 3) {
      alt = std::make_unique<DeviceRgbColorSpace>();
    } else if (nComps == 4) {
      alt = std::make_unique<DeviceCmykColorSpace>();
    }
  }
  // A space of no components (or fewer) could not be painted with or decoded.
  if (!alt || nComps < 1) {
    syntaxError("Bad ICCBased color space - invalid N");
    return nullptr;
  }
  auto space =
      std::make_unique<IccBasedColorSpace>(nComps, std::move(alt), refNumber, refGeneration);
  PdfObject range;
  dict->lookup("Range", &range);
  // Range is applied only with exactly two numbers per component, for example 6 entries when N =
  // 3. Otherwise the values set by the constructor stay. A non-numeric bound becomes 0.
  if (range.isArray() && range.array()->length() == 2 * nComps) {
    for (int i = 0; i < nComps; ++i) {
      PdfObject low, high;
      range.array()->get(2 * i, &low);
      range.array()->get(2 * i + 1, &high);
      space->rangeMin_[i] = low.isNum() ? low.numValue() : 0.0;
      space->rangeMax_[i] = high.isNum() ? high.numValue() : 0.0;
    }
  }
  return space;
}

std::unique_ptr<ColorSpace> IccBasedColorSpace::clone() const {
  auto copy =
      std::make_unique<IccBasedColorSpace>(nComps_, alt_->clone(), refNumber_, refGeneration_);
  copy->rangeMin_ = rangeMin_;
  copy->rangeMax_ = rangeMax_;
  return copy;
}

void IccBasedColorSpace::defaultColor(Color* color) const {
  for (int i = 0; i < nComps_; ++i) {
    // Each component's initial value is derived from that component's own Range bounds through
    // zeroInRange.
    color->c[i] = doubleToColorComp(zeroInRange(rangeMin_[i], rangeMax_[i]));
  }
}

// ---- Indexed

IndexedColorSpace::IndexedColorSpace(std::unique_ptr<ColorSpace> base, int indexHigh)
    : base_(std::move(base)), indexHigh_(indexHigh) {
  // The table is zeroed at componentCount × (indexHigh + 1) bytes. An RGB base with hival 255
  // gives 768 bytes.
  lookup_.assign(static_cast<size_t>(base_->componentCount()) * (indexHigh + 1), 0);
  processColorMask_ = base_->processColorMask();
}

// Expects [/Indexed base hival lookup], where hival is an integer from 0 to 255 and lookup is a
// stream or string of palette bytes.
std::unique_ptr<ColorSpace> IndexedColorSpace::parse(const PdfArray* array, int depth) {
  if (array->length() != 4) {
    syntaxError("Bad Indexed color space");
    return nullptr;
  }
  PdfObject element;
  array->get(1, &element);
  std::unique_ptr<ColorSpace> base = ColorSpace::parse(&element, depth + 1);
  if (!base) {
    syntaxError("Bad Indexed color space (base color space)");
    return nullptr;
  }
  array->get(2, &element);
  if (!element.isInt()) {
    syntaxError("Bad Indexed color space (hival)");
    return nullptr;
  }
  if (element.intValue() < 0 || element.intValue() > 255) {
    syntaxError("Bad Indexed color space (invalid indexHigh value)");
    return nullptr;
  }
  const int n = base->componentCount();
  auto space = std::make_unique<IndexedColorSpace>(std::move(base), element.intValue());
  uint8_t* lookup = space->lookup_.data();
  array->get(3, &element);
  if (element.isStream()) {
    PdfStream* stream = element.stream();
    stream->rewind();
    // A stream ending inside an entry drops that entry and all after it. For example, an RGB base
    // with 7 bytes keeps entries 0 and 1 and sets indexHigh_ to 1. The 0xFF bytes written into the
    // partial entry are trimmed by the resize below.
    for (int i = 0; i <= space->indexHigh_; ++i) {
      bool shortEntry = false;
      for (int j = 0; j < n; ++j) {
        int c = stream->getChar();
        if (c < 0) {
          syntaxError("Bad Indexed color space (lookup table stream too short)");
          c = 0xFF;
          shortEntry = true;
        }
        lookup[i * n + j] = static_cast<uint8_t>(c);
      }
      if (shortEntry) {
        space->indexHigh_ = i - 1;
        break;
      }
    }
    stream->close();
  } else if (element.isString()) {
    const ByteString* s = element.string();
    if (s->length() < n * (space->indexHigh_ + 1)) {
      syntaxError("Bad Indexed color space (lookup table string too short)");
      // A short string keeps only whole entries: 7 bytes for RGB gives 7 / 3 − 1 = 1. The n > 0
      // test avoids dividing by zero for a base of no components.
      space->indexHigh_ = n > 0 ? s->length() / n - 1 : space->indexHigh_;
    }
    std::copy_n(s->bytes(), static_cast<size_t>(n) * (space->indexHigh_ + 1), lookup);
  } else {
    syntaxError("Bad Indexed color space (lookup table)");
    return nullptr;
  }
  // Without a single entry there is no colour to map to.
  if (space->indexHigh_ < 0) return nullptr;
  // This shrinks the table to the surviving entries, so its size always matches indexHigh_.
  space->lookup_.resize(static_cast<size_t>(n) * (space->indexHigh_ + 1));
  return space;
}

std::unique_ptr<ColorSpace> IndexedColorSpace::clone() const {
  // The constructor allocates a zeroed table for indexHigh_ + 1 entries, which the copied table
  // then replaces at the same size.
  auto copy = std::make_unique<IndexedColorSpace>(base_->clone(), indexHigh_);
  copy->lookup_ = lookup_;
  return copy;
}

void IndexedColorSpace::mapToBase(const Color& color, Color* baseColor) const {
  double low[kMaxColorComps], range[kMaxColorComps];
  base_->defaultRanges(low, range, indexHigh_);
  // Adding 0.5 rounds to the nearest index: 2.4 gives 2.9 and index 2, while 2.6 gives 3.1 and
  // index 3. !(x > 0) also sends NaN to index 0.
  const double x = colorCompToDouble(color.c[0]) + 0.5;
  // Limited to the palette: an index outside it would read past the table.
  const int index = !(x > 0) ? 0 : x >= indexHigh_ ? indexHigh_ : static_cast<int>(x);
  const int n = base_->componentCount();
  for (int j = 0; j < n; ++j) {
    // Each palette byte is scaled into the base's decode range: low + byte / 255 × range. With low
    // 0 and range 1, byte 255 gives 1.0.
    baseColor->c[j] = doubleToColorComp(lookup_[index * n + j] * (1.0 / 255) * range[j] + low[j]);
  }
}

// All three conversions resolve the palette entry first and then let the base space convert it.
void IndexedColorSpace::toGray(const Color& color, ColorComp* gray) const {
  Color baseColor;
  mapToBase(color, &baseColor);
  base_->toGray(baseColor, gray);
}

void IndexedColorSpace::toRgb(const Color& color, RgbColor* rgb) const {
  Color baseColor;
  mapToBase(color, &baseColor);
  base_->toRgb(baseColor, rgb);
}

void IndexedColorSpace::toCmyk(const Color& color, CmykColor* cmyk) const {
  Color baseColor;
  mapToBase(color, &baseColor);
  base_->toCmyk(baseColor, cmyk);
}

void IndexedColorSpace::defaultRanges(double* decodeLow, double* decodeRange,
                                      int maxImgPixel) const {
  // Image samples decode straight to palette indices; 8-bit samples with maxImgPixel 255 cover 0
  // to 255.
  decodeLow[0] = 0;
  decodeRange[0] = maxImgPixel;
}

// ---- Separation and DeviceN

TintedColorSpace::TintedColorSpace(const TintedColorSpace& other)
    : ColorSpace(other),
      alt_(other.alt_->clone()),
      func_(other.func_->clone()),
      nonMarking_(other.nonMarking_) {}

// Inputs past componentCount and outputs the transform leaves unset are both zeroed. Only the
// first alt_->componentCount() outputs become the alternate colour.
void TintedColorSpace::toAlt(const Color& color, Color* altColor) const {
  double in[PdfFunction::kMaxInputs] = {};
  // Outputs the transform does not give stay 0.
  double out[PdfFunction::kMaxOutputs] = {};
  for (int i = 0; i < componentCount(); ++i) in[i] = colorCompToDouble(color.c[i]);
  func_->evaluate(in, out);
  for (int j = 0; j < alt_->componentCount(); ++j) altColor->c[j] = doubleToColorComp(out[j]);
}

void TintedColorSpace::toGray(const Color& color, ColorComp* gray) const {
  Color altColor;
  toAlt(color, &altColor);
  alt_->toGray(altColor, gray);
}

void TintedColorSpace::toRgb(const Color& color, RgbColor* rgb) const {
  Color altColor;
  toAlt(color, &altColor);
  alt_->toRgb(altColor, rgb);
}

void TintedColorSpace::toCmyk(const Color& color, CmykColor* cmyk) const {
  Color altColor;
  toAlt(color, &altColor);
  alt_->toCmyk(altColor, cmyk);
}

SeparationColorSpace::SeparationColorSpace(std::string name, std::unique_ptr<ColorSpace> alt,
                                           std::unique_ptr<PdfFunction> func)
    : TintedColorSpace(std::move(alt), std::move(func)), name_(std::move(name)) {
  // Only the name None makes a Separation non-marking.
  nonMarking_ = name_ == "None";
  // A recognised colorant replaces the mask; for any other name, the value set earlier stays.
  if (int mask = colorantMask(name_)) processColorMask_ = mask;
}

// Expects [/Separation name alternate tintTransform], exactly four elements.
std::unique_ptr<ColorSpace> SeparationColorSpace::parse(const PdfArray* array, int depth) {
  if (array->length() != 4) {
    syntaxError("Bad Separation color space");
    return nullptr;
  }
  PdfObject element;
  array->get(1, &element);
  if (!element.isName()) {
    syntaxError("Bad Separation color space (name)");
    return nullptr;
  }
  std::string name = element.name();
  std::unique_ptr<ColorSpace> alt;
  std::unique_ptr<PdfFunction> func;
  if (!parseAltAndFunction(array, depth, "Bad Separation color space (alternate color space)", &alt,
                           &func))
    return nullptr;
  return std::make_unique<SeparationColorSpace>(std::move(name), std::move(alt), std::move(func));
}

std::unique_ptr<ColorSpace> SeparationColorSpace::clone() const {
  return std::unique_ptr<ColorSpace>(new SeparationColorSpace(*this));
}

DeviceNColorSpace::DeviceNColorSpace(std::vector<std::string> names,
                                     std::unique_ptr<ColorSpace> alt,
                                     std::unique_ptr<PdfFunction> func)
    : TintedColorSpace(std::move(alt), std::move(func)), names_(std::move(names)) {
  // The space is non-marking only if every name is None, which also holds for an empty names
  // array. The mask starts empty and is built up name by name.
  nonMarking_ = true;
  processColorMask_ = 0;
  for (const auto& name : names_) {
    if (name != "None") nonMarking_ = false;
    const int mask = colorantMask(name);
    // Any name other than a process colorant forces all four bits, and OR keeps them set. For
    // example, [Cyan Black] gives 9, while [Cyan Spot] and [Spot Cyan] both give 15.
    processColorMask_ = mask ? processColorMask_ | mask : 15;
  }
}

std::unique_ptr<ColorSpace> DeviceNColorSpace::parse(const PdfArray* array, int depth) {
  // A fifth element is allowed but not read here.
  if (array->length() != 4 && array->length() != 5) {
    syntaxError("Bad DeviceN color space");
    return nullptr;
  }
  PdfObject element;
  array->get(1, &element);
  if (!element.isArray()) {
    syntaxError("Bad DeviceN color space (names)");
    return nullptr;
  }
  int n = element.array()->length();
  // Only the first kMaxColorComps names are read after the report, so a longer array is truncated
  // rather than rejected.
  if (n > kMaxColorComps) {
    reportError(kErrSyntaxError, -1, "DeviceN color space with too many ({0:d} > {1:d}) components",
                n, kMaxColorComps);
    n = kMaxColorComps;
  }
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    PdfObject name;
    element.array()->get(i, &name);
    // A single non-name entry rejects the whole space.
    if (!name.isName()) {
      syntaxError("Bad DeviceN color space (names)");
      return nullptr;
    }
    names.emplace_back(name.name());
  }
  std::unique_ptr<ColorSpace> alt;
  std::unique_ptr<PdfFunction> func;
  if (!parseAltAndFunction(array, depth, "Bad DeviceN color space (alternate color space)", &alt,
                           &func))
    return nullptr;
  return std::make_unique<DeviceNColorSpace>(std::move(names), std::move(alt), std::move(func));
}

std::unique_ptr<ColorSpace> DeviceNColorSpace::clone() const {
  return std::unique_ptr<ColorSpace>(new DeviceNColorSpace(*this));
}

void DeviceNColorSpace::defaultColor(Color* color) const {
  // One component per colorant is set to full tint.
  for (size_t i = 0; i < names_.size(); ++i) color->c[i] = kColorCompOne;
}

// ---- Pattern

std::unique_ptr<ColorSpace> PatternColorSpace::parse(const PdfArray* array, int depth) {
  // Accepts [/Pattern] for a pattern without colour components, or [/Pattern under]. An underlying
  // space that is present but invalid fails instead of being dropped.
  if (array->length() != 1 && array->length() != 2) {
    syntaxError("Bad Pattern color space");
    return nullptr;
  }
  std::unique_ptr<ColorSpace> under;
  if (array->length() == 2) {
    PdfObject element;
    array->get(1, &element);
    under = ColorSpace::parse(&element, depth + 1);
    if (!under) {
      syntaxError("Bad Pattern color space (underlying color space)");
      return nullptr;
    }
  }
  return std::make_unique<PatternColorSpace>(std::move(under));
}

std::unique_ptr<ColorSpace> PatternColorSpace::clone() const {
  // A Pattern space without an underlying space stays without one in the copy.
  return std::make_unique<PatternColorSpace>(under_ ? under_->clone() : nullptr);
}

}  // namespace paxodor
