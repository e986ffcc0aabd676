#include "reader/page_attrs.h"

#include <algorithm>
#include <utility>

#include "reader/pdf_document.h"
#include "reader/report_error.h"

namespace paxodor {

void PdfRect::clipTo(const PdfRect& limit) {
  x1 = std::clamp(x1, limit.x1, std::max(limit.x1, limit.x2));
  x2 = std::clamp(x2, limit.x1, std::max(limit.x1, limit.x2));
  y1 = std::clamp(y1, limit.y1, std::max(limit.y1, limit.y2));
  y2 = std::clamp(y2, limit.y1, std::max(limit.y1, limit.y2));
}

PageAttrs::PageAttrs() {
  mediaBox = PdfRect{0, 0, 50, 50};
  cropBox = bleedBox = trimBox = artBox = mediaBox;
  for (PdfObject* o :
       {&lastModified, &boxColorInfo, &group, &metadata, &pieceInfo, &separationInfo, &resources})
    o->setNull();
}

PageAttrs::PageAttrs(const PageAttrs* parent, PdfDict* dict) {
  if (parent) {
    mediaBox = parent->mediaBox;
    cropBox = parent->cropBox;
    haveCropBox = parent->haveCropBox;
    rotate = parent->rotate;
    parent->resources.copyTo(&resources);
  } else {
    mediaBox = PdfRect{0, 0, 612, 792};
    resources.setNull();
  }
  readBox(dict, "MediaBox", &mediaBox);
  if (readBox(dict, "CropBox", &cropBox)) haveCropBox = true;
  if (!haveCropBox) cropBox = mediaBox;
  bleedBox = cropBox;
  readBox(dict, "BleedBox", &bleedBox);
  trimBox = cropBox;
  readBox(dict, "TrimBox", &trimBox);
  artBox = cropBox;
  readBox(dict, "ArtBox", &artBox);

  PdfObject value;
  dict->lookup("Rotate", &value);
  if (value.isInt()) {
    // Normalised arithmetically: a loop of steps of 360 would take long for a huge value.
    rotate = value.intValue() % 360;
    if (rotate < 0) rotate += 360;
  }

  dict->lookup("LastModified", &lastModified);
  dict->lookup("BoxColorInfo", &boxColorInfo);
  dict->lookup("Group", &group);
  dict->lookup("Metadata", &metadata);
  dict->lookup("PieceInfo", &pieceInfo);
  dict->lookup("SeparationInfo", &separationInfo);

  dict->lookup("Resources", &value);
  if (value.isDict()) resources = std::move(value);
}

void PageAttrs::clipBoxes() {
  cropBox.clipTo(mediaBox);
  bleedBox.clipTo(mediaBox);
  trimBox.clipTo(mediaBox);
  artBox.clipTo(mediaBox);
}

bool PageAttrs::readBox(PdfDict* dict, const char* key, PdfRect* box) {
  PdfObject value;
  dict->lookup(key, &value);
  if (!value.isArray() || value.array()->length() != 4) return false;
  double v[4];
  bool good = true;
  for (int i = 0; i < 4; ++i) {
    PdfObject element;
    value.array()->get(i, &element);
    if (element.isNum())
      v[i] = element.numValue();
    else
      good = false;
  }
  if (!good) return false;
  if (v[0] > v[2]) std::swap(v[0], v[2]);
  if (v[1] > v[3]) std::swap(v[1], v[3]);
  *box = PdfRect{v[0], v[1], v[2], v[3]};
  return true;
}

// ---------------------------------------------------------------------------------------

Page::Page(PdfDocument* document, int number)
    : document_(document),
      xref_(document ? document->table() : nullptr),
      number_(number),
      attrs_(std::make_unique<PageAttrs>()) {
  annots_.setNull();
  contents_.setNull();
}

Page::Page(PdfDocument* document, int number, PdfDict* dict, std::unique_ptr<PageAttrs> attrs)
    : document_(document),
      xref_(document ? document->table() : nullptr),
      number_(number),
      attrs_(std::move(attrs)) {
  attrs_->clipBoxes();
  dict->lookupRaw("Annots", &annots_);
  if (!annots_.isRef() && !annots_.isArray() && !annots_.isNull()) {
    reportError(kErrSyntaxError, -1, "Page annotations object (page {0:d}) is wrong type ({1:s})",
                number_, annots_.typeName());
    annots_.setNull();
    contents_.setNull();
    ok_ = false;
    return;
  }
  dict->lookupRaw("Contents", &contents_);
  if (!contents_.isRef() && !contents_.isArray() && !contents_.isNull()) {
    reportError(kErrSyntaxError, -1, "Page contents object (page {0:d}) is wrong type ({1:s})",
                number_, contents_.typeName());
    contents_.setNull();
    ok_ = false;
  }
}

}  // namespace paxodor
