#pragma once

// The text stamp painter and the placement helpers that the other painters share.

#include <array>
#include <cstdint>
#include <string_view>

#include "stamp/stamp_sheet.h"
#include "writer/pw_color.h"
#include "writer/pw_context.h"

namespace paxodor {

constexpr int kStampMaxLines = 1024;

// The lines of one stamp, with their widths in points (truncated toward zero).
struct StampLines {
  explicit StampLines(PwContext* ctx) : lines(PwAllocator<PwString>(ctx)) {}
  int32_t count = 0;
  int32_t widest = 0;
  std::array<int32_t, kStampMaxLines> widths{};
  PwVector<PwString> lines;
};

// Draws one text stamp on the context's current page. 1 when drawn; 0, with nothing
// written, outside a page or when the font cannot be loaded.
int DrawTextStamp(PwContext* ctx, const StampSpec& spec);

void SplitStampLines(PwContext* ctx, int font, int32_t fontSize, int32_t boxWidth,
                     int32_t boxHeight, int32_t wordWrap, std::string_view text, StampLines& lines);
void AlignStampLines(PwContext* ctx, int font, int32_t fontSize, int32_t boxWidth, bool centre,
                     bool right, StampLines& lines);
void PlaceStampText(PwContext* ctx, int32_t fontSize, int32_t boxWidth, int32_t boxHeight,
                    int32_t angle, int32_t linkKind, const char* linkTarget, int32_t linkPage,
                    int32_t unrotatedWidth, int32_t unrotatedHeight, int32_t offsetX,
                    int32_t offsetY, int32_t centreX, int32_t centreY, int32_t x, int32_t y);
// Turns position codes with the page's rotation and resolves them to the box's left and
// top edges (x, y) and its centre (cx, cy), measured from the left and down from the top.
void StampAnchor(PwContext* ctx, int32_t boxWidth, int32_t boxHeight, int32_t marginX,
                 int32_t marginY, int32_t& x, int32_t& y, int32_t& cx, int32_t& cy);
// An offset given down the page, turned with the page's rotation into user space (y up).
void RotateStampOffset(PwContext* ctx, int32_t dx, int32_t dy, int32_t& x, int32_t& y);
void RotatePoint(float& x, float& y, int32_t angle);
// The axis-aligned box around w x h turned by the angle.
void RotatedBoxExtent(float& width, float& height, int32_t angle);
// 100..103 Times, 200..203 Courier, 300..303 Helvetica, 400 Symbol, 500 ZapfDingbats; 0
// for any other name. Case is ignored.
int GetBaseFontId(const char* name);
// Writes "textrendering" and its NUL; the buffer holds at least 14 bytes.
void CopyTextRenderingName(char* buffer);

}  // namespace paxodor
