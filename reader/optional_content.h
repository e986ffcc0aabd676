#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "reader/doc_catalog.h"
#include "reader/pdf_object.h"

namespace paxodor {

class PdfDocument;
class CrossRefTable;

// One optional-content group (layer).
struct OptionalContentGroup {
  PdfRef ref;
  std::vector<uint32_t> name;
  int viewState = 2;   // 0 ON, 1 any other name, 2 not given
  int printState = 2;  // likewise
  bool state = true;   // visible
};

// A node of the display tree of the default configuration's Order array.
class OcDisplayNode {
 public:
  OcDisplayNode() = default;
  explicit OcDisplayNode(std::vector<uint32_t> label) : label(std::move(label)) {}
  explicit OcDisplayNode(OptionalContentGroup* group) : label(group->name), group(group) {}

  void addChild(std::unique_ptr<OcDisplayNode> child);
  void addChildren(std::vector<std::unique_ptr<OcDisplayNode>> children);
  std::vector<std::unique_ptr<OcDisplayNode>> takeChildren();
  int childCount() const { return kids ? static_cast<int>(kids->size()) : 0; }
  OcDisplayNode* child(int i) const { return (*kids)[static_cast<size_t>(i)].get(); }

  std::vector<uint32_t> label;
  OptionalContentGroup* group = nullptr;
  std::unique_ptr<std::vector<std::unique_ptr<OcDisplayNode>>> kids;
};

// The document's optional-content groups, their default states and the display tree.
class OptionalContent {
 public:
  static constexpr int kMaxDepth = 50;
  // The most nodes one display tree or visibility test may visit: an Order or VE array
  // that repeats itself would otherwise grow exponentially within the depth limit.
  static constexpr int kNodeBudget = 100000;

  explicit OptionalContent(PdfDocument* document);
  // Straight from a catalog's OCProperties value (tests).
  OptionalContent(CrossRefTable* table, const PdfObject& ocProperties);

  OptionalContentGroup* findGroup(const PdfRef& ref) const;
  // True when it could judge value; visible then holds the answer.
  bool isVisible(const PdfObject& value, bool* visible);
  bool evalVisibilityExpr(const PdfObject& expression, int depth);

  const std::vector<std::unique_ptr<OptionalContentGroup>>& groups() const { return groups_; }
  OcDisplayNode* displayRoot() const { return displayRoot_.get(); }

 private:
  void load(const PdfObject& ocProperties);
  std::unique_ptr<OptionalContentGroup> parseGroup(const PdfRef& ref, const PdfObject& value);
  std::unique_ptr<OcDisplayNode> parseOrder(const PdfObject& value, int depth);
  bool evalExpr(const PdfObject& expression, int depth);

  CrossRefTable* table_;
  std::vector<std::unique_ptr<OptionalContentGroup>> groups_;
  // The groups by reference, the first of equal references kept: every Order entry and
  // visibility operand looks a group up.
  std::map<PdfRef, OptionalContentGroup*> byRef_;
  std::unique_ptr<OcDisplayNode> displayRoot_;
  std::set<PdfRef> path_;
  int budget_ = 0;
};

}  // namespace paxodor
