// The PNG loader over libpng: images of at most 8 bits per sample, gray, RGB or palette,
// not interlaced, keep their IDAT data unchanged behind the PNG predictor; every other
// image is decoded to 8-bit samples without alpha and compressed again.

#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <string_view>

#include "reader/report_error.h"
#include "writer/pw_color.h"
#include "writer/pw_image.h"

namespace paxodor {

namespace {

// Loads a PNG into an image slot through libpng, either copying its compressed data or decoding
// it. readPng reads the header with libpng and sets the size, colour space, palette, resolution
// and transparency. pw_png_probe then rereads the file's chunks on a second handle and decides
// whether the IDAT data can pass through; if not, libpng decodes every row into memory.
// pw_load_png installs the three source functions, and pw_write_image_object then pulls either raw
// IDAT bytes or one decoded row per fill. The PngState owned by pw_load_png holds libpng's objects
// and the rows, and releasePng frees them on each exit.
constexpr size_t kPiece = 8192;
// Together with a 1 MiB allowance, this bounds the decoded rows per byte of file, e.g. a
// 10,000-byte file allows 12,048,576 bytes.
constexpr uint64_t kMaxInflation = 1100;
constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
// The ancillary chunks libpng knows that the loader never asks for (it reads IHDR, PLTE,
// tRNS, pHYs and the image data). libpng reads such a chunk whole into memory at the
// length the chunk claims, so a few bytes declaring one of 800 MB took that much memory
// and seconds of clearing it; skipped, they are passed over unread.
constexpr png_byte kUnusedChunks[] =
    "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0"
    "pCAL\0sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";

struct PngState {
  PwContext* ctx = nullptr;
  // Created in pw_load_png and destroyed by releasePng.
  png_structp png = nullptr;
  png_infop info = nullptr;
  FILE* libpngFile = nullptr;  // the handle libpng reads through
  int64_t remaining = 0;       // bytes left in the current IDAT chunk
  // Bytes per decoded row after the strip transforms.
  size_t rowSize = 0;
  // All decoded rows in one block, with rowPointers pointing into it, one per row.
  uint8_t* rows = nullptr;
  png_bytep* rowPointers = nullptr;
  // Next row that fill hands out when decoding.
  uint32_t nextRow = 0;
  // Set when the IDAT data end early; the load then returns -1.
  bool failed = false;
  // Up to 256 RGB triples; slot.palette points here.
  uint8_t palette[768] = {};
  // Set in readPng and target of pngError's long jump.
  std::jmp_buf jump;
};

void pngError(png_structp png, png_const_charp) {
  auto* state = static_cast<PngState*>(png_get_error_ptr(png));
  // libpng's error callback must not return, so it jumps back to readPng's setjmp, which then
  // returns -1.
  std::longjmp(state->jump, 1);
}

// Warnings are ignored.
void pngWarning(png_structp, png_const_charp) {}

png_voidp pngMalloc(png_structp png, png_alloc_size_t size) {
  auto* ctx = static_cast<PwContext*>(png_get_mem_ptr(png));
  // libpng's memory comes from the context's allocator, whose pointer pw_load_png passed as
  // libpng's memory pointer.
  return ctx->alloc(ctx, size, "png");
}

void pngFree(png_structp png, png_voidp block) {
  auto* ctx = static_cast<PwContext*>(png_get_mem_ptr(png));
  if (block) ctx->free(ctx, block);
}

bool readExact(FILE* file, void* out, size_t n) { return std::fread(out, 1, n, file) == n; }

// Releases what a load holds; safe to call after a long jump.
void releasePng(PwContext* ctx, PngState& state, PwImage& slot) {
  // slot.file is either libpng's handle or the probe's; when both are the same it is closed once.
  if (slot.file && slot.file != state.libpngFile) std::fclose(slot.file);
  if (state.libpngFile) std::fclose(state.libpngFile);
  slot.file = state.libpngFile = nullptr;
  if (state.rows) ctx->free(ctx, state.rows);
  if (state.rowPointers) ctx->free(ctx, state.rowPointers);
  state.rows = nullptr;
  state.rowPointers = nullptr;
  if (state.png) png_destroy_read_struct(&state.png, state.info ? &state.info : nullptr, nullptr);
  state.png = nullptr;
  state.info = nullptr;
  slot.loader = nullptr;
  // These point into the PngState, which pw_load_png frees on return.
  slot.palette = nullptr;
}

bool applyOptions(PwContext* ctx, PwImage& slot, std::string_view option, int parameter,
                  int bitDepth) {
  // ignoremask is accepted here and takes effect in readPng's tRNS step.
  if (option.empty() || option == "ignoremask") return true;
  if (option == "colorize") return pw_image_colorize(ctx, slot, parameter);
  if (option == "mask") {
    // Only single-component images of 1 bit per sample can be masks.
    if (slot.components != 1 || bitDepth != 1) return false;
    slot.colorSpace = PW_IMAGE_MASK;
    return true;
  }
  if (option == "masked") {
    // A negative parameter means no mask and is accepted without a check.
    if (parameter >= 0 && !pw_image_mask_usable(ctx, parameter)) return false;
    slot.maskImage = parameter < 0 ? -1 : parameter;
    return true;
  }
  return false;
}

// The libpng part of a load; every libpng failure long-jumps back here. No object with a
// destructor lives in this frame.
int readPng(PwContext* ctx, PwImage& slot, PngState& state, const char* fileName,
            std::string_view option, int parameter) {
  // Every libpng failure from here on lands here; pw_load_png then releases the state.
  if (setjmp(state.jump)) return -1;
  uint8_t signature[8];
  state.libpngFile = std::fopen(fileName, "rb");
  // Tracks libpng's handle, so releasePng closes it on an early return.
  slot.file = state.libpngFile;
  if (!state.libpngFile || !readExact(state.libpngFile, signature, 8) ||
      png_sig_cmp(signature, 0, 8) != 0) {
    return -1;
  }
  png_init_io(state.png, state.libpngFile);
  // The 8 signature bytes have already been read.
  png_set_sig_bytes(state.png, 8);
  // Each name is 4 letters plus a NUL, so the size divided by 5 counts them: 16.
  png_set_keep_unknown_chunks(state.png, PNG_HANDLE_CHUNK_NEVER, kUnusedChunks,
                              static_cast<int>(sizeof kUnusedChunks / 5));
  png_read_info(state.png, state.info);
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(state.png, state.info, &width, &height, &bitDepth, &colorType, &interlace, nullptr,
               nullptr);
  slot.width = static_cast<float>(width);
  slot.height = static_cast<float>(height);
  // 16-bit samples are cut to 8 bits, so the slot records 8 for them.
  png_set_strip_16(state.png);
  slot.bitsPerComponent = bitDepth == 16 ? 8 : bitDepth;
  // Alpha is dropped; transparency comes only from tRNS.
  if (colorType & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(state.png);
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      slot.colorSpace = PW_COLOR_GRAY;
      slot.components = 1;
      break;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_RGB_ALPHA:
      slot.colorSpace = PW_COLOR_RGB;
      slot.components = 3;
      break;
    case PNG_COLOR_TYPE_PALETTE: {
      png_colorp entries = nullptr;
      int count = 0;
      if (!png_get_PLTE(state.png, state.info, &entries, &count) || count < 1) return -1;
      // No more than the 256 entries the palette buffer holds.
      count = std::min(count, 256);
      for (int i = 0; i < count; ++i) {
        state.palette[3 * i] = entries[i].red;
        state.palette[3 * i + 1] = entries[i].green;
        state.palette[3 * i + 2] = entries[i].blue;
      }
      slot.palette = state.palette;
      slot.paletteSize = count;
      slot.colorSpace = PW_COLOR_INDEXED;
      slot.components = 1;
      break;
    }
    default:
      // Any other colour type is refused.
      return -1;
  }
  if (!applyOptions(ctx, slot, option, parameter, bitDepth)) {
    reportWriterError(kPwValue, "image option refused");
    return -1;
  }
  // For interlaced images libpng then delivers whole rows in order.
  png_set_interlace_handling(state.png);

  const png_uint_32 xPpm = png_get_x_pixels_per_meter(state.png, state.info);
  const png_uint_32 yPpm = png_get_y_pixels_per_meter(state.png, state.info);
  if (xPpm != 0 && yPpm != 0) {
    // Pixels per metre to per inch, e.g. 11811 gives about 300.
    slot.resX = static_cast<float>(xPpm) * 0.0254f;
    slot.resY = static_cast<float>(yPpm) * 0.0254f;
  } else if (const float aspect = png_get_pixel_aspect_ratio(state.png, state.info); aspect != 0) {
    slot.resY = -aspect;
    slot.resX = -1;
  }

  png_bytep alpha = nullptr;
  int entries = 0;
  png_color_16p key = nullptr;
  if (option != "ignoremask" && png_get_valid(state.png, state.info, PNG_INFO_tRNS) &&
      png_get_tRNS(state.png, state.info, &alpha, &entries, &key) && entries > 0) {
    // 16-bit samples keep their high byte when they are reduced to 8 bits.
    const auto byteOf = [bitDepth](png_uint_16 v) {
      return static_cast<uint8_t>(bitDepth == 16 ? v >> 8 : v & 0xFF);
    };
    if (colorType == PNG_COLOR_TYPE_GRAY && key) {
      slot.transparent = 1;
      slot.transparentColor[0] = byteOf(key->gray);
    } else if (colorType == PNG_COLOR_TYPE_RGB && key) {
      slot.transparent = 1;
      slot.transparentColor = {byteOf(key->red), byteOf(key->green), byteOf(key->blue), 0};
    } else if (colorType == PNG_COLOR_TYPE_PALETTE && alpha) {
      for (int i = 0; i < entries; ++i) {
        // The first palette entry that is more than half transparent becomes the single
        // transparent index; later ones are ignored.
        if (alpha[i] < 128) {
          slot.transparent = 1;
          slot.transparentColor[0] = static_cast<uint8_t>(i);
          break;
        }
      }
    }
  }
  // Applies the transforms, so rowbytes gives the decoded row size.
  png_read_update_info(state.png, state.info);
  state.rowSize = png_get_rowbytes(state.png, state.info);

  // A second handle reads the chunks raw while libpng's handle stays where it was.
  FILE* probe = std::fopen(fileName, "rb");
  slot.file = probe;
  if (probe && pw_png_probe(ctx, slot, probe) == 0 && slot.passThrough) {
    // Passing through: libpng's handle is not needed, and the probe handle sits at the first
    // IDAT's data.
    std::fclose(state.libpngFile);
    state.libpngFile = nullptr;
    // PDF's PNG predictor, because each stored row keeps its PNG filter byte.
    slot.predictor = 15;
    slot.filter = PW_FILTER_FLATE;
    return 0;
  }
  if (probe) std::fclose(probe);
  slot.file = state.libpngFile;
  slot.passThrough = 0;
  // Deflate expands data at most about 1,032 times: rows beyond what the file can hold
  // are refused before anything is allocated for them.
  struct stat info {};
  // If fstat fails, the limit is 0, which refuses any image with rows.
  const uint64_t limit = fstat(fileno(state.libpngFile), &info) == 0
                             ? static_cast<uint64_t>(info.st_size) * kMaxInflation + (1u << 20)
                             : 0;
  // The first test keeps rowSize times height from overflowing.
  if (height != 0 && (state.rowSize > SIZE_MAX / height || state.rowSize * height > limit)) {
    return -1;
  }
  state.rows = static_cast<uint8_t*>(ctx->alloc(ctx, state.rowSize * height, "png rows"));
  state.rowPointers =
      static_cast<png_bytep*>(ctx->alloc(ctx, sizeof(png_bytep) * height, "png row pointers"));
  if (!state.rows || !state.rowPointers) return -1;
  for (png_uint_32 r = 0; r < height; ++r) state.rowPointers[r] = state.rows + r * state.rowSize;
  // Decodes every row here, while the setjmp frame is active.
  png_read_image(state.png, state.rowPointers);
  return 0;
}

}  // namespace

int32_t pw_read_be32(FILE* file) {
  uint8_t b[4];
  // Returns -1 on a short read; a length with its top bit set also comes out negative, and callers
  // refuse it.
  if (!readExact(file, b, 4)) return -1;
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) << 24 |
                              static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 |
                              b[3]);
}

// Returns 1 without a PNG signature, 2 on malformed chunks, and 0 otherwise, having set
// slot.passThrough.
int pw_png_probe(PwContext*, PwImage& slot, FILE* file) {
  auto* state = static_cast<PngState*>(slot.loader);
  uint8_t signature[8];
  if (!readExact(file, signature, 8) || std::memcmp(signature, kSignature, 8) != 0) return 1;
  uint8_t type[4];
  if (pw_read_be32(file) != 13 || !readExact(file, type, 4) || std::memcmp(type, "IHDR", 4) != 0) {
    return 2;
  }
  // IHDR's 13 data bytes plus its CRC.
  uint8_t ihdr[13 + 4];
  if (!readExact(file, ihdr, sizeof ihdr)) return 2;
  const int bitDepth = ihdr[8], colorType = ihdr[9], interlace = ihdr[12];
  // Depths above 8, the alpha colour types and interlaced images must be decoded.
  if (bitDepth > 8 || colorType > 3 || interlace != 0) {
    slot.passThrough = 0;
    return 0;
  }
  slot.passThrough = 1;
  for (;;) {
    const int32_t length = pw_read_be32(file);
    if (length < 0 || !readExact(file, type, 4)) return 2;
    if (std::memcmp(type, "IDAT", 4) == 0) {
      // Leaves the file at the first IDAT's data, with remaining set to its length.
      state->remaining = length;
      return 0;
    }
    // Skips the chunk's data and its CRC.
    if (std::fseek(file, static_cast<long>(length) + 4, SEEK_CUR) != 0) return 2;
  }
}

void pw_png_source_init(PwContext* ctx, PwSource* source) {
  auto* slot = static_cast<PwImage*>(source->privateData);
  auto* state = static_cast<PngState*>(slot->loader);
  source->data = nullptr;
  if (slot->passThrough) {
    source->buffer = static_cast<uint8_t*>(pw_alloc_block(ctx, kPiece));
    source->bufferSize = kPiece;
  } else {
    state->nextRow = 0;
    // When decoding, no buffer is allocated; fill hands out pointers into state->rows.
    source->bufferSize = state->rowSize;
  }
}

int pw_png_source_fill(PwContext*, PwSource* source) {
  auto* slot = static_cast<PwImage*>(source->privateData);
  auto* state = static_cast<PngState*>(slot->loader);
  if (!slot->passThrough) {
    // After the last row the stream ends.
    if (state->nextRow >= static_cast<uint32_t>(slot->height)) return 0;
    source->data = state->rows + state->nextRow * state->rowSize;
    source->count = state->rowSize;
    ++state->nextRow;
    return 1;
  }
  if (state->remaining <= 0 || state->failed) return 0;
  size_t n = 0;
  // Consecutive IDAT chunks form one zlib stream.
  while (n < kPiece && state->remaining > 0) {
    // Example: two IDAT chunks of 5000 bytes; the first fill copies 5000, steps into the second
    // and copies 3192, leaving 1808 for the next call.
    const size_t want = static_cast<size_t>(std::min<int64_t>(state->remaining, kPiece - n));
    if (!readExact(slot->file, source->buffer + n, want)) {
      state->failed = true;
      reportWriterError(kPwOutput, "PNG data end early in %s", slot->name.c_str());
      return 0;
    }
    n += want;
    state->remaining -= static_cast<int64_t>(want);
    if (state->remaining == 0) {
      uint8_t type[4];
      int32_t length = -1;
      // Skips the CRC and reads the next chunk's header; a chunk other than IDAT leaves remaining
      // at 0, which ends the data.
      if (std::fseek(slot->file, 4, SEEK_CUR) == 0) length = pw_read_be32(slot->file);
      if (length >= 0 && readExact(slot->file, type, 4) && std::memcmp(type, "IDAT", 4) == 0) {
        state->remaining = length;
      }
    }
  }
  source->data = source->buffer;
  source->count = n;
  return 1;
}

void pw_png_source_end(PwContext* ctx, PwSource* source) {
  auto* slot = static_cast<PwImage*>(source->privateData);
  if (slot->passThrough) pw_source_free_buffer(ctx, source);
  // When decoding, the buffer was never allocated, so it is only cleared.
  source->buffer = nullptr;
}

int pw_load_png(PwContext* ctx, int image, const char* fileName, const char* options,
                int parameter) {
  PwImage* slot = pw_image(ctx, image);
  if (!slot) return -1;
  // The state is owned here until return; releasePng clears the slot's pointers into it.
  auto state = std::make_unique<PngState>();
  state->ctx = ctx;
  // The error pointer lets pngError find the state, and the memory pointer gives the allocator the
  // context.
  state->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, state.get(), pngError, pngWarning,
                                        ctx, pngMalloc, pngFree);
  if (state->png) state->info = png_create_info_struct(state->png);
  if (!state->png || !state->info) {
    reportWriterError(kPwMemory, "libpng cannot start");
    releasePng(ctx, *state, *slot);
    return -1;
  }
  // Set before readPng because pw_png_probe reaches the state through slot.loader.
  slot->loader = state.get();
  slot->source.init = pw_png_source_init;
  slot->source.fill = pw_png_source_fill;
  slot->source.end = pw_png_source_end;
  slot->source.privateData = slot;
  if (readPng(ctx, *slot, *state, fileName, options ? options : "", parameter) != 0) {
    releasePng(ctx, *state, *slot);
    pw_image_warning(ctx, fileName);
    return -1;
  }
  slot->inUse = 1;
  slot->name = fileName;
  pw_write_image_object(ctx, image, 1);
  // A stream cut short while writing leaves -1, as in the GIF loader.
  const bool failed = state->failed;
  releasePng(ctx, *state, *slot);
  return failed ? -1 : image;
}

}  // namespace paxodor
