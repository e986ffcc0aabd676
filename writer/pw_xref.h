#pragma once

// Object numbering, the cross-reference section and trailer of a new document and of an
// incremental update appended to an existing file.

#include <cstdint>
#include <cstdio>
#include <string>

#include "writer/pw_context.h"

namespace paxodor {

int pw_new_object_id(PwContext* ctx);
// number 0 takes a new one; writes "%ld 0 obj " with number + base; returns number.
int pw_begin_object(PwContext* ctx, int number);
// Ends a stream object whose body began at dataStart, then writes its indirect /Length
// object under lengthNumber.
void pw_end_stream_object(PwContext* ctx, int lengthNumber, int64_t dataStart);

// A source object's entry. mode 1 sets the offset (and a generation above 0) and marks
// the object changed; 2 only marks it; any other mode fills an entry still at -1.
void pw_set_xref_entry(PwContext* ctx, int number, int64_t offset, int generation, int mode);
// A source object stored inside an object stream: its text cannot be read at an offset.
void pw_set_xref_compressed(PwContext* ctx, int number);
// Lists a source object as rewritten by the update, once however often it is marked;
// 0 for a number no object can have.
int pw_mark_object_changed(PwContext* ctx, int number);
// The generation of a source object of an update (0 for anything else): an object written
// again keeps it, so that the references of the objects left alone still find it.
int pw_source_generation(const PwContext* ctx, long number);

// The cross-reference section, trailer and identifier of a new document, from "xref" to
// "%%EOF".
void pw_write_xref_trailer(PwContext* ctx);
// The section and trailer of an update; an offset of 0 means that object was not
// rewritten. The caller writes "\r" before and "startxref" after (pw_write_update_end).
void pw_write_update_xref_trailer(PwContext* ctx, int64_t infoOffset, int64_t catalogOffset);

// The update's start: appends to the open file (read and written through the same FILE,
// which the writer closes when the document is freed) after its sourceLength bytes.
// base is the source's highest object number; headerOffset the bytes before its header,
// from where the offsets the update lists count. The context must be in document scope
// (pw_reset_document).
bool pw_begin_update(PwContext* ctx, FILE* file, int64_t sourceLength, int base,
                     int64_t headerOffset = 0);
// The source's trailer values: /Root, /Info (0 none), the offset of its last section,
// and its /ID strings as they are (empty when it had none: the update then writes a new
// identifier, or an empty one when the source is encrypted).
void pw_set_update_trailer(PwContext* ctx, int rootNumber, int infoNumber, int64_t prevOffset,
                           const std::string& firstId, const std::string& secondId);
// "\r", the section and trailer, "\rstartxref\r", its offset, "%%EOF\r\n".
void pw_write_update_end(PwContext* ctx, int64_t infoOffset, int64_t catalogOffset);

}  // namespace paxodor
