/*
 * A growable array of raw pointers: append and appendAll grow the slot array through grow, and
 * removeAt closes the gap with memmove and may then call shrink. Both resize by increment_ when it
 * is set, and otherwise double or halve.
 */
#include "reader/ptr_list.h"

#include <cstring>

#include "reader/gmem.h"

namespace paxodor {

PtrList::PtrList() { slots_ = static_cast<void**>(memAllocArray(capacity_, sizeof(void*))); }

PtrList::~PtrList() { memFree(slots_); }

void PtrList::grow() {
  // The step is increment_ when set, otherwise the current capacity (8 becomes 16), or 8 if the
  // capacity has reached zero.
  int step = increment_ > 0 ? increment_ : (capacity_ > 0 ? capacity_ : 8);
  // Stops capacity_ from overflowing int; the exception is thrown before capacity_ changes.
  if (capacity_ > 0x7FFFFFFF - step) throw GMemException();
  capacity_ += step;
  slots_ = static_cast<void**>(memReallocArray(slots_, capacity_, sizeof(void*)));
}

void PtrList::shrink() {
  capacity_ -= increment_ > 0 ? increment_ : capacity_ / 2;
  slots_ = static_cast<void**>(memReallocArray(slots_, capacity_, sizeof(void*)));
}

void PtrList::append(void* p) {
  if (length_ >= capacity_) grow();
  slots_[length_++] = p;
}

void PtrList::appendAll(const PtrList& other) {
  // Read once, before any growth, so appending a list to itself copies exactly its original
  // elements.
  int otherLength = other.length_;  // the other list may be this one
  while (capacity_ < length_ + otherLength) grow();
  for (int i = 0; i < otherLength; ++i) slots_[length_ + i] = other.slots_[i];
  length_ += otherLength;
}

void* PtrList::removeAt(int i) {
  void* p = slots_[i];
  if (i < length_ - 1)
    std::memmove(slots_ + i, slots_ + i + 1, static_cast<size_t>(length_ - i - 1) * sizeof(void*));
  --length_;
  // With no increment set, capacity 16 and length falling to 8 leaves 8 free slots, which is at
  // least 16/2, so the capacity halves to 8.
  if (capacity_ - length_ >= (increment_ > 0 ? increment_ : capacity_ / 2)) shrink();
  return p;
}

}  // namespace paxodor
