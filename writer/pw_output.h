#pragma once

// The output layer: a growing buffer in front of the context's write callback, the
// writer's number formatter, stream bodies (deflate, per-object encryption) and the
// string and name writers.

#include <zlib.h>

#include <cstdarg>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "writer/pw_context.h"
#include "writer/pw_crypto.h"

namespace paxodor {

struct PwOutput {
  int objectNumber = 0;  // the object whose key encrypts strings and streams (base added)
  int generation = 0;
  PwRc4 rc4{};
  uint8_t* start = nullptr;
  uint8_t* position = nullptr;
  uint8_t* end = nullptr;
  int64_t flushed = 0;     // bytes handed to the write callback: the offset of start
  bool streaming = false;  // a stream body is being written; it stays in the buffer
  bool deflating = false;
  bool zlibOpen = false;   // zlib holds a compressor; it is reset for the next stream body
  int zlibLevel = 0;       // the level that compressor was made with
  bool rc4Active = false;  // the body is RC4-encrypted as it is produced
  bool aesActive = false;  // the body is AES-encrypted when it ends
  size_t bodyStart = 0;    // where the stream body begins, counted from start
  z_stream zlib{};
};

void pw_output_create(PwContext* ctx);
void pw_output_reset(PwContext* ctx);
void pw_output_free(PwContext* ctx);
void pw_output_reserve(PwContext* ctx, size_t n);
void pw_flush(PwContext* ctx);
int64_t pw_tell(PwContext* ctx);
bool pw_output_pending(PwContext* ctx);
size_t pw_output_capacity(PwContext* ctx);
std::string_view pw_output_buffered(PwContext* ctx);

void pw_write(PwContext* ctx, const void* data, size_t n);
void pw_puts(PwContext* ctx, std::string_view text);
void pw_putc(PwContext* ctx, int byte);
// Conversions: %% %d (int) %ld (long) %X %lX %c %s %f (double); "0" and a width may
// stand before d, ld, X and lX. Reals follow the writer's formatter.
void pw_printf(PwContext* ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string pw_vsprintf(PwContext* ctx, const char* format, va_list args);
std::string pw_sprintf(PwContext* ctx, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

void pw_format_int(std::string& out, long value, int width, char fill, int radix);
void pw_format_real(PwContext* ctx, std::string& out, double value);
// Six decimals in the C locale ("612.000000"), for page-object texts and /Dur.
std::string pw_format_fixed6(double value);

// Writes " stream\r\n": readers take CR LF as one line end, so the body that follows
// keeps its first byte whatever it is.
void pw_put_stream_keyword(PwContext* ctx);
// Starts a stream body for an object (number without the base): deflated at the
// context's level unless it is 0, encrypted when the document is, whatever the level.
void pw_begin_compression(PwContext* ctx, int number, int generation);
void pw_end_compression(PwContext* ctx);
// The same with deflate chosen by the caller (raw copies are never deflated).
void pw_begin_stream_body(PwContext* ctx, int number, int generation, bool deflate);

void pw_put_literal_string(PwContext* ctx, const void* bytes, size_t n);
// The same appended to a text (escapes as written by the writer).
void pw_append_literal_string(std::string& text, const void* bytes, size_t n);
void pw_put_text_string(PwContext* ctx, const char* text);
void pw_put_text_string_len(PwContext* ctx, const char* text, size_t n);
// The n bytes encrypted for the object (number without the base) as upper-case hex.
void pw_put_crypt_hex_string(PwContext* ctx, int number, int generation, const void* text,
                             size_t n);
void pw_put_hex(PwContext* ctx, const void* bytes, size_t n, bool upper);
void pw_put_name_chars(PwContext* ctx, const void* bytes, size_t n);
void pw_append_name_chars(std::string& text, const void* bytes, size_t n);

size_t pw_text_size(const char* text);
size_t pw_utf16_length(const char* text);
// The characters of a UTF-8 text; nullopt when it is not well-formed UTF-8 (overlong forms,
// surrogates and values above U+10FFFF included).
std::optional<std::u32string> pw_utf8_characters(std::string_view text);
char* pw_strdup(PwContext* ctx, const char* text);
const char* pw_getenv(const char* name);

}  // namespace paxodor
