// Reads what the simple fonts need from a Type 1 program (text or segmented binary
// form): the font name, the built-in encoding and the font matrix.
#pragma once

#include <memory>

#include "reader/content/font_file_parser.h"

namespace paxodor {

// The Standard encoding of the Type 1 and CFF formats; shared, never freed.
extern const char* const* const fontFileStandardEncoding;

class Type1FontParser : public FontFileParser {
 public:
  // Never null; the bytes are not owned and must outlive the parser.
  static std::unique_ptr<Type1FontParser> make(const uint8_t* bytes, int length);
  ~Type1FontParser() override;

  // Both parse on first use; null when the program does not give them.
  const char* name();
  const char* const* encoding();
  const double* fontMatrix();

 private:
  Type1FontParser(const uint8_t* bytes, int length);
  void unwrapSegments();
  void parse();
  int nextLine(int position) const;
  bool lineStartsWith(int position, const char* keyword) const;
  // Up to 255 bytes from the position, stopping at the end of the data.
  int copyText(int position, char (&out)[256], bool stopAtLineEnd) const;
  void readName(int line);
  int readEncoding(int line);
  void readEncodingLine(const char* text);
  void setCode(int code, const char* name, int nameLength);
  void readFontMatrix(int line);

  char* name_ = nullptr;
  const char* const* encoding_ = nullptr;
  char** ownedEncoding_ = nullptr;
  double fontMatrix_[6] = {0.001, 0, 0, 0.001, 0, 0};
  bool parsed_ = false;
};

}  // namespace paxodor
