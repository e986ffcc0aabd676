#include "app/core/engine_runner.h"

#include <gtest/gtest.h>

namespace paxodor {
namespace {

// A fake engine whose results each case sets, recording the calls it receives.
struct FakeEngine {
  static inline int newResult = 0;
  static inline int initResult = 0;
  static inline std::string calls;
  static inline std::vector<std::string> received;
  static inline bool nullTerminated = false;
  static inline int token = 0;

  static int newInstance(void** instance, void* caller) {
    calls += caller == nullptr ? "new;" : "new(caller);";
    *instance = newResult < 0 ? nullptr : &token;
    return newResult;
  }
  static int init(void* instance, int argc, char** argv) {
    calls += instance == &token ? "init;" : "init(bad instance);";
    received.assign(argv, argv + argc);
    nullTerminated = argv[argc] == nullptr;
    return initResult;
  }
  static int exit(void* instance) {
    calls += instance == &token ? "exit;" : "exit(bad instance);";
    return -7;  // ignored
  }
  static void remove(void* instance) {
    calls += instance == &token ? "delete;" : "delete(bad instance);";
  }
  static EngineApi api() { return {&newInstance, &init, &exit, &remove}; }
};

TEST(EngineRunnerTest, FollowsTheCallSequenceAndResultRules) {
  const struct {
    int newResult;
    int initResult;
    const char* calls;
    bool success;
    int code;
  } cases[] = {
      {0, 0, "new;init;exit;delete;", true, 0},
      {0, 1, "new;init;exit;delete;", false, 1},
      {0, -3, "new;init;exit;delete;", false, -3},
      {-1, 0, "new;", false, -1},  // no instance: nothing else is called
      {-100, 0, "new;", false, -100},
      {1, 0, "new;exit;delete;", false, 1},  // positive: no run, still shut down
      {7, 0, "new;exit;delete;", false, 7},
  };
  for (const auto& c : cases) {
    FakeEngine::newResult = c.newResult;
    FakeEngine::initResult = c.initResult;
    FakeEngine::calls.clear();
    const EngineRunResult r = runEngine(FakeEngine::api(), {"tolvane", "-dNOPAUSE", "/in/a.xps"});
    EXPECT_EQ(FakeEngine::calls, c.calls) << c.newResult << "," << c.initResult;
    EXPECT_EQ(r.success, c.success) << c.newResult << "," << c.initResult;
    EXPECT_EQ(r.code, c.code) << c.newResult << "," << c.initResult;
  }
}

TEST(EngineRunnerTest, PassesEveryArgumentAsOneElement) {
  FakeEngine::newResult = FakeEngine::initResult = 0;
  const std::vector<std::string> args = {"tolvane", "-sOutputFile=/o/a b.pdf", "/in/x;rm -rf ~.xps",
                                         std::string(5000, 'p')};
  EXPECT_TRUE(runEngine(FakeEngine::api(), args).success);
  EXPECT_EQ(FakeEngine::received, args);
  EXPECT_TRUE(FakeEngine::nullTerminated);
}

TEST(EngineRunnerTest, IncompleteTableFailsWithoutCalls) {
  EngineApi api = FakeEngine::api();
  api.deleteInstance = nullptr;
  FakeEngine::calls.clear();
  EXPECT_FALSE(runEngine(api, {"tolvane"}).success);
  EXPECT_EQ(FakeEngine::calls, "");
}

}  // namespace
}  // namespace paxodor
