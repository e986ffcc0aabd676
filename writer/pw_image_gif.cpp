// The GIF loader: header, palette and first image descriptor are read; the image's LZW
// codes are re-packed from GIF's least-significant-bit-first order to the most-significant-
// bit-first order of an LZWDecode stream, without decoding a pixel.

#include <cstring>
#include <string_view>

#include "reader/report_error.h"
#include "writer/pw_color.h"
#include "writer/pw_image.h"

namespace paxodor {

namespace {

// Converts the first image of a GIF into a PDF LZW stream without decoding it. readHeader walks
// the header, the global palette and any extension blocks up to the first image descriptor and
// fills the slot. pw_load_gif then points the slot's source at pw_gif_source_init and
// pw_gif_source_fill and calls pw_write_image_object, which pulls one data sub-block per fill
// call. Each fill reads the sub-block's codes least significant bit first, tracking the code width
// as a GIF decoder would, and putCode writes them out most significant bit first at the same
// width. The GifState that carries bits between calls lives on pw_load_gif's stack, so the source
// works only during that call.
constexpr int kClear = 256;
constexpr int kEnd = 257;
// Room for one re-packed sub-block: 255 input bytes come out as about as many bytes, plus the few
// bits carried over from the previous call and the padding after the end code.
constexpr size_t kOutput = 260;

struct GifState {
  // Width of the next code in bits: 9 after a clear, growing to at most 12.
  int codeWidth = 9;
  // The table's next free entry, counted so that the first code after a clear, which adds no
  // entry, brings it to 258.
  int nextCode = 257;
  // GIF bits read but not yet formed into a whole code, with the oldest in the lowest bits.
  uint32_t input = 0;
  int inputBits = 0;
  // Output bits that do not yet fill a byte; fewer than 8 are left between calls.
  uint32_t pending = 0;
  int pendingBits = 0;
  // Once done or failed is set, fill returns 0 without reading.
  bool done = false;
  bool failed = false;
};

// The code's bits, most significant first, after the pending bits.
void putCode(GifState& s, uint8_t* out, size_t& n, uint32_t code, int width) {
  // Example: with nothing pending, the 9-bit clear code 256 makes pending 0x100 with 9 bits; the
  // loop writes 0x80 and leaves one 0 bit pending.
  s.pending = (s.pending << width) | code;
  s.pendingBits += width;
  while (s.pendingBits >= 8) {
    s.pendingBits -= 8;
    out[n++] = static_cast<uint8_t>(s.pending >> s.pendingBits);
    // Keeps only the bits that have not been written yet.
    s.pending &= (1u << s.pendingBits) - 1;
  }
}

bool readBytes(FILE* file, void* out, size_t n) { return std::fread(out, 1, n, file) == n; }

// Skips data sub-blocks up to the zero-length terminator; returns false when the file ends first.
bool skipSubBlocks(FILE* file) {
  for (;;) {
    const int length = std::fgetc(file);
    if (length == EOF) return false;
    if (length == 0) return true;
    if (std::fseek(file, length, SEEK_CUR) != 0) return false;
  }
}

// An extension block after its label; the graphic control extension may declare a
// transparent index.
bool readExtension(PwImage& slot, int label, bool ignoreMask) {
  FILE* file = slot.file;
  // 0xF9 is the graphic control extension: the lowest bit of its flag byte marks block[3] as the
  // transparent palette index.
  if (label == 0xF9) {
    const int length = std::fgetc(file);
    if (length == EOF) return false;
    uint8_t block[255];
    if (!readBytes(file, block, static_cast<size_t>(length))) return false;
    // A zero length is itself the terminator, so nothing is left to skip.
    if (length == 0) return true;
    if (length >= 4 && (block[0] & 1) && !ignoreMask) {
      slot.transparent = 1;
      slot.transparentColor[0] = block[3];
    }
  }
  return skipSubBlocks(file);
}

bool readHeader(PwImage& slot, uint8_t* palette, bool ignoreMask) {
  FILE* file = slot.file;
  uint8_t header[13];
  if (!readBytes(file, header, sizeof header)) return false;
  if (std::memcmp(header, "GIF87a", 6) != 0 && std::memcmp(header, "GIF89a", 6) != 0) return false;
  const int flags = header[10];
  // A size field of n gives 2^(n+1) entries, e.g. 7 gives 256. It is set even without a global
  // table, and a local table may replace it later.
  slot.paletteSize = 2 << (flags & 7);
  if ((flags & 0x80) && pw_gif_read_palette(file, slot.paletteSize, palette) != 0) return false;
  // A nonzero aspect byte gives the pixel aspect (aspect+15)/64. The negative values carry only
  // this ratio, e.g. aspect 49 gives resX -1.
  if (const int aspect = header[12]) {
    slot.resY = -1;
    slot.resX = -(aspect + 15) / 64.0f;
  }
  for (;;) {
    const int block = std::fgetc(file);
    // The trailer before any image descriptor means there is no image.
    if (block == EOF || block == ';') return false;
    if (block == '!') {
      const int label = std::fgetc(file);
      if (label == EOF || !readExtension(slot, label, ignoreMask)) return false;
    } else if (block == ',') {
      uint8_t d[9];
      if (!readBytes(file, d, sizeof d)) return false;
      // The descriptor's bytes are left, top, width and height, each little-endian, then a flag
      // byte.
      slot.width = static_cast<float>(d[4] | d[5] << 8);
      slot.height = static_cast<float>(d[6] | d[7] << 8);
      slot.colorSpace = PW_COLOR_INDEXED;
      slot.components = 1;
      slot.bitsPerComponent = 8;
      // Interlaced rows are stored out of order; the stream must hold them top down.
      if (d[8] & 0x40) return false;
      if (d[8] & 0x80) {
        slot.paletteSize = 2 << (d[8] & 7);
        if (pw_gif_read_palette(file, slot.paletteSize, palette) != 0) return false;
      }
      // The LZW minimum code size must be 8, because kClear and kEnd assume 256 and 257.
      return std::fgetc(file) == 8 && slot.width > 0 && slot.height > 0;
    }
  }
}

}  // namespace

int pw_gif_read_palette(FILE* file, int count, uint8_t* palette) {
  // Returns 0 when count RGB triples were read, 1 on a short read.
  return readBytes(file, palette, 3 * static_cast<size_t>(count)) ? 0 : 1;
}

void pw_gif_source_init(PwContext* ctx, PwSource* source) {
  auto* slot = static_cast<PwImage*>(source->privateData);
  source->buffer = static_cast<uint8_t*>(pw_alloc_block(ctx, kOutput));
  source->bufferSize = kOutput;
  *static_cast<GifState*>(slot->loader) = GifState{};
}

int pw_gif_source_fill(PwContext*, PwSource* source) {
  auto* slot = static_cast<PwImage*>(source->privateData);
  GifState& s = *static_cast<GifState*>(slot->loader);
  // After the end code or a failure, no more data are produced.
  if (s.done || s.failed) return 0;
  const int length = std::fgetc(slot->file);
  uint8_t block[255];
  // A zero length reads nothing and passes this check.
  if (length == EOF || !readBytes(slot->file, block, static_cast<size_t>(length))) {
    s.failed = true;
    reportWriterError(kPwOutput, "GIF data end early in %s", slot->name.c_str());
    return 0;
  }
  // A zero-length sub-block ends the image data even when no end code came.
  if (length == 0) {
    s.done = true;
    return 0;
  }
  uint8_t* out = source->buffer;
  size_t n = 0;
  source->data = out;
  for (int i = 0; i < length; ++i) {
    s.input |= static_cast<uint32_t>(block[i]) << s.inputBits;
    s.inputBits += 8;
    while (s.inputBits >= s.codeWidth) {
      const uint32_t code = s.input & ((1u << s.codeWidth) - 1);
      s.input >>= s.codeWidth;
      s.inputBits -= s.codeWidth;
      // nextCode reaches 4096 once the 12-bit table is full; after that only a clear or an end
      // code is accepted.
      const bool full = s.nextCode >= 4096;
      if (full && code != kClear && code != kEnd) {
        s.failed = true;
        reportWriterError(kPwOutput, "GIF code table overflows in %s", slot->name.c_str());
        return 0;
      }
      // Every code, clear and end included, is copied at the width it was read with.
      putCode(s, out, n, code, s.codeWidth);
      if (code == kClear) {
        s.codeWidth = 9;
        s.nextCode = 257;
        continue;
      }
      if (code == kEnd) {
        // The end code's last bits complete a byte, so that every reader sees it.
        if (s.pendingBits > 0) putCode(s, out, n, 0, 8 - s.pendingBits);
        s.done = true;
        source->count = n;
        return 1;
      }
      // The width grows when the next free entry no longer fits, e.g. nextCode 512 switches from 9
      // to 10 bits; at 12 bits it stays.
      if (++s.nextCode == (1 << s.codeWidth) && s.codeWidth < 12) ++s.codeWidth;
    }
  }
  source->count = n;
  return 1;
}

int pw_load_gif(PwContext* ctx, int image, const char* fileName, const char* options,
                int parameter) {
  PwImage* slot = pw_image(ctx, image);
  if (!slot) return -1;
  // A null options pointer is treated like an empty string.
  const std::string_view option(options ? options : "");
  bool ignoreMask = false;
  if (option == "masked") {
    if (!pw_image_mask_usable(ctx, parameter)) {
      reportWriterError(kPwValue, "image option refused");
      pw_image_warning(ctx, fileName);
      return -1;
    }
    slot->maskImage = parameter;
  } else if (option == "ignoremask") {
    ignoreMask = true;
  } else if (!option.empty()) {
    reportWriterError(kPwValue, "image option ignored");
  }
  slot->file = std::fopen(fileName, "rb");
  if (!slot->file) {
    pw_image_warning(ctx, fileName);
    return -1;
  }
  // 256 RGB triples, zero-filled, so entries past a short palette are black.
  PwVector<uint8_t> palette(768, 0, PwAllocator<uint8_t>(ctx));
  GifState state;
  // slot->loader and slot->palette point at this frame's locals, so every exit clears them along
  // with the closed file.
  const auto finish = [&](int result) {
    std::fclose(slot->file);
    slot->file = nullptr;
    slot->loader = nullptr;
    slot->palette = nullptr;
    if (result < 0) pw_image_warning(ctx, fileName);
    return result;
  };
  if (!readHeader(*slot, palette.data(), ignoreMask)) return finish(-1);
  slot->palette = palette.data();
  slot->loader = &state;
  slot->source.init = pw_gif_source_init;
  slot->source.fill = pw_gif_source_fill;
  slot->source.end = pw_source_free_buffer;
  slot->source.privateData = slot;
  slot->inUse = 1;
  slot->name = fileName;
  slot->filter = PW_FILTER_LZW;
  slot->passThrough = 1;
  // GIF widens its codes one code later than the LZWDecode default, hence EarlyChange 0.
  slot->extraDecodeParms = "/EarlyChange 0";
  // Pulls the whole stream through the source while state and palette are still alive.
  pw_write_image_object(ctx, image, 1);
  // Damaged data leave a truncated stream behind; the caller must not take it for an image.
  return finish(state.failed ? -1 : image);
}

}  // namespace paxodor
