// Parses a Compact Font Format program held in memory: the name and built-in encoding
// that the simple fonts ask for, and the Top DICT, private dictionaries, FDSelect and
// charset that font conversion would need.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "reader/content/font_file_parser.h"

namespace paxodor {

class ByteString;

// The Expert encoding of the Type 1 and CFF formats; shared, never freed.
extern const char* const* const fontFileExpertEncoding;

struct CffIndex {
  int position = 0;
  int count = 0;
  int offsetSize = 0;
  // The byte before the first data byte: the offsets count from 1.
  int origin = 0;
  int end = 0;
};

struct CffTopDict {
  int firstOperator = -1;
  int version = 0;
  int notice = 0;
  int copyright = 0;
  int fullName = 0;
  int familyName = 0;
  int weight = 0;
  int isFixedPitch = 0;
  double italicAngle = 0;
  double underlinePosition = -100;
  double underlineThickness = 50;
  int paintType = 0;
  int charstringType = 2;
  double fontMatrix[6] = {0.001, 0, 0, 0.001, 0, 0};
  bool hasFontMatrix = false;
  int uniqueId = 0;
  double fontBBox[4] = {0, 0, 0, 0};
  double strokeWidth = 0;
  int charsetOffset = 0;
  int encodingOffset = 0;
  int charStringsOffset = 0;
  int privateSize = 0;
  int privateOffset = 0;
  int registry = 0;
  int ordering = 0;
  int supplement = 0;
  int fdArrayOffset = 0;
  int fdSelectOffset = 0;
};

struct CffPrivateDict {
  double fontMatrix[6] = {0.001, 0, 0, 0.001, 0, 0};
  bool hasFontMatrix = false;
  int blueValues[14] = {};
  int blueValueCount = 0;
  int otherBlues[10] = {};
  int otherBlueCount = 0;
  int familyBlues[14] = {};
  int familyBlueCount = 0;
  int familyOtherBlues[10] = {};
  int familyOtherBlueCount = 0;
  double blueScale = 0.039625;
  int blueShift = 7;
  int blueFuzz = 1;
  double stdHW = 0;
  bool hasStdHW = false;
  double stdVW = 0;
  bool hasStdVW = false;
  double stemSnapH[12] = {};
  int stemSnapHCount = 0;
  double stemSnapV[12] = {};
  int stemSnapVCount = 0;
  bool forceBold = false;
  bool hasForceBold = false;
  double forceBoldThreshold = 0;
  int languageGroup = 0;
  double expansionFactor = 0.06;
  int initialRandomSeed = 0;
  int subrsOffset = 0;
  double defaultWidthX = 0;
  bool defaultWidthXIsReal = false;
  double nominalWidthX = 0;
  bool nominalWidthXIsReal = false;
};

class CffFontParser : public FontFileParser {
 public:
  // Null when the program fails a structural check. The bytes are not owned.
  static std::unique_ptr<CffFontParser> make(const uint8_t* bytes, int length);
  ~CffFontParser() override;

  const char* name() const;
  // Null for fonts keyed by CID and synthetic fonts.
  const char* const* encoding() const { return encoding_; }

  const CffTopDict& topDict() const { return topDict_; }
  const std::vector<CffPrivateDict>& privateDicts() const { return privateDicts_; }
  const std::vector<uint8_t>& fdSelect() const { return fdSelect_; }
  int glyphCount() const { return glyphCount_; }
  int globalSubrBias() const { return globalSubrBias_; }
  // The string id (or CID) of a glyph; 0 outside the charset.
  int charsetId(int glyph) const;
  bool isCidKeyed() const;

  // Text of a string id (at most 255 bytes); "" and ok cleared when there is none.
  void stringFor(int id, char (&text)[256], bool& ok) const;

 private:
  struct Operand {
    bool isNumber;
    bool isReal;
    double value;
  };
  static constexpr int kMaxOperands = 49;

  CffFontParser(const uint8_t* bytes, int length);
  bool parse();
  void readIndex(int position, CffIndex& index);
  void indexEntry(const CffIndex& index, int i, int& position, int& length, bool& ok) const;
  // Reads one operand onto the stack, or an operator into op (-1 for an operand).
  int readOperand(int position, bool charstring, int& op);
  void readTopDict();
  void storeTopDictValue(int op);
  void readFontDict(int offset, int length, CffPrivateDict& privateDict);
  void readPrivateDict(int offset, int size, CffPrivateDict& privateDict);
  void storePrivateValue(int op, int offset, CffPrivateDict& privateDict);
  void readFdSelect();
  void buildEncoding();
  bool readCharset();
  void setEncodingName(int code, const char* name);
  void pushOperand(bool isReal, double value);
  double operandAt(int i) const { return i < depth_ ? stack_[i].value : 0; }
  int intOperand(int i) const;

  ByteString* name_ = nullptr;
  const char* const* encoding_ = nullptr;
  char** ownedEncoding_ = nullptr;
  CffIndex nameIndex_;
  CffIndex topDictIndex_;
  CffIndex stringIndex_;
  CffIndex globalSubrIndex_;
  CffIndex charStringsIndex_;
  CffTopDict topDict_;
  int globalSubrBias_ = 0;
  int fdCount_ = 0;
  std::vector<CffPrivateDict> privateDicts_;
  std::vector<uint8_t> fdSelect_;
  const uint16_t* charset_ = nullptr;
  int charsetLength_ = 0;
  std::vector<uint16_t> ownedCharset_;
  int glyphCount_ = 0;
  bool ok_ = false;
  Operand stack_[kMaxOperands] = {};
  int depth_ = 0;
};

}  // namespace paxodor
