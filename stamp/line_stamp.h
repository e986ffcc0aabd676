#pragma once

// The line stamp painter: one straight stroked line, placed like a text stamp.

#include "stamp/stamp_sheet.h"
#include "writer/pw_context.h"

namespace paxodor {

// Draws the line on the context's current page. 1 when drawn; 0, with nothing written,
// outside a page.
int DrawLineStamp(PwContext* ctx, const LineStampSpec& spec);

// The line's length in points: a share of the page's height or width as the page is
// seen (heightPercent wins when above 0), else the whole width as seen.
int32_t LineStampLength(const PwContext* ctx, const LineStampSpec& spec);

}  // namespace paxodor
