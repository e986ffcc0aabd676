/*
 * Unit tests for ByteString, PtrList and StringHash. They pin the capacity table, buffer reuse
 * after shortening, edits around embedded NULs, the signed byte order of comparisons, the list's
 * growth and shrinking, and the hash table's growth, shadowing of equal keys and bucket-by-bucket
 * iteration.
 */
#include "reader/byte_string.h"

#include <gtest/gtest.h>

#include <memory>

#include "reader/ptr_list.h"
#include "reader/string_hash.h"

namespace paxodor {
namespace {

TEST(ByteStringTest, CapacityTable) {
  // 7 fits in 8 because (7+8)/8*8 = 8, 8 needs 16 for its NUL, and past 1 MiB the buffer grows in
  // 1 MiB steps.
  const std::pair<int64_t, int64_t> cases[] = {{0, 8},
                                               {7, 8},
                                               {8, 16},
                                               {15, 16},
                                               {16, 32},
                                               {100, 128},
                                               {1048575, 1048576},
                                               {1048576, 2097152},
                                               {2097152, 3145728}};
  for (auto [length, capacity] : cases) EXPECT_EQ(ByteString::capacity(length), capacity) << length;
}

TEST(ByteStringTest, ShorteningKeepsTheBufferAndGrowingComparesCapacities) {
  // 100 bytes give a 128-byte buffer.
  ByteString s(std::string(100, 'x').c_str());
  const char* big = s.text();
  s.clear();
  EXPECT_EQ(s.text(), big);
  s.appendBytes("abc", 3);  // capacity(3) == capacity(0): buffer kept
  EXPECT_EQ(s.text(), big);
  // Only the contents are checked after this, as resize allocates a fresh, smaller buffer here.
  s.appendBytes("defghij", 7);  // capacity(10) differs from capacity(3)
  EXPECT_STREQ(s.text(), "abcdefghij");
  EXPECT_EQ(s.length(), 10);
}

TEST(ByteStringTest, HoldsNulBytesAndEdits) {
  // The explicit count keeps the embedded NUL, which strlen would stop at.
  ByteString s("a\0b", 3);
  EXPECT_EQ(s.length(), 3);
  // Traced: "a\0b" becomes "a\0bc", then "Xa\0bc", then "--" is inserted before index 2.
  s.appendChar('c').insertChar(0, 'X').insertCString(2, "--");
  EXPECT_EQ(std::string(s.text(), static_cast<size_t>(s.length())), std::string("Xa--\0bc", 7));
  // Removes "a--", leaving "X\0bc".
  s.erase(1, 3);
  EXPECT_EQ(std::string(s.text(), static_cast<size_t>(s.length())), std::string("X\0bc", 4));
  s.erase(2, 100);  // clipped at the end
  EXPECT_EQ(s.length(), 2);
  s.erase(5, 1);  // beyond the length: ignored (used to compute a negative count)
  s.erase(-1, 1);
  s.erase(0, 0);
  EXPECT_EQ(s.length(), 2);
  // Truncation by erase still leaves a NUL at the new end.
  EXPECT_EQ(s.text()[2], '\0');
  ByteString t("MiXeD 1");
  EXPECT_STREQ(t.toUpper().text(), "MIXED 1");
  EXPECT_STREQ(t.toLower().text(), "mixed 1");
}

TEST(ByteStringTest, ComparesBytesAsSigned) {
  ByteString high("\xE9"), low("A");
  // 0xE9 read as a signed char is negative, so it sorts below 'A'.
  EXPECT_LT(high.compare(low), 0);
  EXPECT_EQ(ByteString("ab").compare(ByteString("abc")), -1);
  EXPECT_EQ(ByteString("abc").compare(ByteString("abc")), 0);
  ByteString abc("abc");
  EXPECT_EQ(abc.compareCStringN("abd", 2), 0);
  EXPECT_EQ(abc.compareCStringN("abd", 3), -1);
  // The C string ends while "abc" still has bytes, hence 1 rather than a byte difference.
  EXPECT_EQ(abc.compareCString("ab"), 1);
  EXPECT_EQ(abc.compareCString("abcd"), -1);
  EXPECT_EQ(abc.compareCString("abc"), 0);
}

TEST(PtrListTest, GrowsByDoublingAndShrinksByHalving) {
  PtrList list;
  int values[9];
  for (int& v : values) list.append(&v);
  EXPECT_EQ(list.capacity(), 16);
  EXPECT_EQ(list.length(), 9);
  EXPECT_EQ(list.removeAt(0), &values[0]);  // length 8: 16 - 8 >= 8 halves
  EXPECT_EQ(list.capacity(), 8);
  EXPECT_EQ(list.get(0), &values[1]);
  PtrList other;
  other.appendAll(list);
  // Appending a list to itself copies its eight entries once, so the last of the sixteen is
  // values[8].
  other.appendAll(other);
  EXPECT_EQ(other.length(), 16);
  EXPECT_EQ(other.get(15), &values[8]);
}

TEST(StringHashTest, AddFindRemoveGrowAndIterationOrder) {
  StringHash hash(true);
  int values[8];
  const char* keys[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
  for (int i = 0; i < 7; ++i) hash.add(new ByteString(keys[i]), &values[i]);
  EXPECT_EQ(hash.bucketCount(), 7);
  // The eighth key grows the table from 7 to 15 buckets, and the loop below checks that every key
  // is still found afterwards.
  hash.add(new ByteString(keys[7]), &values[7]);
  EXPECT_EQ(hash.bucketCount(), 15);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(hash.find(ByteString(keys[i])), &values[i]);
    EXPECT_EQ(hash.findCString(keys[i]), &values[i]);
    // nameHash given the table must agree with the table's own hash for each key.
    EXPECT_EQ(nameHash(keys[i], hash), hash.hash(ByteString(keys[i])));
  }
  // A later equal key hides the earlier one until it is removed.
  int shadow;
  hash.add(new ByteString("c"), &shadow);
  EXPECT_EQ(hash.findCString("c"), &shadow);
  EXPECT_EQ(hash.remove(ByteString("c")), &shadow);
  EXPECT_EQ(hash.findCString("c"), &values[2]);
  // Removing an absent key returns null and changes nothing.
  EXPECT_EQ(hash.remove(ByteString("zz")), nullptr);

  // Bucket by bucket, most recent first within a bucket.
  std::vector<std::string> seen;
  StringHash::Iterator* it = nullptr;
  hash.startIteration(&it);
  ByteString* key;
  void* value;
  int lastBucket = -1;
  while (hash.next(&it, &key, &value)) {
    int bucket = hash.hash(*key);
    // Bucket numbers never decrease across the walk.
    EXPECT_GE(bucket, lastBucket);
    lastBucket = bucket;
    seen.push_back(key->text());
  }
  // Once next reports the end, the iterator has been released and set to null.
  EXPECT_EQ(it, nullptr);
  EXPECT_EQ(seen.size(), 8u);
}

TEST(StringHashTest, EmptyIterationAndEarlyEnd) {
  StringHash hash(false);
  StringHash::Iterator* it = nullptr;
  ByteString* key;
  void* value;
  // A null iterator simply reports the end, even without startIteration.
  EXPECT_FALSE(hash.next(&it, &key, &value));
  hash.startIteration(&it);
  EXPECT_FALSE(hash.next(&it, &key, &value));
  EXPECT_EQ(it, nullptr);
  ByteString k("x");
  hash.add(&k, nullptr);
  hash.startIteration(&it);
  // Ending early releases the iterator and nulls it as well.
  hash.endIteration(&it);
  EXPECT_EQ(it, nullptr);
  // A key with a byte above 127 hashes as unsigned.
  EXPECT_EQ(nameHash("\xff", 1000), 255);
}

}  // namespace
}  // namespace paxodor
