// Fonts with one-byte codes (Type 1, CFF, TrueType, Type 3): per code the glyph name,
// Unicode text and advance width, settled once when the font is made.
#pragma once

#include "reader/content/pdf_font.h"
#include "reader/pdf_object.h"

namespace paxodor {

struct BaseFontMetrics;

class SimpleFont final : public PdfFont {
 public:
  // Takes over name.
  SimpleFont(CrossRefResolver* table, const char* tag, int number, int generation, ByteString* name,
             PdfFontKind kind, PdfFontRef embeddedFile, PdfDict* fontDict);
  ~SimpleFont() override;

  bool isCid() const override { return false; }
  int writingMode() const override { return 0; }
  int nextChar(const uint8_t* bytes, int available, uint32_t& code, uint32_t* unicode, int capacity,
               int& unicodeCount, double& dx, double& dy, double& originX,
               double& originY) override;

  // The Type 3 glyph procedure of the code, or a null object.
  PdfObject* glyphProcedure(int code, PdfObject* out) const;
  PdfDict* resourceDict() const { return resources_.isDict() ? resources_.dict() : nullptr; }

  const char* glyphName(int code) const { return encoding_[code & 0xFF]; }
  double width(int code) const { return widths_[code & 0xFF]; }
  const ToUnicodeMap* unicodeMap() const { return unicodeMap_; }
  bool hasEncoding() const { return hasEncoding_; }
  bool usesMacRoman() const { return usesMacRoman_; }
  // The standard font whose metrics a font of that name borrows, or null.
  static const BaseFontMetrics* standardFontFor(const ByteString& name);

 private:
  void readEncoding(CrossRefResolver* table, PdfDict* fontDict, const BaseFontMetrics* builtin);
  void buildUnicodeMap(PdfDict* fontDict);
  void readWidths(PdfDict* fontDict, const BaseFontMetrics* builtin);

  const char* encoding_[256] = {};
  bool owned_[256] = {};
  ToUnicodeMap* unicodeMap_ = nullptr;
  bool hasEncoding_ = false;
  bool usesMacRoman_ = false;
  double widths_[256] = {};
  PdfObject charProcs_;
  PdfObject resources_;
};

}  // namespace paxodor
