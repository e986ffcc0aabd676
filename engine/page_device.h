#ifndef PAXODOR_ENGINE_PAGE_DEVICE_H
#define PAXODOR_ENGINE_PAGE_DEVICE_H

struct fz_context;
struct fz_device;
struct fz_page;

namespace paxodor::engine {

class FontSubsetter;

// Runs `page` into MuPDF's PDF device `pdfDevice` through a device of ours that passes
// every call on, notes the glyphs each font draws (for `subsetter`) and turns smooth
// shadings (XPS gradient brushes), which the PDF device cannot write, into images.
// May throw MuPDF exceptions.
void runPageIntoPdf(fz_context* ctx, fz_page* page, fz_device* pdfDevice, FontSubsetter& subsetter);

}  // namespace paxodor::engine

#endif
