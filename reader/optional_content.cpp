/*
 * Reads a catalog's optional-content properties into groups, their default on/off states and a
 * display tree, then judges whether an optional-content value is visible. load runs once from
 * either constructor: it builds groups from the OCGs array and indexes them by reference, turns
 * off those named in the default configuration's OFF array, and builds the tree from its Order
 * array. Groups are matched only by reference, so arrays are read raw wherever an element may name
 * one. parseOrder and evalExpr share path_ and budget_ to stop loops and runaway growth, and the
 * budget is refilled before each top-level walk.
 */
#include "reader/optional_content.h"

#include <cstring>

#include "reader/cross_ref_table.h"
#include "reader/pdf_doc_encoding.h"
#include "reader/pdf_document.h"
#include "reader/report_error.h"

namespace paxodor {

namespace {

// Meaningful only for a reference; every caller checks isRef first.
PdfRef refOf(const PdfObject& o) { return PdfRef{o.refNumber(), o.refGeneration()}; }

// Keeps a reference on the current path while a subtree below it is walked.
class PathGuard {
 public:
  // Only references are tracked, since a direct array cannot contain itself and any loop must pass
  // through a reference. A reference already on the path marks a loop.
  PathGuard(std::set<PdfRef>* path, const PdfObject& value) : path_(path) {
    if (value.isRef()) {
      ref_ = refOf(value);
      inserted_ = path_->insert(ref_).second;
      repeated_ = !inserted_;
    }
  }
  // Erases only what this guard inserted, so a repeated reference leaves the outer walk's entry in
  // place.
  ~PathGuard() {
    if (inserted_) path_->erase(ref_);
  }
  PathGuard(const PathGuard&) = delete;
  PathGuard& operator=(const PathGuard&) = delete;
  bool repeated() const { return repeated_; }

 private:
  std::set<PdfRef>* path_;
  PdfRef ref_;
  bool inserted_ = false;
  bool repeated_ = false;
};

}  // namespace

// The child list is allocated on first use; childCount treats its absence as zero.
void OcDisplayNode::addChild(std::unique_ptr<OcDisplayNode> child) {
  if (!kids) kids = std::make_unique<std::vector<std::unique_ptr<OcDisplayNode>>>();
  kids->push_back(std::move(child));
}

void OcDisplayNode::addChildren(std::vector<std::unique_ptr<OcDisplayNode>> children) {
  for (auto& c : children) addChild(std::move(c));
}

// Leaves the node with no child list at all, not an empty one.
std::vector<std::unique_ptr<OcDisplayNode>> OcDisplayNode::takeChildren() {
  std::vector<std::unique_ptr<OcDisplayNode>> out;
  if (kids) out = std::move(*kids);
  kids.reset();
  return out;
}

OptionalContent::OptionalContent(PdfDocument* document) : table_(document->table()) {
  load(document->catalog()->ocProperties());
}

OptionalContent::OptionalContent(CrossRefTable* table, const PdfObject& ocProperties)
    : table_(table) {
  load(ocProperties);
}

void OptionalContent::load(const PdfObject& ocProperties) {
  // Anything but a dictionary leaves no groups and only the empty root node.
  if (ocProperties.isDict()) {
    PdfObject ocgs;
    ocProperties.dict()->lookup("OCGs", &ocgs);
    if (ocgs.isArray()) {
      for (int i = 0; i < ocgs.array()->length(); ++i) {
        PdfObject raw;
        // Read raw because a group is known only by its reference; entries that are not references
        // have no key and are skipped.
        ocgs.array()->getRaw(i, &raw);
        if (!raw.isRef()) continue;
        PdfObject value;
        raw.resolve(table_, &value, 0);
        // emplace keeps an existing entry, so for a reference listed twice groups_ owns both
        // groups while lookups find the first.
        if (auto group = parseGroup(refOf(raw), value)) {
          byRef_.emplace(group->ref, group.get());
          groups_.push_back(std::move(group));
        }
      }
      PdfObject d;
      // The default configuration is read only when OCGs is an array.
      ocProperties.dict()->lookup("D", &d);
      if (d.isDict()) {
        PdfObject off;
        d.dict()->lookup("OFF", &off);
        if (off.isArray()) {
          for (int i = 0; i < off.array()->length(); ++i) {
            PdfObject raw;
            off.array()->getRaw(i, &raw);
            if (!raw.isRef()) continue;
            // A reference to no known group is reported and skipped, and the rest of the array
            // still applies. Example: OFF [11 0 R 99 0 R] turns group 11 off and reports 99.
            if (OptionalContentGroup* group = findGroup(refOf(raw)))
              group->state = false;
            else
              reportError(kErrSyntaxError, -1,
                          "Invalid OCG reference in OFF array in default viewing OCCD");
          }
        }
        PdfObject order;
        d.dict()->lookup("Order", &order);
        if (order.isArray()) {
          // Refilled here because parseOrder only draws the budget down.
          budget_ = kNodeBudget;
          displayRoot_ = parseOrder(order, 0);
        }
      } else {
        reportError(kErrSyntaxError, -1, "Missing or invalid default viewing OCCD");
      }
    }
  }
  // Callers get a root node even when there is no usable Order.
  if (!displayRoot_) displayRoot_ = std::make_unique<OcDisplayNode>();
}

std::unique_ptr<OptionalContentGroup> OptionalContent::parseGroup(const PdfRef& ref,
                                                                  const PdfObject& value) {
  // A non-dictionary is dropped without a report, unlike a missing Name.
  if (!value.isDict()) return nullptr;
  PdfObject name;
  value.dict()->lookup("Name", &name);
  if (!name.isString()) {
    reportError(kErrSyntaxError, -1, "Missing or invalid Name in OCG");
    return nullptr;
  }
  auto group = std::make_unique<OptionalContentGroup>();
  group->ref = ref;
  group->name = decodeTextString(*name.string());
  PdfObject usage;
  value.dict()->lookup("Usage", &usage);
  if (usage.isDict()) {
    auto readState = [&usage](const char* key, const char* stateKey, int* state) {
      PdfObject sub, s;
      usage.dict()->lookup(key, &sub);
      if (!sub.isDict()) return;
      sub.dict()->lookup(stateKey, &s);
      // Only a name sets the state: 0 for ON, 1 for any other name such as OFF; otherwise the
      // field keeps 2. These fields never change state, which only the OFF array clears.
      if (s.isName()) *state = s.isName("ON") ? 0 : 1;
    };
    readState("View", "ViewState", &group->viewState);
    readState("Print", "PrintState", &group->printState);
  }
  return group;
}

OptionalContentGroup* OptionalContent::findGroup(const PdfRef& ref) const {
  auto it = byRef_.find(ref);
  return it == byRef_.end() ? nullptr : it->second;
}

std::unique_ptr<OcDisplayNode> OptionalContent::parseOrder(const PdfObject& value, int depth) {
  // Exceeding either limit is treated like a loop: the subtree is dropped and the caller skips it.
  if (depth > kMaxDepth || budget_ <= 0) {
    reportError(kErrSyntaxError, -1, "Loop detected in optional content order");
    return nullptr;
  }
  --budget_;
  // A known group becomes a leaf before the path is checked, so the same group may appear many
  // times in the tree without counting as a loop.
  if (value.isRef())
    if (OptionalContentGroup* group = findGroup(refOf(value)))
      return std::make_unique<OcDisplayNode>(group);
  PathGuard guard(&path_, value);
  if (guard.repeated()) {
    reportError(kErrSyntaxError, -1, "Loop detected in optional content order");
    return nullptr;
  }
  PdfObject array;
  value.resolve(table_, &array, 0);
  // A reference to no known group that does not resolve to an array, or any other non-array value,
  // gives no node.
  if (!array.isArray()) return nullptr;

  std::unique_ptr<OcDisplayNode> node;
  int start = 0;
  PdfObject firstElement;
  array.array()->get(0, &firstElement);
  // A leading string labels this node and is not a child; without one the node is unlabeled.
  if (array.array()->length() > 0 && firstElement.isString()) {
    node = std::make_unique<OcDisplayNode>(decodeTextString(*firstElement.string()));
    start = 1;
  } else {
    node = std::make_unique<OcDisplayNode>();
  }
  for (int i = start; i < array.array()->length(); ++i) {
    PdfObject raw;
    array.array()->getRaw(i, &raw);
    std::unique_ptr<OcDisplayNode> child = parseOrder(raw, depth + 1);
    if (!child) continue;
    // An unlabeled sub-array following a sibling holds that sibling's children, so its nodes move
    // under the previous child. Example: [(Label) 10 0 R [11 0 R] 12 0 R] gives a root labeled
    // Label with children 10 and 12, and 11 under 10. A group leaf is never merged, and an
    // unlabeled sub-array with no earlier sibling stays as its own child.
    if (!child->group && child->label.empty() && node->childCount() > 0) {
      node->child(node->childCount() - 1)->addChildren(child->takeChildren());
    } else {
      node->addChild(std::move(child));
    }
  }
  return node;
}

bool OptionalContent::isVisible(const PdfObject& value, bool* visible) {
  // Returns false only when it cannot judge: a null value, or one that neither names a known group
  // nor resolves to an OCMD dictionary.
  if (value.isNull()) return false;
  if (value.isRef())
    if (OptionalContentGroup* group = findGroup(refOf(value))) {
      *visible = group->state;
      return true;
    }
  PdfObject dict;
  value.resolve(table_, &dict, 0);
  if (!dict.isDict() || !dict.dict()->isType("OCMD")) return false;
  PdfObject ve;
  dict.dict()->lookup("VE", &ve);
  if (ve.isArray()) {
    *visible = evalVisibilityExpr(ve, 0);
    return true;
  }
  // P defaults to AnyOn, and any name other than the three checked keeps that default.
  enum { kAllOn, kAnyOn, kAnyOff, kAllOff } policy = kAnyOn;
  PdfObject p;
  dict.dict()->lookup("P", &p);
  if (p.isName("AllOn"))
    policy = kAllOn;
  else if (p.isName("AnyOff"))
    policy = kAnyOff;
  else if (p.isName("AllOff"))
    policy = kAllOff;
  PdfObject ocgs;
  // Read raw so that OCGs naming a single group directly can be matched by reference.
  dict.dict()->lookupRaw("OCGs", &ocgs);
  if (ocgs.isRef())
    if (OptionalContentGroup* group = findGroup(refOf(ocgs))) {
      *visible = (policy == kAllOn || policy == kAnyOn) ? group->state : !group->state;
      return true;
    }
  PdfObject array;
  ocgs.resolve(table_, &array, 0);
  // A missing OCGs, or one that does not resolve to an array, counts as visible.
  if (!array.isArray()) {
    *visible = true;
    return true;
  }
  // All policies start true and can only fall; Any policies start false and can only rise. Entries
  // naming no known group are skipped, so [98 0 R] with no group 98 gives true under AllOff and
  // false under AnyOn.
  bool result = policy == kAllOn || policy == kAllOff;
  for (int i = 0; i < array.array()->length(); ++i) {
    PdfObject raw;
    array.array()->getRaw(i, &raw);
    OptionalContentGroup* group = raw.isRef() ? findGroup(refOf(raw)) : nullptr;
    if (!group) continue;
    switch (policy) {
      case kAllOn:
        result = result && group->state;
        break;
      case kAllOff:
        result = result && !group->state;
        break;
      case kAnyOn:
        result = result || group->state;
        break;
      case kAnyOff:
        result = result || !group->state;
        break;
    }
  }
  *visible = result;
  return true;
}

bool OptionalContent::evalVisibilityExpr(const PdfObject& expression, int depth) {
  // Each top-level evaluation gets a fresh budget and an empty path, so earlier calls do not limit
  // it.
  budget_ = kNodeBudget;
  path_.clear();
  return evalExpr(expression, depth);
}

bool OptionalContent::evalExpr(const PdfObject& expression, int depth) {
  // Limits, loops and malformed expressions all evaluate to true, leaving the content visible.
  if (depth > kMaxDepth || budget_ <= 0) {
    reportError(kErrSyntaxError, -1, "Loop detected in optional content visibility expression");
    return true;
  }
  --budget_;
  if (expression.isRef())
    if (OptionalContentGroup* group = findGroup(refOf(expression))) return group->state;
  PathGuard guard(&path_, expression);
  if (guard.repeated()) {
    reportError(kErrSyntaxError, -1, "Loop detected in optional content visibility expression");
    return true;
  }
  PdfObject array;
  expression.resolve(table_, &array, 0);
  auto invalid = [] {
    reportError(kErrSyntaxError, -1, "Invalid optional content visibility expression");
    return true;
  };
  if (!array.isArray() || array.array()->length() == 0) return invalid();
  PdfObject op;
  array.array()->get(0, &op);
  if (!op.isName()) return invalid();
  const int n = array.array()->length();
  // Not needs exactly one operand; operands are read raw so a reference can be matched to a group
  // and tracked on the path.
  if (op.isName("Not")) {
    if (n != 2) return invalid();
    PdfObject operand;
    array.array()->getRaw(1, &operand);
    return !evalExpr(operand, depth + 1);
  }
  if (op.isName("And") || op.isName("Or")) {
    const bool isAnd = op.isName("And");
    // The loop runs while the result equals the operator's identity: And stops at the first false
    // operand, Or at the first true one. With no operands [/And] is true and [/Or] is false; an
    // invalid operand counts as true and so ends an Or.
    bool result = isAnd;
    for (int i = 1; i < n && result == isAnd; ++i) {
      PdfObject operand;
      array.array()->getRaw(i, &operand);
      result = evalExpr(operand, depth + 1);
    }
    return result;
  }
  return invalid();
}

}  // namespace paxodor
