#pragma once

// The graphics-state stack of a content stream (matrix, line parameters, current point,
// with the colours of each level) and the path operators.

#include <array>
#include <cstdint>

#include "writer/pw_color.h"
#include "writer/pw_context.h"
#include "writer/pw_text.h"

namespace paxodor {

constexpr int PW_GSTATE_LEVELS = 10;

using PwMatrix = std::array<float, 6>;  // in the order of the "cm" operands

struct PwGState {
  PwMatrix ctm{1, 0, 0, 1, 0, 0};
  float currentX = 0, currentY = 0;
  float startX = 0, startY = 0;  // of the current subpath
  float lineWidth = 1;
  int32_t lineCap = 0;
  int32_t lineJoin = 0;
  float miterLimit = 10;
  float flatness = -1;   // -1: never set on this level
  int32_t dashFlag = 0;  // a dash pattern other than solid is in force
};

// One level of the stack: a save copies all of it to the next level.
struct PwStateLevel {
  PwGState gstate;
  PwColorState color;
  PwTextState text;
};

class PwGraphicsState : public PwModule {
 public:
  void resetDocument(PwContext* ctx) override;
  void beginPage(PwContext* ctx) override;
  void endPage(PwContext* ctx) override;

  std::array<PwStateLevel, PW_GSTATE_LEVELS> levels{};
  int fillRule = 0;  // of fill-and-stroke: 0 nonzero winding, 1 even-odd
  PwTextFlags textFlags;
};

// The context's stack, plugged in at first use; the current level is the one at the
// context's gsave depth.
PwGraphicsState& pw_graphics_state(PwContext* ctx);
PwGState& pw_current_gstate(PwContext* ctx);
PwColorState& pw_current_color_state(PwContext* ctx);

void pw_save_gstate(PwContext* ctx);
void pw_restore_gstate(PwContext* ctx);
void pw_translate(PwContext* ctx, float tx, float ty);
void pw_scale(PwContext* ctx, float sx, float sy);
void pw_rotate(PwContext* ctx, float degrees);
void pw_set_dash(PwContext* ctx, float black, float white);
void pw_set_flatness(PwContext* ctx, float flatness);
void pw_set_line_join(PwContext* ctx, int join);
void pw_set_line_cap(PwContext* ctx, int cap);
void pw_set_miter_limit(PwContext* ctx, float limit);
void pw_set_line_width(PwContext* ctx, float width);
void pw_move_to(PwContext* ctx, float x, float y);
void pw_line_to(PwContext* ctx, float x, float y);
void pw_rect(PwContext* ctx, float x, float y, float width, float height);
void pw_stroke(PwContext* ctx);
void pw_fill_stroke(PwContext* ctx);

void pw_concat(PwContext* ctx, const PwMatrix& matrix);
bool pw_matrix_is_identity(const PwMatrix& matrix);
// t becomes p x t.
void pw_matrix_multiply(const PwMatrix& p, PwMatrix& t);
// The current level to its page-start values; writes nothing.
void pw_reset_gstate(PwContext* ctx);
// Writes what brings the current level back to the defaults (before an image is placed).
void pw_reset_graphics_defaults(PwContext* ctx);
void pw_begin_path(PwContext* ctx);
void pw_end_path(PwContext* ctx);

}  // namespace paxodor
