/*
 * Reads the top level of a document outline. Outline takes the raw First and Last references of
 * the outlines dictionary and passes them to readSiblings, which follows Next links and builds an
 * OutlineItem from each dictionary reached. Each item records its title, action, open state and
 * its raw First, Last and Next references, leaving its children unread.
 */
#include "reader/outline.h"

#include <set>
#include <utility>

#include "reader/cross_ref_table.h"
#include "reader/pdf_doc_encoding.h"
#include "reader/report_error.h"

namespace paxodor {

Outline::Outline(const PdfObject& outlines, CrossRefTable* table) {
  // A missing First or Last leaves items_ null, which items() reports as no usable outline.
  if (!outlines.isDict()) return;
  PdfObject first, last;
  outlines.dict()->lookupRaw("First", &first);
  outlines.dict()->lookupRaw("Last", &last);
  if (!first.isRef() || !last.isRef()) return;
  items_ = std::make_unique<std::vector<std::unique_ptr<OutlineItem>>>(
      OutlineItem::readSiblings(first, last, table));
}

OutlineItem::OutlineItem(PdfDict* dict, CrossRefTable* table) : xref(table) {
  PdfObject value;
  dict->lookup("Title", &value);
  if (value.isString()) title = decodeTextString(*value.string());

  // Any non-null Dest wins over A, even one parseDest rejects, which then leaves no action.
  dict->lookup("Dest", &value);
  if (!value.isNull()) {
    action = LinkAction::parseDest(value);
  } else {
    dict->lookup("A", &value);
    if (!value.isNull()) action = LinkAction::parseAction(value, nullptr);
  }
  // Kept raw so the references can be compared and followed later.
  dict->lookupRaw("First", &first);
  dict->lookupRaw("Last", &last);
  dict->lookupRaw("Next", &next);
  dict->lookup("Count", &value);
  // Only a positive integer opens the item; a zero, negative or missing Count leaves it closed.
  startsOpen = value.isInt() && value.intValue() > 0;
}

std::vector<std::unique_ptr<OutlineItem>> OutlineItem::readSiblings(const PdfObject& first,
                                                                    const PdfObject& last,
                                                                    CrossRefTable* table) {
  std::vector<std::unique_ptr<OutlineItem>> items;
  if (!first.isRef() || !last.isRef()) return items;
  // Every reference met so far; a repeat is a loop. A set keeps long chains linear.
  std::set<std::pair<int, int>> seen;
  PdfObject current;
  first.copyTo(&current);
  seen.insert({current.refNumber(), current.refGeneration()});
  // Stops at the item whose reference equals last, at a reference not resolving to a dictionary,
  // at a Next that is not a reference, or at a repeat. Example: 4, 5, 6 with 6's Next back to 4
  // yields three items and never reaches a Last of 7.
  for (;;) {
    PdfObject dict;
    current.resolve(table, &dict, 0);
    if (!dict.isDict()) break;
    items.push_back(std::make_unique<OutlineItem>(dict.dict(), table));
    if (current.refNumber() == last.refNumber() && current.refGeneration() == last.refGeneration())
      break;
    items.back()->next.copyTo(&current);
    if (!current.isRef()) break;
    if (!seen.insert({current.refNumber(), current.refGeneration()}).second) {
      reportError(kErrSyntaxError, -1, "Loop detected in outline item list");
      break;
    }
  }
  return items;
}

}  // namespace paxodor
