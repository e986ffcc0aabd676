/*
 * Builds the program's own paths from /proc/self/exe and the settings and output paths from HOME,
 * the password database and XDG_CONFIG_HOME. It also holds small file checks used elsewhere.
 * Folder results carry a trailing '/', added through withTrailingSeparator, so callers join names
 * by plain concatenation.
 */
#include "app/platform/file_util.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace paxodor::file_util {

namespace {

std::string realExecutablePath() {
  std::vector<char> buffer(4096);
  for (;;) {
    // readlink adds no terminating zero and silently truncates, so a result as long as the buffer
    // may be cut and the buffer doubles: 4096, then 8192.
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::string executableDir() {
  const std::string exe = realExecutablePath();
  const size_t slash = exe.rfind('/');
  // Keeps the slash: "/opt/app/bin/paxodor" gives "/opt/app/bin/"; an empty path from a readlink
  // failure gives empty.
  return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

std::string executableBaseName() {
  const std::string exe = realExecutablePath();
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? exe : exe.substr(slash + 1);
}

std::string modulePath(std::string_view fileName) {
  return executableDir() + std::string(fileName);
}

std::string baseFolder() {
  std::string home = env("HOME");
  if (home.empty()) {
    // Used when HOME is unset or empty; if that also gives nothing, the root folder is used.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
  }
  if (home.empty()) home = "/";
  return withTrailingSeparator(home);
}

std::string defaultOutputFolder(std::string_view base) {
  return withTrailingSeparator(base) + "My Doc/";
}

std::string settingsFilePath(std::string_view xdgConfigHome, std::string_view home) {
  std::string config;
  if (isAbsolute(xdgConfigHome)) {
    config = withTrailingSeparator(xdgConfigHome);
  } else {
    // An empty home falls back to "/", giving "/.config/".
    config = withTrailingSeparator(home.empty() ? std::string_view("/") : home) + ".config/";
  }
  return config + "Vantrel/Paxodor/Profile.ini";
}

std::string settingsFilePath() {
  std::string home = baseFolder();
  return settingsFilePath(env("XDG_CONFIG_HOME"), home);
}

bool createDirectories(std::string_view path) {
  const size_t last = path.rfind('/');
  if (last == std::string_view::npos) return true;
  // Visits each '/' up to the last one. For "/a/b/file.pdf", the slash at 0 is skipped, then "/a"
  // and "/a/b" are made, and "file.pdf" is never made. mkdir errors other than EEXIST are ignored
  // here.
  for (size_t at = path.find('/'); at != std::string_view::npos && at <= last;
       at = path.find('/', at + 1)) {
    if (at == 0) continue;  // the root
    const std::string folder(path.substr(0, at));
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
      // An unreadable parent may still hold an existing child; the final check decides.
      continue;
    }
  }
  // For a path like "/file", only the root stands before the last slash, and it always exists.
  if (last == 0) return true;
  struct stat st {};
  const std::string folder(path.substr(0, last));
  // The outcome depends only on this check, so a plain file in the way fails through S_ISDIR even
  // though mkdir's error was skipped.
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool fileExists(std::string_view path) {
  if (path.empty()) return false;
  const std::string p(path);
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular;
}

uint64_t sizeKBFromBytes(uint64_t bytes) {
  // Adding 0.9 before truncating rounds up any remainder of at least 0.1 KB: 102 bytes give 0.0996
  // + 0.9 = 0.9996, so 0; 103 bytes give 1.0006, so 1.
  return static_cast<uint64_t>(static_cast<double>(bytes) / 1024.0 + 0.9);
}

uint64_t fileSizeKB(std::string_view path) {
  if (path.empty()) return 0;
  struct stat st {};
  const std::string p(path);
  if (::stat(p.c_str(), &st) != 0) return 0;
  return sizeKBFromBytes(static_cast<uint64_t>(st.st_size));
}

bool isAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string withTrailingSeparator(std::string_view folder) {
  std::string out(folder);
  if (!out.empty() && out.back() != '/') out += '/';
  return out;
}

}  // namespace paxodor::file_util
