#pragma once

// Helpers for the document-layer tests: small PDF files built in memory, temporary
// copies (the document opens its file for writing), fixtures and the shared corpus.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "reader/object_parser.h"
#include "reader/pdf_document.h"
#include "reader/testing/test_streams.h"
#include "reader/tokenizer.h"
#include "testing/temp_dir.h"

namespace paxodor::testing {

// One value parsed from PDF text, without a document behind it.
inline PdfObject parse(const std::string& text) {
  ObjectParser parser(nullptr, std::make_unique<Tokenizer>(nullptr, new BytesStream(text)), false);
  PdfObject out;
  parser.readObject(&out);
  return out;
}

inline std::string fixturePath(const std::string& name) {
  return std::string(PAXODOR_SOURCE_DIR) + "/reader/testdata/document/" + name;
}

// The shared sample corpus beside the checkout, or "" when it is absent.
inline std::string corpusDir() {
  std::filesystem::path p =
      std::filesystem::path(PAXODOR_SOURCE_DIR) / ".." / "shared" / "corpus" / "sample-pdfs";
  std::error_code ec;
  return std::filesystem::is_directory(p, ec) ? p.lexically_normal().string() : std::string();
}

// A classic PDF file from numbered object bodies; the trailer gets /Size, /Root 1 0 R
// and `trailerExtra`.
inline std::string buildPdf(const std::map<int, std::string>& objects,
                            const std::string& trailerExtra = "",
                            const std::string& header = "%PDF-1.4\n") {
  std::string data = header;
  std::map<int, size_t> offsets;
  for (const auto& [n, body] : objects) {
    offsets[n] = data.size();
    data += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
  }
  const int size = objects.empty() ? 1 : objects.rbegin()->first + 1;
  const size_t xref = data.size();
  data += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
  char line[32];
  for (int n = 1; n < size; ++n) {
    auto it = offsets.find(n);
    std::snprintf(line, sizeof line, "%010zu 00000 %c \n",
                  it == offsets.end() ? size_t{0} : it->second, it == offsets.end() ? 'f' : 'n');
    data += line;
  }
  data += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R " + trailerExtra +
          " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return data;
}

inline std::string pdfStream(const std::string& body, const std::string& extra = "") {
  return "<< /Length " + std::to_string(body.size()) + " " + extra + " >>\nstream\n" + body +
         "\nendstream";
}

// Opens a copy of `bytes` (or of a file) as a document.
struct OpenedDocument {
  TempDir dir;
  std::unique_ptr<PdfDocument> doc;
};

inline std::unique_ptr<OpenedDocument> openBytes(const std::string& bytes,
                                                 const char* ownerPassword = nullptr,
                                                 const char* userPassword = nullptr, int mode = 0,
                                                 int32_t* progress = nullptr) {
  auto opened = std::make_unique<OpenedDocument>();
  std::string path = opened->dir.write("doc.pdf", bytes);
  ByteString owner(ownerPassword ? ownerPassword : ""), user(userPassword ? userPassword : "");
  opened->doc = std::make_unique<PdfDocument>(
      std::make_unique<ByteString>(path.c_str()), ownerPassword ? &owner : nullptr,
      userPassword ? &user : nullptr, nullptr, mode, progress);
  return opened;
}

inline std::unique_ptr<OpenedDocument> openFixture(const std::string& name,
                                                   const char* ownerPassword = nullptr,
                                                   const char* userPassword = nullptr) {
  return openBytes(readFile(fixturePath(name)), ownerPassword, userPassword);
}

}  // namespace paxodor::testing
