#include "app/platform/secret_store.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/platform/test_temp_dir.h"

namespace paxodor {
namespace {

TEST(SecretStoreTest, MemoryStoreKeepsAnyValueAndEmptyRemoves) {
  MemorySecretStore store;
  EXPECT_EQ(store.get("upass"), "");
  const std::string longValue(1000, 'p');
  EXPECT_TRUE(store.set("upass", longValue));
  EXPECT_TRUE(store.set("opass", "o"));
  EXPECT_EQ(store.get("upass"), longValue);
  EXPECT_TRUE(store.set("upass", ""));
  EXPECT_EQ(store.get("upass"), "");
  EXPECT_EQ(store.get("opass"), "o");
  EXPECT_FALSE(store.persistent());
}

TEST(SecretStoreTest, WithoutASessionBusTheStoreIsKeptInMemory) {
  // No bus address and a runtime folder without a bus socket: no keyring is contacted.
  testing::TempDir runtime;
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  auto store = openSecretStore(std::chrono::milliseconds(200));
  ASSERT_TRUE(store);
  EXPECT_FALSE(store->persistent());
  EXPECT_TRUE(store->set("opass", "secret"));
  EXPECT_EQ(store->get("opass"), "secret");
}

}  // namespace
}  // namespace paxodor
