#include "engine/image_store.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <cstdint>
#include <new>

namespace paxodor::engine {
namespace {

thread_local ImageStore* current = nullptr;

void hashInt(fz_sha256& sha, int64_t value) {
  fz_sha256_update(&sha, reinterpret_cast<const unsigned char*>(&value), sizeof value);
}

// Which of the device colour spaces `cs` is (1 to 3), 0 for none, -1 for any other: an
// image in another space is known by the object written for it only.
int deviceSpace(fz_context* ctx, fz_colorspace* cs) {
  if (!cs) return 0;
  if (cs == fz_device_gray(ctx)) return 1;
  if (cs == fz_device_rgb(ctx)) return 2;
  if (cs == fz_device_cmyk(ctx)) return 3;
  return -1;
}

// The parameters of stored data that the data's meaning depends on.
void hashParams(fz_sha256& sha, const fz_compression_params& p) {
  hashInt(sha, p.type);
  switch (p.type) {
    case FZ_IMAGE_JPEG:
      hashInt(sha, p.u.jpeg.color_transform);
      break;
    case FZ_IMAGE_JPX:
      hashInt(sha, p.u.jpx.smask_in_data);
      break;
    case FZ_IMAGE_FAX:
      for (int v : {p.u.fax.columns, p.u.fax.rows, p.u.fax.k, p.u.fax.end_of_line,
                    p.u.fax.encoded_byte_align, p.u.fax.end_of_block, p.u.fax.black_is_1,
                    p.u.fax.damaged_rows_before_error})
        hashInt(sha, v);
      break;
    case FZ_IMAGE_FLATE:
      for (int v : {p.u.flate.columns, p.u.flate.colors, p.u.flate.predictor, p.u.flate.bpc})
        hashInt(sha, v);
      break;
    case FZ_IMAGE_LZW:
      for (int v :
           {p.u.lzw.columns, p.u.lzw.colors, p.u.lzw.predictor, p.u.lzw.bpc, p.u.lzw.early_change})
        hashInt(sha, v);
      break;
    default:  // the data say it all
      break;
  }
}

}  // namespace

ImageStore::~ImageStore() {
  for (auto& [image, obj] : standIns_) {
    fz_drop_image(ctx_, image);
    pdf_drop_obj(ctx_, obj);
  }
}

ImageStore* ImageStore::active(pdf_document* doc) {
  return current && current->doc_ == doc ? current : nullptr;
}

ImageStore::Activation::Activation(ImageStore& store) : previous_(current) { current = &store; }
ImageStore::Activation::~Activation() { current = previous_; }

void ImageStore::remember(std::unordered_map<Digest, int, DigestHash>& table, const Digest& d,
                          int num) {
  try {
    table.emplace(d, num);
    return;
  } catch (const std::bad_alloc&) {
  }
  fz_throw(ctx_, FZ_ERROR_MEMORY, "out of memory");
}

void ImageStore::standIn(fz_image* image, pdf_obj* obj) {
  try {
    if (standIns_.emplace(image, obj).second) {
      fz_keep_image(ctx_, image);
      pdf_keep_obj(ctx_, obj);
    }
    return;
  } catch (const std::bad_alloc&) {
  }
  fz_throw(ctx_, FZ_ERROR_MEMORY, "out of memory");
}

// The digest of what the image is made from: its size, kind and stored data, and its
// mask's. False for an image that is not known that way (decoded in memory, a colour
// space of its own, data that need other data to be read).
bool ImageStore::sourceDigest(fz_image* image, Digest& out) {
  fz_context* ctx = ctx_;
  fz_compressed_buffer* data = fz_compressed_image_buffer(ctx, image);
  const int space = deviceSpace(ctx, image->colorspace);
  if (!data || !data->buffer || space < 0 || data->params.type == FZ_IMAGE_JBIG2) return false;
  Digest mask{};
  if (image->mask && !sourceDigest(image->mask, mask)) return false;
  fz_sha256 sha;
  fz_sha256_init(&sha);
  for (int64_t v :
       {int64_t{image->w}, int64_t{image->h}, int64_t{image->n}, int64_t{image->bpc},
        int64_t{image->imagemask}, int64_t{image->interpolate}, int64_t{image->use_colorkey},
        int64_t{image->use_decode}, int64_t{image->invert_cmyk_jpeg}, int64_t{image->orientation},
        int64_t{space}, int64_t{image->mask != nullptr}})
    hashInt(sha, v);
  if (image->use_colorkey)
    for (int i = 0; i < 2 * image->n && i < FZ_MAX_COLORS * 2; ++i)
      hashInt(sha, image->colorkey[i]);
  if (image->use_decode)
    for (int i = 0; i < 2 * image->n && i < FZ_MAX_COLORS * 2; ++i)
      fz_sha256_update(&sha, reinterpret_cast<const unsigned char*>(&image->decode[i]),
                       sizeof(float));
  fz_sha256_update(&sha, mask.data(), mask.size());
  hashParams(sha, data->params);
  unsigned char* bytes = nullptr;
  const size_t size = fz_buffer_storage(ctx, data->buffer, &bytes);
  hashInt(sha, static_cast<int64_t>(size));
  fz_sha256_update(&sha, bytes, size);
  fz_sha256_final(&sha, out.data());
  return true;
}

// The object that stands for the new image object `num`: its soft mask and mask first
// become the objects already written for equal ones, then the image itself does; a copy
// is deleted.
int ImageStore::canonical(int num) {
  fz_context* ctx = ctx_;
  fz_var(num);
  pdf_obj* obj = pdf_load_object(ctx, doc_, num);
  fz_try(ctx) {
    for (pdf_obj* key : {PDF_NAME(SMask), PDF_NAME(Mask)}) {
      pdf_obj* mask = pdf_dict_get(ctx, obj, key);
      if (!pdf_is_indirect(ctx, mask) || !pdf_is_stream(ctx, mask)) continue;
      const int maskNum = pdf_to_num(ctx, mask);
      if (maskNum == num) continue;
      const int kept = canonical(maskNum);
      if (kept != maskNum) pdf_dict_put_drop(ctx, obj, key, pdf_new_indirect(ctx, doc_, kept, 0));
    }
  }
  fz_always(ctx) pdf_drop_obj(ctx, obj);
  fz_catch(ctx) fz_rethrow(ctx);
  Digest d;
  if (!objectDigest(ctx, doc_, num, scratch_, d)) return num;
  const auto found = byObject_.find(d);
  if (found != byObject_.end()) {
    if (found->second != num) pdf_delete_object(ctx, doc_, num);
    return found->second;
  }
  remember(byObject_, d, num);
  return num;
}

pdf_obj* ImageStore::add(fz_image* image, AddImage write) {
  fz_context* ctx = ctx_;
  const auto standIn = standIns_.find(image);
  if (standIn != standIns_.end()) return pdf_keep_obj(ctx, standIn->second);
  if (scratch_.empty()) {
    bool grown = false;
    try {
      scratch_.resize(4096);
      grown = true;
    } catch (const std::bad_alloc&) {
    }
    if (!grown) fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
  }
  Digest source;
  const bool known = sourceDigest(image, source);
  if (known) {
    const auto found = bySource_.find(source);
    if (found != bySource_.end()) return pdf_new_indirect(ctx, doc_, found->second, 0);
  }
  pdf_obj* ref = write(ctx, doc_, image);
  int num = 0;
  fz_try(ctx) num = canonical(pdf_to_num(ctx, ref));
  fz_always(ctx) pdf_drop_obj(ctx, ref);
  fz_catch(ctx) fz_rethrow(ctx);
  if (known) remember(bySource_, source, num);
  return pdf_new_indirect(ctx, doc_, num, 0);
}

}  // namespace paxodor::engine
