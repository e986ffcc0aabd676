// Font resources of a page: a font dictionary becomes an object that turns the bytes of
// a shown string into character codes, Unicode text and glyph displacements.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "reader/byte_string.h"
#include "reader/cross_ref_resolver.h"

namespace paxodor {

class PdfDict;
class PdfStream;
class ToUnicodeMap;

// Every value from kFontCidType0 up is a composite font.
enum PdfFontKind : int {
  kFontUnknown = 0,
  kFontType1 = 1,
  kFontType1C = 2,
  kFontOpenTypeCff = 3,
  kFontType3 = 4,
  kFontTrueType = 5,
  kFontOpenTypeTrueType = 6,
  kFontCidType0 = 7,
  kFontCidType0C = 8,
  kFontCidOpenTypeCff = 9,
  kFontCidType2 = 10,
  kFontCidOpenTypeTrueType = 11,
};

struct PdfFontRef {
  int number = -1;
  int generation = -1;
};

// Font-descriptor flag bits that the simple fonts use.
inline constexpr uint32_t kFontFlagFixedPitch = 1;
inline constexpr uint32_t kFontFlagSerif = 2;
inline constexpr uint32_t kFontFlagItalic = 0x40;
inline constexpr uint32_t kFontFlagBold = 0x40000;

class PdfFont {
 public:
  virtual ~PdfFont();
  PdfFont(const PdfFont&) = delete;
  PdfFont& operator=(const PdfFont&) = delete;

  // Never null; the caller tests ok().
  static std::unique_ptr<PdfFont> make(CrossRefResolver* table, const char* tag, int number,
                                       int generation, PdfDict* fontDict);
  static PdfFontKind detectKind(CrossRefResolver* table, PdfDict* fontDict,
                                PdfFontRef& embeddedFile);

  virtual bool isCid() const = 0;
  virtual int writingMode() const = 0;
  // Decodes the next character of a shown string and returns the bytes it took. dx and dy
  // are text-space displacements; originX/Y shift the glyph origin in vertical writing.
  virtual int nextChar(const uint8_t* bytes, int available, uint32_t& code, uint32_t* unicode,
                       int capacity, int& unicodeCount, double& dx, double& dy, double& originX,
                       double& originY) = 0;

  const ByteString& tag() const { return *tag_; }
  PdfFontRef id() const { return id_; }
  const ByteString* name() const { return name_.get(); }
  PdfFontKind kind() const { return kind_; }
  uint32_t flags() const { return flags_; }
  const ByteString* embeddedName() const { return embeddedName_.get(); }
  PdfFontRef embeddedFileId() const { return embeddedFile_; }
  const double* fontMatrix() const { return fontMatrix_; }
  const double* boundingBox() const { return bbox_; }
  double missingWidth() const { return missingWidth_; }
  double ascent() const { return ascent_; }
  double descent() const { return descent_; }
  bool ok() const { return ok_; }

 protected:
  PdfFont(const char* tag, int number, int generation, ByteString* name, PdfFontKind kind,
          PdfFontRef embeddedFile);

  void readFontDescriptor(CrossRefResolver* table, PdfDict* dict);
  // The font's ToUnicode CMap merged into `existing`, or a new map; null without one.
  static ToUnicodeMap* readToUnicode(PdfDict* fontDict, int codeWidth, ToUnicodeMap* existing);
  // The embedded program's bytes (memAlloc'd, freed by the caller with memFree), or null.
  uint8_t* readEmbeddedFile(CrossRefResolver* table, int& length);

  std::unique_ptr<ByteString> tag_;
  PdfFontRef id_;
  std::unique_ptr<ByteString> name_;
  PdfFontKind kind_;
  uint32_t flags_ = kFontFlagSerif;
  std::unique_ptr<ByteString> embeddedName_;
  PdfFontRef embeddedFile_;
  double fontMatrix_[6] = {1, 0, 0, 1, 0, 0};
  double bbox_[4] = {0, 0, 0, 0};
  double missingWidth_ = 0;
  double ascent_ = 0.95;
  double descent_ = -0.35;
  bool ok_ = false;
};

// The character source over a font program stream handed to the file-type detector.
int fontStreamCharSource(void* stream);

// The fonts of one "Font" resource dictionary, one slot per entry (null for an entry that
// gave no usable font).
class FontDict {
 public:
  // resourceRef is the resource dictionary's own reference, or null when it was written
  // directly.
  FontDict(CrossRefResolver* table, const PdfFontRef* resourceRef, PdfDict* fonts);
  ~FontDict();
  FontDict(const FontDict&) = delete;
  FontDict& operator=(const FontDict&) = delete;

  PdfFont* lookup(const char* tag) const;
  int size() const { return static_cast<int>(fonts_.size()); }
  PdfFont* at(int i) const { return fonts_[static_cast<size_t>(i)].get(); }

 private:
  std::vector<std::unique_ptr<PdfFont>> fonts_;
};

}  // namespace paxodor
