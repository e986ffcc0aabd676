#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "reader/byte_string.h"
#include "reader/cross_ref_resolver.h"
#include "reader/pdf_object.h"

namespace paxodor {

class ObjectParser;

class SourceStream;
class CrossRefTable;

// Where one object lives. kind 1: offset of its header from the "%" of the file's header;
// kind 2: offset holds the number of its object stream and generation its index there.
struct CrossRefEntry {
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
  uint32_t offset = kEmpty;
  int32_t generation = 0;
  int32_t kind = 0;  // 0 free, 1 in the file, 2 in an object stream

  bool empty() const { return offset == kEmpty; }
};

// What reading object streams may still cost one table: decoded bytes and parsed
// objects. Each stream is read once while the cache keeps it, so a real file stays far
// below; without a bound, objects that alternate between streams too large to keep
// together would have them read again for every object.
struct ObjectStreamBudget {
  int64_t bytes = 0;
  int64_t objects = 0;
};

// The objects of one object stream, parsed at once.
class ObjectStream {
 public:
  // Reads object stream `number`, taking what it decodes and parses from budget; a
  // stream the budget does not cover is not read.
  ObjectStream(CrossRefTable* table, int number, ObjectStreamBudget* budget);
  ObjectStream(const ObjectStream&) = delete;
  ObjectStream& operator=(const ObjectStream&) = delete;

  // A copy of object index when its recorded number is `number`; else kObjNull.
  PdfObject* getObject(int index, int number, PdfObject* out) const;
  int number() const { return number_; }
  int count() const { return static_cast<int>(objects_.size()); }
  bool ok() const { return ok_; }

 private:
  int number_;
  std::vector<PdfObject> objects_;
  std::vector<int32_t> numbers_;
  bool ok_ = false;
};

// The document's cross-reference data: classic tables and cross-reference streams
// followed back through /Prev (hybrid files included), or a table rebuilt by scanning
// the file. Fetches objects by number and, once the document has been unlocked,
// deciphers their strings and streams.
class CrossRefTable : public CrossRefResolver {
 public:
  static constexpr int kMaxObjectStreamCount = 1000000;
  // Fetches nest when reading an object needs another one: a stream's length, the
  // object stream an object lies in. Real files nest a few deep; a chain of object
  // streams, each with its length in the next, would otherwise nest as deep as the file
  // is long.
  static constexpr int kMaxNestedFetches = 32;
  // Fetches made while one outermost fetch is under way. Nested reads are not kept, so a
  // stream whose filters refer to streams whose filters refer on, several times at each
  // step, would read the same objects again on every path through them: a number of
  // reads that grows exponentially with the depth. Real files make a handful.
  static constexpr int kMaxFetchesWithin = 1024;

  CrossRefTable(SourceStream* source, bool rebuild);
  ~CrossRefTable() override;
  CrossRefTable(const CrossRefTable&) = delete;
  CrossRefTable& operator=(const CrossRefTable&) = delete;

  PdfObject* fetch(int number, int generation, PdfObject* out, int depth = 0) override;
  bool findStreamEnd(uint32_t start, uint32_t* end) override;
  std::unique_ptr<PdfStream> makeDecryptStream(std::unique_ptr<PdfStream> source,
                                               const uint8_t* fileKey, CipherKind cipher,
                                               int keyLength, int number, int generation) override;

  void setSecurity(int32_t permissions, bool ownerPasswordOk, const uint8_t* fileKey, int keyLength,
                   int version, CipherKind cipher, const ByteString* ownerKey,
                   const ByteString* userKey, const ByteString* fileId);
  // Copies the file key into buffer (32 bytes at least); false when there is none.
  bool copyFileKey(uint8_t* buffer, int* length) const;

  bool ok() const { return ok_; }
  int errorCode() const { return errorCode_; }
  int size() const { return static_cast<int>(entries_.size()); }
  int last() const { return last_; }
  const CrossRefEntry& entry(int number) const { return entries_[static_cast<size_t>(number)]; }
  const std::vector<CrossRefEntry>& entries() const { return entries_; }
  int rootNumber() const { return rootNumber_; }
  int rootGeneration() const { return rootGeneration_; }
  const PdfObject& trailer() const { return trailer_; }
  PdfDict* trailerDict() const { return trailer_.isDict() ? trailer_.dict() : nullptr; }
  uint32_t startXrefOffset() const { return startXref_; }
  int64_t start() const { return start_; }
  // 0 when the newest section read was a classic table, 1 for a cross-reference stream.
  // A table made by the rebuild scan reports 0: the editor then appends a classic
  // section, which every reader of a rebuilt (classic-looking) file accepts.
  int lastSectionKind() const { return lastSectionKind_; }
  // True when the newest classic trailer is not followed by "startxref": its dictionary
  // ran on to the end of the file, and bytes appended to the file would be read into it.
  bool newestTrailerOpen() const { return newestTrailerOpen_; }
  // True when the table was made by the rebuild scan, not read from the file's sections.
  bool rebuilt() const { return rebuilt_; }
  const std::vector<uint32_t>& streamEnds() const { return streamEnds_; }

  bool encrypted() const { return encrypted_; }
  int32_t permissions() const { return permissions_; }
  bool ownerPasswordOk() const { return ownerPasswordOk_; }
  const uint8_t* fileKey() const { return fileKey_; }
  int fileKeyLength() const { return fileKeyLength_; }
  int encryptionVersion() const { return encryptionVersion_; }
  CipherKind cipher() const { return cipher_; }
  const ByteString* ownerKey() const { return ownerKey_.get(); }
  const ByteString* userKey() const { return userKey_.get(); }
  const ByteString* fileId() const { return fileId_.get(); }

  // The highest object number accepted, from the file's length: no section or scan may
  // make the table larger than the file can describe.
  int maxObjectNumber() const { return maxObjects_; }
  // What reading object streams may still cost: 256 MB of decoded data and a million
  // objects, and 32 bytes and 4 objects more per byte of the file (real object streams
  // decode to a few times their size). Tests lower it.
  ObjectStreamBudget& objectStreamBudget() { return objectStreamBudget_; }

 private:
  friend class ObjectStream;

  uint32_t findStartXref();
  bool readSection(uint32_t* offset);
  bool readTableSection(class ObjectParser* parser, uint32_t* offset);
  // Reads the entries of a plain classic table at offset and gives the position after its
  // "trailer" keyword; -1 when the table is not plain (its entries may then be set partly).
  int64_t scanTableEntries(uint32_t offset);
  // The trailer dictionary of a classic section, its /XRefStm and /Prev.
  bool readTrailer(class ObjectParser* parser, uint32_t* offset);
  bool readStreamSection(const PdfObject& stream, uint32_t* offset);
  bool readStreamEntries(class BlockReader* reader, const int widths[3], int first, int count);
  bool rebuild();
  bool grow(int64_t needed, bool stepwise);
  void setEntry(int number, uint32_t offset, int32_t generation, int32_t kind);
  // Reads a section chain from offset, each offset once.
  bool readChain(uint32_t offset);

  SourceStream* source_;
  int64_t start_ = 0;
  std::vector<CrossRefEntry> entries_;
  int last_ = -1;
  int rootNumber_ = -1;
  int rootGeneration_ = -1;
  bool ok_ = true;
  int errorCode_ = 0;
  PdfObject trailer_;
  uint32_t startXref_ = 0;
  std::vector<uint32_t> streamEnds_;
  // The object streams parsed most recently, newest first: page trees interleave objects
  // of many object streams, which one cached stream would parse again and again. Bounded
  // by the number of objects they hold together.
  static constexpr int kCachedObjects = 200000;
  std::vector<std::unique_ptr<ObjectStream>> cachedObjectStreams_;
  int64_t cachedObjects_ = 0;
  // Object streams that could not be read: reading them again would fail again.
  std::set<int> failedObjectStreams_;
  // Objects read from the file, so that one referred to again and again (a resource
  // dictionary every page shares; a hostile page tree that names one huge object
  // thousands of times) is parsed once and shared. A stream is kept as its dictionary and
  // byte range, and each fetch gets a stream of its own: streams hold a reading position.
  // Emptied when full.
  struct KeptObject {
    PdfObject value;  // a stream's dictionary
    int64_t streamStart = -1;
    int64_t streamLength = 0;
  };
  static constexpr size_t kKeptObjects = 100000;
  std::unordered_map<int, KeptObject> keptObjects_;
  void keep(int number, const PdfObject& object, const ObjectParser& parser);
  PdfObject* copyKept(const KeptObject& kept, int number, int generation, const uint8_t* key,
                      int depth, PdfObject* out);
  ObjectStreamBudget objectStreamBudget_;
  bool encrypted_ = false;
  int32_t permissions_ = 0xFFFC;
  bool ownerPasswordOk_ = false;
  uint8_t fileKey_[32] = {};
  int fileKeyLength_ = 0;
  int encryptionVersion_ = 0;
  CipherKind cipher_ = kCipherRc4;
  std::unique_ptr<ByteString> ownerKey_;
  std::unique_ptr<ByteString> userKey_;
  std::unique_ptr<ByteString> fileId_;
  int lastSectionKind_ = 0;
  bool newestTrailerOpen_ = false;
  bool rebuilt_ = false;

  int64_t fileLength_ = 0;
  int maxObjects_ = 0;
  std::set<uint32_t> visitedSections_;
  // Objects whose fetch is under way: a reference back into one of them reads as null.
  // Fetches nest at most kMaxNestedFetches deep, so a list searched in order serves.
  std::vector<int> fetching_;
  int fetchesWithin_ = 0;  // nested fetches since the outermost one began
  bool isFetching(int number) const {
    return std::find(fetching_.begin(), fetching_.end(), number) != fetching_.end();
  }
  // Cross-reference streams and the Encrypt dictionary are never enciphered.
  std::set<int> plainObjects_;
};

}  // namespace paxodor
