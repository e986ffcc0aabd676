#include "stamp/pdf_stamper.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "reader/config/reader_config.h"
#include "reader/library_session.h"
#include "reader/pdf_document.h"
#include "reader/pdf_stream.h"
#include "reader/report_error.h"
#include "reader/shared_file.h"
#include "stamp/image_stamp.h"
#include "stamp/incremental_editor.h"
#include "stamp/line_stamp.h"
#include "stamp/page_import.h"
#include "stamp/page_stamping.h"
#include "stamp/pdf_library.h"
#include "stamp/text_file_stamp.h"
#include "stamp/text_stamp.h"
#include "writer/pw_document.h"
#include "writer/pw_info.h"
#include "writer/pw_output.h"

namespace paxodor {

int g_stamperCount() { return g_pdfLibraryStarted() ? StartPdfLibrary().stamperCount() : 0; }

int32_t RoundHalfUp(double x) { return static_cast<int32_t>(std::floor(x + 0.5)); }

namespace {

// An Info entry from the caller's text: ASCII stays as it is, other UTF-8 becomes a
// UTF-16BE text string so that non-Latin titles survive; bytes that are not UTF-8 are
// kept as they are (older callers hand in Latin-1).
void setInfoText(PwContext* ctx, int slot, const char* text) {
  if (!text) return;
  const std::string_view bytes(text);
  bool ascii = true;
  for (const char c : bytes) ascii = ascii && static_cast<uint8_t>(c) < 0x80;
  const std::optional<std::u32string> codes = ascii ? std::nullopt : pw_utf8_characters(bytes);
  if (!codes) {
    pw_set_info(ctx, slot, bytes);
    return;
  }
  std::string utf16 = "\xFE\xFF";
  auto unit = [&](uint32_t u) {
    utf16 += static_cast<char>(u >> 8);
    utf16 += static_cast<char>(u & 0xFF);
  };
  for (const char32_t code : *codes) {
    if (code >= 0x10000) {
      unit(0xD800 + ((code - 0x10000) >> 10));
      unit(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      unit(code);
    }
  }
  pw_set_info(ctx, slot, utf16.data(), utf16.size(), true);
}

std::unique_ptr<ByteString> copyOf(const char* text) {
  return text ? std::make_unique<ByteString>(text) : nullptr;
}

constexpr const char* kAes256Failure =
    "the file's encryption (AES-256) is one the update cannot write";

// The revision of the file's AES-256 encryption (/V 5), read without a password; 0 when it
// has none or it cannot be told.
int aes256Revision(const char* path) {
  const std::shared_ptr<SharedFile> file = SharedFile::open(path, "rb");
  if (!file) return 0;
  FileSourceStream source(file, 0, false, 0, PdfObject());
  CrossRefTable table(&source, false);
  PdfDict* trailer = table.ok() ? table.trailerDict() : nullptr;
  PdfObject encrypt, version, revision;
  if (trailer) trailer->lookup("Encrypt", &encrypt);
  if (!encrypt.isDict()) return 0;
  encrypt.dict()->lookup("V", &version);
  encrypt.dict()->lookup("R", &revision);
  if (!version.isInt() || version.intValue() != 5) return 0;
  return revision.isInt() ? revision.intValue() : -1;
}

// The configuration the first live stamper brings: no configuration file of its own, and
// the standard fonts looked for in the default places.
std::shared_ptr<ReaderConfig> makeSharedConfig() {
  auto config = std::make_shared<ReaderConfig>("");
  config->locateBaseFonts(nullptr);
  return config;
}

}  // namespace

PdfStamper::PdfStamper() {
  sheet.InitDefault();
  session = &StartPdfLibrary();
  session->attachStamper(makeSharedConfig);
  // The painters' texts are constants, so there is nothing to prepare per stamper.
  resetFields();
}

PdfStamper::~PdfStamper() {
  Save();
  session->detachStamper();
}

void PdfStamper::resetFields() {
  mode = 0;
  readerMode = 0;
  context.reset();
  secondary.reset();
  document.reset();
  borrowedDocument = nullptr;
  scaleX = 1.0;
  scaleY = 1.0;
  selectedRotation = 0;
  selectedWidth = 0;
  selectedHeight = 0;
}

int PdfStamper::Open(const char* path, const char* owner, const char* user, int32_t* progress,
                     int32_t mode_) {
  readerMode = mode_;
  openFailure.clear();
  if (!path || !*path || mode > 0) return 0;
  auto ownerCopy = copyOf(owner);
  auto userCopy = copyOf(user);
  // The reader's own account of what it could not read: the cause of a refusal that the
  // update's checks only see the consequence of (a table rebuilt, say).
  const DiagnosticCollector diagnostics;
  const auto failWith = [this, &diagnostics](const std::string& what) {
    std::string cause = diagnostics.firstError();
    openFailure = cause.empty() || cause == what ? what : what + " (" + cause + ")";
    return -1;
  };
  auto opened = std::make_unique<PdfDocument>(std::make_unique<ByteString>(path), ownerCopy.get(),
                                              userCopy.get(), nullptr, readerMode, progress);
  ownerPassword = std::move(ownerCopy);
  userPassword = std::move(userCopy);
  if (!opened->ok()) {
    if (opened->errorCode() != kDocErrEncrypted) {
      return failWith("the PDF cannot be opened for an update");
    }
    // The reader checks no password of a revision it does not know; no password would
    // help, since the update could not write that encryption anyway.
    const int revision = aes256Revision(path);
    if (revision == 0 || revision == 5) return -2;
    openFailure = kAes256Failure;
    return -1;
  }
  std::string refusal;
  PwContextPtr ctx(BeginIncrementalUpdate(opened.get(), progress, &refusal));
  if (!ctx) {
    if (opened->table()->cipher() == kCipherAes256) {
      openFailure = kAes256Failure;
      return -1;
    }
    return failWith(refusal.empty() ? "document cannot be updated in place" : refusal);
  }
  document = std::move(opened);
  context = std::move(ctx);
  mode = 2;
  ResetStampDefaults(context.get(), 0);
  return 1;
}

int PdfStamper::Save() {
  bool written = true;
  // Both ends take the context over and delete it.
  if (mode == 1 && context) written = pw_close_document(context.release()) == 1;
  if (mode == 2 && context) {
    written = FinishIncrementalUpdate(context.release(), document.get());
    secondary.reset();
    if (document) {
      // The rename replaces the file in one step; removing it first would lose it
      // whenever the rename then fails. A copy that cannot take the file's place is
      // removed: the file stays as it was, and the caller is told.
      if (const std::string* replacement = document->replacementPath()) {
        if (std::rename(replacement->c_str(), document->fileName()->text()) != 0) {
          std::remove(replacement->c_str());
          written = false;
        }
      }
      if (int32_t* progress = document->progress()) *progress = 99;
    }
  }
  ownerPassword.reset();
  userPassword.reset();
  resetFields();
  return written ? 1 : -1;
}

int PdfStamper::GetPageCount() const {
  PdfDocument* doc = pageDocument();
  if (!doc || !doc->catalog()) return 0;
  return doc->catalog()->pageCount();
}

int PdfStamper::SetInfo(const char* title, const char* author, const char* subject,
                        const char* keywords, const char* creator, const char* producer) {
  if (!context) return 0;
  setInfoText(context.get(), PW_INFO_TITLE, title);
  setInfoText(context.get(), PW_INFO_AUTHOR, author);
  setInfoText(context.get(), PW_INFO_SUBJECT, subject);
  setInfoText(context.get(), PW_INFO_KEYWORDS, keywords);
  setInfoText(context.get(), PW_INFO_CREATOR, creator);
  setInfoText(context.get(), PW_INFO_PRODUCER, producer);
  // Stamped pages mark the update to be written; a document without pages has none, and
  // its information would silently stay as it was.
  if (mode == 2 && GetPageCount() == 0) context->modified = true;
  return 1;
}

StampSheet* PdfStamper::SelectPage(int page) {
  if (!document || page < 1 || page > GetPageCount()) return nullptr;
  Page* selected = document->catalog()->page(page);
  if (!selected || !selected->attributes()) return nullptr;
  const PageAttrs& attrs = *selected->attributes();
  selectedRotation = attrs.rotate;
  const int32_t w = RoundHalfUp((attrs.cropBox.x2 - attrs.cropBox.x1) * scaleX);
  const int32_t h = RoundHalfUp((attrs.cropBox.y2 - attrs.cropBox.y1) * scaleY);
  const bool turned = selectedRotation == 90 || selectedRotation == 270;
  selectedWidth = turned ? h : w;
  selectedHeight = turned ? w : h;
  const SheetGeometry defaults;
  sheet.SetGeometry(0, selectedWidth, selectedHeight, defaults.rotation, defaults.margins[0],
                    defaults.margins[1], defaults.margins[2], defaults.margins[3], defaults.spare);
  sheet.pageSource = this;
  sheet.pageNumber = page;
  return &sheet;
}

int PdfStamper::CheckSheet(StampSheet*) { return 1; }

int PdfStamper::ApplySheet(StampSheet* target, int pageFlag, int page) {
  CheckSheet(target);
  textFit = {};
  if (mode == 1) return applyToNewDocument(target);
  if (mode != 2) return 0;
  if (pageFlag != 1 || ImportStateOf(context.get()).hasPageSelection)
    return applyOtherForms(target, pageFlag, page);
  if (page < 1 || page > GetPageCount()) return 0;
  BeginPageStamping(document.get(), context.get(), page);
  DrawSheet(target);
  EndPageStamping(document.get(), context.get(), page);
  context->modified = true;
  return 1;
}

int PdfStamper::DrawSheet(StampSheet* target) {
  if (!target) return 0;
  for (const StampNode* node = target->head.next.get(); node; node = node->next.get()) {
    if (const StampSpec* spec = textStampOf(*node)) {
      StampTextFit fit = StampTextFit::kWhole;
      DrawTextStamp(context.get(), *spec, &fit);
      noteTextFit(fit);
    }
    if (const ImageStampSpec* spec = imageStampOf(*node)) DrawImageStamp(context.get(), *spec);
    if (const LineStampSpec* spec = lineStampOf(*node)) DrawLineStamp(context.get(), *spec);
    if (const TextFileStampSpec* spec = textFileStampOf(*node)) {
      DrawTextFileStamp(context.get(), *spec, *target);
    }
  }
  return 1;
}

void PdfStamper::noteTextFit(StampTextFit fit) {
  if (fit <= textFit.fit) return;
  textFit = {fit, context->stampWidth, context->stampHeight};
}

void PdfStamper::takeTextFit(PdfStamper& painter) {
  if (painter.textFit.fit > textFit.fit) textFit = painter.textFit;
  painter.textFit = {};
}

}  // namespace paxodor
