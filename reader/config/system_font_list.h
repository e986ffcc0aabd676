#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reader/byte_string.h"
#include "reader/ptr_list.h"

namespace paxodor {

enum SystemFontKind : int32_t {
  kSystemFontTrueType = 2,
  kSystemFontCollection = 3,  // the path ends in ".ttc", any case
};

// One installed font: its normalised name, the style cut from the listed name, its
// file and its position among the names that one listed file gives.
class SystemFontEntry {
 public:
  // Takes name and path.
  SystemFontEntry(ByteString* name, int32_t bold, int32_t italic, ByteString* path,
                  SystemFontKind kind, int32_t fontIndex);
  ~SystemFontEntry();
  SystemFontEntry(const SystemFontEntry&) = delete;
  SystemFontEntry& operator=(const SystemFontEntry&) = delete;

  ByteString* name;
  int32_t bold;
  int32_t italic;
  ByteString* path;
  SystemFontKind kind;
  int32_t fontIndex;
};

// What the system lists for one font file: a name that joins the names of the faces
// with " & ", and the file (absolute, or relative to the fonts folder).
struct InstalledFontValue {
  std::string name;
  std::string data;
};

// The installed TrueType fonts (.ttf and .ttc files only).
class SystemFontList {
 public:
  SystemFontList();
  ~SystemFontList();
  SystemFontList(const SystemFontList&) = delete;
  SystemFontList& operator=(const SystemFontList&) = delete;

  int length() const { return fonts_->length(); }
  const SystemFontEntry* get(int i) const { return static_cast<SystemFontEntry*>(fonts_->get(i)); }

  // Appends the installed fonts that fontconfig lists.
  void scanRegistryFonts(const char* fontsFolder);
  // Appends the entries of listed values, in order, with the rules for names, files
  // and kinds.
  void addFontValues(const char* fontsFolder, const std::vector<InstalledFontValue>& values);

  // A new entry for one name of a listed value; the caller owns it.
  static SystemFontEntry* makeFontEntry(const char* name, int fontIndex, const char* path);

 private:
  PtrList* fonts_;
};

// Every font file that fontconfig lists, one value per file: the full names of its
// faces in face order, joined with " & ". The list is kept between calls until
// fontconfig finds its files or a font folder changed.
std::vector<InstalledFontValue> listInstalledFontValues();

}  // namespace paxodor
