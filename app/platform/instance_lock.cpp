/*
 * Takes the single-instance flock on a lock file built from a folder and a name and reports
 * whether it was taken, held elsewhere or impossible; the descriptor stays open in fd_ until the
 * object ends.
 */
#include "app/platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace paxodor {

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

InstanceLock::Result InstanceLock::acquire(std::string_view name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return acquireIn(runtime, name, false);
  return acquireIn("/tmp", name, true);
}

InstanceLock::Result InstanceLock::acquireIn(const std::string& folder, std::string_view name,
                                             bool perUserSuffix) {
  // Calling again first drops any lock this object already holds.
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  std::string base(name);
  // An empty name or one with a slash becomes "paxodor", so the file stays inside the folder.
  if (base.empty() || base.find('/') != std::string::npos) base = "paxodor";
  path_ = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + base;
  if (perUserSuffix) path_ += "-" + std::to_string(::getuid());
  path_ += ".lock";

  // O_NOFOLLOW: in a shared folder such as /tmp a planted link must not redirect us.
  const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Result::kNoLock;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // EWOULDBLOCK means another open file holds the lock; any other failure is kNoLock.
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held ? Result::kHeld : Result::kNoLock;
  }
  fd_ = fd;
  return Result::kAcquired;
}

}  // namespace paxodor
