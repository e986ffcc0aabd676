#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "reader/byte_string.h"
#include "reader/config/base_font_widths.h"
#include "reader/config/glyph_name_map.h"
#include "reader/config/system_font_list.h"
#include "reader/config/unicode_encoding_map.h"
#include "reader/ptr_list.h"
#include "reader/string_hash.h"

namespace paxodor {

class CMap;
class CMapCache;
class ToUnicodeMap;
class ToUnicodeMapCache;

// One "psResidentFont16" or "psResidentFontCC" line.
class ResidentCidFontParam {
 public:
  // Takes the three strings.
  ResidentCidFontParam(ByteString* name, int32_t wMode, ByteString* psFontName,
                       ByteString* encodingName);
  ~ResidentCidFontParam();
  ResidentCidFontParam(const ResidentCidFontParam&) = delete;
  ResidentCidFontParam& operator=(const ResidentCidFontParam&) = delete;

  ByteString* name;  // font name, or character collection for "psResidentFontCC"
  int32_t wMode;     // 0 horizontal ("H"), 1 vertical ("V")
  ByteString* psFontName;
  ByteString* encodingName;
};

// Where the standard fonts' TrueType files and the fonts folder are looked for.
struct FontSearchPlaces {
  std::string fontsFolder;  // empty: not found
  std::vector<std::string> fallbackFolders;
};

// The reader's configuration: glyph-name maps, built-in and file-loaded Unicode
// encoding maps, the search data of the character-map files, the standard fonts'
// files, the installed fonts, every setting of the configuration file "lumorc", the
// viewer key bindings, and the caches of the maps it hands out.
//
// Locks: generalLock guards the tables that queries read and the writes of the paper
// size; each cache lock guards its cache. A cache lock is held over a miss whose file
// search takes generalLock inside it, so a cache lock may be held while generalLock is
// taken, never the reverse, and the two cache locks are never held together. A shared
// map's own count lock is always the innermost.
class ReaderConfig {
 public:
  // configFileName may be null or empty: then "lumorc" is looked for in $HOME (else
  // the current folder) and beside the program.
  explicit ReaderConfig(const char* configFileName);
  ~ReaderConfig();
  ReaderConfig(const ReaderConfig&) = delete;
  ReaderConfig& operator=(const ReaderConfig&) = delete;

  // --- queries -------------------------------------------------------------------
  // 0 when the name is absent.
  uint32_t glyphNameToUnicode(const char* name) const;
  // The results below hold one reference for the caller, or are null.
  UnicodeEncodingMap* builtinEncodingMap(const ByteString& encodingName);
  UnicodeEncodingMap* encodingMap(const ByteString& encodingName);
  UnicodeEncodingMap* textEncodingMap();
  // Open files that the caller closes, or null.
  FILE* openEncodingMapFile(const ByteString& encodingName);
  FILE* openCMapFile(const ByteString& collection, const ByteString& cMapName);
  FILE* openToUnicodeFile(const ByteString& fileName);
  CMap* findCMap(const ByteString& collection, const ByteString& cMapName);
  ToUnicodeMap* collectionToUnicode(const ByteString& collection);
  ToUnicodeMap* fontToUnicodeRemap(const ByteString& fontName);
  int32_t mapsNumericGlyphNames();
  int32_t mapsUnknownGlyphNames();
  // 1 when the name is a known paper (size and imageable area set), else 0.
  int setPaperSize(const char* paperName);

  // --- standard fonts and installed fonts ----------------------------------------
  // Records a file for each standard font that has none yet (folder: Type 1 files
  // first; may be null) and lists the installed fonts.
  void locateBaseFonts(const char* folder);
  void locateBaseFonts(const char* folder, const FontSearchPlaces& places);
  // Takes both strings.
  void registerFontFile(ByteString* fontName, ByteString* path);
  static FontSearchPlaces defaultFontSearchPlaces();

  // --- configuration file ----------------------------------------------------------
  // Reads an open file as configuration; fileName names it in messages.
  void readConfigFile(const ByteString& fileName, FILE* file);
  void parseConfigLine(const char* line, const ByteString& fileName, int lineNumber);
  // Key and context texts of "bind" and "unbind"; 1 when both are valid, else 0 after
  // a report.
  int parseKeySpec(const ByteString& keyText, const ByteString& contextText, int32_t& code,
                   int32_t& mods, int32_t& context, const char* commandName,
                   const ByteString& fileName, int lineNumber);
  static bool parseYesNoWord(const char* word, int32_t& flag);

  // Slots of each ToUnicode map cache.
  static constexpr int kCharMapCacheSize = 4;
  // Nested "include" lines deeper than this are reported and not read.
  static constexpr int kMaxIncludeDepth = 16;

  // --- members (named after the configuration commands that set them) -----------
  std::unique_ptr<BaseFontWidthSet> baseFontWidths;
  std::unique_ptr<GlyphNameMap> macRomanCodes;
  std::unique_ptr<GlyphNameMap> nameToUnicode;
  std::unique_ptr<StringHash> cidToUnicode;         // collection -> file name
  std::unique_ptr<StringHash> unicodeToUnicode;     // font-name fragment -> file name
  std::unique_ptr<StringHash> builtinEncodingMaps;  // keys belong to the maps
  std::unique_ptr<StringHash> unicodeMap;           // encoding name -> file name
  std::unique_ptr<StringHash> cMapDir;              // collection -> PtrList of folders
  std::unique_ptr<PtrList> toUnicodeDir;
  std::unique_ptr<StringHash> fontFile;  // font name -> file name
  std::unique_ptr<PtrList> fontDir;
  std::unique_ptr<StringHash> fontFileCC;  // collection -> file name
  std::unique_ptr<SystemFontList> systemFonts;
  std::unique_ptr<ByteString> psFile;
  std::array<int32_t, 2> psPaperSize{612, 792};            // width, height
  std::array<int32_t, 4> psImageableArea{0, 0, 612, 792};  // llx, lly, urx, ury
  int32_t psCrop = 1;
  int32_t psExpandSmaller = 0;
  int32_t psShrinkLarger = 1;
  int32_t psCenter = 1;
  int32_t psDuplex = 0;
  int32_t psLevel = 2;                         // 0 level1 .. 5 level3Sep
  std::unique_ptr<StringHash> psResidentFont;  // font name -> PostScript font name
  std::unique_ptr<PtrList> psResidentFont16;   // ResidentCidFontParam
  std::unique_ptr<PtrList> psResidentFontCC;   // ResidentCidFontParam
  int32_t psEmbedType1Fonts = 1;
  int32_t psEmbedTrueTypeFonts = 1;
  int32_t psEmbedCIDPostScriptFonts = 1;
  int32_t psEmbedCIDTrueTypeFonts = 1;
  int32_t psFontPassthrough = 0;
  int32_t psPreload = 0;
  int32_t psOPI = 0;
  int32_t psASCIIHex = 0;
  int32_t psUncompressPreloadedImages = 0;
  double psRasterResolution = 300.0;
  int32_t psRasterMono = 0;
  int32_t psAlwaysRasterize = 0;
  std::unique_ptr<ByteString> textEncoding;
  int32_t textEOL = 1;  // 0 unix, 1 dos, 2 mac
  int32_t textPageBreaks = 1;
  int32_t textKeepTinyChars = 0;
  std::unique_ptr<ByteString> initialZoom;
  int32_t continuousView = 0;
  int32_t enableT1lib = 1;
  int32_t enableFreeType = 1;
  int32_t disableFreeTypeHinting = 0;
  int32_t antialias = 1;
  int32_t vectorAntialias = 1;
  int32_t antialiasPrinting = 0;
  int32_t strokeAdjust = 1;
  int32_t screenType = 0;  // 0 none chosen, 1 dispersed, 2 clustered, 3 stochasticClustered
  int32_t screenSize = -1;
  int32_t screenDotRadius = -1;
  double screenGamma = 1.0;
  double screenBlackThreshold = 0.0;
  double screenWhiteThreshold = 1.0;
  double minLineWidth = 0.0;
  int32_t drawAnnotations = 1;
  int32_t overprintPreview = 0;
  std::unique_ptr<ByteString> launchCommand;
  std::unique_ptr<ByteString> urlCommand;
  std::unique_ptr<ByteString> movieCommand;
  int32_t mapNumericCharNames = 1;
  int32_t mapUnknownCharNames = 0;
  std::unique_ptr<PtrList> keyBindings;  // ViewerKeyBinding
  int32_t printCommands = 0;
  int32_t errQuiet = 0;
  std::unique_ptr<ToUnicodeMapCache> collectionToUnicodeCache;  // by collection name
  std::unique_ptr<ToUnicodeMapCache> fontToUnicodeCache;        // by remap file name
  std::unique_ptr<UnicodeEncodingMapCache> encodingMapCache;
  std::unique_ptr<CMapCache> cMapCache;

  std::mutex generalLock;
  std::mutex encodingMapCacheLock;
  std::mutex cMapCacheLock;

 private:
  void addDefaultKeyBindings();
  void readConfigFile(const ByteString& fileName, FILE* file, int depth);
  void parseConfigLine(const char* line, const ByteString& fileName, int lineNumber, int depth);
  void findAndReadConfigFile(const char* configFileName);

  void parseInclude(PtrList& tokens, const ByteString& fileName, int lineNumber, int depth);
  void parseNameToUnicode(PtrList& tokens, const ByteString& fileName, int lineNumber);
  void parseCidToUnicode(PtrList& tokens, const ByteString& fileName, int lineNumber);
  void parseUnicodeToUnicode(PtrList& tokens, const ByteString& fileName, int lineNumber);
  void parseUnicodeMap(PtrList& tokens, const ByteString& fileName, int lineNumber);
  void parseCMapDir(PtrList& tokens, const ByteString& fileName, int lineNumber);
  void parseToUnicodeDir(PtrList& tokens, const ByteString& fileName, int lineNumber);
  void parseFontFile(PtrList& tokens, const ByteString& fileName, int lineNumber);
  void parseFontDir(PtrList& tokens, const ByteString& fileName, int lineNumber);
  void parseFontFileCc(PtrList& tokens, const ByteString& fileName, int lineNumber);
  void parsePsFile(PtrList& tokens, const ByteString& fileName, int lineNumber);
  void parsePsPaperSize(PtrList& tokens, const ByteString& fileName, int lineNumber);
  void parsePsImageableArea(PtrList& tokens, const ByteString& fileName, int lineNumber);
  void parsePsLevel(PtrList& tokens, const ByteString& fileName, int lineNumber);
  void parsePsResidentFont(PtrList& tokens, const ByteString& fileName, int lineNumber);
  void parsePsResidentFont16(PtrList& tokens, const ByteString& fileName, int lineNumber);
  void parsePsResidentFontCc(PtrList& tokens, const ByteString& fileName, int lineNumber);
  void parseTextEncoding(PtrList& tokens, const ByteString& fileName, int lineNumber);
  void parseTextEol(PtrList& tokens, const ByteString& fileName, int lineNumber);
  void parseInitialZoom(PtrList& tokens, const ByteString& fileName, int lineNumber);
  void parseScreenType(PtrList& tokens, const ByteString& fileName, int lineNumber);
  void parseBind(PtrList& tokens, const ByteString& fileName, int lineNumber);
  void parseUnbind(PtrList& tokens, const ByteString& fileName, int lineNumber);

  void parseYesNo(const char* messageName, int32_t& flag, PtrList& tokens,
                  const ByteString& fileName, int lineNumber);
  void parseInteger(const char* messageName, int32_t& value, PtrList& tokens,
                    const ByteString& fileName, int lineNumber);
  void parseReal(const char* messageName, double& value, PtrList& tokens,
                 const ByteString& fileName, int lineNumber);
  void parseStringSetting(const char* messageName, std::unique_ptr<ByteString>& value,
                          PtrList& tokens, const ByteString& fileName, int lineNumber);

  friend struct ConfigCommand;
};

// The current configuration: the one the current library session holds, or null.
ReaderConfig* currentReaderConfig();

// The configuration seen as a table of slots: slot g_readerConfigIndex() holds the
// current configuration and every other slot is empty. The index is -1 while no library
// session is current, 0 once one is.
inline constexpr int kReaderConfigSlots = 64;
ReaderConfig* g_readerConfigs(int slot);
int32_t g_readerConfigIndex();

// Start-up hooks of the library; the texts are constants, so they do nothing.
void initConfigFileNames();
void initReaderConfigStrings();
void initCMapStrings();
void initToUnicodeMapStrings();

}  // namespace paxodor
