#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>

extern "C" {
#include <mupdf/fitz.h>
}

#include "engine/deflater.h"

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
// gradients of a run: its buffers grow to the largest over a page, and one deflater (see
// deflater.h) serves all its images, instead of fresh buffers and a fresh deflate state for
// each image, whose allocation and return to the system cost more than the painting. An
// image of positions painted before from the same gradients at the same place (a
// background or header that every page repeats) is given again instead of painted anew.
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

  // Frees the page's buffers (the images painted are still remembered).
  void endPage();

 private:
  enum Buffer { kPainted, kColours, kCover, kFiltered, kDeflated, kBuffers };

  // The pixels of an image: how many, and the map from the page onto them.
  struct Grid {
    int w = 0, h = 0;
    fz_matrix pixels = fz_identity;
  };
  // An image of positions painted before, from what `key` holds (see paintedKey).
  struct Painted {
    std::string key;
    fz_image* image;       // kept
    fz_colorspace* space;  // the gradients', kept: the key holds its address
  };
  // The room for the keys of the images remembered: a few thousand images.
  static constexpr size_t kMaxRememberedBytes = 16 << 20;

  unsigned char* space(Buffer b, size_t size);
  bool sharedFunction(std::span<const PlacedShade> shades) const;
  fz_colorspace* paletteOf(const fz_shade& shade, fz_color_params cp);
  fz_image* positionImage(std::span<const PlacedShade> shades, const Grid& grid,
                          fz_color_params cp);
  fz_image* colourImage(std::span<const PlacedShade> shades, const Grid& grid, fz_color_params cp);
  bool paintedKey(std::span<const PlacedShade> shades, const Grid& grid, fz_color_params cp);
  fz_image* paintedBefore();
  void remember(std::span<const PlacedShade> shades, fz_image* image);
  Deflater& deflater();
  fz_image* predictedImage(int w, int h, int n, const unsigned char* plane, fz_colorspace* cs,
                           fz_image* mask);

  fz_context* ctx_;
  unsigned char* buffers_[kBuffers] = {};
  size_t capacity_[kBuffers] = {};
  std::unique_ptr<Deflater> deflater_;
  std::string key_;                                     // scratch
  std::unordered_multimap<uint64_t, Painted> painted_;  // by a digest of the key
  size_t rememberedBytes_ = 0;
};

}  // namespace paxodor::engine
