#pragma once

#include <array>
#include <memory>
#include <vector>

#include "reader/content/color_space.h"

namespace paxodor {

// The colours of an image's sample values, computed once per image into tables with one
// entry per possible sample, so that a device converts each pixel by indexing alone.
class ImageColorMap {
 public:
  static constexpr int kMaxBits = 16;

  // Takes the colour space over; decode is the image's /Decode value or null.
  ImageColorMap(int bits, const PdfObject* decode, std::unique_ptr<ColorSpace> colorSpace);
  ~ImageColorMap();
  ImageColorMap(const ImageColorMap&) = delete;
  ImageColorMap& operator=(const ImageColorMap&) = delete;

  bool isOk() const { return ok_; }
  int bits() const { return bits_; }
  const ColorSpace* colorSpace() const { return colorSpace_.get(); }
  int nComps() const { return nComps_; }
  // The base of an Indexed space or the alternate of a Separation space; null otherwise.
  const ColorSpace* colorSpace2() const { return colorSpace2_; }
  int nComps2() const { return nComps2_; }
  // lookup(i)[s]: component i of colorSpace for sample value s; lookup2(j)[s]: component j
  // of colorSpace2 for the sample s of the image's one component. Null when unused.
  const ColorComp* lookup(int i) const { return table(lookup_, i); }
  const ColorComp* lookup2(int j) const { return table(lookup2_, j); }
  double decodeLow(int i) const { return decodeLow_[i]; }
  double decodeRange(int i) const { return decodeRange_[i]; }

 private:
  using Tables = std::array<std::vector<ColorComp>, kMaxColorComps>;
  static const ColorComp* table(const Tables& tables, int i) {
    return tables[i].empty() ? nullptr : tables[i].data();
  }
  bool readDecode(const PdfObject* decode, int maxPixel);

  std::unique_ptr<ColorSpace> colorSpace_;
  int bits_;
  int nComps_ = 0;
  const ColorSpace* colorSpace2_ = nullptr;
  int nComps2_ = 0;
  Tables lookup_;
  Tables lookup2_;
  std::array<double, kMaxColorComps> decodeLow_{};
  std::array<double, kMaxColorComps> decodeRange_{};
  bool ok_ = false;
};

}  // namespace paxodor
