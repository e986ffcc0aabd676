#include "engine/shade_painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <utility>

#include "engine/merge_objects.h"

namespace paxodor::engine {
namespace {

// Gradients become images at this resolution, with at most kMaxShadeSide pixels a side.
constexpr float kShadePixelsPerPoint = 0.5f;
constexpr float kMaxShadeSide = 2048.0f;
// A radial gradient is cut into up to 4,096 triangles, each of which costs about as much
// as this many pixels and one more for each row of the image it may cross.
constexpr double kTrianglePixels = 64;
// The position of a pixel in a radial gradient (a circle through it found) costs about as
// much as painting this many pixels.
constexpr double kRadialPixel = 4;
// Parallel enough to paint along one row: off by half a pixel at most across the largest
// image.
constexpr float kSameDirection = 0.5f / kMaxShadeSide;
// What the images are deflated with: the rows differenced along them (see predictedImage)
// deflate smaller at the fastest level than they did through zlib's level 3.
constexpr int kImageLevel = 1;

// Where the pixels of an image of gradients lie on the page: axes (unit vectors) along
// its rows and its columns, where they start and how far they reach, in points.
struct Frame {
  fz_point across, down;
  float left, top;  // of the image, measured along `across` and `down`
  float width, height;
};

// The unit vector along which a linear gradient's colour changes on the page; nothing
// for any other gradient, or when its axis or transform is degenerate.
std::optional<fz_point> changeDirection(const PlacedShade& p) {
  const fz_shade* s = p.shade;
  if (s->type != FZ_LINEAR) return std::nullopt;
  const auto& c = s->u.l_or_r.coords;
  const float ax = c[1][0] - c[0][0], ay = c[1][1] - c[0][1];
  // The gradient of the position along the axis, through the inverse of the transform
  // (its determinant left out: only the direction counts).
  const fz_matrix m = fz_concat(s->matrix, p.ctm);
  const float gx = m.d * ax - m.b * ay, gy = m.a * ay - m.c * ax;
  const float length = std::hypot(gx, gy);
  if (!(length > 0 && std::isfinite(length) && m.a * m.d - m.b * m.c != 0)) return std::nullopt;
  return fz_point{gx / length, gy / length};
}

// The direction along which all of `shades` change, when they share one.
std::optional<fz_point> sharedDirection(std::span<const PlacedShade> shades) {
  std::optional<fz_point> shared;
  for (const PlacedShade& p : shades) {
    const std::optional<fz_point> d = changeDirection(p);
    if (!d) return std::nullopt;
    if (!shared)
      shared = d;
    else if (std::fabs(shared->x * d->y - shared->y * d->x) > kSameDirection)
      return std::nullopt;
  }
  return shared;
}

// The frame of an image over `area`: upright, or turned to run along `direction`.
Frame frameOver(fz_rect area, std::optional<fz_point> direction) {
  Frame f{{1, 0}, {0, 1}, area.x0, area.y0, area.x1 - area.x0, area.y1 - area.y0};
  if (!direction) return f;
  f.across = *direction;
  f.down = {-direction->y, direction->x};
  float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
  for (const float x : {area.x0, area.x1}) {
    for (const float y : {area.y0, area.y1}) {
      const float along[2] = {x * f.across.x + y * f.across.y, x * f.down.x + y * f.down.y};
      for (int i = 0; i < 2; ++i) {
        lo[i] = std::min(lo[i], along[i]);
        hi[i] = std::max(hi[i], along[i]);
      }
    }
  }
  f.left = lo[0];
  f.top = lo[1];
  f.width = hi[0] - lo[0];
  f.height = hi[1] - lo[1];
  return f;
}

// The map from the page onto the w x h pixels of an image in frame `f`.
fz_matrix toPixels(const Frame& f, int w, int h) {
  const float sx = static_cast<float>(w) / f.width, sy = static_cast<float>(h) / f.height;
  return fz_make_matrix(f.across.x * sx, f.down.x * sy, f.across.y * sx, f.down.y * sy,
                        -f.left * sx, -f.top * sy);
}

// What painting `shades` into an image of w x h pixels costs, in pixels painted. Each
// gradient is painted over the whole image. MuPDF first cuts a radial one into triangles
// (`byMuPdf`); painted as positions, each of its pixels costs as much as kRadialPixel.
double shadeWork(std::span<const PlacedShade> shades, fz_matrix pixels, int w, int h,
                 bool byMuPdf) {
  double work = 0;
  for (const PlacedShade& p : shades) {
    const fz_shade* shade = p.shade;
    const bool radial = shade->type == FZ_RADIAL;
    work += static_cast<double>(w) * h * (radial && !byMuPdf ? kRadialPixel : 1);
    if (!radial || !byMuPdf) continue;
    // The triangles MuPDF cuts a radial gradient into: four for each of 3 to 1,024
    // segments of a half circle, by the larger radius in pixels, and as many again for
    // each end that is extended.
    const auto& c = shade->u.l_or_r.coords;
    const fz_matrix m = fz_concat(fz_concat(shade->matrix, p.ctm), pixels);
    const float radius = std::max(std::fabs(c[0][2]), std::fabs(c[1][2])) * fz_matrix_expansion(m);
    const float segments = radius < 1e6f ? std::clamp(4 * std::sqrt(radius), 3.0f, 1024.0f) : 1024;
    const int ends = 1 + (shade->u.l_or_r.extend[0] != 0) + (shade->u.l_or_r.extend[1] != 0);
    work += (kTrianglePixels + h) * 4 * segments * ends;
  }
  return work;
}

// Paints the positions in its colour function of a linear or radial gradient, whose space
// `toPixels` maps onto w x h pixels: for each pixel it reaches, the position of the colour
// of its centre, 0 to 255, into `positions` and full coverage into `cover`, over what is
// there. These are the colours and the reach of a PDF shading of type 2 or 3 (the larger
// of two circles through a point counts), as MuPDF paints them, without first cutting
// them into triangles. Returns how many pixels it covered that were not covered before.
size_t paintPositions(const fz_shade& shade, fz_matrix toPixels, unsigned char* positions,
                      unsigned char* cover, int w, int h) {
  const fz_matrix& m = toPixels;
  const double det = static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c;
  if (!(std::fabs(det) > 1e-12 && std::isfinite(det))) return 0;  // reaches no pixel
  // From pixels back to the gradient's space.
  const double ia = m.d / det, ib = -m.b / det, ic = -m.c / det, id = m.a / det;
  const double ie = -(m.e * ia + m.f * ic), jf = -(m.e * ib + m.f * id);
  const auto& c = shade.u.l_or_r.coords;
  const bool before = shade.u.l_or_r.extend[0], after = shade.u.l_or_r.extend[1];
  const double x0 = c[0][0], y0 = c[0][1], r0 = c[0][2];
  const double dx = c[1][0] - x0, dy = c[1][1] - y0, dr = c[1][2] - r0;
  const bool radial = shade.type == FZ_RADIAL;
  // A point at s along the gradient: on the circle of centre c0 + s d and radius r0 + s dr
  // (radial), or on the line across the axis through c0 + s d (linear). Both give
  // a s^2 - 2 b s + k = 0 for a radial one, s = b / a for a linear one.
  const double a = dx * dx + dy * dy - (radial ? dr * dr : 0);
  const bool flat = std::fabs(a) <= 1e-9 * (dx * dx + dy * dy + dr * dr);
  if (!radial && flat) return 0;  // no axis
  // Whether a point at s is painted: within the gradient or an end it extends (never for
  // a NaN), and, for a radial one, on a circle of no negative radius.
  const double lo = before ? -INFINITY : 0, hi = after ? INFINITY : 1;
  const auto within = [&](double s) { return s >= lo && s <= hi; };
  const auto onCircle = [&](double s) { return within(s) && r0 + s * dr >= 0; };
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  // Along a row the point moves by (ia, ib): b by `step`, k by `rise`, which grows by
  // twice `bend` at each pixel.
  const double step = ia * dx + ib * dy, bend = ia * ia + ib * ib;
  const double inverse = flat ? 0 : 1 / a;
  size_t added = 0;
  // Paints the pixels with the position `at(b, k)` gives them, none where it is NaN.
  const auto paint = [&](auto at) {
    for (int y = 0; y < h; ++y) {
      unsigned char* out = positions + static_cast<size_t>(y) * w;
      unsigned char* covered = cover + static_cast<size_t>(y) * w;
      const double px = 0.5 * ia + (y + 0.5) * ic + ie - x0,
                   py = 0.5 * ib + (y + 0.5) * id + jf - y0;
      double b = px * dx + py * dy + (radial ? r0 * dr : 0), k = px * px + py * py - r0 * r0;
      double rise = 2 * (px * ia + py * ib) + bend;
      for (int x = 0; x < w; ++x, b += step, k += rise, rise += 2 * bend) {
        const double s = at(b, k);
        if (std::isnan(s)) continue;
        out[x] = static_cast<unsigned char>(std::clamp(s, 0.0, 1.0) * 255 + 0.5);
        added += covered[x] == 0;
        covered[x] = 255;
      }
    }
  };
  if (!radial) {
    paint([&](double b, double) { return within(b * inverse) ? b * inverse : kNone; });
  } else if (flat) {
    paint([&](double b, double k) {
      const double s = b != 0 ? k / (2 * b) : kNone;
      return onCircle(s) ? s : kNone;
    });
  } else {
    const double sign = a > 0 ? 1 : -1;
    paint([&](double b, double k) {
      const double disc = b * b - a * k;
      if (!(disc >= 0)) return kNone;
      const double root = sign * std::sqrt(disc);
      if (const double s = (b + root) * inverse; onCircle(s)) return s;  // the larger
      const double s = (b - root) * inverse;
      return onCircle(s) ? s : kNone;
    });
  }
  return added;
}

}  // namespace

ShadePainter::~ShadePainter() {
  endPage();
  for (auto& [digest, p] : painted_) {
    fz_drop_image(ctx_, p.image);
    fz_drop_colorspace(ctx_, p.space);
  }
}

void ShadePainter::endPage() {
  for (Buffer b = kPainted; b < kBuffers; b = static_cast<Buffer>(b + 1)) {
    fz_free(ctx_, buffers_[b]);
    buffers_[b] = nullptr;
    capacity_[b] = 0;
  }
}

// At least `size` bytes of buffer `b`, with what it held.
unsigned char* ShadePainter::space(Buffer b, size_t size) {
  if (size > capacity_[b]) {
    buffers_[b] = static_cast<unsigned char*>(fz_realloc(ctx_, buffers_[b], size));
    capacity_[b] = size;
  }
  return buffers_[b];
}

// The painter's deflater, made at its first image.
Deflater& ShadePainter::deflater() {
  if (!deflater_) {
    bool made = true;
    try {
      deflater_ = std::make_unique<Deflater>(kImageLevel);
    } catch (const std::bad_alloc&) {
      made = false;
    }
    if (!made) fz_throw(ctx_, FZ_ERROR_MEMORY, "out of memory");
  }
  return *deflater_;
}

// An image of the w x h pixels of n components in `plane`, row after row, deflated with
// PNG row predictors. MuPDF's writer stores such data as it is.
fz_image* ShadePainter::predictedImage(int w, int h, int n, const unsigned char* plane,
                                       fz_colorspace* cs, fz_image* mask) {
  const size_t bytes = static_cast<size_t>(w) * n;
  // The image filtered, each row after its filter type, to be deflated in one call (row
  // by row, the calls cost more than the compression). Each byte becomes its difference
  // from the one to its left: along a row a gradient's pixels change by small steps that
  // repeat, which deflate more tightly than what a predictor from the row above leaves,
  // at a fraction of the work.
  unsigned char* filtered = space(kFiltered, (bytes + 1) * h);
  const auto first = static_cast<size_t>(n);  // the first pixel has nothing to its left
  for (int y = 0; y < h; ++y) {
    const unsigned char* cur = plane + bytes * y;
    unsigned char* f = filtered + (bytes + 1) * y;
    *f++ = 1;
    for (size_t i = 0; i < first; ++i) f[i] = cur[i];
    for (size_t i = first; i < bytes; ++i) f[i] = cur[i] - cur[i - n];
  }
  Deflater& d = deflater();
  const size_t size = (bytes + 1) * h;
  const size_t room = d.bound(size);
  const size_t deflated = d.deflate({filtered, size}, {space(kDeflated, room), room});
  if (deflated == 0) fz_throw(ctx_, FZ_ERROR_GENERIC, "cannot compress a gradient");

  fz_compressed_buffer* cbuf = fz_malloc_struct(ctx_, fz_compressed_buffer);
  fz_try(ctx_) cbuf->buffer = fz_new_buffer_from_copied_data(ctx_, buffers_[kDeflated], deflated);
  fz_catch(ctx_) {
    fz_free(ctx_, cbuf);
    fz_rethrow(ctx_);
  }
  cbuf->params.type = FZ_IMAGE_FLATE;
  cbuf->params.u.flate.columns = w;
  cbuf->params.u.flate.colors = n;
  cbuf->params.u.flate.predictor = 15;
  cbuf->params.u.flate.bpc = 8;
  // The image owns the data from here, and drops it when it cannot be made.
  return fz_new_image_from_compressed_buffer(ctx_, w, h, 8, cs, 72, 72, 1, 0, nullptr, nullptr,
                                             cbuf, mask);
}

fz_image* ShadePainter::paint(std::span<const PlacedShade> shades, fz_rect area, fz_color_params cp,
                              double& workLeft, fz_matrix& placement) {
  const std::optional<fz_point> direction = sharedDirection(shades);
  // Gradients that share one colour function are painted as positions in it, an image
  // of one byte a pixel whose palette is the function: a third of the data to filter
  // and deflate, and each pixel the colour it has otherwise.
  const bool positions = sharedFunction(shades);
  const Frame frame = frameOver(area, direction);
  const float longest = direction ? frame.width : std::max(frame.width, frame.height);
  float scale = std::min(kShadePixelsPerPoint, kMaxShadeSide / longest);
  Grid grid;
  double work = 0;
  for (;;) {
    grid.w = std::max(1, static_cast<int>(std::ceil(frame.width * scale)));
    grid.h = direction ? 1 : std::max(1, static_cast<int>(std::ceil(frame.height * scale)));
    grid.pixels = toPixels(frame, grid.w, grid.h);
    work = shadeWork(shades, grid.pixels, grid.w, grid.h, !positions);
    if (work <= workLeft || (grid.w == 1 && grid.h == 1)) break;
    scale /= 2;
  }
  // What the page may spend is counted the same whether the image was painted before or
  // not, so that every image is painted alike.
  workLeft -= work;
  placement = fz_invert_matrix(fz_concat(grid.pixels, fz_scale(1.0f / grid.w, 1.0f / grid.h)));
  if (!positions) return colourImage(shades, grid, cp);
  const bool keyed = paintedKey(shades, grid, cp);
  if (keyed) {
    if (fz_image* before = paintedBefore()) return fz_keep_image(ctx_, before);
  }
  fz_image* image = positionImage(shades, grid, cp);
  if (keyed) remember(shades, image);
  return image;
}

// An image of the positions of `shades` in their colour function, with that as its palette.
fz_image* ShadePainter::positionImage(std::span<const PlacedShade> shades, const Grid& grid,
                                      fz_color_params cp) {
  const size_t count = static_cast<size_t>(grid.w) * grid.h;
  fz_colorspace* palette = paletteOf(*shades.front().shade, cp);
  fz_image* mask = nullptr;
  fz_image* image = nullptr;
  fz_var(mask);
  fz_var(image);
  fz_try(ctx_) {
    unsigned char* places = space(kColours, count);
    unsigned char* cover = space(kCover, count);
    std::memset(places, 0, count);
    std::memset(cover, 0, count);
    size_t covered = 0;  // pixels covered
    for (const PlacedShade& p : shades)
      covered += paintPositions(*p.shade, fz_concat(p.shade->matrix, fz_concat(p.ctm, grid.pixels)),
                                places, cover, grid.w, grid.h);
    if (covered < count)
      mask = predictedImage(grid.w, grid.h, 1, cover, fz_device_gray(ctx_), nullptr);
    image = predictedImage(grid.w, grid.h, 1, places, palette, mask);
  }
  fz_always(ctx_) {
    fz_drop_image(ctx_, mask);
    fz_drop_colorspace(ctx_, palette);
  }
  fz_catch(ctx_) fz_rethrow(ctx_);
  return image;
}

// An image of `shades` painted by MuPDF in RGB, with a soft mask of their coverage where
// they leave pixels uncovered or partly covered.
fz_image* ShadePainter::colourImage(std::span<const PlacedShade> shades, const Grid& grid,
                                    fz_color_params cp) {
  const int w = grid.w, h = grid.h;
  const size_t count = static_cast<size_t>(w) * h;
  fz_pixmap* painted = nullptr;
  fz_image* mask = nullptr;
  fz_image* image = nullptr;
  fz_var(painted);
  fz_var(mask);
  fz_var(image);
  fz_try(ctx_) {
    unsigned char* colours = space(kColours, count * 3);
    unsigned char* cover = space(kCover, count);
    unsigned char* samples = space(kPainted, count * 4);
    std::memset(samples, 0, count * 4);
    painted = fz_new_pixmap_with_data(ctx_, fz_device_rgb(ctx_), w, h, nullptr, 1, w * 4, samples);
    for (const PlacedShade& p : shades)
      fz_paint_shade(ctx_, p.shade, nullptr, fz_concat(p.ctm, grid.pixels), painted, cp,
                     fz_pixmap_bbox(ctx_, painted), nullptr, nullptr);
    size_t covered = 0;  // pixels fully covered
    for (size_t i = 0; i < count; ++i) {
      const unsigned char* src = samples + 4 * i;
      const int a = cover[i] = src[3];
      covered += a == 255;
      for (int c = 0; c < 3; ++c)  // painted samples are premultiplied
        colours[3 * i + c] = a == 255 ? src[c]
                             : a      ? static_cast<unsigned char>(std::min(255, src[c] * 255 / a))
                                      : 0;
    }
    if (covered < count) mask = predictedImage(w, h, 1, cover, fz_device_gray(ctx_), nullptr);
    image = predictedImage(w, h, 3, colours, fz_device_rgb(ctx_), mask);
  }
  fz_always(ctx_) {
    fz_drop_image(ctx_, mask);
    fz_drop_pixmap(ctx_, painted);
  }
  fz_catch(ctx_) fz_rethrow(ctx_);
  return image;
}

// Sets `key_` to what an image of `shades` as positions is painted from: the grid, the
// colour function and its space, and each gradient's kind, geometry and placement. False
// when there is no room for it.
bool ShadePainter::paintedKey(std::span<const PlacedShade> shades, const Grid& grid,
                              fz_color_params cp) {
  const fz_shade* first = shades.front().shade;
  const auto add = [this](const auto& value) {
    key_.append(reinterpret_cast<const char*>(&value), sizeof value);
  };
  try {
    key_.clear();
    add(grid.w);
    add(grid.h);
    add(grid.pixels);
    add(cp.ri);
    add(cp.bp);
    add(cp.op);
    add(cp.opm);
    add(first->colorspace);  // kept while the image is remembered
    const size_t values = sizeof(float) * (fz_colorspace_n(ctx_, first->colorspace) + 1);
    for (int i = 0; i < 256; ++i)
      key_.append(reinterpret_cast<const char*>(first->function[i]), values);
    for (const PlacedShade& p : shades) {
      add(p.shade->type);
      add(p.shade->u.l_or_r);
      add(p.shade->matrix);
      add(p.ctm);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The image painted before from what `key_` holds, or null.
fz_image* ShadePainter::paintedBefore() {
  const auto [from, to] = painted_.equal_range(bytesDigest(key_, {}));
  for (auto it = from; it != to; ++it)
    if (it->second.key == key_) return it->second.image;
  return nullptr;
}

// Remembers `image` as painted from what `key_` holds, while the keys fit in their room.
void ShadePainter::remember(std::span<const PlacedShade> shades, fz_image* image) {
  if (rememberedBytes_ + key_.size() > kMaxRememberedBytes) return;
  fz_colorspace* space = shades.front().shade->colorspace;
  try {
    painted_.emplace(bytesDigest(key_, {}), Painted{key_, image, space});
  } catch (const std::bad_alloc&) {
    return;
  }
  fz_keep_image(ctx_, image);
  fz_keep_colorspace(ctx_, space);
  rememberedBytes_ += key_.size();
}

// Whether all of `shades` are linear or radial gradients of one colour function, opaque.
bool ShadePainter::sharedFunction(std::span<const PlacedShade> shades) const {
  const fz_shade* first = shades.front().shade;
  const int n = fz_colorspace_n(ctx_, first->colorspace);
  for (const PlacedShade& p : shades) {
    const fz_shade* s = p.shade;
    if ((s->type != FZ_LINEAR && s->type != FZ_RADIAL) || !s->use_function || s->use_background ||
        s->colorspace != first->colorspace)
      return false;
    for (int i = 0; i < 256; ++i) {
      if (s->function[i][n] != 1 ||
          (s != first && std::memcmp(s->function[i], first->function[i], (n + 1) * sizeof(float))))
        return false;
    }
  }
  return true;
}

// An indexed colour space of the 256 colours of the function of `shade`, as MuPDF paints
// them.
fz_colorspace* ShadePainter::paletteOf(const fz_shade& shade, fz_color_params cp) {
  auto* lookup = static_cast<unsigned char*>(fz_malloc(ctx_, 256 * 3));
  fz_colorspace* palette = nullptr;
  fz_try(ctx_) {
    for (int i = 0; i < 256; ++i) {
      float rgb[3];
      fz_convert_color(ctx_, shade.colorspace, shade.function[i], fz_device_rgb(ctx_), rgb, nullptr,
                       cp);
      for (int c = 0; c < 3; ++c)
        lookup[3 * i + c] = static_cast<unsigned char>(std::clamp(rgb[c], 0.0f, 1.0f) * 255 + 0.5f);
    }
    palette = fz_new_indexed_colorspace(ctx_, fz_device_rgb(ctx_), 255, lookup);
  }
  fz_catch(ctx_) {
    fz_free(ctx_, lookup);  // not taken
    fz_rethrow(ctx_);
  }
  return palette;
}

}  // namespace paxodor::engine
