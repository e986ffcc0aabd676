/*
 * Writes a PDF document through a PwContext, either fresh or as an incremental update that adds
 * pages and catalog settings to a source file. pw_open_output_file resets the tables, enters
 * document scope and writes the header. pw_begin_page enters page scope and opens the first
 * content stream. pw_end_page closes it, keeps the page dictionary as text in pageObjects and
 * writes the resources object at once. pw_end_document writes the page tree, catalog, buffered
 * page objects and xref, frees the tables and returns to object scope. Written object numbers are
 * internal ids plus objectBase, and registered modules hook into each stage.
 */
#include "writer/pw_document.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "reader/report_error.h"
#include "writer/pw_encryption.h"
#include "writer/pw_info.h"
#include "writer/pw_object_text.h"
#include "writer/pw_output.h"
#include "writer/pw_xref.h"

namespace paxodor {

namespace {

// Indexed like ctx->pageBoxes, entries 0 to 3.
constexpr const char* kBoxNames[4] = {"/CropBox[", "/BleedBox[", "/TrimBox[", "/ArtBox["};
// Bit i of procSetFlags selects entry i.
constexpr const char* kProcSetNames[4] = {"/ImageB", "/ImageC", "/ImageI", "/Text"};

template <class F>
void forEachModule(PwContext* ctx, F&& f) {
  for (auto& module : ctx->modules) {
    if (module) f(*module);
  }
}

// The page-object text uses the C library's six-decimal form.
std::string fixed(double value) { return pw_format_fixed6(value); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The leading number of an object text ("12 0 obj ..."); 0 when there is none.
long objectNumberOf(std::string_view text) {
  // Reads digits until the first non-digit, with a cap that keeps the number from overflowing. "12
  // 0 obj" gives 12; text starting with a space gives 0.
  long number = 0;
  for (size_t i = 0; i < text.size() && isDigit(text[i]) && number < 100000000L; ++i)
    number = number * 10 + (text[i] - '0');
  return number;
}

// True when the name occurs in the text as a whole name.
bool hasName(std::string_view text, std::string_view name) {
  size_t cursor = 0;
  // A match counts only when pw_text_find answers 1.
  return pw_text_find(text, cursor, name) == 1;
}

// The flagged names missing from the text, each followed by nothing (they are names).
std::string missingProcSetNames(int flags, std::string_view text) {
  // With flags 0b1001 and text "[/PDF /Text]": bit 0 adds "/ImageB", which is absent, and bit 3
  // skips "/Text", which is already present.
  std::string names;
  for (int i = 0; i < 4; ++i) {
    if ((flags & (1 << i)) && !hasName(text, kProcSetNames[i])) names += kProcSetNames[i];
  }
  return names;
}

}  // namespace

// Levels outside 0..9 are clamped: 12 gives 9, -1 gives 0.
int pw_compress_level(const PwContext* ctx) { return std::clamp(ctx->compress, 0, 9); }

PwContext* pw_new_document(const char* fileName, int compatibility) {
  PwContext* ctx = pw_new();
  if (!ctx) return nullptr;
  // Set before opening, so the header written by pw_open_output_file already uses this version.
  // Any open failure deletes the context and returns null.
  ctx->compatibility = compatibility;
  if (pw_open_output_file(ctx, fileName) != 1) {
    pw_delete_context(ctx);
    return nullptr;
  }
  return ctx;
}

int pw_open_output_file(PwContext* ctx, const char* fileName) {
  // Allowed only from object scope; otherwise -1.
  if (!pw_check(ctx, PW_SCOPE_OBJECT, "pw_open_output_file")) return -1;
  // The reset moves the context into document scope, so the failure path below must free the
  // tables and step back to object scope.
  pw_reset_document(ctx);
  if (fileName && *fileName) {
    // "-" means standard output, which is flagged as not owned so that closing only flushes it.
    if (std::string_view(fileName) == "-") {
      ctx->file = stdout;
      ctx->ownsFile = false;
    } else {
      ctx->file = std::fopen(fileName, "wb");
      if (!ctx->file) {
        reportWriterError(kPwOutput, "cannot open the output file");
        pw_free_document(ctx);
        pw_set_scope(ctx, PW_SCOPE_OBJECT);
        return -1;
      }
      ctx->ownsFile = true;
    }
    // With a null or empty name, no file is opened and no stdio hooks are installed.
    pw_install_stdio(ctx);
    ctx->fileName = fileName;
    ctx->hasFileName = true;
  }
  pw_write_header(ctx);
  return 1;
}

void pw_write_header(PwContext* ctx) {
  // Versions outside 10..18 fall back to 14: compatibility 17 writes "%PDF-1.7 ", and 25 writes
  // "%PDF-1.4 ".
  const int version =
      ctx->compatibility >= 10 && ctx->compatibility <= 18 ? ctx->compatibility : 14;
  pw_printf(ctx, "%%PDF-1.%d ", version - 10);
  // The marker comment ends its line: an object on the same line would be part of the
  // comment for every reader that looks for objects by scanning lines.
  static constexpr uint8_t kMarker[6] = {0x25, 0xE2, 0xE3, 0xCF, 0xD3, '\r'};
  pw_write(ctx, kMarker, sizeof kMarker);
}

void pw_reset_document(PwContext* ctx) {
  // The table reset comes first because it clears the I/O hooks and sets document scope, which the
  // later resets and the caller's file setup build on. Each document also gets a fresh resource
  // tag.
  pw_alloc_document_tables(ctx);
  pw_reset_info(ctx);
  pw_reset_transition(ctx);
  pw_output_reset(ctx);
  forEachModule(ctx, [ctx](PwModule& m) { m.resetDocument(ctx); });
  ctx->gsaveDepth = 0;
  pw_make_resource_tag(ctx);
}

void pw_alloc_document_tables(PwContext* ctx) {
  // Slot 0 is unused. Offsets stay -1 until an object's position is stored.
  ctx->objectOffsets.assign(2048, -1);
  ctx->objectGenerations.assign(2048, 0);
  ctx->lastObject = 0;
  ctx->contentStreams.assign(64, 0);
  ctx->streamBeforeFlags.assign(64, 0);
  ctx->contentStreamCount = 0;
  // pageIds is 1-based; -1 means no id assigned yet, which pw_begin_page checks.
  ctx->pageIds.assign(512, -1);
  ctx->pageCount = ctx->sourcePageCount = 0;
  ctx->sourceOffsets.assign(10240, -1);
  ctx->sourceGenerations.assign(10240, -1);
  ctx->sourceCompressed.assign(10240, 0);
  ctx->changedObjects.assign(128, -1);
  ctx->changedMarks.clear();
  ctx->changedCount = 0;
  ctx->leafIds.assign(64, 0);
  ctx->leafIndex = ctx->leafPages = 0;
  pw_md5_init(&ctx->docDigest);
  ctx->pageObjects.clear();
  ctx->sourceRegistry.assign(2048, {0, 0, 0, 0});
  ctx->objectBase = 0;
  ctx->catalogNumber = ctx->rootNumber = ctx->infoNumber = ctx->trailerInfoRef = 0;
  ctx->encryptNumber = 0;
  ctx->encryptText.clear();
  ctx->prevOffset = 0;
  ctx->sourceCatalogText.clear();
  ctx->hasSourceCatalog = false;
  ctx->sourcePagesText.clear();
  ctx->copiedCatalogText.clear();
  ctx->hasCopiedCatalog = false;
  ctx->firstFileId.clear();
  ctx->secondFileId.clear();
  ctx->fileIdMade = false;
  ctx->updateMode = false;
  ctx->sourceLength = 0;
  ctx->headerOffset = 0;
  ctx->modified = false;
  ctx->insertPosition = 0;
  ctx->endMode = 0;
  ctx->openActionKind = ctx->openActionPage = ctx->pageMode = ctx->viewerPreferences = 0;
  ctx->contentState = 0;
  // The file pointer is dropped here, not closed.
  ctx->file = nullptr;
  ctx->ownsFile = false;
  ctx->fileName.clear();
  ctx->hasFileName = false;
  ctx->write = nullptr;
  ctx->read = nullptr;
  ctx->seek = nullptr;
  ctx->tell = nullptr;
  ctx->ioError = false;
  ctx->documentTables = true;
  pw_set_scope(ctx, PW_SCOPE_DOCUMENT);
}

void pw_close_output_file(PwContext* ctx) {
  // Owned files are closed, while standard output is only flushed. The error flag is read before
  // fclose, because the stream cannot be queried afterwards.
  if (ctx->file && ctx->ownsFile) {
    // A full disk often shows only when the last buffered bytes go out.
    const bool failed = std::ferror(ctx->file) != 0;
    if (std::fclose(ctx->file) != 0 || failed) {
      reportWriterError(kPwOutput, "closing the output failed");
      ctx->ioError = true;
    }
  } else if (ctx->file && std::fflush(ctx->file) != 0) {
    reportWriterError(kPwOutput, "flushing the output failed");
    ctx->ioError = true;
  }
  // Cleared on every path, so a second call does nothing.
  ctx->file = nullptr;
  ctx->ownsFile = false;
  ctx->fileName.clear();
  ctx->hasFileName = false;
}

void pw_free_document(PwContext* ctx) {
  // Does nothing for a context that fails pw_valid.
  if (!pw_valid(ctx)) return;
  pw_close_output_file(ctx);
  ctx->pageObjects.clear();
  ctx->pageObjects.shrink_to_fit();
  ctx->sourceCatalogText.clear();
  ctx->sourcePagesText.clear();
  ctx->copiedCatalogText.clear();
  ctx->hasSourceCatalog = ctx->hasCopiedCatalog = false;
  // Assigning empty vectors built with the context allocator returns their storage through the
  // context callbacks; clear alone would keep the capacity.
  ctx->sourceRegistry = PwVector<std::array<int, 4>>(PwAllocator<std::array<int, 4>>(ctx));
  ctx->objectOffsets = PwVector<int64_t>(PwAllocator<int64_t>(ctx));
  ctx->objectGenerations = PwVector<int>(PwAllocator<int>(ctx));
  ctx->sourceOffsets = PwVector<int64_t>(PwAllocator<int64_t>(ctx));
  ctx->sourceGenerations = PwVector<int>(PwAllocator<int>(ctx));
  ctx->sourceCompressed = PwVector<uint8_t>(PwAllocator<uint8_t>(ctx));
  ctx->changedObjects = PwVector<int>(PwAllocator<int>(ctx));
  ctx->changedMarks = PwVector<uint8_t>(PwAllocator<uint8_t>(ctx));
  ctx->changedCount = 0;
  ctx->pageIds = PwVector<int>(PwAllocator<int>(ctx));
  ctx->contentStreams = PwVector<int>(PwAllocator<int>(ctx));
  ctx->streamBeforeFlags = PwVector<uint8_t>(PwAllocator<uint8_t>(ctx));
  ctx->leafIds = PwVector<int>(PwAllocator<int>(ctx));
  // Wipes the digest state so it does not outlive the document.
  pw_wipe(&ctx->docDigest, sizeof ctx->docDigest);
  pw_free_info(ctx);
  forEachModule(ctx, [ctx](PwModule& m) { m.freeDocument(ctx); });
  ctx->documentTables = false;
}

void PwContextDeleter::operator()(PwContext* ctx) const {
  if (!pw_valid(ctx)) return;
  // Freeing the document tables first closes the output, before the context itself goes.
  if (ctx->documentTables) pw_free_document(ctx);
  pw_set_scope(ctx, PW_SCOPE_OBJECT);
  pw_delete_context(ctx);
}

void pw_grow_page_ids(PwContext* ctx) {
  // Doubles the size with a floor of 512: 512 becomes 1024, and 0 becomes 512.
  ctx->pageIds.resize(std::max<size_t>(ctx->pageIds.size() * 2, 512), -1);
}

void pw_begin_page(PwContext* ctx, float width, float height, int position) {
  if (!pw_check(ctx, PW_SCOPE_DOCUMENT, "pw_begin_page")) return;
  // Bad sizes are reported, but the page still begins.
  if (!(width > 0) || !(height > 0)) reportWriterError(kPwValue, "page size not above 0");
  // PDF 1.3 and later allow 3..14400 units, 1.2 allows 72..3240, and earlier versions are not
  // checked.
  if (ctx->compatibility >= 13) {
    if (width < 3 || width > 14400 || height < 3 || height > 14400) {
      reportWriterError(kPwRange, "page size out of range");
    }
  } else if (ctx->compatibility == 12) {
    if (width < 72 || width > 3240 || height < 72 || height > 3240) {
      reportWriterError(kPwState, "page size out of range for PDF 1.2");
    }
  }
  // With endMode 1 and source objects present, new pages go after all source pages.
  const bool appending = ctx->endMode == 1 && ctx->objectBase > 0;
  // Pages appended to a source hang under a subtree of their own, whose leaves hold
  // only them; the source's tree stays as it is.
  if (appending && ctx->pageCount == ctx->sourcePageCount) {
    std::fill(ctx->leafIds.begin(), ctx->leafIds.end(), 0);
    ctx->leafIndex = ctx->leafPages = 0;
  }
  // Insertion applies only when editing a source without appending, and only for positions within
  // the source's pages. With 5 source pages, position 3 gives 3, while 0 or 9 gives 0, which means
  // the page goes at the end.
  ctx->insertPosition =
      !appending && ctx->objectBase > 0 && position >= 1 && position <= ctx->sourcePageCount
          ? position
          : 0;
  ++ctx->pageCount;
  // pageCount indexes the 1-based pageIds, so the array must be longer than pageCount.
  if (static_cast<size_t>(ctx->pageCount) >= ctx->pageIds.size()) pw_grow_page_ids(ctx);
  // An id already in this slot is reused. An insert shifts the later ids up: with pageCount 4 and
  // position 2, slot 3 moves to 4, slot 2 moves to 3, and slot 2 gets the new id.
  if (ctx->pageIds[ctx->pageCount] == -1) {
    if (ctx->insertPosition) {
      for (int i = ctx->pageCount; i > ctx->insertPosition; --i)
        ctx->pageIds[i] = ctx->pageIds[i - 1];
      ctx->pageIds[ctx->insertPosition] = pw_new_object_id(ctx);
    } else {
      ctx->pageIds[ctx->pageCount] = pw_new_object_id(ctx);
    }
  }
  // The page-number macros of the stamps drawn on this page read it.
  ctx->currentPageNumber = ctx->insertPosition ? ctx->insertPosition : ctx->pageCount;
  ctx->stampOriginX = ctx->stampOriginY = 0;
  // Clamped before the conversion, so huge sizes cannot overflow the int.
  ctx->stampWidth = static_cast<int>(std::clamp(width, -2e9f, 2e9f));
  ctx->stampHeight = static_cast<int>(std::clamp(height, -2e9f, 2e9f));
  ctx->pageWidth = width;
  ctx->pageHeight = height;
  ctx->contentStreamCount = 0;
  ctx->contentState = 0;
  ctx->procSetFlags = 0;
  // All-zero boxes count as unset, and pw_end_page skips them.
  for (auto& box : ctx->pageBoxes) box.fill(0);
  pw_set_scope(ctx, PW_SCOPE_PAGE);
  forEachModule(ctx, [ctx](PwModule& m) { m.beginPage(ctx); });
  pw_begin_content_stream(ctx);
}

int pw_begin_content_stream(PwContext* ctx) {
  // While a stream is open, this returns the current count without opening a second one.
  if (ctx->contentState != 0) return ctx->contentStreamCount;
  // The two arrays grow together, doubling with a floor of 64.
  if (static_cast<size_t>(ctx->contentStreamCount) >= ctx->contentStreams.size()) {
    const size_t capacity = std::max<size_t>(ctx->contentStreams.size() * 2, 64);
    ctx->contentStreams.resize(capacity, 0);
    ctx->streamBeforeFlags.resize(capacity, 0);
  }
  const int number = pw_begin_object(ctx, 0);
  ctx->contentStreams[ctx->contentStreamCount] = number;
  ctx->streamBeforeFlags[ctx->contentStreamCount] = 0;
  ctx->contentState = 1;
  pw_puts(ctx, " <<");
  // The length is written as an indirect object because it is known only after the data. Its
  // number is reserved now, and pw_end_stream_object writes the value.
  ctx->lengthObject = pw_new_object_id(ctx);
  pw_printf(ctx, "/Length %ld 0 R ", static_cast<long>(ctx->lengthObject) + ctx->objectBase);
  if (pw_compress_level(ctx) != 0) pw_puts(ctx, "/Filter /FlateDecode ");
  pw_puts(ctx, ">> ");
  pw_put_stream_keyword(ctx);
  pw_begin_compression(ctx, number, 0);
  // The point where the stream data begins; the length is measured from here.
  ctx->streamDataStart = pw_tell(ctx);
  // Returns the new count, so the first stream gives 1.
  return ++ctx->contentStreamCount;
}

void pw_end_content_stream(PwContext* ctx) {
  if (ctx->contentState == 0) return;
  // State 3 means a text object is still open; it is closed with ET before the stream ends.
  if (ctx->contentState == 3) pw_puts(ctx, "ET ");
  ctx->contentState = 0;
  pw_end_compression(ctx);
  pw_end_stream_object(ctx, ctx->lengthObject, ctx->streamDataStart);
}

int pw_next_page_parent(PwContext* ctx) {
  // A leaf holds at most 10 pages, so the 11th page starts leaf 1 with a new id. leafIds grows to
  // twice its size plus one when full.
  if (ctx->leafPages == 10) {
    ++ctx->leafIndex;
    if (static_cast<size_t>(ctx->leafIndex) >= ctx->leafIds.size()) {
      ctx->leafIds.resize(ctx->leafIds.size() * 2 + 1, 0);
    }
    ctx->leafIds[ctx->leafIndex] = pw_new_object_id(ctx);
    ctx->leafPages = 1;
  } else {
    ++ctx->leafPages;
  }
  // The first leaf's id is made on the first call.
  if (ctx->leafIndex == 0 && ctx->leafIds[0] == 0) ctx->leafIds[0] = pw_new_object_id(ctx);
  return ctx->leafIds[ctx->leafIndex];
}

// The counters still advance, so leaf sizes count every page. The parent is leaf (position-1)/10,
// so position 23 gives leaf 2; past the list it falls back to the current leaf.
int pw_page_parent_for(PwContext* ctx, int position) {
  pw_next_page_parent(ctx);
  const size_t leaf = static_cast<size_t>(std::max(position - 1, 0) / 10);
  return leaf < ctx->leafIds.size() ? ctx->leafIds[leaf] : ctx->leafIds[ctx->leafIndex];
}

void pw_write_procset(PwContext* ctx) {
  pw_puts(ctx, "/ProcSet[/PDF ");
  for (int i = 0; i < 4; ++i) {
    if (ctx->procSetFlags & (1 << i)) pw_puts(ctx, kProcSetNames[i]);
  }
  pw_puts(ctx, "] ");
}

void pw_end_page(PwContext* ctx) {
  if (!pw_check(ctx, PW_SCOPE_PAGE, "pw_end_page")) return;
  if (ctx->gsaveDepth > 0) reportWriterError(kPwState, "unbalanced graphics state at page end");
  // Modules end their page before the stream closes, so they can still write into it.
  forEachModule(ctx, [ctx](PwModule& m) { m.endPage(ctx); });
  pw_end_content_stream(ctx);

  // The id of the page just begun, taken from its insert slot when there is one.
  const int page =
      ctx->insertPosition ? ctx->pageIds[ctx->insertPosition] : ctx->pageIds[ctx->pageCount];
  const long base = ctx->objectBase;
  // The page dictionary is built as text and kept in pageObjects. It is written later by
  // pw_write_page_objects, which records its offset then.
  std::string text = pw_sprintf(ctx, "%ld 0 obj ", page + base);
  text += " <<";
  const int parent =
      ctx->insertPosition ? pw_page_parent_for(ctx, ctx->insertPosition) : pw_next_page_parent(ctx);
  text += pw_sprintf(ctx, "/Parent %ld     0 R ", parent + base);
  text += "/MediaBox[0 0 " + fixed(ctx->pageWidth) + " " + fixed(ctx->pageHeight) + "] ";
  for (int b = 0; b < 4; ++b) {
    const auto& box = ctx->pageBoxes[b];
    // An all-zero box is skipped. A set box must have positive width and height; a bad one is
    // reported but still written.
    if (box[0] == 0 && box[1] == 0 && box[2] == 0 && box[3] == 0) continue;
    if (!(box[2] > box[0]) || !(box[3] > box[1])) reportWriterError(kPwValue, "empty page box");
    text += kBoxNames[b];
    text += fixed(box[0]) + " " + fixed(box[1]) + " " + fixed(box[2]) + " " + fixed(box[3]) + "] ";
  }
  text += "/Type /Page ";
  // Only the right angles 90, 180 and 270 are written; any other value is left out.
  if (ctx->pageRotation == 90 || ctx->pageRotation == 180 || ctx->pageRotation == 270) {
    text += "/Rotate " + std::to_string(ctx->pageRotation) + " ";
  }
  if (ctx->duration > 0) text += "/Dur " + fixed(ctx->duration) + " ";
  pw_write_transition(ctx, text);
  text += "/Contents[";
  for (int i = 0; i < ctx->contentStreamCount; ++i) {
    text += pw_sprintf(ctx, "%ld 0 R", ctx->contentStreams[i] + base);
    text += ' ';
  }
  text += "] ";
  // The resources id is reserved here. Its object is written just below, after the modules' page
  // objects.
  const int resources = pw_new_object_id(ctx);
  text += pw_sprintf(ctx, "/Resources %ld 0 R ", resources + base);
  forEachModule(ctx, [ctx, &text](PwModule& m) { m.writePageObjectEntries(ctx, text); });
  text += ">> endobj ";
  ctx->pageObjects.push_back({static_cast<int>(page + base), std::move(text)});

  forEachModule(ctx, [ctx](PwModule& m) { m.writePageObjects(ctx); });
  pw_begin_object(ctx, resources);
  pw_puts(ctx, " <<");
  // Resource entries in their fixed order: XObjects, ProcSet, colour spaces, patterns,
  // fonts.
  if (auto* images = pw_module(ctx, PW_MODULE_IMAGES)) images->writePageResources(ctx);
  pw_write_procset(ctx);
  for (PwModuleId id : {PW_MODULE_COLORS, PW_MODULE_PATTERNS, PW_MODULE_FONTS}) {
    if (auto* module = pw_module(ctx, id)) module->writePageResources(ctx);
  }
  pw_puts(ctx, ">> endobj ");
  pw_set_scope(ctx, PW_SCOPE_DOCUMENT);
  // flushMode 1 flushes the output after every page.
  if (ctx->flushMode == 1) pw_flush(ctx);
}

void pw_write_page_tree_node(PwContext* ctx, int number, int parent, std::span<const int> kids,
                             int pageCount) {
  // parent -1 marks the root, which gets no /Parent entry.
  pw_begin_object(ctx, number);
  pw_puts(ctx, " <<");
  pw_puts(ctx, "/Type /Pages ");
  pw_printf(ctx, "/Count %d ", pageCount);
  if (parent != -1) {
    // An appended subtree hangs under a source node, which keeps its generation.
    const long number = static_cast<long>(parent) + ctx->objectBase;
    pw_printf(ctx, "/Parent %ld %d R ", number, pw_source_generation(ctx, number));
  }
  pw_puts(ctx, "/Kids[");
  for (int kid : kids) {
    const long number = static_cast<long>(kid) + ctx->objectBase;
    pw_printf(ctx, "%ld %d R ", number, pw_source_generation(ctx, number));
  }
  pw_puts(ctx, "]");
  pw_puts(ctx, ">> endobj ");
}

bool pw_page_tree_lists(const PwContext* ctx, int page) {
  // A page whose written number is not above 0 is left out of /Kids and of the counts.
  return static_cast<long>(page) + ctx->objectBase > 0;
}

int pw_write_page_tree(PwContext* ctx, int parent, std::span<const int> leaves,
                       std::span<const int> pages, int* written) {
  // Builds the tree recursively. Up to 10 pages form one leaf that reuses the preset id leaves[0].
  // Larger sets get a new node split into chunks of d, the largest power of 10 below n. n=25 gives
  // d=10 and chunks of 10, 10 and 5. n=150 gives d=100: a 100-page subtree of ten leaves and a
  // 50-page one.
  const size_t n = pages.size();
  if (n <= 10) {
    std::vector<int> kids;
    for (int page : pages) {
      if (pw_page_tree_lists(ctx, page)) kids.push_back(page);
    }
    pw_write_page_tree_node(ctx, leaves[0], parent, kids, static_cast<int>(kids.size()));
    if (written) *written = static_cast<int>(kids.size());
    return leaves[0];
  }
  const int node = pw_new_object_id(ctx);
  size_t d = 10;
  while (d * 10 < n) d *= 10;
  std::vector<int> kids;
  int total = 0;
  for (size_t first = 0; first < n; first += d) {
    const size_t count = std::min(d, n - first);
    int below = 0;
    // Each leaf holds 10 pages, so the chunk starting at page first uses leaves from index
    // first/10.
    const int kid = pw_write_page_tree(ctx, node, leaves.subspan(first / 10),
                                       pages.subspan(first, count), &below);
    // Subtrees that list no page are left out, and the counts add up only listed pages.
    if (below > 0) kids.push_back(kid);
    total += below;
  }
  pw_write_page_tree_node(ctx, node, parent, kids, total);
  if (written) *written = total;
  return node;
}

void pw_write_document_end(PwContext* ctx) {
  // Writing order: info, module objects, page tree, catalog, buffered page objects, encryption
  // dictionary, xref and trailer.
  pw_write_info(ctx);
  for (PwModuleId id : {PW_MODULE_FONTS, PW_MODULE_COLORS}) {
    if (auto* module = pw_module(ctx, id)) module->writeDocumentObjects(ctx);
  }
  int root;
  if (ctx->pageCount == 0) {
    // A document without pages still gets a valid (empty) page tree.
    root = pw_new_object_id(ctx);
    pw_write_page_tree_node(ctx, root, -1, {}, 0);
  } else {
    // Slot 0 of pageIds is unused, so the pages start at index 1.
    root = pw_write_page_tree(
        ctx, -1, std::span<const int>(ctx->leafIds.data(), ctx->leafIds.size()),
        std::span<const int>(ctx->pageIds.data() + 1, static_cast<size_t>(ctx->pageCount)));
  }
  const long base = ctx->objectBase;
  // A copied catalog keeps its own text with "/Pages" inserted right after its "<<". Its number
  // must map to an internal object 1..lastObject. Otherwise it is reported and a fresh catalog is
  // written instead.
  if (ctx->hasCopiedCatalog) {
    const std::string& text = ctx->copiedCatalogText;
    const size_t open = text.find("<<");
    const long internal = objectNumberOf(text) - base;
    if (open != std::string::npos && internal > 0 && internal <= ctx->lastObject) {
      ctx->catalogNumber = static_cast<int>(internal);
      // Records the catalog's offset for the xref.
      ctx->objectOffsets[ctx->catalogNumber] = pw_tell(ctx);
      pw_puts(ctx, std::string_view(text).substr(0, open + 2));
      pw_printf(ctx, " /Pages %ld 0 R ", root + base);
      pw_puts(ctx, std::string_view(text).substr(open + 2));
    } else {
      reportWriterError(kPwInternal, "copied catalog unusable");
      ctx->hasCopiedCatalog = false;
    }
    ctx->copiedCatalogText.clear();
  }
  if (!ctx->hasCopiedCatalog) {
    ctx->catalogNumber = pw_begin_object(ctx, 0);
    pw_puts(ctx, " <<");
    pw_puts(ctx, "/Type /Catalog ");
    pw_printf(ctx, "/Pages %ld 0 R ", root + base);
    if (auto* outlines = pw_module(ctx, PW_MODULE_OUTLINES)) outlines->writeCatalogEntries(ctx);
    pw_puts(ctx, ">> endobj ");
    if (auto* outlines = pw_module(ctx, PW_MODULE_OUTLINES)) outlines->writeAfterCatalog(ctx);
  }
  pw_write_page_objects(ctx);
  if (ctx->encryptionMode != 0) pw_write_encrypt_dict(ctx);
  pw_write_xref_trailer(ctx);
  pw_flush(ctx);
  // Only with a seek hook, outside update mode, and only when seek answers non-zero.
  if (ctx->write && ctx->seek && !ctx->updateMode && ctx->seek(ctx, 0, 0)) {
    // Other parts may have raised the version while the document was written; the
    // header has the same length whatever the version.
    pw_write_header(ctx);
    pw_flush(ctx);
  }
}

void pw_write_page_objects(PwContext* ctx) {
  const long base = ctx->objectBase;
  for (const PwPageObject& page : ctx->pageObjects) {
    const long internal = page.number - base;
    // Offsets are recorded only for internal numbers 1..lastObject; other numbers are written
    // without an entry here.
    if (internal > 0 && internal <= ctx->lastObject) ctx->objectOffsets[internal] = pw_tell(ctx);
    pw_puts(ctx, page.text);
  }
}

namespace {

// Both tables are indexed by kind or mode; entry 0 is unused.
constexpr const char* kOpenActionViews[5] = {"", "/Fit", "/FitH", "/FitV 0", "/FitB"};
constexpr const char* kPageModes[5] = {"", "/UseNone", "/UseOutlines", "/UseThumbs", "/FullScreen"};
constexpr std::pair<int, const char*> kViewerPreferences[] = {
    {PW_HIDE_TOOLBAR, "/HideToolbar true "},    {PW_HIDE_MENUBAR, "/HideMenubar true "},
    {PW_HIDE_WINDOW_UI, "/HideWindowUI true "}, {PW_FIT_WINDOW, "/FitWindow true "},
    {PW_CENTER_WINDOW, "/CenterWindow true "},  {PW_DISPLAY_DOC_TITLE, "/DisplayDocTitle true "}};

// The end of the value that starts at `at`: a dictionary or array through its balancing
// close, a reference "n g R", or one token. npos when a dictionary or array is not closed.
size_t valueEnd(std::string_view text, size_t at) {
  if (at >= text.size()) return std::string_view::npos;
  // A dictionary or array runs through its balancing close. A token ends at the next delimiter.
  if (text.compare(at, 2, "<<") == 0 || text[at] == '[') {
    const bool dict = text[at] == '<';
    size_t after = 0;
    if (!pw_text_find_balanced(text.substr(at), dict ? "<<" : "[", dict ? ">>" : "]", after)) {
      return std::string_view::npos;
    }
    return at + after;
  }
  size_t end = at + 1;
  pw_text_skip_to_delimiter(text, end);
  // A leading digit may start a reference: "12 0 R /X" ends after R, while "12 /X" ends after 12.
  if (!isDigit(text[at])) return end;
  // "n g R" is one value.
  size_t cursor = end;
  pw_text_skip_white(text, cursor);
  size_t generation = cursor;
  while (generation < text.size() && isDigit(text[generation])) ++generation;
  if (generation == cursor) return end;
  cursor = generation;
  pw_text_skip_white(text, cursor);
  if (cursor < text.size() && text[cursor] == 'R') return cursor + 1;
  return end;
}

// Replaces the key's entry of the outermost dictionary by entry, or inserts entry before
// the dictionary's closing ">>". False when the text holds no closed dictionary.
bool setEntry(std::string& text, std::string_view key, const std::string& entry) {
  // A found key has its whole entry replaced: "/PageMode /UseNone" becomes the new entry.
  // Otherwise the entry is inserted before the closing ">>".
  const size_t at = pw_text_find_key(text, key);
  if (at != std::string::npos) {
    size_t value = at + key.size();
    pw_text_skip_white(text, value);
    const size_t end = valueEnd(text, value);
    if (end == std::string::npos) return false;
    text.replace(at, end - at, entry);
    return true;
  }
  const size_t open = text.find("<<");
  size_t after = 0;
  if (open == std::string::npos ||
      !pw_text_find_balanced(std::string_view(text).substr(open), "<<", ">>", after)) {
    return false;
  }
  // after reaches through the closing ">>", counted from open, so open + after - 2 is where ">>"
  // starts.
  text.insert(open + after - 2, entry);
  return true;
}

bool catalogSettingsSet(const PwContext* ctx) {
  // openActionPage above 1 counts on its own, because applyCatalogSettings then falls back to kind
  // 1 (/Fit).
  return ctx->openActionKind != 0 || ctx->pageMode != 0 || ctx->viewerPreferences != 0 ||
         ctx->openActionPage > 1;
}

// The source catalog with the context's open action, viewer preferences and page mode.
bool applyCatalogSettings(PwContext* ctx, std::string& catalog) {
  int kind = ctx->openActionKind;
  if (kind == 0 && ctx->openActionPage > 1) kind = 1;
  if (kind >= 1 && kind <= 4 && ctx->pageCount > 0) {
    // The page is clamped to 1..pageCount: 0 gives 1, and 99 with 5 pages gives 5.
    const int page = std::clamp(ctx->openActionPage, 1, ctx->pageCount);
    const long number = static_cast<long>(ctx->pageIds[page]) + ctx->objectBase;
    // A source page the reader could not load has no object to point at.
    if (number > 0) {
      const std::string entry =
          pw_sprintf(ctx, "/OpenAction[%ld %d R %s] ", number, pw_source_generation(ctx, number),
                     kOpenActionViews[kind]);
      if (!setEntry(catalog, "/OpenAction", entry)) return false;
    }
  }
  std::string preferences;
  // The flags set are joined in table order into one /ViewerPreferences dictionary.
  for (const auto& [flag, entry] : kViewerPreferences) {
    if (ctx->viewerPreferences & flag) preferences += entry;
  }
  if (!preferences.empty() &&
      !setEntry(catalog, "/ViewerPreferences", "/ViewerPreferences <<" + preferences + ">> ")) {
    return false;
  }
  if (ctx->pageMode >= 1 && ctx->pageMode <= 4 &&
      !setEntry(catalog, "/PageMode",
                std::string("/PageMode ") + kPageModes[ctx->pageMode] + " ")) {
    return false;
  }
  return true;
}

// The source's page-tree root with /Count raised to every page and the subtree of the
// added pages (its number with the base added) as its last kid.
bool extendSourceRoot(PwContext* ctx, std::string& root, long subtree) {
  // /Kids must be a direct array. The subtree's reference goes before its "]", and /Count becomes
  // the document's full page count.
  const size_t kids = pw_text_find_key(root, "/Kids");
  if (kids == std::string::npos) return false;
  size_t value = kids + 5;
  pw_text_skip_white(root, value);
  // Kids kept in an array object of their own would need that object written again.
  if (value >= root.size() || root[value] != '[') return false;
  const size_t close = valueEnd(root, value);
  if (close == std::string::npos) return false;
  // close is one past "]", so close - 1 is the bracket itself.
  root.insert(close - 1, pw_sprintf(ctx, " %ld 0 R", subtree));
  return setEntry(root, "/Count", pw_sprintf(ctx, "/Count %d ", ctx->pageCount));
}

}  // namespace

int pw_write_append_page_tree(PwContext* ctx, int parent) {
  const int added = ctx->pageCount - ctx->sourcePageCount;
  if (added <= 0) return 0;
  // parent comes in as a written number. The base is taken off because pw_write_page_tree adds it
  // back. Added pages occupy slots sourcePageCount+1 through pageCount.
  return pw_write_page_tree(ctx, parent - ctx->objectBase,
                            std::span<const int>(ctx->leafIds.data(), ctx->leafIds.size()),
                            std::span<const int>(ctx->pageIds.data() + ctx->sourcePageCount + 1,
                                                 static_cast<size_t>(added)));
}

bool pw_write_document_end_edit(PwContext* ctx) {
  // Only in document scope and in update mode.
  if (!pw_check(ctx, PW_SCOPE_DOCUMENT, "pw_write_document_end_edit") || !ctx->updateMode) {
    return false;
  }
  for (PwModuleId id : {PW_MODULE_FONTS, PW_MODULE_COLORS}) {
    if (auto* module = pw_module(ctx, id)) module->writeDocumentObjects(ctx);
  }
  const bool added = ctx->pageCount > ctx->sourcePageCount;
  // The root as the update's start primed it, else as the file holds it.
  std::string root = ctx->sourcePagesText;
  // The source root is needed only when pages were added.
  if (added && root.empty() &&
      (!ctx->hasSourceCatalog || !pw_text_get_value(ctx, ctx->sourceCatalogText, root, "/Pages"))) {
    reportWriterError(kPwInternal, "the source's page tree cannot be read");
    return false;
  }
  const long rootNumber = objectNumberOf(root);
  // The root must be a source object, numbered from 1 up to objectBase.
  if (added && (rootNumber <= 0 || rootNumber > ctx->objectBase)) {
    reportWriterError(kPwInternal, "the source's page tree is not an object of its own");
    return false;
  }
  int subtree = 0;
  if (added) {
    subtree = pw_write_append_page_tree(ctx, static_cast<int>(rootNumber));
    // The page objects kept since their pages ended.
    pw_write_page_objects(ctx);
  }

  // Stays 0 when no catalog is rewritten.
  int64_t catalogOffset = 0;
  if (catalogSettingsSet(ctx)) {
    std::string catalog = ctx->sourceCatalogText;
    if (!ctx->hasSourceCatalog || !applyCatalogSettings(ctx, catalog)) {
      reportWriterError(kPwInternal, "the source's catalog cannot be rewritten");
    } else {
      catalogOffset = pw_tell(ctx);
      pw_puts(ctx, catalog);
      pw_puts(ctx, " ");
    }
  }
  // Taken before pw_write_update_info, so it marks where that output starts.
  const int64_t infoOffset = pw_tell(ctx);
  pw_write_update_info(ctx);
  bool ended = true;
  if (added) {
    // The extended root is written again under its source number, and its xref entry points at
    // this copy.
    if (extendSourceRoot(ctx, root, subtree + ctx->objectBase)) {
      pw_set_xref_entry(ctx, static_cast<int>(rootNumber), pw_tell(ctx), 0, 1);
      pw_puts(ctx, root);
      pw_puts(ctx, " ");
    } else {
      reportWriterError(kPwInternal, "the source's page-tree root cannot be extended");
      // The update is still finished, but the call answers false.
      ended = false;
    }
  }
  pw_write_update_end(ctx, infoOffset, catalogOffset);
  return ended;
}

int pw_end_document(PwContext* ctx) {
  if (!pw_check(ctx, PW_SCOPE_DOCUMENT, "pw_end_document")) return 0;
  // Only reported; the document is still ended.
  if (ctx->pageCount == 0) reportWriterError(kPwState, "document without pages");
  bool ended = true;
  if (ctx->endMode == 1 && ctx->updateMode) {
    ended = pw_write_document_end_edit(ctx);
  } else {
    pw_write_document_end(ctx);
  }
  pw_flush(ctx);
  // The tables are freed on every path. Closing may set ioError there, so a failed close also
  // makes the answer 0.
  pw_free_document(ctx);
  pw_set_scope(ctx, PW_SCOPE_OBJECT);
  return ended && !ctx->ioError ? 1 : 0;
}

int pw_close_document(PwContext* ctx) {
  if (!pw_valid(ctx)) return 0;
  // The context is deleted whatever the end returned.
  const int result = pw_end_document(ctx);
  pw_delete(ctx);
  return result;
}

void pw_merge_procset_array(PwContext* ctx, std::string& objectText) {
  // The missing names go before the first "]" in the object text.
  const size_t close = objectText.find(']');
  if (close == std::string::npos) return;
  objectText.insert(close, missingProcSetNames(ctx->procSetFlags, objectText));
}

// Handles four shapes. A missing /ProcSet gets a new entry after "<<". A reference has the
// referenced object rewritten. An array gets the missing names before its "]". A single name
// becomes an array: "/PDF" with the Text flag gives "[/PDF/Text ] ".
void pw_merge_procset(PwContext* ctx, std::string& resources) {
  const size_t key = pw_text_find_key(resources, "/ProcSet");
  if (key == std::string::npos) {
    const size_t open = resources.find("<<");
    if (open == std::string::npos) return;
    std::string entry = "/ProcSet[/PDF ";
    for (int i = 0; i < 4; ++i) {
      if (ctx->procSetFlags & (1 << i)) entry += kProcSetNames[i];
    }
    entry += "] ";
    resources.insert(open + 2, entry);
    return;
  }
  // 8 is the length of "/ProcSet".
  size_t value = key + 8;
  pw_text_skip_white(resources, value);
  if (value >= resources.size()) return;
  const char c = resources[value];
  if (c >= '0' && c <= '9') {
    std::string object;
    if (!pw_text_get_value(ctx, resources, object, "/ProcSet")) return;
    const long number = objectNumberOf(object);
    pw_merge_procset_array(ctx, object);
    // The rewritten object gets an xref entry at its new offset.
    pw_set_xref_entry(ctx, static_cast<int>(number), pw_tell(ctx), 0, 1);
    pw_puts(ctx, object);
    pw_puts(ctx, " ");
    return;
  }
  if (c == '[') {
    size_t after = 0;
    if (!pw_text_find_balanced(std::string_view(resources).substr(value), "[", "]", after)) return;
    // after runs through "]", so value + after - 1 is the bracket.
    const size_t close = value + after - 1;
    resources.insert(close, missingProcSetNames(ctx->procSetFlags,
                                                std::string_view(resources).substr(value, after)));
    return;
  }
  if (c == '/') {
    size_t end = value + 1;
    pw_text_skip_to_delimiter(resources, end);
    const std::string name = resources.substr(value, end - value);
    const std::string merged = "[" + name + missingProcSetNames(ctx->procSetFlags, name) + " ] ";
    resources.replace(value, end - value, merged);
  }
}

// Writes the source catalog with /Pages set to root, as given with no base added. It answers 0
// without a source catalog or when the text cannot be edited.
int pw_write_catalog_with_pages(PwContext* ctx, int root) {
  if (!pw_check(ctx, PW_SCOPE_DOCUMENT | PW_SCOPE_PAGE, "pw_write_catalog_with_pages")) return 0;
  if (!ctx->hasSourceCatalog) {
    reportWriterError(kPwState, "no source catalog");
    return 0;
  }
  const std::string& text = ctx->sourceCatalogText;
  std::string result;
  const size_t key = pw_text_find_key(text, "/Pages");
  if (key == std::string::npos) {
    const size_t open = text.find("<<");
    if (open == std::string::npos) return 0;
    result = text.substr(0, open + 2) +
             pw_sprintf(ctx, " /Pages %ld 0 R ", static_cast<long>(root)) + text.substr(open + 2);
  } else {
    // 6 is the length of "/Pages".
    const size_t afterKey = key + 6;
    size_t rest = text.find('/', afterKey);
    const size_t close = text.find(">>", afterKey);
    // The old value ends at the next "/" or ">>", whichever comes first. "/Pages 3 0 R /Outlines 9
    // 0 R>>" with root 12 gives "/Pages 12 0 R /Outlines 9 0 R>>".
    if (rest == std::string::npos || (close != std::string::npos && close < rest)) rest = close;
    if (rest == std::string::npos) return 0;
    result = text.substr(0, afterKey) + pw_sprintf(ctx, " %ld 0 R ", static_cast<long>(root)) +
             text.substr(rest);
  }
  pw_puts(ctx, result);
  return 1;
}

}  // namespace paxodor
