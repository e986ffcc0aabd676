#include "reader/content/image_color_map.h"

#include "reader/content/special_color_space.h"
#include "reader/report_error.h"

namespace paxodor {

namespace {

// Tables of 16-bit samples take 256 KB each. Freed, such blocks go back to the system, so
// an image painted again and again (a pattern cell at every tile, a form on every page)
// would take fresh memory on each paint and fill it again, which costs far more than the
// painting. A few large tables are kept per thread for the next map; one that holds a
// component's decoded values is taken as it is by a map that decodes the same way.
constexpr size_t kLargeTable = 4096;
constexpr size_t kSpareTables = 8;
struct SpareTable {
  std::vector<ColorComp> values;
  bool decoded = false;  // values hold low + s * range / maxPixel for every sample s
  double low = 0, range = 0;
};
thread_local std::vector<SpareTable> spareTables;

// Sizes table for entries, reusing a large table freed before. With decoded, true when the
// table taken already holds low + s * range / maxPixel for every sample s.
bool makeTable(std::vector<ColorComp>* table, size_t entries, bool decoded, double low = 0,
               double range = 0) {
  if (entries >= kLargeTable) {
    const auto holdsValues = [&](const SpareTable& spare) {
      return decoded && spare.decoded && spare.low == low && spare.range == range;
    };
    auto match = spareTables.end();
    for (auto it = spareTables.begin(); it != spareTables.end(); ++it) {
      if (it->values.size() != entries) continue;
      const bool holds = holdsValues(*it);
      if (match == spareTables.end() || holds) match = it;
      if (holds) break;
    }
    if (match != spareTables.end()) {
      const bool ready = holdsValues(*match);
      *table = std::move(match->values);
      spareTables.erase(match);
      return ready;
    }
  }
  table->resize(entries);
  return false;
}

void keepTable(std::vector<ColorComp>* table, bool decoded, double low, double range) {
  if (table->size() < kLargeTable) return;
  if (spareTables.size() == kSpareTables) spareTables.erase(spareTables.begin());
  spareTables.push_back({std::move(*table), decoded, low, range});
}

}  // namespace

ImageColorMap::~ImageColorMap() {
  for (int i = 0; i < nComps_; ++i) keepTable(&lookup_[i], true, decodeLow_[i], decodeRange_[i]);
  for (int j = 0; j < nComps2_; ++j) keepTable(&lookup2_[j], false, 0, 0);
}

ImageColorMap::ImageColorMap(int bits, const PdfObject* decode,
                             std::unique_ptr<ColorSpace> colorSpace)
    : colorSpace_(std::move(colorSpace)), bits_(bits) {
  // Other widths have no sample values to tabulate, or tables too large to hold.
  if (bits < 1 || bits > kMaxBits) return;
  const int maxPixel = (1 << bits) - 1;
  if (!readDecode(decode, maxPixel)) return;
  const size_t entries = static_cast<size_t>(maxPixel) + 1;

  for (int i = 0; i < nComps_; ++i) {
    if (makeTable(&lookup_[i], entries, true, decodeLow_[i], decodeRange_[i])) continue;
    for (int s = 0; s <= maxPixel; ++s) {
      lookup_[i][s] = doubleToColorComp(s * decodeRange_[i] / maxPixel + decodeLow_[i]);
    }
  }

  if (colorSpace_->family() == kFamilyIndexed) {
    const auto* indexed = static_cast<const IndexedColorSpace*>(colorSpace_.get());
    colorSpace2_ = indexed->base();
    nComps2_ = colorSpace2_->componentCount();
    double low2[kMaxColorComps], range2[kMaxColorComps];
    colorSpace2_->defaultRanges(low2, range2, indexed->indexHigh());
    const uint8_t* palette = indexed->lookup();
    const int indexHigh = indexed->indexHigh();
    for (int j = 0; j < nComps2_; ++j) makeTable(&lookup2_[j], entries, false);
    for (int s = 0; s <= maxPixel; ++s) {
      const double x = s * decodeRange_[0] / maxPixel + decodeLow_[0] + 0.5;
      const int index = !(x > 0) ? 0 : x >= indexHigh ? indexHigh : static_cast<int>(x);
      for (int j = 0; j < nComps2_; ++j) {
        lookup2_[j][s] =
            doubleToColorComp(palette[index * nComps2_ + j] * (1.0 / 255) * range2[j] + low2[j]);
      }
    }
  } else if (colorSpace_->family() == kFamilySeparation) {
    const auto* separation = static_cast<const SeparationColorSpace*>(colorSpace_.get());
    colorSpace2_ = separation->alt();
    nComps2_ = colorSpace2_->componentCount();
    for (int j = 0; j < nComps2_; ++j) makeTable(&lookup2_[j], entries, false);
    for (int s = 0; s <= maxPixel; ++s) {
      double in[PdfFunction::kMaxInputs] = {};
      // Outputs the transform does not give stay 0.
      double out[PdfFunction::kMaxOutputs] = {};
      in[0] = s * decodeRange_[0] / maxPixel + decodeLow_[0];
      separation->func()->evaluate(in, out);
      for (int j = 0; j < nComps2_; ++j) lookup2_[j][s] = doubleToColorComp(out[j]);
    }
  }
  ok_ = true;
}

bool ImageColorMap::readDecode(const PdfObject* decode, int maxPixel) {
  const int count = colorSpace_->componentCount();
  if (!decode || decode->isNull()) {
    nComps_ = count;
    colorSpace_->defaultRanges(decodeLow_.data(), decodeRange_.data(), maxPixel);
    return true;
  }
  if (!decode->isArray()) return false;
  nComps_ = decode->array()->length() / 2;
  if (nComps_ < count) return false;
  if (nComps_ > count) {
    reportError(kErrSyntaxError, -1, "Too many elements in Decode array");
    nComps_ = count;
  }
  for (int i = 0; i < nComps_; ++i) {
    PdfObject low, high;
    decode->array()->get(2 * i, &low);
    decode->array()->get(2 * i + 1, &high);
    if (!low.isNum() || !high.isNum()) return false;
    decodeLow_[i] = low.numValue();
    decodeRange_[i] = high.numValue() - low.numValue();
  }
  return true;
}

}  // namespace paxodor
