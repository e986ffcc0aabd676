#include "stamp/incremental_editor.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "reader/byte_string.h"
#include "reader/config/reader_config.h"
#include "reader/config/unicode_encoding_map.h"
#include "reader/cross_ref_table.h"
#include "reader/doc_catalog.h"
#include "reader/pdf_doc_encoding.h"
#include "reader/pdf_document.h"
#include "reader/report_error.h"
#include "stamp/object_serializer.h"
#include "writer/pw_color.h"
#include "writer/pw_document.h"
#include "writer/pw_encryption.h"
#include "writer/pw_info.h"
#include "writer/pw_output.h"
#include "writer/pw_xref.h"

namespace paxodor {

namespace {

struct InfoKey {
  const char* key;
  int slot;
};
constexpr InfoKey kInfoKeys[] = {
    {"Title", PW_INFO_TITLE},
    {"Author", PW_INFO_AUTHOR},
    {"Subject", PW_INFO_SUBJECT},
    {"Keywords", PW_INFO_KEYWORDS},
    {"Creator", PW_INFO_CREATOR},
    {"Producer", PW_INFO_PRODUCER},
    {"CreationDate", PW_INFO_CREATION_DATE},
    {"ModDate", PW_INFO_MOD_DATE},
    {"Trapped", PW_INFO_TRAPPED},
};

void setProgress(int32_t* progress, int32_t value) {
  if (progress) *progress = value;
}

std::string stringBytes(const PdfObject& object) {
  if (!object.isString()) return {};
  const ByteString* s = object.string();
  return std::string(s->text(), static_cast<size_t>(s->length()));
}

// The encryption of the source, carried over to what the update appends. False when
// the writer cannot produce the source's cipher.
bool primeEncryption(PwContext* ctx, PdfDocument* document) {
  CrossRefTable* table = document->table();
  if (!table->encrypted()) return true;
  PdfObject encrypt;
  if (PdfDict* trailer = table->trailerDict()) trailer->lookupRaw("Encrypt", &encrypt);
  // Some producers write the dictionary into the trailer itself; the update's trailer then
  // repeats it. Serialized before the cipher is set, its strings stay as they are.
  std::string direct;
  if (encrypt.isDict() && !SerializeObject(document, ctx, encrypt, direct, kSerializeAsWritten)) {
    return false;
  }
  uint8_t key[32] = {};
  int keyLength = 0;
  if ((!encrypt.isRef() && direct.empty()) || !table->copyFileKey(key, &keyLength)) return false;
  const int cipher = table->cipher() == kCipherAes128 ? 1 : (table->cipher() == kCipherRc4 ? 0 : 2);
  const bool accepted =
      cipher != 2 && pw_set_update_encryption(ctx, cipher, key, keyLength,
                                              encrypt.isRef() ? encrypt.refNumber() : 0);
  pw_wipe(key, sizeof key);
  if (accepted) ctx->encryptText = std::move(direct);
  return accepted;
}

void primeCatalog(PwContext* ctx, PdfDocument* document) {
  CrossRefTable* table = document->table();
  PdfObject root;
  table->fetch(table->rootNumber(), table->rootGeneration(), &root);
  if (!root.isDict()) return;
  const int generation = pw_source_generation(ctx, ctx->rootNumber);
  std::string text = pw_sprintf(ctx, "%ld %d obj ", static_cast<long>(ctx->rootNumber), generation);
  ctx->output->objectNumber = ctx->rootNumber;
  ctx->output->generation = generation;
  if (!SerializeObject(document, ctx, root, text, kSerializeAsWritten)) return;
  text += "endobj ";
  ctx->sourceCatalogText = std::move(text);
  ctx->hasSourceCatalog = true;

  // The page-tree root, which an update that appends pages extends: read here, through
  // the reader, it may also lie inside an object stream.
  PdfObject pagesRef, pages;
  root.dict()->lookupRaw("Pages", &pagesRef);
  if (!pagesRef.isRef()) return;
  table->fetch(pagesRef.refNumber(), pagesRef.refGeneration(), &pages);
  if (!pages.isDict()) return;
  const int pagesNumber = pagesRef.refNumber();
  const int pagesGeneration = pw_source_generation(ctx, pagesNumber);
  std::string pagesText =
      pw_sprintf(ctx, "%ld %d obj ", static_cast<long>(pagesNumber), pagesGeneration);
  ctx->output->objectNumber = pagesNumber;
  ctx->output->generation = pagesGeneration;
  if (SerializeObject(document, ctx, pages, pagesText, kSerializeAsWritten)) {
    ctx->sourcePagesText = pagesText + "endobj ";
  }
}

void primePages(PwContext* ctx, PdfDocument* document, int32_t* progress) {
  DocCatalog* catalog = document->catalog();
  const int count = catalog ? catalog->pageCount() : 0;
  for (int i = 1; i <= count; ++i) {
    const PdfRef* ref = catalog->pageRef(i);
    ++ctx->pageCount;
    if (static_cast<size_t>(ctx->pageCount) >= ctx->pageIds.size()) pw_grow_page_ids(ctx);
    // A page the reader could not load names object 0 (none): the stamping skips it, the
    // new page tree leaves it out and a link to it gets no destination.
    const bool loaded = ref && ref->number > 0 && ref->number <= ctx->objectBase;
    ctx->pageIds[ctx->pageCount] = (loaded ? ref->number : 0) - ctx->objectBase;
    pw_next_page_parent(ctx);
    if (i == count / 2) setProgress(progress, 20);
  }
  ctx->sourcePageCount = ctx->pageCount;
}

// True when the source's "startxref" names a cross-reference section: a table's "xref"
// keyword or a stream's "n g obj", after any white space. The update chains to that offset
// with /Prev; chained to anything else, readers of the result lose every source object.
bool startxrefNamesSection(FILE* file, const CrossRefTable& table) {
  char head[64] = {};
  if (fseeko(file, static_cast<off_t>(table.start() + table.startXrefOffset()), SEEK_SET) != 0) {
    return false;
  }
  const size_t n = fread(head, 1, sizeof head - 1, file);
  const std::string_view text(head, n);
  const size_t at = text.find_first_not_of(" \t\r\n\f");
  if (at == std::string_view::npos) return false;
  if (text.compare(at, 4, "xref") == 0) return true;
  int number = 0, generation = 0, used = 0;
  return std::sscanf(head + at, "%d %d obj%n", &number, &generation, &used) == 2 && used > 0;
}

// The page objects of the new page tree, each counted once, from the page list it is
// written from: a page that the reader could not find as an object of its own (a
// dictionary written inside /Kids, one that a wrong /Count hides from the page numbering,
// an object that a damaged cross-reference table misplaces) is not in it.
int treePages(const PwContext* ctx) {
  std::vector<int> numbers;
  for (int i = 1; i <= ctx->pageCount; ++i) {
    const int page = ctx->pageIds[static_cast<size_t>(i)];
    if (pw_page_tree_lists(ctx, page)) numbers.push_back(page);
  }
  std::sort(numbers.begin(), numbers.end());
  return static_cast<int>(std::unique(numbers.begin(), numbers.end()) - numbers.begin());
}

void seekToEnd(PwContext* ctx) {
  if (ctx->seek) ctx->seek(ctx, 0, SEEK_END);
}

}  // namespace

PwContext* BeginIncrementalUpdate(PdfDocument* document, int32_t* progress, std::string* refusal) {
  if (!document || !document->ok() || !document->table() || !document->file()) return nullptr;
  CrossRefTable* table = document->table();
  // The highest number the sections name, not the table's capacity.
  const int highest = table->last();
  if (highest <= 0 || table->rootNumber() <= 0) return nullptr;

  PwContextPtr owned(pw_create_context());
  PwContext* ctx = owned.get();
  pw_reset_document(ctx);
  if (document->mode() == 1) return owned.release();

  // One report serves both the diagnostics and the caller's reason.
  auto refuse = [refusal](const char* format, const auto&... args) -> PwContext* {
    const ReportArg list[] = {report_detail::toArg(args)..., ReportArg{}};
    const ErrorReport report{ReportSource::kReader, kErrUnimplemented, -1, format,
                             std::span<const ReportArg>(list, sizeof...(args))};
    if (refusal) *refusal = renderReport(report);
    reportErrorRaw(report);
    return nullptr;
  };
  if (table->newestTrailerOpen()) {
    return refuse(
        "document cannot be updated: its last trailer runs on to the end of the file, which "
        "would read the update as part of it");
  }
  FILE* file = document->file();
  if (!startxrefNamesSection(file, *table)) {
    return refuse(table->rebuilt()
                      ? "document cannot be updated in place: its cross-reference table is "
                        "damaged and had to be rebuilt"
                      : "document cannot be updated in place: its startxref does not name a "
                        "cross-reference section");
  }
  const int64_t sourceLength = fseeko(file, 0, SEEK_END) == 0 ? ftello(file) : -1;
  const char* unwritable = nullptr;
  if (sourceLength <= 0 || !pw_begin_update(ctx, file, sourceLength, highest, table->start())) {
    unwritable = "document cannot be updated in place: its end cannot be found";
  } else if (!primeEncryption(ctx, document)) {
    unwritable =
        "document cannot be updated in place: its encryption is one the update cannot write";
  }
  if (unwritable) {
    ctx->file = nullptr;  // still the document's
    ctx->ownsFile = false;
    return refuse(unwritable);
  }
  document->handOverFile();
  if (document->fileName()) ctx->fileName = document->fileName()->text();

  setProgress(progress, 17);
  for (int i = 0; i <= highest; ++i) {
    const CrossRefEntry& entry = table->entry(i);
    if (entry.kind == 1 && !entry.empty()) {
      pw_set_xref_entry(ctx, i, static_cast<int64_t>(entry.offset) + table->start(),
                        entry.generation, 0);
    } else if (entry.kind == 2) {
      pw_set_xref_compressed(ctx, i);
    }
    if (i == (highest + 1) / 2) setProgress(progress, 18);
  }

  PdfDict* trailer = table->trailerDict();
  int infoNumber = 0;
  std::string firstId, secondId;
  PdfObject info;
  if (trailer) {
    PdfObject rawInfo;
    trailer->lookupRaw("Info", &rawInfo);
    if (rawInfo.isRef() && rawInfo.refNumber() > 0) infoNumber = rawInfo.refNumber();
    PdfObject ids;
    trailer->lookup("ID", &ids);
    // The first string alone is what an encrypted source's key was made with.
    if (ids.isArray() && ids.array()->length() >= 1) {
      PdfObject id;
      firstId = stringBytes(*ids.array()->get(0, &id));
      if (ids.array()->length() >= 2) secondId = stringBytes(*ids.array()->get(1, &id));
    }
    if (infoNumber) trailer->lookup("Info", &info);
    // The update writes its Info under this number: an object there that is no Info
    // dictionary (a damaged trailer naming a page's content, say) is kept, and the Info
    // gets a new number instead. A missing object (null) is free to take.
    if (!info.isDict() && !info.isNull()) infoNumber = 0;
  }
  pw_set_update_trailer(ctx, table->rootNumber(), infoNumber, table->startXrefOffset(), firstId,
                        secondId);
  CopyInfoEntries(ctx, info, false);
  primeCatalog(ctx, document);
  setProgress(progress, 19);
  primePages(ctx, document, progress);
  // The source's pages are those a node of its page tree stands for: the leaves its tree
  // reaches, with the kids that name objects the table lists but that do not read (other
  // readers rebuild the table and find those), and the pages of the reader's own list that
  // a node stands for even where it does not load. Positions that only a /Count promises
  // hold no page for any reader. Nothing is written yet: given up here, the context closes
  // the file as it was.
  DocCatalog* catalog = document->catalog();
  const DocCatalog::PageTreeShape shape =
      catalog ? catalog->pageTreeShape(true) : DocCatalog::PageTreeShape{};
  if (shape.loops) {
    return refuse(
        "document cannot be updated: its page tree loops back on itself, a node listing "
        "itself or a node above it among its kids");
  }
  const int held = treePages(ctx);
  const int source = std::max(shape.leaves, catalog ? catalog->standingPageCount() : 0);
  if (held < source) {
    return refuse(
        "document cannot be updated: a new page tree would keep only {0:d} of its "
        "{1:d} pages; the others are not objects of their own that the reader can read",
        held, source);
  }
  ctx->catalogNumber = ctx->rootNumber;
  ctx->modified = false;
  return owned.release();
}

void WriteIncrementalUpdate(PwContext* ctx, PdfDocument* /*document*/) {
  if (!pw_check(ctx, PW_SCOPE_DOCUMENT, "WriteIncrementalUpdate") || !ctx->updateMode) return;
  for (PwModuleId id : {PW_MODULE_FONTS, PW_MODULE_COLORS}) {
    if (PwModule* module = pw_module(ctx, id)) module->writeDocumentObjects(ctx);
  }
  int root = 0;
  const bool tree = ctx->pageCount > 0 && ctx->hasSourceCatalog;
  if (tree) {
    root = pw_write_page_tree(
        ctx, -1, std::span<const int>(ctx->leafIds.data(), ctx->leafIds.size()),
        std::span<const int>(ctx->pageIds.data() + 1, static_cast<size_t>(ctx->pageCount)));
  }
  // Pages inserted by the update.
  pw_write_page_objects(ctx);
  const int64_t infoOffset = pw_tell(ctx);
  pw_write_update_info(ctx);
  int64_t catalogOffset = 0;
  if (tree) {
    catalogOffset = pw_tell(ctx);
    if (!pw_write_catalog_with_pages(ctx, root + ctx->objectBase)) catalogOffset = 0;
  }
  pw_write_update_end(ctx, infoOffset, catalogOffset);
}

bool FinishIncrementalUpdate(PwContext* ctx, PdfDocument* document) {
  if (!pw_valid(ctx)) return false;
  const PwContextPtr owned(ctx);
  if (ctx->modified) WriteIncrementalUpdate(ctx, document);
  seekToEnd(ctx);
  pw_flush(ctx);
  pw_free_document(ctx);  // closes the file, which may be where a full disk shows
  return !pw_io_error(ctx);
}

std::optional<std::string> FetchInfoText(const PdfObject& info, const char* key) {
  if (!info.isDict()) return std::nullopt;
  PdfObject value;
  info.dict()->lookup(key, &value);
  if (!value.isString()) return std::nullopt;
  const auto* bytes = reinterpret_cast<const uint8_t*>(value.string()->text());
  const size_t n = static_cast<size_t>(value.string()->length());
  ReaderConfig* config = currentReaderConfig();
  UnicodeEncodingMap* map = config ? config->textEncodingMap() : nullptr;
  std::string text;
  auto put = [&](uint32_t code) {
    if (code == 0) return false;
    if (map) {
      uint8_t out[8];
      const int length = map->encode(code, out, sizeof out);
      text.append(reinterpret_cast<const char*>(out), static_cast<size_t>(length));
    } else if (code < 256) {
      text += static_cast<char>(code);
    }
    return true;
  };
  if (n >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    for (size_t i = 2; i + 1 < n; i += 2) {
      if (!put(static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]))) break;
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      if (!put(pdfDocEncodingTable[bytes[i]])) break;
    }
  }
  if (map) map->release();
  return text;
}

void CopyInfoEntries(PwContext* ctx, const PdfObject& info, bool onlyMissing) {
  if (!info.isDict()) return;
  for (const InfoKey& k : kInfoKeys) {
    if (onlyMissing && ctx->info[static_cast<size_t>(k.slot - PW_INFO_KEYWORDS)]) continue;
    // The bytes as they are: converted to the reader's text encoding, a value with
    // characters outside it would come back altered.
    if (auto value = FetchInfoTextRaw(info, k.key)) {
      pw_set_info(ctx, k.slot, value->bytes.data(), value->bytes.size(), value->countedUtf16);
    }
  }
}

std::optional<PwInfoValue> FetchInfoTextRaw(const PdfObject& info, const char* key) {
  if (!info.isDict()) return std::nullopt;
  PdfObject value;
  info.dict()->lookup(key, &value);
  if (!value.isString()) return std::nullopt;
  PwInfoValue result;
  result.bytes = stringBytes(value);
  result.countedUtf16 = result.bytes.find('\0') != std::string::npos;
  return result;
}

std::string MakeTempTag(uint64_t tickCount) {
  static constexpr char kAlphabet[] = "XVUTEQYONMLGIHJZFSDCBARKWP";
  const std::string digits = std::to_string(tickCount);
  const size_t n = std::max<size_t>(digits.size(), 5);
  std::string tag(5, 'X');
  for (size_t i = 0; i < 5; ++i) {
    const size_t at = n - 1 - i;
    const unsigned k = at < digits.size() ? static_cast<unsigned char>(digits[at]) : 0;
    tag[i] = kAlphabet[k % 26];
  }
  return tag;
}

std::string MakeTempTag() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return MakeTempTag(static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now).count() & 0xFFFFFFFFu));
}

}  // namespace paxodor
