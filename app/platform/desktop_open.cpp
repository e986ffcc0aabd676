#include "app/platform/desktop_open.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <thread>

#include "app/platform/file_util.h"

extern char** environ;

namespace paxodor::desktop {

namespace {

bool startOpener(const std::string& target) {
  // The target never begins with '-' (an absolute path or a scheme), so the opener cannot
  // take it for an option.
  std::string program = "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(target.c_str()), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  // Reap the opener when it ends so no zombie stays behind.
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return true;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool openPath(std::string_view path) {
  if (!file_util::isAbsolute(path)) return false;
  struct stat st {};
  const std::string p(path);
  if (::stat(p.c_str(), &st) != 0) return false;
  return startOpener(p);
}

bool openUrl(std::string_view url) {
  if (!startsWithNoCase(url, "http://") && !startsWithNoCase(url, "https://")) return false;
  return startOpener(std::string(url));
}

}  // namespace paxodor::desktop
