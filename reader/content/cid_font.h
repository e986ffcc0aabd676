// Composite (Type 0) fonts: codes of one to four bytes go through the font's CMap to
// CIDs, which select the metrics of the descendant font.
#pragma once

#include <vector>

#include "reader/content/pdf_font.h"

namespace paxodor {

class CMap;

// Every CID from first through last inclusive shares width; a range such as 0 to 2147483647 stays
// a single entry, as the tests check.
struct CidWidthRange {
  uint32_t first;
  uint32_t last;
  double width;
};

// Vertical advance and origin for the CIDs first through last inclusive; nextChar reports W2
// values in thousandths, so -900 gives dy -0.9.
struct CidVerticalRange {
  uint32_t first;
  uint32_t last;
  double height;
  double originX;
  double originY;
};

class CidFont final : public PdfFont {
 public:
  // Takes over name.
  CidFont(CrossRefResolver* table, const char* tag, int number, int generation, ByteString* name,
          PdfFontKind kind, PdfFontRef embeddedFile, PdfDict* fontDict);
  ~CidFont() override;

  bool isCid() const override { return true; }
  int writingMode() const override;
  // Returns the number of bytes the code used: two under Identity-H and one for a one-byte
  // codespace. It sets code to the CID, so with an embedded CMap mapping <41> to 100, the byte A
  // yields code 100.
  int nextChar(const uint8_t* bytes, int available, uint32_t& code, uint32_t* unicode, int capacity,
               int& unicodeCount, double& dx, double& dy, double& originX,
               double& originY) override;

  const ByteString* collection() const { return collection_.get(); }
  const CMap* cmap() const { return cmap_; }
  const ToUnicodeMap* unicodeMap() const { return unicodeMap_; }
  // False when an Identity collection without ToUnicode turns the CID straight into Unicode; true
  // when the ToUnicode map is looked up by character code.
  bool unicodeKeyedByCode() const { return keyedByCode_; }
  double defaultWidth() const { return defaultWidth_; }
  double defaultHeight() const { return defaultHeight_; }
  double defaultOriginY() const { return defaultOriginY_; }
  const std::vector<CidWidthRange>& widths() const { return widths_; }
  const std::vector<CidVerticalRange>& verticalMetrics() const { return vertical_; }
  // Empty for /Identity or an invalid entry. From a stream it holds consecutive big-endian byte
  // pairs, so 00 05 01 00 07 gives {5, 0x100}.
  const std::vector<uint32_t>& cidToGid() const { return cidToGid_; }

 private:
  bool build(CrossRefResolver* table, PdfDict* fontDict);
  void readUnicodeMap(PdfDict* fontDict);
  void readCidToGid(PdfDict* descendant);
  void readWidths(PdfDict* descendant);
  void readVerticalMetrics(PdfDict* descendant);

  std::unique_ptr<ByteString> collection_;
  CMap* cmap_ = nullptr;
  ToUnicodeMap* unicodeMap_ = nullptr;
  bool keyedByCode_ = true;
  double defaultWidth_ = 1.0;
  double defaultHeight_ = -1.0;
  // With no DW2, vertical text uses dy -1.0 and this origin y, as the tests check.
  double defaultOriginY_ = 0.88;
  std::vector<CidWidthRange> widths_;
  std::vector<CidVerticalRange> vertical_;
  std::vector<uint32_t> cidToGid_;
};

}  // namespace paxodor
