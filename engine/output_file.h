#pragma once

#include <optional>
#include <string>

namespace paxodor::engine {

// A new, empty file beside `target` that is removed again unless `commit` renames it
// over the target; so a failed conversion leaves no partial file and never touches
// an existing one. A target that exists and is neither a regular file nor a symbolic link
// (a device, FIFO, socket or folder) is refused before anything is written.
class OutputFile {
 public:
  explicit OutputFile(const std::string& target);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Empty when the file could not be created; `error` then says why.
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

  // Renames the file into place. Returns an error, or nothing on success.
  std::optional<std::string> commit();

 private:
  std::string target_;
  std::string path_;
  std::string error_;
};

}  // namespace paxodor::engine
