#include "engine/page_device.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "engine/font_subsetter.h"
#include "engine/image_store.h"
#include "engine/shade_painter.h"
#include "engine/tiling_pattern.h"

namespace paxodor::engine {
namespace {

// Cells of tiled brushes a page may repeat: the cell is written once, but readers draw
// every copy of it.
constexpr int64_t kMaxTilesPerPage = 20000;
// Images a page may place, each of which the PDF device compares with those it has.
constexpr int64_t kMaxImagesPerPage = 20000;
// Groups a page may open, a soft mask counting three (below): each becomes a form of
// its own, which the PDF device files in the page's resources, a sorted dictionary, so
// that their cost grows with the square of their number (twenty thousand masks, a few
// seconds). A tiled brush whose cell holds a mask repeats it with every cell.
constexpr int64_t kMaxGroupsPerPage = 60000;
// Gradients a page may paint. A repeating or reflected gradient brush comes as one
// gradient per repetition, and MuPDF makes as many as the shape holds: a hostile period
// of a hundred-thousandth of a point makes a hundred million, more than a day's work.
// Beyond this many the page fails.
constexpr int64_t kMaxShadesPerPage = 100000;
// Gradients waiting to be painted into one image: a longer run is painted in parts.
constexpr size_t kMaxPendingShades = 1024;
// What a page may spend on painting gradients, in pixels painted (a few seconds' work; see
// ShadePainter). Beyond this the images are made coarser.
constexpr double kMaxShadeWork = 1e9;
// Larger than any page PDF allows (14,400 points a side), for areas with no bounds.
const fz_rect kLargestArea = {-14400, -14400, 14400, 14400};

// A clip in force: its bounds within the clips around it, and whether it is a mask whose
// group ends with it.
struct Clip {
  fz_rect bounds;
  bool endsGroup;
};

// A tiled brush being recorded: its cell is drawn once, into a display list, which then
// becomes a tiling pattern (or, where none can repeat it, is drawn once).
struct TileRecord {
  fz_display_list* list;
  fz_device* recorder;
  fz_device* outer;  // where the tiling goes
  fz_rect area;      // in the tiling's own space
  Tiling tiling;
  fz_rect visible;  // on the page: what the clips around the tiling leave
  // The cells the page could still repeat when the cell began: what tilings within the
  // cell take, they take again for every further copy of it that readers draw.
  int64_t tilesLeft;
};

struct PageDevice {
  fz_device super;
  fz_device* target;
  pdf_document* doc;
  FontSubsetter* subsetter;
  std::vector<Clip>* clips;  // innermost last
  // Gradients in a row (nothing else comes between) with the same opacity become one image
  // (a very long run, a few): a repeating or reflected gradient brush comes as one
  // gradient per repetition, each of which would otherwise be an image of the whole area
  // (hundreds of them for a short gradient over a large shape), with seams where the
  // repetitions meet.
  std::vector<PlacedShade>* pending;  // each shade a reference of ours
  ShadePainter* painter;
  int64_t shadesLeft;    // gradients the page may still paint
  double shadeWorkLeft;  // and what it may still spend on painting them
  float pendingAlpha;
  fz_color_params pendingParams;
  // MuPDF's PDF device draws a tiled brush's cell once and no more, so the tiling is
  // done here: innermost last.
  std::vector<TileRecord>* tiles;
  int64_t tilesLeft;    // cells the page may still repeat
  int64_t drawingLeft;  // what the page may still draw
  int64_t imagesLeft;
  int64_t groupsLeft;
};

PageDevice* self(fz_device* dev) { return reinterpret_cast<PageDevice*>(dev); }

// The bounds of what the clips in force leave visible.
fz_rect visible(fz_device* dev) {
  const auto* clips = self(dev)->clips;
  return clips->empty() ? fz_infinite_rect : clips->back().bounds;
}

// Paints the gradients waiting to be drawn (below), before anything else is.
void flush(fz_context* ctx, fz_device* dev);

constexpr const char* kTooMuchDrawing = "too much drawing on the page";

// Takes `amount` from one of the page's budgets; the page fails with `what` when it runs out.
void spend(fz_context* ctx, int64_t& left, int64_t amount, const char* what) {
  left -= amount;
  if (left < 0) fz_throw(ctx, FZ_ERROR_GENERIC, "%s", what);
}
// Counts a drawing call against what the page may draw (with the `points` of its path
// or the glyphs of its text).
void charge(fz_context* ctx, fz_device* dev, int64_t points) {
  spend(ctx, self(dev)->drawingLeft, 1 + points / kPointsPerDrawingCall, kTooMuchDrawing);
}
// Every drawing call but a gradient's starts here: it is counted, and the gradients
// waiting are drawn first.
void enter(fz_context* ctx, fz_device* dev, int64_t points = 0) {
  charge(ctx, dev, points);
  flush(ctx, dev);
}
int64_t points(fz_context* ctx, const fz_path* path) {
  static const fz_path_walker counter = {
      [](fz_context*, void* n, float, float) { ++*static_cast<int64_t*>(n); },
      [](fz_context*, void* n, float, float) { ++*static_cast<int64_t*>(n); },
      [](fz_context*, void* n, float, float, float, float, float, float) {
        *static_cast<int64_t*>(n) += 3;
      },
      [](fz_context*, void* n) { ++*static_cast<int64_t*>(n); },
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  int64_t n = 0;
  fz_walk_path(ctx, path, &counter, &n);
  return n;
}
void countImages(fz_context* ctx, fz_device* dev, int64_t images = 1) {
  spend(ctx, self(dev)->imagesLeft, images, "too many images on the page");
}
void countGroups(fz_context* ctx, fz_device* dev, int64_t groups) {
  spend(ctx, self(dev)->groupsLeft, groups, "too many transparency groups on the page");
}

void pushClip(fz_context* ctx, fz_device* dev, fz_rect bounds, bool endsGroup = false) {
  auto* d = self(dev);
  try {
    d->clips->push_back(Clip{fz_intersect_rect(visible(dev), bounds), endsGroup});
  } catch (const std::bad_alloc&) {
    fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
  }
}

// Takes the innermost clip off the stack; one that bounds nothing and ends no group when
// there is none.
Clip popClipRecord(fz_device* dev) {
  auto* clips = self(dev)->clips;
  if (clips->empty()) return Clip{fz_infinite_rect, false};
  const Clip innermost = clips->back();
  clips->pop_back();
  return innermost;
}

void dropTile(fz_context* ctx, const TileRecord& t) {
  fz_drop_device(ctx, t.recorder);
  fz_drop_display_list(ctx, t.list);
}

fz_pixmap* noPixels(fz_context* ctx, fz_image*, fz_irect*, int, int, int*) {
  fz_throw(ctx, FZ_ERROR_GENERIC, "a tiled brush cannot be written without the image store");
}
size_t standInSize(fz_context*, fz_image*) { return sizeof(fz_image); }
void dropNothing(fz_context*, fz_image*) {}

// An image with no pixels of its own, which the image store turns into a form: were it
// ever written as an image, writing it fails.
fz_image* newStandIn(fz_context* ctx) {
  return fz_new_image_of_size(ctx, 1, 1, 8, fz_device_gray(ctx), 96, 96, 0, 0, nullptr, nullptr,
                              nullptr, sizeof(fz_image), noPixels, standInSize, dropNothing);
}

// Notes the glyphs of a text for the subsetter; returns how many there are.
int64_t noteText(fz_device* dev, const fz_text* text) {
  int64_t glyphs = 0;
  for (const fz_text_span* span = text->head; span; span = span->next) {
    for (int i = 0; i < span->len; ++i)
      self(dev)->subsetter->noteGlyph(span->font, span->items[i].gid);
    glyphs += span->len;
  }
  return glyphs;
}

void fillPath(fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm,
              fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
  enter(ctx, dev, points(ctx, path));
  fz_fill_path(ctx, self(dev)->target, path, evenOdd, ctm, cs, color, alpha, cp);
}
void strokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* st,
                fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
                fz_color_params cp) {
  enter(ctx, dev, points(ctx, path));
  fz_stroke_path(ctx, self(dev)->target, path, st, ctm, cs, color, alpha, cp);
}
void clipPath(fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm,
              fz_rect scissor) {
  enter(ctx, dev, points(ctx, path));
  fz_clip_path(ctx, self(dev)->target, path, evenOdd, ctm, scissor);
  pushClip(ctx, dev, fz_bound_path(ctx, path, nullptr, ctm));
}
void fillText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
              fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
  enter(ctx, dev, noteText(dev, text));
  fz_fill_text(ctx, self(dev)->target, text, ctm, cs, color, alpha, cp);
}
void strokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* st,
                fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
                fz_color_params cp) {
  enter(ctx, dev, noteText(dev, text));
  fz_stroke_text(ctx, self(dev)->target, text, st, ctm, cs, color, alpha, cp);
}
void clipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
              fz_rect scissor) {
  enter(ctx, dev, noteText(dev, text));
  fz_clip_text(ctx, self(dev)->target, text, ctm, scissor);
  pushClip(ctx, dev, fz_bound_text(ctx, text, nullptr, ctm));
}
void clipStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* st,
                    fz_matrix ctm, fz_rect scissor) {
  enter(ctx, dev, noteText(dev, text));
  fz_clip_stroke_text(ctx, self(dev)->target, text, st, ctm, scissor);
  pushClip(ctx, dev, fz_bound_text(ctx, text, st, ctm));
}
void ignoreText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  enter(ctx, dev, noteText(dev, text));
  fz_ignore_text(ctx, self(dev)->target, text, ctm);
}
// An image with a soft mask of its own replaces the soft mask in force. MuPDF offers no way
// to ask whether an image will be written with one, so under a mask every image goes into
// a group of its own: the mask then applies to the group, and the image's own within it.
void paintImage(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, float alpha,
                fz_color_params cp) {
  auto* d = self(dev);
  const bool underMask =
      std::any_of(d->clips->begin(), d->clips->end(), [](const Clip& c) { return c.endsGroup; });
  if (!underMask) {
    fz_fill_image(ctx, d->target, img, ctm, alpha, cp);
    return;
  }
  // Bounds larger than any page, as for masks (below).
  fz_begin_group(ctx, d->target, kLargestArea, nullptr, 0, 0, FZ_BLEND_NORMAL, 1);
  fz_fill_image(ctx, d->target, img, ctm, alpha, cp);
  fz_end_group(ctx, d->target);
}
void fillImage(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, float alpha,
               fz_color_params cp) {
  enter(ctx, dev);
  countImages(ctx, dev);
  paintImage(ctx, dev, img, ctm, alpha, cp);
}
void fillImageMask(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, fz_colorspace* cs,
                   const float* color, float alpha, fz_color_params cp) {
  enter(ctx, dev);
  countImages(ctx, dev);
  fz_fill_image_mask(ctx, self(dev)->target, img, ctm, cs, color, alpha, cp);
}
void clipImageMask(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, fz_rect scissor) {
  enter(ctx, dev);
  countImages(ctx, dev);
  fz_clip_image_mask(ctx, self(dev)->target, img, ctm, scissor);
  pushClip(ctx, dev, fz_transform_rect(fz_unit_rect, ctm));
}
void popClip(fz_context* ctx, fz_device* dev) {
  enter(ctx, dev);
  const bool endsGroup = popClipRecord(dev).endsGroup;
  fz_pop_clip(ctx, self(dev)->target);
  if (endsGroup) fz_end_group(ctx, self(dev)->target);
}
// MuPDF's PDF device mishandles the state around a soft mask: the mask stays set after
// the content it masks (whatever followed a mask was masked too), and the position that
// the mask's own content last set is taken for the page's (whatever followed was drawn
// out of place). Both groups below are forms of their own, which PDF readers enter and
// leave with the state saved and restored: one holds the mask's content, one the mask
// with the content it masks. Neither changes what is drawn.
void beginMask(fz_context* ctx, fz_device* dev, fz_rect area, int luminosity, fz_colorspace* cs,
               const float* bc, fz_color_params cp) {
  enter(ctx, dev);
  countGroups(ctx, dev, 3);
  auto* d = self(dev);
  // The device does not always give the bounds of a mask or group in the space it is
  // drawn in, so all three take bounds larger than any page.
  fz_begin_group(ctx, d->target, kLargestArea, nullptr, 0, 0, FZ_BLEND_NORMAL, 1);
  fz_begin_mask(ctx, d->target, kLargestArea, luminosity, cs, bc, cp);
  fz_begin_group(ctx, d->target, kLargestArea, nullptr, 0, 0, FZ_BLEND_NORMAL, 1);
  pushClip(ctx, dev, area);  // neither the mask nor what it masks reaches beyond its area
}
void endMask(fz_context* ctx, fz_device* dev) {
  enter(ctx, dev);
  auto* d = self(dev);
  fz_end_group(ctx, d->target);
  fz_end_mask(ctx, d->target);
  // The mask now acts as a clip over its area until pop_clip, which ends the outer group.
  if (d->clips->empty())
    pushClip(ctx, dev, fz_infinite_rect, true);
  else
    d->clips->back().endsGroup = true;
}
// PDF cannot clip to a stroke, and MuPDF's PDF device clips to the path's inside instead,
// so a stroke in a gradient or image brush came out as a filled shape. The stroke
// becomes a luminosity mask: white where it paints, black elsewhere.
void clipStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* st,
                    fz_matrix ctm, fz_rect scissor) {
  const float black[3] = {0, 0, 0}, white[3] = {1, 1, 1};
  const fz_rect area = fz_intersect_rect(fz_bound_path(ctx, path, st, ctm), scissor);
  charge(ctx, dev, points(ctx, path));
  beginMask(ctx, dev, area, 1, fz_device_rgb(ctx), black, fz_default_color_params);
  fz_stroke_path(ctx, self(dev)->target, path, st, ctm, fz_device_rgb(ctx), white, 1,
                 fz_default_color_params);
  endMask(ctx, dev);
}
void beginGroup(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated,
                int knockout, int blendmode, float alpha) {
  enter(ctx, dev);
  countGroups(ctx, dev, 1);
  fz_begin_group(ctx, self(dev)->target, area, cs, isolated, knockout, blendmode, alpha);
}
void endGroup(fz_context* ctx, fz_device* dev) {
  enter(ctx, dev);
  fz_end_group(ctx, self(dev)->target);
}
int beginTile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xstep, float ystep,
              fz_matrix ctm, int) {
  enter(ctx, dev);
  auto* d = self(dev);
  const fz_rect around = fz_intersect_rect(visible(dev), kLargestArea);
  // Tile content has its own coordinates: the page's clips do not bound it.
  pushClip(ctx, dev, fz_infinite_rect);
  d->clips->back().bounds = fz_infinite_rect;
  fz_display_list* list = fz_new_display_list(ctx, fz_infinite_rect);
  fz_device* recorder = nullptr;
  fz_try(ctx) recorder = fz_new_list_device(ctx, list);
  fz_catch(ctx) {
    fz_drop_display_list(ctx, list);
    fz_rethrow(ctx);
  }
  const TileRecord record{.list = list,
                          .recorder = recorder,
                          .outer = d->target,
                          .area = area,
                          .tiling = {view, xstep, ystep, ctm},
                          .visible = around,
                          .tilesLeft = d->tilesLeft};
  try {
    d->tiles->push_back(record);
  } catch (const std::bad_alloc&) {
    dropTile(ctx, record);
    fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
  }
  d->target = recorder;
  return 0;  // the interpreter draws the cell, into the recorder
}

// Fills what the clips leave of the tiling's area with the tiling, written as a pattern.
// The cell is drawn once instead where a pattern cannot repeat it: a cell without area,
// steps of zero or not numbers, a tiling space collapsed onto a line (nothing a reader
// could lay cells out in), or an output without the image store through which the
// pattern is placed.
void paintTiling(fz_context* ctx, fz_device* dev, const TileRecord& t) {
  auto* d = self(dev);
  ImageStore* store = ImageStore::active(d->doc);
  if (!store || !patternCanTile(t.tiling)) {
    fz_run_display_list(ctx, t.list, t.outer, fz_identity, fz_infinite_rect, nullptr);
    return;
  }
  const fz_rect place = fz_intersect_rect(fz_transform_rect(t.area, t.tiling.ctm), t.visible);
  if (!(place.x1 - place.x0 > 0 && place.y1 - place.y0 > 0)) return;  // nothing is visible
  // MuPDF's PDF device places images and nothing like a form of ours: the form is placed
  // as an image that stands for it.
  countImages(ctx, dev);
  pdf_obj* form = nullptr;
  fz_image* standIn = nullptr;
  fz_var(form);
  fz_var(standIn);
  fz_try(ctx) {
    form = newTilingForm(ctx, d->doc, t.list, t.tiling, place);
    standIn = newStandIn(ctx);
    store->standIn(standIn, form);
    fz_fill_image(
        ctx, t.outer, standIn,
        fz_make_matrix(place.x1 - place.x0, 0, 0, place.y1 - place.y0, place.x0, place.y0), 1,
        fz_default_color_params);
  }
  fz_always(ctx) {
    fz_drop_image(ctx, standIn);
    pdf_drop_obj(ctx, form);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

void endTile(fz_context* ctx, fz_device* dev) {
  enter(ctx, dev);
  auto* d = self(dev);
  popClipRecord(dev);
  if (d->tiles->empty()) return;
  const TileRecord t = d->tiles->back();
  d->tiles->pop_back();
  d->target = t.outer;
  fz_try(ctx) {
    fz_close_device(ctx, t.recorder);
    // The cells that meet both the area to tile and what the clips leave visible; a cell
    // is the view moved by whole steps.
    const Tiling& g = t.tiling;
    const fz_rect seen = fz_transform_rect(t.visible, fz_invert_matrix(g.ctm));
    const fz_rect a = fz_intersect_rect(t.area, seen);
    if (g.xstep != 0 && g.ystep != 0 && !fz_is_empty_rect(a)) {
      const float sx = std::fabs(g.xstep), sy = std::fabs(g.ystep);
      const double x0 = std::floor((a.x0 - g.view.x1) / sx),
                   x1 = std::ceil((a.x1 - g.view.x0) / sx);
      const double y0 = std::floor((a.y0 - g.view.y1) / sy),
                   y1 = std::ceil((a.y1 - g.view.y0) / sy);
      const double cells = std::max(0.0, x1 - x0) * std::max(0.0, y1 - y0);
      // Tilings inside the cell are repeated with every copy of it: their cells count
      // once for each copy.
      const double tiles = cells + (cells - 1) * static_cast<double>(t.tilesLeft - d->tilesLeft);
      if (!(tiles <= static_cast<double>(d->tilesLeft))) {  // or not a number
        fz_warn(ctx, "too many tiles (%g): drawn once", tiles);
        fz_run_display_list(ctx, t.list, t.outer, fz_identity, fz_infinite_rect, nullptr);
      } else if (cells > 0) {
        d->tilesLeft -= static_cast<int64_t>(tiles);
        paintTiling(ctx, dev, t);
      }
    }
  }
  fz_always(ctx) dropTile(ctx, t);
  fz_catch(ctx) fz_rethrow(ctx);
}
void renderFlags(fz_context* ctx, fz_device* dev, int set, int clear) {
  enter(ctx, dev);
  fz_render_flags(ctx, self(dev)->target, set, clear);
}
void setDefaultColorspaces(fz_context* ctx, fz_device* dev, fz_default_colorspaces* cs) {
  enter(ctx, dev);
  fz_set_default_colorspaces(ctx, self(dev)->target, cs);
}
void beginLayer(fz_context* ctx, fz_device* dev, const char* name) {
  enter(ctx, dev);
  fz_begin_layer(ctx, self(dev)->target, name);
}
void endLayer(fz_context* ctx, fz_device* dev) {
  enter(ctx, dev);
  fz_end_layer(ctx, self(dev)->target);
}

// The PDF device drops smooth shadings; we paint them into an image over the part the clips
// leave visible.
void paintShades(fz_context* ctx, fz_device* dev, const std::vector<PlacedShade>& shades,
                 float alpha, fz_color_params cp) {
  fz_rect area = fz_empty_rect;
  for (const PlacedShade& p : shades)
    area = fz_union_rect(area, fz_bound_shade(ctx, p.shade, p.ctm));
  area = fz_intersect_rect(area, visible(dev));
  // An unbounded shading outside any clip: keep it to a sane size.
  area = fz_intersect_rect(area, kLargestArea);
  // Empty, or not a number (from hostile transforms).
  if (!(area.x1 - area.x0 > 0 && area.y1 - area.y0 > 0)) return;
  auto* d = self(dev);
  fz_matrix placement;
  fz_image* image = d->painter->paint(shades, area, cp, d->shadeWorkLeft, placement);
  fz_try(ctx) paintImage(ctx, dev, image, placement, alpha, cp);
  fz_always(ctx) fz_drop_image(ctx, image);
  fz_catch(ctx) fz_rethrow(ctx);
}

void dropPending(fz_context* ctx, std::vector<PlacedShade>* pending) {
  for (const PlacedShade& p : *pending) fz_drop_shade(ctx, p.shade);
  pending->clear();
}

void flush(fz_context* ctx, fz_device* dev) {
  auto* d = self(dev);
  if (d->pending->empty()) return;
  fz_try(ctx) paintShades(ctx, dev, *d->pending, d->pendingAlpha, d->pendingParams);
  fz_always(ctx) dropPending(ctx, d->pending);
  fz_catch(ctx) fz_rethrow(ctx);
}

bool sameParams(fz_color_params a, fz_color_params b) {
  return a.ri == b.ri && a.bp == b.bp && a.op == b.op && a.opm == b.opm;
}

void fillShade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha,
               fz_color_params cp) {
  auto* d = self(dev);
  spend(ctx, d->shadesLeft, 1, "too many gradients on the page");
  if (!d->pending->empty() && (d->pendingAlpha != alpha || !sameParams(d->pendingParams, cp) ||
                               d->pending->size() >= kMaxPendingShades))
    flush(ctx, dev);
  try {
    d->pending->push_back(PlacedShade{shade, ctm});
  } catch (const std::bad_alloc&) {
    fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
  }
  fz_keep_shade(ctx, shade);
  d->pendingAlpha = alpha;
  d->pendingParams = cp;
}

void closeDevice(fz_context* ctx, fz_device* dev) { flush(ctx, dev); }

}  // namespace

void runPageIntoPdf(fz_context* ctx, pdf_document* doc, fz_page* page, fz_device* pdfDevice,
                    FontSubsetter& subsetter, ShadePainter& painter) {
  // The clip stack must be gone before an error leaves this frame (MuPDF errors are
  // long jumps), so the error is caught here and thrown again afterwards.
  int code = 0;
  char message[256] = "";
  fz_var(code);
  {
    std::vector<Clip> clips;
    std::vector<PlacedShade> pending;
    std::vector<TileRecord> tiles;
    PageDevice* dev = nullptr;
    fz_var(dev);
    fz_try(ctx) {
      dev = fz_new_derived_device(ctx, PageDevice);
      dev->target = pdfDevice;
      dev->doc = doc;
      dev->subsetter = &subsetter;
      dev->clips = &clips;
      dev->pending = &pending;
      dev->painter = &painter;
      dev->tiles = &tiles;
      dev->tilesLeft = kMaxTilesPerPage;
      dev->drawingLeft = kMaxDrawingPerPage;
      dev->imagesLeft = kMaxImagesPerPage;
      dev->groupsLeft = kMaxGroupsPerPage;
      dev->shadesLeft = kMaxShadesPerPage;
      dev->shadeWorkLeft = kMaxShadeWork;
      fz_device& s = dev->super;
      s.fill_path = fillPath;
      s.stroke_path = strokePath;
      s.clip_path = clipPath;
      s.clip_stroke_path = clipStrokePath;
      s.fill_text = fillText;
      s.stroke_text = strokeText;
      s.clip_text = clipText;
      s.clip_stroke_text = clipStrokeText;
      s.ignore_text = ignoreText;
      s.fill_shade = fillShade;
      s.fill_image = fillImage;
      s.fill_image_mask = fillImageMask;
      s.clip_image_mask = clipImageMask;
      s.pop_clip = popClip;
      s.begin_mask = beginMask;
      s.end_mask = endMask;
      s.begin_group = beginGroup;
      s.end_group = endGroup;
      s.begin_tile = beginTile;
      s.end_tile = endTile;
      s.render_flags = renderFlags;
      s.set_default_colorspaces = setDefaultColorspaces;
      s.begin_layer = beginLayer;
      s.end_layer = endLayer;
      s.close_device = closeDevice;
      fz_run_page(ctx, page, &dev->super, fz_identity, nullptr);
      fz_close_device(ctx, &dev->super);
    }
    fz_always(ctx) {
      fz_drop_device(ctx, dev ? &dev->super : nullptr);
      dropPending(ctx, &pending);
      for (const TileRecord& t : tiles) dropTile(ctx, t);
      painter.endPage();
    }
    fz_catch(ctx) {
      code = fz_caught(ctx);
      fz_strlcpy(message, fz_caught_message(ctx), sizeof message);
    }
  }
  if (code) fz_throw(ctx, code, "%s", message);
}

}  // namespace paxodor::engine
