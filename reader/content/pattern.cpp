/*
 * Builds pattern objects from pattern dictionaries and streams. Pattern::parse reads PatternType
 * and hands type 1 to TilingPattern::parse and type 2 to ShadingPattern::parse; any other value
 * gives null. A tiling pattern takes its values from the stream's dictionary, keeps a default and
 * reports an error for each missing or ill-typed entry, and keeps the stream object as the content
 * it draws. A shading pattern wraps a parsed Shading and fails outright when that shading cannot
 * be parsed. clone copies a pattern: the tiling copy goes through copyTo for its PdfObject
 * members, and the shading copy clones its Shading.
 */
#include "reader/content/pattern.h"

#include "reader/content/shading.h"
#include "reader/report_error.h"

namespace paxodor {

namespace {

// A shading pattern may be a plain dictionary and a tiling pattern is a stream, so both are read
// through one dictionary. Any other object gives null.
PdfDict* dictOf(const PdfObject* obj) {
  if (obj->isDict()) return obj->dict();
  if (obj->isStream()) return obj->stream()->dictionary();
  return nullptr;
}

// A six-element Matrix replaces the identity element by element where it holds numbers.
std::array<double, 6> readMatrix(PdfDict* dict) {
  std::array<double, 6> m{1, 0, 0, 1, 0, 0};
  PdfObject array;
  dict->lookup("Matrix", &array);
  // The whole Matrix is ignored unless it is an array of exactly six, so a five-element array
  // keeps the identity. In [2 0 0 2 /x 5], the name at index 4 keeps the identity's 0, which gives
  // {2,0,0,2,0,5}.
  if (array.isArray() && array.array()->length() == 6) {
    for (int i = 0; i < 6; ++i) {
      PdfObject element;
      if (array.array()->get(i, &element)->isNum()) m[i] = element.numValue();
    }
  }
  return m;
}

}  // namespace

std::unique_ptr<Pattern> Pattern::parse(const PdfObject* obj) {
  PdfDict* dict = dictOf(obj);
  if (!dict) return nullptr;
  PdfObject type;
  dict->lookup("PatternType", &type);
  // A missing or non-integer PatternType fails here rather than falling through to either parser.
  if (!type.isInt()) return nullptr;
  if (type.intValue() == 1) return TilingPattern::parse(obj);
  if (type.intValue() == 2) return ShadingPattern::parse(obj);
  return nullptr;
}

TilingPattern::TilingPattern(const TilingPattern& other)
    : Pattern(other),
      paintType_(other.paintType_),
      tilingType_(other.tilingType_),
      bbox_(other.bbox_),
      xStep_(other.xStep_),
      yStep_(other.yStep_),
      matrix_(other.matrix_) {
  // The PdfObject members are copied with copyTo rather than in the initializer list.
  other.resources_.copyTo(&resources_);
  other.contentStream_.copyTo(&contentStream_);
}

std::unique_ptr<TilingPattern> TilingPattern::parse(const PdfObject* obj) {
  // Unlike Pattern::parse, a dictionary is not accepted here, so a non-stream object with
  // PatternType 1 gives null.
  if (!obj->isStream()) return nullptr;
  PdfDict* dict = obj->stream()->dictionary();
  if (!dict) return nullptr;
  std::unique_ptr<TilingPattern> pattern(new TilingPattern());
  PdfObject entry;
  // Each entry is checked on its own. A bad entry is reported and keeps its default (both types 1,
  // BBox 0 0 1 1, both steps 1), and parsing goes on, so a pattern comes back even when every
  // entry is missing.
  if (dict->lookup("PaintType", &entry)->isInt()) {
    pattern->paintType_ = entry.intValue();
  } else {
    reportError(kErrSyntaxWarning, -1, "Invalid or missing PaintType in pattern");
  }
  if (dict->lookup("TilingType", &entry)->isInt()) {
    pattern->tilingType_ = entry.intValue();
  } else {
    reportError(kErrSyntaxWarning, -1, "Invalid or missing TilingType in pattern");
  }
  if (dict->lookup("BBox", &entry)->isArray() && entry.array()->length() == 4) {
    for (int i = 0; i < 4; ++i) {
      PdfObject element;
      // A non-number keeps only that corner's default, so [0 0 /a 10] gives 0 0 1 10.
      if (entry.array()->get(i, &element)->isNum()) pattern->bbox_[i] = element.numValue();
    }
  } else {
    reportError(kErrSyntaxError, -1, "Invalid or missing BBox in pattern");
  }
  if (dict->lookup("XStep", &entry)->isNum()) {
    pattern->xStep_ = entry.numValue();
  } else {
    reportError(kErrSyntaxError, -1, "Invalid or missing XStep in pattern");
  }
  if (dict->lookup("YStep", &entry)->isNum()) {
    pattern->yStep_ = entry.numValue();
  } else {
    reportError(kErrSyntaxError, -1, "Invalid or missing YStep in pattern");
  }
  if (dict->lookup("Resources", &entry)->isDict()) {
    pattern->resources_ = std::move(entry);
  } else {
    // Without a dictionary, resources_ stays the null object that the constructor set.
    reportError(kErrSyntaxError, -1, "Invalid or missing Resources in pattern");
  }
  pattern->matrix_ = readMatrix(dict);
  obj->copyTo(&pattern->contentStream_);
  return pattern;
}

std::unique_ptr<Pattern> TilingPattern::clone() const {
  return std::unique_ptr<Pattern>(new TilingPattern(*this));
}

ShadingPattern::ShadingPattern(std::unique_ptr<Shading> shading,
                               const std::array<double, 6>& matrix)
    : Pattern(2), shading_(std::move(shading)), matrix_(matrix) {}

ShadingPattern::~ShadingPattern() = default;

// Shading patterns must be dictionaries. A failed Shading::parse makes the whole pattern null, so
// every ShadingPattern holds a shading, which clone relies on.
std::unique_ptr<ShadingPattern> ShadingPattern::parse(const PdfObject* obj) {
  if (!obj->isDict()) return nullptr;
  PdfObject entry;
  obj->dict()->lookup("Shading", &entry);
  std::unique_ptr<Shading> shading = Shading::parse(&entry);
  if (!shading) return nullptr;
  return std::unique_ptr<ShadingPattern>(
      new ShadingPattern(std::move(shading), readMatrix(obj->dict())));
}

std::unique_ptr<Pattern> ShadingPattern::clone() const {
  return std::unique_ptr<Pattern>(new ShadingPattern(shading_->clone(), matrix_));
}

}  // namespace paxodor
