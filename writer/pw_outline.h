#pragma once

// The document outline (bookmarks) of a new document: a table of entries written at the
// document end as the outline dictionary and one object per item, referred to by the
// catalog's /Outlines.

#include <cstddef>
#include <string_view>

#include "writer/pw_context.h"

namespace paxodor {

// Entry 0 is the root; entries 1..n are the items in the order they are written.
// Siblings are linked by object number, parents and children by index.
struct PwOutlineEntry {
  int objectNumber;  // without the base
  int prev;          // object number of the previous sibling, 0 for none
  int next;          // object number of the next sibling, 0 for none
  int parent;        // index of the parent (0: the root)
  int first;         // index of the first child, 0 for none
  int last;          // index of the last child
  char* title;       // text string bytes (PDFDocEncoding, or UTF-16BE after FE FF); owned
  size_t titleLength;
  int count;  // descendants visible when the item is open (the root: all visible items)
  int open;
  int destKind;  // 0 XYZ, 1 Fit, 2 FitH, 3 FitV, 4 FitB
  int page;      // 1-based
  int top;       // the XYZ top, used when it lies in 1..99999
};

// Appends an item as the last child of parent (0 for the top level) and returns its
// index, or -1 when parent is not an entry. Document or page scope.
int pw_add_outline_entry(PwContext* ctx, int parent, std::string_view title, bool open,
                         int destKind, int page, int top);
// The number of items (0: no outline) and one entry (0..n), null outside the table.
int pw_outline_count(PwContext* ctx);
const PwOutlineEntry* pw_outline_entry(PwContext* ctx, int index);

void pw_reset_outlines(PwContext* ctx);
void pw_free_outlines(PwContext* ctx);
void pw_write_outlines(PwContext* ctx);
void pw_write_outline_entry(PwContext* ctx, int index);
void pw_write_outlines_ref(PwContext* ctx);

}  // namespace paxodor
