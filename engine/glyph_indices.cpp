#include "engine/glyph_indices.h"

#include <algorithm>
#include <cstring>

namespace paxodor::engine {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A run of digits as the reader takes it: into an int, wrapping as it overflows.
char* readDigits(char* s, int32_t* value) {
  uint32_t v = 0;
  while (isDigit(*s)) v = v * 10u + static_cast<uint32_t>(*s++ - '0');
  *value = static_cast<int32_t>(v);
  return s;
}

// Writes `value` over the digits [begin, end), right-aligned behind leading zeros; it has
// no more digits than the run.
void overwriteDigits(char* begin, char* end, int64_t value) {
  for (char* p = end; p > begin;) {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// One entry's glyph index and its advance and offsets (",50,1.5,-2"), from s on.
char* readGlyph(char* s, const GlyphsReading& reading) {
  if (isDigit(*s)) {
    int32_t index;
    s = readDigits(s, &index);
  }
  for (int i = 0; i < 3 && *s == ','; ++i) {
    char* end = nullptr;
    reading.readReal(s + 1, &end);
    s = end;
  }
  if (*s == ';') ++s;
  return s;
}

// One walk as the reader makes it, repairing as it goes. What it keeps of the text around
// a removed character can read differently once joined ("1,2 5" becomes "1,25"): the
// caller walks the result again until nothing changes.
GlyphsRepair repairOnce(char* indices, const char* unicode, int64_t limit,
                        const GlyphsReading& reading) {
  GlyphsRepair result;
  const char* us = unicode;
  int64_t un = 0;  // bytes of the characters left
  if (us) {
    if (us[0] == '{' && us[1] == '}') us += 2;
    un = static_cast<int64_t>(std::strlen(us));
  }
  char empty[1] = {0};
  char* r = indices ? indices : empty;  // where the reader is
  char* w = r;                          // where the kept text goes
  while (un > 0 || *r) {
    if (*r && !std::strchr("0123456789(:),;", *r)) {
      ++r;  // the reader would stay on this character for ever
      result.changed = true;
      continue;
    }
    char* const start = r;
    int32_t codes = 1;
    int32_t glyphs = 1;
    char* codesBegin = nullptr;
    char* codesEnd = nullptr;
    if (*r == '(') {
      codesBegin = r + 1;
      r = codesEnd = readDigits(codesBegin, &codes);
    }
    if (*r == ':') r = readDigits(r + 1, &glyphs);
    if (*r == ')') ++r;
    codes = std::max(codes, 1);
    glyphs = std::max(glyphs, 1);

    const int64_t useful = std::max<int64_t>(un, 1);
    if (codes > useful && codesBegin) {
      overwriteDigits(codesBegin, codesEnd, useful);
      result.changed = true;
    }
    for (int64_t k = std::min<int64_t>(codes, useful); k > 0 && un > 0; --k) {
      int rune;
      const int taken = std::max(reading.readRune(&rune, us), 1);
      us += taken;
      un -= taken;
    }

    for (int32_t g = 0; g < glyphs; ++g) {
      char* const before = r;
      if (*r) r = readGlyph(r, reading);
      ++result.glyphs;
      if (r == before) {
        // The rest of the cluster's glyphs read nothing more.
        result.glyphs += glyphs - g - 1;
        break;
      }
    }
    if (w != start) std::memmove(w, start, static_cast<size_t>(r - start));
    w += r - start;
    if (result.glyphs > limit) break;
  }
  if (result.changed) {
    // What follows a stop at the limit stays: the element is refused anyway.
    std::memmove(w, r, std::strlen(r) + 1);
  }
  return result;
}

}  // namespace

GlyphsRepair repairGlyphIndices(char* indices, const char* unicode, int64_t limit,
                                const GlyphsReading& reading) {
  // Joined text only ever holds characters a walk keeps, so the second walk settles it;
  // should any text still change after a few, the reader gets no indices at all.
  constexpr int kMaxWalks = 4;
  bool changed = false;
  for (int walk = 0; walk < kMaxWalks; ++walk) {
    GlyphsRepair result = repairOnce(indices, unicode, limit, reading);
    changed = changed || result.changed;
    if (!result.changed || result.glyphs > limit) {
      result.changed = changed;
      return result;
    }
  }
  if (indices) indices[0] = 0;
  GlyphsRepair result = repairOnce(indices, unicode, limit, reading);
  result.changed = true;
  return result;
}

}  // namespace paxodor::engine
