/*
 * Decides what kind of font program a byte source holds by reading only the bytes each rule needs.
 * Fixed signatures at the start identify Type 1 text or binary, TrueType and collections. OpenType
 * and bare CFF are told apart by walking the table directory or the CFF header and indexes to the
 * first Top DICT entry. Reads go through a FontStreamReader; the windowed one pulls bytes from the
 * source on demand and only moves forward, so a byte that has fallen behind its window reads as
 * missing.
 */
#include "reader/content/font_file_type.h"

#include <cstring>
#include <memory>
#include <new>

namespace paxodor {

namespace {

// Offsets and lengths read from the file above this are refused, and pos() maps any larger 64-bit
// position to -1, which the reader rejects.
constexpr int64_t kMaxOffset = 0x7FFFFFFF;
// Largest start a fill accepts: the int maximum less kWindowSize (1024), so a position plus any
// allowed count cannot overflow int.
constexpr int kMaxWindowPosition = 0x7FFFFBFF;

}  // namespace

// Makes the bytes from position to position+count-1 present, pulling from the source as needed. If
// the range would pass the window's end, the still-valid tail from position is moved to the front,
// or, when position lies beyond everything read, the gap is pulled and dropped; then bytes are
// appended until the range is covered. Example: a window at 0 holding 1022 bytes and a 4-byte read
// at 1021 keeps 1 byte, moves the start to 1021 and pulls 3 more. Fails at the source's end or for
// a position before the window.
bool WindowFontStreamReader::fill(int position, int count) {
  if (position < 0 || count < 0 || count > kWindowSize || position > kMaxWindowPosition ||
      position < windowStart_) {
    return false;
  }
  if (position + count > windowStart_ + kWindowSize) {
    if (position < windowStart_ + valid_) {
      const int keep = windowStart_ + valid_ - position;
      std::memmove(window_, at(position), keep);
      windowStart_ = position;
      valid_ = keep;
    } else {
      // Everything read so far is discarded, and the loop pulls and drops the gap so the window
      // starts exactly at position; pulled_ counts those bytes too.
      windowStart_ += valid_;
      valid_ = 0;
      while (windowStart_ < position) {
        if (source_(argument_) < 0) return false;
        ++pulled_;
        ++windowStart_;
      }
    }
  }
  while (windowStart_ + valid_ < position + count) {
    const int c = source_(argument_);
    if (c < 0) return false;
    ++pulled_;
    window_[valid_++] = static_cast<uint8_t>(c);
  }
  return true;
}

int WindowFontStreamReader::byteAt(int position) { return fill(position, 1) ? *at(position) : -1; }

bool WindowFontStreamReader::uVarBE(int position, int size, uint32_t& value) {
  if (size < 1 || size > 4 || !fill(position, size)) return false;
  const uint8_t* p = at(position);
  value = 0;
  for (int i = 0; i < size; ++i) value = (value << 8) | p[i];
  return true;
}

bool WindowFontStreamReader::u16BE(int position, uint32_t& value) {
  return uVarBE(position, 2, value);
}

bool WindowFontStreamReader::u32BE(int position, uint32_t& value) {
  return uVarBE(position, 4, value);
}

bool WindowFontStreamReader::u32LE(int position, uint32_t& value) {
  if (!fill(position, 4)) return false;
  const uint8_t* p = at(position);
  value = uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
  return true;
}

bool WindowFontStreamReader::matches(int position, std::string_view text) {
  // The size is checked before the cast, so text too long to fit in the window is refused rather
  // than passed on as a truncated int.
  if (text.size() > kWindowSize || !fill(position, static_cast<int>(text.size()))) {
    return false;
  }
  return std::memcmp(at(position), text.data(), text.size()) == 0;
}

// The reader comes from nothrow new, so a failed allocation and a null source both give kFileError
// rather than unknown.
FontFileKind FontTypeDetector::identifyStream(FontCharSource source, void* argument) {
  std::unique_ptr<FontStreamReader> reader(new (std::nothrow)
                                               WindowFontStreamReader(source, argument));
  if (!reader || !source) return kFileError;
  return identify(*reader);
}

// Rules are tried in a fixed order, and the first that matches wins. A PFB needs marker 0x80,
// segment type 1 and a segment length at least the length of the signature that follows at byte 6
// (16 or 11 characters). A bare CFF header is accepted at byte 0, or at byte 1 after one stray
// byte.
FontFileKind FontTypeDetector::identify(FontStreamReader& reader) {
  if (reader.matches(0, "%!PS-AdobeFont-1") || reader.matches(0, "%!FontType1")) {
    return kFileType1Text;
  }
  uint32_t segmentLength = 0;
  if (reader.byteAt(0) == 0x80 && reader.byteAt(1) == 1 && reader.u32LE(2, segmentLength) &&
      ((segmentLength >= 16 && reader.matches(6, "%!PS-AdobeFont-1")) ||
       (segmentLength >= 11 && reader.matches(6, "%!FontType1")))) {
    return kFileType1Binary;
  }
  uint32_t tag = 0;
  if ((reader.u32BE(0, tag) && tag == 0x00010000) || reader.matches(0, "true")) {
    return kFileTrueType;
  }
  if (reader.matches(0, "ttcf")) return kFileTrueTypeCollection;
  if (reader.matches(0, "OTTO")) return identifyOpenType(reader);
  if (reader.byteAt(0) == 1 && reader.byteAt(1) == 0) return identifyCff(reader, 0);
  if (reader.byteAt(1) == 1 && reader.byteAt(2) == 0) return identifyCff(reader, 1);
  return kFileUnknown;
}

// The table count is at byte 4 and the records start at byte 12, 16 bytes each; a CFF record holds
// its table offset 8 bytes in, and the program there decides between plain and CID-keyed OpenType.
// A missing CFF table, a directory that ends early or any other CFF result gives unknown.
FontFileKind FontTypeDetector::identifyOpenType(FontStreamReader& reader) {
  uint32_t tableCount = 0;
  if (!reader.u16BE(4, tableCount) || tableCount == 0) return kFileUnknown;
  for (uint32_t i = 0; i < tableCount; ++i) {
    const int64_t record = 12 + int64_t{16} * i;
    if (record > kMaxWindowPosition) return kFileUnknown;
    const int at = static_cast<int>(record);
    if (!reader.matches(at, "CFF ")) {
      // A record that is not CFF must still exist; a missing byte there ends the walk.
      if (reader.byteAt(at) < 0) return kFileUnknown;
      continue;
    }
    uint32_t offset = 0;
    if (!reader.u32BE(at + 8, offset) || offset >= kMaxOffset) return kFileUnknown;
    switch (identifyCff(reader, offset)) {
      case kFileCff:
        return kFileOpenTypeCff;
      case kFileCffCid:
        return kFileOpenTypeCffCid;
      default:
        return kFileUnknown;
    }
  }
  return kFileUnknown;
}

// p is the header start. The header gives its own size at byte 2 and an offset size at byte 3;
// after it the Name INDEX is skipped whole, and the first entry of the Top DICT INDEX is
// inspected.
FontFileKind FontTypeDetector::identifyCff(FontStreamReader& reader, int64_t p) {
  // Positions are kept in 64 bits; the reader refuses any that does not fit.
  auto pos = [](int64_t v) { return v > kMaxOffset ? -1 : static_cast<int>(v); };
  auto byteAt = [&](int64_t v) { return reader.byteAt(pos(v)); };
  if (byteAt(p) != 1 || byteAt(p + 1) != 0) return kFileUnknown;
  const int headerSize = byteAt(p + 2);
  const int headerOffsetSize = byteAt(p + 3);
  if (headerSize < 0 || headerOffsetSize < 1 || headerOffsetSize > 4) return kFileUnknown;

  // A non-empty INDEX is a 2-byte count, a 1-byte offset size, count+1 offsets, then data whose
  // length is the last offset less 1, since offsets count from 1. That 1 and the offset-size byte
  // cancel, giving 2 + (count+1)*offsetSize + last. Example: count 1, offset size 1, offsets 1 and
  // 5 put the next INDEX 2+2+5 = 9 bytes on.
  int64_t q = p + headerSize;
  uint32_t count = 0;
  if (!reader.u16BE(pos(q), count)) return kFileUnknown;
  if (count == 0) {
    q += 2;
  } else {
    const int offsetSize = byteAt(q + 2);
    if (offsetSize < 1 || offsetSize > 4) return kFileUnknown;
    uint32_t last = 0;
    if (!reader.uVarBE(pos(q + 3 + int64_t{count} * offsetSize), offsetSize, last) ||
        last > kMaxOffset) {
      return kFileUnknown;
    }
    q += 2 + (int64_t{count} + 1) * offsetSize + last;
  }

  if (!reader.u16BE(pos(q), count) || count < 1) return kFileUnknown;
  const int offsetSize = byteAt(q + 2);
  if (offsetSize < 1 || offsetSize > 4) return kFileUnknown;
  uint32_t first = 0;
  uint32_t second = 0;
  if (!reader.uVarBE(pos(q + 3), offsetSize, first) ||
      !reader.uVarBE(pos(q + 3 + offsetSize), offsetSize, second) || first > kMaxOffset ||
      second > kMaxOffset || first > second) {
    return kFileUnknown;
  }
  // origin is one byte before the INDEX data, so adding a 1-based offset gives the entry's
  // position; end is where the first Top DICT entry stops.
  const int64_t origin = q + 2 + (int64_t{count} + 1) * offsetSize;
  int64_t at = origin + first;
  const int64_t end = origin + second;

  // A CID-keyed font's Top DICT starts with registry, ordering, supplement and ROS.
  for (int i = 0; i < 3; ++i) {
    // Steps over up to three integer operands by their first byte: 28 takes 3 bytes, 29 takes 5,
    // 247..254 take 2 and 32..246 take 1. A real, an operator or reaching the entry's end means
    // the dictionary does not open with ROS.
    const int b = byteAt(at);
    if (b == 28) {
      at += 3;
    } else if (b == 29) {
      at += 5;
    } else if (b >= 247 && b <= 254) {
      at += 2;
    } else if (b >= 32 && b <= 246) {
      at += 1;
    } else {
      return kFileCff;
    }
    if (at >= end) return kFileCff;
  }
  // After three operands both bytes of the escape operator 12 30 must lie inside the entry.
  if (at + 1 < end && byteAt(at) == 12 && byteAt(at + 1) == 30) return kFileCffCid;
  return kFileCff;
}

}  // namespace paxodor
