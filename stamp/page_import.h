#pragma once

// Objects of an opened document copied into a document that a writer context is
// writing anew: a page with everything it refers to, or chosen entries of the catalog.
// Every copied object gets a new number through a map kept per source document, so that
// several imports from one source refer to each other consistently. The copies are
// collected as object texts first and written in one pass.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "reader/pdf_object.h"
#include "writer/pw_context.h"

namespace paxodor {

class PdfDocument;

// The import switches, in the order of the settings that set them.
enum ImportSwitch : int {
  kImportOutlines = 0,
  kImportThreads,   // also a page's /B beads
  kImportAcroForm,  // also widget annotations
  kImportMetadata,
  kImportViewerPreferences,
  kImportStructTreeRoot,
  kImportAnnotations,  // annotations other than widgets
  kImportSwitchCount
};

struct SourceDocumentEntry {
  std::string fileName;
  // Indexed by source object number: the new number, -1 none yet.
  std::vector<int> numberMap;
  // 1: the object is copied already. A number is also given to objects that are only
  // referred to (pages not imported yet, annotations left out), so this is kept apart.
  std::vector<uint8_t> copied;
  int filled = 0;
};

// Kinds of copied objects.
enum CopiedKind : int { kCopiedPlain = 10, kCopiedStream = 11, kCopiedPage = 12 };

struct CopiedObjectRecord {
  int kind = kCopiedPlain;
  int number = 0;
  int generation = 0;
  std::string text;  // "n g obj ... endobj "; a stream's bytes inside
  // A page: where "/Parent n 0 R " goes once its leaf of the new page tree is known.
  size_t parentAt = 0;
};

using CopyList = std::vector<CopiedObjectRecord>;

// The import state of a new document: the sources copied from and their number maps,
// the switches and the page selection of the settings.
class PwImportState : public PwModule {
 public:
  void resetDocument(PwContext*) override { clear(); }
  void freeDocument(PwContext*) override { clear(); }
  void clear();

  std::vector<SourceDocumentEntry> sourceRegistry;  // index 0 unused
  int sourceIndex = 0;
  bool sourceRegistered = false;
  std::array<bool, kImportSwitchCount> importSwitches{};
  // One byte per page of the opened document; not 0: the page is selected.
  std::vector<uint8_t> pageSelection;
  bool hasPageSelection = false;
};

PwImportState& ImportStateOf(PwContext* ctx);

// The source's index (1-based); unless forceNew, the first entry of the same name.
int RegisterSourceDocument(PwContext* ctx, const std::string& fileName, bool forceNew);

// The new number of source object number in the current source, allocated when it has
// none; found tells which. -1 for a number the map cannot hold.
int MapSourceObjectNumber(PwContext* ctx, int number, bool* found, int limit);

// Queues the page (source object pageNumber) and everything it refers to, children
// first, the page last. Other pages are not copied; references to them are renumbered.
// False when the source is unusable or a copied object cannot be written; the list is
// then to be dropped.
bool CopyObjectTree(PdfDocument* source, PwContext* ctx, const PdfObject& page, int pageNumber,
                    int pageGeneration, CopyList& list);

// Queues what the catalog refers to (the switches choose among its optional parts) and
// makes the catalog's own text, without /Pages, in catalogText.
bool CopyCatalogEntries(PdfDocument* source, PwContext* ctx, const PdfObject& catalog, int number,
                        int generation, CopyList& list, std::string& catalogText);

// Writes the queued objects; a page joins the new page tree.
void WriteCopiedObjects(PwContext* ctx, CopyList& list);
void FreeCopyNodes(CopyList& list);

// The source stream's encoded data, decrypted when the source is encrypted.
std::string ReadRawStreamData(const PdfObject& stream);

}  // namespace paxodor
