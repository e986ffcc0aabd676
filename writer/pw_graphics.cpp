/*
 * Keeps the graphics, colour and text state of each save level in a fixed array indexed by the
 * context's gsaveDepth, and writes the matching content-stream operators. Saving writes q and
 * copies the current level into the next one; restoring writes Q and only lowers the depth, since
 * the level below still holds the earlier values. The setters write an operator only when the
 * value is valid and differs from the one recorded at the current level, then record it. Path
 * calls open a path scope on the first move or rectangle, and painting closes it.
 */
#include "writer/pw_graphics.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "reader/report_error.h"
#include "writer/pw_output.h"

namespace paxodor {

namespace {

// The scopes in which drawing calls are allowed.
constexpr int kDrawScopes = PW_SCOPE_PAGE | PW_SCOPE_PATTERN | PW_SCOPE_TEMPLATE;

int currentLevel(const PwContext* ctx) {
  // The clamp keeps any depth a valid index: -1 reads level 0, and a depth past the end reads the
  // last level.
  return std::clamp(ctx->gsaveDepth, 0, PW_GSTATE_LEVELS - 1);
}

}  // namespace

void PwGraphicsState::resetDocument(PwContext* ctx) {
  levels.fill(PwStateLevel{});
  fillRule = 0;
  textFlags = PwTextFlags{};
  ctx->gsaveDepth = 0;
}

// Also resets the colour and text state of level 0, so each page's content begins from defaults.
void PwGraphicsState::beginPage(PwContext* ctx) {
  // Saves left open by an earlier page do not carry into this page's content.
  ctx->gsaveDepth = 0;
  pw_reset_gstate(ctx);
  pw_reset_color_state(ctx);
  pw_reset_text_state(ctx);
}

void PwGraphicsState::endPage(PwContext* ctx) {
  pw_reset_color_state(ctx);
  pw_reset_text_state(ctx);
}

PwGraphicsState& pw_graphics_state(PwContext* ctx) {
  return pw_module_installed<PwGraphicsState>(ctx, PW_MODULE_GRAPHICS);
}

PwGState& pw_current_gstate(PwContext* ctx) {
  return pw_graphics_state(ctx).levels[currentLevel(ctx)].gstate;
}

PwColorState& pw_current_color_state(PwContext* ctx) {
  return pw_graphics_state(ctx).levels[currentLevel(ctx)].color;
}

PwTextState& pw_current_text_state(PwContext* ctx) {
  return pw_graphics_state(ctx).levels[currentLevel(ctx)].text;
}

void pw_save_gstate(PwContext* ctx) {
  if (!pw_check(ctx, kDrawScopes, "pw_save_gstate")) return;
  // The last level has no slot above it to copy into, so a save at that depth is refused and no q
  // is written.
  if (ctx->gsaveDepth >= PW_GSTATE_LEVELS - 1) {
    reportWriterError(kPwState, "graphics state stack full");
    return;
  }
  PwGraphicsState& state = pw_graphics_state(ctx);
  pw_end_text(ctx);
  pw_puts(ctx, "q ");
  const int level = currentLevel(ctx);
  // The new level starts as a copy, so later changes are discarded by the matching restore.
  state.levels[level + 1] = state.levels[level];
  ctx->gsaveDepth = level + 1;
}

void pw_restore_gstate(PwContext* ctx) {
  if (!pw_check(ctx, kDrawScopes, "pw_restore_gstate")) return;
  if (ctx->gsaveDepth <= 0) {
    reportWriterError(kPwState, "graphics state stack empty");
    return;
  }
  pw_end_text(ctx);
  pw_puts(ctx, "Q ");
  // Depth 2 becomes 1. Nothing is copied back, because level 1 was never changed by the calls made
  // at level 2.
  ctx->gsaveDepth = currentLevel(ctx) - 1;
}

bool pw_matrix_is_identity(const PwMatrix& m) {
  return m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1 && m[4] == 0 && m[5] == 0;
}

// Stores p × t in t. pw_concat passes the new matrix as p, so the new CTM is m × old CTM; with t
// the identity and p a translation, t becomes that translation.
void pw_matrix_multiply(const PwMatrix& p, PwMatrix& t) {
  const PwMatrix r{p[0] * t[0] + p[1] * t[2],        p[0] * t[1] + p[1] * t[3],
                   p[2] * t[0] + p[3] * t[2],        p[2] * t[1] + p[3] * t[3],
                   p[4] * t[0] + p[5] * t[2] + t[4], p[4] * t[1] + p[5] * t[3] + t[5]};
  t = r;
}

void pw_concat(PwContext* ctx, const PwMatrix& m) {
  // An identity matrix writes no cm and leaves the CTM unchanged.
  if (pw_matrix_is_identity(m)) return;
  pw_end_text(ctx);
  pw_printf(ctx, "%f %f %f %f %f %f cm ", m[0], m[1], m[2], m[3], m[4], m[5]);
  pw_matrix_multiply(m, pw_current_gstate(ctx).ctm);
}

void pw_translate(PwContext* ctx, float tx, float ty) {
  if (!pw_check(ctx, kDrawScopes, "pw_translate")) return;
  if (tx == 0 && ty == 0) return;
  pw_concat(ctx, {1, 0, 0, 1, tx, ty});
}

void pw_scale(PwContext* ctx, float sx, float sy) {
  if (!pw_check(ctx, kDrawScopes, "pw_scale")) return;
  // A zero factor is reported, but the matrix is still written.
  if (sx == 0 || sy == 0) reportWriterError(kPwValue, "scale factor 0");
  if (sx == 1 && sy == 1) return;
  pw_concat(ctx, {sx, 0, 0, sy, 0, 0});
}

void pw_rotate(PwContext* ctx, float degrees) {
  if (!pw_check(ctx, kDrawScopes, "pw_rotate")) return;
  if (degrees == 0) return;
  // Degrees become radians: 90 gives c ≈ 0 and s = 1, so the matrix is {0, 1, -1, 0, 0, 0}.
  const float r = static_cast<float>(degrees * 0.017453292519943295);
  const float c = std::cos(r);
  const float s = std::sin(r);
  pw_concat(ctx, {c, s, -s, c, 0, 0});
}

void pw_set_line_width(PwContext* ctx, float width) {
  if (!pw_check(ctx, kDrawScopes, "pw_set_line_width")) return;
  PwGState& g = pw_current_gstate(ctx);
  // The negated test also rejects NaN, because every comparison with NaN is false.
  if (!(width > 0) || width == g.lineWidth) return;
  pw_printf(ctx, "%f w ", width);
  g.lineWidth = width;
}

void pw_set_line_cap(PwContext* ctx, int cap) {
  if (!pw_check(ctx, kDrawScopes, "pw_set_line_cap")) return;
  PwGState& g = pw_current_gstate(ctx);
  // Values outside 0..2 would make a content stream that readers refuse.
  if (cap < 0 || cap > 2 || cap == g.lineCap) return;
  pw_printf(ctx, "%d J ", cap);
  g.lineCap = cap;
}

void pw_set_line_join(PwContext* ctx, int join) {
  if (!pw_check(ctx, kDrawScopes, "pw_set_line_join")) return;
  PwGState& g = pw_current_gstate(ctx);
  if (join < 0 || join > 2 || join == g.lineJoin) return;
  pw_printf(ctx, "%d j ", join);
  g.lineJoin = join;
}

void pw_set_miter_limit(PwContext* ctx, float limit) {
  if (!pw_check(ctx, kDrawScopes, "pw_set_miter_limit")) return;
  PwGState& g = pw_current_gstate(ctx);
  if (!(limit >= 1) || limit == g.miterLimit) return;
  pw_printf(ctx, "%f M ", limit);
  g.miterLimit = limit;
}

void pw_set_flatness(PwContext* ctx, float flatness) {
  if (!pw_check(ctx, kDrawScopes, "pw_set_flatness")) return;
  PwGState& g = pw_current_gstate(ctx);
  // Only values from 0 to 100 are written; the rest, and NaN, are ignored.
  if (!(flatness >= 0 && flatness <= 100) || flatness == g.flatness) return;
  pw_printf(ctx, "%f i ", flatness);
  g.flatness = flatness;
}

void pw_set_dash(PwContext* ctx, float black, float white) {
  if (!pw_check(ctx, kDrawScopes, "pw_set_dash")) return;
  if (!(black >= 0) || !(white >= 0)) return;
  PwGState& g = pw_current_gstate(ctx);
  // A zero pattern clears the dash, but writes "[] 0 d " only when a dash was set. A non-zero
  // pattern is always written, even when it repeats the current one.
  if (black == 0 && white == 0) {
    if (g.dashFlag) pw_puts(ctx, "[] 0 d ");
    g.dashFlag = 0;
    return;
  }
  pw_printf(ctx, "[%f %f] 0 d ", black, white);
  g.dashFlag = 1;
}

// Only the current level is reset; the saved levels below keep their values.
void pw_reset_gstate(PwContext* ctx) {
  pw_current_gstate(ctx) = PwGState{};
  pw_graphics_state(ctx).fillRule = 0;
}

// Because the setters skip unchanged values, defaults that are already recorded write nothing. The
// flatness step is skipped while the stored flatness is -1.
void pw_reset_graphics_defaults(PwContext* ctx) {
  pw_set_color(ctx, "both", "gray", 0, 0, 0, 0);
  pw_set_line_width(ctx, 1);
  pw_set_line_cap(ctx, 0);
  pw_set_line_join(ctx, 0);
  pw_set_miter_limit(ctx, 10);
  pw_set_dash(ctx, 0, 0);
  if (pw_current_gstate(ctx).flatness != -1) pw_set_flatness(ctx, 1);
}

void pw_begin_path(PwContext* ctx) {
  // A call inside an open path does nothing, so consecutive moves and rectangles add to one path.
  if (pw_current_scope(ctx) == PW_SCOPE_PATH) return;
  pw_end_text(ctx);
  ctx->contentState = 2;
  pw_push_scope(ctx, PW_SCOPE_PATH);
}

void pw_end_path(PwContext* ctx) {
  ctx->contentState = 1;
  // The current point returns to 0,0 even when no scope was left to pop.
  if (ctx->scopeDepth == 0) {
    reportWriterError(kPwInternal, "no path scope to leave");
  } else {
    pw_pop_scope(ctx);
  }
  PwGState& g = pw_current_gstate(ctx);
  g.currentX = g.currentY = 0;
}

void pw_move_to(PwContext* ctx, float x, float y) {
  // Unlike line_to, this call is allowed outside a path, and it opens one.
  if (!pw_check(ctx, kDrawScopes | PW_SCOPE_PATH, "pw_move_to")) return;
  PwGState& g = pw_current_gstate(ctx);
  g.currentX = g.startX = x;
  g.currentY = g.startY = y;
  pw_begin_path(ctx);
  pw_printf(ctx, "%f %f m ", x, y);
}

void pw_line_to(PwContext* ctx, float x, float y) {
  // Only valid inside a path opened by a move or rectangle.
  if (!pw_check(ctx, PW_SCOPE_PATH, "pw_line_to")) return;
  pw_printf(ctx, "%f %f l ", x, y);
  PwGState& g = pw_current_gstate(ctx);
  g.currentX = x;
  g.currentY = y;
}

void pw_rect(PwContext* ctx, float x, float y, float width, float height) {
  if (!pw_check(ctx, kDrawScopes | PW_SCOPE_PATH, "pw_rect")) return;
  PwGState& g = pw_current_gstate(ctx);
  g.currentX = g.startX = x;
  g.currentY = g.startY = y;
  pw_begin_path(ctx);
  pw_printf(ctx, "%f %f %f %f re ", x, y, width, height);
}

void pw_stroke(PwContext* ctx) {
  if (!pw_check(ctx, PW_SCOPE_PATH, "pw_stroke")) return;
  pw_puts(ctx, "S ");
  pw_end_path(ctx);
}

void pw_fill_stroke(PwContext* ctx) {
  // Fill rule 0 writes B and 1 writes B*. Any other rule is reported, and the path is ended
  // without a paint operator.
  if (!pw_valid(ctx) || pw_current_scope(ctx) != PW_SCOPE_PATH) return;
  const int rule = pw_graphics_state(ctx).fillRule;
  if (rule == 0) {
    pw_puts(ctx, "B ");
  } else if (rule == 1) {
    pw_puts(ctx, "B* ");
  } else {
    reportWriterError(kPwInternal, "unknown fill rule");
  }
  pw_end_path(ctx);
}

}  // namespace paxodor
