/*
 * Builds the cross-reference tables and trailers, both for a new file and for an incremental
 * update appended after a source file. New objects get numbers from pw_new_object_id or
 * pw_begin_object, which record each one's offset. During an update, the source's entries are
 * recorded through pw_set_xref_entry and pw_set_xref_compressed, and numbers to rewrite are
 * collected by pw_mark_object_changed. pw_begin_update must come first and pw_set_update_trailer
 * supplies the source's root, info, Prev and IDs. pw_write_update_end then lists new objects
 * shifted by objectBase and gives every offset relative to headerOffset.
 */
#include "writer/pw_xref.h"

#include <algorithm>

#include "reader/report_error.h"
#include "writer/pw_document.h"
#include "writer/pw_encryption.h"
#include "writer/pw_output.h"

namespace paxodor {

namespace {

// Upper bound on accepted object numbers, which also caps the size of the changed-marks array.
constexpr int kMaxObjectNumber = 8388607;

void writeEntry(PwContext* ctx, int64_t offset, int generation) {
  // Entries are zero-padded to fixed widths, so offset 1234 with generation 0 gives "0000001234
  // 00000 n". An offset of 0 or -1 (never written) becomes a free entry.
  if (offset > 0) {
    pw_printf(ctx, "%010ld %05ld n\r\r", static_cast<long>(offset), static_cast<long>(generation));
  } else {
    pw_puts(ctx, "0000000000 00000 f\r\r");
  }
}

void growSource(PwContext* ctx, int number) {
  // The source arrays grow in multiples of their current size: from empty, number 5 gives capacity
  // 1 and size (5 + 1) * 1 + 1 = 7; then number 10 gives (10 / 7 + 1) * 7 + 1 = 15. New slots hold
  // -1 for an unknown offset and generation, and 0 for not compressed.
  const size_t capacity = std::max<size_t>(ctx->sourceOffsets.size(), 1);
  if (static_cast<size_t>(number) < ctx->sourceOffsets.size()) return;
  const size_t size = (static_cast<size_t>(number) / capacity + 1) * capacity + 1;
  ctx->sourceOffsets.resize(size, -1);
  ctx->sourceGenerations.resize(size, -1);
  ctx->sourceCompressed.resize(size, 0);
}

// An entry of an update's section: a position in the file, listed from the header.
void writeUpdateEntry(PwContext* ctx, int64_t offset, int generation) {
  // headerOffset counts any bytes before the header; with headerOffset 10 an object at file
  // position 1500 is listed as 1490. Non-positive offsets pass through unchanged so they stay free
  // entries.
  writeEntry(ctx, offset > 0 ? offset - ctx->headerOffset : offset, generation);
}

// A new identifier: the plain Info values already in the document digest, then the
// section's offset, fresh random bytes and the file name, which make it unique.
void makeDocumentId(PwContext* ctx, int64_t xref, uint8_t digest[16]) {
  uint8_t at[8];
  // The section's offset goes in as eight bytes, least significant first.
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(static_cast<uint64_t>(xref) >> (8 * i));
  pw_md5_update(&ctx->docDigest, at, sizeof at);
  uint8_t random[16];
  pw_random_bytes(ctx, random, sizeof random);
  pw_md5_update(&ctx->docDigest, random, sizeof random);
  if (ctx->hasFileName && ctx->fileName != "-") {
    pw_md5_update(&ctx->docDigest, ctx->fileName.data(), ctx->fileName.size());
  }
  // The digest is finalized here from everything fed into docDigest so far.
  pw_md5_final(digest, &ctx->docDigest);
}

// The update's /ID: the source's, kept byte for byte, as an encrypted source's key depends
// on them. An encrypted source without one had its key made from an empty identifier, which
// the update states; any other source gets a new identifier.
void writeUpdateId(PwContext* ctx, int64_t xref) {
  pw_puts(ctx, "/ID [<");
  if (!ctx->firstFileId.empty()) {
    const std::string& second = ctx->secondFileId.empty() ? ctx->firstFileId : ctx->secondFileId;
    pw_put_hex(ctx, ctx->firstFileId.data(), ctx->firstFileId.size(), true);
    pw_puts(ctx, "><");
    pw_put_hex(ctx, second.data(), second.size(), true);
  } else if (ctx->encryptText.empty() && ctx->encryptNumber == 0) {
    uint8_t digest[16];
    makeDocumentId(ctx, xref, digest);
    pw_put_hex(ctx, digest, 16, true);
    pw_puts(ctx, "><");
    pw_put_hex(ctx, digest, 16, true);
  } else {
    // An encrypted source with no ID gets an empty pair of strings.
    pw_puts(ctx, "><");
  }
  pw_puts(ctx, ">] ");
}

}  // namespace

int pw_new_object_id(PwContext* ctx) {
  const int number = ++ctx->lastObject;
  if (static_cast<size_t>(number) >= ctx->objectOffsets.size()) {
    // The arrays grow to at least 2048 slots and double after that; a new number starts with
    // offset -1 and generation 0, so a number never begun is written as a free entry.
    const size_t capacity = std::max<size_t>(ctx->objectOffsets.size() * 2, 2048);
    ctx->objectOffsets.resize(capacity, -1);
    ctx->objectGenerations.resize(capacity, 0);
  }
  ctx->objectOffsets[number] = -1;
  ctx->objectGenerations[number] = 0;
  return number;
}

int pw_begin_object(PwContext* ctx, int number) {
  // A number that is zero, negative or not yet allocated gets a fresh one, so callers can pass 0
  // to mean "new".
  if (number <= 0 || number > ctx->lastObject) number = pw_new_object_id(ctx);
  ctx->objectOffsets[number] = pw_tell(ctx);
  // During an update numbers are stored from 1 but written above the source's highest number,
  // objectBase.
  pw_printf(ctx, "%ld 0 obj ", static_cast<long>(number) + ctx->objectBase);
  return number;
}

void pw_set_xref_entry(PwContext* ctx, int number, int64_t offset, int generation, int mode) {
  // This does nothing until sourceOffsets has been sized, and ignores numbers outside the allowed
  // range.
  if (!pw_valid(ctx) || number < 0 || number > kMaxObjectNumber || ctx->sourceOffsets.empty()) {
    return;
  }
  // The source's highest number bounds what a hostile table could ask us to allocate.
  if (ctx->updateMode && number > ctx->objectBase) {
    reportWriterError(kPwValue, "object number beyond the source");
    return;
  }
  growSource(ctx, number);
  // Mode 1 replaces the entry, clears the compressed flag and marks the number for rewriting; mode
  // 2 only marks it. Any other mode keeps the first offset recorded for a number and ignores later
  // ones.
  if (mode == 1) {
    ctx->sourceOffsets[number] = offset;
    if (generation > 0) ctx->sourceGenerations[number] = generation;
    ctx->sourceCompressed[number] = 0;
    pw_mark_object_changed(ctx, number);
  } else if (mode == 2) {
    pw_mark_object_changed(ctx, number);
  } else if (ctx->sourceOffsets[number] == -1) {
    ctx->sourceOffsets[number] = offset;
    if (generation > 0) ctx->sourceGenerations[number] = generation;
  }
}

void pw_set_xref_compressed(PwContext* ctx, int number) {
  if (!pw_valid(ctx) || number < 0 || number > kMaxObjectNumber || ctx->sourceOffsets.empty()) {
    return;
  }
  if (ctx->updateMode && number > ctx->objectBase) return;
  growSource(ctx, number);
  // Only a number with no offset recorded yet is flagged as compressed.
  if (ctx->sourceOffsets[number] == -1) ctx->sourceCompressed[number] = 1;
}

int pw_mark_object_changed(PwContext* ctx, int number) {
  // Returns 0 only for a number out of range. A number already marked returns 1 without being
  // listed again, so the list holds no duplicates.
  if (number < 0 || number > kMaxObjectNumber) return 0;
  // A mark per number keeps this constant-time: a stamp on every page of a large
  // document lists tens of thousands of objects.
  auto& marks = ctx->changedMarks;
  const auto index = static_cast<size_t>(number);
  if (index < marks.size() && marks[index]) return 1;
  if (index >= marks.size()) {
    const size_t cap = static_cast<size_t>(kMaxObjectNumber) + 1;
    // The marks at least double and never exceed kMaxObjectNumber + 1 entries.
    marks.resize(std::max(index + 1, std::min(marks.size() * 2, cap)), 0);
  }
  marks[index] = 1;
  auto& list = ctx->changedObjects;
  // Growing while count + 1 reaches the size always leaves a -1 after the last number, and the
  // update trailer stops its loop at that -1.
  if (ctx->changedCount + 1 >= list.size()) list.resize(std::max<size_t>(list.size() * 2, 128), -1);
  list[ctx->changedCount++] = number;
  return 1;
}

int pw_source_generation(const PwContext* ctx, long number) {
  if (!ctx->updateMode || number <= 0 || number > ctx->objectBase ||
      static_cast<size_t>(number) >= ctx->sourceGenerations.size()) {
    return 0;
  }
  // An unknown generation (-1) reads as 0. Numbers above objectBase are new objects and always
  // have generation 0.
  return std::max(ctx->sourceGenerations[static_cast<size_t>(number)], 0);
}

void pw_write_xref_trailer(PwContext* ctx) {
  pw_puts(ctx, "\r");
  const int64_t xref = pw_tell(ctx);
  pw_puts(ctx, "xref\r");
  // One subsection covers 0 through lastObject, and entry 0 is the head of the free list with
  // generation 65535.
  pw_printf(ctx, "0 %ld\r", static_cast<long>(ctx->lastObject) + 1);
  pw_puts(ctx, "0000000000 65535 f\r\r");
  for (int i = 1; i <= ctx->lastObject; ++i) {
    writeEntry(ctx, ctx->objectOffsets[i], ctx->objectGenerations[i]);
  }
  pw_puts(ctx, "trailer\r");
  pw_puts(ctx, " <<");
  pw_printf(ctx, "/Size %ld ", static_cast<long>(ctx->lastObject) + 1);
  // Root and Info are shifted by objectBase like every written number, but the Encrypt reference
  // below is not.
  pw_printf(ctx, "/Root %ld 0 R ", static_cast<long>(ctx->catalogNumber) + ctx->objectBase);
  pw_printf(ctx, "/Info %ld 0 R ", static_cast<long>(ctx->infoNumber) + ctx->objectBase);
  if (ctx->encryptionMode != 0) {
    pw_printf(ctx, "/Encrypt %ld 0 R ", static_cast<long>(ctx->encryptNumber));
  }
  if (!ctx->fileIdMade) pw_make_file_id(ctx);
  pw_puts(ctx, "/ID[<");
  // An encrypted file repeats the ID its key was made from; other files get a new digest that
  // mixes in this section's offset.
  if (ctx->encryptionMode != 0) {
    pw_put_hex(ctx, ctx->firstFileId.data(), ctx->firstFileId.size(), true);
    pw_puts(ctx, "><");
    pw_put_hex(ctx, ctx->firstFileId.data(), ctx->firstFileId.size(), true);
  } else {
    uint8_t digest[16];
    makeDocumentId(ctx, xref, digest);
    pw_put_hex(ctx, digest, 16, true);
    pw_puts(ctx, "><");
    pw_put_hex(ctx, digest, 16, true);
  }
  pw_puts(ctx, ">] ");
  pw_puts(ctx, ">> ");
  pw_puts(ctx, "\rstartxref");
  pw_printf(ctx, "\r%ld\r", static_cast<long>(xref));
  pw_puts(ctx, "%%EOF\r\n");
}

void pw_write_update_xref_trailer(PwContext* ctx, int64_t infoOffset, int64_t catalogOffset) {
  if (!pw_check(ctx, PW_SCOPE_DOCUMENT, "pw_write_update_xref_trailer")) return;
  const int64_t xref = pw_tell(ctx);
  pw_puts(ctx, "xref\r");
  pw_printf(ctx, "0 %ld\r", 1L);
  pw_puts(ctx, "0000000000 65535 f\r\r");
  // A new Info object is listed with the other new objects.
  if (infoOffset != 0 && ctx->trailerInfoRef <= ctx->objectBase) {
    pw_printf(ctx, "%ld %ld\r", static_cast<long>(ctx->trailerInfoRef), 1L);
    writeUpdateEntry(ctx, infoOffset, pw_source_generation(ctx, ctx->trailerInfoRef));
  }
  if (catalogOffset != 0) {
    // Each replaced object gets a one-entry subsection of its own, since the numbers need not be
    // contiguous.
    pw_printf(ctx, "%ld %ld\r", static_cast<long>(ctx->rootNumber), 1L);
    writeUpdateEntry(ctx, catalogOffset, pw_source_generation(ctx, ctx->rootNumber));
  }
  for (int number : ctx->changedObjects) {
    if (number == -1) break;
    pw_printf(ctx, "%ld %ld\r", static_cast<long>(number), 1L);
    const int64_t offset =
        static_cast<size_t>(number) < ctx->sourceOffsets.size() ? ctx->sourceOffsets[number] : -1;
    writeUpdateEntry(ctx, offset, pw_source_generation(ctx, number));
  }
  // New objects form one run starting at objectBase + 1: with base 100 and lastObject 5 they are
  // 101 through 105, and /Size is 106.
  pw_printf(ctx, "%ld %ld\r", static_cast<long>(ctx->objectBase) + 1,
            static_cast<long>(ctx->lastObject));
  for (int i = 1; i <= ctx->lastObject; ++i) writeUpdateEntry(ctx, ctx->objectOffsets[i], 0);
  pw_puts(ctx, "trailer");
  pw_puts(ctx, " <<");
  pw_printf(ctx, "/Size %ld ", static_cast<long>(ctx->lastObject) + ctx->objectBase + 1);
  if (ctx->trailerInfoRef != 0) {
    pw_printf(ctx, "/Info %ld %d R ", static_cast<long>(ctx->trailerInfoRef),
              pw_source_generation(ctx, ctx->trailerInfoRef));
  }
  if (ctx->rootNumber != 0) {
    pw_printf(ctx, "/Root %ld %d R ", static_cast<long>(ctx->rootNumber),
              pw_source_generation(ctx, ctx->rootNumber));
  }
  if (ctx->prevOffset != 0) pw_printf(ctx, "/Prev %ld ", static_cast<long>(ctx->prevOffset));
  // A source's Encrypt value stored as text is copied as it stands; otherwise it is referenced by
  // number with the source's generation.
  if (!ctx->encryptText.empty()) {
    pw_puts(ctx, "/Encrypt ");
    pw_puts(ctx, ctx->encryptText);
  } else if (ctx->encryptNumber != 0) {
    pw_printf(ctx, "/Encrypt %ld %d R ", static_cast<long>(ctx->encryptNumber),
              pw_source_generation(ctx, ctx->encryptNumber));
  }
  // The offset used for the ID is counted from the header, like the entries.
  writeUpdateId(ctx, xref - ctx->headerOffset);
  pw_puts(ctx, ">> ");
}

bool pw_begin_update(PwContext* ctx, FILE* file, int64_t sourceLength, int base,
                     int64_t headerOffset) {
  if (!pw_check(ctx, PW_SCOPE_DOCUMENT, "pw_begin_update")) return false;
  // The header must lie inside the source, and base must be positive because new numbers start at
  // base + 1.
  if (!file || sourceLength <= 0 || base <= 0 || headerOffset < 0 || headerOffset >= sourceLength) {
    return false;
  }
  ctx->headerOffset = headerOffset;
  ctx->file = file;
  ctx->ownsFile = true;
  // With no file name, makeDocumentId leaves the name out of the identifier.
  ctx->hasFileName = false;
  pw_install_stdio(ctx);
  ctx->updateMode = true;
  ctx->objectBase = base;
  ctx->sourceLength = sourceLength;
  // The output's count of bytes already written starts at the source's length, so the update's
  // position counts follow on from the source.
  ctx->output->flushed = sourceLength;
  ctx->output->position = ctx->output->start;
  return true;
}

void pw_set_update_trailer(PwContext* ctx, int rootNumber, int infoNumber, int64_t prevOffset,
                           const std::string& firstId, const std::string& secondId) {
  if (!pw_valid(ctx)) return;
  ctx->rootNumber = rootNumber;
  ctx->infoNumber = infoNumber;
  // trailerInfoRef starts as the source's Info number; the update trailer writer compares it with
  // objectBase to decide where the Info entry goes.
  ctx->trailerInfoRef = infoNumber;
  ctx->prevOffset = prevOffset;
  // The identifiers are kept byte for byte: an encrypted source's key depends on them.
  ctx->firstFileId = firstId;
  ctx->secondFileId = secondId;
  // Marking the ID as made keeps the new-file trailer from generating another one.
  ctx->fileIdMade = true;
}

void pw_write_update_end(PwContext* ctx, int64_t infoOffset, int64_t catalogOffset) {
  if (!pw_check(ctx, PW_SCOPE_DOCUMENT, "pw_write_update_end")) return;
  pw_puts(ctx, "\r");
  const int64_t xref = pw_tell(ctx);
  pw_write_update_xref_trailer(ctx, infoOffset, catalogOffset);
  pw_puts(ctx, "\rstartxref\r");
  // startxref, like every entry, is counted from the header.
  pw_printf(ctx, "\r%ld\r", static_cast<long>(xref - ctx->headerOffset));
  pw_puts(ctx, "%%EOF\r\n");
}

void pw_end_stream_object(PwContext* ctx, int lengthNumber, int64_t dataStart) {
  // The length covers only the bytes after dataStart, up to but not including the "\rendstream"
  // written next.
  const int64_t length = pw_tell(ctx) - dataStart;
  pw_puts(ctx, "\rendstream ");
  pw_puts(ctx, "endobj ");
  // The length is written afterwards as its own object, so the stream's dictionary can refer to it
  // before the size is known; a lengthNumber that is not allocated yet gets a fresh number.
  pw_begin_object(ctx, lengthNumber);
  pw_printf(ctx, "%ld ", static_cast<long>(length));
  pw_puts(ctx, "endobj ");
}

}  // namespace paxodor
