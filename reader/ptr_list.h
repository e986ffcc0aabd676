#pragma once

namespace paxodor {

// A growable array of untyped pointers. It never owns what its elements point to.
class PtrList {
 public:
  PtrList();
  ~PtrList();
  PtrList(const PtrList&) = delete;
  PtrList& operator=(const PtrList&) = delete;

  int length() const { return length_; }
  int capacity() const { return capacity_; }
  void* get(int i) const { return slots_[i]; }
  void* operator[](int i) const { return slots_[i]; }
  void** slots() const { return slots_; }
  void setIncrement(int increment) { increment_ = increment; }

  void append(void* p);
  void appendAll(const PtrList& other);
  void* removeAt(int i);

 private:
  void grow();
  void shrink();

  void** slots_ = nullptr;
  int capacity_ = 8;
  int length_ = 0;
  int increment_ = 0;  // 0: double when growing, halve when shrinking
};

}  // namespace paxodor
