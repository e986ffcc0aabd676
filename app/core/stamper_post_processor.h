#pragma once

#include "app/core/post_processor.h"
#include "stamp/stamp_sheet.h"

namespace paxodor {

// The producer written when the settings leave it empty.
inline constexpr const char* kDefaultProducer = "Vantrel Paxodor";

// The stamper's position code for a place in the watermark page's list: the list's order
// is the codes' order, so TopLeft gives kStampTopLeft and Centre kStampCentre. An index no
// list holds (from a hand-edited file) is passed on by the same rule and matches no code.
int32_t stampPositionCode(WatermarkPosition position);

// The watermark as a text stamp. Its texts point into `watermark`, which must outlive it.
StampSpec watermarkStampSpec(const WatermarkSettings& watermark);

// Re-opens the engine's PDF with the stamper, replaces its document information, puts the
// watermark on every page when it is switched on, and appends the change to the same
// file. Every document with a page gets the update, also with the watermark off.
// A watermark word wider than a page keeps only what fits, and the result says so in its
// note; a page on which nothing of the watermark fits fails the file, which then keeps
// the engine's bytes.
class StamperPostProcessor : public PostProcessor {
 public:
  PostProcessResult process(const std::string& pdfPath, const PdfSettings& pdf,
                            const WatermarkSettings& watermark) override;
};

}  // namespace paxodor
