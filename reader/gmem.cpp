/*
 * Wraps malloc, realloc and free behind signed int sizes and throws GMemException on a negative
 * size, an overflowing count times size, or a failed allocation. A zero size or count gives null,
 * and the realloc forms free the old block in that case.
 */
#include "reader/gmem.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace paxodor {

namespace {
constexpr int kMaxSize = std::numeric_limits<int>::max();

void checkArray(int count, int size) {
  // A count equal to or above the quotient is refused, so count*size stays below INT_MAX; with
  // size 4, count 536870911 throws even though 536870911*4 = 2147483644 would fit.
  if (size <= 0 || count < 0 || count >= kMaxSize / size) throw GMemException();
}
}  // namespace

void* memAlloc(int n) {
  if (n < 0) throw GMemException();
  if (n == 0) return nullptr;
  void* p = std::malloc(static_cast<size_t>(n));
  if (!p) throw GMemException();
  return p;
}

void* memRealloc(void* block, int n) {
  if (n < 0) throw GMemException();
  if (n == 0) {
    std::free(block);
    return nullptr;
  }
  void* p =
      block ? std::realloc(block, static_cast<size_t>(n)) : std::malloc(static_cast<size_t>(n));
  if (!p) throw GMemException();
  return p;
}

void* memAllocArray(int count, int size) {
  // A zero count returns before checkArray, so (0, 0) gives null instead of throwing on the zero
  // size.
  if (count == 0) return nullptr;
  checkArray(count, size);
  return memAlloc(count * size);
}

void* memReallocArray(void* block, int count, int size) {
  if (count == 0) {
    std::free(block);
    return nullptr;
  }
  checkArray(count, size);
  return memRealloc(block, count * size);
}

void memFree(void* block) { std::free(block); }

char* memStrdup(const char* text) {
  size_t n = std::strlen(text) + 1;
  if (n > static_cast<size_t>(kMaxSize)) throw GMemException();
  char* p = static_cast<char*>(memAlloc(static_cast<int>(n)));
  std::memcpy(p, text, n);
  return p;
}

}  // namespace paxodor
