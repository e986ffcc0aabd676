// pdfprobe info: what the reader makes of a PDF file, one fact per line. The document
// opens its file for reading and writing, so it is given a temporary copy.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "reader/cross_ref_table.h"
#include "reader/doc_catalog.h"
#include "reader/pdf_doc_encoding.h"
#include "reader/pdf_document.h"
#include "tools/pdfprobe/command.h"

namespace paxodor::pdfprobe {

namespace {

// Writes v at p with at most four decimals, trailing zeros dropped, and returns the end;
// p has room for kNumberRoom bytes. std::to_chars: this runs for every page of large
// files.
constexpr size_t kNumberRoom = 64;
char* putNumber(char* p, double v) {
  // Whole numbers (nearly every box) print the same without the fixed-point formatting.
  if (v > -1e15 && v < 1e15 && v == static_cast<double>(static_cast<int64_t>(v)))
    return std::to_chars(p, p + kNumberRoom, static_cast<int64_t>(v)).ptr;
  auto [end, ec] = std::to_chars(p, p + kNumberRoom, v, std::chars_format::fixed, 4);
  if (ec != std::errc()) {
    *p = '0';
    return p + 1;
  }
  while (end[-1] == '0') --end;  // fixed with four decimals always has a point
  if (end[-1] == '.') --end;
  if (end - p == 2 && p[0] == '-' && p[1] == '0') {
    *p = '0';
    return p + 1;
  }
  return end;
}

std::string number(double v) {
  char text[kNumberRoom];
  return std::string(text, putNumber(text, v));
}

char* putText(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

char* putBox(char* p, const PdfRect& r) {
  for (double v : {r.x1, r.y1, r.x2, r.y2}) {
    p = putNumber(p, v);
    *p++ = ' ';
  }
  return p;
}

std::string infoValue(const PdfObject& value) {
  if (value.isString()) return unicodeToUtf8(decodeTextString(*value.string()));
  if (value.isName()) return value.name();
  if (value.isInt()) return std::to_string(value.intValue());
  if (value.isReal()) return number(value.realValue());
  if (value.isBool()) return value.boolValue() ? "true" : "false";
  return std::string("<") + value.typeName() + ">";
}

// A copy in a private temporary folder, removed with the object.
class TemporaryCopy {
 public:
  explicit TemporaryCopy(const std::string& source) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "pdfprobe-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    folder_ = pattern;
    path_ = (folder_ / "input.pdf").string();
    std::error_code ec;
    if (!fs::copy_file(source, path_, ec)) path_.clear();
  }
  ~TemporaryCopy() {
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::filesystem::path folder_;
  std::string path_;
};

}  // namespace

int runInfo(const std::vector<std::string>& args) {
  std::string file;
  const std::string* password = nullptr;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--password" && i + 1 < args.size())
      password = &args[++i];
    else if (file.empty())
      file = args[i];
    else
      file.clear();
  }
  if (file.empty()) {
    std::fputs("usage: pdfprobe info [--password PW] FILE\n", stderr);
    return 2;
  }
  TemporaryCopy copy(file);
  if (copy.path().empty()) {
    std::fprintf(stderr, "error: %d\n", kDocErrOpenFile);
    return 2;
  }
  std::unique_ptr<ByteString> pw;
  if (password)
    pw = std::make_unique<ByteString>(password->data(), static_cast<int>(password->size()));
  PdfDocument doc(std::make_unique<ByteString>(copy.path().c_str()), pw.get(), pw.get());
  if (!doc.ok()) {
    std::fprintf(stderr, "error: %d\n", doc.errorCode());
    return 2;
  }
  DocCatalog* catalog = doc.catalog();
  CrossRefTable* table = doc.table();
  std::printf("pages: %d\n", catalog->pageCount());
  std::printf("version: %s\n", number(doc.pdfVersion()).c_str());
  const char* encryption = !table->encrypted()                ? "no"
                           : table->cipher() == kCipherAes128 ? "aes128"
                           : table->cipher() == kCipherAes256 ? "aes256"
                                                              : "rc4";
  std::printf("encrypted: %s\n", encryption);
  // One write for all the page lines: large files have many thousands.
  std::string lines;
  lines.reserve(static_cast<size_t>(catalog->pageCount()) * 64);
  for (int i = 1; i <= catalog->pageCount(); ++i) {
    const PageAttrs* a = catalog->page(i)->attributes();
    char line[16 * kNumberRoom];  // nine numbers and the words between them
    char* p = putText(line, "page ");
    p = putNumber(p, i);
    p = putText(p, ": media ");
    p = putBox(p, a->mediaBox);
    p = putText(p, "crop ");
    p = putBox(p, a->cropBox);
    p = putText(p, "rotate ");
    p = putNumber(p, a->rotate);
    *p++ = '\n';
    lines.append(line, p);
  }
  std::fwrite(lines.data(), 1, lines.size(), stdout);
  PdfObject info;
  if (table->trailerDict()) table->trailerDict()->lookup("Info", &info);
  if (info.isDict()) {
    for (int i = 0; i < info.dict()->length(); ++i) {
      PdfObject value;
      info.dict()->valueAt(i, &value);
      std::printf("info %s: %s\n", info.dict()->keyAt(i), infoValue(value).c_str());
    }
  }
  return 0;
}

}  // namespace paxodor::pdfprobe
