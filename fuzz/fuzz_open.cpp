// Opens the input as a PDF file, walks its pages, fetches every object and reads up to
// 1 MB of every stream.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "reader/cross_ref_table.h"
#include "reader/doc_catalog.h"
#include "reader/optional_content.h"
#include "reader/pdf_document.h"
#include "reader/pdf_stream.h"

using namespace paxodor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The process id keeps parallel fuzzing processes from writing one another's file; being static,
  // the path is built once per process.
  static const std::string path = "/tmp/fuzz_open_" + std::to_string(getpid()) + ".pdf";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  {
    ByteString password("userpw");
    // Odd-sized inputs are opened with the user password "userpw", even-sized ones with none.
    PdfDocument doc(std::make_unique<ByteString>(path.c_str()), nullptr,
                    size % 2 ? &password : nullptr);
    if (doc.ok()) {
      DocCatalog* catalog = doc.catalog();
      for (int i = 1; i <= catalog->pageCount(); ++i) {
        Page* page = catalog->page(i);
        bool visible;
        doc.optionalContent()->isVisible(page->contents(), &visible);
      }
      CrossRefTable* table = doc.table();
      // One budget of 1 MiB of characters is shared by all streams, not given to each.
      int64_t budget = 1 << 20;
      // At most 100000 objects are fetched, however large table->last() claims to be.
      for (int n = 0; n <= table->last() && n < 100000; ++n) {
        PdfObject o;
        // Entries of kind 2 are fetched with generation 0, all others with the generation the
        // table stores.
        table->fetch(n, table->entry(n).kind == 2 ? 0 : table->entry(n).generation, &o);
        if (!o.isStream()) continue;
        PdfStream* s = o.stream();
        s->rewind();
        while (budget > 0 && s->readChar() >= 0) --budget;
        s->close();
      }
    }
  }
  // The document is destroyed at the end of the block above, before its file is removed.
  std::remove(path.c_str());
  return 0;
}
