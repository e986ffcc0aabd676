/*
 * Checks a file path or a web address, then starts xdg-open directly with posix_spawnp, with the
 * target as its only argument and no shell. If the program cannot be started, the caller gets a
 * reason at once. Otherwise a detached thread waits for the opener to end. If it fails within
 * kVerdictSeconds, that thread passes openerFailure's text to the callback. openPath and openUrl
 * return an empty text once the opener has started.
 */
#include "app/platform/desktop_open.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "app/platform/file_util.h"

extern char** environ;

namespace paxodor::desktop {

namespace {

std::string startOpener(const std::string& target, OpenFailed failedLater) {
  // The target never begins with '-' (an absolute path or a scheme), so the opener cannot
  // take it for an option.
  std::string program = "xdg-open";
  // posix_spawnp takes non-const char pointers, so the program name comes from a writable string
  // and the target is cast; nullptr ends the list.
  char* argv[] = {program.data(), const_cast<char*>(target.c_str()), nullptr};
  pid_t pid = 0;
  // The p variant looks the program up on PATH, and the error comes back as the return value
  // rather than in errno.
  const int error = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (error == ENOENT) return "xdg-open is not installed (package xdg-utils)";
  if (error != 0) return "xdg-open cannot be started: " + std::string(std::strerror(error));
  // Reap the opener when it ends so no zombie stays behind, and tell a quick failure.
  std::thread([pid, failedLater = std::move(failedLater)] {
    const auto started = std::chrono::steady_clock::now();
    int status = 0;
    // Retries only on EINTR; on any other waitpid error, status stays 0, which the next lines read
    // as a clean exit.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const bool quick =
        std::chrono::steady_clock::now() - started < std::chrono::seconds(kVerdictSeconds);
    // Example: the opener exits with 3 after two seconds, so failed and quick are both true and
    // the callback gets "no application is set up to open it".
    const bool failed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    if (failed && quick && failedLater) failedLater(openerFailure(status));
  }).detach();
  return {};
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

// Exit codes 2, 3 and 4 get their own texts and any other code is quoted with its number; an
// opener killed by a signal reads as stopped.
std::string openerFailure(int waitStatus) {
  if (!WIFEXITED(waitStatus)) return "xdg-open was stopped";
  switch (WEXITSTATUS(waitStatus)) {
    case 2:
      return "it does not exist";
    case 3:
      return "no application is set up to open it";
    case 4:
      return "the application that opens it failed";
    default:
      return "xdg-open failed (exit status " + std::to_string(WEXITSTATUS(waitStatus)) + ")";
  }
}

std::string openPath(std::string_view path, OpenFailed failedLater) {
  if (!file_util::isAbsolute(path)) return "not an absolute path";
  struct stat st {};
  const std::string p(path);
  // Only existence is checked, so a folder passes too; a missing path returns errno's text, such
  // as "No such file or directory".
  if (::stat(p.c_str(), &st) != 0) return std::strerror(errno);
  return startOpener(p, std::move(failedLater));
}

std::string openUrl(std::string_view url, OpenFailed failedLater) {
  if (!startsWithNoCase(url, "http://") && !startsWithNoCase(url, "https://"))
    return "only web addresses (http, https) are opened";
  return startOpener(std::string(url), std::move(failedLater));
}

}  // namespace paxodor::desktop
