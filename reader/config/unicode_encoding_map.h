#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "reader/byte_string.h"

namespace paxodor {

class ReaderConfig;

enum UnicodeEncodingMapKind : int32_t {
  kEncodingMapFile = 0,      // loaded from a map file; owns its rows and extra entries
  kEncodingMapRanges = 1,    // built in; a static range table used in place
  kEncodingMapFunction = 2,  // built in; an encoder function
};

// Values start..end map to code, code + 1, ...; the code is written big-endian in
// byteCount bytes.
struct UnicodeEncodingRange {
  uint32_t start;
  uint32_t end;
  uint32_t code;
  int32_t byteCount;
};

// A code of 5 to 16 bytes from a map file.
struct UnicodeEncodingExtra {
  uint32_t unicode;
  uint8_t code[16];
  int32_t byteCount;
};

// Writes the form of unicode at the start of buf and returns its length; 0 when the
// value has no form or the form does not fit in bufSize bytes (nothing is written).
using UnicodeEncoderFunc = int (*)(uint32_t unicode, uint8_t* buf, int bufSize);

int encodeUtf8(uint32_t unicode, uint8_t* buf, int bufSize);
int encodeUcs2(uint32_t unicode, uint8_t* buf, int bufSize);

// Unicode -> bytes of one text encoding. Shared and reference counted: the count
// starts at 1, and the last release deletes the map. A map never changes once it is
// handed out, so encode takes no lock.
class UnicodeEncodingMap {
 public:
  // File kind, empty; takes the name.
  explicit UnicodeEncodingMap(ByteString* encodingName);
  // Built-in range table, used in place and never freed.
  UnicodeEncodingMap(const char* encodingName, int unicodeOutput,
                     const UnicodeEncodingRange* ranges, int rangeCount);
  // Built-in encoder function.
  UnicodeEncodingMap(const char* encodingName, int unicodeOutput, UnicodeEncoderFunc encoder);
  UnicodeEncodingMap(const UnicodeEncodingMap&) = delete;
  UnicodeEncodingMap& operator=(const UnicodeEncodingMap&) = delete;

  // The map for the file that a "unicodeMap" command of config gave for the name, or
  // null when there is none or it does not open. The result holds one reference.
  static UnicodeEncodingMap* loadFile(const ByteString& encodingName, ReaderConfig& config);
  // Reads a map file (one row or extra entry a line); the caller closes the file.
  static UnicodeEncodingMap* parseFile(const ByteString& encodingName, FILE* file);

  void retain();
  void release();

  bool matches(const ByteString& name) const { return encodingName_->compare(name) == 0; }
  int encode(uint32_t unicode, uint8_t* buf, int bufSize) const;

  const ByteString& encodingName() const { return *encodingName_; }
  UnicodeEncodingMapKind kind() const { return kind_; }
  int unicodeOutput() const { return unicodeOutput_; }
  int rangeCount() const { return rangeCount_; }
  int extraCount() const { return static_cast<int>(extras_.size()); }
  int refCount() const;

 private:
  ~UnicodeEncodingMap() = default;

  std::unique_ptr<ByteString> encodingName_;
  UnicodeEncodingMapKind kind_;
  int unicodeOutput_ = 0;
  const UnicodeEncodingRange* ranges_ = nullptr;
  UnicodeEncoderFunc encoder_ = nullptr;
  int rangeCount_ = 0;
  std::vector<UnicodeEncodingRange> fileRanges_;  // the rows of a file map
  std::vector<UnicodeEncodingExtra> extras_;
  mutable std::mutex lock_;  // guards refCount_ only
  int refCount_ = 1;
};

// The four most recently used file maps of one configuration object, most recent
// first; each slot holds one reference. The owner's encoding-map cache lock guards it.
class UnicodeEncodingMapCache {
 public:
  explicit UnicodeEncodingMapCache(ReaderConfig& config) : config_(config) {}
  ~UnicodeEncodingMapCache();
  UnicodeEncodingMapCache(const UnicodeEncodingMapCache&) = delete;
  UnicodeEncodingMapCache& operator=(const UnicodeEncodingMapCache&) = delete;

  // The map with one reference for the caller, or null (the slots are then unchanged).
  UnicodeEncodingMap* find(const ByteString& encodingName);

  static constexpr int kSlotCount = 4;
  const UnicodeEncodingMap* slot(int i) const { return slots_[i]; }

 private:
  ReaderConfig& config_;
  std::array<UnicodeEncodingMap*, kSlotCount> slots_{};
};

// Start-up hook of the library; the map-file reader's formats are constants.
void initUnicodeEncodingMapStrings();

}  // namespace paxodor
