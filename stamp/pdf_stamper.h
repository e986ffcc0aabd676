#pragma once

// The object through which a produced PDF is edited: opened with the reader, its
// information replaced and its pages stamped, the changes appended to the same file as
// an incremental update.

#include <cstdint>
#include <memory>

#include "reader/byte_string.h"
#include "stamp/stamp_sheet.h"
#include "writer/pw_context.h"

namespace paxodor {

class PdfDocument;

// Number of live stampers; the last one destroyed releases the shared ReaderConfig.
extern int g_stamperCount;

// floor(x + 0.5) as a 32-bit integer.
int32_t RoundHalfUp(double x);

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
  // Finishes whatever is open and returns to the idle state; harmless when idle.
  int Save();
  int GetPageCount() const;
  // A null text keeps the entry; texts are UTF-8.
  int SetInfo(const char* title, const char* author, const char* subject, const char* keywords,
              const char* creator, const char* producer);
  // The stamper's own sheet set up for a page of the opened document, or null.
  StampSheet* SelectPage(int page);
  int CheckSheet(StampSheet* sheet);
  // pageFlag 1 stamps the existing page; inserting new pages is not supported here.
  int ApplySheet(StampSheet* sheet, int pageFlag, int page);
  int DrawSheet(StampSheet* sheet);

  int32_t Mode() const { return mode; }
  int32_t ReaderMode() const { return readerMode; }
  PwContext* Context() const { return context; }
  PdfDocument* Document() const { return document.get(); }
  int32_t SelectedRotation() const { return selectedRotation; }
  int32_t SelectedWidth() const { return selectedWidth; }
  int32_t SelectedHeight() const { return selectedHeight; }

  StampSheet sheet;

 private:
  void resetFields();

  int32_t mode = 0;
  int32_t readerMode = 0;
  PwContext* context = nullptr;
  std::unique_ptr<PdfDocument> document;
  double scaleX = 1.0;
  double scaleY = 1.0;
  int32_t selectedRotation = 0;
  int32_t selectedWidth = 0;
  int32_t selectedHeight = 0;
  std::unique_ptr<ByteString> ownerPassword;
  std::unique_ptr<ByteString> userPassword;
};

}  // namespace paxodor
