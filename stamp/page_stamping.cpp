#include "stamp/page_stamping.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "reader/cross_ref_table.h"
#include "reader/doc_catalog.h"
#include "reader/page_attrs.h"
#include "reader/pdf_document.h"
#include "reader/report_error.h"
#include "stamp/object_serializer.h"
#include "writer/fonts/pw_font.h"
#include "writer/pw_annotation.h"
#include "writer/pw_color.h"
#include "writer/pw_document.h"
#include "writer/pw_graphics.h"
#include "writer/pw_image.h"
#include "writer/pw_output.h"
#include "writer/pw_pattern.h"
#include "writer/pw_text.h"
#include "writer/pw_xref.h"

namespace paxodor {

namespace {

// Page trees of real files are shallow; a deeper or looping /Parent chain is cut here,
// and what a page inherits from beyond is taken from the reader's attributes.
constexpr int kMaxParentChain = 64;

int truncated(double value) {
  if (!(value == value)) return 0;
  return static_cast<int>(std::clamp(value, -2.0e9, 2.0e9));
}

void forEachModule(PwContext* ctx, void (PwModule::*step)(PwContext*)) {
  for (int id = 0; id < PW_MODULE_COUNT; ++id) {
    if (PwModule* module = pw_module(ctx, static_cast<PwModuleId>(id))) (module->*step)(ctx);
  }
}

bool validPage(PdfDocument* document, PwContext* ctx, int page) {
  return document && document->catalog() && ctx->updateMode && page >= 1 &&
         page <= document->catalog()->pageCount();
}

// Begins a content stream of the page; before marks one that goes ahead of the old
// content.
void beginStream(PwContext* ctx, bool before) {
  const int index = pw_begin_content_stream(ctx) - 1;
  ctx->streamBeforeFlags[static_cast<size_t>(index)] = before ? 1 : 0;
}

// What a walk up the /Parent chain came to: kCut when the chain goes on (deeper than
// kMaxParentChain, or in a loop).
enum class ChainWalk { kFound, kAbsent, kCut };

// Walks from dict up the /Parent chain until found(dictionary) is true.
template <typename Found>
ChainWalk walkParents(const PdfDict& dict, Found found) {
  PdfObject node;
  node.setDict(const_cast<PdfDict*>(&dict));
  for (int level = 0; level < kMaxParentChain && node.isDict(); ++level) {
    if (found(*node.dict())) return ChainWalk::kFound;
    PdfObject parent;
    node.dict()->lookup("Parent", &parent);
    node = std::move(parent);
  }
  return node.isDict() ? ChainWalk::kCut : ChainWalk::kAbsent;
}

// The value of a page attribute that the page may inherit from its ancestors; null when
// no dictionary of the chain has it.
ChainWalk lookupInherited(const PdfDict& dict, const char* key, PdfObject* value) {
  const ChainWalk walk = walkParents(dict, [&](const PdfDict& node) {
    node.lookup(key, value);
    return !value->isNull();
  });
  if (walk != ChainWalk::kFound) value->setNull();
  return walk;
}

ChainWalk writeInheritedMediaBox(const PdfDict& dict, std::string& text) {
  return walkParents(dict, [&text](const PdfDict& node) {
    PdfObject box;
    LookupPageBox(node, &box);
    if (!box.isArray()) return false;
    text += "/MediaBox [ ";
    for (int i = 0; i < box.array()->length(); ++i) {
      PdfObject element;
      box.array()->get(i, &element);
      if (element.isInt()) {
        text += std::to_string(element.intValue()) + " ";
      } else if (element.isReal()) {
        AppendSerializedReal(element.realValue(), text);
        text += ' ';
      }
    }
    text += "] ";
    return true;
  });
}

// "/key [ x1 y1 x2 y2 ] ": a box that the page inherits from further up than the walk
// goes, as the reader found it on its way down the tree; without it the page would lose
// its size.
void appendBox(const char* key, const PdfRect& box, std::string& text) {
  text += std::string("/") + key + " [ ";
  for (double value : {box.x1, box.y1, box.x2, box.y2}) {
    AppendSerializedReal(value, text);
    text += ' ';
  }
  text += "] ";
}

// Writes a raw dictionary value, with a referenced array written in place.
bool appendEntryValue(PdfDocument* document, PwContext* ctx, const PdfObject& raw,
                      std::string& text) {
  if (raw.isRef()) {
    PdfObject target;
    document->table()->fetch(raw.refNumber(), raw.refGeneration(), &target);
    if (target.isArray()) {
      return SerializeObject(document, ctx, target, text, kSerializeInlineArrays);
    }
  }
  return SerializeObject(document, ctx, raw, text, kSerializeInlineArrays);
}

// False for a reference to an object the file does not hold (a free entry or a number
// past its table): it drew nothing in the old page, and listed among the new streams it
// would make the content list invalid. An object that is there stays, even when it does
// not parse, for readers that repair it.
bool namesHeldObject(PdfDocument* document, const PdfObject& ref) {
  const CrossRefTable* table = document->table();
  const int number = ref.refNumber();
  return number > 0 && number < table->size() && table->entry(number).kind != 0;
}

// The old /Contents elements: a single stream reference, or the elements of a direct or
// referenced array.
bool appendOldContents(PdfDocument* document, PwContext* ctx, const PdfDict& page,
                       std::string& text) {
  PdfObject raw;
  page.lookupRaw("Contents", &raw);
  PdfObject target;
  const PdfObject* contents = &raw;
  if (raw.isRef()) {
    document->table()->fetch(raw.refNumber(), raw.refGeneration(), &target);
    if (!target.isArray()) {
      return !namesHeldObject(document, raw) ||
             SerializeObject(document, ctx, raw, text, kSerializeAsWritten);
    }
    contents = &target;
  }
  if (!contents->isArray()) return true;
  for (int i = 0; i < contents->array()->length(); ++i) {
    PdfObject element;
    contents->array()->getRaw(i, &element);
    if (element.isRef() && namesHeldObject(document, element) &&
        !SerializeObject(document, ctx, element, text, kSerializeAsWritten)) {
      return false;
    }
  }
  return true;
}

bool isMergedResource(std::string_view key) {
  return key == "Font" || key == "XObject" || key == "ColorSpace" || key == "Pattern" ||
         key == "ProcSet";
}

// The page's resources with the stamps' resources merged in.
bool makeResources(PdfDocument* document, PwContext* ctx, const PdfDict& page, Page* loaded,
                   std::string& resources) {
  PdfObject value;
  page.lookup("Resources", &value);
  if (!value.isDict() && loaded && loaded->attributes()) {
    value.release();
    loaded->attributes()->resources.copyTo(&value);
  }
  resources = "<< ";
  for (int i = 0; value.isDict() && i < value.dict()->length(); ++i) {
    const std::string_view key = value.dict()->keyAt(i);
    PdfObject raw;
    value.dict()->rawValueAt(i, &raw);
    resources += '/';
    EscapeNameText(key, resources);
    // A sub-dictionary that several pages share is copied into this page: merged in
    // place it would be written again, with the same names, for every page.
    PdfObject target;
    if (raw.isRef() && isMergedResource(key)) {
      document->table()->fetch(raw.refNumber(), raw.refGeneration(), &target);
    }
    const PdfObject& written = target.isDict() || target.isArray() ? target : raw;
    if (!SerializeObject(document, ctx, written, resources, kSerializeAsWritten)) return false;
  }
  resources += ">> ";
  pw_merge_procset(ctx, resources);
  pw_merge_font_resources(ctx, resources);
  pw_merge_colorspace_resources(ctx, resources);
  pw_merge_pattern_resources(ctx, resources);
  pw_merge_xobject_resources(ctx, resources);
  return true;
}

// The page object written again: every entry as it was, except /Contents, /Resources
// and /Parent, plus the attributes the page inherited from nodes of the old page tree,
// which the new tree no longer carries. A /Count, which a page-tree node that stood as a
// page kept, is left out: under a leaf of the new tree it would count the page as none.
bool makePageText(PdfDocument* document, PwContext* ctx, const PdfDict& page, Page* loaded,
                  int number, int leaf, std::string& text) {
  text = pw_sprintf(ctx, "%ld %d obj << ", static_cast<long>(number),
                    pw_source_generation(ctx, number));
  const long base = ctx->objectBase;
  std::string before, after;
  for (int k = 0; k < ctx->contentStreamCount; ++k) {
    std::string& list = ctx->streamBeforeFlags[static_cast<size_t>(k)] ? before : after;
    list += pw_sprintf(ctx, "%ld 0 R ", ctx->contentStreams[static_cast<size_t>(k)] + base);
  }
  text += "/Contents [ " + before;
  if (!appendOldContents(document, ctx, page, text)) return false;
  text += after + "] ";

  std::string resources;
  if (!makeResources(document, ctx, page, loaded, resources)) return false;
  text += "/Resources " + resources;
  text += pw_sprintf(ctx, "/Parent %ld 0 R ", static_cast<long>(leaf) + base);

  for (int i = 0; i < page.length(); ++i) {
    const std::string_view key = page.keyAt(i);
    if (key == "Contents" || key == "Resources" || key == "Parent" || key == "Count") continue;
    PdfObject raw;
    page.rawValueAt(i, &raw);
    text += '/';
    EscapeNameText(key, text);
    if (!appendEntryValue(document, ctx, raw, text)) return false;
  }
  const PageAttrs* found = loaded ? loaded->attributes() : nullptr;
  PdfObject own;
  if (page.lookupRaw("MediaBox", &own)->isNull() &&
      writeInheritedMediaBox(page, text) == ChainWalk::kCut && found) {
    appendBox("MediaBox", found->mediaBox, text);
  }
  for (const char* key : {"CropBox", "Rotate"}) {
    if (!page.lookupRaw(key, &own)->isNull()) continue;
    PdfObject inherited;
    if (lookupInherited(page, key, &inherited) == ChainWalk::kCut && found) {
      const bool rotate = std::strcmp(key, "Rotate") == 0;
      if (rotate && found->rotate != 0) text += "/Rotate " + std::to_string(found->rotate) + " ";
      if (!rotate && found->haveCropBox) appendBox("CropBox", found->cropBox, text);
    }
    if (inherited.isNull()) continue;
    text += '/';
    EscapeNameText(key, text);
    if (!SerializeObject(document, ctx, inherited, text, kSerializeAsWritten)) return false;
  }
  text += ">> endobj  ";
  return true;
}

}  // namespace

void BeginPageStamping(PdfDocument* document, PwContext* ctx, int page) {
  if (!pw_check(ctx, PW_SCOPE_DOCUMENT, "BeginPageStamping")) return;
  if (!validPage(document, ctx, page)) {
    reportWriterError(kPwRange, "no page %d to stamp", page);
    return;
  }
  Page* loaded = document->catalog()->page(page);
  PageAttrs* attrs = loaded ? loaded->attributes() : nullptr;
  PdfRect box{0, 0, 612, 792};
  int rotation = 0;
  if (attrs) {
    box = attrs->haveCropBox ? attrs->cropBox : attrs->mediaBox;
    rotation = attrs->rotate;
  }
  ctx->stampOriginX = truncated(box.x1);
  ctx->stampOriginY = truncated(box.y1);
  ctx->stampWidth = truncated(box.x2 - box.x1);
  ctx->stampHeight = truncated(box.y2 - box.y1);
  ctx->pageWidth = static_cast<float>(box.x2 - box.x1);
  ctx->pageHeight = static_cast<float>(box.y2 - box.y1);
  ctx->pageRotation = rotation;
  ctx->stampRotation = rotation;
  ctx->currentPageNumber = page;

  ctx->contentStreamCount = 0;
  ctx->contentState = 0;
  ctx->procSetFlags = 0;
  ctx->gsaveDepth = 0;
  for (auto& b : ctx->pageBoxes) b.fill(0);
  pw_set_scope(ctx, PW_SCOPE_PAGE);
  forEachModule(ctx, &PwModule::beginPage);
  pw_clear_annotations(ctx);
  pw_reset_text_state(ctx);
  pw_reset_gstate(ctx);
  pw_reset_color_state(ctx);

  beginStream(ctx, true);
  pw_save_gstate(ctx);
  pw_end_content_stream(ctx);
  beginStream(ctx, false);
  pw_restore_gstate(ctx);
  pw_end_content_stream(ctx);
  beginStream(ctx, false);
}

void EndPageStamping(PdfDocument* document, PwContext* ctx, int page) {
  if (!pw_check(ctx, PW_SCOPE_PAGE, "EndPageStamping")) return;
  forEachModule(ctx, &PwModule::endPage);
  pw_reset_text_state(ctx);
  pw_reset_color_state(ctx);
  pw_end_content_stream(ctx);

  const int base = ctx->objectBase;
  const PdfRef* ref = validPage(document, ctx, page) ? document->catalog()->pageRef(page) : nullptr;
  const size_t leafIndex = static_cast<size_t>(page - 1) / 10;
  PdfObject object;
  if (ref && ref->number > 0 && ref->number <= base && leafIndex < ctx->leafIds.size()) {
    document->table()->fetch(ref->number, ref->generation, &object);
  }
  std::string text;
  if (object.isDict()) {
    ctx->output->objectNumber = ref->number;
    ctx->output->generation = pw_source_generation(ctx, ref->number);
    if (!makePageText(document, ctx, *object.dict(), document->catalog()->page(page), ref->number,
                      ctx->leafIds[leafIndex], text)) {
      text.clear();
    }
  }
  if (text.empty()) {
    // The streams written stay unreferenced; the page keeps its old object.
    reportWriterError(kPwValue, "page %d not rewritten", page);
    pw_free_page_annotations(ctx);
    pw_set_scope(ctx, PW_SCOPE_DOCUMENT);
    return;
  }
  pw_merge_annots(ctx, text);
  pw_set_xref_entry(ctx, ref->number, pw_tell(ctx), 0, 1);
  pw_puts(ctx, text);
  pw_write_annotations(ctx);
  pw_free_page_annotations(ctx);
  pw_set_scope(ctx, PW_SCOPE_DOCUMENT);
  if (ctx->flushMode == 1) {
    if (ctx->seek) ctx->seek(ctx, 0, SEEK_END);
    pw_flush(ctx);
  }
}

void LookupInheritedAttribute(const PdfDict& dict, const char* key, PdfObject* value) {
  lookupInherited(dict, key, value);
}

void LookupPageBox(const PdfDict& dict, PdfObject* result) {
  dict.lookup("CropBox", result);
  if (result->isNull()) dict.lookup("MediaBox", result);
}

void WriteInheritedMediaBox(const PdfDict& dict, std::string& text) {
  writeInheritedMediaBox(dict, text);
}

}  // namespace paxodor
