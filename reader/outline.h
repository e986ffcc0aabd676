#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "reader/link_action.h"
#include "reader/pdf_object.h"

namespace paxodor {

class CrossRefTable;

// One outline item: its title, action and the references to its relatives. Children are
// not read.
class OutlineItem {
 public:
  OutlineItem(PdfDict* dict, CrossRefTable* table);
  OutlineItem(const OutlineItem&) = delete;
  OutlineItem& operator=(const OutlineItem&) = delete;

  // The items from first through last along the Next links.
  static std::vector<std::unique_ptr<OutlineItem>> readSiblings(const PdfObject& first,
                                                                const PdfObject& last,
                                                                CrossRefTable* table);
  void closeKids() { kids.reset(); }

  CrossRefTable* xref;
  std::vector<uint32_t> title;
  std::unique_ptr<LinkAction> action;
  PdfObject first;
  PdfObject last;
  PdfObject next;
  bool startsOpen = false;
  std::unique_ptr<std::vector<std::unique_ptr<OutlineItem>>> kids;
};

// The top level of the document's outline.
class Outline {
 public:
  Outline(const PdfObject& outlines, CrossRefTable* table);

  // Null when the document has no usable outline.
  const std::vector<std::unique_ptr<OutlineItem>>* items() const { return items_.get(); }

 private:
  std::unique_ptr<std::vector<std::unique_ptr<OutlineItem>>> items_;
};

}  // namespace paxodor
