#include "stamp/line_stamp.h"

#include <algorithm>
#include <cstdint>

#include "stamp/text_stamp.h"
#include "writer/pw_graphics.h"

namespace paxodor {

namespace {

int32_t share(int32_t percent, int32_t side) {
  const double length = static_cast<double>(percent) * 0.01 * side;
  return static_cast<int32_t>(std::clamp(length, -2e9, 2e9));
}

}  // namespace

int32_t LineStampLength(const PwContext* ctx, const LineStampSpec& spec) {
  // On a page turned a quarter, the width as seen is the page box's height.
  const bool turned = ctx->stampRotation == 90 || ctx->stampRotation == 270;
  const int32_t along = turned ? ctx->stampWidth : ctx->stampHeight;
  const int32_t across = turned ? ctx->stampHeight : ctx->stampWidth;
  if (spec.heightPercent > 0) return share(spec.heightPercent, along);
  if (spec.widthPercent > 0) return share(spec.widthPercent, across);
  return across;
}

int DrawLineStamp(PwContext* ctx, const LineStampSpec& spec) {
  if (!pw_check(ctx, PW_SCOPE_PAGE, "DrawLineStamp")) return 0;
  const int start = OpenStampStream(ctx);
  const int32_t angle = StampAngle(ctx, spec.rotation);
  const int32_t length = LineStampLength(ctx, spec);

  // A turned line is anchored by the box around it, as turned text and images are: the
  // unturned box would put a line on a quarter-turned page off its edge.
  int32_t boxWidth = length, boxHeight = spec.lineWidth;
  TurnStampBox(boxWidth, boxHeight, angle);
  int32_t x = spec.x, y = spec.y, cx = 0, cy = 0, ox = 0, oy = 0;
  StampAnchor(ctx, boxWidth, boxHeight, 1, 1, x, y, cx, cy);
  RotateStampOffset(ctx, spec.offsetX, spec.offsetY, ox, oy);

  pw_save_gstate(ctx);
  SetStampColor(ctx, "stroke", spec.color);
  pw_set_line_width(ctx, static_cast<float>(spec.lineWidth));
  const double x0 = ctx->stampOriginX, y0 = ctx->stampOriginY, ph = ctx->stampHeight;
  const auto f = [](double v) { return static_cast<float>(v); };
  if (angle != 0) {
    pw_translate(ctx, f(x0 + ox + cx), f(y0 + ph - cy + oy));
    pw_rotate(ctx, f(angle));
    // Drawn through the box's centre, which the translation put at the origin; the page
    // frame's origin is already in the translation.
    const double start = -static_cast<double>(length / 2);
    pw_move_to(ctx, f(start), 0);
    pw_line_to(ctx, f(start + length), 0);
  } else {
    const double v = y0 + ph - y - spec.lineWidth + oy;
    pw_move_to(ctx, f(x0 + ox + x), f(v));
    pw_line_to(ctx, f(x0 + ox + x + length), f(v));
  }
  pw_stroke(ctx);
  pw_restore_gstate(ctx);
  CloseStampStream(ctx, start, spec.background);
  return 1;
}

}  // namespace paxodor
