/*
 * Encodes Unicode values as the bytes of a text encoding, using one of three sources: an encoder
 * function, a range table searched by start value, or rows and extra entries read from a map file.
 * encode tries the function first, then the last range whose start is at or below the value, then
 * a linear scan of the extras. parseFile fills both vectors and only then points ranges_ at the
 * row storage. The cache keeps four file maps, most recent first; a hit moves to the front, and a
 * new load pushes out and releases the last slot.
 */
#include "reader/config/unicode_encoding_map.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "reader/config/reader_config.h"
#include "reader/config/text_fields.h"
#include "reader/file_helpers.h"

namespace paxodor {

int encodeUtf8(uint32_t u, uint8_t* buf, int bufSize) {
  // Byte count by value, e.g. 0x20AC needs 3 bytes and gives E2 82 AC; anything above 0x10FFFF has
  // no form and returns 0.
  int n = u <= 0x7F ? 1 : u <= 0x7FF ? 2 : u <= 0xFFFF ? 3 : u <= 0x10FFFF ? 4 : 0;
  if (n == 0 || bufSize < n) return 0;
  switch (n) {
    case 1:
      buf[0] = static_cast<uint8_t>(u);
      break;
    case 2:
      buf[0] = static_cast<uint8_t>(0xC0 + (u >> 6));
      buf[1] = static_cast<uint8_t>(0x80 + (u & 0x3F));
      break;
    case 3:
      buf[0] = static_cast<uint8_t>(0xE0 + (u >> 12));
      buf[1] = static_cast<uint8_t>(0x80 + ((u >> 6) & 0x3F));
      buf[2] = static_cast<uint8_t>(0x80 + (u & 0x3F));
      break;
    default:
      buf[0] = static_cast<uint8_t>(0xF0 + (u >> 18));
      buf[1] = static_cast<uint8_t>(0x80 + ((u >> 12) & 0x3F));
      buf[2] = static_cast<uint8_t>(0x80 + ((u >> 6) & 0x3F));
      buf[3] = static_cast<uint8_t>(0x80 + (u & 0x3F));
      break;
  }
  return n;
}

int encodeUcs2(uint32_t u, uint8_t* buf, int bufSize) {
  // Big-endian two bytes, so only values up to 0xFFFF fit.
  if (u > 0xFFFF || bufSize < 2) return 0;
  buf[0] = static_cast<uint8_t>(u >> 8);
  buf[1] = static_cast<uint8_t>(u);
  return 2;
}

UnicodeEncodingMap::UnicodeEncodingMap(ByteString* encodingName)
    : encodingName_(encodingName), kind_(kEncodingMapFile) {}

UnicodeEncodingMap::UnicodeEncodingMap(const char* encodingName, int unicodeOutput,
                                       const UnicodeEncodingRange* ranges, int rangeCount)
    : encodingName_(new ByteString(encodingName)),
      kind_(kEncodingMapRanges),
      unicodeOutput_(unicodeOutput),
      ranges_(ranges),
      rangeCount_(rangeCount) {}

UnicodeEncodingMap::UnicodeEncodingMap(const char* encodingName, int unicodeOutput,
                                       UnicodeEncoderFunc encoder)
    : encodingName_(new ByteString(encodingName)),
      kind_(kEncodingMapFunction),
      unicodeOutput_(unicodeOutput),
      encoder_(encoder) {}

void UnicodeEncodingMap::retain() {
  std::lock_guard<std::mutex> guard(lock_);
  ++refCount_;
}

void UnicodeEncodingMap::release() {
  bool last;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // The count is decided under the lock, but deletion happens after the guard is gone, so the
    // mutex is not destroyed while it is held.
    last = --refCount_ == 0;
  }
  if (last) delete this;
}

int UnicodeEncodingMap::refCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return refCount_;
}

int UnicodeEncodingMap::encode(uint32_t unicode, uint8_t* buf, int bufSize) const {
  if (kind_ == kEncodingMapFunction) return encoder_(unicode, buf, bufSize);
  // Values below the first start cannot be in any range and go straight to the extras.
  if (rangeCount_ > 0 && unicode >= ranges_[0].start) {
    int lo = 0, hi = rangeCount_;
    // Keeps ranges_[lo].start <= unicode with hi exclusive, so the search needs rows ordered by
    // start; with starts 0x20, 0x80, 0xA0, the value 0x90 ends at lo = 1.
    while (hi - lo > 1) {
      int mid = (lo + hi) / 2;
      if (unicode < ranges_[mid].start)
        hi = mid;
      else
        lo = mid;
    }
    const UnicodeEncodingRange& r = ranges_[lo];
    if (unicode <= r.end) {
      if (r.byteCount > bufSize) return 0;
      // Offset within the range, e.g. start 0x41, code 0x8260 and unicode 0x43 give 0x8262,
      // written as 82 62 when byteCount is 2.
      uint32_t v = r.code + (unicode - r.start);
      for (int i = r.byteCount - 1; i >= 0; --i) {
        buf[i] = static_cast<uint8_t>(v);
        v >>= 8;
      }
      return r.byteCount;
    }
  }
  for (const UnicodeEncodingExtra& e : extras_) {
    if (e.unicode != unicode) continue;
    if (e.byteCount > bufSize) return 0;
    std::memcpy(buf, e.code, static_cast<size_t>(e.byteCount));
    return e.byteCount;
  }
  return 0;
}

namespace {

// One byte from at most two leading hexadecimal digits.
bool parseHexByte(std::string_view pair, uint8_t& value) {
  int hi = hexDigitValue(pair[0]);
  if (hi < 0) return false;
  // With a single remaining character, the byte is that one digit's value.
  int lo = pair.size() > 1 ? hexDigitValue(pair[1]) : -1;
  value = static_cast<uint8_t>(lo < 0 ? hi : hi * 16 + lo);
  return true;
}

}  // namespace

UnicodeEncodingMap* UnicodeEncodingMap::parseFile(const ByteString& encodingName, FILE* file) {
  auto* map = new UnicodeEncodingMap(ByteString::duplicate(encodingName));
  map->fileRanges_.reserve(8);
  char buffer[256];
  while (readTextLine(buffer, sizeof buffer, file)) {
    std::string_view tokens[3];
    int count = splitFields(buffer, tokens, 3);
    if (count < 2) continue;
    std::string_view first = tokens[0];
    // A two-field line maps a single value, so its first token serves as both start and end.
    std::string_view last = count == 2 ? tokens[0] : tokens[1];
    std::string_view codeText = count == 2 ? tokens[1] : tokens[2];
    // Half the code digits, rounded down; up to 4 bytes makes a range row, and longer codes are
    // kept only from two-field lines.
    int n = static_cast<int>(codeText.size() / 2);
    // Tokens that are no hexadecimal numbers (comments, say) make the line count for
    // nothing.
    if (n <= 4) {
      UnicodeEncodingRange row{};
      if (!parseLeadingHex(first, row.start) || !parseLeadingHex(last, row.end) ||
          !parseLeadingHex(codeText, row.code))
        continue;
      row.byteCount = n;
      map->fileRanges_.push_back(row);
    } else if (count == 2) {
      UnicodeEncodingExtra extra{};
      if (!parseLeadingHex(first, extra.unicode)) continue;
      // Code text longer than 32 digits is cut to 16 bytes.
      extra.byteCount = std::min(n, 16);
      bool ok = true;
      for (int i = 0; i < extra.byteCount && ok; ++i)
        ok = parseHexByte(codeText.substr(static_cast<size_t>(2 * i), 2), extra.code[i]);
      if (!ok) continue;
      map->extras_.push_back(extra);
    }
  }
  // Set only after the last push_back, since growing the vector can move its storage.
  map->ranges_ = map->fileRanges_.data();
  map->rangeCount_ = static_cast<int>(map->fileRanges_.size());
  return map;
}

UnicodeEncodingMap* UnicodeEncodingMap::loadFile(const ByteString& encodingName,
                                                 ReaderConfig& config) {
  FILE* file = config.openEncodingMapFile(encodingName);
  if (!file) return nullptr;
  UnicodeEncodingMap* map = parseFile(encodingName, file);
  std::fclose(file);
  return map;
}

UnicodeEncodingMapCache::~UnicodeEncodingMapCache() {
  for (UnicodeEncodingMap* map : slots_)
    if (map) map->release();
}

UnicodeEncodingMap* UnicodeEncodingMapCache::find(const ByteString& encodingName) {
  for (int i = 0; i < kSlotCount; ++i) {
    UnicodeEncodingMap* map = slots_[i];
    if (!map || !map->matches(encodingName)) continue;
    // Shifts the slots ahead of the hit one place back, e.g. a hit in slot 2 turns A B C D into C
    // A B D.
    std::move_backward(slots_.begin(), slots_.begin() + i, slots_.begin() + i + 1);
    slots_[0] = map;
    map->retain();
    return map;
  }
  UnicodeEncodingMap* map = UnicodeEncodingMap::loadFile(encodingName, config_);
  // A failed load leaves the slots untouched.
  if (!map) return nullptr;
  // Releases the least recent map before it is shifted out.
  if (slots_[kSlotCount - 1]) slots_[kSlotCount - 1]->release();
  std::move_backward(slots_.begin(), slots_.end() - 1, slots_.end());
  slots_[0] = map;
  // The load's own reference now belongs to the slot; this one goes to the caller.
  map->retain();
  return map;
}

void initUnicodeEncodingMapStrings() {}

}  // namespace paxodor
