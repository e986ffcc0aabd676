// The stamper's other modes: new documents with imported pages, the numbered settings,
// page selections and insertions, and the full rewrite through a temporary file.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "reader/cross_ref_table.h"
#include "reader/doc_catalog.h"
#include "reader/pdf_document.h"
#include "stamp/incremental_editor.h"
#include "stamp/page_import.h"
#include "stamp/page_stamping.h"
#include "stamp/pdf_library.h"
#include "stamp/pdf_stamper.h"
#include "writer/pw_document.h"
#include "writer/pw_encryption.h"
#include "writer/pw_output.h"

namespace paxodor {

namespace {

// The page that stands for "every selected page" in RewriteAndApply.
constexpr int kSelectedPages = -888;

// Settings codes.
constexpr int kParamCopyEncryption = 177;
// Codes 301 to 307 each set one import switch: the code minus 301 indexes importSwitches, so 301
// is index 0 and 307 is index 6.
constexpr int kParamFirstSwitch = 301;
constexpr int kParamLastSwitch = 307;
constexpr int kParamSourceName = 311;
constexpr int kParamPageSelection = 312;
constexpr int kParamEncryption = 313;

// Advances a progress counter over a loop of n pages by at most about 1/factor steps.
class ProgressSteps {
 public:
  // step_ is n * factor, and acc_ starts one step in. With 590 pages and factor 1/59, step_ is 10,
  // so the counter advances at pages 10, 20, 30 and so on, about 59 times in all. With 59 pages or
  // fewer, step_ is at most 1 and every page advances it.
  ProgressSteps(int32_t* counter, int n, double factor)
      : counter_(counter), step_(n * factor), acc_(step_) {}
  void pageDone(int i) {
    // Nothing happens without a counter. The counter advances once the page number reaches the
    // accumulated step; then the next threshold moves one step further.
    if (!counter_ || !(step_ <= 1.0 || static_cast<int>(acc_) <= i)) return;
    ++*counter_;
    acc_ += step_;
  }

 private:
  int32_t* counter_;
  double step_;
  double acc_;
};

// pw_begin_page takes the sheet's integer size as floats.
float sheetSize(int32_t value) { return static_cast<float>(value); }

}  // namespace

// An opened document is preferred; a new document falls back to the page source it borrowed last.
PdfDocument* PdfStamper::pageDocument() const {
  return document ? document.get() : borrowedDocument;
}

// The call is refused while the stamper already has a mode, whether a document was opened or
// created. The context is replaced only once the writer has made a new one, and mode 1 then marks
// the new-document state.
int PdfStamper::CreateDocument(const char* path, int compatibility) {
  if (!path || !*path || mode > 0) return 0;
  PwContextPtr ctx(pw_new_document(path, compatibility));
  if (!ctx) return 0;
  context = std::move(ctx);
  ResetStampDefaults(context.get(), 0);
  mode = 1;
  return 1;
}

// This returns 0 without a context, document or table, for an unencrypted file, and for a cipher
// outside the three listed.
int PdfStamper::GetSourceEncryption() const {
  if (!context || !document || !document->table()) return 0;
  const CrossRefTable& table = *document->table();
  if (!table.encrypted()) return 0;
  switch (table.cipher()) {
    case kCipherRc4:
      return table.encryptionVersion() == 1 ? 1 : 2;
    case kCipherAes128:
      return 3;
    case kCipherAes256:
      return 4;
  }
  return 0;
}

// The source file is registered with the writer unless code 311 has already named a source. The
// source's document is borrowed, not owned, so the source stamper must outlive its use here.
void PdfStamper::useSourceOf(const PdfStamper& source) {
  PwImportState& state = ImportStateOf(context.get());
  if (!state.sourceRegistered) {
    state.sourceIndex =
        RegisterSourceDocument(context.get(), source.document->fileName()->text(), false);
  }
  borrowedDocument = source.document.get();
}

// This returns 0 unless the stamper holds a new document and the sheet names a source page from 1
// to the source's page count that resolves to a dictionary.
int PdfStamper::ImportPage(StampSheet* target) {
  if (mode != 1 || !context || !target || !target->pageSource) return 0;
  const PdfStamper& source = *target->pageSource;
  PdfDocument* from = source.document.get();
  if (!from || !from->table() || !from->catalog()) return 0;
  const int page = target->pageNumber;
  if (page < 1 || page > from->catalog()->pageCount()) return 0;
  if (!pw_check(context.get(), PW_SCOPE_DOCUMENT, "ImportPage")) return 0;
  const PdfRef* ref = from->catalog()->pageRef(page);
  if (!ref || ref->number <= 0) return 0;
  PdfObject pageObject;
  from->table()->fetch(ref->number, ref->generation, &pageObject);
  if (!pageObject.isDict()) return 0;
  // Versions above 1.7 are written as 1.7: the header has room for one digit after
  // "1." only.
  const int version = std::min(static_cast<int>(from->pdfVersion() * 10 + 1e-6), 17);
  // Compatibility only rises. A context at 14 that imports a 1.6 page becomes 16, and a later 1.4
  // page leaves it at 16.
  context->compatibility = std::max(context->compatibility, version);
  useSourceOf(source);
  CopyList list;
  // The page and the objects it reaches are gathered in the list. They are written only when the
  // whole copy succeeds.
  if (!CopyObjectTree(from, context.get(), pageObject, ref->number, ref->generation, list))
    return 0;
  WriteCopiedObjects(context.get(), list);
  FreeCopyNodes(list);
  return 1;
}

// Catalog entries are stored only when CopyCatalogEntries succeeds. The Info entries are copied
// either way, and the result is 1 once the checks above pass.
int PdfStamper::CopyInfo(PdfStamper* source) {
  if (!source || !context || mode != 1) return 0;
  PdfDocument* from = source->document.get();
  if (!from || !from->table()) return 0;
  if (!pw_check(context.get(), PW_SCOPE_DOCUMENT, "CopyInfo")) return 0;
  CrossRefTable& table = *from->table();
  useSourceOf(*source);
  PdfObject catalog;
  table.fetch(table.rootNumber(), table.rootGeneration(), &catalog);
  CopyList list;
  std::string catalogText;
  if (CopyCatalogEntries(from, context.get(), catalog, table.rootNumber(), table.rootGeneration(),
                         list, catalogText)) {
    context->copiedCatalogText = std::move(catalogText);
    context->hasCopiedCatalog = true;
    WriteCopiedObjects(context.get(), list);
    FreeCopyNodes(list);
  }
  PdfObject info;
  if (PdfDict* trailer = table.trailerDict()) trailer->lookup("Info", &info);
  CopyInfoEntries(context.get(), info, true);
  return 1;
}

// Any other code is forwarded with value 0. Code 177 reports 1 even without a source, and even
// when the key could not be taken over.
int PdfStamper::SetParam(int code, PdfStamper* source, int flags) {
  if (!context) return 0;
  if (code != kParamCopyEncryption) return SetParam(code, int64_t{0}, flags);
  if (source) copyEncryptionFrom(*source, flags);
  return 1;
}

int PdfStamper::SetParam(int code, int64_t value, int flags, const char* text1, const char* text2) {
  if (!context) return 0;
  PwImportState& state = ImportStateOf(context.get());
  // Code 177 through the integer overload changes nothing; only the overload that takes a source
  // stamper copies the encryption.
  if (code == kParamCopyEncryption) return 1;
  if (code >= kParamFirstSwitch && code <= kParamLastSwitch) {
    state.importSwitches[static_cast<size_t>(code - kParamFirstSwitch)] = value != 0;
    return 1;
  }
  if (code == kParamSourceName) {
    if (text1 && *text1) {
      state.sourceIndex = RegisterSourceDocument(context.get(), text1, true);
      state.sourceRegistered = true;
    }
    return 1;
  }
  if (code == kParamPageSelection) {
    // The selection counts the opened document's pages; without one it means nothing.
    if (text1 && document) {
      const int pages = GetPageCount();
      // Exactly GetPageCount() bytes are read from text1, so the caller must supply at least that
      // many. A nonzero byte at index i-1 selects page i.
      state.pageSelection.assign(text1, text1 + pages);
      state.hasPageSelection = true;
    }
    return 1;
  }
  // The result of setOutputEncryption is ignored, so code 313 always reports 1.
  if (code == kParamEncryption) return setOutputEncryption(value, flags, text1, text2), 1;
  return 0;
}

int PdfStamper::copyEncryptionFrom(const PdfStamper& source, int flags) {
  PwContext* ctx = context.get();
  // The writer's cipher for a source kind: RC4 for 1 and 2, AES-128 for 3. An AES-256
  // source cannot be opened for writing at all.
  int kind = ctx->encryptionMode;
  // The source's kind replaces the context's current mode when flags is nonzero or no encryption
  // is set yet. Otherwise the current mode is kept.
  if (flags != 0 || kind == 0) kind = source.GetSourceEncryption();
  if (kind == 0 || kind == 4) return 0;
  CrossRefTable* table = source.document->table();
  uint8_t key[32] = {};
  int keyLength = 0;
  // The file key must be 5 to 16 bytes, that is 40 to 128 bits. Every failure up to here leaves
  // the context untouched.
  if (!table->copyFileKey(key, &keyLength) || keyLength < 5 || keyLength > 16) return 0;
  PdfObject encrypt;
  if (PdfDict* trailer = table->trailerDict()) trailer->lookup("Encrypt", &encrypt);
  if (!encrypt.isDict()) return 0;
  ctx->encryptionMode = kind == 3 ? 3 : 1;
  std::copy(key, key + keyLength, ctx->fileKey.begin());
  pw_wipe(key, sizeof key);
  ctx->keyLength = keyLength;
  PdfObject value;
  // /Length counts bits. For example, 128 gives 16 bytes and 40 gives 5. A length outside 5 to 16
  // bytes keeps the key's own length.
  if (encrypt.dict()->lookup("Length", &value)->isInt() && value.intValue() / 8 >= 5 &&
      value.intValue() / 8 <= 16) {
    ctx->keyLength = value.intValue() / 8;
  }
  if (ctx->encryptionMode == 3) ctx->keyLength = 16;
  // Each entry is zero-filled, then receives at most 32 bytes of the string. A missing entry stays
  // all zeros.
  auto copy32 = [&](const char* name, std::array<uint8_t, 32>& out) {
    PdfObject s;
    out.fill(0);
    if (encrypt.dict()->lookup(name, &s)->isString()) {
      const ByteString& bytes = *s.string();
      std::memcpy(out.data(), bytes.text(), std::min<size_t>(32, bytes.length()));
    }
  };
  copy32("O", ctx->ownerKey);
  copy32("U", ctx->userKey);
  // At most 16 bytes of the source's first identifier become both halves of the new /ID.
  if (const ByteString* id = table->fileId()) {
    ctx->firstFileId.assign(id->text(), std::min<size_t>(16, id->length()));
    ctx->secondFileId = ctx->firstFileId;
    ctx->fileIdMade = true;
  }
  if (encrypt.dict()->lookup("P", &value)->isInt()) ctx->permissions = value.intValue();
  return 1;
}

int PdfStamper::setOutputEncryption(int64_t level, int flags, const char* owner, const char* user) {
  // With everything zero or null, encryption is switched off.
  if (level == 0 && flags == 0 && !owner && !user) {
    pw_set_encryption(context.get(), 0, 64, 16, nullptr, nullptr);
    return 1;
  }
  // Level 3 selects the writer's mode 3; every other level selects mode 1. Levels 1, 5 and 40 give
  // a 5-byte key, and all others give 16 bytes.
  const int writerMode = level == 3 ? 3 : 1;
  const int keyLength = level == 1 || level == 5 || level == 40 ? 5 : 16;
  int32_t permissions = 0;
  // Each flag bit adds its own set of permission bits. For example, flags 3 adds bits 3, 12, 5 and
  // 10.
  if (flags & 1) {
    for (int bit : {3, 12}) AddPermissionBit(&permissions, bit);
  }
  if (flags & 2) {
    for (int bit : {5, 10}) AddPermissionBit(&permissions, bit);
  }
  if (flags & 4) {
    for (int bit : {4, 6, 9, 11}) AddPermissionBit(&permissions, bit);
  }
  // Passwords count 32 bytes at most.
  const std::string ownerText = owner ? std::string(owner).substr(0, 32) : std::string();
  const std::string userText = user ? std::string(user).substr(0, 32) : std::string();
  pw_set_encryption(context.get(), writerMode, permissions, keyLength, ownerText.c_str(),
                    userText.c_str());
  return 1;
}

int PdfStamper::applyToNewDocument(StampSheet* target) {
  if (!target) return 0;
  // With a page source, the page is imported and the result of ImportPage is not passed on.
  // Otherwise a new page the size of the sheet is drawn.
  if (target->pageSource) {
    ImportPage(target);
    return 1;
  }
  pw_begin_page(context.get(), sheetSize(target->Width(-1)), sheetSize(target->Height(-1)), 0);
  DrawSheet(target);
  pw_end_page(context.get());
  return 1;
}

int PdfStamper::applyOtherForms(StampSheet* target, int pageFlag, int page) {
  // When the last cross-reference section is of kind 1, stamping existing pages and inserting
  // without a secondary both go through RewriteAndApply.
  const bool streamXref = document->table()->lastSectionKind() == 1;
  int result = 1;
  if (pageFlag == 1) {
    int32_t* progress = document->progress();
    if (progress) *progress = 21;
    if (streamXref) {
      result = RewriteAndApply(target, kSelectedPages);
    } else {
      const auto& selection = ImportStateOf(context.get()).pageSelection;
      // With a factor of 1/59, the counter moves from 21 by about 59 steps over the loop.
      ProgressSteps steps(progress, GetPageCount(), 1.0 / 59);
      for (int i = 1; i <= GetPageCount(); ++i) {
        // Pages past the selection, or with a zero byte, are skipped. Without a selection nothing
        // is drawn, but the context is still marked modified.
        if (static_cast<size_t>(i - 1) >= selection.size() || !selection[i - 1]) continue;
        BeginPageStamping(document.get(), context.get(), i);
        DrawSheet(target);
        EndPageStamping(document.get(), context.get(), i);
        steps.pageDone(i);
      }
      context->modified = true;
    }
  } else if (!streamXref || secondary) {
    // After an earlier rewrite, insertions go into the rewritten copy held as secondary.
    PdfStamper& into = secondary ? *secondary : *this;
    pw_begin_page(into.context.get(), sheetSize(target->Width(-1)), sheetSize(target->Height(-1)),
                  page);
    into.DrawSheet(target);
    if (&into != this) takeTextFit(into);
    pw_end_page(into.context.get());
    into.context->modified = true;
  } else {
    result = RewriteAndApply(target, page);
  }
  // Results above 1 become 1, while 0 and negative results pass through.
  return result > 0 ? 1 : result;
}

int PdfStamper::RewriteAndApply(StampSheet* target, int page) {
  // This runs only in mode 2 with an opened document. The temporary file is named after the opened
  // file, plus a tag and ".pdf".
  if (mode != 2 || !document) return 0;
  const std::string temp = std::string(document->fileName()->text()) + MakeTempTag() + ".pdf";
  int32_t* progress = document->progress();
  {
    // The block ends the copy's life before the temporary file is opened again.
    PdfStamper copy;
    const int created = copy.CreateDocument(temp.c_str(), 14);
    if (created < 1) return created;
    // The copy takes this document's encryption, with flags 0.
    copy.SetParam(kParamCopyEncryption, this, 0);
    // The copy replaces the original: it must not lose the original's encryption.
    if (GetSourceEncryption() != 0 && copy.context->encryptionMode == 0) {
      copy.Save();
      std::remove(temp.c_str());
      return -1;
    }
    // All seven import switches are turned on for the copy.
    for (int code = kParamFirstSwitch; code <= kParamLastSwitch; ++code) copy.SetParam(code, 1);
    ProgressSteps steps(progress, GetPageCount(), 1.0 / 28);
    for (int i = 1; i <= GetPageCount(); ++i) {
      // A sheet of its own: the embedded one may be the caller's sheet.
      StampSheet source;
      source.pageSource = this;
      source.pageNumber = i;
      // Page flag -1 inserts into the new document, which imports page i of this document.
      copy.ApplySheet(&source, -1, -1);
      steps.pageDone(i);
    }
    // A copy that lost a page must not replace the original.
    const bool complete = copy.context->pageCount == GetPageCount();
    copy.CopyInfo(this);
    if (progress) *progress = 51;
    // The context is released into pw_close_document, so the copy's Save that follows has no
    // context left to finish.
    const int closed = pw_close_document(copy.context.release());
    copy.Save();
    if (closed != 1 || !complete) {
      std::remove(temp.c_str());
      return -1;
    }
  }
  if (progress) *progress = 52;
  auto reopened = std::make_unique<PdfStamper>();
  // The copy is opened with the same passwords, without progress and in reader mode 0.
  const int opened = reopened->Open(temp.c_str(), ownerPassword ? ownerPassword->text() : nullptr,
                                    userPassword ? userPassword->text() : nullptr, nullptr, 0);
  if (opened < 1) {
    reopened.reset();
    std::remove(temp.c_str());
    return opened;
  }
  if (progress) *progress = 53;
  // Selected pages are stamped in the copy and saved at once. An insertion instead keeps the
  // reopened copy as secondary, so later insertions in applyOtherForms draw into it.
  if (page == kSelectedPages) {
    const auto& selection = ImportStateOf(context.get()).pageSelection;
    const int n = reopened->GetPageCount();
    ProgressSteps steps(progress, n, 1.0 / 27);
    for (int i = 1; i <= reopened->GetPageCount(); ++i) {
      if (static_cast<size_t>(i - 1) >= selection.size() || !selection[i - 1]) continue;
      BeginPageStamping(reopened->document.get(), reopened->context.get(), i);
      reopened->DrawSheet(target);
      EndPageStamping(reopened->document.get(), reopened->context.get(), i);
      steps.pageDone(i);
    }
    takeTextFit(*reopened);
    reopened->context->modified = true;
    reopened->Save();
    reopened.reset();
  } else {
    pw_begin_page(reopened->context.get(), sheetSize(target->Width(-1)),
                  sheetSize(target->Height(-1)), page);
    reopened->DrawSheet(target);
    takeTextFit(*reopened);
    pw_end_page(reopened->context.get());
    reopened->context->modified = true;
    secondary = std::move(reopened);
  }
  // The temporary path is recorded on the document. Per the header, Save puts the copy in place of
  // the opened file.
  document->setReplacementPath(temp);
  return 1;
}

}  // namespace paxodor
