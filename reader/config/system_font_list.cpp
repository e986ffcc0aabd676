#include "reader/config/system_font_list.h"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

namespace paxodor {

SystemFontEntry::SystemFontEntry(ByteString* name, int32_t bold, int32_t italic, ByteString* path,
                                 SystemFontKind kind, int32_t fontIndex)
    : name(name), bold(bold), italic(italic), path(path), kind(kind), fontIndex(fontIndex) {}

SystemFontEntry::~SystemFontEntry() {
  delete name;
  delete path;
}

SystemFontList::SystemFontList() : fonts_(new PtrList()) {}

SystemFontList::~SystemFontList() {
  for (int i = 0; i < fonts_->length(); ++i) delete static_cast<SystemFontEntry*>(fonts_->get(i));
  delete fonts_;
}

namespace {

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  text.remove_prefix(text.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// Cuts suffix off name[0, n) when the name is longer than it and ends with it.
bool cutSuffix(const char* name, size_t& n, std::string_view suffix) {
  if (n <= suffix.size() ||
      std::memcmp(name + n - suffix.size(), suffix.data(), suffix.size()) != 0)
    return false;
  n -= suffix.size();
  return true;
}

}  // namespace

SystemFontEntry* SystemFontList::makeFontEntry(const char* name, int fontIndex, const char* path) {
  size_t n = std::strlen(name);
  cutSuffix(name, n, " (TrueType)");
  int32_t italic = cutSuffix(name, n, " Italic") ? 1 : 0;
  int32_t bold = cutSuffix(name, n, " Bold") ? 1 : 0;
  cutSuffix(name, n, " Regular");
  auto* normalised = new ByteString();
  for (size_t i = 0; i < n; ++i) {
    if (name[i] != ' ' && name[i] != ',' && name[i] != '-') normalised->appendChar(name[i]);
  }
  SystemFontKind kind = endsWithNoCase(path, ".ttc") ? kSystemFontCollection : kSystemFontTrueType;
  return new SystemFontEntry(normalised, bold, italic, new ByteString(path), kind, fontIndex);
}

void SystemFontList::addFontValues(const char* fontsFolder,
                                   const std::vector<InstalledFontValue>& values) {
  for (const InstalledFontValue& value : values) {
    std::string_view data(value.data.c_str());  // the text ends at its first NUL
    if (value.name.empty() || data.empty()) continue;
    if (!endsWithNoCase(data, ".ttf") && !endsWithNoCase(data, ".ttc")) continue;
    std::string path(data);
    if (path[0] != '/') path = std::string(fontsFolder) + "/" + path;
    std::string_view rest(value.name.c_str());
    for (int k = 0;; ++k) {
      size_t cut = rest.find(" & ");
      std::string part(rest.substr(0, cut));
      fonts_->append(makeFontEntry(part.c_str(), k, path.c_str()));
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 3);
      if (rest.empty()) break;
    }
  }
}

namespace {

struct FcFontSetDeleter {
  void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
struct FcPatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct FcConfigDeleter {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
struct FcObjectSetDeleter {
  void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};

std::string stringOf(FcPattern* pattern, const char* object) {
  FcChar8* text = nullptr;
  if (FcPatternGetString(pattern, object, 0, &text) != FcResultMatch || !text) return {};
  return reinterpret_cast<const char*>(text);
}

// The face's full name, else its family and its style other than "Regular".
std::string faceName(FcPattern* pattern) {
  std::string name = stringOf(pattern, FC_FULLNAME);
  if (!name.empty()) return name;
  name = stringOf(pattern, FC_FAMILY);
  std::string style = stringOf(pattern, FC_STYLE);
  if (!style.empty() && style != "Regular") name += (name.empty() ? "" : " ") + style;
  return name;
}

// One value per file of the configuration's fonts, as the system's list has it.
std::vector<InstalledFontValue> readInstalledFontValues(FcConfig* config) {
  std::unique_ptr<FcPattern, FcPatternDeleter> pattern(FcPatternCreate());
  std::unique_ptr<FcObjectSet, FcObjectSetDeleter> objects(
      FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FULLNAME, FC_FAMILY, FC_STYLE, nullptr));
  std::unique_ptr<FcFontSet, FcFontSetDeleter> fonts(
      pattern && objects ? FcFontList(config, pattern.get(), objects.get()) : nullptr);
  if (!fonts) return {};
  // Faces in index order.
  std::map<std::string, std::map<int, std::string>> files;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcPattern* font = fonts->fonts[i];
    std::string file = stringOf(font, FC_FILE);
    int index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    // Named instances of a variable font share the file of its face.
    if (file.empty() || index < 0 || (index >> 16) != 0) continue;
    files[file].emplace(index, faceName(font));
  }
  std::vector<InstalledFontValue> values;
  for (const auto& [file, faces] : files) {
    InstalledFontValue value{{}, file};
    for (const auto& [index, name] : faces) {
      if (!value.name.empty()) value.name += " & ";
      value.name += name;
    }
    values.push_back(std::move(value));
  }
  return values;
}

}  // namespace

std::vector<InstalledFontValue> listInstalledFontValues() {
  // Loading a configuration reads fontconfig's files and every font cache, which costs
  // more than the rest of a stamper's setup, and a batch makes a stamper per output. So
  // the list is kept, and read again only when fontconfig finds that its files or a
  // font folder changed since. The configuration is our own rather than the
  // process-wide one, which may be in use elsewhere.
  static std::mutex mutex;
  static std::unique_ptr<FcConfig, FcConfigDeleter> config;
  static std::vector<InstalledFontValue> values;
  std::lock_guard<std::mutex> lock(mutex);
  if (!config || !FcConfigUptoDate(config.get())) {
    config.reset(FcInitLoadConfigAndFonts());
    values = config ? readInstalledFontValues(config.get()) : std::vector<InstalledFontValue>{};
  }
  return values;
}

void SystemFontList::scanRegistryFonts(const char* fontsFolder) {
  addFontValues(fontsFolder, listInstalledFontValues());
}

}  // namespace paxodor
