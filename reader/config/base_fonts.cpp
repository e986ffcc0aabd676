// Files of the 14 standard fonts and the list of installed fonts.
#include <sys/stat.h>

#include <memory>

#include "reader/config/reader_config.h"
#include "reader/file_helpers.h"
#include "reader/report_error.h"

namespace paxodor {

namespace {

struct BaseFontFileEntry {
  const char* name;
  const char* type1File;
  const char* trueTypeFile;  // null: no TrueType stand-in
};

// The Liberation fonts are metric-compatible stand-ins for the TrueType faces of the
// three text families.
constexpr BaseFontFileEntry baseFontFileTable[] = {
    {"Courier", "n022003l.pfb", "LiberationMono-Regular.ttf"},
    {"Courier-Bold", "n022004l.pfb", "LiberationMono-Bold.ttf"},
    {"Courier-BoldOblique", "n022024l.pfb", "LiberationMono-BoldItalic.ttf"},
    {"Courier-Oblique", "n022023l.pfb", "LiberationMono-Italic.ttf"},
    {"Helvetica", "n019003l.pfb", "LiberationSans-Regular.ttf"},
    {"Helvetica-Bold", "n019004l.pfb", "LiberationSans-Bold.ttf"},
    {"Helvetica-BoldOblique", "n019024l.pfb", "LiberationSans-BoldItalic.ttf"},
    {"Helvetica-Oblique", "n019023l.pfb", "LiberationSans-Italic.ttf"},
    {"Symbol", "s050000l.pfb", nullptr},
    {"Times-Bold", "n021004l.pfb", "LiberationSerif-Bold.ttf"},
    {"Times-BoldItalic", "n021024l.pfb", "LiberationSerif-BoldItalic.ttf"},
    {"Times-Italic", "n021023l.pfb", "LiberationSerif-Italic.ttf"},
    {"Times-Roman", "n021003l.pfb", "LiberationSerif-Regular.ttf"},
    {"ZapfDingbats", "d050000l.pfb", nullptr},
    {nullptr, nullptr, nullptr},
};

// The folder that holds the Liberation fonts (fonts-liberation2), and where the older
// package put the same files.
constexpr const char* kFontsFolder = "/usr/share/fonts/truetype/liberation2";
constexpr const char* fallbackFontFolders[] = {"/usr/share/fonts/truetype/liberation",
                                               "/usr/local/share/fonts", nullptr};

bool isDirectory(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// folder + "/" + name as a full path when that file opens for reading, else null.
ByteString* existingFile(const std::string& folder, const char* name) {
  auto* path = new ByteString(folder.c_str());
  appendPathComponent(path, name);
  if (path->length() > 0) {
    if (FILE* file = openFileUtf8(path->text(), "rb")) {
      std::fclose(file);
      return path;
    }
  }
  delete path;
  return nullptr;
}

}  // namespace

FontSearchPlaces ReaderConfig::defaultFontSearchPlaces() {
  FontSearchPlaces places;
  if (isDirectory(kFontsFolder)) places.fontsFolder = kFontsFolder;
  for (const char* const* folder = fallbackFontFolders; *folder; ++folder)
    places.fallbackFolders.emplace_back(*folder);
  return places;
}

void ReaderConfig::locateBaseFonts(const char* folder) {
  locateBaseFonts(folder, defaultFontSearchPlaces());
}

void ReaderConfig::locateBaseFonts(const char* folder, const FontSearchPlaces& places) {
  for (const BaseFontFileEntry* row = baseFontFileTable; row->name; ++row) {
    // A "fontFile" command has the last word; no lock, nothing else runs yet.
    if (fontFile->findCString(row->name)) continue;
    ByteString* path = nullptr;
    if (folder) path = existingFile(folder, row->type1File);
    if (!path && !places.fontsFolder.empty() && row->trueTypeFile)
      path = existingFile(places.fontsFolder, row->trueTypeFile);
    for (size_t i = 0; !path && row->trueTypeFile && i < places.fallbackFolders.size(); ++i)
      path = existingFile(places.fallbackFolders[i], row->trueTypeFile);
    if (path) {
      registerFontFile(new ByteString(row->name), path);
    } else {
      reportError(kErrConfig, -1, "No display font for '{0:s}'", row->name);
    }
  }
  if (!places.fontsFolder.empty()) systemFonts->scanRegistryFonts(places.fontsFolder.c_str());
}

void ReaderConfig::registerFontFile(ByteString* fontName, ByteString* path) {
  std::lock_guard<std::mutex> guard(generalLock);
  fontFile->add(fontName, path);
}

}  // namespace paxodor
