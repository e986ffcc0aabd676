/*
 * Keeps the process-wide current session in an atomic pointer, and each session's stamper count
 * and configuration under its own mutex. The configuration is made when the count leaves zero and
 * dropped when the last stamper detaches.
 */
#include "reader/library_session.h"

#include <atomic>
#include <utility>

namespace paxodor {

namespace {

std::atomic<LibrarySession*> g_currentSession{nullptr};

}  // namespace

LibrarySession::~LibrarySession() {
  LibrarySession* self = this;
  // Clears the pointer only if it still names this session, so a different current session is left
  // alone.
  g_currentSession.compare_exchange_strong(self, nullptr);
}

LibrarySession* LibrarySession::current() { return g_currentSession.load(); }

LibrarySession* LibrarySession::makeCurrent(LibrarySession* session) {
  return g_currentSession.exchange(session);
}

ReaderConfig* LibrarySession::readerConfig() const {
  std::lock_guard lock(mutex_);
  return config_.get();
}

void LibrarySession::setReaderConfig(std::shared_ptr<ReaderConfig> config) {
  std::lock_guard lock(mutex_);
  config_ = std::move(config);
}

void LibrarySession::attachStamper(ConfigMaker make) {
  std::lock_guard lock(mutex_);
  if (stamperCount_ == 0) {
    config_.reset();
    if (make) config_ = make();
  }
  ++stamperCount_;
}

void LibrarySession::detachStamper() {
  std::lock_guard lock(mutex_);
  // last is taken before the decrement, so a count of 0 or 1 both release the configuration.
  const bool last = stamperCount_ <= 1;
  if (stamperCount_ > 0) --stamperCount_;
  if (last) config_.reset();
}

int LibrarySession::stamperCount() const {
  std::lock_guard lock(mutex_);
  return stamperCount_;
}

}  // namespace paxodor
