#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

namespace paxodor {

// One open file shared by every stream of a document and, for an incremental update,
// by the writer, which writes through the same FILE. Streams read at their own
// positions without moving the FILE's position, which is what the writer sees. Offsets
// stored in PDF files are 32-bit: files of 4 GiB and more are refused.
class SharedFile {
 public:
  static constexpr int64_t kMaxFileSize = int64_t{1} << 32;

  // Takes over file (closed by the destructor unless released). Null when the file is
  // 4 GiB or larger or its size cannot be told.
  static std::shared_ptr<SharedFile> adopt(FILE* file);
  // Opens an existing regular file; mode is "rb" or "r+b". Null for anything else at the
  // path (a folder, device, FIFO or socket).
  static std::shared_ptr<SharedFile> open(const char* path, const char* mode);

  ~SharedFile();
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;

  FILE* file() const { return file_; }
  // Hands the FILE over to a new owner (the writer closes it then).
  FILE* releaseFile();

  int64_t tell() const;
  void seekTo(int64_t position) const;
  int64_t size() const;
  // Reads up to n bytes at position (what the FILE holds for writing included); the
  // FILE's position stays.
  int64_t readAt(int64_t position, uint8_t* buffer, int64_t n) const;

 private:
  explicit SharedFile(FILE* file) : file_(file) {}
  FILE* file_;
};

}  // namespace paxodor
