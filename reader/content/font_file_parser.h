// Base of the in-memory font-file parsers: the program's bytes and bounds-checked
// readers over them.
#pragma once

#include <cstdint>

namespace paxodor {

class FontFileParser {
 public:
  // With ownsBuffer the bytes must come from memAlloc; the parser frees them.
  FontFileParser(const uint8_t* bytes, int length, bool ownsBuffer);
  virtual ~FontFileParser();
  FontFileParser(const FontFileParser&) = delete;
  FontFileParser& operator=(const FontFileParser&) = delete;

  // Each reader gives 0 and clears ok when the value does not lie wholly inside the
  // data; it never sets ok, so a caller can test it once after a series of reads.
  int byteAt(int position, bool& ok) const;
  uint32_t u16BE(int position, bool& ok) const;
  uint32_t u32LE(int position, bool& ok) const;
  // A size of 0 or less reads nothing and gives 0 without clearing ok.
  uint32_t uVarBE(int position, int size, bool& ok) const;
  bool checkRegion(int position, int size) const;

  const uint8_t* data() const { return data_; }
  int length() const { return length_; }

 protected:
  // Makes a block of our own the data, freeing the one owned before.
  void adoptBuffer(uint8_t* block, int length);
  // Moves the start of the data forward (a stray byte before the program).
  void skipBytes(int count);

 private:
  uint8_t* buffer_;
  const uint8_t* data_;
  int length_;
  bool ownsBuffer_;
};

}  // namespace paxodor
