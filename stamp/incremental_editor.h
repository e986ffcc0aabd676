#pragma once

// An incremental update of a document that the reader has opened: a writer context over
// the document's own file, primed with what the update keeps of the source, and the end
// of the update (fonts, colour spaces, a new page tree, Info, catalog, a classic
// cross-reference section whose /Prev chains to the source's last one).

#include <cstdint>
#include <optional>
#include <string>

#include "reader/pdf_object.h"
#include "writer/pw_context.h"

namespace paxodor {

class PdfDocument;

// The writer context of an update of document; nothing is written yet. The document's
// file is handed to the context, which closes it in FinishIncrementalUpdate. Null when
// the document cannot be updated: not opened, no cross-reference data or catalog, or
// encrypted with a cipher the writer cannot produce (AES-256), whose objects would be
// appended unencrypted, or whose new page tree would hold fewer pages than the source has.
// A lean open (mode 1) gives a context without a file, which writes nothing. progress,
// when given, is set to 17..20 on the way; refusal, when given, receives why the update
// was refused. A refused update leaves the file as it was.
PwContext* BeginIncrementalUpdate(PdfDocument* document, int32_t* progress,
                                  std::string* refusal = nullptr);

// Writes the update when the context's modified flag is set, then closes the file and
// deletes the context. Without changes the file keeps its exact bytes. False when a
// write, flush or close failed, so that the file may end in a partial update.
bool FinishIncrementalUpdate(PwContext* ctx, PdfDocument* document);

// The end of the update (called by FinishIncrementalUpdate).
void WriteIncrementalUpdate(PwContext* ctx, PdfDocument* document);

// The Info string under key converted to the reader's text encoding; nothing when the
// value is not a string.
std::optional<std::string> FetchInfoText(const PdfObject& info, const char* key);
// The Info string's bytes as they are; a value holding a zero byte comes back in the
// counted (UTF-16, written as hex) form.
std::optional<PwInfoValue> FetchInfoTextRaw(const PdfObject& info, const char* key);

// The nine standard Info entries of info into the context; onlyMissing keeps the entries
// the context holds already.
void CopyInfoEntries(PwContext* ctx, const PdfObject& info, bool onlyMissing);

// A five-letter tag for temporary file names from a millisecond tick count: its last
// five decimal digits in reverse order, each mapped to a letter.
std::string MakeTempTag(uint64_t tickCount);
std::string MakeTempTag();

}  // namespace paxodor
