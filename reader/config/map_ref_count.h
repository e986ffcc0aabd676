#pragma once

#include <mutex>

namespace paxodor {

// The reference count of a shared character map, under a lock of its own that is
// always the innermost. It starts at 1.
class MapRefCount {
 public:
  void retain() {
    std::lock_guard<std::mutex> guard(lock_);
    ++count_;
  }
  // True when that was the last reference: the caller then deletes the map, after the
  // lock has been left.
  bool release() {
    std::lock_guard<std::mutex> guard(lock_);
    return --count_ == 0;
  }
  int count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return count_;
  }

 private:
  mutable std::mutex lock_;
  int count_ = 1;
};

}  // namespace paxodor
