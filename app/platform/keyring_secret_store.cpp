// The Secret Service (desktop keyring) behind SecretStore.
#include <libsecret/secret.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <thread>

#include "app/platform/secret_store.h"

namespace paxodor {

namespace {

const SecretSchema* passwordSchema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "com.vantrel.Paxodor.Password";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0].name = "setting";
    s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return s;
  }();
  return &schema;
}

// Runs `call` with a cancellable that is cancelled when `timeout` passes first, so a
// service that waits on a prompt or never answers cannot hold the caller.
template <typename Call>
auto withTimeout(std::chrono::milliseconds timeout, Call call) {
  GCancellable* cancellable = g_cancellable_new();
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (!cv.wait_for(lock, timeout, [&] { return done; })) g_cancellable_cancel(cancellable);
  });
  auto result = call(cancellable);
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  cv.notify_one();
  watchdog.join();
  g_object_unref(cancellable);
  return result;
}

bool sessionBusLikely() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat st {};
  return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0;
}

class KeyringSecretStore : public SecretStore {
 public:
  explicit KeyringSecretStore(std::chrono::milliseconds timeout) : timeout_(timeout) {}

  std::string get(std::string_view key) override {
    std::lock_guard lock(mutex_);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    std::string value;
    if (usable_) {
      const std::string k(key);
      GError* error = nullptr;
      gchar* found = withTimeout(timeout_, [&](GCancellable* c) {
        return secret_password_lookup_sync(passwordSchema(), c, &error, "setting", k.c_str(),
                                           nullptr);
      });
      if (error) {
        g_error_free(error);
        usable_ = false;
      }
      if (found) {
        value = found;
        secret_password_free(found);
      }
    }
    cache_[std::string(key)] = value;
    return value;
  }

  bool set(std::string_view key, std::string_view value) override {
    std::lock_guard lock(mutex_);
    cache_[std::string(key)] = std::string(value);
    if (!usable_) return true;  // kept for this session
    const std::string k(key);
    const std::string v(value);
    GError* error = nullptr;
    withTimeout(timeout_, [&](GCancellable* c) {
      if (v.empty()) {
        return secret_password_clear_sync(passwordSchema(), c, &error, "setting", k.c_str(),
                                          nullptr);
      }
      const std::string label = "Vantrel Paxodor " + k;
      return secret_password_store_sync(passwordSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                        v.c_str(), c, &error, "setting", k.c_str(), nullptr);
    });
    if (error) {
      g_error_free(error);
      usable_ = false;
    }
    return true;
  }

  bool persistent() const override { return usable_; }

 private:
  std::chrono::milliseconds timeout_;
  std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> cache_;
  std::atomic<bool> usable_{true};
};

}  // namespace

std::unique_ptr<SecretStore> openSecretStore(std::chrono::milliseconds timeout) {
  if (!sessionBusLikely()) return std::make_unique<MemorySecretStore>();
  GError* error = nullptr;
  SecretService* service = withTimeout(timeout, [&](GCancellable* c) {
    return secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, c, &error);
  });
  if (error) g_error_free(error);
  if (!service) return std::make_unique<MemorySecretStore>();
  g_object_unref(service);
  return std::make_unique<KeyringSecretStore>(timeout);
}

}  // namespace paxodor
