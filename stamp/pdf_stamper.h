#pragma once

// The object through which a produced PDF is edited: opened with the reader, its
// information replaced and its pages stamped, the changes appended to the same file as
// an incremental update.

#include <cstdint>
#include <memory>
#include <string>

#include "reader/byte_string.h"
#include "stamp/stamp_sheet.h"
#include "stamp/text_stamp.h"
#include "writer/pw_context.h"

namespace paxodor {

class PdfDocument;

class LibrarySession;

// Number of live stampers in the library session; the last one destroyed releases the
// shared ReaderConfig. 0 before the library has started.
int g_stamperCount();

// floor(x + 0.5) as a 32-bit integer.
int32_t RoundHalfUp(double x);

// What the page's width cut off the text stamps that a sheet drew: the worst fit on any
// page, and the size of the first page frame that gave it (0 x 0 with kWhole).
struct TextStampFit {
  StampTextFit fit = StampTextFit::kWhole;
  int32_t pageWidth = 0;
  int32_t pageHeight = 0;
};

// Results of the integer operations: 1 success, 0 nothing done, -1 failure, -2 a
// password is needed or wrong.
class PdfStamper {
 public:
  PdfStamper();
  ~PdfStamper();
  PdfStamper(const PdfStamper&) = delete;
  PdfStamper& operator=(const PdfStamper&) = delete;

  int Open(const char* path, const char* ownerPassword, const char* userPassword, int32_t* progress,
           int32_t readerMode);
  // Why the last Open failed, when it knows more than its result: an encryption the update
  // cannot write, or a document that an update would damage (pages it would lose, say).
  // Empty otherwise.
  const std::string& OpenFailure() const { return openFailure; }
  // Finishes whatever is open and returns to the idle state; harmless when idle. -1 when
  // the document or update could not be written completely, else 1.
  int Save();
  int GetPageCount() const;
  // A null text keeps the entry; texts are UTF-8.
  int SetInfo(const char* title, const char* author, const char* subject, const char* keywords,
              const char* creator, const char* producer);
  // The stamper's own sheet set up for a page of the opened document, or null.
  StampSheet* SelectPage(int page);
  int CheckSheet(StampSheet* sheet);
  // pageFlag 1 stamps the existing page (every selected page when a page selection is
  // set); any other flag inserts a new page before position page. In a new document the
  // sheet's page source is imported, or a new page drawn.
  int ApplySheet(StampSheet* sheet, int pageFlag, int page);
  int DrawSheet(StampSheet* sheet);
  // The fit of the text stamps drawn since the last ApplySheet began, on every page it
  // stamped or inserted; the result of ApplySheet does not say it.
  const TextStampFit& LastTextFit() const { return textFit; }

  // A new document written to path; compatibility counts tenths of a version (14: 1.4).
  int CreateDocument(const char* path, int compatibility);
  // New document: copies the page that the sheet's page source names.
  int ImportPage(StampSheet* sheet);
  // New document: the source's catalog entries, and the Info entries still missing.
  int CopyInfo(PdfStamper* source);
  // The opened document's encryption: 0 none, 1 RC4 40-bit (V1), 2 other RC4,
  // 3 AES-128, 4 AES-256.
  int GetSourceEncryption() const;
  // Numbered settings; 0 for an unknown code or without a context. Code 312 reads one
  // byte per page of the opened document from text1.
  int SetParam(int code, int64_t value, int flags = 0, const char* text1 = nullptr,
               const char* text2 = nullptr);
  // Code 177: this new document is encrypted like source's opened document, same key.
  int SetParam(int code, PdfStamper* source, int flags);
  // The document copied whole into a temporary file, the change made there; the copy
  // replaces the opened file at Save. page -888: the selected pages are stamped.
  int RewriteAndApply(StampSheet* sheet, int page);

  int32_t Mode() const { return mode; }
  PdfStamper* Secondary() const { return secondary.get(); }
  int32_t ReaderMode() const { return readerMode; }
  PwContext* Context() const { return context.get(); }
  PdfDocument* Document() const { return document.get(); }
  int32_t SelectedRotation() const { return selectedRotation; }
  int32_t SelectedWidth() const { return selectedWidth; }
  int32_t SelectedHeight() const { return selectedHeight; }

  StampSheet sheet;

 private:
  void resetFields();
  PdfDocument* pageDocument() const;
  int applyToNewDocument(StampSheet* sheet);
  int applyOtherForms(StampSheet* sheet, int pageFlag, int page);
  int copyEncryptionFrom(const PdfStamper& source, int flags);
  int setOutputEncryption(int64_t level, int flags, const char* owner, const char* user);
  void useSourceOf(const PdfStamper& source);
  void noteTextFit(StampTextFit fit);
  // Takes over what another stamper that drew for this one recorded.
  void takeTextFit(PdfStamper& painter);

  LibrarySession* session = nullptr;  // the library's, which outlives every stamper
  int32_t mode = 0;
  int32_t readerMode = 0;
  PwContextPtr context;
  std::unique_ptr<PdfStamper> secondary;
  std::unique_ptr<PdfDocument> document;
  // New document: the document of the last page source, borrowed.
  PdfDocument* borrowedDocument = nullptr;
  double scaleX = 1.0;
  double scaleY = 1.0;
  int32_t selectedRotation = 0;
  int32_t selectedWidth = 0;
  int32_t selectedHeight = 0;
  std::unique_ptr<ByteString> ownerPassword;
  std::unique_ptr<ByteString> userPassword;
  std::string openFailure;
  TextStampFit textFit;
};

}  // namespace paxodor
