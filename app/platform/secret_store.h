#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace paxodor {

// Where the PDF passwords live: never in the settings file. The program opens the desktop
// keyring; when none answers quickly it keeps them in memory for the session only. Tests
// and test tools use MemorySecretStore and never touch a real keyring.
//
// GUI use: the "PDF Security" page calls set("upass", ...) and set("opass", ...) when the
// sheet closes with OK (through SettingsStore::saveSecurityPage); SettingsStore reads them
// back with get().
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The stored value, empty when there is none.
  virtual std::string get(std::string_view key) = 0;
  // Stores `value` under `key`; an empty value removes the entry. False when the value
  // could not be kept.
  virtual bool set(std::string_view key, std::string_view value) = 0;
  // True when values outlive the process.
  virtual bool persistent() const = 0;
};

class MemorySecretStore : public SecretStore {
 public:
  std::string get(std::string_view key) override;
  bool set(std::string_view key, std::string_view value) override;
  bool persistent() const override { return false; }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> values_;
};

// The desktop keyring through the Secret Service when one answers within `timeout`
// (no session bus, no service, or a service that does not answer: a memory store). Every
// later keyring call has the same time limit, so a prompt never blocks the program; after
// a failed call the store keeps working from memory for the rest of the session.
std::unique_ptr<SecretStore> openSecretStore(
    std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

}  // namespace paxodor
