/*
 * Keeps the document outline as a table inside a module attached to the context, and writes that
 * table out as PDF objects. pw_add_outline_entry appends items and creates the root at index 0
 * together with the first item. It links each item to its siblings by object number and to its
 * parent by index, and updates the visible-descendant counts as each item arrives. At the document
 * end the module's catalog hook writes /Outlines, and its after-catalog hook writes the root and
 * then every item in index order. Reset and free empty the table between documents.
 */
#include "writer/pw_outline.h"

#include <cstring>
#include <string>

#include "reader/report_error.h"
#include "writer/pw_encryption.h"
#include "writer/pw_output.h"
#include "writer/pw_xref.h"

namespace paxodor {

namespace {

// What follows the page reference, by destination kind (XYZ is written apart).
constexpr const char* kDestinations[] = {nullptr, "/Fit] ", "/FitH 2000] ", "/FitV 0] ",
                                         "/FitB]  "};

class OutlineModule : public PwModule {
 public:
  // ctx_ is kept so that clear can free the titles when the destructor runs, since the destructor
  // receives no context.
  explicit OutlineModule(PwContext* ctx) : entries(PwAllocator<PwOutlineEntry>(ctx)), ctx_(ctx) {}
  ~OutlineModule() override { clear(); }

  void resetDocument(PwContext* ctx) override { pw_reset_outlines(ctx); }
  void freeDocument(PwContext* ctx) override { pw_free_outlines(ctx); }
  void writeCatalogEntries(PwContext* ctx) override { pw_write_outlines_ref(ctx); }
  void writeAfterCatalog(PwContext* ctx) override { pw_write_outlines(ctx); }

  // Frees the titles and empties the table.
  void clear() {
    for (PwOutlineEntry& entry : entries) {
      if (entry.title) ctx_->free(ctx_, entry.title);
    }
    entries.clear();
  }
  // Entry 0 is the root, so the item count is one less than the size. An empty table, which has no
  // root yet, counts 0.
  int count() const { return entries.empty() ? 0 : static_cast<int>(entries.size()) - 1; }

  PwVector<PwOutlineEntry> entries;

 private:
  PwContext* ctx_;
};

// Returns null when no outline module is installed, so the functions that only read must check for
// it.
OutlineModule* findModule(PwContext* ctx) {
  return dynamic_cast<OutlineModule*>(pw_module(ctx, PW_MODULE_OUTLINES));
}

// Entries store object numbers without the base, and the base is added whenever a number is
// written.
long numberOf(const PwContext* ctx, const PwOutlineEntry& entry) {
  return static_cast<long>(entry.objectNumber) + ctx->objectBase;
}

// The object number (base added) of a written page, 0 for a page the document lacks.
long pageObject(const PwContext* ctx, int page) {
  // pageIds is indexed by the 1-based page number. An index past pageCount, past the vector, or
  // holding -1 gives 0.
  if (page < 1 || page > ctx->pageCount || static_cast<size_t>(page) >= ctx->pageIds.size() ||
      ctx->pageIds[page] == -1) {
    return 0;
  }
  return static_cast<long>(ctx->pageIds[page]) + ctx->objectBase;
}

void writeDestination(PwContext* ctx, const PwOutlineEntry& entry) {
  // An unknown kind or a missing page writes no /Dest at all, but the entry itself is still
  // written. The test items with kind 7 and page 0 show this.
  if (entry.destKind < 0 || entry.destKind > 4) {
    reportWriterError(kPwInternal, "unknown outline destination %d", entry.destKind);
    return;
  }
  const long page = pageObject(ctx, entry.page);
  if (page == 0) {
    reportWriterError(kPwValue, "outline entry names page %d", entry.page);
    return;
  }
  if (entry.destKind != 0) {
    pw_printf(ctx, "/Dest[%ld 0 R %s", page, kDestinations[entry.destKind]);
  } else if (entry.top >= 1 && entry.top <= 99999) {
    pw_printf(ctx, "/Dest[%ld 0 R /XYZ null %ld 0] ", page, static_cast<long>(entry.top));
  } else {
    pw_printf(ctx, "/Dest[%ld 0 R /XYZ null null 0] ", page);
  }
}

void writeTitle(PwContext* ctx, const PwOutlineEntry& entry) {
  pw_puts(ctx, "/Title");
  const char* title = entry.title ? entry.title : "";
  if (ctx->encryptionMode == 0) {
    // Exactly titleLength bytes go out, so a UTF-16 title with zero bytes inside it is written
    // whole.
    pw_put_literal_string(ctx, title, entry.titleLength);
  } else {
    // All of the title is encrypted, a UTF-16 one included, whatever its length.
    const std::string encrypted = pw_encrypt_object_bytes(
        ctx, static_cast<int>(numberOf(ctx, entry)), 0, title, entry.titleLength);
    pw_put_text_string_len(ctx, encrypted.data(), encrypted.size());
  }
  pw_puts(ctx, " ");
}

}  // namespace

int pw_add_outline_entry(PwContext* ctx, int parent, std::string_view title, bool open,
                         int destKind, int page, int top) {
  // Adding is refused outside document or page scope, for example after pw_end_document.
  if (!pw_check(ctx, PW_SCOPE_DOCUMENT | PW_SCOPE_PAGE, "pw_add_outline_entry")) return -1;
  OutlineModule& m = pw_module_installed<OutlineModule>(ctx, PW_MODULE_OUTLINES);
  // This runs before the root exists. With an empty table count() is 0, so only parent 0 is
  // accepted and the first item is always top-level.
  if (parent < 0 || parent > m.count()) {
    reportWriterError(kPwValue, "outline parent %d is not an entry", parent);
    return -1;
  }
  // The root takes its object number before the first item does; the tests show 10 for the root
  // and 11 for the first item.
  if (m.entries.empty()) {
    PwOutlineEntry root{};
    root.objectNumber = pw_new_object_id(ctx);
    root.open = 1;
    m.entries.push_back(root);
  }
  PwOutlineEntry entry{};
  entry.objectNumber = pw_new_object_id(ctx);
  entry.parent = parent;
  entry.open = open ? 1 : 0;
  entry.destKind = destKind;
  entry.page = page;
  entry.top = top;
  // Two zero bytes end the copy, so it reads as a text string either way.
  entry.title = static_cast<char*>(pw_alloc_block(ctx, title.size() + 2));
  if (!title.empty()) std::memcpy(entry.title, title.data(), title.size());
  entry.title[title.size()] = entry.title[title.size() + 1] = 0;
  entry.titleLength = title.size();
  // The index is the size before the push, which is the slot the entry will occupy.
  const int index = static_cast<int>(m.entries.size());
  // If the push fails, the table does not own the title yet, so it is freed here before
  // rethrowing.
  try {
    m.entries.push_back(entry);
  } catch (...) {
    ctx->free(ctx, entry.title);
    throw;
  }

  // The parent reference is taken only after the push, because push_back may reallocate and move
  // every entry.
  PwOutlineEntry& p = m.entries[static_cast<size_t>(parent)];
  if (p.first == 0) {
    p.first = index;
  } else {
    // The previous last child and the new entry are linked both ways by object number. The new
    // entry is reached through the table, since the local copy has already been stored.
    PwOutlineEntry& previous = m.entries[static_cast<size_t>(p.last)];
    previous.next = entry.objectNumber;
    m.entries[static_cast<size_t>(index)].prev = previous.objectNumber;
  }
  p.last = index;
  // The new item is visible from each ancestor up to the first closed one, which counts
  // it among the items it would show when opened.
  int at = parent;
  // Example: top is closed, middle is open under it, and item a is under middle. Adding a gives
  // middle 1, then, since middle is open, top 1. It stops at the closed top, so the root does not
  // count a.
  ++m.entries[static_cast<size_t>(at)].count;
  while (at != 0 && m.entries[static_cast<size_t>(at)].open) {
    at = m.entries[static_cast<size_t>(at)].parent;
    ++m.entries[static_cast<size_t>(at)].count;
  }
  return index;
}

int pw_outline_count(PwContext* ctx) {
  if (!pw_valid(ctx)) return 0;
  const OutlineModule* m = findModule(ctx);
  return m ? m->count() : 0;
}

const PwOutlineEntry* pw_outline_entry(PwContext* ctx, int index) {
  if (!pw_valid(ctx)) return nullptr;
  const OutlineModule* m = findModule(ctx);
  if (!m || index < 0 || static_cast<size_t>(index) >= m->entries.size()) return nullptr;
  return &m->entries[static_cast<size_t>(index)];
}

void pw_reset_outlines(PwContext* ctx) {
  if (!pw_valid(ctx)) return;
  if (OutlineModule* m = findModule(ctx)) m->clear();
}

void pw_free_outlines(PwContext* ctx) {
  if (!pw_valid(ctx)) return;
  if (OutlineModule* m = findModule(ctx)) {
    m->clear();
    // shrink_to_fit also releases the vector's storage, which clear alone keeps.
    m->entries.shrink_to_fit();
  }
}

void pw_write_outlines(PwContext* ctx) {
  // With no items, neither the root nor the catalog reference is written.
  if (pw_outline_count(ctx) == 0) return;
  const OutlineModule& m = *findModule(ctx);
  const PwOutlineEntry& root = m.entries[0];
  pw_begin_object(ctx, root.objectNumber);
  pw_puts(ctx, " <<");
  if (root.count != 0) pw_printf(ctx, "/Count %d ", root.count);
  pw_printf(ctx, "/First %ld 0 R ", numberOf(ctx, m.entries[static_cast<size_t>(root.first)]));
  pw_printf(ctx, "/Last %ld 0 R ", numberOf(ctx, m.entries[static_cast<size_t>(root.last)]));
  pw_puts(ctx, ">> ");
  pw_puts(ctx, "endobj ");
  // Items are written in index order, which is the order they were added, not tree order.
  for (int i = 1; i <= m.count(); ++i) pw_write_outline_entry(ctx, i);
}

void pw_write_outline_entry(PwContext* ctx, int index) {
  // Index 0 is the root, which pw_write_outlines writes, so it is refused here along with any
  // index outside the table.
  const PwOutlineEntry* found = index > 0 ? pw_outline_entry(ctx, index) : nullptr;
  if (!found) return;
  const PwOutlineEntry& entry = *found;
  const OutlineModule& m = *findModule(ctx);
  const auto at = [&m](int i) -> const PwOutlineEntry& {
    return m.entries[static_cast<size_t>(i)];
  };
  pw_begin_object(ctx, entry.objectNumber);
  pw_puts(ctx, " <<");
  pw_printf(ctx, "/Parent %ld 0 R  ", numberOf(ctx, at(entry.parent)));
  writeDestination(ctx, entry);
  writeTitle(ctx, entry);
  const long base = ctx->objectBase;
  // prev and next already hold object numbers, so only the base is added. first and last are
  // indexes, so they go through numberOf.
  if (entry.prev != 0) pw_printf(ctx, "/Prev %ld 0 R  ", static_cast<long>(entry.prev) + base);
  if (entry.next != 0) pw_printf(ctx, "/Next %ld 0 R  ", static_cast<long>(entry.next) + base);
  if (entry.first != 0) {
    pw_printf(ctx, "/First %ld 0 R  ", numberOf(ctx, at(entry.first)));
    pw_printf(ctx, "/Last %ld 0 R  ", numberOf(ctx, at(entry.last)));
  }
  // A closed item writes its count negated; for example, a closed item with two children writes
  // -2. An item with no counted descendants writes no /Count.
  if (entry.count != 0) pw_printf(ctx, "/Count %d  ", entry.open ? entry.count : -entry.count);
  pw_puts(ctx, ">> ");
  pw_puts(ctx, "endobj ");
}

void pw_write_outlines_ref(PwContext* ctx) {
  if (pw_outline_count(ctx) == 0) return;
  pw_printf(ctx, "/Outlines %ld 0 R ", numberOf(ctx, findModule(ctx)->entries[0]));
}

}  // namespace paxodor
