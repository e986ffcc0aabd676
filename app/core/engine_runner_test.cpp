/*
 * Drives runEngine against a fake engine made of static functions: each case sets the results the
 * fake returns, then compares the recorded call log, the success flag, the code and the reason
 * with a table. The fake's state is static and shared by every test here, so each test resets what
 * it relies on before it calls runEngine.
 */
#include "app/core/engine_runner.h"

#include <gtest/gtest.h>

namespace paxodor {
namespace {

// A fake engine whose results each case sets, recording the calls it receives.
struct FakeEngine {
  // The results newInstance and init return; values left by an earlier test or case stay until
  // they are set again.
  static inline int newResult = 0;
  static inline int initResult = 0;
  static inline std::string calls;
  static inline std::vector<std::string> received;
  // Whether argv[argc] was a null pointer, as a C argument array requires.
  static inline bool nullTerminated = false;
  // Its address is the only instance the fake hands out, so any call given another handle logs
  // "bad instance".
  static inline int token = 0;
  static inline const char* message = nullptr;

  // A negative result leaves the instance null, and runEngine must then call nothing else.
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
  // -7 appears in no expected code, so the tables show that exit's result never reaches the
  // EngineRunResult.
  static int exit(void* instance) {
    calls += instance == &token ? "exit;" : "exit(bad instance);";
    return -7;  // ignored
  }
  static void remove(void* instance) {
    calls += instance == &token ? "delete;" : "delete(bad instance);";
  }
  static const char* lastMessage(void* instance) {
    calls += instance == &token ? "message;" : "message(bad instance);";
    return message;
  }
  // Positional aggregate initialization, so the order must match EngineApi's members.
  static EngineApi api() { return {&newInstance, &init, &exit, &remove, &lastMessage}; }
};

// Every negative new result ends after "new;", any positive one skips init but still exits and
// deletes, and the code is the last result runEngine saw, e.g. new 0 then init -3 gives -3.
TEST(EngineRunnerTest, FollowsTheCallSequenceAndResultRules) {
  const struct {
    int newResult;
    int initResult;
    const char* calls;
    bool success;
    int code;
  } cases[] = {
      {0, 0, "new;init;exit;delete;", true, 0},
      {0, 1, "new;init;message;exit;delete;", false, 1},
      {0, -3, "new;init;message;exit;delete;", false, -3},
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

// A failed run's reason: the engine's message, read before the instance goes, or what
// its result says when it has none (or offers no message at all).
TEST(EngineRunnerTest, AFailureSaysWhy) {
  // The newline in the second case's message becomes a space through oneLine, and the input path
  // stays in the reason because runEngine does not strip it.
  const struct {
    int newResult;
    int initResult;
    const char* message;
    bool offersMessages;
    const char* calls;
    const char* reason;
  } cases[] = {
      {0, 0, "ignored on success", true, "new;init;exit;delete;", ""},
      {0, 1, "/in/a.xps: not a zip\narchive", true, "new;init;message;exit;delete;",
       "/in/a.xps: not a zip archive"},
      {0, 1, nullptr, true, "new;init;message;exit;delete;", "the engine failed (1)"},
      {0, 2, "unused", false, "new;init;exit;delete;", "the engine failed (2)"},
      {-1, 0, "unused", true, "new;", "the engine could not start (-1)"},
      {3, 0, "unused", true, "new;exit;delete;", "the engine could not start (3)"},
  };
  for (const auto& c : cases) {
    FakeEngine::newResult = c.newResult;
    FakeEngine::initResult = c.initResult;
    FakeEngine::message = c.message;
    FakeEngine::calls.clear();
    EngineApi api = FakeEngine::api();
    // Without lastMessage no message is read, so the log has no "message;" and the reason comes
    // from the result.
    if (!c.offersMessages) api.lastMessage = nullptr;
    const EngineRunResult r = runEngine(api, {"tolvane", "/in/a.xps"});
    EXPECT_EQ(FakeEngine::calls, c.calls) << c.reason;
    EXPECT_EQ(r.reason, c.reason);
  }
  // Restores the shared message so later tests start without one.
  FakeEngine::message = nullptr;
}

// The space, the ';' and the 5000-byte argument must each reach the engine unchanged as exactly
// one argv element, in a null-terminated array.
TEST(EngineRunnerTest, PassesEveryArgumentAsOneElement) {
  FakeEngine::newResult = FakeEngine::initResult = 0;
  const std::vector<std::string> args = {"tolvane", "-sOutputFile=/o/a b.pdf", "/in/x;rm -rf ~.xps",
                                         std::string(5000, 'p')};
  EXPECT_TRUE(runEngine(FakeEngine::api(), args).success);
  EXPECT_EQ(FakeEngine::received, args);
  EXPECT_TRUE(FakeEngine::nullTerminated);
}

// A table without deleteInstance fails before newInstance, so no function of the fake runs and the
// log stays empty.
TEST(EngineRunnerTest, IncompleteTableFailsWithoutCalls) {
  EngineApi api = FakeEngine::api();
  api.deleteInstance = nullptr;
  FakeEngine::calls.clear();
  EXPECT_FALSE(runEngine(api, {"tolvane"}).success);
  EXPECT_EQ(FakeEngine::calls, "");
}

}  // namespace
}  // namespace paxodor
