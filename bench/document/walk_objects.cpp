// document_walk [--password PW] FILE: opens FILE (a temporary copy: the document opens
// its file for writing), fetches every object and reads every stream to its end; prints
// the numbers of objects and stream bytes. Exit 2 with "error: CODE" when it does not
// open.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "reader/cross_ref_table.h"
#include "reader/pdf_document.h"
#include "reader/pdf_stream.h"

using namespace paxodor;

int main(int argc, char** argv) {
  std::string file, password;
  bool havePassword = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--password" && i + 1 < argc) {
      password = argv[++i];
      havePassword = true;
    } else {
      file = argv[i];
    }
  }
  if (file.empty()) {
    std::fputs("usage: document_walk [--password PW] FILE\n", stderr);
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path copy =
      fs::temp_directory_path() / ("document_walk_" + std::to_string(getpid()) + ".pdf");
  std::error_code ec;
  fs::copy_file(file, copy, fs::copy_options::overwrite_existing, ec);
  int result = 0;
  {
    ByteString pw(password.data(), static_cast<int>(password.size()));
    PdfDocument doc(std::make_unique<ByteString>(copy.c_str()), havePassword ? &pw : nullptr,
                    havePassword ? &pw : nullptr);
    if (!doc.ok()) {
      std::fprintf(stderr, "error: %d\n", doc.errorCode());
      result = 2;
    } else {
      CrossRefTable* table = doc.table();
      long objects = 0, bytes = 0;
      uint8_t buffer[4096];
      for (int n = 0; n <= table->last(); ++n) {
        const CrossRefEntry& e = table->entry(n);
        if (e.kind == 0) continue;
        PdfObject o;
        table->fetch(n, e.kind == 2 ? 0 : e.generation, &o);
        if (o.isNull()) continue;
        ++objects;
        if (!o.isStream()) continue;
        o.stream()->rewind();
        for (int got; (got = o.stream()->readBlock(buffer, sizeof buffer)) > 0;) bytes += got;
        o.stream()->close();
      }
      std::printf("objects: %ld\nstream bytes: %ld\n", objects, bytes);
    }
  }
  fs::remove(copy, ec);
  return result;
}
