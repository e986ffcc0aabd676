#pragma once

// The image stamp painter: a TIFF, JPEG, GIF or PNG file placed like a text stamp.

#include "stamp/stamp_sheet.h"
#include "writer/pw_context.h"

namespace paxodor {

// Image sizes from 14,400 points up are refused.
constexpr float kStampImageLimit = 14400;

// The writer's image type code (1 TIFF, 2 JPEG, 3 GIF, 4 PNG) of a file's first bytes,
// or 0 when they are none of these.
int StampImageType(const unsigned char* head, size_t length);

// Draws the image on the context's current page. 1 when placed; 0, with nothing drawn,
// outside a page, for a file that cannot be read or recognised, an image the loaders
// refuse, or one too large.
int DrawImageStamp(PwContext* ctx, const ImageStampSpec& spec);

}  // namespace paxodor
