#pragma once

// The document and page level of the writer: output, header, pages and their content
// streams, page objects, the page tree, the catalog and the document end.

#include <span>
#include <string>

#include "writer/pw_context.h"

namespace paxodor {

// ProcSet flags of a page.
enum PwProcSet : int {
  PW_PROCSET_IMAGEB = 1,
  PW_PROCSET_IMAGEC = 2,
  PW_PROCSET_IMAGEI = 4,
  PW_PROCSET_TEXT = 8
};

PwContext* pw_new_document(const char* fileName, int compatibility);
int pw_open_output_file(PwContext* ctx, const char* fileName);
// Ends the document. 1 when it was written completely, 0 when a write, flush or close
// failed or the call was refused.
int pw_end_document(PwContext* ctx);
// pw_end_document, then the context is deleted; the same result.
int pw_close_document(PwContext* ctx);
void pw_begin_page(PwContext* ctx, float width, float height, int position);
void pw_end_page(PwContext* ctx);

void pw_write_header(PwContext* ctx);
void pw_reset_document(PwContext* ctx);
void pw_alloc_document_tables(PwContext* ctx);
void pw_free_document(PwContext* ctx);
void pw_close_output_file(PwContext* ctx);
void pw_write_document_end(PwContext* ctx);
// The end of an update that appended pages to its source (end mode 1): the added pages
// under a subtree of the source's page-tree root, the catalog with the context's catalog
// settings, the Info, the root with its /Count raised and the subtree among its kids, the
// section and trailer. False when the source's page-tree root cannot be extended, which
// leaves the added pages unreachable.
bool pw_write_document_end_edit(PwContext* ctx);
// The page tree of the pages added after the source's, with parent (a source number) as
// the parent of its root; returns the root's number relative to the base.
int pw_write_append_page_tree(PwContext* ctx, int parent);
// The page objects that pw_end_page kept for the document end.
void pw_write_page_objects(PwContext* ctx);
// True when a page tree lists the page-list entry page (a number relative to the base): a
// position of an update that no source page fills names no object and is left out.
bool pw_page_tree_lists(const PwContext* ctx, int page);
// Writes the page tree over pages (numbers relative to the base), children first; returns
// its root's number. written, when given, receives the number of pages the tree holds.
int pw_write_page_tree(PwContext* ctx, int parent, std::span<const int> leaves,
                       std::span<const int> pages, int* written = nullptr);
void pw_write_page_tree_node(PwContext* ctx, int number, int parent, std::span<const int> kids,
                             int pageCount);
int pw_next_page_parent(PwContext* ctx);
int pw_page_parent_for(PwContext* ctx, int position);
void pw_grow_page_ids(PwContext* ctx);
int pw_begin_content_stream(PwContext* ctx);
void pw_end_content_stream(PwContext* ctx);
void pw_write_procset(PwContext* ctx);
void pw_merge_procset(PwContext* ctx, std::string& resources);
void pw_merge_procset_array(PwContext* ctx, std::string& objectText);
// Writes the update's catalog: the source's catalog text with /Pages pointing at root
// (a number with the base added). 1 when written; 0 when there is nothing usable to
// write (the caller then lists no catalog in the section).
int pw_write_catalog_with_pages(PwContext* ctx, int root);
// The compression level in force, always 0..9.
int pw_compress_level(const PwContext* ctx);

}  // namespace paxodor
