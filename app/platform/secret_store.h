#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace paxodor {

// Where the PDF passwords live: never in the settings file. The program uses the desktop
// keyring when one answers quickly, otherwise a file that only the user can read. Tests
// and test tools use MemorySecretStore or a file store in a temporary folder, and never
// touch a real keyring or the user's own files.
//
// GUI use: the "PDF Security" page saves through SettingsStore::saveSecurityPage, which
// calls set("upass", ...) and set("opass", ...); SettingsStore reads them back with get()
// and the page says where they are kept (describePlace).

// One value read back. A value that could not be read is never an empty one: `error`
// then says why, and `value` means nothing.
struct SecretRead {
  std::string value;  // empty: nothing is stored under the key
  std::string error;  // empty: the store answered
};

enum class SecretPlace {
  kMemory,   // this process only
  kKeyring,  // the desktop keyring
  kFile,     // a file that only the user can read
};

// "in the desktop keyring", "in a file only you can read", "for this session only".
const char* describePlace(SecretPlace place);

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual SecretRead get(std::string_view key) = 0;
  // Stores `value` under `key`; an empty value removes the entry. Empty on success, else
  // why the value could not be kept.
  virtual std::string set(std::string_view key, std::string_view value) = 0;
  virtual SecretPlace place() const = 0;
};

class MemorySecretStore : public SecretStore {
 public:
  SecretRead get(std::string_view key) override;
  std::string set(std::string_view key, std::string_view value) override;
  SecretPlace place() const override { return SecretPlace::kMemory; }

  // Tests: every later get() fails with `reason` (empty: reads work again).
  void failReads(std::string reason);

 private:
  std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> values_;
  std::string readError_;
};

// A file of its own, mode 0600 in a folder of mode 0700, read at every get() and replaced
// as a whole (a temporary file renamed into place) at every set(). A missing file holds
// nothing; a file that cannot be read or is damaged is reported by get(). set() then
// starts a new file, which holds only the value it was given: the others are lost
// already, and get() says so for each of them (as not stored).
class FileSecretStore : public SecretStore {
 public:
  explicit FileSecretStore(std::string path) : path_(std::move(path)) {}
  SecretRead get(std::string_view key) override;
  std::string set(std::string_view key, std::string_view value) override;
  SecretPlace place() const override { return SecretPlace::kFile; }

  const std::string& path() const { return path_; }

 private:
  std::mutex mutex_;
  std::string path_;
};

// The password file for these XDG_DATA_HOME and HOME values:
// "${XDG_DATA_HOME:-$HOME/.local/share}/Vantrel/Paxodor/secrets" (a relative
// XDG_DATA_HOME is ignored, as the base-directory rules say).
std::string secretFilePath(std::string_view xdgDataHome, std::string_view home);
// The same for this process's environment.
std::string secretFilePath();

// The desktop keyring through the Secret Service when one answers within `timeout`; else a
// FileSecretStore at `file`. Every keyring call has the same time limit, so a prompt (a
// locked keyring) never holds the program: such a call fails with its reason. Values that
// an earlier session kept in `file` are still read while the keyring holds none, and move
// into the keyring when they are saved again.
std::unique_ptr<SecretStore> openSecretStore(
    const std::string& file, std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

}  // namespace paxodor
