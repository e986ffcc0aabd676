#pragma once

#include <cstdint>

namespace paxodor {

// A counted byte string that may hold NUL bytes; its buffer always holds the bytes
// followed by a NUL. The buffer grows geometrically up to 1 MiB and in 1 MiB steps
// beyond, and shortening never moves it (callers elsewhere keep text pointers across
// erase and clear).
class ByteString {
 public:
  ByteString();
  explicit ByteString(const char* text);
  ByteString(const char* bytes, int n);
  ByteString(const ByteString& other);
  ByteString& operator=(const ByteString&) = delete;
  ~ByteString();

  static ByteString* duplicate(const ByteString& other) { return new ByteString(other); }

  int length() const { return length_; }
  const char* text() const { return text_; }
  char* text() { return text_; }
  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(text_); }
  char at(int i) const { return text_[i]; }

  ByteString& clear();
  ByteString& appendChar(char c);
  ByteString& appendString(const ByteString& other);
  ByteString& appendCString(const char* text);
  ByteString& appendBytes(const char* bytes, int n);
  ByteString& insertChar(int position, char c);
  ByteString& insertCString(int position, const char* text);
  ByteString& erase(int position, int n);
  ByteString& toUpper();
  ByteString& toLower();

  // Bytes compare as signed 8-bit values (0x80..0xFF sort below 0x00..0x7F); callers
  // that sort keys rely on this order.
  int compare(const ByteString& other) const;
  int compareCString(const char* text) const;
  int compareCStringN(const char* text, int n) const;

  // Buffer size for a length (exposed for tests).
  static int64_t capacity(int64_t length);

 private:
  void resize(int64_t newLength);
  ByteString& insertBytesAt(int position, const char* bytes, int n);

  int length_ = 0;
  char* text_ = nullptr;
};

}  // namespace paxodor
