/*
 * Creates and destroys the writer context and supplies its defaults: heap allocation, kernel
 * random bytes, a monotonic millisecond tick, and standard-I/O callbacks over ctx->file. Creation
 * picks the allocator trio, builds the record inside a block from that allocator, and then creates
 * the output. Deletion frees the document and output, then releases the block through the saved
 * free function. The file also keeps the scope stack that pw_check tests each public entry
 * against, derives the five-letter resource tag, holds the module slots and provides string
 * helpers.
 */
#include "writer/pw_context.h"

#include <sys/random.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "reader/report_error.h"
#include "writer/pw_document.h"
#include "writer/pw_output.h"

namespace paxodor {

namespace {

void defaultErrorHandler(PwContext*, int, const char*) {}

// getrandom may return fewer bytes than asked, so the loop continues from where the last call
// stopped until n bytes are filled.
void defaultRandom(PwContext*, uint8_t* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t got = getrandom(out + done, n - done, 0);
    if (got <= 0) {
      // The kernel's generator does not fail once seeded; should it, never hand out
      // predictable bytes silently.
      reportWriterError(kPwInternal, "no random bytes");
      std::abort();
    }
    done += static_cast<size_t>(got);
  }
}

// Steady-clock milliseconds count from an arbitrary start, not from wall time. They only seed the
// resource tag.
uint64_t defaultTick(PwContext*) {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

void pw_wipe(void* data, size_t n) {
  // Writing through volatile keeps the zeroing from being dropped as a dead store before the
  // memory is freed.
  volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
  while (n--) *p++ = 0;
}

void* pw_alloc_block(PwContext* ctx, size_t size) {
  void* block = ctx->alloc(ctx, size, "");
  // Throwing lets the std containers over PwAllocator unwind on failure. pw_create_context_ex
  // catches this during setup.
  if (!block) throw std::bad_alloc();
  return block;
}

void pw_free_block(PwContext* ctx, void* block) { ctx->free(ctx, block); }

// Every table gets an allocator bound to this context, so its growth and release go through the
// caller's callbacks.
PwContext::PwContext(PwAllocFn a, PwReallocFn r, PwFreeFn f)
    : alloc(a),
      realloc(r),
      free(f),
      objectOffsets(PwAllocator<int64_t>(this)),
      objectGenerations(PwAllocator<int>(this)),
      sourceOffsets(PwAllocator<int64_t>(this)),
      sourceGenerations(PwAllocator<int>(this)),
      sourceCompressed(PwAllocator<uint8_t>(this)),
      changedObjects(PwAllocator<int>(this)),
      changedMarks(PwAllocator<uint8_t>(this)),
      pageIds(PwAllocator<int>(this)),
      leafIds(PwAllocator<int>(this)),
      contentStreams(PwAllocator<int>(this)),
      streamBeforeFlags(PwAllocator<uint8_t>(this)),
      sourceRegistry(PwAllocator<std::array<int, 4>>(this)) {}

PwContext::~PwContext() {
  // Only the passwords, file key and digest are overwritten before the members are destroyed.
  pw_wipe(ownerPassword.data(), ownerPassword.size());
  pw_wipe(userPassword.data(), userPassword.size());
  pw_wipe(fileKey.data(), fileKey.size());
  pw_wipe(&docDigest, sizeof docDigest);
}

void* pw_default_malloc(PwContext* ctx, size_t size, const char*) {
  // A zero size is raised to 1 so a real block can be returned. Zeroing happens only with a
  // context; the context's own block, allocated with a null ctx, is zeroed at creation instead.
  void* block = std::malloc(size ? size : 1);
  if (block && ctx) std::memset(block, 0, size ? size : 1);
  return block;
}

void* pw_default_calloc(PwContext* ctx, size_t size, const char* label) {
  void* block = ctx->alloc(ctx, size ? size : 1, label);
  if (block) std::memset(block, 0, size ? size : 1);
  return block;
}

void* pw_default_realloc(PwContext*, void* block, size_t size, const char*) {
  // Size 0 becomes 1 so realloc never hits its implementation-defined zero-size case.
  return std::realloc(block, size ? size : 1);
}

void pw_default_free(PwContext*, void* block) {
  if (block) std::free(block);
}

PwContext* pw_create_context_ex(PwErrorHandler handler, PwAllocFn alloc, PwReallocFn realloc,
                                PwFreeFn free, void* opaque) {
  // With no allocator, all three heap defaults are used together. A custom alloc must bring both
  // partners, or creation fails.
  if (!handler) handler = defaultErrorHandler;
  if (!alloc) {
    alloc = pw_default_malloc;
    realloc = pw_default_realloc;
    free = pw_default_free;
  } else if (!realloc || !free) {
    // A custom allocator without its partners would crash at the first growth or
    // release; mixing in the heap's would free blocks the heap never gave out.
    handler(nullptr, kPwMemory, "");
    return nullptr;
  }
  // No context exists yet, so the allocator and handler receive null here.
  void* raw = alloc(nullptr, sizeof(PwContext), "");
  if (!raw) {
    handler(nullptr, kPwMemory, "");
    return nullptr;
  }
  std::memset(raw, 0, sizeof(PwContext));
  // Placement new runs the constructor over the zeroed block, which sets the magic that pw_valid
  // checks.
  PwContext* ctx = new (raw) PwContext(alloc, realloc, free);
  ctx->errorHandler = handler;
  ctx->calloc = pw_default_calloc;
  ctx->opaque = opaque;
  ctx->random = defaultRandom;
  ctx->tick = defaultTick;
  try {
    pw_output_create(ctx);
  } catch (const std::bad_alloc&) {
    // If creating the output fails, the half-built record is destroyed and its block returned
    // before the failure is reported.
    ctx->~PwContext();
    free(nullptr, raw);
    handler(nullptr, kPwMemory, "");
    return nullptr;
  }
  return ctx;
}

PwContext* pw_create_context() {
  return pw_create_context_ex(nullptr, nullptr, nullptr, nullptr, nullptr);
}

PwContext* pw_new() { return pw_create_context(); }

void pw_delete_context(PwContext* ctx) {
  // Invalid contexts, and records without a handler, are ignored.
  if (!pw_valid(ctx) || !ctx->errorHandler) return;
  const int scope = pw_current_scope(ctx);
  if (scope != PW_SCOPE_OBJECT) reportWriterError(0, "scope error in pw_delete_context");
  if (scope != PW_SCOPE_ERROR && pw_output_pending(ctx)) {
    reportWriterError(kPwState, "document left in memory is lost");
  }
  // In object scope, a document is freed only when its tables exist.
  if (scope != PW_SCOPE_OBJECT || ctx->documentTables) pw_free_document(ctx);
  pw_output_free(ctx);
  // The free function is read before the destructor runs, because the record holding it is about
  // to be released.
  PwFreeFn free = ctx->free;
  ctx->magic = 0;
  ctx->~PwContext();
  free(nullptr, ctx);
}

void pw_delete(PwContext* ctx) { pw_delete_context(ctx); }

size_t pw_stdio_write(PwContext* ctx, const void* data, size_t length) {
  if (!ctx->file) return 0;
  return std::fwrite(data, 1, length, ctx->file);
}

size_t pw_stdio_read(PwContext* ctx, void* buffer, size_t length) {
  if (!ctx->file) return 0;
  return std::fread(buffer, 1, length, ctx->file);
}

int pw_stdio_seek(PwContext* ctx, int64_t offset, int whence) {
  if (!ctx->file) return 0;
  // whence 1 maps to SEEK_CUR, 2 to SEEK_END, and any other value to SEEK_SET. The result is 1 on
  // success, otherwise 0, which is also returned without a file.
  const int how = whence == 2 ? SEEK_END : (whence == 1 ? SEEK_CUR : SEEK_SET);
  return fseeko(ctx->file, static_cast<off_t>(offset), how) == 0 ? 1 : 0;
}

int64_t pw_stdio_tell(PwContext* ctx) {
  if (!ctx->file) return 0;
  const off_t at = ftello(ctx->file);
  // A failed ftello (-1) is reported as offset 0.
  return at < 0 ? 0 : static_cast<int64_t>(at);
}

void pw_install_stdio(PwContext* ctx) {
  ctx->write = pw_stdio_write;
  ctx->read = pw_stdio_read;
  ctx->seek = pw_stdio_seek;
  ctx->tell = pw_stdio_tell;
}

bool pw_valid(const PwContext* ctx) { return ctx && ctx->magic == PW_CONTEXT_MAGIC; }

int pw_current_scope(const PwContext* ctx) { return ctx->scopes[ctx->scopeDepth]; }

bool pw_check(PwContext* ctx, int mask, const char* operation) {
  if (!pw_valid(ctx)) return false;
  if ((pw_current_scope(ctx) & mask) == 0) {
    // A scope refusal is reported as kind 0, not as one of the PwReportKind values.
    reportWriterError(0, "scope error in %s", operation);
    return false;
  }
  return true;
}

void pw_set_scope(PwContext* ctx, int scope) { ctx->scopes[ctx->scopeDepth] = scope; }

bool pw_push_scope(PwContext* ctx, int scope) {
  // scopes holds four entries, so depth 3 is the deepest; index 0 is the bottom, which
  // pw_pop_scope never removes.
  if (ctx->scopeDepth >= 3) {
    reportWriterError(kPwInternal, "scope stack full");
    return false;
  }
  ctx->scopes[++ctx->scopeDepth] = scope;
  return true;
}

void pw_pop_scope(PwContext* ctx) {
  if (ctx->scopeDepth > 0) ctx->scopes[ctx->scopeDepth--] = 0;
}

bool pw_io_error(const PwContext* ctx) { return pw_valid(ctx) && ctx->ioError; }

void pw_random_bytes(PwContext* ctx, uint8_t* out, size_t n) { ctx->random(ctx, out, n); }

void pw_make_resource_tag(PwContext* ctx) {
  char text[16] = {0};
  // The tick's decimal digits fill a 16-byte zero-padded buffer (at most 15 digits). All 16 bytes
  // are hashed, and each of the first five digest bytes picks a letter by its value mod 26; byte
  // 200, for example, gives index 18.
  const std::string ticks = std::to_string(ctx->tick(ctx));
  std::memcpy(text, ticks.data(), std::min(ticks.size(), sizeof text - 1));
  PwMd5 md5;
  pw_md5_init(&md5);
  pw_md5_update(&md5, text, sizeof text);
  uint8_t digest[16];
  pw_md5_final(digest, &md5);
  static constexpr char kLetters[] = "XVUTEQYONMLGIHJZFSDCBARKWP";
  for (int i = 0; i < 5; ++i) ctx->resourceTag[i] = kLetters[digest[i] % 26];
  ctx->resourceTag[5] = 0;
}

void pw_set_module(PwContext* ctx, PwModuleId id, std::unique_ptr<PwModule> module) {
  // An invalid context or an id outside 0..PW_MODULE_COUNT-1 is ignored. Otherwise the module
  // already in the slot is destroyed.
  if (pw_valid(ctx) && id >= 0 && id < PW_MODULE_COUNT) ctx->modules[id] = std::move(module);
}

PwModule* pw_module(PwContext* ctx, PwModuleId id) { return ctx->modules[id].get(); }

int pw_strnicmp(const char* a, const char* b, size_t n) { return strncasecmp(a, b, n); }

int pw_stricmp(const char* a, const char* b) { return strcasecmp(a, b); }

std::string pw_ltoa(long value, int radix) {
  // A radix outside 2..36 falls back to 10.
  if (radix < 2 || radix > 36) radix = 10;
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  const bool negative = value < 0;
  unsigned long magnitude =
      negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  std::string digits;
  // The do-while loop produces "0" for a zero value.
  do {
    digits.insert(digits.begin(), kDigits[magnitude % static_cast<unsigned>(radix)]);
    magnitude /= static_cast<unsigned>(radix);
  } while (magnitude);
  if (negative) digits.insert(digits.begin(), '-');
  return digits;
}

}  // namespace paxodor
