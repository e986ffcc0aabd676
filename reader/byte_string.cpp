/*
 * Implements ByteString's storage and edits. Construction and every growing edit go through
 * resize, which allocates by capacity bucket and copies the bytes plus the trailing NUL, so text_
 * always holds a NUL at index length_. The edit methods call resize while length_ still holds the
 * old length, because resize uses it to decide how much to copy, and they set length_ only
 * afterwards. Comparisons read bytes as signed chars.
 */
#include "reader/byte_string.h"

#include <cctype>
#include <cstring>
#include <limits>

#include "reader/gmem.h"

namespace paxodor {

// Doubles d from 8 until it reaches the length or 1 MiB, then takes the smallest multiple of d
// above the length, which leaves room for the NUL: length 8 gives d 8 and (8+8)/8*8 = 16, while
// 2097152 stops at d = 1048576 and gives 3145728.
int64_t ByteString::capacity(int64_t length) {
  int64_t d = 8;
  while (d < length && d < 1048576) d <<= 1;
  return (length + d) / d * d;
}

void ByteString::resize(int64_t newLength) {
  // length_ is an int, so a negative length or a buffer larger than INT_MAX throws before anything
  // is allocated or changed.
  if (newLength < 0 || capacity(newLength) > std::numeric_limits<int>::max()) throw GMemException();
  // Only the first call, from a constructor, finds no buffer; it writes just the NUL, and the
  // constructor fills in the bytes and length_.
  if (!text_) {
    text_ = new char[capacity(newLength)];
    text_[0] = '\0';
    return;
  }
  // This compares buckets of the old and new lengths, not the size actually allocated; after clear
  // on a 128-byte buffer, growing to 10 bytes swaps it for a fresh 16-byte one.
  if (capacity(newLength) == capacity(length_)) return;
  char* fresh = new char[capacity(newLength)];
  // In this file resize is only called to grow, so the old bytes and their NUL are copied whole;
  // the else branch truncates and terminates instead.
  if (newLength >= length_) {
    std::memcpy(fresh, text_, static_cast<size_t>(length_) + 1);
  } else {
    std::memcpy(fresh, text_, static_cast<size_t>(newLength));
    fresh[newLength] = '\0';
  }
  delete[] text_;
  text_ = fresh;
}

ByteString::ByteString() { resize(0); }

// text must be non-null and NUL-terminated; bytes after its first NUL are not taken.
ByteString::ByteString(const char* text) : ByteString(text, static_cast<int>(std::strlen(text))) {}

ByteString::ByteString(const char* bytes, int n) {
  resize(n);
  if (n > 0) std::memcpy(text_, bytes, static_cast<size_t>(n));
  text_[n] = '\0';
  length_ = n;
}

// Copies by the stored length, so embedded NULs survive the copy.
ByteString::ByteString(const ByteString& other) : ByteString(other.text_, other.length_) {}

ByteString::~ByteString() { delete[] text_; }

// The buffer is kept, so pointers from text() stay valid but now see an empty string.
ByteString& ByteString::clear() {
  length_ = 0;
  text_[0] = '\0';
  return *this;
}

ByteString& ByteString::appendChar(char c) { return appendBytes(&c, 1); }

ByteString& ByteString::appendString(const ByteString& other) {
  return appendBytes(other.text_, other.length_);
}

ByteString& ByteString::appendCString(const char* text) {
  return appendBytes(text, static_cast<int>(std::strlen(text)));
}

ByteString& ByteString::appendBytes(const char* bytes, int n) {
  if (n <= 0) return *this;
  // The sum is formed in 64 bits so that a result past INT_MAX reaches resize's check instead of
  // wrapping.
  int64_t newLength = static_cast<int64_t>(length_) + n;
  resize(newLength);
  std::memcpy(text_ + length_, bytes, static_cast<size_t>(n));
  length_ = static_cast<int>(newLength);
  text_[length_] = '\0';
  return *this;
}

ByteString& ByteString::insertChar(int position, char c) { return insertBytesAt(position, &c, 1); }

ByteString& ByteString::insertCString(int position, const char* text) {
  return insertBytesAt(position, text, static_cast<int>(std::strlen(text)));
}

ByteString& ByteString::insertBytesAt(int position, const char* bytes, int n) {
  if (position < 0 || position > length_ || n <= 0) return *this;
  int64_t newLength = static_cast<int64_t>(length_) + n;
  resize(newLength);
  // Shifts the tail together with its NUL: inserting "XY" at 1 in "abc" moves "bc\0" to index 3,
  // then writes "aXYbc".
  std::memmove(text_ + position + n, text_ + position, static_cast<size_t>(length_ - position) + 1);
  std::memcpy(text_ + position, bytes, static_cast<size_t>(n));
  length_ = static_cast<int>(newLength);
  return *this;
}

ByteString& ByteString::erase(int position, int n) {
  // A position beyond the length is ignored instead of computing a negative count.
  if (position < 0 || n <= 0 || position >= length_) return *this;
  // A count running past the end is clipped: erase(2, 100) on 4 bytes removes 2 and moves only the
  // NUL.
  if (n > length_ - position) n = length_ - position;
  std::memmove(text_ + position, text_ + position + n,
               static_cast<size_t>(length_ - position - n) + 1);
  length_ -= n;
  return *this;
}

ByteString& ByteString::toUpper() {
  for (int i = 0; i < length_; ++i) {
    unsigned char c = static_cast<unsigned char>(text_[i]);
    // The cast keeps bytes above 127 from reaching islower as negative values, which it does not
    // accept.
    if (std::islower(c)) text_[i] = static_cast<char>(std::toupper(c));
  }
  return *this;
}

ByteString& ByteString::toLower() {
  for (int i = 0; i < length_; ++i) {
    unsigned char c = static_cast<unsigned char>(text_[i]);
    if (std::isupper(c)) text_[i] = static_cast<char>(std::tolower(c));
  }
  return *this;
}

// Returns the difference of the first unequal signed bytes, else the length difference, so 0xE9
// (-23) sorts before 'A' and "ab" against "abc" gives -1.
int ByteString::compare(const ByteString& other) const {
  int n = length_ < other.length_ ? length_ : other.length_;
  for (int i = 0; i < n; ++i) {
    int a = static_cast<signed char>(text_[i]);
    int b = static_cast<signed char>(other.text_[i]);
    if (a != b) return a - b;
  }
  return length_ - other.length_;
}

int ByteString::compareCString(const char* text) const {
  return compareCStringN(text, std::numeric_limits<int>::max());
}

// Stops at this string's end, at text's NUL or after n bytes; reaching n means equal, so "abc" and
// "abd" match for n = 2, while a longer side gives 1 or -1.
int ByteString::compareCStringN(const char* text, int n) const {
  int i = 0;
  for (; i < length_ && text[i] != '\0' && i < n; ++i) {
    int a = static_cast<signed char>(text_[i]);
    int b = static_cast<signed char>(text[i]);
    if (a != b) return a - b;
  }
  if (i == n) return 0;
  if (i < length_) return 1;
  if (text[i] != '\0') return -1;
  return 0;
}

}  // namespace paxodor
