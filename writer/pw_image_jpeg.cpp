// The JPEG loader: the marker segments give the frame and the resolution; the file's bytes
// from the start-of-image marker on become a DCTDecode stream unchanged.

#include <cstring>
#include <string_view>

#include "reader/report_error.h"
#include "writer/pw_color.h"
#include "writer/pw_image.h"

namespace paxodor {

namespace {

// Reads a JPEG's markers to fill an image slot, then copies the file unchanged into a DCTDecode
// stream. readHeader finds the start-of-image marker, takes the resolution from JFIF and Photoshop
// segments, notes an Adobe segment and stops at the first frame header. pw_load_jpeg checks the
// frame, applies the options and picks the colour space. pw_write_image_object then reads the data
// through pw_jpeg_source_init, which seeks back to the saved start offset, and
// pw_jpeg_source_fill. The JpegState lives on pw_load_jpeg's stack, so the source works only
// during that call.
constexpr long kMaxLeadingBytes = 768;
constexpr size_t kPiece = 1024;

struct JpegState {
  long start = 0;  // offset of the start-of-image marker
};

int nextByte(FILE* file) { return std::fgetc(file); }

bool readU16(FILE* file, int& value) {
  uint8_t b[2];
  if (std::fread(b, 1, 2, file) != 2) return false;
  value = pw_jpeg_read_u16(b);
  return true;
}

// A segment's data after its length field, or false when the file ends inside it.
bool readSegment(PwContext* ctx, FILE* file, PwVector<uint8_t>& data) {
  int length = 0;
  // The length counts its own two bytes, so a length below 2 is refused and the data are length-2
  // bytes.
  if (!readU16(file, length) || length < 2) return false;
  data = PwVector<uint8_t>(static_cast<size_t>(length - 2), PwAllocator<uint8_t>(ctx));
  return std::fread(data.data(), 1, data.size(), file) == data.size();
}

void readJfif(PwImage& slot, const PwVector<uint8_t>& d) {
  // Needs a segment of at least 14 bytes: "JFIF", its terminator and the version, then the units
  // at d[7] and two big-endian densities.
  if (d.size() + 2 < 14 || std::memcmp(d.data(), "JFIF", 4) != 0) return;
  const int units = d[7];
  float x = pw_jpeg_read_u16(&d[8]);
  float y = pw_jpeg_read_u16(&d[10]);
  // A zero density clears the resolution. Units 0 give only the aspect, as negative values. Units
  // 2 are dots per centimetre turned into dots per inch, e.g. 118 gives 299.72. Units 1 are per
  // inch, and any other unit leaves the slot unchanged.
  if (x == 0 || y == 0) {
    slot.resX = slot.resY = 0;
  } else if (units == 0) {
    slot.resX = -x;
    slot.resY = -y;
  } else if (units == 2) {
    slot.resX = x * 2.54f;
    slot.resY = y * 2.54f;
  } else if (units == 1) {
    slot.resX = x;
    slot.resY = y;
  }
}

uint32_t be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Photoshop's image resources: resolution information as 16.16 fixed point.
void readPhotoshop(PwImage& slot, const PwVector<uint8_t>& d) {
  if (d.size() < 9 || std::memcmp(d.data(), "Photoshop", 9) != 0) return;
  // Resources start after a 14-byte identifier, of which only the first 9 bytes are checked.
  size_t at = 14;
  // Each resource is "8BIM", a 2-byte id, a length-prefixed name padded to an even size, a 4-byte
  // size and data padded to an even size.
  while (at + 4 + 2 + 1 <= d.size() && std::memcmp(&d[at], "8BIM", 4) == 0) {
    const int id = pw_jpeg_read_u16(&d[at + 4]);
    at += 6;
    size_t nameSize = 1 + size_t{d[at]};
    nameSize += nameSize & 1;
    at += nameSize;
    if (at + 4 > d.size()) return;
    size_t size = be32(&d[at]);
    at += 4;
    // Comparing with the bytes left, rather than adding to at, cannot overflow.
    if (size > d.size() - at) return;
    if (id == 0x03ED && size >= 16) {
      const uint8_t* r = &d[at];
      // Resource 0x03ED holds the horizontal value at r[0..3] and the vertical one at r[8..11],
      // each an integer plus a fraction over 65536, e.g. 0x012C and 0x8000 give 300.5.
      slot.resX = static_cast<float>(pw_jpeg_read_u16(r) + pw_jpeg_read_u16(r + 2) / 65536.0);
      slot.resY = static_cast<float>(pw_jpeg_read_u16(r + 8) + pw_jpeg_read_u16(r + 10) / 65536.0);
      return;
    }
    at += size + (size & 1);
  }
}

// Walks the markers up to the frame header; false when the file is no usable JPEG.
bool readHeader(PwContext* ctx, PwImage& slot, JpegState& state, bool& adobe) {
  FILE* file = slot.file;
  for (;;) {
    // Skips to a 0xFF, then past any fill bytes, and looks for D8 after them.
    int c = nextByte(file);
    while (c != EOF && c != 0xFF) c = nextByte(file);
    while (c == 0xFF) c = nextByte(file);
    if (c == EOF) return false;
    if (c == 0xD8) {
      // Points at the 0xFF before D8, where the copied stream begins.
      state.start = std::ftell(file) - 2;
      break;
    }
  }
  // A start-of-image marker more than 768 bytes in is refused.
  if (state.start > kMaxLeadingBytes) return false;
  PwVector<uint8_t> data{PwAllocator<uint8_t>(ctx)};
  for (;;) {
    const int marker = pw_jpeg_next_marker(file);
    switch (marker) {
      // Markers without a length field carry no segment to skip.
      case 0x01:
      case 0xD0:
      case 0xD1:
      case 0xD2:
      case 0xD3:
      case 0xD4:
      case 0xD5:
      case 0xD6:
      case 0xD7:
      case 0xD8:
        continue;
      case 0xC2:
      case 0xCA:
        // Progressive frames are refused when ctx->compatibility is 12.
        if (ctx->compatibility == 12) return false;
        [[fallthrough]];
      case 0xC0:
      case 0xC1: {
        uint8_t f[8];
        // After the marker come the length (2 bytes), the precision, the height (2), the width (2)
        // and the component count.
        if (std::fread(f, 1, 8, file) != 8) return false;
        slot.bitsPerComponent = f[2];
        slot.height = pw_jpeg_read_u16(&f[3]);
        slot.width = pw_jpeg_read_u16(&f[5]);
        slot.components = f[7];
        return true;
      }
      case 0xC3:
      case 0xC5:
      case 0xC6:
      case 0xC7:
      case 0xC9:
      case 0xCB:
      case 0xCD:
      case 0xCE:
      case 0xCF:
      // Other frame types, and 256 for the end of the file, refuse the file.
      case 256:
        return false;
      case 0xD9:
        // End of image before any frame returns true without setting the frame fields;
        // pw_load_jpeg's size checks then judge the slot.
        return true;
      case 0xE0:
        if (!readSegment(ctx, file, data)) return false;
        readJfif(slot, data);
        continue;
      case 0xED:
        if (!readSegment(ctx, file, data)) return false;
        readPhotoshop(slot, data);
        continue;
      case 0xEE:
        if (!readSegment(ctx, file, data)) return false;
        // Only the presence of an Adobe segment of at least 12 bytes is recorded; it decides the
        // CMYK inversion later.
        if (data.size() + 2 >= 12 && std::memcmp(data.data(), "Adobe", 5) == 0) adobe = true;
        continue;
      default: {
        int length = 0;
        // Every other segment is skipped by its length.
        if (!readU16(file, length) || length < 2 || std::fseek(file, length - 2, SEEK_CUR) != 0) {
          return false;
        }
        continue;
      }
    }
  }
}

bool applyOptions(PwContext* ctx, PwImage& slot, std::string_view options, int parameter) {
  if (options.empty()) return true;
  if (options == "colorize") return pw_image_colorize(ctx, slot, parameter);
  if (options == "masked") {
    if (!pw_image_mask_usable(ctx, parameter)) return false;
    slot.maskImage = parameter;
    return true;
  }
  return false;  // "mask" among them: a JPEG cannot be an image mask
}

}  // namespace

uint16_t pw_jpeg_read_u16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

int pw_jpeg_next_marker(FILE* file) {
  for (;;) {
    int c = std::fgetc(file);
    while (c != EOF && c != 0xFF) c = std::fgetc(file);
    // End of file is reported as 256, a value no marker byte can take.
    if (c == EOF) return 256;
    do c = std::fgetc(file);
    while (c == 0xFF);
    if (c == EOF) return 256;
    // 0xFF followed by 0x00 is a stuffed data byte, not a marker, so the scan goes on.
    if (c != 0x00) return c;
  }
}

void pw_jpeg_source_init(PwContext* ctx, PwSource* source) {
  auto* slot = static_cast<PwImage*>(source->privateData);
  source->buffer = static_cast<uint8_t*>(pw_alloc_block(ctx, kPiece));
  source->bufferSize = kPiece;
  source->data = nullptr;
  const auto* state = static_cast<const JpegState*>(slot->loader);
  // Leading bytes before the start-of-image marker are left out of the stream.
  std::fseek(slot->file, state->start, SEEK_SET);
}

int pw_jpeg_source_fill(PwContext*, PwSource* source) {
  auto* slot = static_cast<PwImage*>(source->privateData);
  const size_t got = std::fread(source->buffer, 1, source->bufferSize, slot->file);
  source->data = source->buffer;
  source->count = got;
  // Returns 0 once the file is exhausted, which ends the stream.
  return got > 0 ? 1 : 0;
}

int pw_load_jpeg(PwContext* ctx, int image, const char* fileName, const char* options,
                 int parameter) {
  PwImage* slot = pw_image(ctx, image);
  if (!slot) return -1;
  slot->file = std::fopen(fileName, "rb");
  if (!slot->file) return -1;
  JpegState state;
  // Points at a local; every exit below clears it.
  slot->loader = &state;
  slot->filter = PW_FILTER_DCT;
  slot->passThrough = 1;
  slot->source.init = pw_jpeg_source_init;
  slot->source.fill = pw_jpeg_source_fill;
  slot->source.end = pw_source_free_buffer;
  slot->source.privateData = slot;
  bool adobe = false;
  const auto fail = [&] {
    std::fclose(slot->file);
    slot->file = nullptr;
    slot->loader = nullptr;
    return -1;
  };
  if (!readHeader(ctx, *slot, state, adobe)) return fail();
  // Only 8-bit samples with a nonzero size and at least one component are accepted.
  if (!(slot->height > 0) || !(slot->width > 0) || slot->components <= 0 ||
      slot->bitsPerComponent != 8) {
    return fail();
  }
  if (!applyOptions(ctx, *slot, options, parameter)) {
    reportWriterError(kPwValue, "image option refused");
    return fail();
  }
  switch (slot->components) {
    case 1:
      // A colour space set by colorize, at or above PW_IMAGE_COLORIZED, is kept; otherwise one
      // component means gray.
      if (slot->colorSpace < PW_IMAGE_COLORIZED) slot->colorSpace = PW_COLOR_GRAY;
      break;
    case 3:
      slot->colorSpace = PW_COLOR_RGB;
      break;
    case 4:
      slot->colorSpace = PW_COLOR_CMYK;
      // Adobe's CMYK JPEGs store inverted samples.
      if (adobe) slot->invert = 1;
      break;
    default:
      return fail();
  }
  slot->inUse = 1;
  slot->name = fileName;
  pw_write_image_object(ctx, image, 1);
  // The stream has been written, so the file is no longer needed.
  std::fclose(slot->file);
  slot->file = nullptr;
  slot->loader = nullptr;
  return image;
}

}  // namespace paxodor
