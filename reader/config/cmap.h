#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "reader/byte_string.h"
#include "reader/config/cmap_tokenizer.h"
#include "reader/config/map_ref_count.h"

namespace paxodor {

class CMapCache;
class PdfObject;
class PdfStream;

// The CharSourceFunc over a PdfStream: its readChar.
int readStreamChar(void* data);

// Character codes of 1 to 4 bytes -> CIDs of a character collection, with the writing
// mode. Shared and reference counted: the count starts at 1 and the last release
// deletes the map. A map never changes once it is handed out, so lookups take no lock.
//
// The code tree: 256 entries per table, indexed by one code byte; an entry is a leaf
// (a CID, 0 = unmapped) or a subtable for the next byte. Codes of different lengths
// share one tree. Tables live in one vector, the top table first.
class CMap {
 public:
  // A map with an empty tree; takes both strings (name may be null).
  CMap(ByteString* collection, ByteString* name);
  // An identity map without a tree; takes both strings.
  CMap(ByteString* collection, ByteString* name, int32_t writingMode);
  CMap(const CMap&) = delete;
  CMap& operator=(const CMap&) = delete;

  // The map of a PDF /Encoding value (a name or a stream), or null after a report.
  // The caller receives one reference; the collection stays the caller's.
  static CMap* fromObject(const ByteString& collection, PdfObject& object);
  // The map of that name, from a file of the collection's "cMapDir" folders or as an
  // identity map; null when there is neither. cache serves the "usecmap" names.
  static CMap* load(CMapCache* cache, const ByteString& collection, const ByteString& name);
  // The map of a CMap stream; never null.
  static CMap* fromStream(const ByteString& collection, PdfStream* stream);

  // Reads CMap text into this map; cache may be null ("usecmap" names then go through
  // the current configuration).
  void parseText(CMapCache* cache, CharSourceFunc source, void* data);

  void retain();
  void release();
  int refCount() const;

  // Decodes the code at the start of bytes: returns its CID (0 = unmapped) and sets
  // code and bytesUsed. A length below 1 gives CID 0, code 0 and 0 bytes used.
  uint32_t lookupCid(const uint8_t* bytes, int length, uint32_t& code, int& bytesUsed) const;
  bool matches(const ByteString& collection, const ByteString& name) const;

  const ByteString& collection() const { return *collection_; }
  const ByteString* name() const { return name_.get(); }
  bool isIdentity() const { return identity_; }
  bool hasTree() const { return !tables_.empty(); }

  int32_t writingMode = 0;  // 0 horizontal, 1 vertical, as read from /WMode

  // Tables one map may hold (2 KB each). Real CMaps need a few thousand at most; a
  // hostile one naming scattered four-byte codes would need one per three-byte prefix,
  // millions from a few megabytes of text.
  static constexpr size_t kMaxTables = 65536;
  // Longest chain of "usecmap" names and /UseCMap streams followed from one map.
  static constexpr int kMaxUseDepth = 16;

 private:
  struct Entry {
    bool isSubtable = false;
    int32_t value = 0;  // CID of a leaf, table index of a subtable
  };
  using Table = std::array<Entry, 256>;

  ~CMap() = default;

  int32_t newTable();
  void addCidRange(uint32_t start, uint32_t end, int byteCount, int32_t firstCid);
  void copyTree(int32_t destination, const CMap& source, int32_t sourceTable);
  void useCMapName(CMapCache* cache, const char* name);
  void useCMapObject(PdfObject& object);
  void useMap(CMap* used);
  void parseCidChar(CMapTokenizer& tokenizer, char* code, char* cid);
  void parseCidRange(CMapTokenizer& tokenizer, char* start, char* end, char* cid);

  std::unique_ptr<ByteString> collection_;
  std::unique_ptr<ByteString> name_;
  bool identity_ = false;
  std::vector<Table> tables_;  // empty for an identity map made without a file
  MapRefCount refs_;
};

// The four most recently used maps loaded by name, most recent first; each slot holds
// one reference. The owner's CMap cache lock guards it.
class CMapCache {
 public:
  CMapCache() = default;
  ~CMapCache();
  CMapCache(const CMapCache&) = delete;
  CMapCache& operator=(const CMapCache&) = delete;

  // The map with one reference for the caller, or null (the slots are then unchanged).
  CMap* find(const ByteString& collection, const ByteString& name);

  static constexpr int kSlotCount = 4;
  const CMap* slot(int i) const { return slots_[i]; }

 private:
  std::array<CMap*, kSlotCount> slots_{};
};

}  // namespace paxodor
