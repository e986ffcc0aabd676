#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "reader/byte_string.h"
#include "reader/page_attrs.h"
#include "reader/pdf_object.h"

namespace paxodor {

class PdfDocument;
class CrossRefTable;

// An object number and generation.
struct PdfRef {
  int number = -1;
  int generation = -1;
  bool operator==(const PdfRef&) const = default;
  auto operator<=>(const PdfRef&) const = default;
};

// A node of the page tree, read on first use.
struct PageTreeNode {
  PdfRef ref;
  int count = 0;  // pages below this node
  PageTreeNode* parent = nullptr;
  std::unique_ptr<std::vector<std::unique_ptr<PageTreeNode>>> kids;  // null until read
  std::unique_ptr<PageAttrs> attrs;                                  // null until read
  PdfObject object;              // the node's dictionary, fetched by its parent and not yet read
  std::vector<int64_t> kidEnds;  // running totals of the kids' counts, when none is negative
};

// A file embedded in the document: its name as Unicode values and its stream reference.
struct EmbeddedFile {
  std::vector<uint32_t> name;
  PdfObject streamRef;
};

// The document catalog: the lazily loaded page tree and the catalog entries others ask
// for.
class DocCatalog {
 public:
  // Bounds every walk over a tree the file describes (leaf counts, name trees,
  // attachments), whatever its shape.
  static constexpr int kMaxTreeNodes = 1 << 20;

  DocCatalog(PdfDocument* document, int mode);
  ~DocCatalog();
  DocCatalog(const DocCatalog&) = delete;
  DocCatalog& operator=(const DocCatalog&) = delete;

  bool ok() const { return ok_; }
  int pageCount() const { return pageCount_; }
  // Page i (1 to pageCount), loaded on first use.
  Page* page(int i);
  // (-1, -1) for a page that stands in for one the file does not give.
  const PdfRef* pageRef(int i);
  // True when a node of the page tree stands for page i: its page object, or a node that
  // does not load (one that loops back, one whose object is no dictionary). False for a
  // position that a /Count promises with no kid behind it.
  bool pageHasNode(int i);
  // The pages of this list that a node stands for, each page object counted once.
  int standingPageCount();

  struct PageTreeShape {
    // The pages the page tree holds, whatever its /Count entries say: the leaves reached
    // through /Kids, direct dictionaries included, each object counted once. With unread,
    // also the kids naming an object that the cross-reference table lists but that does
    // not read (an entry giving another object's offset, say): pages that readers which
    // rebuild a damaged table find, where this one does not.
    int leaves = 0;
    // A node lists itself, or a node above it, among its kids.
    bool loops = false;
  };
  PageTreeShape pageTreeShape(bool unread = false);
  int treeLeafCount(bool unread = false) { return pageTreeShape(unread).leaves; }

  const PdfObject& dests() const { return dests_; }
  const PdfObject& destsNameTree() const { return destsNameTree_; }
  const ByteString* baseUri() const { return baseUri_.get(); }
  const PdfObject& metadata() const { return metadata_; }
  const PdfObject& structTreeRoot() const { return structTreeRoot_; }
  const PdfObject& outlines() const { return outlines_; }
  const PdfObject& acroForm() const { return acroForm_; }
  const PdfObject& ocProperties() const { return ocProperties_; }
  // Collected on first use (not in mode 1): the walk over every page costs as much as
  // loading the pages, and most callers never ask.
  const std::vector<std::unique_ptr<EmbeddedFile>>& embeddedFiles();

 private:
  bool readPageTree(PdfDict* catalog);
  PageTreeShape walkPageTree(const PdfObject& root, bool unread);
  void loadPage(int i);
  void setEmptyPage(int i);
  void pushStep(PageTreeNode* node, int64_t first, int64_t end, bool resumable);
  void popStep();
  bool onWayDown(const PdfRef& ref) const;
  void readEmbeddedFiles();
  void readEmbeddedFileTree(const PdfObject& node);
  void scanAttachments(const PdfObject& pages);
  void addEmbeddedFile(const PdfObject& fileSpec, const PdfObject& fallbackName);

  PdfDocument* document_;
  CrossRefTable* table_;
  std::unique_ptr<PageTreeNode> pageTree_;
  std::vector<std::unique_ptr<Page>> pages_;
  std::vector<PdfRef> pageRefs_;
  std::vector<bool> pageNodes_;
  int pageCount_ = 0;
  // The way down to the page loaded last: each node passed through, with the pages it
  // holds [first, end) narrowed to its parent's. The next page starts from the deepest
  // of them that holds it instead of from the root, so loading every page of a deep tree
  // stays linear. A step below a node whose kids' counts go negative is not resumable
  // (its position depends on how those counts were walked).
  struct WayStep {
    PageTreeNode* node;
    int64_t first, end;
    bool resumable;
  };
  std::vector<WayStep> wayDown_;
  // The references on a long way down, for the loop check (a short one is searched).
  std::multiset<PdfRef> wayDownRefs_;
  PdfObject dests_;
  PdfObject destsNameTree_;
  std::unique_ptr<ByteString> baseUri_;
  PdfObject metadata_, structTreeRoot_, outlines_, acroForm_, ocProperties_;
  std::vector<std::unique_ptr<EmbeddedFile>> embeddedFiles_;
  bool embeddedFilesPending_ = false;
  bool ok_ = true;
};

}  // namespace paxodor
