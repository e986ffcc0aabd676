/*
 * Buffers everything the writer produces and passes it to the context's write callback on flush.
 * Bytes enter through pw_write: inside a stream body they are deflated and RC4-encrypted as they
 * arrive. AES is applied to the whole body in place when pw_end_compression closes it.
 * pw_begin_stream_body and pw_end_compression bracket each body, and no flush happens between
 * them. The other functions format numbers through a small printf, escape literal strings and
 * names, measure text strings ended by one zero byte or, for UTF-16, by two, and decode UTF-8.
 */
#include "writer/pw_output.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "reader/report_error.h"
#include "writer/pw_encryption.h"

namespace paxodor {

namespace {

// The buffer starts at 64 KiB and doubles in pw_output_reserve as needed.
constexpr size_t kInitialBuffer = 65536;
constexpr char kUpperHex[] = "0123456789ABCDEF";
constexpr char kLowerHex[] = "0123456789abcdef";

// zlib allocations go through the context's allocator. The count is multiplied in 64 bits so that
// items times size cannot wrap before the conversion.
voidpf zlibAlloc(voidpf opaque, uInt items, uInt size) {
  auto* ctx = static_cast<PwContext*>(opaque);
  const uint64_t bytes = static_cast<uint64_t>(items) * size;
  return ctx->alloc(ctx, static_cast<size_t>(bytes), "");
}

void zlibFree(voidpf opaque, voidpf block) {
  auto* ctx = static_cast<PwContext*>(opaque);
  ctx->free(ctx, block);
}

void endZlib(PwOutput* out) {
  // Does nothing when no compressor is open, so reset, free and error paths can all call it.
  if (!out->zlibOpen) return;
  const int rc = deflateEnd(&out->zlib);
  // A stream cut short ends with Z_DATA_ERROR; that was reported where it happened.
  if (rc != Z_OK && rc != Z_DATA_ERROR) reportWriterError(kPwInternal, "deflateEnd failed");
  out->zlibOpen = false;
}

// Runs deflate over the pending input into the buffer; RC4 follows the produced bytes.
// Returns the zlib result of the last pass.
int deflateInto(PwContext* ctx, int flush, size_t reserve) {
  PwOutput* out = ctx->output;
  // The reserve comes before next_out is set, because growing the buffer may move it.
  pw_output_reserve(ctx, reserve);
  out->zlib.next_out = out->position;
  const size_t room = static_cast<size_t>(out->end - out->position);
  // avail_out is a uInt, so room beyond UINT_MAX is offered only in part and the callers loop.
  out->zlib.avail_out = static_cast<uInt>(std::min<size_t>(room, UINT_MAX));
  const int rc = deflate(&out->zlib, flush);
  const size_t produced = static_cast<size_t>(out->zlib.next_out - out->position);
  // RC4 runs in place over exactly the bytes just produced.
  if (out->rc4Active) pw_rc4_process(&out->rc4, produced, out->position, out->position);
  out->position += produced;
  return rc;
}

}  // namespace

void pw_output_create(PwContext* ctx) {
  // PwOutput is built by placement new in context-allocated memory and destroyed explicitly in
  // pw_output_free.
  void* raw = pw_alloc_block(ctx, sizeof(PwOutput));
  ctx->output = new (raw) PwOutput();
}

void pw_output_reset(PwContext* ctx) {
  PwOutput* out = ctx->output;
  endZlib(out);
  if (out->start) ctx->free(ctx, out->start);
  // The pointers are cleared before the new allocation, so a failed allocation leaves no pointer
  // to the freed buffer.
  out->start = out->position = out->end = nullptr;
  out->start = static_cast<uint8_t*>(pw_alloc_block(ctx, kInitialBuffer));
  out->position = out->start;
  out->end = out->start + kInitialBuffer;
  out->flushed = 0;
  out->streaming = out->deflating = out->rc4Active = out->aesActive = false;
  // The compressor state is zeroed and zlib's allocators are bound to this context again. zlibOpen
  // was already cleared by endZlib.
  out->zlib = z_stream{};
  out->zlib.zalloc = zlibAlloc;
  out->zlib.zfree = zlibFree;
  out->zlib.opaque = ctx;
}

void pw_output_free(PwContext* ctx) {
  PwOutput* out = ctx->output;
  if (!out) return;
  endZlib(out);
  // The RC4 state is wiped before its memory is released.
  pw_wipe(&out->rc4, sizeof out->rc4);
  if (out->start) ctx->free(ctx, out->start);
  out->~PwOutput();
  ctx->free(ctx, out);
  ctx->output = nullptr;
}

void pw_output_reserve(PwContext* ctx, size_t n) {
  PwOutput* out = ctx->output;
  if (!out->start) pw_output_reset(ctx);
  const size_t used = static_cast<size_t>(out->position - out->start);
  size_t capacity = static_cast<size_t>(out->end - out->start);
  if (capacity - used >= n) return;
  // Doubles until the room fits. Example: capacity 65536 with 65000 used and n = 2000 leaves 536
  // free, and one doubling gives 131072. Positions are restored from used, since realloc may move
  // the block.
  while (capacity - used < n) {
    if (capacity > SIZE_MAX / 2) throw std::bad_alloc();
    capacity *= 2;
  }
  void* grown = ctx->realloc(ctx, out->start, capacity, "");
  if (!grown) throw std::bad_alloc();
  out->start = static_cast<uint8_t*>(grown);
  out->position = out->start + used;
  out->end = out->start + capacity;
}

void pw_flush(PwContext* ctx) {
  if (!pw_valid(ctx)) return;
  PwOutput* out = ctx->output;
  // Without a callback the document stays in memory. While a body is streaming, flush waits,
  // because the body from bodyStart must stay in the buffer for its AES pass at the end.
  if (!ctx->write || out->streaming || !out->start) return;
  const size_t n = static_cast<size_t>(out->position - out->start);
  if (n == 0) return;
  if (!ctx->ioError) {
    // An update shares its file with the reader: whatever was read last, the next bytes
    // go exactly after those already written, never inside the existing file.
    if (ctx->updateMode && (!ctx->seek || !ctx->seek(ctx, out->flushed, 0))) {
      reportWriterError(kPwOutput, "cannot seek to the end of the output");
      ctx->ioError = true;
    } else if (ctx->write(ctx, out->start, n) != n) {
      reportWriterError(kPwOutput, "short write");
      ctx->ioError = true;
    }
  }
  // Once a write failed the rest is dropped: the file is incomplete either way, and the
  // offsets stay those of the document as it should have been.
  out->flushed += static_cast<int64_t>(n);
  out->position = out->start;
}

int64_t pw_tell(PwContext* ctx) {
  PwOutput* out = ctx->output;
  // Gives the offset in the whole output: bytes already flushed plus bytes still buffered, still
  // counted after a failed write.
  return out->flushed + (out->position - out->start);
}

bool pw_output_pending(PwContext* ctx) {
  PwOutput* out = ctx->output;
  // True only for an in-memory document (no write callback) that has buffered bytes.
  return !ctx->write && out && out->start && out->position != out->start;
}

size_t pw_output_capacity(PwContext* ctx) {
  return static_cast<size_t>(ctx->output->end - ctx->output->start);
}

std::string_view pw_output_buffered(PwContext* ctx) {
  PwOutput* out = ctx->output;
  return {reinterpret_cast<const char*>(out->start),
          static_cast<size_t>(out->position - out->start)};
}

void pw_write(PwContext* ctx, const void* data, size_t n) {
  if (!pw_valid(ctx) || n == 0) return;
  PwOutput* out = ctx->output;
  if (!out->start) pw_output_reset(ctx);
  if (out->deflating) {
    const auto* in = static_cast<const uint8_t*>(data);
    while (n > 0) {
      // avail_in is a uInt, so input over UINT_MAX is fed in pieces.
      const size_t piece = std::min<size_t>(n, UINT_MAX);
      out->zlib.next_in = const_cast<Bytef*>(in);
      out->zlib.avail_in = static_cast<uInt>(piece);
      while (out->zlib.avail_in > 0) {
        const uInt before = out->zlib.avail_in;
        uint8_t* const at = out->position;
        // Each pass reserves a quarter of the remaining input plus 16 bytes. A pass that neither
        // consumes input nor produces output counts as failure, so the loop cannot spin forever.
        const int rc = deflateInto(ctx, Z_NO_FLUSH, out->zlib.avail_in / 4 + 16);
        if (rc != Z_OK || (before == out->zlib.avail_in && at == out->position)) {
          reportWriterError(kPwInternal, "deflate failed");
          break;
        }
      }
      in += piece;
      n -= piece;
    }
    return;
  }
  pw_output_reserve(ctx, n);
  std::memcpy(out->position, data, n);
  // The copy is encrypted in place in the buffer, so the caller's data is never altered.
  if (out->rc4Active) pw_rc4_process(&out->rc4, n, out->position, out->position);
  out->position += n;
}

void pw_puts(PwContext* ctx, std::string_view text) { pw_write(ctx, text.data(), text.size()); }

void pw_putc(PwContext* ctx, int byte) {
  const char c = static_cast<char>(byte);
  pw_write(ctx, &c, 1);
}

void pw_format_int(std::string& out, long value, int width, char fill, int radix) {
  width = std::clamp(width, 0, 64);
  // Zero is written as max(width, 1) '0' characters, whatever the fill.
  if (value == 0) {
    out.append(static_cast<size_t>(std::max(width, 1)), '0');
    return;
  }
  unsigned long magnitude;
  // Only decimal values get a sign, and the magnitude is taken as 0UL minus the value so LONG_MIN
  // does not overflow. In hex, a negative value is written as its unsigned bit pattern.
  if (radix == 10 && value < 0) {
    out += '-';
    magnitude = 0UL - static_cast<unsigned long>(value);
  } else {
    magnitude = static_cast<unsigned long>(value);
  }
  // 72 characters are more than the digits of any unsigned long of 64 bits or fewer.
  char digits[72];
  int count = 0;
  const unsigned long base = radix == 16 ? 16 : 10;
  while (magnitude) {
    digits[count++] = kUpperHex[magnitude % base];
    magnitude /= base;
  }
  // The width counts digits only, not the sign: -5 with width 3 and fill '0' gives "-005".
  if (width > count) out.append(static_cast<size_t>(width - count), fill);
  while (count) out += digits[--count];
}

void pw_format_real(PwContext* ctx, std::string& out, double x) {
  if (std::isnan(x)) {
    reportWriterError(kPwValue, "not a number");
    out += '0';
    return;
  }
  // Magnitudes below 0.000015 are written as 0, whatever the digit count.
  if (std::fabs(x) < 0.000015) {
    out += '0';
    return;
  }
  const size_t signAt = out.size();
  if (x < 0) {
    out += '-';
    x = -x;
  }
  // From 32768 up, the value is rounded to an integer. Above 2147483647 it is reported and
  // clamped.
  if (x >= 32768) {
    if (x > 2147483647.0) {
      reportWriterError(kPwValue, "real number too large");
      x = 2147483647.0;
    }
    pw_format_int(out, static_cast<long>(std::floor(x + 0.5)), 0, ' ', 10);
    return;
  }
  // The number of decimals is floatDigits clamped to 3..6, or 4 when there is no context.
  const int digits = std::clamp(ctx ? ctx->floatDigits : 4, 3, 6);
  long scale = 1;
  for (int i = 0; i < digits; ++i) scale *= 10;
  double whole = std::floor(x);
  long integer = static_cast<long>(whole);
  long fraction = static_cast<long>(std::floor((x - whole) * static_cast<double>(scale) + 0.5));
  // Rounding can carry into the integer part. 1.99999 with 4 digits gives a fraction of 10000, so
  // it is written as "2".
  if (fraction >= scale) {
    ++integer;
    fraction = 0;
  }
  // A value that rounds to zero drops its sign: -0.00002 with 4 digits writes "0", not "-0".
  if (integer == 0 && fraction == 0) out.resize(signAt);
  pw_format_int(out, integer, 0, ' ', 10);
  if (fraction != 0) {
    std::string decimals;
    // The width keeps the fraction's leading zeros, and the loop below drops trailing ones. 0.05
    // gives 500, padded to "0500", trimmed to "05", written as "0.05".
    pw_format_int(decimals, fraction, digits, '0', 10);
    while (!decimals.empty() && decimals.back() == '0') decimals.pop_back();
    out += '.';
    out += decimals;
  }
}

// Writes fixed notation with exactly six decimals. NaN is reported and written as 0, and the value
// is clamped to the int range.
std::string pw_format_fixed6(double value) {
  if (std::isnan(value)) {
    reportWriterError(kPwValue, "not a number");
    value = 0;
  }
  value = std::clamp(value, -2147483647.0, 2147483647.0);
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
  return std::string(text, result.ptr);
}

// Supports %%, %d, %X, %c, %s, %f, %ld and %lX, with an optional 0 fill and a width capped at 64.
// An unknown conversion is reported, writes nothing and consumes no argument. A '%' at the very
// end of the format ends the output.
std::string pw_vsprintf(PwContext* ctx, const char* format, va_list args) {
  std::string out;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    ++p;
    char fill = ' ';
    if (*p == '0') {
      fill = '0';
      ++p;
    }
    int width = 0;
    while (*p >= '0' && *p <= '9') width = std::min(width * 10 + (*p++ - '0'), 64);
    switch (*p) {
      case '%':
        out += '%';
        break;
      case 'd':
        pw_format_int(out, va_arg(args, int), width, fill, 10);
        break;
      case 'X':
        // %X takes an unsigned int and widens it, so it prints without a sign.
        pw_format_int(out, static_cast<long>(va_arg(args, unsigned int)), width, fill, 16);
        break;
      case 'c':
        out += static_cast<char>(va_arg(args, int));
        break;
      case 's': {
        const char* text = va_arg(args, const char*);
        // A null %s argument writes nothing.
        if (text) out += text;
        break;
      }
      case 'f':
        pw_format_real(ctx, out, va_arg(args, double));
        break;
      case 'l': {
        // %l consumes a long even when the letter after it is unsupported. That letter is then
        // skipped unless the format ends at it.
        const long value = va_arg(args, long);
        if (p[1] == 'd') {
          pw_format_int(out, value, width, fill, 10);
        } else if (p[1] == 'X') {
          pw_format_int(out, value, width, fill, 16);
        } else {
          reportWriterError(kPwInternal, "unsupported conversion");
        }
        if (p[1]) ++p;
        break;
      }
      case '\0':
        return out;
      default:
        reportWriterError(kPwInternal, "unsupported conversion");
        break;
    }
  }
  return out;
}

std::string pw_sprintf(PwContext* ctx, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = pw_vsprintf(ctx, format, args);
  va_end(args);
  return text;
}

void pw_printf(PwContext* ctx, const char* format, ...) {
  if (!pw_valid(ctx)) return;
  va_list args;
  va_start(args, format);
  const std::string text = pw_vsprintf(ctx, format, args);
  va_end(args);
  pw_puts(ctx, text);
}

void pw_put_stream_keyword(PwContext* ctx) { pw_puts(ctx, " stream\r\n"); }

void pw_begin_compression(PwContext* ctx, int number, int generation) {
  // The body is deflated only when the context's compression level, clamped to 0..9, is above 0.
  pw_begin_stream_body(ctx, number, generation, std::clamp(ctx->compress, 0, 9) > 0);
}

void pw_begin_stream_body(PwContext* ctx, int number, int generation, bool deflate) {
  PwOutput* out = ctx->output;
  if (!out->start) pw_output_reset(ctx);
  // A body that is still open is finished first, including its deflate tail and AES pass, before
  // the next one begins.
  if (out->streaming) pw_end_compression(ctx);
  const int level = std::clamp(ctx->compress, 0, 9);
  const bool encrypting = ctx->encryptionMode != 0;
  out->deflating = false;
  if (deflate && level > 0) {
    // The compressor of the previous body is reset rather than made anew: a document with
    // many small streams (a stamp on each of 10,000 pages) otherwise allocates, clears and
    // frees its quarter-megabyte state for every one of them.
    if (out->zlibOpen && (out->zlibLevel != level || deflateReset(&out->zlib) != Z_OK))
      endZlib(out);
    if (!out->zlibOpen) {
      out->zlib = z_stream{};
      out->zlib.zalloc = zlibAlloc;
      out->zlib.zfree = zlibFree;
      out->zlib.opaque = ctx;
      if (deflateInit(&out->zlib, level) != Z_OK) {
        reportWriterError(kPwInternal, "deflateInit failed");
      } else {
        out->zlibOpen = true;
        out->zlibLevel = level;
      }
    }
    // If deflateInit failed, the body is written uncompressed.
    out->deflating = out->zlibOpen;
  }
  out->rc4Active = out->aesActive = false;
  if (encrypting) {
    // The base-added object number and the generation are stored for the encryption of this body.
    out->objectNumber = number + ctx->objectBase;
    out->generation = generation;
    // Mode 3 only marks AES, which is applied to the whole body at its end. Other modes start RC4
    // for this object now, so every following byte is encrypted as it is written.
    if (ctx->encryptionMode == 3) {
      out->aesActive = true;
    } else {
      pw_crypt_begin_object(ctx);
      out->rc4Active = true;
    }
  }
  out->streaming = out->deflating || encrypting;
  // The body start is stored as an offset, since the buffer can move while the body grows.
  out->bodyStart = static_cast<size_t>(out->position - out->start);
}

void pw_end_compression(PwContext* ctx) {
  PwOutput* out = ctx->output;
  if (!out->streaming) return;
  if (out->deflating) {
    out->zlib.next_in = nullptr;
    out->zlib.avail_in = 0;
    for (;;) {
      uint8_t* const at = out->position;
      // Z_FINISH is repeated, with 128 bytes reserved each time, until the stream ends.
      // Z_BUF_ERROR is tolerated, but a pass that produces no bytes stops the loop with an error.
      const int rc = deflateInto(ctx, Z_FINISH, 128);
      if (rc == Z_STREAM_END) break;
      if ((rc != Z_OK && rc != Z_BUF_ERROR) || at == out->position) {
        reportWriterError(kPwInternal, "deflate failed at the end of a stream");
        endZlib(out);  // not kept for the next body
        break;
      }
    }
    out->deflating = false;
  }
  out->rc4Active = false;
  if (out->aesActive) {
    out->aesActive = false;
    // The 32 spare bytes are reserved before the body pointer is taken, because the reserve may
    // move the buffer. The position then advances by the growth the encryption reports.
    pw_output_reserve(ctx, 32);
    uint8_t* body = out->start + out->bodyStart;
    const size_t n = static_cast<size_t>(out->position - body);
    auto* scratch = static_cast<uint8_t*>(pw_alloc_block(ctx, n + 32));
    int64_t growth = 0;
    EncryptAesObjectData(ctx, n, scratch, body, out->objectNumber, out->generation, &growth);
    ctx->free(ctx, scratch);
    out->position += growth;
  }
  out->streaming = false;
}

// Only newline, carriage return, parentheses and backslash are escaped. All other bytes, zero
// included, are copied as they are, so n alone sets the length.
void pw_append_literal_string(std::string& text, const void* bytes, size_t n) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  text.reserve(text.size() + n + 2);
  text += '(';
  for (size_t i = 0; i < n; ++i) {
    switch (p[i]) {
      case '\n':
        text += "\\n";
        break;
      case '\r':
        text += "\\r";
        break;
      case '(':
      case ')':
      case '\\':
        text += '\\';
        text += static_cast<char>(p[i]);
        break;
      default:
        text += static_cast<char>(p[i]);
    }
  }
  text += ')';
}

void pw_put_literal_string(PwContext* ctx, const void* bytes, size_t n) {
  std::string text;
  pw_append_literal_string(text, bytes, n);
  pw_puts(ctx, text);
}

static bool isUtf16Text(const char* text) {
  // text[1] is read only when text[0] is 0xFE, so an empty string stops at its terminator.
  return static_cast<uint8_t>(text[0]) == 0xFE && static_cast<uint8_t>(text[1]) == 0xFF;
}

size_t pw_utf16_length(const char* text) {
  size_t n = 0;
  while (text[n] || text[n + 1]) n += 2;
  return n;
}

// Decodes strict UTF-8. Stray continuation bytes, leads above F4, truncated sequences, overlong
// forms, surrogates and values past 10FFFF all give nullopt. Example: for C3 A9, the mask 0x1F
// keeps 0x03, and 0x03 << 6 | 0x29 gives U+00E9.
std::optional<std::u32string> pw_utf8_characters(std::string_view text) {
  std::u32string out;
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i++]);
    if (lead < 0x80) {
      out.push_back(lead);
      continue;
    }
    const size_t follow = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (follow == 0 || lead > 0xF4 || text.size() - i < follow) return std::nullopt;
    char32_t c = lead & (0x3F >> follow);
    for (size_t k = 0; k < follow; ++k) {
      const auto b = static_cast<uint8_t>(text[i++]);
      if ((b & 0xC0) != 0x80) return std::nullopt;
      c = c << 6 | (b & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (c < kLeast[follow] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    out.push_back(c);
  }
  return out;
}

// Returns the stored size including the terminator: two zero bytes for UTF-16, one otherwise, and
// 0 for null.
size_t pw_text_size(const char* text) {
  if (!text) return 0;
  if (isUtf16Text(text)) return pw_utf16_length(text) + 2;
  return std::strlen(text) + 1;
}

void pw_put_text_string(PwContext* ctx, const char* text) {
  if (!text) text = "";
  const size_t n = isUtf16Text(text) ? pw_text_size(text) - 2 : std::strlen(text);
  pw_put_literal_string(ctx, text, n);
}

void pw_put_text_string_len(PwContext* ctx, const char* text, size_t n) {
  // Unencrypted text is measured by its own terminators and n is ignored. Encrypted bytes may
  // contain zeros, so exactly n bytes are written.
  if (ctx->encryptionMode == 0) {
    pw_put_text_string(ctx, text);
  } else {
    pw_put_literal_string(ctx, text, n);
  }
}

void pw_put_hex(PwContext* ctx, const void* bytes, size_t n, bool upper) {
  const char* digits = upper ? kUpperHex : kLowerHex;
  const auto* p = static_cast<const uint8_t*>(bytes);
  std::string text;
  text.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    text += digits[p[i] >> 4];
    text += digits[p[i] & 15];
  }
  pw_puts(ctx, text);
}

void pw_put_crypt_hex_string(PwContext* ctx, int number, int generation, const void* text,
                             size_t n) {
  // The number and generation are also stored in the output state. The bytes are encrypted with
  // the base-added number and written as uppercase hex.
  ctx->output->objectNumber = number + ctx->objectBase;
  ctx->output->generation = generation;
  const std::string encrypted =
      pw_encrypt_object_bytes(ctx, number + ctx->objectBase, generation, text, n);
  pw_put_hex(ctx, encrypted.data(), encrypted.size(), true);
}

void pw_append_name_chars(std::string& text, const void* bytes, size_t n) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = p[i];
    // Bytes outside 33..126, the delimiters and '#' become #XX. A zero byte is caught by the range
    // test before it can reach strchr, which would match the string's own terminator.
    if (c < 33 || c > 126 || std::strchr("()<>[]{}/%#", c)) {
      text += '#';
      text += kUpperHex[c >> 4];
      text += kUpperHex[c & 15];
    } else {
      text += static_cast<char>(c);
    }
  }
}

void pw_put_name_chars(PwContext* ctx, const void* bytes, size_t n) {
  std::string text;
  pw_append_name_chars(text, bytes, n);
  pw_puts(ctx, text);
}

char* pw_strdup(PwContext* ctx, const char* text) {
  if (!text) return nullptr;
  // Copies the whole text with its terminator or terminators, then adds one more zero byte.
  const size_t size = pw_text_size(text);
  auto* copy = static_cast<char*>(pw_alloc_block(ctx, size + 1));
  std::memcpy(copy, text, size);
  copy[size] = 0;
  return copy;
}

const char* pw_getenv(const char* name) { return std::getenv(name); }

}  // namespace paxodor
