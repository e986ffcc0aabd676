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

// How a stamp's words met the page's width, from the best to the worst. A word wider than
// the page keeps only what fits when lines wrap; the rest of it up to the next space is
// dropped.
enum class StampTextFit : int32_t {
  kWhole = 0,    // no word was cut
  kCut = 1,      // a word was cut, and something of the text is still drawn
  kNothing = 2,  // words were cut and nothing but spaces is left to draw
};

// The lines of one stamp, with their widths in points (truncated toward zero).
struct StampLines {
  explicit StampLines(PwContext* ctx) : lines(PwAllocator<PwString>(ctx)) {}
  int32_t count = 0;
  int32_t widest = 0;
  std::array<int32_t, kStampMaxLines> widths{};
  PwVector<PwString> lines;
  StampTextFit fit = StampTextFit::kWhole;
};

// Draws one text stamp on the context's current page. 1 when drawn; 0, with nothing
// written, outside a page or when the font cannot be loaded. `fit`, when given, tells
// what the page's width cut off (kWhole when the stamp was not drawn).
int DrawTextStamp(PwContext* ctx, const StampSpec& spec, StampTextFit* fit = nullptr);

// Shared by the painters that draw on a page. Open: makes sure a content stream is open
// and returns the page's stream count. Close: puts the stamp in a closed stream of its own,
// opens a fresh one, and marks the stamp's streams to go under the old content
// (background) or over it.
int OpenStampStream(PwContext* ctx);
void CloseStampStream(PwContext* ctx, int start, int32_t background);
// A size in points truncated toward zero, kept within 32 bits (0 for NaN).
int32_t StampTruncate(float value);
// The stamp's rotation plus the page's.
int32_t StampAngle(const PwContext* ctx, int32_t rotation);
// A box made the box around it turned by the angle (truncated toward zero).
void TurnStampBox(int32_t& width, int32_t& height, int32_t angle);
// An 0x00BBGGRR colour for "fill", "stroke" or "both".
void SetStampColor(PwContext* ctx, const char* which, uint32_t color);

void SplitStampLines(PwContext* ctx, int font, int32_t fontSize, int32_t boxWidth,
                     int32_t boxHeight, int32_t wordWrap, std::string_view text, StampLines& lines);
void AlignStampLines(PwContext* ctx, int font, int32_t fontSize, int32_t boxWidth, bool centre,
                     bool right, StampLines& lines);
void PlaceStampText(PwContext* ctx, int32_t fontSize, int32_t boxWidth, int32_t boxHeight,
                    int32_t angle, int32_t linkKind, const char* linkTarget, int32_t linkPage,
                    int32_t unrotatedWidth, int32_t unrotatedHeight, int32_t offsetX,
                    int32_t offsetY, int32_t centreX, int32_t centreY, int32_t x, int32_t y);
// A link annotation of kind 1 web address, 2 page here (with the given destination kind),
// 3 launch a file, 4 page of another file, over a rectangle in page coordinates. Other
// kinds, and kinds 1, 3 and 4 without a target, add nothing.
void AddStampLink(PwContext* ctx, int32_t linkKind, const char* linkTarget, int32_t linkPage,
                  const char* localDestination, double llx, double lly, double urx, double ury);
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
