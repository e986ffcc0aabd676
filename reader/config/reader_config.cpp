/*
 * Builds and tears down the reader configuration and answers queries on it. The constructor fills
 * the glyph-name tables, empty setting tables, default key bindings, built-in encoding maps and
 * caches, then reads the configuration file last. The destructor deletes the raw-pointer values
 * and elements that the tables and lists own before dropping each container, and it drops the
 * caches last. Queries take generalLock for the tables and a cache lock for the encoding-map and
 * CMap caches. Names from a document are opened only as plain file names inside configured
 * folders.
 */
#include "reader/config/reader_config.h"

#include <cstring>
#include <string_view>

#include "reader/config/builtin_encoding_ranges.h"
#include "reader/config/cmap.h"
#include "reader/config/to_unicode_map.h"
#include "reader/config/viewer_key_binding.h"
#include "reader/file_helpers.h"
#include "reader/library_session.h"
#include "tables/encoding_tables.h"
#include "tables/glyph_unicode_table.h"

namespace paxodor {

// Returns null when no library session is current.
ReaderConfig* currentReaderConfig() {
  const LibrarySession* session = LibrarySession::current();
  return session ? session->readerConfig() : nullptr;
}

// Only the slot equal to the current index can return a configuration. With no session that index
// is -1, and currentReaderConfig is null anyway.
ReaderConfig* g_readerConfigs(int slot) {
  return slot == g_readerConfigIndex() ? currentReaderConfig() : nullptr;
}

int32_t g_readerConfigIndex() { return LibrarySession::current() ? 0 : -1; }

void initConfigFileNames() {}
void initReaderConfigStrings() {}
void initCMapStrings() {}
void initToUnicodeMapStrings() {}

ResidentCidFontParam::ResidentCidFontParam(ByteString* name, int32_t wMode, ByteString* psFontName,
                                           ByteString* encodingName)
    : name(name), wMode(wMode), psFontName(psFontName), encodingName(encodingName) {}

// Owns the three strings handed to the constructor.
ResidentCidFontParam::~ResidentCidFontParam() {
  delete name;
  delete psFontName;
  delete encodingName;
}

namespace {

// Deletes only the values. The iteration runs until next returns false, so no endIteration call is
// needed, unlike the early break in fontToUnicodeRemap.
void deleteStringValues(StringHash& table) {
  StringHash::Iterator* it = nullptr;
  ByteString* key;
  void* value;
  table.startIteration(&it);
  while (table.next(&it, &key, &value)) delete static_cast<ByteString*>(value);
}

template <typename T>
void deleteElements(PtrList& list) {
  // Leaves the deleted pointers in the list, so each caller resets the list right after.
  for (int i = 0; i < list.length(); ++i) delete static_cast<T*>(list.get(i));
}

struct PaperSize {
  const char* name;
  int32_t width;
  int32_t height;
};

// setPaperSize looks these up by exact name. "match" and "original" carry -1 for both sides, and
// that -1 is stored as is.
constexpr PaperSize kPaperSizes[] = {
    {"match", -1, -1},     {"original", -1, -1},  {"letter", 612, 792}, {"legal", 612, 1008},
    {"A4", 595, 842},      {"A3", 842, 1190},     {"A0", 2380, 3368},   {"A1", 1684, 2380},
    {"A2", 1190, 1684},    {"A5", 420, 595},      {"A6", 298, 420},     {"B5", 500, 709},
    {"ledger", 1224, 792}, {"P11x17", 792, 1224},
};

// A file name from a document (a CMap name, say) must stay inside the configured
// folder: no separators, no "." or "..", no embedded NUL.
bool isPlainFileName(const ByteString& name) {
  std::string_view text(name.text(), static_cast<size_t>(name.length()));
  // The separator set has an explicit length of 2, because the bare literal "/\0" would end at its
  // NUL and the NUL check would be lost. For example, "Adobe-Japan1" passes, while "../x" and ""
  // fail.
  return !text.empty() && text != "." && text != ".." &&
         text.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

FILE* openInFolders(const PtrList& folders, const ByteString& fileName) {
  if (!isPlainFileName(fileName)) return nullptr;
  // Folders are tried in list order, and the first file that opens is returned.
  for (int i = 0; i < folders.length(); ++i) {
    std::unique_ptr<ByteString> path(
        ByteString::duplicate(*static_cast<ByteString*>(folders.get(i))));
    appendPathComponent(path.get(), fileName.text());
    // A join that yields an empty path is skipped.
    if (path->length() == 0) continue;
    if (FILE* file = openFileUtf8(path->text(), "r")) return file;
  }
  return nullptr;
}

}  // namespace

ReaderConfig::ReaderConfig(const char* configFileName) {
  // The three locks are members, in place before this body runs.
  baseFontWidths = buildBaseFontWidths();

  // From the top down, so that a name standing at several codes keeps its lowest.
  macRomanCodes = std::make_unique<GlyphNameMap>();
  for (int code = 255; code >= 0; --code) {
    if (macRomanEncodingNames[code]) macRomanCodes->add(macRomanEncodingNames[code], code);
  }
  nameToUnicode = std::make_unique<GlyphNameMap>();

  // builtinEncodingMaps is the only table built here with false; its keys are the maps' own name
  // strings, added below.
  cidToUnicode = std::make_unique<StringHash>(true);
  unicodeToUnicode = std::make_unique<StringHash>(true);
  builtinEncodingMaps = std::make_unique<StringHash>(false);
  unicodeMap = std::make_unique<StringHash>(true);
  cMapDir = std::make_unique<StringHash>(true);
  toUnicodeDir = std::make_unique<PtrList>();
  fontFile = std::make_unique<StringHash>(true);
  fontDir = std::make_unique<PtrList>();
  fontFileCC = std::make_unique<StringHash>(true);
  systemFonts = std::make_unique<SystemFontList>();

  // The number and flag settings have their defaults from the class definition.
  psResidentFont = std::make_unique<StringHash>(true);
  psResidentFont16 = std::make_unique<PtrList>();
  psResidentFontCC = std::make_unique<PtrList>();
  textEncoding = std::make_unique<ByteString>("Latin1");
  initialZoom = std::make_unique<ByteString>("125");

  // The defaults are installed before the file is read, so "bind" and "unbind" lines act on them.
  addDefaultKeyBindings();
  printCommands = 0;
  errQuiet = 0;

  collectionToUnicodeCache = std::make_unique<ToUnicodeMapCache>(kCharMapCacheSize);
  fontToUnicodeCache = std::make_unique<ToUnicodeMapCache>(kCharMapCacheSize);
  // The encoding-map cache is given this object, so its misses can consult the configuration.
  encodingMapCache = std::make_unique<UnicodeEncodingMapCache>(*this);
  cMapCache = std::make_unique<CMapCache>();

  // The loop stops at the entry whose name is null.
  for (const GlyphUnicodeEntry* e = glyphUnicodeTable; e->name; ++e)
    nameToUnicode->add(e->name, static_cast<int32_t>(e->unicode));

  // Four maps are built from range tables and two from encode functions. builtinEncodingMap hands
  // these out after a retain, and the destructor releases them.
  UnicodeEncodingMap* builtins[] = {
      new UnicodeEncodingMap("Latin1", 0, latin1EncodingRanges, kLatin1EncodingRangeCount),
      new UnicodeEncodingMap("ASCII7", 0, ascii7EncodingRanges, kAscii7EncodingRangeCount),
      new UnicodeEncodingMap("Symbol", 0, symbolEncodingRanges, kSymbolEncodingRangeCount),
      new UnicodeEncodingMap("ZapfDingbats", 0, zapfDingbatsEncodingRanges,
                             kZapfDingbatsEncodingRangeCount),
      new UnicodeEncodingMap("UTF-8", 1, encodeUtf8),
      new UnicodeEncodingMap("UCS-2", 1, encodeUcs2),
  };
  for (UnicodeEncodingMap* map : builtins)
    builtinEncodingMaps->add(const_cast<ByteString*>(&map->encodingName()), map);

  // Last, so that the file's commands override every default.
  findAndReadConfigFile(configFileName);
}

ReaderConfig::~ReaderConfig() {
  freeBaseFontWidths(baseFontWidths);
  macRomanCodes.reset();
  nameToUnicode.reset();
  deleteStringValues(*cidToUnicode);
  cidToUnicode.reset();
  deleteStringValues(*unicodeToUnicode);
  unicodeToUnicode.reset();

  // The built-in maps give up this object's reference only: a caller that still holds
  // one keeps its map alive until it releases it.
  std::vector<UnicodeEncodingMap*> builtins;
  {
    StringHash::Iterator* it = nullptr;
    ByteString* key;
    void* value;
    builtinEncodingMaps->startIteration(&it);
    while (builtinEncodingMaps->next(&it, &key, &value))
      builtins.push_back(static_cast<UnicodeEncodingMap*>(value));
  }
  // The maps are collected first, then the table is dropped, then they are released. A release
  // that deletes a map also frees the name the table uses as its key, so the table must already be
  // gone.
  builtinEncodingMaps.reset();
  for (UnicodeEncodingMap* map : builtins) map->release();

  deleteStringValues(*unicodeMap);
  unicodeMap.reset();
  deleteElements<ByteString>(*toUnicodeDir);
  toUnicodeDir.reset();
  deleteStringValues(*fontFile);
  fontFile.reset();
  deleteElements<ByteString>(*fontDir);
  fontDir.reset();
  deleteStringValues(*fontFileCC);
  fontFileCC.reset();

  systemFonts.reset();
  psFile.reset();
  deleteStringValues(*psResidentFont);
  psResidentFont.reset();
  deleteElements<ResidentCidFontParam>(*psResidentFont16);
  psResidentFont16.reset();
  deleteElements<ResidentCidFontParam>(*psResidentFontCC);
  psResidentFontCC.reset();

  textEncoding.reset();
  initialZoom.reset();
  launchCommand.reset();
  urlCommand.reset();
  movieCommand.reset();

  // The binding list owns its entries, as removeBinding also assumes.
  deleteElements<ViewerKeyBinding>(*keyBindings);
  keyBindings.reset();

  {
    StringHash::Iterator* it = nullptr;
    ByteString* key;
    void* value;
    cMapDir->startIteration(&it);
    // Each value is a folder list owned by the table, so its strings and the list itself are
    // deleted.
    while (cMapDir->next(&it, &key, &value)) {
      auto* folders = static_cast<PtrList*>(value);
      deleteElements<ByteString>(*folders);
      delete folders;
    }
  }
  cMapDir.reset();

  // Maps that callers still hold live on after their caches go.
  collectionToUnicodeCache.reset();
  fontToUnicodeCache.reset();
  encodingMapCache.reset();
  cMapCache.reset();
  // The locks go with the object.
}

uint32_t ReaderConfig::glyphNameToUnicode(const char* name) const {
  // No lock is taken here; the lookup yields 0 for an absent name.
  return static_cast<uint32_t>(nameToUnicode->lookup(name));
}

UnicodeEncodingMap* ReaderConfig::builtinEncodingMap(const ByteString& encodingName) {
  UnicodeEncodingMap* map;
  {
    std::lock_guard<std::mutex> guard(generalLock);
    // retain runs only after generalLock has been released.
    map = static_cast<UnicodeEncodingMap*>(builtinEncodingMaps->find(encodingName));
  }
  // Built-in maps stay in the table while the object lives.
  if (map) map->retain();
  return map;
}

UnicodeEncodingMap* ReaderConfig::encodingMap(const ByteString& encodingName) {
  // Built-in names are tried first, so a file-loaded map with the same name never replaces one.
  // The generalLock taken there is released before the cache lock is taken.
  if (UnicodeEncodingMap* map = builtinEncodingMap(encodingName)) return map;
  std::lock_guard<std::mutex> guard(encodingMapCacheLock);
  // A cache miss may take generalLock while this lock is held, an order the header allows.
  return encodingMapCache->find(encodingName);
}

// textEncoding defaults to "Latin1", which is a built-in map.
UnicodeEncodingMap* ReaderConfig::textEncodingMap() { return encodingMap(*textEncoding); }

FILE* ReaderConfig::openEncodingMapFile(const ByteString& encodingName) {
  std::lock_guard<std::mutex> guard(generalLock);
  // This path comes directly from the configuration, so no folder check applies.
  auto* fileName = static_cast<ByteString*>(unicodeMap->find(encodingName));
  return fileName ? openFileUtf8(fileName->text(), "r") : nullptr;
}

FILE* ReaderConfig::openCMapFile(const ByteString& collection, const ByteString& cMapName) {
  std::lock_guard<std::mutex> guard(generalLock);
  // An unknown collection gives null; the CMap name is checked by openInFolders.
  auto* folders = static_cast<PtrList*>(cMapDir->find(collection));
  return folders ? openInFolders(*folders, cMapName) : nullptr;
}

FILE* ReaderConfig::openToUnicodeFile(const ByteString& fileName) {
  std::lock_guard<std::mutex> guard(generalLock);
  return openInFolders(*toUnicodeDir, fileName);
}

CMap* ReaderConfig::findCMap(const ByteString& collection, const ByteString& cMapName) {
  std::lock_guard<std::mutex> guard(cMapCacheLock);
  // Only the cache lock is held here, and a miss may take generalLock inside it.
  return cMapCache->find(collection, cMapName);
}

ToUnicodeMap* ReaderConfig::collectionToUnicode(const ByteString& collection) {
  std::lock_guard<std::mutex> guard(generalLock);
  // This cache is read and filled under generalLock. A failed load caches nothing, so the next
  // call tries the file again.
  if (ToUnicodeMap* map = collectionToUnicodeCache->find(collection)) return map;
  auto* fileName = static_cast<ByteString*>(cidToUnicode->find(collection));
  if (!fileName) return nullptr;
  ToUnicodeMap* map = ToUnicodeMap::loadCollectionFile(*fileName, collection);
  if (map) collectionToUnicodeCache->add(map);
  return map;
}

ToUnicodeMap* ReaderConfig::fontToUnicodeRemap(const ByteString& fontName) {
  std::lock_guard<std::mutex> guard(generalLock);
  std::string_view font(fontName.text(), static_cast<size_t>(fontName.length()));
  ByteString* fileName = nullptr;
  StringHash::Iterator* it = nullptr;
  ByteString* key;
  void* value;
  unicodeToUnicode->startIteration(&it);
  // The first key found anywhere inside the font name wins, in the hash's iteration order, so when
  // several keys occur that order decides. Example: the key "ABC" matches the font "XYZ+ABC-Bold".
  while (unicodeToUnicode->next(&it, &key, &value)) {
    if (font.find(std::string_view(key->text(), static_cast<size_t>(key->length()))) !=
        std::string_view::npos) {
      fileName = static_cast<ByteString*>(value);
      // The loop exits before next returns false, so the iteration must be ended here.
      unicodeToUnicode->endIteration(&it);
      break;
    }
  }
  if (!fileName) return nullptr;
  // The cache is keyed by file name, so fragments that name the same remap file share one map.
  if (ToUnicodeMap* map = fontToUnicodeCache->find(*fileName)) return map;
  ToUnicodeMap* map = ToUnicodeMap::loadRemapFile(*fileName);
  if (map) fontToUnicodeCache->add(map);
  return map;
}

int32_t ReaderConfig::mapsNumericGlyphNames() {
  std::lock_guard<std::mutex> guard(generalLock);
  return mapNumericCharNames;
}

int32_t ReaderConfig::mapsUnknownGlyphNames() {
  std::lock_guard<std::mutex> guard(generalLock);
  return mapUnknownCharNames;
}

int ReaderConfig::setPaperSize(const char* paperName) {
  std::lock_guard<std::mutex> guard(generalLock);
  for (const PaperSize& paper : kPaperSizes) {
    // Names compare exactly and case-sensitively: "A4" matches but "a4" does not.
    if (std::strcmp(paper.name, paperName) != 0) continue;
    psPaperSize = {paper.width, paper.height};
    psImageableArea = {0, 0, paper.width, paper.height};
    return 1;
  }
  // An unknown name leaves the size and the imageable area unchanged.
  return 0;
}

}  // namespace paxodor
