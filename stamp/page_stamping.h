#pragma once

// Stamps on one page of a document under an incremental update: two small content
// streams wrap the page's old content in "q" and "Q", the painters draw into a new
// stream, and the page object is written again under its own number with the new
// streams in /Contents, the stamps' resources merged, its inherited box, rotation and
// resources made explicit and /Parent pointing at its leaf of the update's page tree.

#include <string>

#include "reader/pdf_object.h"
#include "writer/pw_context.h"

namespace paxodor {

class PdfDocument;

// Page numbers are 1..page count. Begin leaves the context in page scope with the stamp
// stream open; End returns it to document scope. A page outside the document, or a call
// in the wrong scope, is refused.
void BeginPageStamping(PdfDocument* document, PwContext* ctx, int page);
void EndPageStamping(PdfDocument* document, PwContext* ctx, int page);

// A page attribute that the page may inherit from its ancestors (resolved); null when
// no dictionary of the /Parent chain has it.
void LookupInheritedAttribute(const PdfDict& dict, const char* key, PdfObject* value);

// The dictionary's CropBox (resolved), else its MediaBox; null when it has neither.
void LookupPageBox(const PdfDict& dict, PdfObject* result);
// "/MediaBox [ x1 y1 x2 y2 ] " from the nearest box on the /Parent chain, starting with
// the dictionary itself; nothing when no dictionary of the chain has one.
void WriteInheritedMediaBox(const PdfDict& dict, std::string& text);

}  // namespace paxodor
