/*
 * Keeps secrets in memory or in a profile file whose "Passwords" section holds a format marker and
 * each value as lowercase hex. Each file get() rereads the whole file and each set() rewrites it
 * through IniFile::saveAs after preparing the folder. An unreadable or damaged file is an error
 * for reads, and a write replaces it with a new file.
 */
#include "app/platform/secret_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/platform/file_util.h"
#include "app/platform/ini_file.h"

namespace paxodor {

namespace {

constexpr const char* kSection = "Passwords";
// Written first into every file; a file without it was not written by this store.
constexpr const char* kFormatKey = "format";
constexpr const char* kFormat = "1";

// Two lowercase digits per byte, high half first, so "ab" is stored as "6162" and the profile's
// trimming and quote rules never touch it.
std::string hexOf(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    out += kDigits[static_cast<unsigned char>(c) >> 4];
    out += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Only even-length lowercase hex, the form hexOf writes, is accepted; anything else makes the
// caller report a damaged file. An empty string decodes to an empty value.
bool fromHex(std::string_view hex, std::string& out) {
  if (hex.size() % 2 != 0) return false;
  out.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = hexDigit(hex[i]);
    const int low = hexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high << 4 | low);
  }
  return true;
}

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// The file's profile; `error` says why it cannot be used. A missing file is an empty one.
IniFile readSecretFile(const std::string& path, std::string& error) {
  error.clear();
  // Only a missing file is an empty profile without error; with O_NOFOLLOW a link in its place is
  // a read error.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno != ENOENT) error = errnoText("cannot read the password file " + path);
    return IniFile();
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errnoText("cannot read the password file " + path);
    // A read error breaks out with error set; zero bytes is end of file.
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!error.empty()) return IniFile();
  IniFile ini = IniFile::parse(text);
  // A missing key compares unequal too, so an existing but empty file is reported as damaged.
  if (ini.find(kSection, kFormatKey) != kFormat) {
    error = "the password file " + path + " is damaged";
    return IniFile();
  }
  return ini;
}

// Creates the folders of `path` that are missing, the last one (ours) always mode 0700.
std::string prepareFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return {};
  const std::string folder = path.substr(0, slash);
  // The loop reaches the slash before the file name, so the final folder is created as well.
  for (size_t at = path.find('/', 1); at != std::string::npos && at <= slash;
       at = path.find('/', at + 1)) {
    ::mkdir(path.substr(0, at).c_str(), 0700);  // existing folders are left as they are
  }
  // chmod sets 0700 even on a folder that already existed with another mode.
  if (::chmod(folder.c_str(), 0700) != 0) return errnoText("cannot prepare the folder " + folder);
  return {};
}

}  // namespace

const char* describePlace(SecretPlace place) {
  switch (place) {
    case SecretPlace::kKeyring:
      return "in the desktop keyring";
    case SecretPlace::kFile:
      return "in a file only you can read";
    case SecretPlace::kMemory:
      break;
  }
  // kMemory and any value outside the enum end here.
  return "for this session only";
}

SecretRead MemorySecretStore::get(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (!readError_.empty()) return {{}, readError_};
  const auto it = values_.find(key);
  return {it == values_.end() ? std::string() : it->second, {}};
}

std::string MemorySecretStore::set(std::string_view key, std::string_view value) {
  std::lock_guard lock(mutex_);
  if (value.empty()) {
    if (const auto it = values_.find(key); it != values_.end()) values_.erase(it);
  } else {
    values_[std::string(key)] = std::string(value);
  }
  return {};
}

void MemorySecretStore::failReads(std::string reason) {
  std::lock_guard lock(mutex_);
  readError_ = std::move(reason);
}

SecretRead FileSecretStore::get(std::string_view key) {
  std::lock_guard lock(mutex_);
  SecretRead read;
  const IniFile ini = readSecretFile(path_, read.error);
  if (!read.error.empty()) return read;
  const std::optional<std::string> hex = ini.find(kSection, key);
  if (hex && !fromHex(*hex, read.value)) {
    read.value.clear();
    read.error = "the password file " + path_ + " is damaged";
  }
  return read;
}

std::string FileSecretStore::set(std::string_view key, std::string_view value) {
  std::lock_guard lock(mutex_);
  std::string unreadable;
  IniFile ini = readSecretFile(path_, unreadable);
  if (!unreadable.empty()) ini = IniFile();                  // what it held is lost already
  // Clearing a key the file lacks writes nothing, so it never creates the file.
  if (value.empty() && !ini.find(kSection, key)) return {};  // nothing to remove
  ini.set(kSection, kFormatKey, kFormat);
  // An empty value is written as empty hex, which get() decodes to an empty value, the same as not
  // stored.
  ini.set(kSection, key, hexOf(value));
  if (std::string error = prepareFolder(path_); !error.empty()) return error;
  return ini.saveAs(path_);
}

std::string secretFilePath(std::string_view xdgDataHome, std::string_view home) {
  std::string data;
  if (file_util::isAbsolute(xdgDataHome)) {
    data = file_util::withTrailingSeparator(xdgDataHome);
  } else {
    data = file_util::withTrailingSeparator(home.empty() ? std::string_view("/") : home) +
           ".local/share/";
  }
  return data + "Vantrel/Paxodor/secrets";
}

std::string secretFilePath() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  // An unset XDG_DATA_HOME is passed as an empty view; the home folder comes from
  // file_util::baseFolder().
  return secretFilePath(dataHome ? dataHome : "", file_util::baseFolder());
}

}  // namespace paxodor
