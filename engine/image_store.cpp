#include "engine/image_store.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>

#include "engine/merge_objects.h"

namespace paxodor::engine {
namespace {

thread_local ImageStore* current = nullptr;

// Images kept as the last added.
constexpr size_t kRecentImages = 8;

std::string_view bytesOf(fz_context* ctx, fz_buffer* buf) {
  unsigned char* data = nullptr;
  const size_t size = fz_buffer_storage(ctx, buf, &data);
  return {reinterpret_cast<const char*>(data), size};
}

// Which of the device colour spaces `cs` is (1 to 3), 0 for none, -1 for any other.
int deviceSpace(fz_context* ctx, fz_colorspace* cs) {
  if (!cs) return 0;
  if (cs == fz_device_gray(ctx)) return 1;
  if (cs == fz_device_rgb(ctx)) return 2;
  if (cs == fz_device_cmyk(ctx)) return 3;
  return -1;
}

// Names `cs` in `fields`: a device space by its number, a palette over one (a gradient's)
// by that and its colours, eight to a field. False for any other space: an image in it is
// known by the object written for it only.
bool addSpace(fz_context* ctx, std::vector<int64_t>& fields, fz_colorspace* cs) {
  if (!cs || cs->type != FZ_COLORSPACE_INDEXED) {
    fields.push_back(deviceSpace(ctx, cs));
    return fields.back() >= 0;
  }
  const int base = deviceSpace(ctx, cs->u.indexed.base);
  if (base <= 0) return false;
  const int high = cs->u.indexed.high;
  const size_t size = static_cast<size_t>(high + 1) * fz_colorspace_n(ctx, cs->u.indexed.base);
  fields.insert(fields.end(), {4 + base, high});
  for (size_t i = 0; i < size; i += 8) {
    int64_t packed = 0;
    std::memcpy(&packed, cs->u.indexed.lookup + i, std::min<size_t>(8, size - i));
    fields.push_back(packed);
  }
  return true;
}

// The parameters of stored data that the data's meaning depends on.
void addParams(std::vector<int64_t>& fields, const fz_compression_params& p) {
  fields.push_back(p.type);
  switch (p.type) {
    case FZ_IMAGE_JPEG:
      fields.push_back(p.u.jpeg.color_transform);
      break;
    case FZ_IMAGE_JPX:
      fields.push_back(p.u.jpx.smask_in_data);
      break;
    case FZ_IMAGE_FAX:
      fields.insert(fields.end(), {p.u.fax.columns, p.u.fax.rows, p.u.fax.k, p.u.fax.end_of_line,
                                   p.u.fax.encoded_byte_align, p.u.fax.end_of_block,
                                   p.u.fax.black_is_1, p.u.fax.damaged_rows_before_error});
      break;
    case FZ_IMAGE_FLATE:
      fields.insert(fields.end(),
                    {p.u.flate.columns, p.u.flate.colors, p.u.flate.predictor, p.u.flate.bpc});
      break;
    case FZ_IMAGE_LZW:
      fields.insert(fields.end(), {p.u.lzw.columns, p.u.lzw.colors, p.u.lzw.predictor, p.u.lzw.bpc,
                                   p.u.lzw.early_change});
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
  for (const Recent& r : recent_) fz_drop_image(ctx_, r.image);
  for (auto& [key, source] : bySource_) fz_drop_buffer(ctx_, source.data);
}

ImageStore* ImageStore::active(pdf_document* doc) {
  return current && current->doc_ == doc ? current : nullptr;
}

ImageStore::Activation::Activation(ImageStore& store) : previous_(current) { current = &store; }
ImageStore::Activation::~Activation() { current = previous_; }

std::vector<bool> ImageStore::written() const {
  std::vector<bool> out;
  try {
    for (const auto& [key, num] : byObject_) {
      if (out.size() <= static_cast<size_t>(num)) out.resize(static_cast<size_t>(num) + 1);
      out[num] = true;
    }
  } catch (const std::bad_alloc&) {
    out.clear();  // every object is compared
  }
  return out;
}

void ImageStore::standIn(fz_image* image, pdf_obj* obj) {
  bool added = false, failed = false;
  try {
    added = standIns_.emplace(image, obj).second;
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  if (failed) fz_throw(ctx_, FZ_ERROR_MEMORY, "out of memory");
  if (added) {
    fz_keep_image(ctx_, image);
    pdf_keep_obj(ctx_, obj);
  }
}

// What the image is made from, into `fields_` and `data`: false for an image that is not
// known that way (decoded in memory, a colour space of its own, data that need other
// data to be read). Throws std::bad_alloc only.
bool ImageStore::sourceOf(fz_image* image, int maskNum, fz_buffer*& data) {
  fz_context* ctx = ctx_;
  fz_compressed_buffer* stored = fz_compressed_image_buffer(ctx, image);
  if (!stored || !stored->buffer || stored->params.type == FZ_IMAGE_JBIG2) return false;
  fields_.assign({image->w, image->h, image->n, image->bpc, image->imagemask, image->interpolate,
                  image->use_colorkey, image->use_decode, image->invert_cmyk_jpeg,
                  image->orientation, maskNum});
  if (!addSpace(ctx, fields_, image->colorspace)) return false;
  const int values = std::min(2 * static_cast<int>(image->n), FZ_MAX_COLORS * 2);
  if (image->use_colorkey) fields_.insert(fields_.end(), image->colorkey, image->colorkey + values);
  if (image->use_decode) {
    for (int i = 0; i < values; ++i) {
      int32_t bits;
      std::memcpy(&bits, &image->decode[i], sizeof bits);
      fields_.push_back(bits);
    }
  }
  addParams(fields_, stored->params);
  data = stored->buffer;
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

  if (!writtenForm(ctx, doc_, num, scratch_, form_) || !form_.stream) return num;
  const uint64_t key = formDigest(form_);
  const auto [first, last] = byObject_.equal_range(key);
  for (auto it = first; it != last; ++it) {
    if (writtenForm(ctx, doc_, it->second, scratch_, other_) && other_ == form_) {
      pdf_delete_object(ctx, doc_, num);
      return it->second;
    }
  }
  bool failed = false;
  try {
    byObject_.emplace(key, num);
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  if (failed) fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
  return num;
}

pdf_obj* ImageStore::add(fz_image* image, AddImage write) {
  fz_context* ctx = ctx_;
  const auto standIn = standIns_.find(image);
  if (standIn != standIns_.end()) return pdf_keep_obj(ctx, standIn->second);
  for (const Recent& r : recent_)
    if (r.image == image) return pdf_new_indirect(ctx, doc_, r.num, 0);
  // The mask first: an image is the same as another only with the same mask.
  int maskNum = 0;
  if (image->mask) {
    pdf_obj* mask = add(image->mask, write);
    maskNum = pdf_to_num(ctx, mask);
    pdf_drop_obj(ctx, mask);
  }
  bool known = false, failed = false;
  fz_buffer* data = nullptr;
  uint64_t key = 0;
  try {
    if (scratch_.empty()) scratch_.resize(4096);
    known = sourceOf(image, maskNum, data);
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  if (failed) fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
  if (known) {
    const std::string_view bytes = bytesOf(ctx, data);
    key = bytesDigest(
        {reinterpret_cast<const char*>(fields_.data()), fields_.size() * sizeof fields_[0]}, bytes);
    const auto [first, last] = bySource_.equal_range(key);
    for (auto it = first; it != last; ++it) {
      if (it->second.fields == fields_ && bytesOf(ctx, it->second.data) == bytes) {
        noteRecent(image, it->second.num);
        return pdf_new_indirect(ctx, doc_, it->second.num, 0);
      }
    }
  }
  pdf_obj* ref = write(ctx, doc_, image);
  int num = 0;
  fz_try(ctx) num = canonical(pdf_to_num(ctx, ref));
  fz_always(ctx) pdf_drop_obj(ctx, ref);
  fz_catch(ctx) fz_rethrow(ctx);
  if (known) {
    try {
      bySource_.emplace(key, Source{fields_, data, num});
      fz_keep_buffer(ctx, data);
    } catch (const std::bad_alloc&) {
      // not known by its source then: found again by its object
    }
  }
  noteRecent(image, num);
  return pdf_new_indirect(ctx, doc_, num, 0);
}

void ImageStore::noteRecent(fz_image* image, int num) {
  bool noted = false;
  try {
    if (recent_.size() < kRecentImages) {
      recent_.push_back(Recent{image, num});
    } else {
      fz_drop_image(ctx_, recent_.front().image);
      recent_.erase(recent_.begin());
      recent_.push_back(Recent{image, num});  // within the room just made
    }
    noted = true;
  } catch (const std::bad_alloc&) {
  }
  if (noted) fz_keep_image(ctx_, image);
}

}  // namespace paxodor::engine
