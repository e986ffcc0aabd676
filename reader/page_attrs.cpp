/*
 * Builds the attributes of a page or page-tree node from its dictionary, on top of those of its
 * parent, and wraps a loaded page with its Annots and Contents. The PageAttrs constructor finds
 * the thirteen attribute keys in one pass over the dictionary. It then reads the inheritable
 * boxes, rotation and resources, falling back to the parent or to defaults, and takes the
 * page-level objects only from the dictionary itself. Page takes ownership of those attributes,
 * clips the boxes to the MediaBox and checks the types of Annots and Contents, setting ok() false
 * when either is wrong.
 */
#include "reader/page_attrs.h"

#include <algorithm>
#include <array>
#include <utility>

#include "reader/common_names.h"
#include "reader/pdf_document.h"
#include "reader/report_error.h"

namespace paxodor {

void PdfRect::clipTo(const PdfRect& limit) {
  // Each coordinate is held inside limit; the upper bound uses max so it never falls below the
  // lower one, which std::clamp requires, even when limit has unordered corners. Example: limit 0
  // 0 100 100 turns -5 10 200 50 into 0 10 100 50.
  x1 = std::clamp(x1, limit.x1, std::max(limit.x1, limit.x2));
  x2 = std::clamp(x2, limit.x1, std::max(limit.x1, limit.x2));
  y1 = std::clamp(y1, limit.y1, std::max(limit.y1, limit.y2));
  y2 = std::clamp(y2, limit.y1, std::max(limit.y1, limit.y2));
}

PageAttrs::PageAttrs() {
  // Every other box starts equal to this MediaBox, and the page-level objects below start null.
  mediaBox = PdfRect{0, 0, 50, 50};
  cropBox = bleedBox = trimBox = artBox = mediaBox;
  for (PdfObject* o :
       {&lastModified, &boxColorInfo, &group, &metadata, &pieceInfo, &separationInfo, &resources})
    o->setNull();
}

namespace {

// The entries a page or page-tree node can give.
enum AttrEntry {
  kMediaBox,
  kCropBox,
  kBleedBox,
  kTrimBox,
  kArtBox,
  kRotate,
  kLastModified,
  kBoxColorInfo,
  kGroup,
  kMetadata,
  kPieceInfo,
  kSeparationInfo,
  kResources,
  kAttrEntryCount
};

// Indexed by AttrEntry, so the order must stay that of the enum.
constexpr const char* kAttrKeys[kAttrEntryCount] = {
    "MediaBox",  "CropBox",        "BleedBox",     "TrimBox", "ArtBox",
    "Rotate",    "LastModified",   "BoxColorInfo", "Group",   "Metadata",
    "PieceInfo", "SeparationInfo", "Resources"};

// Where each entry stands in dict, -1 where it has none, found in one pass over its keys
// (a lookup per entry would pass over them thirteen times). The keys are all common
// names, so they compare by their shared text; the first of repeated keys wins, as in
// a lookup.
std::array<int, kAttrEntryCount> findAttrEntries(const PdfDict* dict) {
  // Built once, on the first call, holding the shared text of each key in AttrEntry order.
  static const std::array<const char*, kAttrEntryCount> shared = [] {
    std::array<const char*, kAttrEntryCount> texts{};
    for (int e = 0; e < kAttrEntryCount; ++e) texts[e] = commonName(kAttrKeys[e]);
    return texts;
  }();
  std::array<int, kAttrEntryCount> at;
  at.fill(-1);
  for (int i = 0; i < dict->length(); ++i) {
    const char* key = dict->keyAt(i);
    // A key that is not already shared is swapped for its shared text; a key with none cannot be
    // an attribute key and is skipped.
    if (!isCommonName(key) && !(key = commonName(key))) continue;
    for (int e = 0; e < kAttrEntryCount; ++e) {
      if (shared[e] == key) {
        // Only the first of repeated keys is kept.
        if (at[e] < 0) at[e] = i;
        break;
      }
    }
  }
  return at;
}

// The value of entry e of dict (references followed), or null.
PdfObject* attrValue(const PdfDict* dict, const std::array<int, kAttrEntryCount>& at, int e,
                     PdfObject* out) {
  // An absent entry sets out to null, so callers treat absent and null alike.
  return at[e] < 0 ? out->setNull() : dict->valueAt(at[e], out);
}

// Four numbers with the corners put in order; false leaves box alone.
bool readBoxValue(const PdfObject& value, PdfRect* box) {
  // Anything but an array of exactly four elements fails.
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
  // For example, [612 792 0 0] becomes 0 0 612 792.
  if (v[0] > v[2]) std::swap(v[0], v[2]);
  if (v[1] > v[3]) std::swap(v[1], v[3]);
  *box = PdfRect{v[0], v[1], v[2], v[3]};
  return true;
}

}  // namespace

PageAttrs::PageAttrs(const PageAttrs* parent, PdfDict* dict) {
  // Only MediaBox, CropBox with its flag, Rotate and Resources come from the parent; the other
  // boxes are set below from this node's CropBox.
  if (parent) {
    mediaBox = parent->mediaBox;
    cropBox = parent->cropBox;
    haveCropBox = parent->haveCropBox;
    rotate = parent->rotate;
    parent->resources.copyTo(&resources);
  } else {
    // A root with no MediaBox of its own gets 612 x 792 points.
    mediaBox = PdfRect{0, 0, 612, 792};
    resources.setNull();
  }
  const std::array<int, kAttrEntryCount> at = findAttrEntries(dict);
  PdfObject value;
  auto readEntryBox = [&](int e, PdfRect* box) {
    return readBoxValue(*attrValue(dict, at, e, &value), box);
  };
  // A missing or malformed MediaBox keeps the inherited or default one.
  readEntryBox(kMediaBox, &mediaBox);
  if (readEntryBox(kCropBox, &cropBox)) haveCropBox = true;
  // With no CropBox here or in any ancestor, the CropBox follows this node's MediaBox, which may
  // differ from the parent's; an inherited CropBox is kept as it stands.
  if (!haveCropBox) cropBox = mediaBox;
  // BleedBox, TrimBox and ArtBox are never inherited: a parent BleedBox of 0 0 5 5 over an
  // inherited CropBox of 1 2 3 4 still gives the page a BleedBox of 1 2 3 4.
  bleedBox = cropBox;
  readEntryBox(kBleedBox, &bleedBox);
  trimBox = cropBox;
  readEntryBox(kTrimBox, &trimBox);
  artBox = cropBox;
  readEntryBox(kArtBox, &artBox);

  // Only an integer counts; /Rotate 90.0 keeps the inherited value.
  if (attrValue(dict, at, kRotate, &value)->isInt()) {
    // Normalised arithmetically: a loop of steps of 360 would take long for a huge value.
    rotate = value.intValue() % 360;
    // In C++, % keeps the sign: -90 gives -90, then 270; -2147483647 gives -127, then 233.
    if (rotate < 0) rotate += 360;
  }

  // These page-level objects are not inherited: an absent entry leaves them null.
  attrValue(dict, at, kLastModified, &lastModified);
  attrValue(dict, at, kBoxColorInfo, &boxColorInfo);
  attrValue(dict, at, kGroup, &group);
  attrValue(dict, at, kMetadata, &metadata);
  attrValue(dict, at, kPieceInfo, &pieceInfo);
  attrValue(dict, at, kSeparationInfo, &separationInfo);

  // A Resources entry that is not a dictionary, such as an integer, keeps the inherited resources.
  if (attrValue(dict, at, kResources, &value)->isDict()) resources = std::move(value);
}

void PageAttrs::clipBoxes() {
  // The MediaBox itself is left as read.
  cropBox.clipTo(mediaBox);
  bleedBox.clipTo(mediaBox);
  trimBox.clipTo(mediaBox);
  artBox.clipTo(mediaBox);
}

bool PageAttrs::readBox(PdfDict* dict, const char* key, PdfRect* box) {
  PdfObject value;
  // Goes through a key lookup rather than the one-pass search the constructor uses.
  return readBoxValue(*dict->lookup(key, &value), box);
}

// ---------------------------------------------------------------------------------------

Page::Page(PdfDocument* document, int number)
    : document_(document),
      xref_(document ? document->table() : nullptr),
      number_(number),
      attrs_(std::make_unique<PageAttrs>()) {
  // The attributes are the 50 x 50 defaults, and ok() stays true.
  annots_.setNull();
  contents_.setNull();
}

Page::Page(PdfDocument* document, int number, PdfDict* dict, std::unique_ptr<PageAttrs> attrs)
    : document_(document),
      xref_(document ? document->table() : nullptr),
      number_(number),
      attrs_(std::move(attrs)) {
  // Clipped here, so the boxes this page exposes lie within its MediaBox.
  attrs_->clipBoxes();
  // Looked up raw, so a reference is kept as a reference; an absent entry stays null and is
  // accepted.
  dict->lookupRaw("Annots", &annots_);
  if (!annots_.isRef() && !annots_.isArray() && !annots_.isNull()) {
    reportError(kErrSyntaxError, -1, "Page annotations object (page {0:d}) is wrong type ({1:s})",
                number_, annots_.typeName());
    // On a bad Annots, Contents is never read; both are left null and ok() is false.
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
