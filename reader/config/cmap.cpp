/*
 * Builds CMaps that turn codes of 1 to 4 bytes into CIDs and answers lookups on them. load reads a
 * file found through the current configuration or falls back to an identity map; fromStream merges
 * a stream's /UseCMap and then reads its text; both feed parseText, which writes leaves into the
 * 256-entry table tree through addCidRange. Used maps come from the CMapCache or the
 * configuration, are merged by copyTree and then released. A thread-local record of the names
 * being loaded and of the nesting depth ends usecmap cycles with null and stops chains at
 * kMaxUseDepth. CMapCache keeps recently found maps front first, one reference per slot.
 */
#include "reader/config/cmap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "reader/config/reader_config.h"
#include "reader/config/to_unicode_map.h"
#include "reader/pdf_object.h"
#include "reader/pdf_stream.h"
#include "reader/report_error.h"

namespace paxodor {

namespace {

constexpr int kTokenSize = 256;

// The names of the maps being loaded on this thread and the nesting of the maps being
// merged in, so that a "usecmap" or /UseCMap chain that comes back to a map still being
// built, or that runs too deep, ends instead of recursing without end.
struct UseChain {
  std::vector<std::string> loading;
  int depth = 0;
};

thread_local UseChain t_useChain;

// A NUL between the parts keeps ("AB", "C") and ("A", "BC") apart as keys.
std::string loadKey(const ByteString& collection, const ByteString& name) {
  std::string key(collection.text(), static_cast<size_t>(collection.length()));
  key.push_back('\0');
  key.append(name.text(), static_cast<size_t>(name.length()));
  return key;
}

class UseLevel {
 public:
  UseLevel() { ++t_useChain.depth; }
  ~UseLevel() { --t_useChain.depth; }
  UseLevel(const UseLevel&) = delete;
  UseLevel& operator=(const UseLevel&) = delete;
  static bool full() { return t_useChain.depth >= CMap::kMaxUseDepth; }
};

// The runtime's atoi, without its undefined overflow: optional sign, decimal digits,
// wrapping.
int32_t decimalValue(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text)
    value = value * 10 + static_cast<uint32_t>(*text - '0');
  // Unsigned arithmetic wraps: "-2" gives 0u - 2 = 0xFFFFFFFE, which reads back as -2; a token
  // without digits, such as "x", gives 0.
  return static_cast<int32_t>(negative ? 0u - value : value);
}

bool isHexToken(const char* token, int length) {
  return length >= 4 && length % 2 == 0 && token[0] == '<' && token[length - 1] == '>';
}

// A code token: <hh..> with 1 to 4 bytes whose digits the "%x" conversion reads.
bool readCode(const char* token, uint32_t& code, int& byteCount) {
  int length = static_cast<int>(std::strlen(token));
  if (!isHexToken(token, length)) return false;
  byteCount = (length - 2) / 2;
  if (byteCount > 4) return false;  // does not fit a 32-bit code
  unsigned int value;
  // sscanf stops at the first non-hex digit, so "<4z>" reads as 4 with byteCount 1, while "<zz>"
  // fails.
  if (std::sscanf(token + 1, "%x", &value) != 1) return false;
  code = value;
  return true;
}

bool nextToken(CMapTokenizer& tokenizer, char* buffer) {
  int length;
  return tokenizer.nextToken(buffer, kTokenSize, length) != 0;
}

}  // namespace

int readStreamChar(void* data) { return static_cast<PdfStream*>(data)->readChar(); }

CMap::CMap(ByteString* collection, ByteString* name) : collection_(collection), name_(name) {
  newTable();
}

CMap::CMap(ByteString* collection, ByteString* name, int32_t writingMode)
    : writingMode(writingMode), collection_(collection), name_(name), identity_(true) {}

void CMap::retain() { refs_.retain(); }

void CMap::release() {
  if (refs_.release()) delete this;
}

int CMap::refCount() const { return refs_.count(); }

bool CMap::matches(const ByteString& collection, const ByteString& name) const {
  // A map read from a stream has no name and so never matches.
  return name_ && collection_->compare(collection) == 0 && name_->compare(name) == 0;
}

CMap* CMap::fromObject(const ByteString& collection, PdfObject& object) {
  if (object.isName()) {
    ByteString name(object.name());
    ReaderConfig* config = currentReaderConfig();
    CMap* map = config ? config->findCMap(collection, name) : nullptr;
    if (!map) {
      reportError(kErrSyntaxError, -1, "Unknown CMap '{0:t}' for character collection '{1:t}'",
                  name, collection);
    }
    return map;
  }
  if (object.isStream()) return fromStream(collection, object.stream());
  reportError(kErrSyntaxError, -1, "Invalid Encoding in Type 0 font");
  return nullptr;
}

CMap* CMap::load(CMapCache* cache, const ByteString& collection, const ByteString& name) {
  std::string key = loadKey(collection, name);
  // A name stays on this thread's loading list while its text is parsed, so a usecmap coming back
  // to it, directly or through other maps, ends here.
  if (std::find(t_useChain.loading.begin(), t_useChain.loading.end(), key) !=
      t_useChain.loading.end()) {
    // A "usecmap" chain that leads back to this map: the repeated name is not found.
    reportError(kErrSyntaxError, -1, "Circular usecmap of '{0:t}' in CMap", name);
    return nullptr;
  }
  ReaderConfig* config = currentReaderConfig();
  if (FILE* file = config ? config->openCMapFile(collection, name) : nullptr) {
    auto* map = new CMap(ByteString::duplicate(collection), ByteString::duplicate(name));
    t_useChain.loading.push_back(std::move(key));
    map->parseText(cache, readFileChar, file);
    t_useChain.loading.pop_back();
    std::fclose(file);
    return map;
  }
  // Identity names count only when no file of that name exists.
  if (name.compareCString("Identity") == 0 || name.compareCString("Identity-H") == 0)
    return new CMap(ByteString::duplicate(collection), ByteString::duplicate(name), 0);
  if (name.compareCString("Identity-V") == 0)
    return new CMap(ByteString::duplicate(collection), ByteString::duplicate(name), 1);
  reportError(kErrSyntaxError, -1, "Couldn't find '{0:t}' CMap file for '{1:t}' collection", name,
              collection);
  return nullptr;
}

CMap* CMap::fromStream(const ByteString& collection, PdfStream* stream) {
  auto* map = new CMap(ByteString::duplicate(collection), nullptr);
  if (PdfDict* dict = stream->dictionary()) {
    PdfObject used;
    // Merged before the text is parsed, so the stream's own entries are written over the used
    // map's.
    dict->lookup("UseCMap", &used);
    if (!used.isNull()) map->useCMapObject(used);
  }
  stream->rewind();
  map->parseText(nullptr, readStreamChar, stream);
  stream->close();
  return map;
}

void CMap::parseText(CMapCache* cache, CharSourceFunc source, void* data) {
  CMapTokenizer tokenizer(source, data);
  // A two-token window: first is the token before second, so an operator found in second has its
  // operand in first; third is spare room for the entries of cid blocks.
  char buffers[3][kTokenSize];
  char* first = buffers[0];
  char* second = buffers[1];
  char* third = buffers[2];
  nextToken(tokenizer, first);
  while (nextToken(tokenizer, second)) {
    if (std::strcmp(second, "usecmap") == 0) {
      // Only a name operand counts, with its slash stripped; "x usecmap" does nothing.
      if (first[0] == '/') useCMapName(cache, first + 1);
      // Refills first so that the operator never becomes the operand of the next token.
      nextToken(tokenizer, first);
    } else if (std::strcmp(first, "/WMode") == 0) {
      // A later /WMode replaces an earlier one; "/WMode x def" sets 0.
      writingMode = decimalValue(second);
      nextToken(tokenizer, first);
    } else if (std::strcmp(second, "begincidchar") == 0) {
      parseCidChar(tokenizer, first, third);
      nextToken(tokenizer, first);
    } else if (std::strcmp(second, "begincidrange") == 0) {
      parseCidRange(tokenizer, first, second, third);
      nextToken(tokenizer, first);
    } else {
      // Swaps pointers only: the token in second becomes first, and the next read refills the old
      // first buffer.
      std::swap(first, second);
    }
  }
}

void CMap::parseCidChar(CMapTokenizer& tokenizer, char* code, char* cid) {
  for (;;) {
    if (!nextToken(tokenizer, code) || std::strcmp(code, "endcidchar") == 0) return;
    // A missing CID ends the block after a report; a bad code skips only its own pair.
    if (!nextToken(tokenizer, cid) || std::strcmp(cid, "endcidchar") == 0) {
      reportError(kErrSyntaxError, -1, "Illegal entry in cidchar block in CMap");
      return;
    }
    uint32_t value;
    int byteCount;
    if (readCode(code, value, byteCount))
      addCidRange(value, value, byteCount, decimalValue(cid));
    else
      reportError(kErrSyntaxError, -1, "Illegal entry in cidchar block in CMap");
  }
}

void CMap::parseCidRange(CMapTokenizer& tokenizer, char* start, char* end, char* cid) {
  for (;;) {
    if (!nextToken(tokenizer, start) || std::strcmp(start, "endcidrange") == 0) return;
    if (!nextToken(tokenizer, end) || std::strcmp(end, "endcidrange") == 0 ||
        !nextToken(tokenizer, cid) || std::strcmp(cid, "endcidrange") == 0) {
      reportError(kErrSyntaxError, -1, "Illegal entry in cidrange block in CMap");
      return;
    }
    uint32_t lo, hi;
    int loBytes, hiBytes;
    // Start and end must have equal text length and both read as codes; otherwise the triple is
    // skipped without a report.
    if (std::strlen(start) == std::strlen(end) && readCode(start, lo, loBytes) &&
        readCode(end, hi, hiBytes))
      addCidRange(lo, hi, loBytes, decimalValue(cid));
  }
}

// -1 once the map holds kMaxTables tables.
int32_t CMap::newTable() {
  if (tables_.size() >= kMaxTables) return -1;
  tables_.emplace_back();
  return static_cast<int32_t>(tables_.size() - 1);
}

void CMap::addCidRange(uint32_t start, uint32_t end, int byteCount, int32_t firstCid) {
  int32_t table = 0;
  // Walks the leading bytes, most significant first; a one-byte code skips the loop and writes
  // into the top table. For <81408010>, k = 3, 2, 1 takes 0x81, 0x40, 0x80.
  for (int k = byteCount - 1; k >= 1; --k) {
    unsigned b = (start >> (8 * k)) & 0xFF;
    if (!tables_[table][b].isSubtable) {
      int32_t sub = newTable();  // a CID held there is dropped
      if (sub < 0) {
        reportError(kErrSyntaxError, -1, "Too many code tables in CMap");
        return;
      }
      tables_[table][b] = {true, sub};
    }
    table = tables_[table][b].value;
  }
  // Only the last byte ranges: the leading bytes of end are not looked at.
  uint32_t lo = start & 0xFF;
  uint32_t hi = end & 0xFF;
  for (uint32_t i = lo; i <= hi; ++i) {
    Entry& entry = tables_[table][i];
    // A longer code already made this entry a subtable; the shorter code is refused and never
    // replaces it.
    if (entry.isSubtable) {
      reportError(kErrSyntaxError, -1, "Invalid CID ({0:x} - {1:x} [{2:d} bytes]) in CMap", start,
                  end, byteCount);
    } else {
      // CIDs rise with the last byte and wrap as unsigned values: <0000> <01ff> 1 gives the entry
      // 0xFF under 0x00 the CID 1 + 255 = 256.
      entry.value = static_cast<int32_t>(static_cast<uint32_t>(firstCid) + (i - lo));
    }
  }
}

void CMap::copyTree(int32_t destination, const CMap& source, int32_t sourceTable) {
  for (int i = 0; i < 256; ++i) {
    const Entry& from = source.tables_[sourceTable][i];
    // A source subtable turns a leaf here into a subtable, dropping its CID, and then merges
    // recursively.
    if (from.isSubtable) {
      if (!tables_[destination][i].isSubtable) {
        int32_t sub = newTable();
        if (sub < 0) {
          reportError(kErrSyntaxError, -1, "Too many code tables in CMap");
          continue;
        }
        tables_[destination][i] = {true, sub};
      }
      copyTree(tables_[destination][i].value, source, from.value);
    } else if (tables_[destination][i].isSubtable) {
      reportError(kErrSyntaxError, -1, "Collision in usecmap");
    } else {
      // Every source leaf overwrites, unmapped zeros included, so entries parsed before a usecmap
      // can be reset to 0.
      tables_[destination][i].value = from.value;
    }
  }
}

void CMap::useMap(CMap* used) {
  if (!used) return;
  // The identity flag is taken over from the used map; the writing mode is not.
  identity_ = used->identity_;
  // Trees merge only when both exist; a used identity map without a tree contributes just its
  // flag.
  if (used != this && used->hasTree() && hasTree()) copyTree(0, *used, 0);
  used->release();
}

void CMap::useCMapName(CMapCache* cache, const char* name) {
  ByteString usedName(name);
  // Tested before a level is entered: with kMaxUseDepth 16, calls made at depths 0 to 15 proceed
  // and a seventeenth nested one is refused.
  if (UseLevel::full()) {
    reportError(kErrSyntaxError, -1, "Too deeply nested usecmap of '{0:t}' in CMap", usedName);
    return;
  }
  UseLevel level;
  CMap* used = nullptr;
  if (cache) {
    used = cache->find(*collection_, usedName);
  } else if (ReaderConfig* config = currentReaderConfig()) {
    used = config->findCMap(*collection_, usedName);
  }
  useMap(used);
}

void CMap::useCMapObject(PdfObject& object) {
  if (UseLevel::full()) {
    reportError(kErrSyntaxError, -1, "Too deeply nested UseCMap in CMap");
    return;
  }
  UseLevel level;
  useMap(fromObject(*collection_, object));
}

uint32_t CMap::lookupCid(const uint8_t* bytes, int length, uint32_t& code, int& bytesUsed) const {
  if (length < 1) {
    code = 0;
    bytesUsed = 0;
    return 0;
  }
  if (!tables_.empty()) {
    int32_t table = 0;
    uint32_t value = 0;
    // Bytes accumulate big-endian, so code holds the bytes read so far: 81 40 80 10 gives
    // 0x81408010.
    for (int i = 0; i < length;) {
      uint8_t b = bytes[i++];
      value = (value << 8) | b;
      const Entry& entry = tables_[table][b];
      // The first leaf ends the code even when bytes remain; a CID of 0 means unmapped.
      if (!entry.isSubtable) {
        code = value;
        bytesUsed = i;
        return static_cast<uint32_t>(entry.value);
      }
      table = entry.value;
    }
  }
  // Reached with no tree, or when the bytes end inside a subtable: an identity map takes two bytes
  // as their own CID, 12 34 giving 0x1234.
  if (identity_ && length >= 2) {
    bytesUsed = 2;
    code = (static_cast<uint32_t>(bytes[0]) << 8) | bytes[1];
    return code;
  }
  bytesUsed = 1;
  code = bytes[0];
  return 0;
}

CMapCache::~CMapCache() {
  for (CMap* map : slots_)
    if (map) map->release();
}

CMap* CMapCache::find(const ByteString& collection, const ByteString& name) {
  for (int i = 0; i < kSlotCount; ++i) {
    CMap* map = slots_[i];
    if (map && map->matches(collection, name)) {
      // Moves slot i to the front and shifts the slots before it back by one: with M4 M3 M2 M1, a
      // hit on M3 gives M3 M4 M2 M1.
      std::rotate(slots_.begin(), slots_.begin() + i, slots_.begin() + i + 1);
      map->retain();
      return map;
    }
  }
  CMap* map = CMap::load(this, collection, name);
  if (!map) return nullptr;
  // A nested find for a "usecmap" may have changed the slots meanwhile.
  if (slots_[kSlotCount - 1]) slots_[kSlotCount - 1]->release();
  std::rotate(slots_.begin(), slots_.end() - 1, slots_.end());
  slots_[0] = map;
  // load's map starts with one reference, which the slot takes; this retain is the caller's,
  // giving a count of 2.
  map->retain();
  return map;
}

}  // namespace paxodor
