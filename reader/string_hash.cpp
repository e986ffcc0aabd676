/*
 * Chained hash table from ByteString keys to untyped values, plus the matching hash for
 * NUL-terminated text. It starts with 7 buckets and grows to 2n + 1 once the entry count reaches
 * the bucket count. add puts each entry at the head of its chain without looking for duplicates,
 * while find, findCString and remove walk the chain. Iteration keeps its place in a heap-allocated
 * Iterator.
 */
#include "reader/string_hash.h"

#include "reader/gmem.h"

namespace paxodor {

namespace {
// Uses the same 17 * h + byte rule as nameHash, so findCString finds entries added under
// ByteString keys. For example, "ab" gives 17 * 97 + 98 = 1747, and 1747 % 7 puts it in bucket 4.
uint32_t hashBytes(const uint8_t* p, int64_t n) {
  uint32_t h = 0;
  for (int64_t i = 0; i < n; ++i) h = 17u * h + p[i];
  return h;
}

}  // namespace

int nameHash(const char* text, int bucketCount) {
  uint32_t h = 0;
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) h = 17u * h + *p;
  return static_cast<int>(h % static_cast<uint32_t>(bucketCount));
}

int nameHash(const char* text, const StringHash& table) {
  return nameHash(text, table.bucketCount());
}

static StringHash::Entry** allocateBuckets(int count) {
  auto** b = static_cast<StringHash::Entry**>(memAllocArray(count, sizeof(StringHash::Entry*)));
  for (int i = 0; i < count; ++i) b[i] = nullptr;
  return b;
}

StringHash::StringHash(bool deleteKeys) : deleteKeys_(deleteKeys) {
  buckets_ = allocateBuckets(bucketCount_);
}

StringHash::~StringHash() {
  for (int i = 0; i < bucketCount_; ++i) {
    for (Entry* e = buckets_[i]; e;) {
      Entry* next = e->next;
      if (deleteKeys_) delete e->key;
      delete e;
      e = next;
    }
  }
  memFree(buckets_);
}

int StringHash::hash(const ByteString& key) const {
  return static_cast<int>(hashBytes(key.bytes(), key.length()) %
                          static_cast<uint32_t>(bucketCount_));
}

void StringHash::grow() {
  // Refuses once 2n + 1 would pass the largest int.
  if (bucketCount_ > (0x7FFFFFFF - 1) / 2) throw GMemException();
  int newCount = 2 * bucketCount_ + 1;
  Entry** fresh = allocateBuckets(newCount);
  int oldCount = bucketCount_;
  // Set before rehashing, because hash() reduces modulo bucketCount_.
  bucketCount_ = newCount;
  for (int i = 0; i < oldCount; ++i) {
    for (Entry* e = buckets_[i]; e;) {
      Entry* next = e->next;
      int h = hash(*e->key);
      // Chains are rebuilt head-first, so entries landing in the same new bucket can come out in
      // reversed order.
      e->next = fresh[h];
      fresh[h] = e;
      e = next;
    }
  }
  memFree(buckets_);
  buckets_ = fresh;
}

void StringHash::add(ByteString* key, void* value) {
  // Growing before hashing keeps the entry count at or below the bucket count: the eighth add on 7
  // buckets grows the table to 15.
  if (entryCount_ >= bucketCount_) grow();
  int h = hash(*key);
  // A duplicate key is prepended, so find returns the newest value and remove takes the newest
  // entry first.
  buckets_[h] = new Entry{key, value, buckets_[h]};
  ++entryCount_;
}

void* StringHash::find(const ByteString& key) const {
  for (Entry* e = buckets_[hash(key)]; e; e = e->next)
    if (e->key->compare(key) == 0) return e->value;
  return nullptr;
}

void* StringHash::findCString(const char* text) const {
  for (Entry* e = buckets_[nameHash(text, bucketCount_)]; e; e = e->next)
    if (e->key->compareCString(text) == 0) return e->value;
  return nullptr;
}

void* StringHash::remove(const ByteString& key) {
  // Walking the links lets a head entry and an inner entry be unlinked the same way.
  for (Entry** link = &buckets_[hash(key)]; *link; link = &(*link)->next) {
    Entry* e = *link;
    if (e->key->compare(key) != 0) continue;
    *link = e->next;
    void* value = e->value;
    if (deleteKeys_) delete e->key;
    delete e;
    --entryCount_;
    return value;
  }
  return nullptr;
}

void StringHash::startIteration(Iterator** iterator) const { *iterator = new Iterator(); }

bool StringHash::next(Iterator** iterator, ByteString** key, void** value) const {
  Iterator* it = *iterator;
  if (!it) return false;
  // At the end next frees the iterator and nulls it; endIteration is for stopping earlier.
  if (it->entry) it->entry = it->entry->next;
  while (!it->entry) {
    if (++it->bucket == bucketCount_) {
      delete it;
      *iterator = nullptr;
      return false;
    }
    it->entry = buckets_[it->bucket];
  }
  *key = it->entry->key;
  *value = it->entry->value;
  return true;
}

void StringHash::endIteration(Iterator** iterator) const {
  delete *iterator;
  *iterator = nullptr;
}

}  // namespace paxodor
