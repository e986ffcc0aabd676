#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "reader/byte_string.h"
#include "reader/cross_ref_table.h"
#include "reader/doc_catalog.h"
#include "reader/shared_file.h"

namespace paxodor {

class FileSourceStream;
class Outline;
class OptionalContent;

enum DocumentError : int32_t {
  kDocErrNone = 0,
  kDocErrOpenFile = 1,
  kDocErrBadCatalog = 2,
  kDocErrDamaged = 3,
  kDocErrEncrypted = 4,
};

// Asked for a password when the given ones do not open a document.
class PasswordProvider {
 public:
  virtual ~PasswordProvider() = default;
  // A password to try, or null to give up.
  virtual std::unique_ptr<ByteString> askPassword() = 0;
};

// A PDF file opened for reading and kept open for writing, so that an incremental
// update can be appended through the same handle.
class PdfDocument {
 public:
  // Mode 1 is a lean open: no page marks and no embedded-file list. The passwords stay
  // the caller's; progress (optional) is advanced while the document loads.
  PdfDocument(std::unique_ptr<ByteString> fileName, const ByteString* ownerPassword,
              const ByteString* userPassword, PasswordProvider* provider = nullptr, int mode = 0,
              int32_t* progress = nullptr);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  bool ok() const { return ok_; }
  DocumentError errorCode() const { return errorCode_; }
  int mode() const { return mode_; }
  const ByteString* fileName() const { return fileName_.get(); }
  // The open file; after handOverFile the writer closes it and the document does not.
  FILE* file() const { return file_ ? file_->file() : nullptr; }
  const std::shared_ptr<SharedFile>& sharedFile() const { return file_; }
  FILE* handOverFile();
  bool fileHandedOver() const { return fileHandedOver_; }
  CrossRefTable* table() const { return table_.get(); }
  DocCatalog* catalog() const { return catalog_.get(); }
  Outline* outline() const { return outline_.get(); }
  OptionalContent* optionalContent() const { return optionalContent_.get(); }
  PasswordProvider* passwordProvider() const { return provider_; }
  int32_t* progress() const { return progress_; }
  // The version of the header ("%PDF-1.4" gives 1.4), 0 when there is none.
  double pdfVersion() const { return pdfVersion_; }
  const std::string& pdfVersionText() const { return pdfVersionText_; }

  // A path the full-rewrite path attaches; the previous one is dropped.
  const std::string* replacementPath() const { return replacementPath_.get(); }
  void setReplacementPath(std::string path) {
    replacementPath_ = std::make_unique<std::string>(std::move(path));
  }

  // 1 when the object number belongs to a page (full opens only).
  int isPageObject(int number) const;

 private:
  bool initialize(const ByteString* ownerPassword, const ByteString* userPassword);
  bool loadStructure(const ByteString* ownerPassword, const ByteString* userPassword, bool rebuild);
  void readHeader();
  bool unlockEncryption(const ByteString* ownerPassword, const ByteString* userPassword);

  std::vector<int32_t> pageMarks_;
  int mode_;
  std::unique_ptr<std::string> replacementPath_;
  int32_t* progress_;
  std::unique_ptr<ByteString> fileName_;
  std::shared_ptr<SharedFile> file_;
  bool fileHandedOver_ = false;
  std::unique_ptr<FileSourceStream> source_;
  PasswordProvider* provider_;
  std::unique_ptr<CrossRefTable> table_;
  std::unique_ptr<DocCatalog> catalog_;
  std::unique_ptr<Outline> outline_;
  std::unique_ptr<OptionalContent> optionalContent_;
  bool ok_ = false;
  DocumentError errorCode_ = kDocErrNone;
  double pdfVersion_ = 0;
  std::string pdfVersionText_;
};

}  // namespace paxodor
