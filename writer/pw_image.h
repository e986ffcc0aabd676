#pragma once

// Image import: the context's image table, the document's XObject table, image XObjects
// and their placement on pages, and the JPEG, GIF, PNG and TIFF loaders.

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "writer/pw_context.h"
#include "writer/pw_source.h"

namespace paxodor {

enum PwImageFilter : int32_t {
  PW_FILTER_NONE = 0,
  PW_FILTER_LZW = 1,
  PW_FILTER_RUNLENGTH = 2,
  PW_FILTER_CCITT = 3,
  PW_FILTER_DCT = 4,
  PW_FILTER_FLATE = 5,
};

// Colour spaces of an image beyond the colour kinds: an image mask, and the first
// colour-space table entry (a colorized image uses PW_IMAGE_COLORIZED + entry index).
constexpr int32_t PW_IMAGE_MASK = 9;
constexpr int32_t PW_IMAGE_COLORIZED = 10;

enum PwXObjectKind : int32_t {
  PW_XOBJECT_IMAGE = 1,
  PW_XOBJECT_TEMPLATE = 2,
  PW_XOBJECT_PATTERN = 4
};

// One slot of the image table.
struct PwImage {
  FILE* file = nullptr;  // open while the loader works
  std::string name;
  int32_t referenceKind = 0;  // 0 embedded, 1 external file, 2 URL
  float width = 0, height = 0;
  int32_t bitsPerComponent = 0;
  int32_t components = 0;
  int32_t filter = PW_FILTER_NONE;
  int32_t colorSpace = 0;
  int32_t invert = 0;
  int32_t transparent = 0;
  std::array<uint8_t, 4> transparentColor{};
  int32_t maskImage = -1;
  int32_t predictor = 1;
  int32_t paletteSize = 0;
  const uint8_t* palette = nullptr;  // RGB triples, owned by the loader while it works
  float resX = 0, resY = 0;
  int32_t inUse = 0;
  std::string extraDecodeParms;
  int32_t strips = 1;
  int32_t rowsPerStrip = 1;
  int32_t paletteObject = -1;
  int32_t passThrough = 0;
  void* loader = nullptr;  // the loader's reading state while it works
  int32_t xobject = 0;
  PwSource source;
};

struct PwXObject {
  int32_t number = 0;
  int32_t flags = 0;  // 1 added, 2 used by the current page
  int32_t kind = PW_XOBJECT_IMAGE;
};

class PwImageTable : public PwModule {
 public:
  explicit PwImageTable(PwContext* ctx)
      : images(PwAllocator<PwImage>(ctx)), xobjects(PwAllocator<PwXObject>(ctx)) {}
  void resetDocument(PwContext* ctx) override;
  void freeDocument(PwContext* ctx) override;
  void writePageResources(PwContext* ctx) override;

  PwVector<PwImage> images;
  PwVector<PwXObject> xobjects;
  bool imageWarning = false;  // report failed loads
  bool masked = false;        // the next image opened by type code gets the option "masked"
  int templateIndex = -1;     // the XObject of the template or pattern being defined
};

// The context's tables, plugged in at first use.
PwImageTable& pw_image_table(PwContext* ctx);
// The slot at index, or null outside the table.
PwImage* pw_image(PwContext* ctx, int index);

// type "png", "gif", "tiff" or "jpeg" (any case); options "page", "masked", "mask",
// "colorize", "invert" or "ignoremask" with its integer parameter. The image index or -1.
int pw_open_image_file(PwContext* ctx, const char* type, const char* fileName, const char* options,
                       int parameter);
// Codes 1 tiff, 2 jpeg, 3 gif, 4 png.
int pw_open_image_file_type(PwContext* ctx, int type, const char* fileName);
int pw_open_image_file_page(PwContext* ctx, int type, const char* fileName, int page);
void pw_place_image(PwContext* ctx, int image, float x, float y, float scale);
void pw_place_image_body(PwContext* ctx, int image, float x, float y, float scale);
void pw_close_image(PwContext* ctx, int image);
void pw_close_image_checked(PwContext* ctx, int image);

// Writes the slot's XObject (and, with newPalette, its palette) with the data of its
// source; the loaders call it.
void pw_write_image_object(PwContext* ctx, int image, int newPalette);
void pw_reset_image_slot(PwImage& slot);
void pw_release_image(PwContext* ctx, int image);
void pw_init_image_table(PwContext* ctx);
void pw_grow_image_table(PwContext* ctx);
void pw_free_images(PwContext* ctx);

void pw_reset_xobject_table(PwContext* ctx);
int pw_add_xobject(PwContext* ctx, int kind, int number);
void pw_write_xobject_resources(PwContext* ctx);
void pw_append_xobject_entries(PwContext* ctx, std::string& text);
void pw_merge_xobject_resources(PwContext* ctx, std::string& resources);
void pw_free_xobjects(PwContext* ctx);

// The loaders: the slot index or -1.
int pw_load_jpeg(PwContext* ctx, int image, const char* fileName, const char* options,
                 int parameter);
int pw_load_gif(PwContext* ctx, int image, const char* fileName, const char* options,
                int parameter);
int pw_load_png(PwContext* ctx, int image, const char* fileName, const char* options,
                int parameter);
int pw_load_tiff(PwContext* ctx, int image, const char* fileName, const char* options,
                 int parameter);

// Shared by the loaders' option checks: "masked" needs -1 or an image mask of one strip
// in use; "colorize" one component and an existing colour-space entry.
bool pw_image_mask_usable(PwContext* ctx, int mask);
bool pw_image_colorize(PwContext* ctx, PwImage& slot, int space);
// A failed load, reported when the "imagewarning" flag is set.
void pw_image_warning(PwContext* ctx, const char* fileName);

uint16_t pw_jpeg_read_u16(const uint8_t* bytes);
// The next marker code after 0xFF (fill bytes and stuffed zeros skipped), 256 at the end.
int pw_jpeg_next_marker(FILE* file);
void pw_jpeg_source_init(PwContext* ctx, PwSource* source);
int pw_jpeg_source_fill(PwContext* ctx, PwSource* source);
void pw_gif_source_init(PwContext* ctx, PwSource* source);
int pw_gif_source_fill(PwContext* ctx, PwSource* source);
// 0, or 1 on a short read.
int pw_gif_read_palette(FILE* file, int count, uint8_t* palette);
// A big-endian 32-bit value, or -1 on a short read.
int32_t pw_read_be32(FILE* file);
// 0 header read (pass-through decided, the file at the first IDAT data), 1 no PNG
// signature, 2 damaged header or no IDAT chunk.
int pw_png_probe(PwContext* ctx, PwImage& slot, FILE* file);
void pw_png_source_init(PwContext* ctx, PwSource* source);
int pw_png_source_fill(PwContext* ctx, PwSource* source);
void pw_png_source_end(PwContext* ctx, PwSource* source);
void pw_tiff_source_init(PwContext* ctx, PwSource* source);
int pw_tiff_strip_fill(PwContext* ctx, PwSource* source);
// 16 when any colour-map entry needs 16 bits, else 8.
int pw_tiff_colormap_is_16bit(int count, const uint16_t* red, const uint16_t* green,
                              const uint16_t* blue);

}  // namespace paxodor
