#include "engine/shade_painter.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

namespace paxodor::engine {
namespace {

// Gradients become images at this resolution, with at most kMaxShadeSide pixels a side.
constexpr float kShadePixelsPerPoint = 0.5f;
constexpr float kMaxShadeSide = 2048.0f;
// A radial gradient is cut into up to 4,096 triangles, each of which costs about as much
// as this many pixels and one more for each row of the image it may cross.
constexpr double kTrianglePixels = 64;
// Parallel enough to paint along one row: off by half a pixel at most across the largest
// image.
constexpr float kSameDirection = 0.5f / kMaxShadeSide;
// What the image data is deflated with: the output stays as small as it was.
constexpr int kDeflateLevel = 3;
constexpr size_t kFirstDeflatedSpace = 64 << 10;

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
// gradient is painted over the whole image, and a radial one is first cut into triangles.
double shadeWork(std::span<const PlacedShade> shades, fz_matrix pixels, int w, int h) {
  double work = 0;
  for (const PlacedShade& p : shades) {
    work += static_cast<double>(w) * h;
    const fz_shade* shade = p.shade;
    if (shade->type != FZ_RADIAL) continue;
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

int paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// zlib's own allocation does not clear what it hands out either.
void* zalloc(void* ctx, unsigned items, unsigned size) {
  return fz_malloc_no_throw(static_cast<fz_context*>(ctx), static_cast<size_t>(items) * size);
}
void zfree(void* ctx, void* p) { fz_free(static_cast<fz_context*>(ctx), p); }

}  // namespace

ShadePainter::~ShadePainter() {
  if (z_) {
    deflateEnd(z_);
    fz_free(ctx_, z_);
  }
  for (unsigned char* b : buffers_) fz_free(ctx_, b);
}

// At least `size` bytes of buffer `b`, with what it held.
unsigned char* ShadePainter::space(Buffer b, size_t size) {
  if (size > capacity_[b]) {
    buffers_[b] = static_cast<unsigned char*>(fz_realloc(ctx_, buffers_[b], size));
    capacity_[b] = size;
  }
  return buffers_[b];
}

z_stream_s* ShadePainter::deflater() {
  if (z_) {
    if (deflateReset(z_) != Z_OK) fz_throw(ctx_, FZ_ERROR_GENERIC, "cannot compress a gradient");
    return z_;
  }
  auto* z = fz_malloc_struct(ctx_, z_stream);
  z->zalloc = zalloc;
  z->zfree = zfree;
  z->opaque = ctx_;
  if (deflateInit(z, kDeflateLevel) != Z_OK) {
    fz_free(ctx_, z);
    fz_throw(ctx_, FZ_ERROR_MEMORY, "cannot compress a gradient");
  }
  z_ = z;
  return z;
}

// An image of w x h pixels of n components, whose row y `row(y, out)` writes, deflated
// with PNG row predictors. MuPDF's writer stores such data as it is.
template <class Row>
fz_image* ShadePainter::predictedImage(int w, int h, int n, fz_colorspace* cs, fz_image* mask,
                                       Row row) {
  const size_t bytes = static_cast<size_t>(w) * n;
  // The row being filtered, the row above it, and the filtered row after its filter type.
  unsigned char* rows = space(kRows, 3 * bytes + 1);
  unsigned char* cur = rows;
  unsigned char* up = rows + bytes;
  unsigned char* filtered = rows + 2 * bytes;
  z_stream* z = deflater();
  size_t room = std::max(capacity_[kDeflated], kFirstDeflatedSpace);
  z->next_out = space(kDeflated, room);
  z->avail_out = static_cast<uInt>(room);
  // Gives zlib what it has been handed, with more room for its output as it fills it.
  const auto deflateAll = [&](int flush) {
    for (;;) {
      if (z->avail_out == 0) {
        const size_t used = room;
        room *= 2;
        z->next_out = space(kDeflated, room) + used;
        z->avail_out = static_cast<uInt>(room - used);
      }
      const int result = ::deflate(z, flush);
      if (result == Z_STREAM_ERROR) fz_throw(ctx_, FZ_ERROR_GENERIC, "cannot compress a gradient");
      if (flush == Z_FINISH ? result == Z_STREAM_END : z->avail_in == 0 && z->avail_out != 0)
        return;
    }
  };
  for (int y = 0; y < h; ++y) {
    row(y, cur);
    // Paeth suits both directions of a gradient; the first row has nothing above.
    filtered[0] = y ? 4 : 1;
    for (size_t i = 0; i < bytes; ++i) {
      const int a = i >= static_cast<size_t>(n) ? cur[i - n] : 0;
      const int pred = y ? paeth(a, up[i], i >= static_cast<size_t>(n) ? up[i - n] : 0) : a;
      filtered[1 + i] = static_cast<unsigned char>(cur[i] - pred);
    }
    z->next_in = filtered;
    z->avail_in = static_cast<uInt>(bytes + 1);
    deflateAll(Z_NO_FLUSH);
    std::swap(cur, up);
  }
  z->next_in = nullptr;
  z->avail_in = 0;
  deflateAll(Z_FINISH);

  fz_compressed_buffer* cbuf = fz_malloc_struct(ctx_, fz_compressed_buffer);
  fz_try(ctx_) cbuf->buffer =
      fz_new_buffer_from_copied_data(ctx_, buffers_[kDeflated], z->total_out);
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
  const Frame frame = frameOver(area, direction);
  const float longest = direction ? frame.width : std::max(frame.width, frame.height);
  float scale = std::min(kShadePixelsPerPoint, kMaxShadeSide / longest);
  int w = 0, h = 0;
  fz_matrix pixels;
  double work = 0;
  for (;;) {
    w = std::max(1, static_cast<int>(std::ceil(frame.width * scale)));
    h = direction ? 1 : std::max(1, static_cast<int>(std::ceil(frame.height * scale)));
    pixels = toPixels(frame, w, h);
    work = shadeWork(shades, pixels, w, h);
    if (work <= workLeft || (w == 1 && h == 1)) break;
    scale /= 2;
  }
  workLeft -= work;
  placement = fz_invert_matrix(fz_concat(pixels, fz_scale(1.0f / w, 1.0f / h)));

  const size_t stride = static_cast<size_t>(w) * 4;
  unsigned char* samples = space(kPainted, stride * h);
  std::memset(samples, 0, stride * h);
  fz_pixmap* painted = fz_new_pixmap_with_data(ctx_, fz_device_rgb(ctx_), w, h, nullptr, 1,
                                               static_cast<int>(stride), samples);
  fz_image* mask = nullptr;
  fz_image* image = nullptr;
  fz_var(mask);
  fz_try(ctx_) {
    for (const PlacedShade& p : shades)
      fz_paint_shade(ctx_, p.shade, nullptr, fz_concat(p.ctm, pixels), painted, cp,
                     fz_pixmap_bbox(ctx_, painted), nullptr, nullptr);
    bool opaque = true;
    for (size_t i = 3; i < stride * h && opaque; i += 4) opaque = samples[i] == 255;
    if (!opaque) {
      mask = predictedImage(w, h, 1, fz_device_gray(ctx_), nullptr, [&](int y, unsigned char* out) {
        const unsigned char* src = samples + y * stride;
        for (int x = 0; x < w; ++x) out[x] = src[4 * x + 3];
      });
    }
    image = predictedImage(w, h, 3, fz_device_rgb(ctx_), mask, [&](int y, unsigned char* out) {
      const unsigned char* src = samples + y * stride;
      for (int x = 0; x < w; ++x, src += 4, out += 3) {
        const int cover = src[3];
        if (cover == 255) {
          std::memcpy(out, src, 3);
          continue;
        }
        for (int c = 0; c < 3; ++c)  // painted samples are premultiplied
          out[c] = static_cast<unsigned char>(cover ? std::min(255, src[c] * 255 / cover) : 0);
      }
    });
  }
  fz_always(ctx_) {
    fz_drop_image(ctx_, mask);
    fz_drop_pixmap(ctx_, painted);
  }
  fz_catch(ctx_) fz_rethrow(ctx_);
  return image;
}

}  // namespace paxodor::engine
