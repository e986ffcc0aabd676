// The Secret Service (desktop keyring) behind SecretStore, with the password file as
// the place of values kept before a keyring answered.
#include <libsecret/secret.h>
#include <sys/stat.h>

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

// The message of a failed keyring call; a call cut off by the time limit says so.
std::string keyringError(GError* error, GCancellable* cancellable) {
  std::string text = "the desktop keyring did not answer";
  if (g_cancellable_is_cancelled(cancellable)) {
    text += " in time (it may be locked)";
  } else if (error && error->message) {
    text += std::string(": ") + error->message;
  }
  return text;
}

class KeyringSecretStore : public SecretStore {
 public:
  KeyringSecretStore(std::chrono::milliseconds timeout, std::string olderFile)
      : timeout_(timeout), older_(std::move(olderFile)) {}

  SecretRead get(std::string_view key) override {
    const std::string k(key);
    SecretRead read;
    GError* error = nullptr;
    gchar* found = withTimeout(timeout_, [&](GCancellable* c) {
      gchar* value =
          secret_password_lookup_sync(passwordSchema(), c, &error, "setting", k.c_str(), nullptr);
      if (error) read.error = keyringError(error, c);
      return value;
    });
    if (error) g_error_free(error);
    if (found) {
      read.value = found;
      secret_password_free(found);
      return read;
    }
    // Nothing in the keyring: a value an earlier session kept in the file.
    return read.error.empty() ? older_.get(key) : read;
  }

  std::string set(std::string_view key, std::string_view value) override {
    const std::string k(key);
    const std::string v(value);
    std::string failure;
    GError* error = nullptr;
    withTimeout(timeout_, [&](GCancellable* c) {
      gboolean done;
      if (v.empty()) {
        done =
            secret_password_clear_sync(passwordSchema(), c, &error, "setting", k.c_str(), nullptr);
      } else {
        const std::string label = "Vantrel Paxodor " + k;
        done =
            secret_password_store_sync(passwordSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                       v.c_str(), c, &error, "setting", k.c_str(), nullptr);
      }
      if (error) failure = keyringError(error, c);
      return done;
    });
    if (error) g_error_free(error);
    if (!failure.empty()) return failure;
    // The keyring holds it now; a copy in the file would only outlive its changes.
    return older_.set(key, "");
  }

  SecretPlace place() const override { return SecretPlace::kKeyring; }

 private:
  std::chrono::milliseconds timeout_;
  FileSecretStore older_;
};

}  // namespace

std::unique_ptr<SecretStore> openSecretStore(const std::string& file,
                                             std::chrono::milliseconds timeout) {
  if (sessionBusLikely()) {
    GError* error = nullptr;
    SecretService* service = withTimeout(timeout, [&](GCancellable* c) {
      return secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, c, &error);
    });
    if (error) g_error_free(error);
    if (service) {
      g_object_unref(service);
      return std::make_unique<KeyringSecretStore>(timeout, file);
    }
  }
  return std::make_unique<FileSecretStore>(file);
}

}  // namespace paxodor
