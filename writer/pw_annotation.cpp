/*
 * Collects the annotations of the page being written in a singly linked list held by a context
 * module, then writes them as PDF annotation objects. pw_new_annotation and the pw_add_*_link
 * functions build records, and pw_append_annotation copies the module's current border settings
 * into each one. When the page is output, pw_write_annots_array (for a new page) or
 * pw_merge_annots (for an existing page's text) gives every record an object number and lists its
 * reference. pw_write_annotations must come after that step, because writeAnnotation begins each
 * object with the number taken then and attachments reserve their stream numbers there. The
 * module's hooks free the list at document reset, at each page start and after the page's objects
 * are written.
 */
#include "writer/pw_annotation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "reader/report_error.h"
#include "writer/pw_document.h"
#include "writer/pw_object_text.h"
#include "writer/pw_output.h"
#include "writer/pw_source.h"
#include "writer/pw_xref.h"

namespace paxodor {

namespace {

// The three tables share an index, and destKind stores it. For example, "fitwidth" is index 2,
// which becomes "/FitH 0" in a local /Dest and "/FitH 2000" in a remote action's /D.
constexpr const char* kDestKeywords[] = {"retain", "fitpage", "fitwidth", "fitheight", "fitbbox"};
constexpr int kDestCount = 5;
constexpr const char* kLocalDest[] = {"/XYZ null null 0", "/Fit", "/FitH 0", "/FitV 0", "/FitB"};
constexpr const char* kRemoteDest[] = {"/XYZ null null 0", "/Fit", "/FitH 2000", "/FitV 0",
                                       "/FitB"};
// Indexed by borderStyle; pw_write_border writes /S only for indices 1 to 4, so solid (0) leaves
// the reader's default.
constexpr const char* kBorderNames[] = {"S", "D", "B", "I", "U"};
// icon indexes this table; putIcon leaves out the default of each kind, index 6 for notes and
// index 2 for attachments.
constexpr const char* kIconNames[] = {"Graph",        "Paperclip", "Pushpin", "Tag",
                                      "Comment",      "Insert",    "Note",    "Paragraph",
                                      "NewParagraph", "Key",       "Help"};
constexpr int kIconCount = 11;
constexpr int kNoteIcon = 6;          // a text note's default: not written
constexpr int kAttachmentIcon = 2;    // a file attachment's default: not written
// The sum 4 + 8 + 16 of the three annotation flag bits.
constexpr int kAttachmentFlags = 28;  // print, no zoom, no rotate
// No document can have more pages than it can have objects.
constexpr int kMaxPage = 8388607;

// Owns the page's annotation list and the border settings given to records as they are appended.
// Those settings outlive page starts and are restored only by resetDocument. ctx_ is kept so that
// the destructor can free the records with the context's allocator.
class AnnotationModule : public PwModule {
 public:
  explicit AnnotationModule(PwContext* ctx) : ctx_(ctx) {}
  ~AnnotationModule() override { freeList(); }

  // Border settings are reset here and not in beginPage, so a style set on one page still holds on
  // later pages of the same document.
  void resetDocument(PwContext* ctx) override {
    pw_free_page_annotations(ctx);
    pw_init_annotation_defaults(ctx);
  }
  void freeDocument(PwContext* ctx) override { pw_free_page_annotations(ctx); }
  // Drops records left from an earlier page, so they are never listed in this page's /Annots.
  void beginPage(PwContext* ctx) override { pw_clear_annotations(ctx); }
  void writePageObjectEntries(PwContext* ctx, std::string& pageText) override {
    pw_write_annots_array(ctx, pageText);
  }
  // Runs after writePageObjectEntries has numbered the records, which is why the objects can be
  // written under those numbers and then freed.
  void writePageObjects(PwContext* ctx) override {
    pw_write_annotations(ctx);
    pw_free_page_annotations(ctx);
  }

  void freeList();

  // head and tail are null together when the list is empty; appending goes through tail.
  PwAnnotation* head = nullptr;
  PwAnnotation* tail = nullptr;
  // These defaults are the exact set that pw_write_border treats as "write no border entries".
  int borderStyle = 0;
  float borderWidth = 1;
  float color[3] = {0, 0, 0};
  float dash[2] = {3, 3};

 private:
  PwContext* ctx_;
};

void AnnotationModule::freeList() {
  // next is read before the record is freed. An unknown kind is reported, but its record is still
  // freed.
  for (PwAnnotation* a = head; a;) {
    PwAnnotation* next = a->next;
    if (a->kind < PW_ANNOT_TEXT || a->kind > PW_ANNOT_FILE_ATTACHMENT) {
      reportWriterError(kPwInternal, "unknown annotation kind %d", a->kind);
    }
    // Every text a record holds is freed, whatever its kind says it should hold.
    for (char* text : {a->target, a->contents, a->mimeType, a->title}) {
      if (text) ctx_->free(ctx_, text);
    }
    ctx_->free(ctx_, a);
    a = next;
  }
  // Resetting both ends lets the next append start a fresh list.
  head = tail = nullptr;
}

// findModule yields null when no annotation module is present, and callers use it where that
// simply means there are no annotations. module() is used where the module's state is read or set.
AnnotationModule* findModule(PwContext* ctx) {
  return dynamic_cast<AnnotationModule*>(pw_module(ctx, PW_MODULE_ANNOTATIONS));
}

AnnotationModule& module(PwContext* ctx) {
  return pw_module_installed<AnnotationModule>(ctx, PW_MODULE_ANNOTATIONS);
}

// A file name or URL: plain bytes up to the NUL. (pw_strdup would read a text starting
// with FE FF as UTF-16 and look past a single NUL for a second one.)
char* copyPlain(PwContext* ctx, const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text);
  // n + 1 also copies the terminating NUL.
  auto* copy = static_cast<char*>(pw_alloc_block(ctx, n + 1));
  std::memcpy(copy, text, n + 1);
  return copy;
}

// The bytes of a text string: up to its NUL, or with the FE FF mark up to its two zero
// bytes.
std::string_view textBytes(const char* text) {
  if (!text) return {};
  // pw_text_size counts the terminator, so one byte is dropped for plain text and two with the FE
  // FF mark. For example, a 16-byte UTF-16 title followed by two zero bytes gives 16 bytes.
  const bool utf16 = static_cast<uint8_t>(text[0]) == 0xFE && static_cast<uint8_t>(text[1]) == 0xFF;
  return {text, pw_text_size(text) - (utf16 ? 2 : 1)};
}

// A string of the annotation: escaped when the document is plain, encrypted for the
// annotation's object as hex otherwise.
void putString(PwContext* ctx, const PwAnnotation& a, std::string_view bytes) {
  // Encrypted strings are keyed on a.objectNumber with generation 0, so the record must already be
  // numbered, as writeAnnotation ensures before any entry is written.
  if (ctx->encryptionMode == 0) {
    pw_put_literal_string(ctx, bytes.data(), bytes.size());
    return;
  }
  pw_puts(ctx, "<");
  pw_put_crypt_hex_string(ctx, a.objectNumber, 0, bytes.data(), bytes.size());
  pw_puts(ctx, ">");
}

// A file name or URL, as plain bytes whatever they begin with.
std::string_view targetBytes(const PwAnnotation& a) { return a.target ? a.target : ""; }

void putFileName(PwContext* ctx, const PwAnnotation& a) {
  pw_puts(ctx, "/F");
  putString(ctx, a, targetBytes(a));
  pw_puts(ctx, " ");
}

void putIcon(PwContext* ctx, const PwAnnotation& a, int defaultIcon) {
  // A default icon is left out; an index out of range is reported and writes no /Name.
  if (a.icon == defaultIcon) return;
  if (a.icon < 0 || a.icon >= kIconCount) {
    reportWriterError(kPwValue, "unknown annotation icon %d", a.icon);
    return;
  }
  pw_printf(ctx, "/Name/%s ", kIconNames[a.icon]);
}

int destinationKind(const char* keyword, int fallback) {
  // A null keyword takes the caller's fallback (0 for local links, 1 for file links). An unknown
  // keyword is reported and gives 0, not the fallback.
  if (!keyword) return fallback;
  for (int i = 0; i < kDestCount; ++i) {
    if (std::strcmp(keyword, kDestKeywords[i]) == 0) return i;
  }
  reportWriterError(kPwValue, "unknown destination %s", keyword);
  return 0;
}

void checkPage(int page) {
  // Only reports; the link is added anyway, and pageObject later yields 0 for such a page, so no
  // /Dest is written.
  if (page < 1 || page > kMaxPage) reportWriterError(kPwValue, "link to page %d", page);
}

// The object number (base added) of a page of this document; a page not yet written gets
// its number reserved now. 0 for a page number that cannot exist, or a page of an update
// that no source object fills.
long pageObject(PwContext* ctx, int page) {
  // The while loop grows pageIds until page is a valid index. As an example, with objectBase 40
  // and pageIds[3] equal to 7, the result is 47.
  if (page < 1 || page > kMaxPage) return 0;
  while (static_cast<size_t>(page) >= ctx->pageIds.size()) pw_grow_page_ids(ctx);
  // Every page up to the count has its number; in an update -1 is a source page's.
  if (page > ctx->pageCount && ctx->pageIds[page] == -1) ctx->pageIds[page] = pw_new_object_id(ctx);
  return static_cast<long>(ctx->pageIds[page]) + ctx->objectBase;
}

// The target is copied, so the caller's string need not outlive the call.
void addLink(PwContext* ctx, int kind, const float (&rect)[4], const char* target, int page,
             int destKind) {
  PwAnnotation* a = pw_new_annotation(ctx, kind, rect[0], rect[1], rect[2], rect[3]);
  a->target = copyPlain(ctx, target);
  a->page = page;
  a->destKind = destKind;
  pw_append_annotation(ctx, a);
}

// Numbers every annotation of the list and lists the references.
std::string numberedReferences(PwContext* ctx, const char* format) {
  // Each call takes fresh object numbers for the whole list, so a page must list its annotations
  // only once. For example, with base 40 and new ids 5 and 6, "%ld 0 R " gives "45 0 R 46 0 R ".
  std::string refs;
  for (PwAnnotation* a = module(ctx).head; a; a = a->next) {
    a->objectNumber = pw_new_object_id(ctx);
    refs += pw_sprintf(ctx, format, static_cast<long>(a->objectNumber) + ctx->objectBase);
  }
  return refs;
}

// Where the array that starts at text[open] closes (the position of its "]"), or npos.
size_t arrayClose(std::string_view text, size_t open) {
  size_t after = 0;
  // after is the offset just past the balanced "]" in the substring. For "x [1 [2]] y" with open
  // 2, the substring is "[1 [2]] y", after is 7, and the result is 2 + 7 - 1 = 8, the outer "]".
  if (!pw_text_find_balanced(text.substr(open), "[", "]", after)) return std::string::npos;
  return open + after - 1;
}

// An /Annots value that refers to an array object of the source: the array is written
// again under its own number with the new references, so that strings inside it keep the
// key they were encrypted with.
void mergeIntoArrayObject(PwContext* ctx, std::string_view pageText, size_t value) {
  char* end = nullptr;
  // value points at "N G R"; strtol reads N, then G from where N ended.
  const long number = std::strtol(pageText.data() + value, &end, 10);
  const long generation = std::strtol(end, nullptr, 10);
  std::string array;
  // The number is a source object number without the base, bounded like a page number before the
  // object is read.
  if (number <= 0 || number > kMaxPage ||
      !pw_read_source_object(ctx, static_cast<int>(number), array)) {
    reportWriterError(kPwOutput, "cannot read the page's annotation array %ld", number);
    return;
  }
  size_t open = 0;
  // The array begins after the "obj" keyword and any whitespace; anything other than "[" there is
  // reported.
  pw_text_find(array, open, "obj");
  open += 3;
  pw_text_skip_white(array, open);
  const size_t close =
      open < array.size() && array[open] == '[' ? arrayClose(array, open) : std::string::npos;
  if (close == std::string::npos) {
    reportWriterError(kPwValue, "annotation array object %ld is not an array", number);
    return;
  }
  // The new references go just before the array's closing bracket, after the source's own entries.
  array.insert(close, numberedReferences(ctx, " %ld 0 R "));
  // Records the new version of the same object number at the current output position, keeping its
  // generation clamped to 0..65535. The object is written at once, ahead of the page text that
  // refers to it.
  pw_set_xref_entry(ctx, static_cast<int>(number), pw_tell(ctx),
                    static_cast<int>(std::clamp(generation, 0L, 65535L)), 1);
  pw_puts(ctx, array);
  pw_puts(ctx, " ");
}

void writeLocalDestination(PwContext* ctx, const PwAnnotation& a) {
  // An out-of-range kind or a page that cannot be resolved writes the link with no /Dest.
  if (a.destKind < 0 || a.destKind >= kDestCount) return;
  const long page = pageObject(ctx, a.page);
  if (page == 0) return;
  pw_printf(ctx, "/Dest[%ld %d R %s] ", page, pw_source_generation(ctx, page),
            kLocalDest[a.destKind]);
}

void writeRemoteAction(PwContext* ctx, const PwAnnotation& a) {
  pw_puts(ctx, "/A");
  pw_puts(ctx, " <<");
  pw_puts(ctx, "/Type/Action/S/GoToR ");
  if (a.destKind >= 0 && a.destKind < kDestCount) {
    // The remote /D takes a 0-based page index. For example, page 2 gives 1, and page 1 or less
    // gives 0.
    pw_printf(ctx, "/D[%d %s] ", a.page > 1 ? a.page - 1 : 0, kRemoteDest[a.destKind]);
  }
  pw_puts(ctx, "/F");
  pw_puts(ctx, " <<");
  pw_puts(ctx, "/Type/FileSpec ");
  putFileName(ctx, a);
  pw_puts(ctx, ">> ");
  pw_puts(ctx, ">> ");
  pw_puts(ctx, "/Subtype/Link ");
}

void writeUriAction(PwContext* ctx, const PwAnnotation& a) {
  pw_puts(ctx, "/A<</S/URI/URI");
  putString(ctx, a, targetBytes(a));
  // A hex string ends in ">", so a space keeps it from running into the dictionary's closing ">>".
  pw_puts(ctx, ctx->encryptionMode == 0 ? ">> " : " >> ");
  pw_puts(ctx, "/Subtype /Link ");
}

void writeLaunchAction(PwContext* ctx, const PwAnnotation& a) {
  pw_puts(ctx, "/A");
  pw_puts(ctx, " <<");
  pw_puts(ctx, "/Type /Action /S /Launch ");
  pw_puts(ctx, "/F");
  pw_puts(ctx, " <<");
  pw_puts(ctx, "/Type /FileSpec ");
  putFileName(ctx, a);
  pw_puts(ctx, ">> ");
  pw_puts(ctx, ">> ");
  pw_puts(ctx, "/Subtype /Link ");
}

// RECT and BORDER, which every kind writes.
void writeRectAndBorder(PwContext* ctx, const PwAnnotation& a) {
  pw_printf(ctx, "/Rect[%f %f %f %f] ", a.llx, a.lly, a.urx, a.ury);
  pw_write_border(ctx, &a);
}

// "/Contents" or "/T" with its text string; a missing text is written empty.
void putTextEntry(PwContext* ctx, const PwAnnotation& a, const char* key, const char* text) {
  pw_puts(ctx, key);
  putString(ctx, a, textBytes(text));
  pw_puts(ctx, " ");
}

void writeNoteEntries(PwContext* ctx, const PwAnnotation& a) {
  // /Contents is always written, empty when missing; /T only when there is a title.
  pw_puts(ctx, "/Subtype /Text ");
  writeRectAndBorder(ctx, a);
  if (a.open) pw_puts(ctx, "/Open true ");
  putIcon(ctx, a, kNoteIcon);
  putTextEntry(ctx, a, "/Contents", a.contents);
  if (a.title) putTextEntry(ctx, a, "/T", a.title);
}

// Takes a non-const record because it reserves embeddedNumber here. writeEmbeddedFile later writes
// the stream under that number, so this must run first.
void writeAttachmentEntries(PwContext* ctx, PwAnnotation& a) {
  pw_puts(ctx, "/Subtype/FileAttachment ");
  writeRectAndBorder(ctx, a);
  putIcon(ctx, a, kAttachmentIcon);
  if (a.title) putTextEntry(ctx, a, "/T", a.title);
  if (a.contents) putTextEntry(ctx, a, "/Contents", a.contents);
  pw_printf(ctx, "/F %d ", kAttachmentFlags);
  pw_puts(ctx, "/FS");
  pw_puts(ctx, " <<");
  pw_puts(ctx, "/Type /FileSpec ");
  putFileName(ctx, a);
  a.embeddedNumber = pw_new_object_id(ctx);
  pw_printf(ctx, "/EF<</F %ld 0 R>> ", static_cast<long>(a.embeddedNumber) + ctx->objectBase);
  pw_puts(ctx, ">> ");
}

void writeAnnotation(PwContext* ctx, PwAnnotation& a) {
  // objectNumber was taken when the page listed the record; the encrypted strings below are keyed
  // on the value returned here.
  a.objectNumber = pw_begin_object(ctx, a.objectNumber);
  pw_puts(ctx, " <<");
  switch (a.kind) {
    case PW_ANNOT_TEXT:
      writeNoteEntries(ctx, a);
      break;
    case PW_ANNOT_LOCAL_LINK:
      pw_puts(ctx, "/Subtype/Link ");
      writeRectAndBorder(ctx, a);
      writeLocalDestination(ctx, a);
      break;
    case PW_ANNOT_FILE_LINK:
    // The three action kinds write /Rect and border first; each action writer then adds its own
    // /Subtype.
    case PW_ANNOT_WEB_LINK:
    case PW_ANNOT_LAUNCH:
      writeRectAndBorder(ctx, a);
      if (a.kind == PW_ANNOT_FILE_LINK) {
        writeRemoteAction(ctx, a);
      } else if (a.kind == PW_ANNOT_WEB_LINK) {
        writeUriAction(ctx, a);
      } else {
        writeLaunchAction(ctx, a);
      }
      break;
    case PW_ANNOT_FILE_ATTACHMENT:
      writeAttachmentEntries(ctx, a);
      break;
    default:
      // An unknown kind is reported, and its object is still closed as an empty /Annot.
      reportWriterError(kPwInternal, "unknown annotation kind %d", a.kind);
      break;
  }
  pw_puts(ctx, "/Type /Annot ");
  pw_puts(ctx, ">> ");
  pw_puts(ctx, "endobj ");
}

void writeEmbeddedFile(PwContext* ctx, const PwAnnotation& a) {
  pw_begin_object(ctx, a.embeddedNumber);
  pw_puts(ctx, "<</Type/EmbeddedFile ");
  if (a.mimeType) {
    // A MIME type holds a "/", which a name carries as #2F.
    pw_puts(ctx, "/Subtype /");
    pw_put_name_chars(ctx, a.mimeType, std::strlen(a.mimeType));
    pw_puts(ctx, " ");
  }
  if (pw_compress_level(ctx) != 0) pw_puts(ctx, "/Filter/FlateDecode ");
  // The length is unknown until the file is copied, so /Length refers to a separate object that
  // pw_end_stream_object receives with the stream's start offset.
  const int length = pw_new_object_id(ctx);
  pw_printf(ctx, "/Length %ld 0 R ", static_cast<long>(length) + ctx->objectBase);
  pw_puts(ctx, ">> ");
  pw_put_stream_keyword(ctx);
  // Taken after the stream keyword so that the measured length covers only the copied bytes.
  const int64_t start = pw_tell(ctx);
  PwSource source;
  source.fileName = a.target ? a.target : "";
  source.init = pw_file_source_init;
  source.fill = pw_file_source_fill;
  source.end = pw_file_source_end;
  // The stream's bytes come from reading the attachment's file, named by target (empty when null).
  pw_copy_source_compressed(ctx, &source, a.embeddedNumber, 0);
  pw_end_stream_object(ctx, length, start);
  // Bit 2 of flushMode asks for a flush after each embedded file.
  if (ctx->flushMode & 2) pw_flush(ctx);
}

}  // namespace

// Restores the same values as the module's field initializers.
void pw_init_annotation_defaults(PwContext* ctx) {
  if (!pw_valid(ctx)) return;
  AnnotationModule& m = module(ctx);
  m.borderStyle = 0;
  m.borderWidth = 1;
  m.color[0] = m.color[1] = m.color[2] = 0;
  m.dash[0] = m.dash[1] = 3;
}

PwAnnotation* pw_new_annotation(PwContext* ctx, int kind, float llx, float lly, float urx,
                                float ury) {
  auto* a = static_cast<PwAnnotation*>(pw_alloc_block(ctx, sizeof(PwAnnotation)));
  // Zero-filling leaves every text pointer null and icon 0 ("Graph"), which putIcon writes because
  // it is neither kind's default.
  std::memset(a, 0, sizeof *a);
  a->kind = kind;
  a->llx = llx;
  a->lly = lly;
  a->urx = urx;
  a->ury = ury;
  return a;
}

void pw_append_annotation(PwContext* ctx, PwAnnotation* record) {
  if (!pw_valid(ctx) || !record) return;
  AnnotationModule& m = module(ctx);
  // The settings are copied now, so a later pw_set_border_style call changes only records appended
  // after it.
  record->borderStyle = m.borderStyle;
  record->borderWidth = m.borderWidth;
  std::memcpy(record->color, m.color, sizeof m.color);
  std::memcpy(record->dash, m.dash, sizeof m.dash);
  record->next = nullptr;
  if (m.tail) {
    m.tail->next = record;
  } else {
    m.head = record;
  }
  m.tail = record;
}

PwAnnotation* pw_annotation_list(PwContext* ctx) {
  // Null both when the module is absent and when the list is empty.
  if (!pw_valid(ctx)) return nullptr;
  AnnotationModule* m = findModule(ctx);
  return m ? m->head : nullptr;
}

void pw_clear_annotations(PwContext* ctx) { pw_free_page_annotations(ctx); }

void pw_free_page_annotations(PwContext* ctx) {
  if (!pw_valid(ctx)) return;
  if (AnnotationModule* m = findModule(ctx)) m->freeList();
}

void pw_add_local_link(PwContext* ctx, float llx, float lly, float urx, float ury, int page,
                       const char* dest) {
  if (!pw_check(ctx, PW_SCOPE_PAGE, "pw_add_local_link")) return;
  checkPage(page);
  // With no keyword the kind is 0, which writes "/XYZ null null 0" and keeps the reader's view.
  addLink(ctx, PW_ANNOT_LOCAL_LINK, {llx, lly, urx, ury}, nullptr, page, destinationKind(dest, 0));
}

void pw_add_file_link(PwContext* ctx, float llx, float lly, float urx, float ury,
                      const char* fileName, int page, const char* dest) {
  if (!pw_check(ctx, PW_SCOPE_PAGE, "pw_add_file_link")) return;
  if (!fileName) reportWriterError(kPwValue, "link without a file name");
  checkPage(page);
  addLink(ctx, PW_ANNOT_FILE_LINK, {llx, lly, urx, ury}, fileName, page, destinationKind(dest, 1));
}

void pw_add_web_link(PwContext* ctx, float llx, float lly, float urx, float ury, const char* url) {
  if (!pw_check(ctx, PW_SCOPE_PAGE, "pw_add_web_link")) return;
  if (!url || !*url) reportWriterError(kPwValue, "link without a URL");
  addLink(ctx, PW_ANNOT_WEB_LINK, {llx, lly, urx, ury}, url, 0, 0);
}

void pw_add_launch_link(PwContext* ctx, float llx, float lly, float urx, float ury,
                        const char* fileName) {
  if (!pw_check(ctx, PW_SCOPE_PAGE, "pw_add_launch_link")) return;
  if (!fileName) reportWriterError(kPwValue, "link without a file name");
  addLink(ctx, PW_ANNOT_LAUNCH, {llx, lly, urx, ury}, fileName, 0, 0);
}

void pw_set_border_style(PwContext* ctx, const char* style, float width) {
  if (!pw_check(ctx, PW_SCOPE_DOCUMENT | PW_SCOPE_PAGE, "pw_set_border_style")) return;
  AnnotationModule& m = module(ctx);
  // An unrecognized style leaves borderStyle as it was; the width is stored in either case.
  if (!style || std::strcmp(style, "solid") == 0) {
    m.borderStyle = 0;
  } else if (std::strcmp(style, "dashed") == 0) {
    m.borderStyle = 1;
  } else {
    reportWriterError(kPwValue, "unknown border style %s", style);
  }
  if (width < 0) reportWriterError(kPwValue, "negative border width");
  m.borderWidth = width;
}

void pw_write_annots_array(PwContext* ctx, std::string& pageText) {
  // Pages without annotations get no /Annots key at all.
  if (!pw_valid(ctx) || !pw_annotation_list(ctx)) return;
  pageText += "/Annots[";
  pageText += numberedReferences(ctx, "%ld 0 R ");
  pageText += "] ";
}

void pw_merge_annots(PwContext* ctx, std::string& pageText) {
  if (!pw_valid(ctx) || !pw_annotation_list(ctx)) return;
  const size_t key = pw_text_find_key(pageText, "/Annots");
  if (key == std::string::npos) {
    // With no /Annots key, the new array is inserted just before the closing ">>" of the first
    // balanced dictionary. For "<< /Type /Page >>", after is 17, so the text is inserted at 15.
    const size_t open = pageText.find("<<");
    size_t after = 0;
    if (open == std::string::npos ||
        !pw_text_find_balanced(std::string_view(pageText).substr(open), "<<", ">>", after)) {
      reportWriterError(kPwValue, "page object without a dictionary");
      return;
    }
    pageText.insert(open + after - 2, " /Annots [" + numberedReferences(ctx, " %ld 0 R ") + "] ");
    return;
  }
  // 7 is the length of "/Annots".
  size_t value = key + 7;
  pw_text_skip_white(pageText, value);
  const char c = value < pageText.size() ? pageText[value] : 0;
  if (c == '[') {
    // The array's own closing bracket: direct annotation dictionaries inside it hold
    // arrays of their own.
    const size_t close = arrayClose(pageText, value);
    if (close == std::string::npos) {
      reportWriterError(kPwValue, "unterminated /Annots array");
      return;
    }
    pageText.insert(close, numberedReferences(ctx, " %ld 0 R "));
  } else if (c >= '1' && c <= '9') {
    mergeIntoArrayObject(ctx, pageText, value);
  } else {
    reportWriterError(kPwValue, "unusable /Annots value");
  }
}

void pw_write_annotations(PwContext* ctx) {
  // All annotation objects are written first, because each attachment reserves its embedded-file
  // number while its annotation is written. The streams are then written under those numbers.
  if (!pw_valid(ctx)) return;
  PwAnnotation* head = pw_annotation_list(ctx);
  for (PwAnnotation* a = head; a; a = a->next) writeAnnotation(ctx, *a);
  for (PwAnnotation* a = head; a; a = a->next) {
    if (a->kind == PW_ANNOT_FILE_ATTACHMENT) writeEmbeddedFile(ctx, *a);
  }
}

void pw_write_border(PwContext* ctx, const PwAnnotation* a) {
  // When every setting is at its default, no border entries are written and readers use their own.
  if (a->borderStyle == 0 && a->borderWidth == 1 && a->color[0] == 0 && a->color[1] == 0 &&
      a->color[2] == 0 && a->dash[0] == 3 && a->dash[1] == 3) {
    return;
  }
  const bool dashed = a->borderStyle == 1;
  // Attachments get only /C; other kinds also get /BS and /Border. For example, dashed width 2
  // with dash 3 3 writes "/BS <</Type/Border /S/D /D[3 3] >> /Border[0 0 2[3 3]] /C[0 0 0]".
  if (a->kind != PW_ANNOT_FILE_ATTACHMENT) {
    pw_puts(ctx, "/BS");
    pw_puts(ctx, " <<");
    pw_puts(ctx, "/Type/Border ");
    if (a->borderStyle > 0 && a->borderStyle < 5) {
      pw_printf(ctx, "/S/%s ", kBorderNames[a->borderStyle]);
    }
    if (dashed) pw_printf(ctx, "/D[%f %f] ", a->dash[0], a->dash[1]);
    pw_puts(ctx, ">> ");
    pw_printf(ctx, "/Border[0 0 %f", a->borderWidth);
    // A dash of two zeros is left out of /Border while /BS still carries it.
    if (dashed && (a->dash[0] != 0 || a->dash[1] != 0)) {
      pw_printf(ctx, "[%f %f]", a->dash[0], a->dash[1]);
    }
    pw_puts(ctx, "] ");
  }
  pw_printf(ctx, "/C[%f %f %f] ", a->color[0], a->color[1], a->color[2]);
}

}  // namespace paxodor
