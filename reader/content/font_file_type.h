// Classifies an embedded font program from its first bytes; producers often label
// font files wrongly, so the bytes are trusted over the font dictionary.
#pragma once

#include <cstdint>
#include <string_view>

namespace paxodor {

enum FontFileKind : int {
  kFileType1Text = 0,
  kFileType1Binary = 1,
  kFileCff = 2,
  kFileCffCid = 3,
  kFileTrueType = 4,
  kFileTrueTypeCollection = 5,
  kFileOpenTypeCff = 6,
  kFileOpenTypeCffCid = 7,
  kFileUnknown = 8,
  kFileError = 9,
};

// Next byte 0..255 of the program, or a negative value at its end.
using FontCharSource = int (*)(void* argument);

// Random reads over a forward-only byte source.
class FontStreamReader {
 public:
  virtual ~FontStreamReader() = default;
  // 0..255, or -1 when the byte cannot be had.
  virtual int byteAt(int position) = 0;
  virtual bool u16BE(int position, uint32_t& value) = 0;
  virtual bool u32BE(int position, uint32_t& value) = 0;
  virtual bool u32LE(int position, uint32_t& value) = 0;
  // Sizes 1..4 only.
  virtual bool uVarBE(int position, int size, uint32_t& value) = 0;
  virtual bool matches(int position, std::string_view text) = 0;
};

// Keeps a 1024-byte window; bytes before a wanted position are read and dropped, and
// a position before the window can no longer be read.
class WindowFontStreamReader final : public FontStreamReader {
 public:
  static constexpr int kWindowSize = 1024;

  WindowFontStreamReader(FontCharSource source, void* argument)
      : source_(source), argument_(argument) {}

  int byteAt(int position) override;
  bool u16BE(int position, uint32_t& value) override;
  bool u32BE(int position, uint32_t& value) override;
  bool u32LE(int position, uint32_t& value) override;
  bool uVarBE(int position, int size, uint32_t& value) override;
  bool matches(int position, std::string_view text) override;

  int64_t bytesPulled() const { return pulled_; }

 private:
  bool fill(int position, int count);
  const uint8_t* at(int position) const { return window_ + (position - windowStart_); }

  FontCharSource source_;
  void* argument_;
  uint8_t window_[kWindowSize] = {};
  int windowStart_ = 0;
  int valid_ = 0;
  int64_t pulled_ = 0;
};

class FontTypeDetector {
 public:
  static FontFileKind identifyStream(FontCharSource source, void* argument);
  static FontFileKind identify(FontStreamReader& reader);

 private:
  static FontFileKind identifyOpenType(FontStreamReader& reader);
  static FontFileKind identifyCff(FontStreamReader& reader, int64_t position);
};

}  // namespace paxodor
