#pragma once

#include <cstdint>

#include "reader/byte_string.h"

namespace paxodor {

class StringHash;

// Bucket of a NUL-terminated text: h = 17 * h + byte over the unsigned bytes, modulo
// 2^32, then modulo the bucket count. Equal to StringHash::hash for the same bytes.
int nameHash(const char* text, const StringHash& table);
int nameHash(const char* text, int bucketCount);

// A table from ByteString keys to untyped values with chained buckets. Values are never
// owned; keys are owned when deleteKeys is set. The iteration order (bucket by bucket,
// within a bucket most recent first) is part of the contract.
class StringHash {
 public:
  struct Entry {
    ByteString* key;
    void* value;
    Entry* next;
  };
  struct Iterator {
    int bucket = -1;
    Entry* entry = nullptr;
  };

  explicit StringHash(bool deleteKeys);
  ~StringHash();
  StringHash(const StringHash&) = delete;
  StringHash& operator=(const StringHash&) = delete;

  int bucketCount() const { return bucketCount_; }
  int entryCount() const { return entryCount_; }

  void add(ByteString* key, void* value);
  void* find(const ByteString& key) const;
  void* findCString(const char* text) const;
  void* remove(const ByteString& key);
  int hash(const ByteString& key) const;

  void startIteration(Iterator** iterator) const;
  bool next(Iterator** iterator, ByteString** key, void** value) const;
  void endIteration(Iterator** iterator) const;

 private:
  void grow();

  bool deleteKeys_;
  int bucketCount_ = 7;
  int entryCount_ = 0;
  Entry** buckets_ = nullptr;
};

}  // namespace paxodor
