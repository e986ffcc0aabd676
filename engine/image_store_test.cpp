#include "engine/image_store.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace paxodor::engine {
namespace {

int writes = 0;  // calls of MuPDF's image writer

pdf_obj* countedWrite(fz_context* ctx, pdf_document* doc, fz_image* image) {
  ++writes;
  return pdf_add_image(ctx, doc, image);
}

class ImageStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    ASSERT_NE(ctx_, nullptr);
    doc_ = pdf_create_document(ctx_);
    store_ = new ImageStore(ctx_, doc_);
    writes = 0;
  }
  void TearDown() override {
    for (fz_image* image : images_) fz_drop_image(ctx_, image);
    delete store_;
    pdf_drop_document(ctx_, doc_);
    fz_drop_context(ctx_);
  }

  // A picture whose samples depend on `seed`, with an alpha channel of two levels when
  // `alpha` (the samples, premultiplied, never exceed it).
  fz_pixmap* pixmap(int seed, bool alpha) {
    fz_pixmap* pix = fz_new_pixmap(ctx_, fz_device_rgb(ctx_), 8, 6, nullptr, alpha);
    unsigned char* s = fz_pixmap_samples(ctx_, pix);
    for (int i = 0; i < 8 * 6 * fz_pixmap_components(ctx_, pix); ++i)
      s[i] = static_cast<unsigned char>(alpha && i % 4 == 3 ? 128 + (i / 4 % 2) * 127
                                                            : (i * 7 + seed) % 128);
    return pix;
  }
  // The picture as an image of its own PNG data, or of its samples in memory.
  fz_image* image(int seed, bool alpha, bool png) {
    fz_pixmap* pix = pixmap(seed, alpha);
    fz_image* img = nullptr;
    if (png) {
      fz_buffer* data = fz_new_buffer_from_pixmap_as_png(ctx_, pix, fz_default_color_params);
      img = fz_new_image_from_buffer(ctx_, data);
      fz_drop_buffer(ctx_, data);
    } else {
      img = fz_new_image_from_pixmap(ctx_, pix, nullptr);
    }
    fz_drop_pixmap(ctx_, pix);
    images_.push_back(img);
    return img;
  }
  // A 4 x 2 image of the positions 0 to 4 in a palette of five RGB colours, the last of
  // which is `last`, from deflated data.
  fz_image* paletted(unsigned char last) {
    unsigned char colours[15] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, last, last, last};
    fz_colorspace* palette = fz_new_indexed_colorspace(
        ctx_, fz_device_rgb(ctx_), 4, static_cast<unsigned char*>(fz_malloc(ctx_, 15)));
    std::memcpy(palette->u.indexed.lookup, colours, sizeof colours);
    const unsigned char positions[8] = {0, 1, 2, 3, 4, 3, 2, 1};
    unsigned char deflated[64];
    uLongf size = sizeof deflated;
    compress(deflated, &size, positions, sizeof positions);
    fz_compressed_buffer* cbuf = fz_malloc_struct(ctx_, fz_compressed_buffer);
    cbuf->buffer = fz_new_buffer_from_copied_data(ctx_, deflated, size);
    cbuf->params.type = FZ_IMAGE_FLATE;
    cbuf->params.u.flate.columns = 4;
    cbuf->params.u.flate.colors = 1;
    cbuf->params.u.flate.predictor = 1;
    cbuf->params.u.flate.bpc = 8;
    fz_image* img = fz_new_image_from_compressed_buffer(ctx_, 4, 2, 8, palette, 72, 72, 0, 0,
                                                        nullptr, nullptr, cbuf, nullptr);
    fz_drop_colorspace(ctx_, palette);
    images_.push_back(img);
    return img;
  }
  int add(fz_image* img) {
    pdf_obj* ref = store_->add(img, countedWrite);
    const int num = pdf_to_num(ctx_, ref);
    pdf_drop_obj(ctx_, ref);
    return num;
  }
  // The image objects of the document (copies that were deleted are free entries).
  int imageObjects() {
    int n = 0;
    for (int num = 1; num < pdf_xref_len(ctx_, doc_); ++num) {
      const pdf_xref_entry* entry = pdf_get_xref_entry(ctx_, doc_, num);
      if (entry && entry->type == 'n' && entry->obj)
        n += pdf_name_eq(ctx_, pdf_dict_get(ctx_, entry->obj, PDF_NAME(Subtype)), PDF_NAME(Image));
    }
    return n;
  }

  fz_context* ctx_ = nullptr;
  pdf_document* doc_ = nullptr;
  ImageStore* store_ = nullptr;
  std::vector<fz_image*> images_;
};

// The same picture read again (a new image of the same data) is not written again; the
// same pixels from other data are written, found equal and the copy deleted; other
// pixels are an image of their own.
TEST_F(ImageStoreTest, EqualPicturesGetOneObject) {
  const int first = add(image(1, false, true));
  EXPECT_EQ(add(image(1, false, true)), first);
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(add(image(1, false, false)), first);
  EXPECT_EQ(writes, 2);
  EXPECT_NE(add(image(2, false, true)), first);
  EXPECT_EQ(imageObjects(), 2);
}

// A picture with an alpha channel is written with a soft mask: the same picture from
// other data gets the same image and the same mask, not an image pointing at a copy of
// the mask.
TEST_F(ImageStoreTest, SoftMasksAreWrittenOnce) {
  const int png = add(image(3, true, true));
  EXPECT_EQ(add(image(3, true, false)), png);
  EXPECT_EQ(add(image(3, true, true)), png);
  pdf_obj* obj = pdf_load_object(ctx_, doc_, png);
  EXPECT_TRUE(pdf_is_stream(ctx_, pdf_dict_get(ctx_, obj, PDF_NAME(SMask))));
  pdf_drop_obj(ctx_, obj);
  EXPECT_EQ(imageObjects(), 2);  // the picture and its mask
}

// Images of positions in a palette (painted gradients) are known by their data and their
// palette's colours, to the last: equal palettes of their own are one image, written
// once; another last colour is another image.
TEST_F(ImageStoreTest, PalettedImagesAreKnownByTheirColours) {
  const int first = add(paletted(255));
  EXPECT_EQ(add(paletted(255)), first);
  EXPECT_EQ(writes, 1);
  EXPECT_NE(add(paletted(254)), first);
  EXPECT_EQ(imageObjects(), 2);
}

// An image that stands for a form gives the form and writes nothing.
TEST_F(ImageStoreTest, StandInGivesItsObject) {
  fz_image* standIn = image(4, false, false);
  pdf_obj* form = pdf_add_new_dict(ctx_, doc_, 1);
  store_->standIn(standIn, form);
  EXPECT_EQ(add(standIn), pdf_to_num(ctx_, form));
  EXPECT_EQ(writes, 0);
  pdf_drop_obj(ctx_, form);
}

// The store is found only for its own document, while it is in force.
TEST_F(ImageStoreTest, ActiveOnlyForItsDocumentWhileInForce) {
  EXPECT_EQ(ImageStore::active(doc_), nullptr);
  {
    ImageStore::Activation inForce(*store_);
    EXPECT_EQ(ImageStore::active(doc_), store_);
    pdf_document* other = pdf_create_document(ctx_);
    EXPECT_EQ(ImageStore::active(other), nullptr);
    pdf_drop_document(ctx_, other);
  }
  EXPECT_EQ(ImageStore::active(doc_), nullptr);
}

}  // namespace
}  // namespace paxodor::engine
