#ifndef PAXODOR_ENGINE_PAGE_DEVICE_H
#define PAXODOR_ENGINE_PAGE_DEVICE_H

struct fz_context;
struct fz_device;
struct fz_page;

namespace paxodor::engine {

class FontSubsetter;

// Runs `page` into MuPDF's PDF device `pdfDevice` through a device of ours that passes
// every call on, notes the glyphs each font draws (for `subsetter`), and does what the
// PDF device cannot: smooth shadings (XPS gradient brushes) become images, stroke clips
// become masks, soft masks are kept to what they mask, and tiled brushes are tiled.
// May throw MuPDF exceptions.
void runPageIntoPdf(fz_context* ctx, fz_page* page, fz_device* pdfDevice, FontSubsetter& subsetter);

}  // namespace paxodor::engine

#endif
