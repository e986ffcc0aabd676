#include "reader/shared_file.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace paxodor {

std::shared_ptr<SharedFile> SharedFile::adopt(FILE* file) {
  if (!file) return nullptr;
  std::shared_ptr<SharedFile> shared(new SharedFile(file));
  int64_t size = shared->size();
  if (size < 0 || size >= kMaxFileSize) return nullptr;
  return shared;
}

std::shared_ptr<SharedFile> SharedFile::open(const char* path, const char* mode) {
  // Opened without blocking, so that a FIFO cannot hold us before it is recognised; only a
  // regular file is read, and written by an update: a device or FIFO has no PDF to append
  // to, and writing one could do harm.
  const bool update = std::strchr(mode, '+') != nullptr;
  const int fd = ::open(path, (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return nullptr;
  }
  FILE* file = ::fdopen(fd, mode);
  if (!file) ::close(fd);
  return adopt(file);
}

SharedFile::~SharedFile() {
  if (file_) std::fclose(file_);
}

FILE* SharedFile::releaseFile() {
  FILE* f = file_;
  file_ = nullptr;
  return f;
}

int64_t SharedFile::tell() const { return file_ ? ftello(file_) : -1; }

void SharedFile::seekTo(int64_t position) const {
  if (file_) fseeko(file_, static_cast<off_t>(position), SEEK_SET);
}

int64_t SharedFile::size() const {
  if (!file_) return -1;
  off_t saved = ftello(file_);
  if (fseeko(file_, 0, SEEK_END) != 0) return -1;
  off_t end = ftello(file_);
  fseeko(file_, saved, SEEK_SET);
  return end;
}

int64_t SharedFile::readAt(int64_t position, uint8_t* buffer, int64_t n) const {
  if (!file_ || position < 0 || n <= 0) return 0;
  // Bytes a writer has put into the FILE must reach the file before they can be read
  // back from it.
  if (__fpending(file_) > 0) std::fflush(file_);
  const int fd = fileno(file_);
  int64_t done = 0;
  while (done < n) {
    const ssize_t got = pread(fd, buffer + done, static_cast<size_t>(n - done),
                              static_cast<off_t>(position + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += got;
  }
  return done;
}

}  // namespace paxodor
