#pragma once

#include <cstddef>
#include <new>

namespace paxodor {

// Thrown by the allocation helpers on a negative size, an overflowing count times
// size, or an exhausted heap. Derived from std::bad_alloc so that code that handles
// memory exhaustion in the usual way handles ours too.
class GMemException : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "paxodor: allocation failed"; }
};

// Sizes are signed 32-bit counts of bytes, as stored in the files we read.
void* memAlloc(int n);
void* memRealloc(void* block, int n);
void* memAllocArray(int count, int size);
void* memReallocArray(void* block, int count, int size);
void memFree(void* block);
char* memStrdup(const char* text);

}  // namespace paxodor
