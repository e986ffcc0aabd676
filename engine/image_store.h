#ifndef PAXODOR_ENGINE_IMAGE_STORE_H
#define PAXODOR_ENGINE_IMAGE_STORE_H

#include <unordered_map>
#include <vector>

#include "engine/merge_objects.h"

struct fz_image;
struct pdf_obj;

namespace paxodor::engine {

// The images of one output, each written once: an image equal to one written before (the
// same size, kind and samples, and an equal soft mask) gets the object already written.
// Equal images are found by digest as the pages are written: first over the image's own
// stored data (no decoding for the same picture placed again), then over the object the
// PDF writer made of it (a PNG and a TIFF of the same pixels). An image may also stand for
// another object, a form of ours: placing the image places the form.
//
// The engine module sends MuPDF's own image writing here (see mupdf_wraps.cpp) while an
// `Activation` is in force. Every method may throw MuPDF exceptions.
class ImageStore {
 public:
  using AddImage = pdf_obj* (*)(fz_context*, pdf_document*, fz_image*);

  ImageStore(fz_context* ctx, pdf_document* doc) : ctx_(ctx), doc_(doc) {}
  ~ImageStore();
  ImageStore(const ImageStore&) = delete;
  ImageStore& operator=(const ImageStore&) = delete;

  // The object for `image` (a new reference): the stand-in's form, the object of an equal
  // image written before, or a new object that `write` (MuPDF's image writer) makes.
  pdf_obj* add(fz_image* image, AddImage write);

  // Makes `image` stand for the object `obj` (which it keeps): adding it gives `obj`.
  void standIn(fz_image* image, pdf_obj* obj);

  // The store in force for `doc` on this thread, or null.
  static ImageStore* active(pdf_document* doc);

  // Puts a store in force on this thread while it lives.
  class Activation {
   public:
    explicit Activation(ImageStore& store);
    ~Activation();
    Activation(const Activation&) = delete;
    Activation& operator=(const Activation&) = delete;

   private:
    ImageStore* previous_;
  };

 private:
  int canonical(int num);
  bool sourceDigest(fz_image* image, Digest& out);
  void remember(std::unordered_map<Digest, int, DigestHash>& table, const Digest& d, int num);

  fz_context* ctx_;
  pdf_document* doc_;
  std::unordered_map<Digest, int, DigestHash> bySource_;  // stored data -> object
  std::unordered_map<Digest, int, DigestHash> byObject_;  // written object -> object
  std::unordered_map<fz_image*, pdf_obj*> standIns_;      // both kept
  std::vector<char> scratch_;
};

}  // namespace paxodor::engine

#endif
