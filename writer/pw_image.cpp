/*
 * Keeps a context's image slots and the document's XObject entries (object number, flags, kind) in
 * one module. pw_open_image_file picks a free slot and hands it to a loader, which fills it and
 * calls pw_write_image_object. That call pauses any page content stream, writes the image
 * dictionary and stream (and a palette object), appends an XObject entry whose index is the slot's
 * xobject, then resumes the stream. Placing an image writes a q/cm/Do/Q group per strip and sets
 * flag 2 on each entry drawn; the resource writers collect and clear those flags, so each page
 * lists only what it drew. Closing resets the slot but keeps its XObject entry.
 */
#include "writer/pw_image.h"

#include <cmath>
#include <cstring>

#include "reader/report_error.h"
#include "writer/pw_color.h"
#include "writer/pw_document.h"
#include "writer/pw_graphics.h"
#include "writer/pw_output.h"
#include "writer/pw_text.h"
#include "writer/pw_xref.h"

namespace paxodor {

namespace {

// Starting size of the image table and the floor of its growth.
constexpr size_t kInitialSlots = 128;
// Indexed by PwImageFilter value; index 0 (no filter) has no name.
constexpr const char* kFilterNames[] = {
    "", "LZWDecode", "RunLengthDecode", "CCITTFaxDecode", "DCTDecode", "FlateDecode"};

// Values outside 1..5 give an empty name.
const char* filterName(int filter) { return filter > 0 && filter < 6 ? kFilterNames[filter] : ""; }

bool inPage(const PwContext* ctx) { return pw_current_scope(ctx) == PW_SCOPE_PAGE; }

// Builds one "/I<tag><index> <object> 0 R " entry per XObject with flag 2, clearing that flag as
// it goes, so a second call without new placements returns an empty string. The index matches the
// name written by Do, and the object number is shifted by objectBase.
std::string usedEntries(PwContext* ctx) {
  std::string entries;
  auto& table = pw_image_table(ctx).xobjects;
  for (size_t i = 0; i < table.size(); ++i) {
    if (!(table[i].flags & 2)) continue;
    table[i].flags &= ~2;
    entries += pw_sprintf(ctx, "/I%s%d %ld 0 R ", ctx->resourceTag, static_cast<int>(i),
                          static_cast<long>(table[i].number) + ctx->objectBase);
  }
  return entries;
}

// Indices outside the table, such as -1, are ignored.
void markUsed(PwContext* ctx, int entry) {
  auto& table = pw_image_table(ctx).xobjects;
  if (entry >= 0 && static_cast<size_t>(entry) < table.size()) table[entry].flags |= 2;
}

// An image index the caller may place or close; reported otherwise.
PwImage* usableImage(PwContext* ctx, int image) {
  PwImage* slot = pw_image(ctx, image);
  auto& xobjects = pw_image_table(ctx).xobjects;
  // Refuses free slots, slots whose xobject lies outside the table, and slots pointing at a
  // pattern entry.
  if (!slot || !slot->inUse || slot->xobject < 0 ||
      static_cast<size_t>(slot->xobject) >= xobjects.size() ||
      xobjects[slot->xobject].kind == PW_XOBJECT_PATTERN) {
    reportWriterError(kPwValue, "image index unusable");
    return nullptr;
  }
  return slot;
}

// Each component becomes a range of one value, e.g. RGB (255, 0, 0) gives /Mask[255 255 0 0 0 0];
// gray and indexed use one pair and CMYK four.
void writeColorKeyMask(PwContext* ctx, const PwImage& slot) {
  const auto& c = slot.transparentColor;
  switch (slot.colorSpace) {
    case PW_COLOR_GRAY:
    case PW_COLOR_INDEXED:
      pw_printf(ctx, "/Mask[%d %d] ", c[0], c[0]);
      break;
    case PW_COLOR_RGB:
      pw_printf(ctx, "/Mask[%d %d %d %d %d %d] ", c[0], c[0], c[1], c[1], c[2], c[2]);
      break;
    case PW_COLOR_CMYK:
      pw_printf(ctx, "/Mask[%d %d %d %d %d %d %d %d] ", c[0], c[0], c[1], c[1], c[2], c[2], c[3],
                c[3]);
      break;
    default:
      reportWriterError(kPwInternal, "no colour-key mask for this colour space");
      break;
  }
}

// For indexed images the hival is paletteSize - 1 (256 entries give 255); a palette object number
// is allocated only with newPalette, otherwise the earlier paletteObject is referenced again. A
// colorized image refers to colour-space entry colorSpace - PW_IMAGE_COLORIZED and marks it used.
void writeColorSpace(PwContext* ctx, PwImage& slot, int newPalette) {
  if (slot.colorSpace == PW_COLOR_INDEXED) {
    if (newPalette) slot.paletteObject = pw_new_object_id(ctx);
    pw_puts(ctx, "/ColorSpace[/Indexed/DeviceRGB ");
    pw_printf(ctx, "%d %ld 0 R] ", slot.paletteSize - 1,
              static_cast<long>(slot.paletteObject) + ctx->objectBase);
  } else if (slot.colorSpace == PW_IMAGE_MASK) {
    pw_puts(ctx, "/ImageMask true ");
  } else if (slot.colorSpace >= PW_IMAGE_COLORIZED) {
    PwColorSpace* space = pw_colorspace(ctx, slot.colorSpace - PW_IMAGE_COLORIZED);
    if (!space) {
      reportWriterError(kPwInternal, "colorized image without its colour space");
      pw_puts(ctx, "/ColorSpace/DeviceGray ");
      return;
    }
    space->used = 1;
    pw_printf(ctx, "/ColorSpace %ld 0 R ", static_cast<long>(space->number) + ctx->objectBase);
    // A separation paints its full tint at 1, where gray is white: the samples are
    // inverted once per image, not per strip.
    if (newPalette) slot.invert = !slot.invert;
  } else {
    pw_printf(ctx, "/ColorSpace/%s ", pw_colorspace_name(slot.colorSpace));
  }
}

// Columns is omitted at 1728, the CCITTFaxDecode default; entries are written without separators
// inside the caller's dictionary.
void writeCcittParms(PwContext* ctx, const PwImage& slot) {
  if (static_cast<int>(slot.width) != 1728)
    pw_printf(ctx, "/Columns %d", static_cast<int>(slot.width));
  pw_printf(ctx, "/Rows %d", static_cast<int>(slot.height));
}

// With hex output a leading null keeps the parameters aligned with the second filter. Predictor
// entries appear only for Flate or LZW with a predictor other than 1; Colors is written for RGB
// and CMYK, while gray, indexed, mask and colorized use the default of one.
void writeDecodeParms(PwContext* ctx, const PwImage& slot, bool hex) {
  pw_printf(ctx, "/DecodeParms[%s<<", hex ? "null" : "");
  pw_puts(ctx, slot.extraDecodeParms);
  if ((slot.filter == PW_FILTER_FLATE || slot.filter == PW_FILTER_LZW) && slot.predictor != 1) {
    pw_printf(ctx, "/Predictor %d", slot.predictor);
    pw_printf(ctx, "/Columns %d", static_cast<int>(slot.width));
    if (slot.bitsPerComponent != 8) pw_printf(ctx, "/BitsPerComponent %d", slot.bitsPerComponent);
    if (slot.colorSpace == PW_COLOR_RGB) {
      pw_puts(ctx, "/Colors 3");
    } else if (slot.colorSpace == PW_COLOR_CMYK) {
      pw_puts(ctx, "/Colors 4");
    } else if (slot.colorSpace != PW_COLOR_GRAY && slot.colorSpace != PW_COLOR_INDEXED &&
               slot.colorSpace != PW_IMAGE_MASK && slot.colorSpace < PW_IMAGE_COLORIZED) {
      reportWriterError(kPwInternal, "predictor for an unknown colour space");
    }
  }
  if (slot.filter == PW_FILTER_CCITT) writeCcittParms(ctx, slot);
  pw_puts(ctx, ">>] ");
}

// Writes the palette as its own stream object at paletteObject, with its length held in a separate
// indirect object that pw_end_stream_object fills from the start offset.
void writePalette(PwContext* ctx, PwImage& slot) {
  const bool hex = false;  // nothing in this system asks for hex output
  pw_begin_object(ctx, slot.paletteObject);
  pw_puts(ctx, " <<");
  if (hex) {
    pw_puts(ctx, "/Filter[/ASCIIHexDecode] ");
  } else if (pw_compress_level(ctx) != 0) {
    pw_puts(ctx, "/Filter[/FlateDecode] ");
  }
  const int lengthNumber = pw_new_object_id(ctx);
  pw_printf(ctx, "/Length %ld 0 R ", static_cast<long>(lengthNumber) + ctx->objectBase);
  pw_puts(ctx, ">> ");
  pw_put_stream_keyword(ctx);
  // Reported, but the palette is written anyway.
  if (slot.components > 1) reportWriterError(kPwInternal, "indexed image of several components");
  const int64_t start = pw_tell(ctx);
  PwSource palette;
  palette.fill = pw_memory_source_fill;
  palette.buffer = const_cast<uint8_t*>(slot.palette);
  // Three bytes per entry; a null palette or a negative size gives an empty stream.
  palette.bufferSize = slot.palette ? 3 * static_cast<size_t>(std::max(slot.paletteSize, 0)) : 0;
  pw_copy_source_compressed(ctx, &palette, slot.paletteObject, 0);
  pw_end_stream_object(ctx, lengthNumber, start);
}

}  // namespace

// Closes every image still in use before starting fresh tables.
void PwImageTable::resetDocument(PwContext* ctx) {
  pw_free_images(ctx);
  pw_init_image_table(ctx);
  pw_reset_xobject_table(ctx);
}

void PwImageTable::freeDocument(PwContext* ctx) {
  pw_free_images(ctx);
  pw_free_xobjects(ctx);
}

void PwImageTable::writePageResources(PwContext* ctx) { pw_write_xobject_resources(ctx); }

// The initialiser runs only when the module is first installed.
PwImageTable& pw_image_table(PwContext* ctx) {
  return pw_module_installed<PwImageTable>(ctx, PW_MODULE_IMAGES, [](PwContext* c) {
    pw_init_image_table(c);
    pw_reset_xobject_table(c);
  });
}

PwImage* pw_image(PwContext* ctx, int index) {
  auto& images = pw_image_table(ctx).images;
  if (index < 0 || static_cast<size_t>(index) >= images.size()) return nullptr;
  return &images[static_cast<size_t>(index)];
}

// Back to default values: not in use, no mask (-1), predictor 1, one strip.
void pw_reset_image_slot(PwImage& slot) { slot = PwImage{}; }

void pw_init_image_table(PwContext* ctx) {
  auto& images = pw_image_table(ctx).images;
  images = PwVector<PwImage>(PwAllocator<PwImage>(ctx));
  images.resize(kInitialSlots);
}

// Doubles the table, but never below 128 entries, which matters after pw_free_images has emptied
// it.
void pw_grow_image_table(PwContext* ctx) {
  auto& images = pw_image_table(ctx).images;
  images.resize(std::max<size_t>(images.size() * 2, kInitialSlots));
}

void pw_release_image(PwContext* ctx, int image) {
  if (PwImage* slot = pw_image(ctx, image)) pw_reset_image_slot(*slot);
}

// Uses the unscoped close, so this works outside document and page scope; afterwards the table is
// empty until pw_init_image_table runs again.
void pw_free_images(PwContext* ctx) {
  auto* module = static_cast<PwImageTable*>(pw_module(ctx, PW_MODULE_IMAGES));
  if (!module) return;
  for (size_t i = 0; i < module->images.size(); ++i) {
    if (module->images[i].inUse) pw_close_image_checked(ctx, static_cast<int>(i));
  }
  module->images = PwVector<PwImage>(PwAllocator<PwImage>(ctx));
}

// clear keeps the capacity, and at least 128 entries are reserved.
void pw_reset_xobject_table(PwContext* ctx) {
  auto& xobjects = pw_image_table(ctx).xobjects;
  xobjects.clear();
  xobjects.reserve(std::max<size_t>(xobjects.capacity(), 128));
}

// New entries start with flag 1; the returned index is the number in the /I name.
int pw_add_xobject(PwContext* ctx, int kind, int number) {
  auto& xobjects = pw_image_table(ctx).xobjects;
  if (xobjects.size() == xobjects.capacity()) xobjects.reserve(xobjects.capacity() * 2);
  xobjects.push_back(PwXObject{number, 1, kind});
  return static_cast<int>(xobjects.size() - 1);
}

void pw_free_xobjects(PwContext* ctx) {
  if (auto* module = static_cast<PwImageTable*>(pw_module(ctx, PW_MODULE_IMAGES))) {
    module->xobjects = PwVector<PwXObject>(PwAllocator<PwXObject>(ctx));
  }
}

void pw_write_xobject_resources(PwContext* ctx) {
  pw_write_resource_entries(ctx, "/XObject", usedEntries(ctx));
}

void pw_append_xobject_entries(PwContext* ctx, std::string& text) {
  pw_append_resource_entries(text, usedEntries(ctx));
}

// Skips all work on an empty table; like the other writers it consumes the used flags.
void pw_merge_xobject_resources(PwContext* ctx, std::string& resources) {
  if (pw_image_table(ctx).xobjects.empty()) return;
  const std::string entries = usedEntries(ctx);
  if (!entries.empty()) pw_merge_resource_entries(ctx, resources, "/XObject", entries);
}

// -1 means no mask and is accepted; otherwise the mask must be in use, of one strip, and an image
// mask.
bool pw_image_mask_usable(PwContext* ctx, int mask) {
  if (mask == -1) return true;
  const PwImage* slot = pw_image(ctx, mask);
  return slot && slot->inUse && slot->strips == 1 && slot->colorSpace == PW_IMAGE_MASK;
}

// Space 2, for example, makes colorSpace 12.
bool pw_image_colorize(PwContext* ctx, PwImage& slot, int space) {
  if (slot.components != 1 || !pw_colorspace(ctx, space)) return false;
  slot.colorSpace = PW_IMAGE_COLORIZED + space;
  return true;
}

void pw_image_warning(PwContext* ctx, const char* fileName) {
  if (pw_image_table(ctx).imageWarning)
    reportWriterError(kPwRange, "cannot load image %s", fileName);
}

// Empty type or file name returns -1 without a report; the first free slot is reset before the
// loader runs, and a failed load releases it again.
int pw_open_image_file(PwContext* ctx, const char* type, const char* fileName, const char* options,
                       int parameter) {
  if (!pw_check(ctx, PW_SCOPE_DOCUMENT | PW_SCOPE_PAGE, "pw_open_image_file")) return -1;
  if (!type || !*type || !fileName || !*fileName) return -1;
  if (!options) options = "";
  // Only the exact option string "masked" is checked, and the report does not stop the open.
  if (ctx->compatibility == 12 && std::strcmp(options, "masked") == 0) {
    reportWriterError(kPwState, "masked images need PDF 1.3");
  }
  using Loader = int (*)(PwContext*, int, const char*, const char*, int);
  Loader loader = nullptr;
  if (pw_stricmp(type, "png") == 0) {
    loader = pw_load_png;
  } else if (pw_stricmp(type, "gif") == 0) {
    loader = pw_load_gif;
  } else if (pw_stricmp(type, "tiff") == 0) {
    loader = pw_load_tiff;
  } else if (pw_stricmp(type, "jpeg") == 0) {
    loader = pw_load_jpeg;
  } else {
    reportWriterError(kPwValue, "unknown image type %s", type);
    return -1;
  }
  auto& images = pw_image_table(ctx).images;
  size_t index = 0;
  while (index < images.size() && images[index].inUse) ++index;
  // No free slot: the table grows and the first new slot, at the old size, is used.
  if (index == images.size()) pw_grow_image_table(ctx);
  const int image = static_cast<int>(index);
  pw_reset_image_slot(images[index]);
  const int result = loader(ctx, image, fileName, options, parameter);
  if (result < 0) {
    pw_release_image(ctx, image);
    return -1;
  }
  return result;
}

// The "masked" option comes from the table flag, which pw_write_image_object clears after every
// image.
int pw_open_image_file_type(PwContext* ctx, int type, const char* fileName) {
  static constexpr const char* kTypes[] = {"tiff", "jpeg", "gif", "png"};
  if (type < 1 || type > 4 || !pw_valid(ctx)) return -1;
  const bool masked = pw_image_table(ctx).masked;
  return pw_open_image_file(ctx, kTypes[type - 1], fileName, masked ? "masked" : "", 0);
}

int pw_open_image_file_page(PwContext* ctx, int type, const char* fileName, int page) {
  static constexpr const char* kTypes[] = {"tiff", "jpeg", "gif", "png"};
  if (type < 1 || type > 4) return -1;
  // Only TIFF takes the page option and its number.
  return pw_open_image_file(ctx, kTypes[type - 1], fileName, type == 1 ? "page" : "",
                            type == 1 ? page : 0);
}

void pw_write_image_object(PwContext* ctx, int image, int newPalette) {
  PwImage* slot = pw_image(ctx, image);
  if (!pw_valid(ctx) || !slot) return;
  PwImageTable& table = pw_image_table(ctx);
  const bool page = inPage(ctx);
  // The object cannot be written inside the page's content stream, so the stream is ended here and
  // begun again after the palette.
  if (page) pw_end_content_stream(ctx);
  const bool hex = false;  // nothing in this system asks for hex output

  const int number = pw_begin_object(ctx, 0);
  slot->xobject = pw_add_xobject(ctx, PW_XOBJECT_IMAGE, number);
  pw_puts(ctx, " <<");
  pw_printf(ctx, "/Width %d ", static_cast<int>(slot->width));
  pw_printf(ctx, "/Height %d ", static_cast<int>(slot->height));
  pw_printf(ctx, "/BitsPerComponent %d ", slot->bitsPerComponent);
  pw_puts(ctx, "/Subtype /Image ");
  pw_puts(ctx, "/Type /XObject ");

  // A colour-key mask takes precedence over a mask image; a mask image is referenced by its own
  // XObject's object number, so it must already have been written.
  if (slot->transparent) {
    writeColorKeyMask(ctx, *slot);
  } else if (const PwImage* mask = pw_image(ctx, slot->maskImage); mask && mask->inUse) {
    pw_printf(ctx, "/Mask %ld 0 R ",
              static_cast<long>(table.xobjects[mask->xobject].number) + ctx->objectBase);
  }
  writeColorSpace(ctx, *slot, newPalette);

  // External data: the dictionary names the file or URL, FFilter and FDecodeParms describe that
  // data, and the stream itself is empty with Length 0.
  if (slot->referenceKind == 1 || slot->referenceKind == 2) {
    if (slot->filter != PW_FILTER_NONE) pw_printf(ctx, "/FFilter[/%s] ", filterName(slot->filter));
    if (slot->filter == PW_FILTER_CCITT) {
      pw_puts(ctx, "/FDecodeParms[<<");
      writeCcittParms(ctx, *slot);
      pw_puts(ctx, slot->extraDecodeParms);
      pw_puts(ctx, ">>] ");
    }
    pw_puts(ctx, slot->referenceKind == 1 ? "/F" : "/F<</FS/URL/F");
    pw_put_text_string(ctx, slot->name.c_str());
    pw_puts(ctx, slot->referenceKind == 1 ? "/Length 0" : ">>/Length 0");
    pw_puts(ctx, ">> ");
    pw_put_stream_keyword(ctx);
    pw_puts(ctx, "\rendstream ");
    pw_puts(ctx, "endobj ");
  } else {
    const int lengthNumber = pw_new_object_id(ctx);
    pw_printf(ctx, "/Length %ld 0 R ", static_cast<long>(lengthNumber) + ctx->objectBase);
    if (hex) {
      pw_puts(ctx, "/Filter[/ASCIIHexDecode");
      if (slot->filter != PW_FILTER_NONE) pw_printf(ctx, "/%s", filterName(slot->filter));
      pw_puts(ctx, "]  ");
    } else {
      // Unless the loader passes its data through, a nonzero compression level replaces the filter
      // with Flate; pass-through keeps the loader's filter and decode parameters and copies the
      // bytes with only encryption applied.
      if (!slot->passThrough && pw_compress_level(ctx) != 0) slot->filter = PW_FILTER_FLATE;
      if (slot->filter != PW_FILTER_NONE) pw_printf(ctx, "/Filter[/%s] ", filterName(slot->filter));
    }
    if (slot->passThrough) writeDecodeParms(ctx, *slot, hex);
    // One [1 0] pair per component, e.g. three components give /Decode[1 0 1 0 1 0].
    if (slot->invert) {
      pw_puts(ctx, "/Decode[1 0");
      for (int i = 1; i < slot->components; ++i) pw_puts(ctx, " 1 0");
      pw_puts(ctx, "] ");
    }
    pw_puts(ctx, ">> ");
    pw_put_stream_keyword(ctx);
    const int64_t start = pw_tell(ctx);
    if (hex) {
      pw_copy_source_hex(ctx, &slot->source);
    } else if (slot->passThrough) {
      pw_copy_source_crypt(ctx, &slot->source, number, 0);
    } else {
      pw_copy_source_compressed(ctx, &slot->source, number, 0);
    }
    pw_end_stream_object(ctx, lengthNumber, start);
  }
  if (ctx->flushMode & 2) pw_flush(ctx);

  // The palette follows the image object while the content stream is still closed.
  if (newPalette && slot->colorSpace == PW_COLOR_INDEXED) writePalette(ctx, *slot);
  if (page) pw_begin_content_stream(ctx);
  if (ctx->flushMode & 2) pw_flush(ctx);
  table.masked = false;
}

void pw_place_image(PwContext* ctx, int image, float x, float y, float scale) {
  pw_place_image_body(ctx, image, x, y, scale);
}

void pw_place_image_body(PwContext* ctx, int image, float x, float y, float scale) {
  if (!pw_check(ctx, PW_SCOPE_PAGE | PW_SCOPE_PATTERN | PW_SCOPE_TEMPLATE, "pw_place_image")) {
    return;
  }
  PwImageTable& table = pw_image_table(ctx);
  PwImage* slot = usableImage(ctx, image);
  if (!slot) return;
  if (slot->xobject == table.templateIndex) {
    reportWriterError(kPwValue, "template placed into itself");
    return;
  }
  // The negated comparison also refuses a NaN scale.
  if (!(std::fabs(scale) >= 0.000015f)) {
    reportWriterError(kPwValue, "image scale too small");
    return;
  }
  const PwXObject& entry = table.xobjects[slot->xobject];
  // A template is drawn once at x, y with the scale on both axes. The tracked level is copied and
  // put back after Q, because pw_concat changes the tracked matrix while Q restores only the
  // output state.
  if (entry.kind == PW_XOBJECT_TEMPLATE) {
    pw_end_text(ctx);
    pw_begin_content_stream(ctx);
    const PwGState saved = pw_current_gstate(ctx);
    pw_puts(ctx, "q ");
    pw_concat(ctx, {scale, 0, 0, scale, x, y});
    if (!ctx->inheritGState) pw_reset_graphics_defaults(ctx);
    pw_printf(ctx, "/I%s%d Do ", ctx->resourceTag, slot->xobject);
    markUsed(ctx, slot->xobject);
    pw_puts(ctx, "Q ");
    pw_current_gstate(ctx) = saved;
    return;
  }
  // Records which image procedure sets the page uses.
  switch (slot->colorSpace) {
    case PW_COLOR_GRAY:
    case PW_IMAGE_MASK:
      ctx->procSetFlags |= PW_PROCSET_IMAGEB;
      break;
    case PW_COLOR_RGB:
    case PW_COLOR_CMYK:
      ctx->procSetFlags |= PW_PROCSET_IMAGEC;
      break;
    case PW_COLOR_INDEXED:
      ctx->procSetFlags |= PW_PROCSET_IMAGEC | PW_PROCSET_IMAGEI;
      break;
    default:
      if (slot->colorSpace < PW_IMAGE_COLORIZED) {
        reportWriterError(kPwInternal, "image of an unknown colour space");
      }
      break;
  }
  pw_end_text(ctx);
  pw_begin_content_stream(ctx);
  const int height = static_cast<int>(slot->height);
  // A single strip spans the whole height; rows is at least 1, so the loop always advances.
  if (slot->strips == 1) slot->rowsPerStrip = height;
  const int rows = std::max(slot->rowsPerStrip, 1);
  int k = slot->xobject;
  // Each strip uses the next XObject entry after the first. Strips count from the top: height 100
  // and 30 rows per strip give heights 30, 30, 30, 10 placed at y + 70, 40, 10 and 0 times the
  // scale.
  for (int row = 0; row < height; row += rows, ++k) {
    const int n = row + rows > height ? height - row : rows;
    const PwGState saved = pw_current_gstate(ctx);
    pw_puts(ctx, "q ");
    pw_concat(ctx, {slot->width * scale, 0, 0, static_cast<float>(n) * scale, x,
                    static_cast<float>(height - row - n) * scale + y});
    pw_printf(ctx, "/I%s%d Do ", ctx->resourceTag, k);
    markUsed(ctx, k);
    // The mask is marked on every strip so the page's resources list it.
    if (const PwImage* mask = pw_image(ctx, slot->maskImage); mask && mask->inUse) {
      markUsed(ctx, mask->xobject);
    }
    pw_puts(ctx, "Q ");
    pw_current_gstate(ctx) = saved;
  }
}

// The scope check applies only here; pw_free_images calls the unscoped variant.
void pw_close_image(PwContext* ctx, int image) {
  if (!pw_check(ctx, PW_SCOPE_DOCUMENT | PW_SCOPE_PAGE, "pw_close_image")) return;
  pw_close_image_checked(ctx, image);
}

// Unusable indices are reported; the slot is reset but its XObject entry stays in the table.
void pw_close_image_checked(PwContext* ctx, int image) {
  if (!usableImage(ctx, image)) return;
  pw_release_image(ctx, image);
}

}  // namespace paxodor
