#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/merge_objects.h"

extern "C" {
#include <mupdf/fitz.h>
}

struct pdf_document;
struct pdf_obj;

namespace paxodor::engine {

// The images of one output, each written once: an image equal to one written before (the
// same size, kind and samples, and an equal soft mask) gets the object already written.
// Equal images are found by digest as the pages are written, and compared byte for byte:
// first by the image's own stored data (no decoding for the same picture placed again),
// then by the object the PDF writer made of it (a PNG and a TIFF of the same pixels). An
// image may also stand for another object, a form of ours: placing the image places the
// form.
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

  // Whether each object of the document (by number) is an image the store wrote: no other
  // object equals one of them.
  std::vector<bool> written() const;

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
  // What an image is made from: its size, kind and mask (`fields`) and its stored data.
  struct Source {
    std::vector<int64_t> fields;
    fz_buffer* data;  // kept
    int num;
  };
  // The images added last and their objects, kept: a cell that draws its picture four
  // times (a flip mode) or a picture drawn again at once is not looked up again.
  struct Recent {
    fz_image* image;
    int num;
  };

  bool sourceOf(fz_image* image, int maskNum, fz_buffer*& data);
  int canonical(int num);
  void noteRecent(fz_image* image, int num);

  fz_context* ctx_;
  pdf_document* doc_;
  std::unordered_multimap<uint64_t, Source> bySource_;  // by a digest of source and fields
  std::unordered_multimap<uint64_t, int> byObject_;     // objects by a digest of them
  std::unordered_map<fz_image*, pdf_obj*> standIns_;    // both kept
  std::vector<Recent> recent_;
  // Scratch space: an image's fields, objects as written.
  std::vector<int64_t> fields_;
  std::vector<char> scratch_;
  WrittenForm form_, other_;
};

}  // namespace paxodor::engine
