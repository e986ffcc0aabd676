/*
 * Builds the short reasons the list shows: oneLine flattens and caps messages, withoutInputPrefix
 * drops an input's own path, and the rest probe files and folders with POSIX calls.
 */
#include "app/core/failure_reason.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/core/output_naming.h"
#include "app/platform/file_util.h"

namespace paxodor {

std::string oneLine(std::string_view text) {
  std::string out;
  for (const char c : text) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
  const size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  out = out.substr(first, out.find_last_not_of(' ') - first + 1);
  if (out.size() <= kMaxReason) return out;
  // Example: 296 'a's, a three-byte character and "tail" (303 bytes): cut starts at 297, the
  // character's second byte, steps back to its lead byte at 296, giving 296 'a's plus "...".
  size_t cut = kMaxReason - 3;
  while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
  return out.substr(0, cut) + "...";
}

std::string withoutInputPrefix(std::string_view message, std::string_view input) {
  // At least one byte must follow ": ", so "/in/a.xps: " is returned whole.
  if (!input.empty() && message.size() > input.size() + 2 &&
      message.substr(0, input.size()) == input && message.substr(input.size(), 2) == ": ") {
    return std::string(message.substr(input.size() + 2));
  }
  return std::string(message);
}

std::string unreadableInputReason(const std::string& path) {
  // O_NONBLOCK keeps a FIFO's open from waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return "cannot read the file: " + std::string(std::strerror(errno));
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular ? "cannot read the file" : "not a regular file";
}

std::string outputFolderOf(const std::string& outputPath) {
  std::string folder = splitPath(outputPath).folder;
  return folder.empty() ? "." : folder;
}

std::string outputFolderProblem(const std::string& outputPath) {
  if (outputPath.empty()) return "no output file is set";
  const std::string folder = outputFolderOf(outputPath);
  if (!file_util::createDirectories(outputPath)) {
    // Trying the last step again tells why the folder could not be made.
    std::string last = folder;
    while (last.size() > 1 && last.back() == '/') last.pop_back();
    // Trailing slashes go first, root "/" stays; on EEXIST, stat then tells a non-folder apart.
    if (::mkdir(last.c_str(), 0777) != 0 && errno != EEXIST)
      return "cannot create the folder: " + std::string(std::strerror(errno));
    struct stat st {};
    if (::stat(last.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return "not a folder";
    return "cannot create the folder";
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return "cannot write in the folder: " + std::string(std::strerror(errno));
  return {};
}

}  // namespace paxodor
