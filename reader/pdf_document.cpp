/*
 * Opens a PDF file and reads its header, cross-reference table, encryption and catalog, retrying
 * once with a rebuilt table when the first pass finds the file damaged or the catalog bad. It then
 * marks which object numbers are pages. The constructor opens the file for reading and writing and
 * runs initialize. That calls readHeader, then loadStructure (table, then unlockEncryption, then
 * catalog), and then builds the outline and optional content. The destructor tears members down in
 * a fixed order; after handOverFile it releases the file so that only the writer closes it.
 */
#include "reader/pdf_document.h"

#include <cstdlib>
#include <cstring>

#include "reader/optional_content.h"
#include "reader/outline.h"
#include "reader/pdf_stream.h"
#include "reader/report_error.h"
#include "reader/security_handler.h"

namespace paxodor {

PdfDocument::PdfDocument(std::unique_ptr<ByteString> fileName, const ByteString* ownerPassword,
                         const ByteString* userPassword, PasswordProvider* provider, int mode,
                         int32_t* progress)
    : mode_(mode), progress_(progress), fileName_(std::move(fileName)), provider_(provider) {
  // The progress count moves through fixed stages: 3 here, 5 after the table and 7 after the
  // catalog. After that it rises once per page, or once per eighth of the pages.
  if (progress_) *progress_ = 3;
  // The name is opened exactly as given: on a case-sensitive file system another
  // spelling would be another file, and it would be opened for writing.
  if (fileName_) file_ = SharedFile::open(fileName_->text(), "r+b");
  // Reached both for a null file name and for a failed open; ok_ stays false.
  if (!file_) {
    reportError(kErrIO, -1, "Couldn't open file '{0:t}'", fileName_.get());
    errorCode_ = kDocErrOpenFile;
    return;
  }
  source_ = std::make_unique<FileSourceStream>(file_, 0, false, 0, PdfObject());
  ok_ = initialize(ownerPassword, userPassword);
}

PdfDocument::~PdfDocument() {
  // Members are dropped in the reverse of their creation, so none outlives the table, source or
  // document it was built over.
  optionalContent_.reset();
  outline_.reset();
  catalog_.reset();
  table_.reset();
  source_.reset();
  // The writer that took the handle closes it; objects still held elsewhere must not.
  if (fileHandedOver_ && file_) file_->releaseFile();
}

FILE* PdfDocument::handOverFile() {
  // The flag is set even when no file is open, in which case null is returned.
  fileHandedOver_ = true;
  return file();
}

int PdfDocument::isPageObject(int number) const {
  // Negative or out-of-range numbers give 0. So does every number after a mode-1 open, where the
  // marks are never filled.
  if (number < 0 || static_cast<size_t>(number) >= pageMarks_.size()) return 0;
  return pageMarks_[static_cast<size_t>(number)];
}

bool PdfDocument::initialize(const ByteString* ownerPassword, const ByteString* userPassword) {
  source_->rewind();
  // The header is read from the start of the source, and readHeader may shift that start to where
  // %PDF- begins.
  readHeader();
  source_->close();

  if (!loadStructure(ownerPassword, userPassword, false)) {
    // Only a damaged file or a bad catalog earns a second pass that rebuilds the table; open and
    // encryption failures end here. A successful rebuild clears the error.
    if (errorCode_ != kDocErrDamaged && errorCode_ != kDocErrBadCatalog) return false;
    if (!loadStructure(ownerPassword, userPassword, true)) return false;
    errorCode_ = kDocErrNone;
  }

  outline_ = std::make_unique<Outline>(catalog_->outlines(), table_.get());
  optionalContent_ = std::make_unique<OptionalContent>(this);

  // Mode 1 stops here, leaving pageMarks_ empty.
  if (mode_ == 1) return true;
  const int n = table_->last() + 1;
  if (n <= 0) return false;
  pageMarks_.assign(static_cast<size_t>(n) * 2, 0);
  const int pages = catalog_->pageCount();
  // With more than eight pages, progress rises eight times: for 20 pages the step is 2.5, firing
  // at pages 2, 5, 7, 10, 12, 15, 17 and 20. With eight or fewer pages the step is at most 1, and
  // each page adds one.
  const double step = pages / 8.0;
  double threshold = step;
  for (int i = 1; i <= pages; ++i) {
    const PdfRef* ref = catalog_->pageRef(i);
    // A page that only a Count promises has a negative number and marks nothing.
    if (ref->number >= 0 && ref->number <= n) pageMarks_[static_cast<size_t>(ref->number)] = 1;
    if (!progress_) continue;
    if (step <= 1) {
      ++*progress_;
    } else if (i >= static_cast<int>(threshold)) {
      ++*progress_;
      threshold += step;
    }
  }
  return true;
}

bool PdfDocument::loadStructure(const ByteString* ownerPassword, const ByteString* userPassword,
                                bool rebuild) {
  table_ = std::make_unique<CrossRefTable>(source_.get(), rebuild);
  if (!table_->ok()) {
    reportError(kErrSyntaxError, -1, "Couldn't read xref table");
    errorCode_ = static_cast<DocumentError>(table_->errorCode());
    // Each failure drops what this pass built, so a rebuild pass starts from nothing.
    table_.reset();
    return false;
  }
  if (progress_) *progress_ = 5;
  // The table gets its security settings before the catalog is read through it.
  if (!unlockEncryption(ownerPassword, userPassword)) {
    errorCode_ = kDocErrEncrypted;
    table_.reset();
    return false;
  }
  catalog_ = std::make_unique<DocCatalog>(this, mode_);
  if (progress_) *progress_ = 7;
  if (catalog_->ok()) return true;
  reportError(kErrSyntaxError, -1, "Couldn't read page catalog");
  errorCode_ = kDocErrBadCatalog;
  catalog_.reset();
  table_.reset();
  return false;
}

bool PdfDocument::unlockEncryption(const ByteString* ownerPassword,
                                   const ByteString* userPassword) {
  PdfObject encrypt;
  table_->trailerDict()->lookup("Encrypt", &encrypt);
  // No Encrypt dictionary means an unencrypted file.
  if (!encrypt.isDict()) return true;
  std::unique_ptr<SecurityHandler> handler = SecurityHandler::create(this, encrypt);
  // A null handler and a refused password both become kDocErrEncrypted in loadStructure.
  if (!handler) return false;
  if (handler->isUnencrypted()) return true;
  if (!handler->unlock(ownerPassword, userPassword)) return false;
  table_->setSecurity(handler->permissionFlags(), handler->ownerPasswordOk(), handler->fileKey(),
                      handler->fileKeyLength(), handler->encryptionVersion(), handler->cipherKind(),
                      handler->ownerKeyString(), handler->userKeyString(), handler->fileIdString());
  return true;
}

void PdfDocument::readHeader() {
  char header[1025];
  int n = 0;
  // Up to 1024 bytes are read; n may be less for a short file.
  for (int c; n < 1024 && (c = source_->readChar()) >= 0;) header[n++] = static_cast<char>(c);
  header[n] = '\0';
  int at = -1;
  // The signature is sought only within the bytes actually read, starting no later than offset
  // 1018.
  for (int i = 0; i + 5 <= n && i <= 1018; ++i) {
    if (std::memcmp(header + i, "%PDF-", 5) == 0) {
      at = i;
      break;
    }
  }
  if (at < 0) {
    reportError(kErrSyntaxWarning, -1, "May not be a PDF file (continuing anyway)");
    return;
  }
  // Later offsets then count from the signature, so any bytes before it are skipped.
  source_->shiftStart(at);
  const char* p = header + at + 5;
  const char* end = header + n;
  // Tested before whitespace is skipped: %PDF- 1.4 still yields 1.4 but draws a warning.
  const bool digitFirst = p < end && *p >= '0' && *p <= '9';
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
  const char* tokenEnd = p;
  while (tokenEnd < end && *tokenEnd && *tokenEnd != ' ' && *tokenEnd != '\t' &&
         *tokenEnd != '\n' && *tokenEnd != '\r')
    ++tokenEnd;
  // Nothing after the signature leaves the version at 0.
  if (tokenEnd == p) {
    reportError(kErrSyntaxWarning, -1, "May not be a PDF file (continuing anyway)");
    return;
  }
  pdfVersionText_.assign(p, tokenEnd);
  pdfVersion_ = std::atof(pdfVersionText_.c_str());
  // The small margin lets 1.7 pass despite rounding; 2.0 draws a warning, though reading
  // continues.
  if (!digitFirst || pdfVersion_ > 1.7001)
    reportError(kErrSyntaxWarning, -1,
                "PDF version {0:s} -- lumo supports version {1:s} (continuing anyway)",
                pdfVersionText_.c_str(), "1.7");
}

}  // namespace paxodor
