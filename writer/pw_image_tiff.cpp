// The TIFF loader over libtiff: CCITT, LZW, Deflate and PackBits strips are copied raw
// behind the matching PDF filter, one XObject per strip; everything else is decoded.

#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "reader/report_error.h"
#include "writer/pw_color.h"
#include "writer/pw_image.h"

namespace paxodor {

namespace {

// libtiff may allocate no single block above this for a file of ours.
constexpr tmsize_t kMaxLibtiffBlock = tmsize_t{1} << 30;
// The decoded raster, 4 bytes a pixel, has the same ceiling: 16,384 x 16,384 pixels.
constexpr uint64_t kMaxRaster = uint64_t{1} << 30;

// Per-load state, owned by pw_load_tiff and reached by the source callbacks through the slot's
// loader pointer; it is destroyed when pw_load_tiff returns, so every XObject is written before
// then.
struct TiffState {
  TIFF* tif = nullptr;
  // Decoded pixels, stored bottom row first in both the RGBA and the CMYK paths; freed by finish.
  uint8_t* raster = nullptr;
  size_t linePitch = 0;    // bytes per raster line
  bool rgbaRaster = true;  // the raster holds libtiff's RGBA pixels
  // Set by writeRawStrips before each strip's XObject is written, and read by the next fill.
  uint32_t strip = 0;      // the strip to copy next
  // Next image row to hand out, counted from the top.
  uint32_t nextRow = 0;
  uint32_t height = 0;  // of the decoded raster
  uint16_t fillOrder = FILLORDER_MSB2LSB;
  // Caps raw strip reads; 0 when the size could not be found.
  int64_t fileSize = 0;
  // Up to 256 RGB entries of 3 bytes; slot.palette points here only while loading.
  uint8_t palette[768] = {};
};

// Drops libtiff's errors and warnings; returning nonzero keeps libtiff from passing them on to its
// global handlers.
int silent(TIFF*, void*, const char*, const char*, va_list) { return 1; }

TIFF* openTiff(const char* fileName) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  // Caps any single libtiff allocation at 1 GiB, so a header claiming huge tables fails inside
  // libtiff.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibtiffBlock);
  TIFFOpenOptionsSetErrorHandlerExtR(options, silent, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, silent, nullptr);
  TIFF* tif = TIFFOpenExt(fileName, "r", options);
  // The options are needed only during the open, so they are freed on success and on failure
  // alike.
  TIFFOpenOptionsFree(options);
  return tif;
}

template <class T>
T fieldDefaulted(TIFF* tif, uint32_t tag) {
  // Zero when the tag has neither a value nor a libtiff default.
  T value{};
  TIFFGetFieldDefaulted(tif, tag, &value);
  return value;
}

bool applyOptions(PwContext* ctx, PwImage& slot, std::string_view option, int parameter) {
  // page has already chosen the directory; here it only needs accepting.
  if (option.empty() || option == "page") return true;
  if (option == "colorize") return pw_image_colorize(ctx, slot, parameter);
  if (option == "mask") {
    // Only 1-bit single-component images can be masks; a palette image already has 3 components by
    // now and is refused.
    if (slot.components != 1 || slot.bitsPerComponent != 1) return false;
    slot.colorSpace = PW_IMAGE_MASK;
    return true;
  }
  if (option == "masked") {
    // The mask must be a usable mask image and this image a single XObject, not several strips.
    if (!pw_image_mask_usable(ctx, parameter) || slot.strips != 1) return false;
    slot.maskImage = parameter;
    return true;
  }
  if (option == "invert") {
    // Toggles, so it undoes the inversion chooseCompression applied for WhiteIsZero data.
    slot.invert = !slot.invert;
    return true;
  }
  // Unknown options refuse the load.
  return false;
}

// Decides between raw strips and decoding; false when the image cannot be loaded.
bool chooseCompression(PwImage& slot, TIFF* tif, uint16_t photometric, uint16_t samples) {
  // Files without the tag count as uncompressed.
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
  const bool tiled = TIFFIsTiled(tif);
  // Separate planes matter only with more than one sample.
  const bool planar =
      fieldDefaulted<uint16_t>(tif, TIFFTAG_PLANARCONFIG) == PLANARCONFIG_SEPARATE && samples > 1;
  uint16_t extraCount = 0;
  uint16_t* extra = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
  uint16_t predictor = 1;
  TIFFGetField(tif, TIFFTAG_PREDICTOR, &predictor);
  // Raw strips: one XObject per strip, its bytes copied behind filter; the strip count is clipped
  // to int32.
  const auto raw = [&](int filter) {
    slot.strips = static_cast<int32_t>(std::min<uint32_t>(TIFFNumberOfStrips(tif), INT32_MAX));
    slot.filter = filter;
    slot.passThrough = 1;
  };
  // CCITT data are always 1 bit per sample; parms go into the DecodeParms.
  const auto ccitt = [&](const char* parms) {
    slot.extraDecodeParms = parms;
    raw(PW_FILTER_CCITT);
    slot.bitsPerComponent = 1;
  };
  switch (compression) {
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
      // Tiled fax data break out to decoding.
      if (tiled) break;
      ccitt(photometric == PHOTOMETRIC_MINISBLACK
                ? "/EndOfBlock false/EncodedByteAlign true/BlackIs1 true"
                : "/EndOfBlock false/EncodedByteAlign true");
      return true;
    case COMPRESSION_CCITTFAX3: {
      if (tiled) break;
      uint32_t options = 0;
      // Bit 0 of T4Options marks two-dimensional coding, which the decoder needs as /K 1.
      const bool twoD = TIFFGetField(tif, TIFFTAG_T4OPTIONS, &options) && (options & 1);
      // Black-is-zero data draw as a negative unless the decoder is told.
      if (photometric == PHOTOMETRIC_MINISBLACK) {
        ccitt(twoD ? "/K 1/BlackIs1 true" : "/BlackIs1 true");
      } else {
        ccitt(twoD ? "/K 1" : "");
      }
      return true;
    }
    case COMPRESSION_CCITTFAX4:
      if (tiled) break;
      ccitt(photometric == PHOTOMETRIC_MINISBLACK ? "/K -1/BlackIs1 true" : "/K -1");
      return true;
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      // A predictor other than none or horizontal, tiles, separate planes or extra samples refuse
      // the image rather than sending it to decoding.
      if ((predictor != 1 && predictor != 2) || tiled || planar || extraCount > 0) return false;
      slot.predictor = predictor;
      // The PDF filter knows nothing of WhiteIsZero.
      if (photometric == PHOTOMETRIC_MINISWHITE) slot.invert = !slot.invert;
      raw(compression == COMPRESSION_LZW ? PW_FILTER_LZW : PW_FILTER_FLATE);
      return true;
    case COMPRESSION_PACKBITS:
      // PackBits data that cannot pass through are decoded instead.
      if (extraCount > 0 || planar || tiled) break;
      if (photometric == PHOTOMETRIC_MINISWHITE) slot.invert = !slot.invert;
      raw(PW_FILTER_RUNLENGTH);
      return true;
    case COMPRESSION_JPEG:
      // JPEG-compressed TIFFs are refused.
      return false;
    default:
      break;
  }
  // Decoding: the raster yields 8-bit samples, written as one unfiltered XObject; e.g. 4-bit
  // uncompressed gray is written as 8-bit.
  slot.bitsPerComponent = 8;
  slot.passThrough = 0;
  slot.filter = PW_FILTER_NONE;
  slot.strips = 1;
  return true;
}

// The colour map as palette bytes; false when the file has none.
bool readPalette(TIFF* tif, PwImage& slot, TiffState& state) {
  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  // The caller refuses a palette image without a colour map.
  if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue)) return false;
  // One entry per index value: 16 for 4-bit, 256 for 8-bit, never more than palette holds since
  // bits are at most 8.
  const int count = 1 << slot.bitsPerComponent;
  // Maps with all entries below 256 are taken as 8-bit values; otherwise each is scaled, e.g.
  // 65535 × 255 / 65535 = 255 and 32768 gives 127.
  const bool wide = pw_tiff_colormap_is_16bit(count, red, green, blue) == 16;
  const uint16_t* maps[3] = {red, green, blue};
  for (int i = 0; i < count; ++i) {
    for (int c = 0; c < 3; ++c) {
      const uint32_t v = maps[c][i];
      state.palette[3 * i + c] = static_cast<uint8_t>(wide ? v * 255 / 65535 : v);
    }
  }
  slot.colorSpace = PW_COLOR_INDEXED;
  slot.components = 1;
  slot.paletteSize = count;
  slot.palette = state.palette;
  return true;
}

bool writeRawStrips(PwContext* ctx, int image, PwImage& slot, TiffState& state) {
  TIFF* tif = state.tif;
  uint16_t photometric = 0;
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  if (photometric == PHOTOMETRIC_PALETTE && !readPalette(tif, slot, state)) return false;
  const int height = static_cast<int>(slot.height);
  // No more strips than rows.
  slot.strips = std::min(slot.strips, height);
  uint32_t rows = fieldDefaulted<uint32_t>(tif, TIFFTAG_ROWSPERSTRIP);
  // A missing, zero, UINT32_MAX or too large count makes the image a single strip.
  if (rows == 0 || rows == UINT32_MAX || rows > static_cast<uint32_t>(height)) {
    rows = static_cast<uint32_t>(height);
  }
  slot.rowsPerStrip = static_cast<int32_t>(rows);
  const float fullHeight = slot.height;
  int first = -1;
  // The 64-bit product stops the loop once a strip would start past the last row; e.g. 40 rows of
  // 12: tops 0, 12, 24, 36 with heights 12, 12, 12, 4.
  for (int k = 0; k < slot.strips && static_cast<int64_t>(k) * rows < height; ++k) {
    const int top = k * static_cast<int>(rows);
    // The strip's own height is what the XObject written next declares.
    slot.height = static_cast<float>(std::min<int>(static_cast<int>(rows), height - top));
    state.strip = static_cast<uint32_t>(k);
    // Only the first call passes 1, and its XObject becomes the slot's.
    pw_write_image_object(ctx, image, k == 0 ? 1 : 0);
    if (k == 0) first = slot.xobject;
  }
  // Restores the whole height and points the slot at the first strip's XObject.
  slot.height = fullHeight;
  slot.xobject = first;
  // The palette lives in the state, which is freed when the load returns.
  slot.palette = nullptr;
  return first >= 0;
}

bool readRaster(PwContext* ctx, PwImage& slot, TiffState& state) {
  const auto width = static_cast<uint32_t>(slot.width);
  const auto height = static_cast<uint32_t>(slot.height);
  state.height = height;
  // Non-CMYK data go through libtiff's RGBA reading, which also expands palettes and lower bit
  // depths.
  if (slot.colorSpace != PW_COLOR_CMYK) {
    // Checked before allocating: 16,384 × 16,384 × 4 is exactly 2^30 and passes; one more row
    // fails.
    if (uint64_t{width} * height * 4 > kMaxRaster) return false;
    state.linePitch = size_t{width} * 4;
    state.raster = static_cast<uint8_t*>(ctx->alloc(ctx, state.linePitch * height, "tiff raster"));
    if (!state.raster) return false;
    // The last argument stops on the first error, so a damaged strip fails the read.
    return TIFFReadRGBAImage(state.tif, width, height, reinterpret_cast<uint32_t*>(state.raster),
                             1) != 0;
  }
  // CMYK is read as it is stored: the RGBA reading would convert it.
  state.rgbaRaster = false;
  const tmsize_t scanline = TIFFScanlineSize(state.tif);
  // Only contiguous 8-bit CMYK, exactly 4 bytes a pixel per scanline, can be copied as stored.
  if (scanline != static_cast<tmsize_t>(width) * 4 || uint64_t{width} * height * 4 > kMaxRaster) {
    return false;
  }
  state.linePitch = size_t{width} * 4;
  state.raster = static_cast<uint8_t*>(ctx->alloc(ctx, state.linePitch * height, "tiff raster"));
  if (!state.raster) return false;
  for (uint32_t r = 0; r < height; ++r) {
    // Row r is stored at height-1-r, so both paths share the bottom-up layout that strip_fill
    // reads.
    if (TIFFReadScanline(state.tif, state.raster + (height - 1 - r) * state.linePitch, r, 0) < 0) {
      return false;
    }
  }
  return true;
}

int64_t fileSizeOf(TIFF* tif) {
  struct stat info {};
  // 0 when fstat fails; raw strips are then capped to no bytes.
  return fstat(TIFFFileno(tif), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

}  // namespace

int pw_tiff_colormap_is_16bit(int count, const uint16_t* red, const uint16_t* green,
                              const uint16_t* blue) {
  // Any channel entry above 8 bits marks the whole map 16-bit; a count of 0 gives 8.
  for (int i = 0; i < count; ++i) {
    if (red[i] >= 256 || green[i] >= 256 || blue[i] >= 256) return 16;
  }
  return 8;
}

void pw_tiff_source_init(PwContext* ctx, PwSource* source) {
  auto* slot = static_cast<PwImage*>(source->privateData);
  auto* state = static_cast<TiffState*>(slot->loader);
  source->data = nullptr;
  // A multi-strip image keeps the strip writeRawStrips set; a single strip restarts at 0.
  if (slot->strips == 1) state->strip = 0;
  if (slot->passThrough) {
    // Raw strips allocate their buffer in fill, sized to the strip.
    source->buffer = nullptr;
    source->bufferSize = 0;
  } else {
    // Decoded output goes one row at a time: components × width bytes, e.g. 3 × 48 = 144 for RGB.
    const size_t size = static_cast<size_t>(slot->components) * static_cast<size_t>(slot->width);
    // At least one byte is allocated.
    source->buffer = static_cast<uint8_t*>(pw_alloc_block(ctx, std::max<size_t>(size, 1)));
    source->bufferSize = size;
    state->nextRow = 0;
  }
}

int pw_tiff_strip_fill(PwContext* ctx, PwSource* source) {
  auto* slot = static_cast<PwImage*>(source->privateData);
  auto* state = static_cast<TiffState*>(slot->loader);
  if (slot->passThrough) {
    // Every strip this source owns has been delivered.
    if (state->strip >= static_cast<uint32_t>(slot->strips)) return 0;
    uint64_t* counts = nullptr;
    // Without byte counts there is nothing to read, and the source is marked finished.
    if (!TIFFGetField(state->tif, TIFFTAG_STRIPBYTECOUNTS, &counts) || !counts) {
      state->strip = static_cast<uint32_t>(slot->strips);
      return 0;
    }
    // A strip cannot hold more bytes than the file.
    const uint64_t size =
        std::min<uint64_t>(counts[state->strip], static_cast<uint64_t>(state->fileSize));
    // The buffer only grows; e.g. a claimed 0x7FFFFFFF in a 5,000-byte file asks for 5,000 bytes.
    if (size > source->bufferSize) {
      if (source->buffer) ctx->free(ctx, source->buffer);
      source->buffer = static_cast<uint8_t*>(pw_alloc_block(ctx, static_cast<size_t>(size)));
      source->bufferSize = static_cast<size_t>(size);
    }
    const tmsize_t got = size ? TIFFReadRawStrip(state->tif, state->strip, source->buffer,
                                                 static_cast<tmsize_t>(size))
                              : 0;
    // Either way one fill delivers one strip: a multi-strip image's XObject gets only its own
    // strip, and a single strip ends at 1.
    if (slot->strips > 1) {
      state->strip = static_cast<uint32_t>(slot->strips);
    } else {
      ++state->strip;
    }
    if (got <= 0) return 0;
    // PDF filters read bits most significant first, so LSB-first files are reversed in place.
    if (state->fillOrder == FILLORDER_LSB2MSB) TIFFReverseBits(source->buffer, got);
    source->data = source->buffer;
    source->count = static_cast<size_t>(got);
    return 1;
  }
  // Decoding: one row per call until the raster's height is reached.
  if (state->nextRow >= state->height) return 0;
  // The raster is bottom-up, so the image's row 0 is its last line.
  const uint8_t* line = state->raster + (state->height - 1 - state->nextRow) * state->linePitch;
  const auto width = static_cast<size_t>(slot->width);
  uint8_t* out = source->buffer;
  if (!state->rgbaRaster) {
    // CMYK lines were stored as read, 4 bytes a pixel.
    std::memcpy(out, line, width * 4);
  } else if (slot->components == 1) {
    // Gray comes from the red byte of each RGBA pixel.
    for (size_t x = 0; x < width; ++x) out[x] = line[4 * x];
  } else {
    // RGB drops each pixel's alpha byte.
    for (size_t x = 0; x < width; ++x) std::memcpy(out + 3 * x, line + 4 * x, 3);
  }
  ++state->nextRow;
  source->data = out;
  source->count = source->bufferSize;
  return 1;
}

int pw_load_tiff(PwContext* ctx, int image, const char* fileName, const char* options,
                 int parameter) {
  PwImage* slot = pw_image(ctx, image);
  // An unknown slot fails without a warning.
  if (!slot) return -1;
  const std::string_view option(options ? options : "");
  // Freed when this function returns on any path; finish detaches it from the slot first.
  auto state = std::make_unique<TiffState>();
  state->tif = openTiff(fileName);
  if (!state->tif) {
    pw_image_warning(ctx, fileName);
    return -1;
  }
  // Every exit after the open goes through finish, which frees the raster, closes the file and
  // warns on failure.
  const auto finish = [&](int result) {
    if (state->raster) ctx->free(ctx, state->raster);
    state->raster = nullptr;
    TIFFClose(state->tif);
    slot->loader = nullptr;
    slot->palette = nullptr;
    if (result < 0) pw_image_warning(ctx, fileName);
    return result;
  };
  TIFF* tif = state->tif;
  // page is 1-based: page 2 selects directory 1, and page 0 or below fails.
  if (option == "page" &&
      (parameter < 1 || !TIFFSetDirectory(tif, static_cast<tdir_t>(parameter - 1)))) {
    return finish(-1);
  }
  // An absent photometric tag is taken as black-is-zero.
  uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  if (photometric == PHOTOMETRIC_MASK || photometric == PHOTOMETRIC_YCBCR ||
      photometric == PHOTOMETRIC_CIELAB) {
    return finish(-1);
  }
  const auto bits = fieldDefaulted<uint16_t>(tif, TIFFTAG_BITSPERSAMPLE);
  // 16-bit and other depths are refused.
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return finish(-1);
  uint32_t width = 0, height = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  // Sizes above INT32_MAX are refused, since later code casts them to int.
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return finish(-1);
  const auto samples = fieldDefaulted<uint16_t>(tif, TIFFTAG_SAMPLESPERPIXEL);
  slot->width = static_cast<float>(width);
  slot->height = static_cast<float>(height);
  slot->components = samples;
  slot->bitsPerComponent = bits;
  slot->strips = 1;

  float xres = 0, yres = 0;
  if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) &&
      TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres) && xres > 0 && yres > 0) {
    const auto unit = fieldDefaulted<uint16_t>(tif, TIFFTAG_RESOLUTIONUNIT);
    // Inches are kept, centimetres become dots per inch (118 per cm gives 299.72), no unit gives
    // negative values as an aspect ratio, and other units give 0.
    const float factor = unit == RESUNIT_INCH         ? 1
                         : unit == RESUNIT_CENTIMETER ? 2.54f
                         : unit == RESUNIT_NONE       ? -1
                                                      : 0;
    slot->resX = xres * factor;
    slot->resY = yres * factor;
  }
  if (!chooseCompression(*slot, tif, photometric, samples)) return finish(-1);
  uint16_t* map[3] = {};
  // Decoded palette images come out of the RGBA reading as RGB.
  if (!slot->passThrough && slot->components == 1 &&
      TIFFGetField(tif, TIFFTAG_COLORMAP, &map[0], &map[1], &map[2])) {
    slot->components = 3;
  }
  // Options apply after the compression choice, so invert can cancel the WhiteIsZero inversion.
  if (!applyOptions(ctx, *slot, option, parameter)) {
    reportWriterError(kPwValue, "image option refused");
    return finish(-1);
  }
  switch (slot->components) {
    case 1:
      // Options may already have made it a mask or a colourised image; only other single-channel
      // images become gray.
      if (slot->colorSpace < PW_IMAGE_COLORIZED && slot->colorSpace != PW_IMAGE_MASK) {
        slot->colorSpace = PW_COLOR_GRAY;
      }
      break;
    case 3:
      slot->colorSpace = PW_COLOR_RGB;
      break;
    case 4:
      // Four samples are CMYK only with SEPARATED photometric and the CMYK ink set.
      if (photometric == PHOTOMETRIC_SEPARATED) {
        if (fieldDefaulted<uint16_t>(tif, TIFFTAG_INKSET) != INKSET_CMYK) return finish(-1);
        slot->colorSpace = PW_COLOR_CMYK;
      } else {
        // Otherwise they are RGB plus one extra sample, decoded with the extra sample dropped.
        slot->colorSpace = PW_COLOR_RGB;
        slot->components = 3;
        slot->filter = PW_FILTER_NONE;
        slot->passThrough = 0;
        slot->bitsPerComponent = 8;
        slot->strips = 1;
      }
      break;
    default:
      return finish(-1);
  }
  state->fillOrder = fieldDefaulted<uint16_t>(tif, TIFFTAG_FILLORDER);
  state->fileSize = fileSizeOf(tif);
  // The source callbacks reach the state and slot through these pointers while the XObjects below
  // are written.
  slot->loader = state.get();
  slot->source.init = pw_tiff_source_init;
  slot->source.fill = pw_tiff_strip_fill;
  slot->source.end = pw_source_free_buffer;
  slot->source.privateData = slot;
  slot->inUse = 1;
  slot->name = fileName;
  // Raw strips become one XObject each; a decoded image becomes one XObject from the raster.
  if (slot->passThrough) {
    if (!writeRawStrips(ctx, image, *slot, *state)) return finish(-1);
  } else {
    if (!readRaster(ctx, *slot, *state)) return finish(-1);
    pw_write_image_object(ctx, image, 1);
  }
  return finish(image);
}

}  // namespace paxodor
