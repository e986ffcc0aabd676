/*
 * Checks the allocation helpers' edge cases (zero counts, negative and overflowing sizes, realloc
 * keeping contents, strdup copying) and that a scoped error hook sees reports only while it lives.
 */
#include "reader/gmem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "reader/report_error.h"

namespace paxodor {
namespace {

TEST(GMem, ZeroCountsGiveNullBeforeSizeIsChecked) {
  EXPECT_EQ(memAlloc(0), nullptr);
  EXPECT_EQ(memAllocArray(0, 16), nullptr);
  EXPECT_EQ(memAllocArray(0, 0), nullptr);
  void* block = memAlloc(8);
  EXPECT_EQ(memReallocArray(block, 0, 4), nullptr);  // freed; LSan checks it
}

TEST(GMem, BadSizesThrow) {
  constexpr int kMax = std::numeric_limits<int>::max();
  EXPECT_THROW(memAlloc(-1), GMemException);
  EXPECT_THROW(memRealloc(nullptr, -1), GMemException);
  EXPECT_THROW(memAllocArray(1, 0), GMemException);
  EXPECT_THROW(memAllocArray(-1, 4), GMemException);
  // kMax / 4 is 536870911, and checkArray rejects a count equal to that quotient even though the
  // product would still fit.
  EXPECT_THROW(memAllocArray(kMax / 4, 4), GMemException);  // count equal to the quotient
  EXPECT_THROW(memReallocArray(nullptr, kMax / 4, 4), GMemException);
  // GMemException is a bad_alloc, so generic handlers catch it.
  EXPECT_THROW(memAlloc(-5), std::bad_alloc);
}

TEST(GMem, ReallocKeepsContentsAndStrdupCopies) {
  char* p = static_cast<char*>(memRealloc(nullptr, 4));
  std::memcpy(p, "abc", 4);
  p = static_cast<char*>(memRealloc(p, 64));
  EXPECT_STREQ(p, "abc");
  char* q = memStrdup(p);
  EXPECT_NE(p, q);
  EXPECT_STREQ(q, "abc");
  memFree(p);
  memFree(q);
  // memFree hands null to free, which does nothing.
  memFree(nullptr);
}

TEST(ReportError, HookSeesReportsAndIsRestored) {
  int seen = 0;
  {
    ScopedErrorHook hook([&](const ErrorReport& r) {
      ++seen;
      EXPECT_EQ(r.category, kErrSyntaxError);
      EXPECT_EQ(r.position, 42);
    });
    reportError(kErrSyntaxError, 42, "Unexpected {0:s}", "x");
  }
  // This report comes after the hook's scope has closed, so seen stays at 1.
  reportError(kErrSyntaxError, 42, "not seen");
  EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace paxodor
