#pragma once

#include <cstdint>

struct fz_context;
struct fz_device;
struct fz_page;
struct pdf_document;

namespace paxodor::engine {

class FontSubsetter;
class ShadePainter;

// What a page may draw: its drawing calls, and a quarter more for every point of a path
// and every glyph of a text, which the PDF device writes out one by one. MuPDF repeats a
// tiled brush's cell by itself in some cases, which hostile sizes make billions of
// times; the largest page markup the engine takes draws a few million. Beyond this the
// page fails with "too much drawing on the page".
inline constexpr int64_t kMaxDrawingPerPage = 5000000;
// Points of a path or glyphs of a text that count as one drawing call.
inline constexpr int64_t kPointsPerDrawingCall = 4;

// Runs `page` into MuPDF's PDF device `pdfDevice` through a device of ours that passes
// every call on, notes the glyphs each font draws (for `subsetter`), and does what the
// PDF device cannot: smooth shadings (XPS gradient brushes) become images, stroke clips
// become masks, soft masks are kept to what they mask, and tiled brushes become tiling
// patterns of `doc` (placed through its image store, see image_store.h). The gradients
// are painted by `painter`, which serves every page of the run. May throw MuPDF
// exceptions.
void runPageIntoPdf(fz_context* ctx, pdf_document* doc, fz_page* page, fz_device* pdfDevice,
                    FontSubsetter& subsetter, ShadePainter& painter);

}  // namespace paxodor::engine
