#include "app/platform/secret_store.h"

namespace paxodor {

std::string MemorySecretStore::get(std::string_view key) {
  std::lock_guard lock(mutex_);
  const auto it = values_.find(key);
  return it == values_.end() ? std::string() : it->second;
}

bool MemorySecretStore::set(std::string_view key, std::string_view value) {
  std::lock_guard lock(mutex_);
  if (value.empty()) {
    if (const auto it = values_.find(key); it != values_.end()) values_.erase(it);
  } else {
    values_[std::string(key)] = std::string(value);
  }
  return true;
}

}  // namespace paxodor
