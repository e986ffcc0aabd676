/*
 * Loads an image file and draws it on the current page as a stamp that is sized, scaled, turned,
 * anchored and optionally linked like a text stamp. StampImageType looks at the file's first ten
 * bytes to choose the writer's loader. DrawImageStamp opens a stamp stream, loads the image and
 * works out each side's size and scale with side. It then turns and anchors the box with the text
 * stamp's helpers, adds the link rectangle and places the image inside a saved graphics state.
 * Last it releases the image and closes the stamp stream with the spec's background flag.
 */
#include "stamp/image_stamp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "stamp/text_stamp.h"
#include "writer/pw_graphics.h"
#include "writer/pw_image.h"
#include "writer/pw_parameters.h"

namespace paxodor {

namespace {

// Exactly this many bytes must be read, so a file shorter than ten bytes is refused even when its
// signature would fit.
constexpr size_t kSignatureBytes = 10;

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

// Compares only when length covers the signature, so a two-byte head never matches the four-byte
// PNG signature.
bool startsWith(const unsigned char* head, size_t length, const char* signature, size_t n) {
  return length >= n && std::memcmp(head, signature, n) == 0;
}

// One side: the size asked for (the scale follows from it) or the image's own, then a
// percentage when no size changed the scale.
void side(int32_t asked, int32_t percent, float own, int32_t& size, float& scale) {
  if (asked == 0) {
    scale = 1.0f;
    size = StampTruncate(own);
  } else {
    size = asked;
    scale = static_cast<float>(asked) / own;
  }
  // Example: own 60, asked 0, percent 50 gives scale 1, then 0.5 and size 30. Asked 120 gives
  // scale 2, and the percent is ignored. Asked 60 gives exactly 1, so the percent still applies.
  if (percent > 0 && scale == 1.0f) {
    scale = static_cast<float>(percent) * 0.01f;
    size = StampTruncate(static_cast<float>(size) * scale);
  }
}

}  // namespace

int StampImageType(const unsigned char* head, size_t length) {
  // Both TIFF byte orders map to the same code; no signature needs more than four bytes.
  if (startsWith(head, length, "II", 2) || startsWith(head, length, "MM", 2)) return 1;
  if (startsWith(head, length, "\xFF\xD8", 2)) return 2;
  if (startsWith(head, length, "GIF", 3)) return 3;
  if (startsWith(head, length, "\x89PNG", 4)) return 4;
  return 0;
}

int DrawImageStamp(PwContext* ctx, const ImageStampSpec& spec) {
  // A null path draws nothing and writes nothing.
  if (!pw_check(ctx, PW_SCOPE_PAGE, "DrawImageStamp") || !spec.imagePath) return 0;
  const int32_t angle = StampAngle(ctx, spec.rotation);

  unsigned char head[kSignatureBytes];
  {
    // The file is closed at the end of this block, before the loader opens it again by path.
    std::unique_ptr<FILE, FileCloser> file(std::fopen(spec.imagePath, "rb"));
    if (!file || std::fread(head, 1, sizeof head, file.get()) != sizeof head) return 0;
  }
  const int type = StampImageType(head, sizeof head);
  if (type == 0) return 0;
  // The returned start is what CloseStampStream needs at the end.
  const int start = OpenStampStream(ctx);
  // The image's own transparency comes with it from the loader; the writer's "masked"
  // option would instead ask for image 0 as an explicit mask and refuse the load.
  const int image = type == 1 ? pw_open_image_file_page(ctx, 1, spec.imagePath, spec.tiffPage)
                              : pw_open_image_file_type(ctx, type, spec.imagePath);
  if (image < 0) return 0;
  // 1 asks for the width and 2 for the height.
  const float w = pw_get_image_size(ctx, 1, image);
  const float h = pw_get_image_size(ctx, 2, image);
  // Written negated so that a NaN size is refused too; a side of exactly 14,400 is refused.
  if (!(w > 0 && w < kStampImageLimit && h > 0 && h < kStampImageLimit)) {
    pw_close_image(ctx, image);
    return 0;
  }

  int32_t width = 0, height = 0;
  float sx = 1, sy = 1;
  side(spec.width, spec.scalePercentX, w, width, sx);
  side(spec.height, spec.scalePercentY, h, height, sy);
  int32_t x = spec.x == 0 ? 1 : spec.x;
  int32_t y = spec.y == 0 ? 1 : spec.y;
  const int32_t w0 = width, h0 = height;
  TurnStampBox(width, height, angle);
  int32_t cx = 0, cy = 0, ox = 0, oy = 0;
  StampAnchor(ctx, width, height, 1, 1, x, y, cx, cy);
  RotateStampOffset(ctx, spec.offsetX, spec.offsetY, ox, oy);

  const double x0 = ctx->stampOriginX, y0 = ctx->stampOriginY, ph = ctx->stampHeight;
  const auto f = [](double v) { return static_cast<float>(v); };
  pw_save_gstate(ctx);
  // Stamp positions run down from the top, so y is taken from the stamp height to get PDF's upward
  // y.
  const double px = x0 + cx + ox, py = y0 + ph - cy + oy;
  // With a turn, the origin moves to the anchor point and turns, so the image is drawn centred on
  // the origin.
  if (angle != 0) {
    pw_translate(ctx, f(px), f(py));
    pw_rotate(ctx, f(angle));
  }
  // The scale is in effect when placing, so page coordinates are divided by sx and sy below.
  pw_scale(ctx, sx, sy);

  double llx, lly;
  if (angle != 0) {
    llx = px - width / 2, lly = py - height / 2;
  } else {
    // With origin 0 and stamp height 792, a 60 x 40 image at x 100, y 50 gives llx 100 and lly
    // 702.
    llx = x0 + x + ox, lly = y0 + ph - height - y + oy;
  }
  // Kinds 1, 3 and 4 need a target; an empty one counts as none.
  const char* target = spec.linkTarget && *spec.linkTarget ? spec.linkTarget : nullptr;
  AddStampLink(ctx, spec.linkKind, target, spec.linkPage, nullptr, llx, lly,
               angle != 0 ? px + width / 2 : llx + width,
               angle != 0 ? py + height / 2 : lly + height);

  if (angle != 0) {
    // A 60 x 40 image at scale 1 lands at -30, -20.
    pw_place_image(ctx, image, f(-(w0 / 2) / sx), f(-(h0 / 2) / sy), 1.0f);
  } else {
    // Example: lly 722 under a y scale of 0.5 is placed at 1444.
    pw_place_image(ctx, image, f(llx / sx), f(lly / sy), 1.0f);
  }
  pw_restore_gstate(ctx);
  pw_close_image(ctx, image);
  // The stream is closed only after the graphics state is restored and the image released.
  CloseStampStream(ctx, start, spec.background);
  return 1;
}

}  // namespace paxodor
