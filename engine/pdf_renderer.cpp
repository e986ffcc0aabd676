#include "engine/pdf_renderer.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "engine/deflater.h"
#include "engine/font_subsetter.h"
#include "engine/image_store.h"
#include "engine/merge_objects.h"
#include "engine/package_limits.h"
#include "engine/shade_painter.h"
#include "engine/standard_security.h"
#include "engine/xps_page_sizes.h"

namespace paxodor::engine {

// Counts what MuPDF allocates so that a hostile package fails with an out-of-memory
// error instead of exhausting the machine. Each block carries its size in front.
struct PdfRenderer::Allocator {
  static constexpr size_t kHeader = 16;
  size_t cap = 0;
  size_t used = 0;

  static size_t& sizeOf(void* block) { return *reinterpret_cast<size_t*>(block); }

  static void* allocate(void* user, size_t n) {
    auto* a = static_cast<Allocator*>(user);
    if (n > a->cap - a->used) return nullptr;
    void* block = std::malloc(n + kHeader);
    if (!block) return nullptr;
    sizeOf(block) = n;
    a->used += n;
    return static_cast<char*>(block) + kHeader;
  }
  static void* reallocate(void* user, void* old, size_t n) {
    if (!old) return allocate(user, n);
    auto* a = static_cast<Allocator*>(user);
    void* block = static_cast<char*>(old) - kHeader;
    const size_t oldSize = sizeOf(block);
    if (n > oldSize && n - oldSize > a->cap - a->used) return nullptr;
    void* grown = std::realloc(block, n + kHeader);
    if (!grown) return nullptr;
    sizeOf(grown) = n;
    a->used = a->used - oldSize + n;
    return static_cast<char*>(grown) + kHeader;
  }
  static void release(void* user, void* p) {
    if (!p) return;
    auto* a = static_cast<Allocator*>(user);
    void* block = static_cast<char*>(p) - kHeader;
    a->used -= sizeOf(block);
    std::free(block);
  }
};

namespace {

constexpr float kSmallestPageSide = 1e-6f;  // points

void ignoreMessage(void*, const char*) {}

// Adds `page` (a reference) after the last page of a document made in memory, whose page
// tree is one list of pages. MuPDF's own insertion finds the last page by walking the
// tree from its first page on, for every page: minutes for a document of 100,000 pages.
void appendPage(fz_context* ctx, pdf_document* pdf, pdf_obj* page) {
  pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Root));
  pdf_obj* pages = pdf_dict_get(ctx, root, PDF_NAME(Pages));
  pdf_obj* kids = pdf_dict_get(ctx, pages, PDF_NAME(Kids));
  if (!pdf_is_indirect(ctx, pages) || !pdf_is_array(ctx, kids))
    fz_throw(ctx, FZ_ERROR_GENERIC, "the page tree is not a list of pages");
  pdf_dict_put(ctx, page, PDF_NAME(Parent), pages);
  pdf_array_push(ctx, kids, page);
  pdf_dict_put_int(ctx, pages, PDF_NAME(Count), pdf_array_len(ctx, kids));
}

// The trailer's /ID: the file's identifier twice.
pdf_obj* putFileId(fz_context* ctx, pdf_document* pdf, const std::array<uint8_t, 16>& fileId) {
  pdf_obj* id = pdf_dict_put_array(ctx, pdf_trailer(ctx, pdf), PDF_NAME(ID), 2);
  pdf_array_push_string(ctx, id, reinterpret_cast<const char*>(fileId.data()), fileId.size());
  pdf_array_push_string(ctx, id, reinterpret_cast<const char*>(fileId.data()), fileId.size());
  return id;
}

// Puts the /Encrypt dictionary and /ID into the trailer and gives the document the
// matching crypt object, authorised with the owner password, for the writer to use.
void setEncryption(fz_context* ctx, pdf_document* pdf, const Rc4Security& security, int keyBits,
                   int32_t permissions, const std::array<uint8_t, 16>& fileId,
                   const char* ownerPassword) {
  pdf_obj* trailer = pdf_trailer(ctx, pdf);
  pdf_obj* id = putFileId(ctx, pdf, fileId);
  pdf_obj* enc = pdf_dict_put_dict(ctx, trailer, PDF_NAME(Encrypt), 8);
  pdf_dict_put(ctx, enc, PDF_NAME(Filter), PDF_NAME(Standard));
  pdf_dict_put_int(ctx, enc, PDF_NAME(V), 2);
  pdf_dict_put_int(ctx, enc, PDF_NAME(R), 3);
  pdf_dict_put_int(ctx, enc, PDF_NAME(Length), keyBits);
  pdf_dict_put_string(ctx, enc, PDF_NAME(O), reinterpret_cast<const char*>(security.owner.data()),
                      security.owner.size());
  pdf_dict_put_string(ctx, enc, PDF_NAME(U), reinterpret_cast<const char*>(security.user.data()),
                      security.user.size());
  pdf_dict_put_int(ctx, enc, PDF_NAME(P), permissions);
  pdf_drop_crypt(ctx, pdf->crypt);
  pdf->crypt = nullptr;
  pdf->crypt = pdf_new_crypt(ctx, enc, id);
  // MuPDF turns the password into PDFDocEncoding as the entries were made; without its
  // owner access the writer would encrypt with a key that no password gives.
  if (!(pdf_authenticate_password(ctx, pdf, ownerPassword) & 4))
    fz_throw(ctx, FZ_ERROR_GENERIC, "cannot set up the encryption");
}

}  // namespace

std::unique_ptr<PdfRenderer> PdfRenderer::create(size_t memoryCap) {
  std::unique_ptr<PdfRenderer> r(new PdfRenderer);
  r->alloc_ = std::make_unique<Allocator>();
  r->alloc_->cap = memoryCap;
  const fz_alloc_context alloc = {r->alloc_.get(), &Allocator::allocate, &Allocator::reallocate,
                                  &Allocator::release};
  r->ctx_ = fz_new_context(&alloc, nullptr, FZ_STORE_DEFAULT);
  if (!r->ctx_) return nullptr;
  // Our caller prints one line per failure; MuPDF's own reports would be noise.
  fz_set_error_callback(r->ctx_, ignoreMessage, nullptr);
  fz_set_warning_callback(r->ctx_, noteWarning, r.get());
  int ok = 1;
  fz_try(r->ctx_) fz_register_document_handlers(r->ctx_);
  fz_catch(r->ctx_) ok = 0;
  if (!ok) return nullptr;
  return r;
}

// MuPDF reports a resource it cannot load (an image, a font, a part) as a warning of
// the form "cannot ..." and leaves it out of the page; for us that page is damaged.
void PdfRenderer::noteWarning(void* self, const char* message) {
  auto* r = static_cast<PdfRenderer*>(self);
  if (r->pageProblem_[0] == '\0' && std::strncmp(message, "cannot ", 7) == 0)
    fz_strlcpy(r->pageProblem_, message, sizeof r->pageProblem_);
}

PdfRenderer::~PdfRenderer() {
  if (ctx_) fz_drop_context(ctx_);
}

std::optional<std::string> PdfRenderer::render(const EngineArgs& args, const std::string& outPath) {
  for (const std::string& input : args.inputs) {
    // A folder, a device or a pipe would fail late or block the read.
    struct stat st {};
    if (::stat(input.c_str(), &st) != 0) return input + ": " + std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return input + ": not a regular file";
    if (auto err = checkPackageLimits(input)) return input + ": " + *err;
  }
  // Readers turn a typed password into PDFDocEncoding; the entries are made from the same
  // bytes, so that the password opens the file wherever it is typed.
  std::optional<std::string> ownerPassword, userPassword;
  if (args.encrypt) {
    ownerPassword =
        pdfDocPassword(args.ownerPassword.empty() ? args.userPassword : args.ownerPassword);
    userPassword = pdfDocPassword(args.userPassword);
    if (!ownerPassword || !userPassword)
      return "a password has a character that PDF passwords cannot hold";
  }
  fz_context* ctx = ctx_;
  pdf_document* pdf = nullptr;
  fz_stream* stm = nullptr;
  fz_document* doc = nullptr;
  fz_page* page = nullptr;
  fz_device* dev = nullptr;
  pdf_obj* resources = nullptr;
  fz_buffer* contents = nullptr;
  pdf_obj* pageObj = nullptr;
  fz_output* out = nullptr;
  const char* current = nullptr;
  const char* failure = nullptr;
  int pageNumber = 0;  // of the input being rendered, from 1; 0 outside the pages
  char pageFailure[300];
  fz_var(pdf);
  fz_var(stm);
  fz_var(doc);
  fz_var(page);
  fz_var(dev);
  fz_var(resources);
  fz_var(contents);
  fz_var(pageObj);
  fz_var(out);
  fz_var(current);
  fz_var(failure);
  fz_var(pageNumber);

  pdf_write_options opts = pdf_default_write_options;
  // Leave out what nothing refers to, number the objects anew and compress every stream.
  // The equal objects are merged before (images as they are written, the rest at the
  // end): the writer's own merging compares every object with every other.
  opts.do_garbage = 2;
  opts.do_compress = 1;
  opts.do_compress_images = 1;
  opts.do_compress_fonts = 1;
  // Every output gets an identifier of its own, which an encrypted one's key is made from.
  std::array<uint8_t, 16> fileId{};
  std::random_device rd;
  for (uint8_t& b : fileId) b = static_cast<uint8_t>(rd());
  opts.dont_regenerate_id = 1;
  // MuPDF's own RC4 choices tie 40-bit keys to revision 2; we set up revision 3 for both
  // key lengths ourselves and let the writer keep it.
  Rc4Security security;
  if (args.encrypt) {
    security = computeRc4Security(*ownerPassword, *userPassword, args.keyLength / 8,
                                  pdfPermissionValue(args.permissions), fileId);
    opts.do_encrypt = PDF_ENCRYPT_KEEP;
  }

  std::string message;
  FontSubsetter subsetter(ctx);
  ShadePainter painter(ctx);
  // Every image is written once, and tiled brushes are placed, through the store.
  std::optional<ImageStore> images;
  std::optional<ImageStore::Activation> imagesInForce;
  // One compressor for the streams the writer deflates.
  std::optional<Deflater> deflater;
  std::optional<Deflater::Activation> deflaterInForce;
  std::vector<std::pair<float, float>> exactSizes;
  fz_try(ctx) {
    pdf = pdf_create_document(ctx);
    images.emplace(ctx, pdf);
    imagesInForce.emplace(*images);
    bool made = true;
    try {
      deflater.emplace(Deflater::kStreamLevel);
    } catch (const std::bad_alloc&) {
      made = false;
    }
    if (!made) fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
    deflaterInForce.emplace(*deflater);
    for (const std::string& input : args.inputs) {
      current = input.c_str();
      stm = fz_open_file(ctx, current);
      doc = fz_open_document_with_stream(ctx, "application/vnd.ms-xpsdocument", stm);
      fz_drop_stream(ctx, stm);
      stm = nullptr;
      const int count = fz_count_pages(ctx, doc);
      exactSizes = xpsPageSizes(ctx, current);
      if (count <= 0) {
        failure = "the document has no pages";
        fz_throw(ctx, FZ_ERROR_GENERIC, "no pages");
      }
      for (int i = 0; i < count; ++i) {
        pageNumber = i + 1;
        page = fz_load_page(ctx, doc, i);
        fz_rect box = fz_bound_page(ctx, page);
        // MuPDF cuts the page size to whole XPS units; the package's own size holds,
        // the content stays anchored at the top left.
        if (exactSizes.size() == static_cast<size_t>(count)) {
          const auto [width, height] = exactSizes[static_cast<size_t>(i)];
          if (std::abs(width - (box.x1 - box.x0)) < 1 && std::abs(height - (box.y1 - box.y0)) < 1) {
            box.x1 = box.x0 + width;
            box.y1 = box.y0 + height;
          }
        }
        // An empty box, or a side below a millionth of a point (written as 0, a page other
        // readers refuse).
        if (box.x1 - box.x0 < kSmallestPageSide || box.y1 - box.y0 < kSmallestPageSide) {
          failure = "a page has no size";
          fz_throw(ctx, FZ_ERROR_GENERIC, "empty page");
        }
        dev = pdf_page_write(ctx, pdf, box, &resources, &contents);
        pageProblem_[0] = '\0';
        subsetter.runPage(pdf, page, dev, painter);
        if (pageProblem_[0]) {
          fz_strlcpy(pageFailure, pageProblem_, sizeof pageFailure);
          failure = pageFailure;
          fz_throw(ctx, FZ_ERROR_GENERIC, "damaged page");
        }
        fz_close_device(ctx, dev);
        fz_drop_device(ctx, dev);
        dev = nullptr;
        // The content is not turned: the page carries the rotation.
        pageObj = pdf_add_page(ctx, pdf, box, args.rotate, resources, contents);
        appendPage(ctx, pdf, pageObj);
        pdf_drop_obj(ctx, pageObj);
        pageObj = nullptr;
        pdf_drop_obj(ctx, resources);
        resources = nullptr;
        fz_drop_buffer(ctx, contents);
        contents = nullptr;
        fz_drop_page(ctx, page);
        page = nullptr;
      }
      pageNumber = 0;
      fz_drop_document(ctx, doc);
      doc = nullptr;
    }
    current = nullptr;
    subsetter.finish(pdf);
    mergeEqualObjects(ctx, pdf, images->written());
    if (args.encrypt) {
      setEncryption(ctx, pdf, security, args.keyLength, pdfPermissionValue(args.permissions),
                    fileId,
                    (args.ownerPassword.empty() ? args.userPassword : args.ownerPassword).c_str());
    } else {
      putFileId(ctx, pdf, fileId);
    }
    out = fz_new_output_with_path(ctx, outPath.c_str(), 0);
    pdf_write_document(ctx, pdf, out, &opts);
    fz_close_output(ctx, out);
  }
  fz_always(ctx) {
    fz_drop_output(ctx, out);
    fz_drop_page(ctx, page);
    fz_drop_device(ctx, dev);
    pdf_drop_obj(ctx, pageObj);
    pdf_drop_obj(ctx, resources);
    fz_drop_buffer(ctx, contents);
    fz_drop_document(ctx, doc);
    fz_drop_stream(ctx, stm);
    imagesInForce.reset();
    images.reset();
    deflaterInForce.reset();
    deflater.reset();
    pdf_drop_document(ctx, pdf);
  }
  fz_catch(ctx) {
    message = failure ? failure : fz_caught_message(ctx);
    if (pageNumber) message = "page " + std::to_string(pageNumber) + ": " + message;
    if (current) message = std::string(current) + ": " + message;
  }
  std::fill(security.key.begin(), security.key.end(), 0);
  if (!message.empty()) return message;
  return std::nullopt;
}

std::optional<std::string> PdfRenderer::rotatePages(const std::string& path, int rotate) {
  fz_context* ctx = ctx_;
  pdf_document* doc = nullptr;
  fz_var(doc);
  std::string message;
  fz_try(ctx) {
    doc = pdf_open_document(ctx, path.c_str());
    const int count = pdf_count_pages(ctx, doc);
    // With the tree loaded, finding a page no longer walks the tree up to it.
    pdf_load_page_tree(ctx, doc);
    fz_try(ctx) {
      for (int i = 0; i < count; ++i)
        pdf_dict_put_int(ctx, pdf_lookup_page_obj(ctx, doc, i), PDF_NAME(Rotate), rotate);
    }
    fz_always(ctx) pdf_drop_page_tree(ctx, doc);
    fz_catch(ctx) fz_rethrow(ctx);
    pdf_write_options opts = pdf_default_write_options;
    opts.do_incremental = 1;
    pdf_save_document(ctx, doc, path.c_str(), &opts);
  }
  fz_always(ctx) pdf_drop_document(ctx, doc);
  fz_catch(ctx) message = std::string("cannot rotate the pages: ") + fz_caught_message(ctx);
  if (!message.empty()) return message;
  return std::nullopt;
}

}  // namespace paxodor::engine
