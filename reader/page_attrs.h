#pragma once

#include <memory>

#include "reader/pdf_object.h"

namespace paxodor {

class PdfDocument;
class CrossRefTable;

// A rectangle in user space, lower-left (x1, y1) and upper-right (x2, y2).
struct PdfRect {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;

  // Clamps every coordinate into limit.
  void clipTo(const PdfRect& limit);
  bool operator==(const PdfRect&) const = default;
};

// The attributes of one page-tree node or page: the boxes, the rotation and the
// resources inherited from its ancestors, and its own page-level objects.
class PageAttrs {
 public:
  // The attributes of an empty page: 50 x 50 points.
  PageAttrs();
  PageAttrs(const PageAttrs* parent, PdfDict* dict);
  PageAttrs(const PageAttrs&) = delete;
  PageAttrs& operator=(const PageAttrs&) = delete;

  // Clips the CropBox, BleedBox, TrimBox and ArtBox to the MediaBox.
  void clipBoxes();
  // Reads one box entry (four numbers, corners put in order); false leaves box alone.
  static bool readBox(PdfDict* dict, const char* key, PdfRect* box);

  PdfRect mediaBox;
  PdfRect cropBox;
  bool haveCropBox = false;
  PdfRect bleedBox;
  PdfRect trimBox;
  PdfRect artBox;
  int rotate = 0;  // 0..359
  PdfObject lastModified;
  PdfObject boxColorInfo;
  PdfObject group;
  PdfObject metadata;
  PdfObject pieceInfo;
  PdfObject separationInfo;
  PdfObject resources;
};

// One loaded page. It owns its attributes.
class Page {
 public:
  // An empty page, standing in for one that cannot be loaded.
  Page(PdfDocument* document, int number);
  Page(PdfDocument* document, int number, PdfDict* dict, std::unique_ptr<PageAttrs> attrs);
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  PdfDocument* document() const { return document_; }
  CrossRefTable* xref() const { return xref_; }
  int number() const { return number_; }
  PageAttrs* attributes() const { return attrs_.get(); }
  const PdfObject& annots() const { return annots_; }
  const PdfObject& contents() const { return contents_; }
  bool ok() const { return ok_; }

 private:
  PdfDocument* document_;
  CrossRefTable* xref_;
  int number_;
  std::unique_ptr<PageAttrs> attrs_;
  PdfObject annots_;
  PdfObject contents_;
  bool ok_ = true;
};

}  // namespace paxodor
