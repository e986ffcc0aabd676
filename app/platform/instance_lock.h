#pragma once

#include <string>
#include <string_view>

namespace paxodor {

// The single-instance rule: an exclusive flock on "<folder>/<name>.lock", where the name
// is the program file's base name, so a copy of the program under another name runs
// beside it. The lock lives as long as this object (the program keeps it for its whole
// life); the descriptor is close-on-exec, so programs started from here never hold it.
//
// Start-up use:
//   InstanceLock lock;
//   if (lock.acquire(file_util::executableBaseName()) == InstanceLock::Result::kHeld)
//     return 0;  // another instance runs: end at once, silently
class InstanceLock {
 public:
  enum class Result {
    kAcquired,  // this process is the only instance
    kHeld,      // another process holds the lock
    kNoLock,    // no lock file could be opened; the program runs without the rule
  };

  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Uses $XDG_RUNTIME_DIR when it is set to an absolute path, else /tmp with the user id
  // in the file name.
  Result acquire(std::string_view name);
  // With an explicit folder (tests); `perUserSuffix` adds "-<uid>" to the file name.
  Result acquireIn(const std::string& folder, std::string_view name, bool perUserSuffix);

  const std::string& lockPath() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace paxodor
