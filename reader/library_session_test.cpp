/*
 * Checks that scoped sessions nest and restore the one before, that destroying a current session
 * clears it, and that stampers attaching and detaching on several threads all see one
 * configuration that is made only once.
 */
#include "reader/library_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace paxodor {
namespace {

TEST(LibrarySession, CurrentForAScopeAndNeverAfterItsEnd) {
  LibrarySession* before = LibrarySession::current();
  LibrarySession outer;
  {
    const CurrentLibrarySession useOuter(outer);
    EXPECT_EQ(LibrarySession::current(), &outer);
    {
      LibrarySession inner;
      const CurrentLibrarySession useInner(inner);
      EXPECT_EQ(LibrarySession::current(), &inner);
    }
    EXPECT_EQ(LibrarySession::current(), &outer);
  }
  EXPECT_EQ(LibrarySession::current(), before);
  {
    auto gone = std::make_unique<LibrarySession>();
    LibrarySession::makeCurrent(gone.get());
    gone.reset();
    EXPECT_EQ(LibrarySession::current(), nullptr) << "a destroyed session is not left current";
  }
  // Puts back whatever was current before the test, since destroying gone left the current session
  // null.
  LibrarySession::makeCurrent(before);
}

// The configuration stands in for a real one: the session only keeps and drops it.
std::atomic<int> g_configsMade{0};
int g_token = 0;
// Wraps a static int in a shared_ptr whose deleter does nothing, and counts the calls, so the test
// can tell how often the session asked for a configuration.
std::shared_ptr<ReaderConfig> makeToken() {
  ++g_configsMade;
  return std::shared_ptr<ReaderConfig>(reinterpret_cast<ReaderConfig*>(&g_token),
                                       [](ReaderConfig*) {});
}

TEST(LibrarySession, StampersOnSeveralThreadsShareOneConfiguration) {
  LibrarySession session;
  g_configsMade = 0;
  // Holding one stamper for the whole test keeps the count above zero, so no thread's attach can
  // call make again, and g_configsMade must end at 1.
  session.attachStamper(makeToken);
  ReaderConfig* shared = session.readerConfig();
  ASSERT_NE(shared, nullptr);
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        session.attachStamper(makeToken);
        if (session.readerConfig() != shared) ++mismatches;
        session.detachStamper();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(g_configsMade, 1);
  EXPECT_EQ(session.stamperCount(), 1);
  session.detachStamper();
  EXPECT_EQ(session.stamperCount(), 0);
  EXPECT_EQ(session.readerConfig(), nullptr);
  // Dropping a stamper that was never counted still releases the configuration.
  session.setReaderConfig(makeToken());
  session.detachStamper();
  EXPECT_EQ(session.stamperCount(), 0);
  EXPECT_EQ(session.readerConfig(), nullptr);
}

}  // namespace
}  // namespace paxodor
