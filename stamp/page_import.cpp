/*
 * Copies a source page, or a source catalog's chosen entries, into the output together with every
 * object they reach, each as a newly numbered object. A per-context PwImportState keeps a registry
 * of source documents. Each entry holds a map from source object numbers to output numbers, which
 * MapSourceObjectNumber fills on first use, and a copied flag per source object. CopyWalk walks
 * the source graph depth-first on an explicit stack of Frames. It skips parents, page-tree nodes,
 * other pages and switched-off entries, and turns each indirect object into a CopiedObjectRecord
 * once its children have been visited. WriteCopiedObjects then writes the records, splicing a
 * /Parent from the writer's page tree into each copied page; a failed walk unmarks what it marked
 * and empties the list.
 */
#include "stamp/page_import.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "reader/cross_ref_table.h"
#include "reader/pdf_document.h"
#include "reader/pdf_stream.h"
#include "reader/report_error.h"
#include "stamp/object_serializer.h"
#include "stamp/page_stamping.h"
#include "writer/pw_document.h"
#include "writer/pw_encryption.h"
#include "writer/pw_output.h"
#include "writer/pw_xref.h"

namespace paxodor {

namespace {

// Number maps start with this many entries and grow in steps of it.
constexpr size_t kNumberMapStep = 10240;

// Page attributes that a copied page carries itself, since its new parent does not.
constexpr const char* kInheritedKeys[] = {"Resources", "MediaBox", "CropBox", "Rotate"};

// Catalog entries copied only when their switch is on.
struct CatalogSwitch {
  const char* key;
  ImportSwitch which;
};
// A catalog entry whose switch is off is left out of the copied catalog, and nothing it refers to
// is walked.
constexpr CatalogSwitch kCatalogSwitches[] = {
    {"Outlines", kImportOutlines},
    {"Threads", kImportThreads},
    {"AcroForm", kImportAcroForm},
    {"Metadata", kImportMetadata},
    {"ViewerPreferences", kImportViewerPreferences},
    {"StructTreeRoot", kImportStructTreeRoot},
};

// kNoWidgets skips widget annotations, and kOnlyWidgets keeps only them.
enum WidgetFilter : int { kAllAnnotations = 0, kNoWidgets = 1, kOnlyWidgets = 2 };

// Index 0 is the placeholder that RegisterSourceDocument puts first, so valid indices start at 1.
// It returns null when no source is chosen.
SourceDocumentEntry* currentSource(PwContext* ctx) {
  PwImportState& state = ImportStateOf(ctx);
  if (state.sourceIndex < 1 ||
      static_cast<size_t>(state.sourceIndex) >= state.sourceRegistry.size())
    return nullptr;
  return &state.sourceRegistry[static_cast<size_t>(state.sourceIndex)];
}

// An object container on the walk: a dictionary, array or stream whose entries are
// visited one by one; an indirect one is emitted after all its entries.
struct Frame {
  PdfObject object;
  // The source object number; it is 0 for a direct container.
  int number = 0;
  // Only frames with this set are emitted as objects of their own; direct containers are written
  // inside the object that holds them.
  bool isRef = false;
  // 0 for the root, and one more for each container below it.
  int level = 0;
  // Index of the next entry or element to visit.
  int next = 0;
  int filter = kAllAnnotations;  // an /Annots array: which annotations to follow
};

class CopyWalk {
 public:
  // Dereferences currentSource without a check; runWalk checks it before building the walk.
  CopyWalk(PdfDocument* source, PwContext* ctx, CopyList& list, bool catalogMode, int root)
      : source_(source),
        table_(source->table()),
        ctx_(ctx),
        state_(ImportStateOf(ctx)),
        entry_(*currentSource(ctx)),
        list_(list),
        catalogMode_(catalogMode),
        root_(root) {}

  // Walks from the root object and emits everything; catalogText gets the root's text
  // in catalog mode.
  bool run(const PdfObject& rootObject, std::string* catalogText) {
    bool found = false;
    // The root is mapped and marked before any child, so a reference back to it is never followed
    // again.
    if (MapSourceObjectNumber(ctx_, root_, &found, table_->size()) < 0) return false;
    markCopied(root_);
    Frame first;
    rootObject.copyTo(&first.object);
    first.number = root_;
    first.isRef = true;
    frames_.push_back(std::move(first));
    // For a page, each of the four keys it lacks itself but finds up its parent chain is kept and
    // walked as its own entry.
    if (!catalogMode_ && rootObject.isDict()) {
      for (const char* key : kInheritedKeys) {
        PdfObject own;
        if (!rootObject.dict()->lookupRaw(key, &own)->isNull()) continue;
        PdfObject value;
        LookupInheritedAttribute(*rootObject.dict(), key, &value);
        if (value.isNull()) continue;
        inherited_.emplace_back(key, std::move(value));
      }
    }
    while (!frames_.empty()) {
      // Inherited values are followed only when the root is alone on the stack with its own
      // entries done. They go in at level 1.
      if (frames_.size() == 1 && frames_.back().next == childCount(frames_.back())) {
        // The inherited attributes of a page are walked as its last entries.
        if (inheritedNext_ < inherited_.size()) {
          follow(inherited_[inheritedNext_++].second, 1, kAllAnnotations);
          continue;
        }
      }
      Frame& top = frames_.back();
      if (top.next < childCount(top)) {
        visitChild(top);
        continue;
      }
      // A direct container only served to reach the references inside it; its text is written as
      // part of the enclosing indirect object.
      Frame done = std::move(frames_.back());
      frames_.pop_back();
      if (!done.isRef) continue;
      // Only the last frame popped, the root, can hand out catalog text.
      if (!emit(done, frames_.empty() && catalogMode_ ? catalogText : nullptr)) return false;
    }
    return true;
  }

  // Objects this walk marked copied, so that a failed walk can be undone.
  const std::vector<int>& copiedHere() const { return copiedHere_; }

 private:
  static int childCount(const Frame& f) {
    switch (f.object.type()) {
      case kObjDictionary:
        return f.object.dict()->length();
      case kObjArray:
        return f.object.array()->length();
      case kObjStream:
        // A stream without a dictionary has no entries to visit.
        return f.object.stream()->dictionary() ? f.object.stream()->dictionary()->length() : 0;
      default:
        return 0;
    }
  }

  static const PdfDict* dictOf(const PdfObject& o) {
    if (o.isDict()) return o.dict();
    if (o.isStream()) return o.stream()->dictionary();
    return nullptr;
  }

  void markCopied(int n) {
    // Grows kNumberMapStep past n. For example, marking 10 in an empty vector sizes it to 10250.
    if (entry_.copied.size() <= static_cast<size_t>(n)) entry_.copied.resize(n + kNumberMapStep, 0);
    entry_.copied[static_cast<size_t>(n)] = 1;
    copiedHere_.push_back(n);
  }

  bool isCopied(int n) const {
    return static_cast<size_t>(n) < entry_.copied.size() && entry_.copied[static_cast<size_t>(n)];
  }

  // Visits one entry and advances next. Skipped entries are still written by emit; their
  // references then go through writeReference.
  void visitChild(Frame& top) {
    const int i = top.next++;
    const int level = top.level + 1;
    PdfObject raw;
    if (top.object.isArray()) {
      top.object.array()->getRaw(i, &raw);
      if (top.filter != kAllAnnotations) {
        PdfObject element, subtype;
        // The element is resolved to read its Subtype, but what gets followed is the raw
        // reference.
        top.object.array()->get(i, &element);
        if (element.isDict()) element.dict()->lookupRaw("Subtype", &subtype);
        const bool widget = subtype.isName("Widget");
        // With kNoWidgets a widget returns here; with kOnlyWidgets every other annotation does.
        if (widget == (top.filter == kNoWidgets)) return;
      }
      follow(raw, level, kAllAnnotations);
      return;
    }
    const PdfDict* dict = dictOf(top.object);
    const std::string_view key = dict->keyAt(i);
    dict->rawValueAt(i, &raw);
    // A stream's length is written from the data copied, never taken over.
    if (top.object.isStream() && key == "Length") return;
    // Applies to the root's own entries only: the root is indirect, at level 0, and alone on the
    // stack.
    if (top.level == 0 && top.isRef && frames_.size() == 1) {
      if (catalogMode_) {
        if (key == "Pages") return;
        for (const CatalogSwitch& s : kCatalogSwitches) {
          if (key == s.key && !state_.importSwitches[s.which]) return;
        }
      } else {
        if (key == "Parent") return;
        if (key == "B" && !state_.importSwitches[kImportThreads]) return;
        if (key == "Annots") {
          const bool forms = state_.importSwitches[kImportAcroForm];
          const bool annots = state_.importSwitches[kImportAnnotations];
          if (!forms && !annots) return;
          // Both switches on keeps every annotation, annotations alone keeps non-widgets, and
          // forms alone keeps only widgets.
          follow(raw, level,
                 forms && annots ? kAllAnnotations : (annots ? kNoWidgets : kOnlyWidgets));
          return;
        }
      }
    }
    follow(raw, level, kAllAnnotations);
  }

  // Direct arrays and dictionaries are pushed for walking without a number. A reference must pass
  // every check below before its target gets a number and a frame.
  void follow(const PdfObject& raw, int level, int filter) {
    if (raw.isArray() || raw.isDict()) {
      Frame f;
      raw.copyTo(&f.object);
      f.level = level;
      f.filter = filter;
      frames_.push_back(std::move(f));
      return;
    }
    if (!raw.isRef()) return;
    const int n = raw.refNumber();
    // The copied flags persist per source entry, so an object reached again, in this walk or a
    // later one, is copied only once.
    if (n <= 0 || n >= table_->size() || isCopied(n)) return;
    // Other pages come only when they are imported themselves; the references to them
    // are renumbered all the same.
    if (source_->isPageObject(n) && (catalogMode_ || n != root_)) return;
    PdfObject target;
    table_->fetch(n, raw.refGeneration(), &target);
    if (target.isNull() || target.isError() || target.isNone()) return;
    // A node of the old page tree would bring every page along.
    if (const PdfDict* d = dictOf(target); d && d->isType("Pages")) return;
    bool found = false;
    // If mapping fails, the object is not copied.
    if (MapSourceObjectNumber(ctx_, n, &found, table_->size()) < 0) return;
    markCopied(n);
    Frame f;
    f.object = std::move(target);
    f.number = n;
    f.isRef = true;
    f.level = level;
    f.filter = filter;
    frames_.push_back(std::move(f));
  }

  // Out-of-range numbers and table entries of kind 0 become null. Any other reference gets a
  // mapped number with generation 0, which also reserves a number for objects the walk skipped,
  // such as other pages.
  void writeReference(int n, int /*generation*/, std::string& text) {
    bool found = false;
    const int mapped = n > 0 && n < table_->size() && table_->entry(n).kind != 0
                           ? MapSourceObjectNumber(ctx_, n, &found, table_->size())
                           : -1;
    if (mapped < 0) {
      text += "null ";
      return;
    }
    text += std::to_string(mapped) + " 0 R ";
  }

  bool serialize(const PdfObject& value, std::string& text) {
    return SerializeCopiedObject(
        source_, ctx_, value, text,
        [this](int n, int g, std::string& out) { writeReference(n, g, out); });
  }

  // skip drops one key, the one that emit writes itself or leaves out.
  bool entries(const PdfDict& dict, const char* skip, std::string& text) {
    for (int i = 0; i < dict.length(); ++i) {
      const std::string_view key = dict.keyAt(i);
      if (skip && key == skip) continue;
      PdfObject raw;
      dict.rawValueAt(i, &raw);
      text += '/';
      EscapeNameText(key, text);
      if (!serialize(raw, text)) return false;
    }
    return true;
  }

  // Builds one object's text into a record. The output's current object number is set first, so
  // strings inside are sealed with this object's key.
  bool emit(const Frame& f, std::string* catalogText) {
    bool found = false;
    const int number = MapSourceObjectNumber(ctx_, f.number, &found, table_->size());
    const bool isRoot = frames_.empty();
    // A copy has a number of its own and no history: generation 0, as the writer's page
    // tree and catalog refer to it.
    const int generation = 0;
    CopiedObjectRecord record;
    record.number = number;
    record.generation = generation;
    ctx_->output->objectNumber = number + ctx_->objectBase;
    ctx_->output->generation = generation;
    std::string& text = record.text;
    text = std::to_string(number) + ' ' + std::to_string(generation) + " obj ";
    if (f.object.isStream()) {
      // The stream's undecoded bytes are copied as they are, and /Length is taken from the bytes
      // written, after any encryption.
      std::string data = ReadRawStreamData(f.object);
      if (ctx_->encryptionMode != 0) {
        data = pw_encrypt_object_bytes(ctx_, number + ctx_->objectBase, generation, data.data(),
                                       data.size());
      }
      text += "<< ";
      if (const PdfDict* d = f.object.stream()->dictionary(); d && !entries(*d, "Length", text))
        return false;
      text += "/Length " + std::to_string(data.size()) + " >> stream\r\n";
      text += data;
      text += "\rendstream endobj ";
      record.kind = kCopiedStream;
    } else if (isRoot && f.object.isDict()) {
      text += "<< ";
      // The position right after "<< ", where WriteCopiedObjects later splices in /Parent.
      record.parentAt = text.size();
      if (!entries(*f.object.dict(), catalogMode_ ? "Pages" : "Parent", text)) return false;
      if (!catalogMode_) {
        for (const auto& [key, value] : inherited_) {
          text += '/';
          EscapeNameText(key, text);
          if (!serialize(value, text)) return false;
        }
        // Without a media box anywhere on its chain, the page takes its crop box.
        PdfObject own;
        const bool inheritedBox = std::any_of(
            inherited_.begin(), inherited_.end(),
            [](const auto& entry) { return std::string_view(entry.first) == "MediaBox"; });
        // Added only when neither the page nor its inherited entries give a media box.
        if (f.object.dict()->lookupRaw("MediaBox", &own)->isNull() && !inheritedBox)
          WriteInheritedMediaBox(*f.object.dict(), text);
      }
      text += ">> endobj ";
      record.kind = kCopiedPage;
    } else {
      if (!serialize(f.object, text)) return false;
      text += "endobj ";
    }
    if (isRoot && catalogMode_) {
      if (catalogText) *catalogText = std::move(text);
      return true;
    }
    // A root that did not come out as a page record is refused.
    if (isRoot && record.kind != kCopiedPage) return false;
    list_.push_back(std::move(record));
    return true;
  }

  PdfDocument* source_;
  CrossRefTable* table_;
  PwContext* ctx_;
  PwImportState& state_;
  SourceDocumentEntry& entry_;
  CopyList& list_;
  bool catalogMode_;
  int root_;
  std::vector<Frame> frames_;
  std::vector<std::pair<const char*, PdfObject>> inherited_;
  size_t inheritedNext_ = 0;
  std::vector<int> copiedHere_;
};

// Checks the source, its table, the context, its output and the chosen source entry, then runs one
// walk.
bool runWalk(PdfDocument* source, PwContext* ctx, const PdfObject& root, int number, CopyList& list,
             bool catalogMode, std::string* catalogText) {
  if (!source || !source->table() || !pw_valid(ctx) || !ctx->output || !currentSource(ctx))
    return false;
  if (!root.isDict() || number <= 0 || number >= source->table()->size()) return false;
  SourceDocumentEntry& entry = *currentSource(ctx);
  // Only page mode refuses a number that is already marked copied; in catalog mode marked objects
  // are merely skipped by follow.
  const bool pageAgain =
      !catalogMode && static_cast<size_t>(number) < entry.copied.size() && entry.copied[number];
  if (pageAgain) {
    reportError(kErrSyntaxError, -1, "page already imported into this document");
    return false;
  }
  CopyWalk walk(source, ctx, list, catalogMode, number);
  if (walk.run(root, catalogText)) return true;
  // Nothing of a failed walk is written: what it marked copied may be copied later.
  for (const int n : walk.copiedHere()) entry.copied[static_cast<size_t>(n)] = 0;
  FreeCopyNodes(list);
  return false;
}

}  // namespace

void PwImportState::clear() {
  sourceRegistry.clear();
  sourceIndex = 0;
  sourceRegistered = false;
  importSwitches.fill(false);
  pageSelection.clear();
  hasPageSelection = false;
}

PwImportState& ImportStateOf(PwContext* ctx) {
  return pw_module_installed<PwImportState>(ctx, PW_MODULE_IMPORT);
}

// Creates the placeholder at index 0 on first use. An entry with the same file name is reused
// unless forceNew is set.
int RegisterSourceDocument(PwContext* ctx, const std::string& fileName, bool forceNew) {
  auto& registry = ImportStateOf(ctx).sourceRegistry;
  if (registry.empty()) registry.emplace_back();
  if (!forceNew) {
    for (size_t i = 1; i < registry.size(); ++i) {
      if (registry[i].fileName == fileName) return static_cast<int>(i);
    }
  }
  SourceDocumentEntry entry;
  entry.fileName = fileName;
  entry.numberMap.assign(kNumberMapStep, -1);
  registry.push_back(std::move(entry));
  return static_cast<int>(registry.size() - 1);
}

// found is true only when the number was mapped before. Out-of-range input gives -1.
int MapSourceObjectNumber(PwContext* ctx, int number, bool* found, int limit) {
  *found = false;
  SourceDocumentEntry* entry = currentSource(ctx);
  if (!entry || number < 0 || number >= limit) return -1;
  auto& map = entry->numberMap;
  const size_t n = static_cast<size_t>(number);
  // Grows to the next multiple of the step: number 10240 makes the map (10240 / 10240 + 1) * 10240
  // = 20480 long.
  if (n >= map.size()) map.resize((n / kNumberMapStep + 1) * kNumberMapStep, -1);
  if (map[n] >= 0) {
    *found = true;
    return map[n];
  }
  map[n] = pw_new_object_id(ctx);
  ++entry->filled;
  return map[n];
}

bool CopyObjectTree(PdfDocument* source, PwContext* ctx, const PdfObject& page, int pageNumber,
                    int /*pageGeneration*/, CopyList& list) {
  return runWalk(source, ctx, page, pageNumber, list, false, nullptr);
}

bool CopyCatalogEntries(PdfDocument* source, PwContext* ctx, const PdfObject& catalog, int number,
                        int /*generation*/, CopyList& list, std::string& catalogText) {
  return runWalk(source, ctx, catalog, number, list, true, &catalogText);
}

// Records whose number, less objectBase, falls outside 1 to lastObject are skipped without
// writing. For each written record, the current file position is stored as its offset first.
void WriteCopiedObjects(PwContext* ctx, CopyList& list) {
  for (CopiedObjectRecord& record : list) {
    const long internal = record.number - ctx->objectBase;
    if (internal <= 0 || internal > ctx->lastObject) continue;
    ctx->objectOffsets[static_cast<size_t>(internal)] = pw_tell(ctx);
    ctx->objectGenerations[static_cast<size_t>(internal)] = record.generation;
    if (record.kind != kCopiedPage) {
      pw_write(ctx, record.text.data(), record.text.size());
      continue;
    }
    ++ctx->pageCount;
    // The page id array grows before the new count is used as an index.
    if (static_cast<size_t>(ctx->pageCount) >= ctx->pageIds.size()) pw_grow_page_ids(ctx);
    if (ctx->pageIds[static_cast<size_t>(ctx->pageCount)] == -1)
      ctx->pageIds[static_cast<size_t>(ctx->pageCount)] = static_cast<int>(internal);
    const int parent = pw_next_page_parent(ctx);
    // A page is written in two pieces around the /Parent entry taken from the writer's page tree.
    pw_write(ctx, record.text.data(), record.parentAt);
    pw_printf(ctx, "/Parent %ld 0 R ", static_cast<long>(parent) + ctx->objectBase);
    pw_write(ctx, record.text.data() + record.parentAt, record.text.size() - record.parentAt);
  }
}

void FreeCopyNodes(CopyList& list) { list.clear(); }

// Reads the undecoded bytes in 16384-byte blocks until readBlock returns 0 or less. A non-stream,
// or a stream with no undecoded source, gives empty data.
std::string ReadRawStreamData(const PdfObject& stream) {
  std::string data;
  if (!stream.isStream()) return data;
  PdfStream* raw = stream.stream()->undecoded();
  if (!raw) return data;
  raw->rewind();
  uint8_t buffer[16384];
  for (;;) {
    const int n = raw->readBlock(buffer, static_cast<int>(sizeof buffer));
    if (n <= 0) break;
    data.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
  }
  return data;
}

}  // namespace paxodor
