// Runs the program's road on an arbitrary file: opened for an update, new information, a
// watermark on every page and the update appended; the result is opened again with the
// same password and must hold the same pages, every page the source has among them, and a
// refused or failed update must leave the file's bytes as they were. Every third input
// also has its first pages imported into a new document, which copies the objects they
// reach.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "reader/doc_catalog.h"
#include "reader/pdf_document.h"
#include "reader/report_error.h"
#include "stamp/pdf_stamper.h"

using namespace paxodor;

namespace {

constexpr int kMaxPages = 16;

StampSpec watermark() {
  StampSpec spec;
  spec.fontName = "Times-Roman";
  spec.text = "Draft \\p of \\P \\T \\F \\b[001]";
  spec.x = spec.y = -5;
  spec.color = 0x808080;
  spec.fontSize = 36;
  spec.rotation = 45;
  spec.alignment = 1;
  return spec;
}

std::string readFile(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

void fail(const char* what) {
  std::fprintf(stderr, "stamper fuzz: %s\n", what);
  std::abort();
}

struct Passwords {
  const char* owner;
  const char* user;
};

struct PageFacts {
  int leaves;   // the pages the page tree holds as other readers count them, whatever the
                // /Count entries say
  int claimed;  // the pages a node of the tree stands for: those, the kids naming objects
                // the table lists but that do not read, or the pages of the reader's own
                // list that a node stands for even where it does not load, if more
  int found;    // the pages the catalog numbers that are page objects of the file
};

// Null when the file does not open with the passwords.
std::optional<PageFacts> pageFacts(const std::string& path, Passwords pw) {
  ByteString owner(pw.owner ? pw.owner : ""), user(pw.user ? pw.user : "");
  PdfDocument doc(std::make_unique<ByteString>(path.c_str()), pw.owner ? &owner : nullptr,
                  pw.user ? &user : nullptr);
  if (!doc.ok()) return std::nullopt;
  DocCatalog* catalog = doc.catalog();
  PageFacts facts{catalog->treeLeafCount(),
                  std::max(catalog->treeLeafCount(true), catalog->standingPageCount()), 0};
  for (int i = 1; i <= catalog->pageCount(); ++i) {
    if (catalog->pageRef(i)->number > 0) ++facts.found;
  }
  return facts;
}

// What a user checks afterwards: an update that succeeded kept every page and opens with
// the password that opened the source; one that failed left the bytes as they were.
void stampInPlace(const std::string& path) {
  const std::string bytes = readFile(path);
  Passwords pw{nullptr, nullptr};
  PdfStamper stamper;
  int opened = stamper.Open(path.c_str(), pw.owner, pw.user, nullptr, 0);
  if (opened == -2) {
    pw = {"ownerpw", "userpw"};
    opened = stamper.Open(path.c_str(), pw.owner, pw.user, nullptr, 0);
  }
  if (opened != 1) {
    if (readFile(path) != bytes) fail("a refused update changed the file");
    return;
  }
  const std::optional<PageFacts> before = pageFacts(path, pw);
  stamper.SetInfo("Title (\\) <>", "Author", nullptr, "", "Creator", "Producer");
  const StampSpec spec = watermark();
  const int pages = stamper.GetPageCount();
  for (int page = 1; page <= pages && page <= kMaxPages; ++page) {
    StampSheet sheet;
    sheet.AddTextStamp(spec);
    stamper.ApplySheet(&sheet, 1, page);
  }
  if (stamper.Save() != 1) {
    if (readFile(path) != bytes) fail("a failed update changed the file");
    return;
  }
  const std::optional<PageFacts> after = pageFacts(path, pw);
  if (!after) fail("the updated file does not open with the source's password");
  if (before && after->leaves != before->leaves) fail("the update changed the page count");
  if (before && after->found < before->claimed) {
    fail("the update holds fewer pages than the source has");
  }
}

void importInto(const std::string& path, const std::string& target) {
  PdfStamper source;
  if (source.Open(path.c_str(), nullptr, nullptr, nullptr, 0) != 1) return;
  PdfStamper copy;
  if (copy.CreateDocument(target.c_str(), 14) != 1) return;
  const int pages = source.GetPageCount();
  for (int page = 1; page <= pages && page <= kMaxPages; ++page)
    copy.ImportPage(source.SelectPage(page));
  copy.CopyInfo(&source);
  copy.Save();
}

void reopen(const std::string& path) {
  PdfDocument doc(std::make_unique<ByteString>(path.c_str()), nullptr, nullptr);
  if (!doc.ok()) return;
  DocCatalog* catalog = doc.catalog();
  for (int i = 1; i <= catalog->pageCount() && i <= kMaxPages; ++i) catalog->page(i);
}

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScopedErrorHook quiet([](const ErrorReport&) {});
  static const std::string path = "/tmp/fuzz_stamp_" + std::to_string(getpid()) + ".pdf";
  static const std::string target = "/tmp/fuzz_stamp_" + std::to_string(getpid()) + "_new.pdf";
  writeFile(path, data, size);
  stampInPlace(path);
  reopen(path);
  if (size % 3 == 0) {
    writeFile(path, data, size);
    importInto(path, target);
    reopen(target);
    std::remove(target.c_str());
  }
  std::remove(path.c_str());
  return 0;
}
