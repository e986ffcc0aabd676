/*
 * Drives a PwSource through its init, fill and end callbacks and sends each piece it yields to the
 * output in one of four ways: unchanged, between compression begin and end, as an encrypted stream
 * body, or as hex digits. It also supplies the callbacks for two kinds of source. A file source
 * reads a file in pieces of at most 1024 bytes, from an optional offset and up to an optional
 * limit. A memory source hands out its buffer as a single piece. A file source keeps its open
 * file, buffer and byte count in the PwSource between calls, so init must run before fill and end
 * must run last.
 */
#include "writer/pw_source.h"

#include <algorithm>

#include "reader/report_error.h"
#include "writer/pw_output.h"

namespace paxodor {

namespace {

// Size of the buffer a file source allocates, and the most bytes one fill reads.
constexpr size_t kFilePiece = 1024;

// Calls init once, then fill until it returns 0, passing each non-empty piece to piece, then end;
// a null callback is skipped, so a null fill still lets init and end run.
template <class F>
void pull(PwContext* ctx, PwSource* source, F&& piece) {
  if (source->init) source->init(ctx, source);
  while (source->fill && source->fill(ctx, source)) {
    // A fill that returns 1 with count 0, as an empty memory buffer does, gives no call.
    if (source->count) piece(source->data, source->count);
  }
  if (source->end) source->end(ctx, source);
}

}  // namespace

void pw_copy_source(PwContext* ctx, PwSource* source) {
  if (!pw_valid(ctx) || !source) return;
  pull(ctx, source, [ctx](const uint8_t* data, size_t n) { pw_write(ctx, data, n); });
}

void pw_copy_source_compressed(PwContext* ctx, PwSource* source, int number, int generation) {
  if (!pw_valid(ctx) || !source) return;
  pw_begin_compression(ctx, number, generation);
  pw_copy_source(ctx, source);
  pw_end_compression(ctx);
}

void pw_copy_source_crypt(PwContext* ctx, PwSource* source, int number, int generation) {
  if (!pw_valid(ctx) || !source) return;
  // The body is encrypted as it passes (RC4) or as a whole when it ends (AES, from the
  // offset recorded where it began).
  pw_begin_stream_body(ctx, number, generation, false);
  pw_copy_source(ctx, source);
  pw_end_compression(ctx);
}

void pw_copy_source_hex(PwContext* ctx, PwSource* source) {
  if (!pw_valid(ctx) || !source) return;
  static constexpr char kHex[] = "0123456789ABCDEF";
  size_t digits = 0;
  std::string text;
  pull(ctx, source, [&](const uint8_t* data, size_t n) {
    text.clear();
    for (size_t i = 0; i < n; ++i) {
      text += kHex[data[i] >> 4];
      text += kHex[data[i] & 15];
      digits += 2;
      // digits counts across all pieces, so the carriage return follows every 64th digit of the
      // whole stream rather than of each piece: 40 bytes give 64 digits, '\r', then 16 digits.
      if (digits % 64 == 0) text += '\r';
    }
    pw_puts(ctx, text);
  });
  // Written even when the source gave no bytes.
  pw_puts(ctx, "> ");
}

void pw_file_source_init(PwContext* ctx, PwSource* source) {
  // The buffer is allocated before the open, so end frees it whether or not the file opened.
  source->buffer = static_cast<uint8_t*>(pw_alloc_block(ctx, kFilePiece));
  source->bufferSize = kFilePiece;
  source->bytesRead = 0;
  source->file = std::fopen(source->fileName.c_str(), "rb");
  if (!source->file) {
    reportWriterError(kPwOutput, "cannot open %s", source->fileName.c_str());
    return;
  }
  // On a failed seek the file is closed and left null, so fill delivers nothing and end reports
  // nothing more for it.
  if (source->startOffset != 0 && fseeko(source->file, source->startOffset, SEEK_SET) != 0) {
    reportWriterError(kPwOutput, "cannot seek in %s", source->fileName.c_str());
    std::fclose(source->file);
    source->file = nullptr;
  }
}

int pw_file_source_fill(PwContext*, PwSource* source) {
  if (!source->file) return 0;  // the file could not be opened: no data
  size_t want = kFilePiece;
  if (source->lengthLimit > 0) {
    // With a limit, asks only for what remains, clamped to 0..1024: start 2990 and limit 50 on a
    // 3000-byte file asks for 50 and gets 10, then asks for 40 and gets 0.
    want = static_cast<size_t>(std::clamp<int64_t>(source->lengthLimit - source->bytesRead, 0,
                                                   static_cast<int64_t>(kFilePiece)));
  }
  // Once the limit is reached want is 0 and no read happens, which ends the pull loop.
  const size_t got = want ? std::fread(source->buffer, 1, want, source->file) : 0;
  source->data = source->buffer;
  source->count = got;
  source->bytesRead += static_cast<int64_t>(got);
  return got > 0 ? 1 : 0;
}

void pw_file_source_end(PwContext* ctx, PwSource* source) {
  if (source->buffer) ctx->free(ctx, source->buffer);
  source->buffer = nullptr;
  if (source->file) std::fclose(source->file);
  source->file = nullptr;
  // A limited file that ran out early is reported here; the bytes already delivered stay written.
  if (source->lengthLimit > 0 && source->bytesRead != source->lengthLimit) {
    reportWriterError(kPwOutput, "%s is shorter than expected", source->fileName.c_str());
  }
}

// Gives the whole buffer as one piece on the first call, when data is still null, and sets data so
// a second call returns 0; a null buffer gives nothing.
int pw_memory_source_fill(PwContext*, PwSource* source) {
  if (source->data || !source->buffer) return 0;
  source->data = source->buffer;
  source->count = source->bufferSize;
  return 1;
}

// Frees through the context and nulls buffer, so a second call does nothing.
void pw_source_free_buffer(PwContext* ctx, PwSource* source) {
  if (source->buffer) ctx->free(ctx, source->buffer);
  source->buffer = nullptr;
}

}  // namespace paxodor
