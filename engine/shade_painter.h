#pragma once

#include <cstddef>
#include <span>

extern "C" {
#include <mupdf/fitz.h>
}

struct z_stream_s;

namespace paxodor::engine {

// A gradient as the page draws it.
struct PlacedShade {
  fz_shade* shade;
  fz_matrix ctm;
};

// Paints gradients (smooth shadings, which MuPDF's PDF device drops) into images: deflated
// with PNG row predictors, so that a gradient costs little more than its first row. Linear
// and radial gradients of one colour function are painted as positions in it, an image of
// one byte a pixel with the function as its palette. One painter serves all the
// gradients of a page: its deflate state is reset for each image and its buffers grow to
// the largest, instead of a fresh state (a quarter of a megabyte, cleared) and fresh
// buffers for each image, whose allocation and return to the system cost more than the
// painting.
class ShadePainter {
 public:
  explicit ShadePainter(fz_context* ctx) : ctx_(ctx) {}
  ~ShadePainter();
  ShadePainter(const ShadePainter&) = delete;
  ShadePainter& operator=(const ShadePainter&) = delete;

  // An image of `shades` painted together over `area` of the page (not empty), with a
  // soft mask where they leave it uncovered; `placement` takes its unit square onto the
  // page. `workLeft` is what the page may still spend on painting gradients: the image is
  // made coarser until it fits, and what it costs is taken from it. Gradients that change
  // along one direction only (linear ones with the same axis) are painted as a single
  // row of pixels along it, the placement stretching the row across. May throw MuPDF
  // exceptions.
  fz_image* paint(std::span<const PlacedShade> shades, fz_rect area, fz_color_params cp,
                  double& workLeft, fz_matrix& placement);

 private:
  enum Buffer { kPainted, kColours, kCover, kFiltered, kDeflated, kBuffers };

  unsigned char* space(Buffer b, size_t size);
  bool sharedFunction(std::span<const PlacedShade> shades) const;
  fz_colorspace* paletteOf(const fz_shade& shade, fz_color_params cp);
  z_stream_s* deflater();
  fz_image* predictedImage(int w, int h, int n, const unsigned char* plane, fz_colorspace* cs,
                           fz_image* mask);

  fz_context* ctx_;
  unsigned char* buffers_[kBuffers] = {};
  size_t capacity_[kBuffers] = {};
  z_stream_s* z_ = nullptr;
};

}  // namespace paxodor::engine
