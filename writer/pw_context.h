#pragma once

// The writer context: all state of one output document. Every pw_ operation takes it
// first. The record and its tables are allocated through the context's callbacks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "writer/pw_crypto.h"

namespace paxodor {

constexpr uint32_t PW_CONTEXT_MAGIC = 0x126960A1;

enum PwScope : int {
  PW_SCOPE_OBJECT = 1,
  PW_SCOPE_DOCUMENT = 2,
  PW_SCOPE_PAGE = 4,
  PW_SCOPE_PATTERN = 8,
  PW_SCOPE_TEMPLATE = 16,
  PW_SCOPE_PATH = 32,
  PW_SCOPE_ERROR = 64,
};

// Report kinds of the writer.
enum PwReportKind : int {
  kPwMemory = 1,
  kPwOutput = 2,
  kPwState = 3,
  kPwValue = 9,
  kPwInternal = 10,
  kPwRange = 11,
};

struct PwContext;
struct PwOutput;

using PwErrorHandler = void (*)(PwContext* ctx, int kind, const char* label);
using PwAllocFn = void* (*)(PwContext* ctx, size_t size, const char* label);
using PwReallocFn = void* (*)(PwContext* ctx, void* block, size_t size, const char* label);
using PwFreeFn = void (*)(PwContext* ctx, void* block);
using PwWriteFn = size_t (*)(PwContext* ctx, const void* data, size_t length);
using PwReadFn = size_t (*)(PwContext* ctx, void* buffer, size_t length);
using PwSeekFn = int (*)(PwContext* ctx, int64_t offset, int whence);
using PwTellFn = int64_t (*)(PwContext* ctx);
// Fills n bytes with unpredictable data (initialisation vectors, file identifiers).
// Tests install a fixed source for repeatable output.
using PwRandomFn = void (*)(PwContext* ctx, uint8_t* out, size_t n);

// Local time with the offset of its zone from UTC, for document dates.
struct PwLocalTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int64_t utcOffsetSeconds = 0;
};
using PwClockFn = void (*)(PwContext* ctx, PwLocalTime* out);
// Milliseconds from a monotonic clock; seeds the resource tag.
using PwTickFn = uint64_t (*)(PwContext* ctx);

// Allocates through a context's callbacks, so the writer's tables obey them too.
void* pw_alloc_block(PwContext* ctx, size_t size);  // throws std::bad_alloc on failure
void pw_free_block(PwContext* ctx, void* block);

template <class T>
struct PwAllocator {
  using value_type = T;
  PwContext* ctx;
  explicit PwAllocator(PwContext* c) noexcept : ctx(c) {}
  template <class U>
  PwAllocator(const PwAllocator<U>& other) noexcept : ctx(other.ctx) {}
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(pw_alloc_block(ctx, n * sizeof(T)));
  }
  void deallocate(T* p, size_t) noexcept { pw_free_block(ctx, p); }
  template <class U>
  bool operator==(const PwAllocator<U>& other) const noexcept {
    return ctx == other.ctx;
  }
};
template <class T>
using PwVector = std::vector<T, PwAllocator<T>>;

// A document-information value: plain bytes (a PDF text string, possibly UTF-16BE with
// its FE FF mark), or a counted UTF-16BE text that is always written as hex. The form is
// tagged instead of guessed from the bytes.
struct PwInfoValue {
  std::string bytes;
  bool countedUtf16 = false;
};

struct PwInfoEntry {
  std::string key;
  std::string value;
};

enum PwInfoSlot : int {
  PW_INFO_KEYWORDS = 5,
  PW_INFO_SUBJECT = 6,
  PW_INFO_TITLE = 7,
  PW_INFO_CREATOR = 8,
  PW_INFO_AUTHOR = 9,
  PW_INFO_PRODUCER = 10,
  PW_INFO_CREATION_DATE = 12,
  PW_INFO_MOD_DATE = 13,
  PW_INFO_TRAPPED = 14,
};

// Viewer-preference flags of the appending document end.
enum PwViewerPreference : int {
  PW_HIDE_TOOLBAR = 0x1000,
  PW_HIDE_MENUBAR = 0x2000,
  PW_HIDE_WINDOW_UI = 0x4000,
  PW_FIT_WINDOW = 0x8000,
  PW_CENTER_WINDOW = 0x10000,
  PW_DISPLAY_DOC_TITLE = 0x20000,
};

struct PwPageObject {
  int number = 0;  // with the object-number base added
  std::string text;
};

// The parts of the writer that keep per-document state of their own (fonts, colour
// spaces, patterns, images, annotations, outlines, graphics and text state) plug in
// here; the document and page code calls them at fixed points. A slot left empty writes
// nothing.
class PwModule {
 public:
  virtual ~PwModule() = default;
  virtual void resetDocument(PwContext*) {}
  virtual void freeDocument(PwContext*) {}
  // A page begins: reset the page-level state.
  virtual void beginPage(PwContext*) {}
  // A page ends, before its last content stream is closed.
  virtual void endPage(PwContext*) {}
  // Entries inside the page object (the annotation array).
  virtual void writePageObjectEntries(PwContext*, std::string& /*pageText*/) {}
  // Objects that belong to the page, written after its content (annotation objects).
  virtual void writePageObjects(PwContext*) {}
  // Entries inside the page's resource dictionary.
  virtual void writePageResources(PwContext*) {}
  // Objects written once at the document end, before the page tree (fonts, colours).
  virtual void writeDocumentObjects(PwContext*) {}
  // Entries inside a new catalog (the outline reference) and objects after it.
  virtual void writeCatalogEntries(PwContext*) {}
  virtual void writeAfterCatalog(PwContext*) {}
};

// Slots in the order in which page resources are written.
enum PwModuleId : int {
  PW_MODULE_GRAPHICS = 0,  // graphics, text and colour state levels
  PW_MODULE_IMAGES,
  PW_MODULE_COLORS,
  PW_MODULE_PATTERNS,
  PW_MODULE_FONTS,
  PW_MODULE_ANNOTATIONS,
  PW_MODULE_OUTLINES,
  PW_MODULE_IMPORT,  // pages and catalog entries copied from other documents
  PW_MODULE_COUNT
};

struct PwContext {
  explicit PwContext(PwAllocFn a, PwReallocFn r, PwFreeFn f);
  ~PwContext();
  PwContext(const PwContext&) = delete;
  PwContext& operator=(const PwContext&) = delete;

  uint32_t magic = PW_CONTEXT_MAGIC;
  int compatibility = 14;
  std::array<int, 4> scopes{PW_SCOPE_OBJECT, 0, 0, 0};
  int scopeDepth = 0;

  // Document information (slots 5..14; 11 is the custom list).
  std::array<std::optional<PwInfoValue>, 10> info;
  std::vector<PwInfoEntry> customInfo;
  int infoNumber = 0;      // internal number (new document) or source number (update)
  int trailerInfoRef = 0;  // the trailer's /Info of an update
  int transition = 0;      // index into the transition table
  float duration = 0;      // seconds per page, 0 none

  // Output.
  FILE* file = nullptr;
  std::string fileName;  // empty: none; "-": standard output
  bool hasFileName = false;
  bool ownsFile = false;  // close the file when the document is freed
  PwOutput* output = nullptr;
  int flushMode = 1;
  PwWriteFn write = nullptr;
  PwReadFn read = nullptr;
  PwSeekFn seek = nullptr;
  PwTellFn tell = nullptr;
  bool ioError = false;  // sticky: a write, flush or close failed
  int floatDigits = 4;

  PwErrorHandler errorHandler = nullptr;
  PwAllocFn alloc;
  PwAllocFn calloc = nullptr;
  PwReallocFn realloc;
  PwFreeFn free;
  void* opaque = nullptr;
  PwRandomFn random = nullptr;
  PwClockFn clock = nullptr;
  PwTickFn tick = nullptr;

  // Objects and cross-reference data.
  PwVector<int64_t> objectOffsets;
  PwVector<int> objectGenerations;
  int lastObject = 0;
  int objectBase = 0;
  PwVector<int64_t> sourceOffsets;
  PwVector<int> sourceGenerations;
  PwVector<uint8_t> sourceCompressed;  // 1: the object lives inside an object stream
  PwVector<int> changedObjects;        // ended by -1
  PwVector<uint8_t> changedMarks;      // 1 for each number changedObjects lists
  size_t changedCount = 0;             // the entries of changedObjects before its -1
  int catalogNumber = 0;               // new document: internal number; update: the source /Root
  int rootNumber = 0;
  int64_t prevOffset = 0;
  int encryptNumber = 0;
  std::string encryptText;        // an update's /Encrypt kept as a direct dictionary
  std::string sourceCatalogText;  // the catalog of the source (update)
  bool hasSourceCatalog = false;
  // The source's page-tree root as an object text, for the appending end; empty when
  // the root is read from the file then.
  std::string sourcePagesText;
  std::string copiedCatalogText;  // a catalog imported into a new document
  bool hasCopiedCatalog = false;
  PwMd5 docDigest{};
  std::string firstFileId;   // 16 bytes for new documents; an update keeps the source's
  std::string secondFileId;  // as they were
  bool fileIdMade = false;
  bool updateMode = false;
  int64_t sourceLength = 0;
  // Bytes before the source's header: offsets in the file count from the header, while
  // the writer keeps positions in the file.
  int64_t headerOffset = 0;
  bool modified = false;

  // Document structure.
  PwVector<int> pageIds;  // index 1.. page position; -1 none
  int pageCount = 0;
  int sourcePageCount = 0;
  PwVector<int> leafIds;
  int leafIndex = 0;
  int leafPages = 0;
  std::vector<PwPageObject> pageObjects;
  int insertPosition = 0;
  PwVector<int> contentStreams;
  PwVector<uint8_t> streamBeforeFlags;
  int contentStreamCount = 0;
  int lengthObject = 0;
  int64_t streamDataStart = 0;
  int contentState = 0;
  int procSetFlags = 0;
  float pageWidth = 0, pageHeight = 0;
  std::array<std::array<float, 4>, 4> pageBoxes{};  // CropBox, BleedBox, TrimBox, ArtBox
  int pageRotation = 0;
  int gsaveDepth = 0;
  int stampOriginX = 0, stampOriginY = 0, stampWidth = 0, stampHeight = 0;
  // The stamp painters' page frame also carries the page's /Rotate, the encoding the
  // standard fonts of stamps load with, and the number of the page being stamped.
  int stampRotation = 0;
  std::string stampFontEncoding;
  int currentPageNumber = 0;
  PwVector<std::array<int, 4>> sourceRegistry;
  // How the document ends: 0 writes a new document (pw_write_document_end); 1 appends
  // the pages added to an update's source under its page tree
  // (pw_write_document_end_edit).
  int endMode = 0;
  // The catalog settings of the appending end: the open action (0 none, 1 Fit, 2 FitH,
  // 3 FitV, 4 FitB) and its page, the page mode (0 as it is, 1 UseNone, 2 UseOutlines,
  // 3 UseThumbs, 4 FullScreen) and the viewer-preference flags (PwViewerPreference).
  int openActionKind = 0;
  int openActionPage = 0;
  int pageMode = 0;
  int viewerPreferences = 0;

  int compress = 6;

  // Encryption.
  int encryptionMode = 0;  // 0 none, 3 AES-128, other RC4
  std::array<uint8_t, 32> ownerPassword{};
  std::array<uint8_t, 32> userPassword{};
  int permissions = -4;
  int keyLength = 0;  // bytes of the file key in use
  std::array<uint8_t, 32> ownerKey{};
  std::array<uint8_t, 32> userKey{};
  std::array<uint8_t, 16> fileKey{};

  std::array<std::unique_ptr<PwModule>, PW_MODULE_COUNT> modules;
  char resourceTag[6] = {0};
  bool inheritGState = true;
  bool documentTables = false;  // the per-document tables are allocated
};

// Creation and deletion.
PwContext* pw_create_context();
PwContext* pw_new();
PwContext* pw_create_context_ex(PwErrorHandler handler, PwAllocFn alloc, PwReallocFn realloc,
                                PwFreeFn free, void* opaque);
void pw_delete_context(PwContext* ctx);
void pw_delete(PwContext* ctx);

// The teardown of a context given up on, whatever it was doing: the document's tables are
// freed and a file the context owns is closed, with nothing more written and no complaint
// about the scope it was left in. The owner of a context holds it as a PwContextPtr.
struct PwContextDeleter {
  void operator()(PwContext* ctx) const;
};
using PwContextPtr = std::unique_ptr<PwContext, PwContextDeleter>;

void* pw_default_malloc(PwContext* ctx, size_t size, const char* label);
void* pw_default_calloc(PwContext* ctx, size_t size, const char* label);
void* pw_default_realloc(PwContext* ctx, void* block, size_t size, const char* label);
void pw_default_free(PwContext* ctx, void* block);

// Standard I/O over ctx->file.
size_t pw_stdio_write(PwContext* ctx, const void* data, size_t length);
size_t pw_stdio_read(PwContext* ctx, void* buffer, size_t length);
int pw_stdio_seek(PwContext* ctx, int64_t offset, int whence);
int64_t pw_stdio_tell(PwContext* ctx);
void pw_install_stdio(PwContext* ctx);

// True when ctx is a live context.
bool pw_valid(const PwContext* ctx);
// The public-entry check: a live context whose current scope is in mask. A scope outside
// the mask is reported and the caller refuses the operation.
bool pw_check(PwContext* ctx, int mask, const char* operation);
int pw_current_scope(const PwContext* ctx);
void pw_set_scope(PwContext* ctx, int scope);  // replaces the top entry
bool pw_push_scope(PwContext* ctx, int scope);
void pw_pop_scope(PwContext* ctx);

// A sticky record of failed writes, flushes or closes: a document that reports no
// failure here was handed completely to the operating system.
bool pw_io_error(const PwContext* ctx);

void pw_make_resource_tag(PwContext* ctx);
void pw_random_bytes(PwContext* ctx, uint8_t* out, size_t n);
void pw_set_module(PwContext* ctx, PwModuleId id, std::unique_ptr<PwModule> module);
PwModule* pw_module(PwContext* ctx, PwModuleId id);
// The module of type M in slot id; one is constructed over the context and installed when
// the slot holds none, so a part of the writer sets up its state when first used; init,
// when given, then prepares the new module's tables as a document start would.
template <class M>
M& pw_module_installed(PwContext* ctx, PwModuleId id, void (*init)(PwContext*) = nullptr) {
  if (auto* m = dynamic_cast<M*>(pw_module(ctx, id))) return *m;
  std::unique_ptr<M> created;
  if constexpr (std::is_constructible_v<M, PwContext*>)
    created = std::make_unique<M>(ctx);
  else
    created = std::make_unique<M>();
  M& m = *created;
  pw_set_module(ctx, id, std::move(created));
  if (init) init(ctx);
  return m;
}

int pw_strnicmp(const char* a, const char* b, size_t n);
int pw_stricmp(const char* a, const char* b);
std::string pw_ltoa(long value, int radix);

// Overwrites secrets so they do not linger in freed memory.
void pw_wipe(void* data, size_t n);

}  // namespace paxodor
