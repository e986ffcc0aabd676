/*
 * Checks that the engine loads from the test module's folder with all required entry points and
 * that an instance can be made, ended and deleted. It also checks that each kind of load failure
 * returns null with a reason that names what went wrong.
 */
#include "app/platform/engine_library.h"

#include <gtest/gtest.h>

namespace paxodor {
namespace {

TEST(EngineLibraryTest, LoadsTheFourEntryPointsByAbsolutePath) {
  std::string why;
  auto engine = EngineLibrary::load(PAXODOR_TEST_ENGINE_DIR, &why);
  ASSERT_TRUE(engine) << why;
  EXPECT_TRUE(engine->api().complete());
  EXPECT_EQ(engine->path(), std::string(PAXODOR_TEST_ENGINE_DIR) + "/libtolvane.so");
  void* instance = nullptr;
  // newInstance reports success as 0; exit runs before deleteInstance, the same order each
  // conversion uses.
  EXPECT_EQ(engine->api().newInstance(&instance, nullptr), 0);
  EXPECT_NE(instance, nullptr);
  engine->api().exit(instance);
  engine->api().deleteInstance(instance);
}

TEST(EngineLibraryTest, MissingModuleOrEntryPointFailsClearly) {
  const struct {
    const char* folder;
    const char* detailHas;
  } cases[] = {
      {"/nonexistent-folder", "libtolvane.so"},
      {PAXODOR_TEST_ENGINE_INCOMPLETE_DIR, "tolvane_delete_instance"},
      {"relative/folder", "absolute"},
      {"", "absolute"},
  };
  // A missing module gives dlerror's text, which contains the file name. The incomplete module
  // stops at tolvane_delete_instance, so the three entry points looked up before it are present.
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(EngineLibrary::load(c.folder, &why), nullptr) << c.folder;
    EXPECT_NE(why.find(c.detailHas), std::string::npos) << why;
  }
  EXPECT_EQ(EngineLibrary::kLoadFailedMessage, "Load libtolvane.so failed, please reinstall!");
  // Beside the test program there is no engine module.
  EXPECT_EQ(EngineLibrary::loadBesideExecutable(nullptr), nullptr);
}

}  // namespace
}  // namespace paxodor
