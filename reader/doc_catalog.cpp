/*
 * Reads the document catalog: the page tree, destinations, base URI, metadata and form entries,
 * and on request the embedded files. The constructor checks the catalog and the top Pages object,
 * fixes the page count and sizes the per-page vectors. loadPage then builds PageTreeNode objects
 * lazily as it descends, keeping the last path in wayDown_ so the next page can resume from its
 * deepest fitting node. walkKidsTree is an iterative walk with a visited set and a node budget,
 * shared by page counting, the embedded-file name tree and the attachment scan. Embedded files are
 * read on the first embeddedFiles call unless mode is 1.
 */
#include "reader/doc_catalog.h"

#include <algorithm>
#include <climits>
#include <set>
#include <utility>

#include "reader/cross_ref_table.h"
#include "reader/file_helpers.h"
#include "reader/pdf_doc_encoding.h"
#include "reader/pdf_document.h"
#include "reader/report_error.h"

namespace paxodor {

namespace {

// True when the cross-reference table lists the object that ref names as one it holds,
// whether or not it reads.
bool listedObject(CrossRefTable* table, const PdfObject& ref) {
  // Object numbers outside the table are not listed. A kind 2 entry matches any generation, and a
  // kind 1 entry only the generation the reference names.
  const int number = ref.refNumber();
  if (number < 0 || number >= table->size()) return false;
  const CrossRefEntry& entry = table->entry(number);
  return entry.kind == 2 || (entry.kind == 1 && entry.generation == ref.refGeneration());
}

// Walks a tree of dictionaries linked by /Kids arrays without recursion, in document
// order, visiting each referenced node once and at most kMaxTreeNodes nodes: shared or
// looping subtrees cannot make the walk long. visitLeaf(dict) is called for every node
// without a Kids array, visitUnread() for a reference to an object that the table lists
// but that reads as null, visitLoop() for a kid that names the node itself or one above
// it; each returns false to stop.
template <typename Visit, typename VisitUnread, typename VisitLoop>
void walkKidsTree(CrossRefTable* table, const PdfObject& root, Visit visitLeaf,
                  VisitUnread visitUnread, VisitLoop visitLoop) {
  // A step either carries a value to visit or, with leaving set, marks the point where a
  // referenced node's kids are done.
  struct Step {
    PdfObject value;
    PdfRef leaving;  // set on the step that marks the end of a node's kids
  };
  // A referenced node is visited once, so a shared subtree is walked only the first time. Direct
  // dictionaries are not tracked.
  std::set<PdfRef> visited;
  std::set<PdfRef> above;  // the referenced nodes whose kids are being walked
  std::vector<Step> stack;
  stack.emplace_back();
  root.copyTo(&stack.back().value);
  // Each popped step costs one unit, and leaving markers give theirs back at the continue below,
  // so only nodes count toward kMaxTreeNodes.
  int budget = DocCatalog::kMaxTreeNodes;
  while (!stack.empty() && budget-- > 0) {
    Step step = std::move(stack.back());
    stack.pop_back();
    // A leaving marker carries a reference number of zero or more, and value steps do not.
    if (step.leaving.number >= 0) {
      above.erase(step.leaving);
      ++budget;
      continue;
    }
    PdfObject node;
    PdfRef ref;
    if (step.value.isRef()) {
      ref = PdfRef{step.value.refNumber(), step.value.refGeneration()};
      // The loop test comes before the visited test, so a kid naming an ancestor is reported even
      // though that ancestor was already visited.
      if (above.count(ref)) {
        if (!visitLoop()) return;
        continue;
      }
      if (!visited.insert(ref).second) continue;
      step.value.resolve(table, &node, 0);
      // A reference the table does not list counts as a plain null and is not reported.
      if (node.isNull() && listedObject(table, step.value) && !visitUnread()) return;
    } else {
      node = std::move(step.value);
    }
    if (!node.isDict()) continue;
    PdfObject kids;
    node.dict()->lookup("Kids", &kids);
    if (!kids.isArray()) {
      if (!visitLeaf(node.dict())) return;
      continue;
    }
    // The marker is pushed under the kids, so it pops after all of them and the node stops
    // counting as an ancestor only then.
    if (ref.number >= 0) {
      above.insert(ref);
      stack.emplace_back();
      stack.back().leaving = ref;
    }
    // The kids are pushed in reverse so that kid 0 pops first, giving document order.
    for (int i = kids.array()->length() - 1; i >= 0; --i) {
      stack.emplace_back();
      kids.array()->getRaw(i, &stack.back().value);
    }
  }
}

// The same walk with the unread and loop cases ignored.
template <typename Visit>
void walkKidsTree(CrossRefTable* table, const PdfObject& root, Visit visitLeaf) {
  walkKidsTree(
      table, root, visitLeaf, [] { return true; }, [] { return true; });
}

}  // namespace

// On any failure the destination fields are nulled and ok_ is false. The page vectors are then
// left empty.
DocCatalog::DocCatalog(PdfDocument* document, int mode)
    : document_(document), table_(document->table()) {
  PdfObject catalog;
  table_->fetch(table_->rootNumber(), table_->rootGeneration(), &catalog, 0);
  if (!catalog.isDict()) {
    reportError(kErrSyntaxError, -1, "Catalog object is wrong type ({0:s})", catalog.typeName());
    dests_.setNull();
    destsNameTree_.setNull();
    ok_ = false;
    return;
  }
  PdfDict* dict = catalog.dict();
  if (!readPageTree(dict)) {
    dests_.setNull();
    destsNameTree_.setNull();
    ok_ = false;
    return;
  }

  // Dests comes straight from the catalog, while destsNameTree_ comes from Names.Dests.
  dict->lookup("Dests", &dests_);
  PdfObject names;
  dict->lookup("Names", &names);
  if (names.isDict())
    names.dict()->lookup("Dests", &destsNameTree_);
  else
    destsNameTree_.setNull();

  PdfObject uri;
  dict->lookup("URI", &uri);
  if (uri.isDict()) {
    PdfObject base;
    uri.dict()->lookup("Base", &base);
    if (base.isString()) baseUri_ = std::make_unique<ByteString>(*base.string());
  }
  if (!baseUri_ || baseUri_->length() == 0) {
    const ByteString* fileName = document_->fileName();
    if (fileName) {
      std::unique_ptr<ByteString> directory(directoryOfPath(fileName->text()));
      makeAbsolutePath(directory.get());
      baseUri_ = std::make_unique<ByteString>(directory->text()[0] == '/' ? "file://localhost"
                                                                          : "file://localhost/");
      baseUri_->appendString(*directory);
    } else {
      baseUri_ = std::make_unique<ByteString>("file://localhost/");
    }
  }

  dict->lookup("Metadata", &metadata_);
  dict->lookup("StructTreeRoot", &structTreeRoot_);
  dict->lookup("Outlines", &outlines_);
  dict->lookup("AcroForm", &acroForm_);
  dict->lookup("OCProperties", &ocProperties_);

  embeddedFilesPending_ = mode != 1;
}

DocCatalog::~DocCatalog() = default;

// Pages must be an indirect reference, looked up raw, that resolves to a dictionary. An integer
// Count is taken as is, and a Count of 0 is replaced by the number of leaves counted in the tree.
// A non-integer Count means one page. A negative count fails.
bool DocCatalog::readPageTree(PdfDict* catalog) {
  PdfObject pagesRef;
  catalog->lookupRaw("Pages", &pagesRef);
  if (!pagesRef.isRef()) {
    reportError(kErrSyntaxError, -1, "Top-level pages reference is wrong type ({0:s})",
                pagesRef.typeName());
    return false;
  }
  PdfObject pages;
  pagesRef.resolve(table_, &pages, 0);
  if (!pages.isDict()) {
    reportError(kErrSyntaxError, -1, "Top-level pages object is wrong type ({0:s})",
                pages.typeName());
    return false;
  }
  PdfObject count;
  pages.dict()->lookup("Count", &count);
  if (count.isInt()) {
    pageCount_ = count.intValue();
    if (pageCount_ == 0) pageCount_ = walkPageTree(pages, false).leaves;
  } else {
    pageCount_ = 1;
  }
  if (pageCount_ < 0) {
    reportError(kErrSyntaxError, -1, "Invalid page count");
    pageCount_ = 0;
    return false;
  }
  // Every real page is an object of its own: a count beyond the objects the file holds
  // would only make empty pages.
  const int cap = std::max(table_->last() + 1, 1);
  if (pageCount_ > cap) {
    reportError(kErrSyntaxError, -1, "Page count larger than the number of objects");
    pageCount_ = cap;
  }
  // The root node is created without its object. loadPage fetches it by ref on first use.
  pageTree_ = std::make_unique<PageTreeNode>();
  pageTree_->ref = PdfRef{pagesRef.refNumber(), pagesRef.refGeneration()};
  pageTree_->count = pageCount_;
  // pages_ is filled lazily. pageRefs_ and pageNodes_ are written as pages load.
  pages_.resize(static_cast<size_t>(pageCount_));
  pageRefs_.assign(static_cast<size_t>(pageCount_), PdfRef{});
  pageNodes_.assign(static_cast<size_t>(pageCount_), false);
  return true;
}

// Counts the leaves, and with unread also the listed references that read as null. Counting stops
// once the total reaches INT_MAX. Loops only set the flag, and the walk goes on.
DocCatalog::PageTreeShape DocCatalog::walkPageTree(const PdfObject& root, bool unread) {
  PageTreeShape shape;
  int64_t total = 0;
  auto count = [&total] {
    if (++total < INT_MAX) return true;
    reportError(kErrSyntaxError, -1, "Page tree contains too many pages");
    return false;
  };
  walkKidsTree(
      table_, root, [&count](PdfDict*) { return count(); },
      [&count, unread] { return !unread || count(); },
      [&shape] {
        shape.loops = true;
        return true;
      });
  shape.leaves = static_cast<int>(total);
  return shape;
}

// Fetches the catalog again and starts from the resolved Pages dictionary. Without one it returns
// a default shape.
DocCatalog::PageTreeShape DocCatalog::pageTreeShape(bool unread) {
  PdfObject catalog, pages;
  table_->fetch(table_->rootNumber(), table_->rootGeneration(), &catalog, 0);
  if (catalog.isDict()) catalog.dict()->lookup("Pages", &pages);
  return pages.isDict() ? walkPageTree(pages, unread) : PageTreeShape{};
}

// i is 1-based and must be in 1..pageCount_, as it is for page and pageRef below.
bool DocCatalog::pageHasNode(int i) {
  if (!pages_[static_cast<size_t>(i) - 1]) loadPage(i);
  return pageNodes_[static_cast<size_t>(i) - 1];
}

int DocCatalog::standingPageCount() {
  std::vector<int> numbers;
  int unloaded = 0;
  for (int i = 1; i <= pageCount_; ++i) {
    if (!pageHasNode(i)) continue;
    const int number = pageRefs_[static_cast<size_t>(i) - 1].number;
    if (number > 0) {
      numbers.push_back(number);
    } else {
      ++unloaded;
    }
  }
  std::sort(numbers.begin(), numbers.end());
  return unloaded + static_cast<int>(std::unique(numbers.begin(), numbers.end()) - numbers.begin());
}

// Every return path of loadPage fills pages_[i - 1], so the result is never null after the load.
Page* DocCatalog::page(int i) {
  if (!pages_[static_cast<size_t>(i) - 1]) loadPage(i);
  return pages_[static_cast<size_t>(i) - 1].get();
}

const PdfRef* DocCatalog::pageRef(int i) {
  if (!pages_[static_cast<size_t>(i) - 1]) loadPage(i);
  return &pageRefs_[static_cast<size_t>(i) - 1];
}

void DocCatalog::setEmptyPage(int i) {
  pages_[static_cast<size_t>(i) - 1] = std::make_unique<Page>(document_, i);
}

namespace {
// A way down longer than this is searched through a set.
constexpr size_t kShortWay = 32;
}  // namespace

// At 33 steps every step's ref is copied into wayDownRefs_ at once. Each later step adds only its
// own.
void DocCatalog::pushStep(PageTreeNode* node, int64_t first, int64_t end, bool resumable) {
  wayDown_.push_back(WayStep{node, first, end, resumable});
  if (wayDown_.size() == kShortWay + 1) {
    for (const WayStep& step : wayDown_) wayDownRefs_.insert(step.node->ref);
  } else if (wayDown_.size() > kShortWay + 1) {
    wayDownRefs_.insert(node->ref);
  }
}

// Above 32 steps one matching entry is removed. Dropping back to 32 empties the set, since
// onWayDown scans the vector again at that size.
void DocCatalog::popStep() {
  if (wayDown_.size() > kShortWay) wayDownRefs_.erase(wayDownRefs_.find(wayDown_.back().node->ref));
  wayDown_.pop_back();
  if (wayDown_.size() == kShortWay) wayDownRefs_.clear();
}

bool DocCatalog::onWayDown(const PdfRef& ref) const {
  if (wayDown_.size() > kShortWay) return wayDownRefs_.count(ref) > 0;
  return std::any_of(wayDown_.begin(), wayDown_.end(),
                     [&ref](const WayStep& step) { return step.node->ref == ref; });
}

void DocCatalog::loadPage(int i) {
  // Walks down without recursion, from the deepest node of the last way down that holds
  // page i (the root when none does): a walk from the root would pass through the same
  // nodes to it. The steps above the current node are its ancestors, which a loop would
  // come back to.
  const int64_t index = i - 1;
  // Drops steps until the last one is resumable and its [first, end) range holds index. Steps
  // reached through the linear search below are never resumed.
  while (!wayDown_.empty() && !(wayDown_.back().resumable && index >= wayDown_.back().first &&
                                index < wayDown_.back().end))
    popStep();
  PageTreeNode* node = pageTree_.get();
  int64_t first = 0, end = pageTree_->count;
  bool resumable = true;
  if (!wayDown_.empty()) {
    node = wayDown_.back().node;
    first = wayDown_.back().first;
    end = wayDown_.back().end;
    // The step is popped here and pushed again when the descent passes this node.
    popStep();  // it is the current node again
  }
  for (;;) {
    const int64_t relative = index - first;
    // relative must fall within the node's count. With first 10 and a count of 5, only indexes
    // 10..14 pass.
    if (relative < 0 || relative >= node->count) {
      reportError(kErrSyntaxError, -1, "Internal error in page tree");
      setEmptyPage(i);
      return;
    }
    // A node without kids has not been expanded yet. It may turn out to be a page or an interior
    // node.
    if (!node->kids) {
      // A node that does not load still stands in the tree for page i.
      const auto standIn = [this, i] {
        pageNodes_[static_cast<size_t>(i) - 1] = true;
        setEmptyPage(i);
      };
      // The node's ref is already among its ancestors, so expanding it would descend in a circle.
      if (onWayDown(node->ref)) {
        reportError(kErrSyntaxError, -1, "Loop in Pages tree");
        standIn();
        return;
      }
      // The dictionary cached when the parent expanded is used once. When it is gone, the object
      // is fetched by reference.
      PdfObject object = std::move(node->object);
      if (!object.isDict()) table_->fetch(node->ref.number, node->ref.generation, &object, 0);
      if (!object.isDict()) {
        reportError(kErrSyntaxError, -1, "Page tree object is wrong type ({0:s})",
                    object.typeName());
        standIn();
        return;
      }
      // The attributes chain to the parent's, so inherited page attributes come from the nodes
      // above.
      auto attrs = std::make_unique<PageAttrs>(node->parent ? node->parent->attrs.get() : nullptr,
                                               object.dict());
      PdfObject kids;
      object.dict()->lookup("Kids", &kids);
      // A dictionary without Kids is the page itself. Its ref and node flag are recorded even when
      // the Page fails and an empty page takes its place.
      if (!kids.isArray()) {
        pageRefs_[static_cast<size_t>(i) - 1] = node->ref;
        pageNodes_[static_cast<size_t>(i) - 1] = true;
        auto page = std::make_unique<Page>(document_, i, object.dict(), std::move(attrs));
        if (page->ok())
          pages_[static_cast<size_t>(i) - 1] = std::move(page);
        else
          setEmptyPage(i);
        return;
      }
      // Kids that are not references or do not resolve to dictionaries are reported and dropped. A
      // kid without an integer Count counts as one page.
      node->attrs = std::move(attrs);
      node->kids = std::make_unique<std::vector<std::unique_ptr<PageTreeNode>>>();
      for (int k = 0; k < kids.array()->length(); ++k) {
        PdfObject raw;
        kids.array()->getRaw(k, &raw);
        if (!raw.isRef()) {
          reportError(kErrSyntaxError, -1, "Page tree reference is wrong type ({0:s})",
                      raw.typeName());
          continue;
        }
        PdfObject kid;
        raw.resolve(table_, &kid, 0);
        if (!kid.isDict()) {
          reportError(kErrSyntaxError, -1, "Page tree object is wrong type ({0:s})",
                      kid.typeName());
          continue;
        }
        PdfObject count;
        kid.dict()->lookup("Count", &count);
        auto child = std::make_unique<PageTreeNode>();
        child->ref = PdfRef{raw.refNumber(), raw.refGeneration()};
        child->count = count.isInt() ? count.intValue() : 1;
        child->parent = node;
        child->object = std::move(kid);
        node->kids->push_back(std::move(child));
      }
      // Where each kid's pages end, for a binary search: a flat Kids array of n pages
      // would otherwise cost n steps per page. Only for counts that never go down.
      int64_t kidEnd = 0;
      // For kid counts 3, 1 and 4, kidEnds is 3, 4, 8. Any negative count empties it and forces
      // the linear search.
      for (const auto& kid : *node->kids) {
        if (kid->count < 0) {
          node->kidEnds.clear();
          break;
        }
        kidEnd += kid->count;
        node->kidEnds.push_back(kidEnd);
      }
    }
    PageTreeNode* next = nullptr;
    int64_t kidStart = 0;
    if (!node->kidEnds.empty()) {
      // upper_bound picks the first kid whose end exceeds relative. For relative 3 with ends 3, 4,
      // 8 this is kid 1, and kidStart is 3.
      auto found = std::upper_bound(node->kidEnds.begin(), node->kidEnds.end(), relative);
      if (found != node->kidEnds.end()) {
        const size_t k = static_cast<size_t>(found - node->kidEnds.begin());
        next = (*node->kids)[k].get();
        kidStart = k == 0 ? 0 : node->kidEnds[k - 1];
      }
    } else {
      // Subtracts counts until the kid holding relative is found. kidStart is then the number of
      // pages skipped before it.
      int64_t remaining = relative;
      for (const auto& kid : *node->kids) {
        if (remaining < kid->count) {
          next = kid.get();
          break;
        }
        remaining -= kid->count;
        if (remaining < 0) break;  // a negative count that does not add up
      }
      kidStart = relative - remaining;
      resumable = false;
    }
    // relative lies beyond the pages the kids add up to.
    if (!next) {
      reportError(kErrSyntaxError, -1, "Invalid page count in page tree");
      setEmptyPage(i);
      return;
    }
    // The child's range starts at first + kidStart and never reaches past the parent's end. For
    // first 10, kidStart 3 and a child count of 4, the child covers 13..16.
    pushStep(node, first, end, resumable);
    first += kidStart;
    end = std::min(end, first + next->count);
    node = next;
  }
}

// The files are read at most once. The list is then returned as it stands.
const std::vector<std::unique_ptr<EmbeddedFile>>& DocCatalog::embeddedFiles() {
  if (embeddedFilesPending_) {
    embeddedFilesPending_ = false;
    readEmbeddedFiles();
  }
  return embeddedFiles_;
}

// Gathers the name tree under Names.EmbeddedFiles, then FileAttachment annotations on every leaf
// of the page tree.
void DocCatalog::readEmbeddedFiles() {
  PdfObject catalogObject;
  table_->fetch(table_->rootNumber(), table_->rootGeneration(), &catalogObject, 0);
  if (!catalogObject.isDict()) return;
  PdfDict* catalog = catalogObject.dict();
  PdfObject names;
  catalog->lookup("Names", &names);
  if (names.isDict()) {
    PdfObject files;
    names.dict()->lookup("EmbeddedFiles", &files);
    if (files.isDict()) readEmbeddedFileTree(files);
  }
  PdfObject pages;
  catalog->lookupRaw("Pages", &pages);
  scanAttachments(pages);
}

// Names arrays hold key and value pairs. An odd last entry is ignored, and the key only supplies a
// fallback name.
void DocCatalog::readEmbeddedFileTree(const PdfObject& root) {
  walkKidsTree(table_, root, [this](PdfDict* node) {
    PdfObject names;
    node->lookup("Names", &names);
    if (!names.isArray()) return true;
    for (int i = 0; i + 1 < names.array()->length(); i += 2) {
      PdfObject key, value;
      names.array()->get(i, &key);
      names.array()->get(i + 1, &value);
      addEmbeddedFile(value, key);
    }
    return true;
  });
}

// Leaves of the Pages tree are scanned for FileAttachment annotations, with Contents as the
// fallback name for each file spec.
void DocCatalog::scanAttachments(const PdfObject& pages) {
  walkKidsTree(table_, pages, [this](PdfDict* node) {
    PdfObject annots;
    node->lookup("Annots", &annots);
    if (!annots.isArray()) return true;
    for (int i = 0; i < annots.array()->length(); ++i) {
      PdfObject annot;
      annots.array()->get(i, &annot);
      if (!annot.isDict()) continue;
      PdfObject subtype;
      annot.dict()->lookup("Subtype", &subtype);
      if (!subtype.isName("FileAttachment")) continue;
      PdfObject fs, contents;
      annot.dict()->lookup("FS", &fs);
      annot.dict()->lookup("Contents", &contents);
      addEmbeddedFile(fs, contents);
    }
    return true;
  });
}

// The name comes from UF, then F, then fallbackName, and otherwise is "?". The spec is kept only
// when EF.F is an indirect reference, which is stored unresolved.
void DocCatalog::addEmbeddedFile(const PdfObject& fileSpec, const PdfObject& fallbackName) {
  if (!fileSpec.isDict()) return;
  PdfObject uf, f;
  fileSpec.dict()->lookup("UF", &uf);
  fileSpec.dict()->lookup("F", &f);
  const PdfObject* text = uf.isString()             ? &uf
                          : f.isString()            ? &f
                          : fallbackName.isString() ? &fallbackName
                                                    : nullptr;
  PdfObject ef;
  fileSpec.dict()->lookup("EF", &ef);
  if (!ef.isDict()) return;
  PdfObject stream;
  ef.dict()->lookupRaw("F", &stream);
  if (!stream.isRef()) return;
  auto file = std::make_unique<EmbeddedFile>();
  if (text)
    file->name = decodeTextString(*text->string());
  else
    file->name = {'?'};
  file->streamRef = std::move(stream);
  embeddedFiles_.push_back(std::move(file));
}

}  // namespace paxodor
