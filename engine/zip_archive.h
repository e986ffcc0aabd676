#pragma once

struct fz_context;
struct fz_stream;
struct fz_archive;

namespace paxodor::engine {

// A MuPDF archive over a zip archive, which finds entries through a ZipDirectory
// instead of comparing the name with every entry (the XPS reader looks parts up several
// times a page, which made large documents spend most of their time finding parts).
// Names, order and contents are those of MuPDF's zip archive, and an entry gives its
// declared size at most. An entry that is neither stored nor deflated, is encrypted, or
// whose local header does not match the directory fails with an exception (fz_throw); so
// does one read whole whose data is damaged or shorter than declared (as a stream, it
// ends early).
//
// Returns null when `file` (seekable) is not a zip archive: it does not start with a
// local header or has no end-of-directory record. Throws when its directory is damaged.
fz_archive* openZipArchive(fz_context* ctx, fz_stream* file);

// The same for a file; one that is not a zip archive throws.
fz_archive* openZipArchive(fz_context* ctx, const char* path);

// Whether `arch` was made by openZipArchive.
bool isIndexedZipArchive(const fz_archive* arch);

}  // namespace paxodor::engine
