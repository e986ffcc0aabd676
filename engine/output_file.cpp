#include "engine/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace paxodor::engine {

namespace {

// A device, FIFO, socket or folder at the output path is not ours to replace: the rename
// would put a regular file in its place. A symbolic link is replaced, never followed.
std::optional<std::string> notAFileToReplace(const std::string& target) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
    return std::nullopt;
  }
  return target + ": " + (S_ISDIR(st.st_mode) ? "is a folder" : "is not a regular file");
}

}  // namespace

OutputFile::OutputFile(const std::string& target) : target_(target) {
  if (auto why = notAFileToReplace(target)) {
    error_ = *why;
    return;
  }
  const auto slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::random_device rd;
  // Mode 0666 under the umask, as the target itself would get; O_EXCL so that we never
  // write through a file or link someone else put there.
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(rd()));
    std::string candidate = dir + "." + name.substr(0, 200) + suffix;
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      path_ = std::move(candidate);
      return;
    }
    if (errno != EEXIST) {
      error_ = "cannot create the output file " + target + ": " + std::strerror(errno);
      return;
    }
  }
  error_ = "cannot create a temporary file beside " + target;
}

OutputFile::~OutputFile() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

std::optional<std::string> OutputFile::commit() {
  if (path_.empty()) return error_;
  if (auto why = notAFileToReplace(target_)) return why;
  if (::rename(path_.c_str(), target_.c_str()) != 0)
    return "cannot write " + target_ + ": " + std::strerror(errno);
  path_.clear();
  return std::nullopt;
}

}  // namespace paxodor::engine
