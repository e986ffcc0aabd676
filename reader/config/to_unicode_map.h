#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "reader/byte_string.h"
#include "reader/config/cmap_tokenizer.h"
#include "reader/config/map_ref_count.h"

namespace paxodor {

// The CharSourceFunc over an open FILE: its fgetc.
int readFileChar(void* data);
// The CharSourceFunc over NUL-terminated text; data points to a cursor (const char*)
// that moves on with each byte and stops at the NUL.
int readTextChar(void* data);

// Reads length hexadecimal digits into value (wrapping past eight digits); false at the
// first character that is not a digit. A length of 0 gives true and 0.
bool parseHexText(const char* text, int length, uint32_t& value);

// A code that stands for two to eight Unicode values.
struct MultiCharEntry {
  uint32_t code;
  uint32_t values[8];
  int32_t count;
};

// Character code -> Unicode value or short sequence of values. A map without a table
// is the identity map. Shared and reference counted: the count starts at 1 and the
// last release deletes the map. Lookups take no lock; a map is filled before it is
// shared (mergeCMapText and setMapping apart, which the caller must not run beside
// lookups).
class ToUnicodeMap {
 public:
  ~ToUnicodeMap() = default;  // the sole holder of a map may delete it directly
  ToUnicodeMap(const ToUnicodeMap&) = delete;
  ToUnicodeMap& operator=(const ToUnicodeMap&) = delete;

  // Each result holds one reference for the caller.
  static ToUnicodeMap* makeIdentity();
  // A "cidToUnicode" file: one hexadecimal value per line, line k for CID k - 1. Tagged
  // with the collection; null when the file does not open.
  static ToUnicodeMap* loadCollectionFile(const ByteString& fileName, const ByteString& collection);
  // A "unicodeToUnicode" file: a code and up to eight values per line. Tagged with the
  // file name; null when the file does not open.
  static ToUnicodeMap* loadRemapFile(const ByteString& fileName);
  // 256 values copied from table.
  static ToUnicodeMap* fromSimpleTable(const uint32_t* table);
  // ToUnicode CMap text for codes of codeWidth bits (8 or 16; any other width lets
  // every code through).
  static ToUnicodeMap* fromCMapText(const ByteString& text, int codeWidth);

  void mergeCMapText(const ByteString& text, int codeWidth);
  // Gives the code (below tableLength) the first count values; nothing on the identity
  // map.
  void setMapping(uint32_t code, const uint32_t* values, int count);
  // Writes at most capacity (>= 1) values of the code to out and returns their number;
  // 0 when the code has no mapping.
  int lookup(uint32_t code, uint32_t* out, int capacity) const;

  void retain();
  void release();
  int refCount() const;
  bool matches(const ByteString& key) const { return tag_ && tag_->compare(key) == 0; }

  bool isIdentity() const { return length_ == 0; }
  uint32_t tableLength() const { return length_; }
  // The next code after code that may have a mapping, tableLength when there is none: a
  // walk over every code steps with it past the codes a sparse map cannot hold.
  uint32_t nextCode(uint32_t code) const;
  int multiCount() const { return static_cast<int>(entries_.size()); }
  const ByteString* tag() const { return tag_.get(); }

  // Codes above this are dropped when CMap text enters them.
  static constexpr uint32_t kMaxCode = 0xFFFFFF;
  // CMap text that enters single codes grows the table of values up to this length; codes
  // above it are kept one by one. One bfchar line with a code of 0xFFFFFF would otherwise
  // make a table of 64 MB, and a page with many fonts a table of that size for each.
  static constexpr uint32_t kDenseCodes = 0x10000;
  // Remap-file codes from here on are bad lines (their table could not be allocated).
  static constexpr uint32_t kMaxRemapCode = 0x10000000;
  // Longest chain of "usecmap" files followed from one text.
  static constexpr int kMaxUseDepth = 16;

 private:
  // The identity map.
  ToUnicodeMap() = default;
  // 256 zeros; takes the tag (may be null).
  explicit ToUnicodeMap(ByteString* tag);
  // Takes the tag, the table (none: the identity map) and the entries.
  ToUnicodeMap(ByteString* tag, std::vector<uint32_t> table, std::vector<MultiCharEntry> entries);

  // A destination parsed once: up to 4 digits give one value, more give up to 8 values of
  // 4 digits each or of a surrogate pair.
  struct Destination {
    bool valid = false;
    bool multi = false;
    int count = 0;
    uint32_t values[8] = {};
  };
  static Destination parseDestination(const char* digits, int length);

  void parseCMapText(CharSourceFunc source, void* data, int codeWidth);
  void useCMapFile(const char* name, int codeWidth);
  void parseBfChar(CMapTokenizer& tokenizer, char* code, char* destination, uint32_t maxCode);
  void parseBfRange(CMapTokenizer& tokenizer, char* first, char* last, char* destination,
                    uint32_t maxCode);
  void addMapping(uint32_t code, const char* digits, int length, int32_t offset);
  void enter(uint32_t code, const Destination& destination, int32_t offset);
  // The codes first..last, each with the destination plus its distance from first.
  void enterRange(uint32_t first, uint32_t last, const Destination& destination);
  // Raises tableLength to hold the code, as the CMap rules grow it; false past kMaxCode.
  bool growFor(uint32_t code);
  // Gives the codes up to last (below tableLength) their place in the table of values,
  // which grows to at least kDenseCodes values at a time.
  void makeValuesReach(uint32_t last);
  uint32_t valueAt(uint32_t code) const;
  uint32_t& valueSlot(uint32_t code);
  int32_t firstEntryIndex(uint32_t code) const;
  const MultiCharEntry* firstEntry(uint32_t code) const;
  void appendEntry(const MultiCharEntry& entry);

  // A code at or above the values' length and below tableLength.
  struct SparseSlot {
    uint32_t value = 0;
    int32_t firstEntry = -1;
  };

  std::unique_ptr<ByteString> tag_;
  uint32_t length_ = 0;          // tableLength; 0: the identity map
  std::vector<uint32_t> table_;  // the values of the codes below its size (at most length_)
  std::map<uint32_t, SparseSlot> sparse_;  // the codes entered above that
  std::vector<MultiCharEntry> entries_;
  std::vector<int32_t> firstEntryOf_;  // code below table_'s size -> its first entry, or -1
  MapRefCount refs_;
};

// The most recently used maps of one kind, most recent first, found by their tag; each
// slot holds one reference. The owner's general lock guards it.
class ToUnicodeMapCache {
 public:
  explicit ToUnicodeMapCache(int size) : slots_(static_cast<size_t>(size < 1 ? 1 : size)) {}
  ~ToUnicodeMapCache();
  ToUnicodeMapCache(const ToUnicodeMapCache&) = delete;
  ToUnicodeMapCache& operator=(const ToUnicodeMapCache&) = delete;

  // The map with one reference for the caller, or null (the slots are then unchanged).
  ToUnicodeMap* find(const ByteString& tag);
  // Puts a map that find missed in front; the cache takes a reference of its own.
  void add(ToUnicodeMap* map);

  int size() const { return static_cast<int>(slots_.size()); }
  const ToUnicodeMap* slot(int i) const { return slots_[static_cast<size_t>(i)]; }

 private:
  std::vector<ToUnicodeMap*> slots_;
};

}  // namespace paxodor
