#pragma once

// What the PDF library shares between its users in a process: the reader's configuration,
// the image decoders that the filter chain builds, and the count of live stampers that
// keeps the configuration alive. The library's start-up makes the one session and makes it
// current; the reader's deep lookups (CMaps by name, encoding maps, the filter chain) reach
// it through LibrarySession::current(). Tests and tools may make a session of their own
// current for a while (CurrentLibrarySession).

#include <memory>
#include <mutex>

namespace paxodor {

class PdfObject;
class PdfStream;
class ReaderConfig;

// The JBIG2 and JPEG 2000 decoders live in a layer above the reader and hand their
// constructors to a session; without them those streams read as empty.
using Jbig2StreamMaker = std::unique_ptr<PdfStream> (*)(std::unique_ptr<PdfStream> source,
                                                        PdfObject globals);
using JpxStreamMaker = std::unique_ptr<PdfStream> (*)(std::unique_ptr<PdfStream> source);

struct ImageDecoderRegistry {
  Jbig2StreamMaker jbig2 = nullptr;
  JpxStreamMaker jpx = nullptr;
};

class LibrarySession {
 public:
  // Builds the configuration that the first stamper brings to life; the configuration
  // belongs to a layer above this one.
  using ConfigMaker = std::shared_ptr<ReaderConfig> (*)();

  LibrarySession() = default;
  // A session that is still current stops being so.
  ~LibrarySession();
  LibrarySession(const LibrarySession&) = delete;
  LibrarySession& operator=(const LibrarySession&) = delete;

  // The session the reader uses, or null when the library has not started.
  static LibrarySession* current();
  // Makes session (null: none) the one the reader uses; gives the one it replaces.
  static LibrarySession* makeCurrent(LibrarySession* session);

  ImageDecoderRegistry& imageDecoders() { return decoders_; }
  const ImageDecoderRegistry& imageDecoders() const { return decoders_; }

  // The shared configuration, or null while no stamper keeps one alive.
  ReaderConfig* readerConfig() const;
  // Replaces the configuration (null removes it); the session keeps a reference.
  void setReaderConfig(std::shared_ptr<ReaderConfig> config);

  // A stamper comes to life: the first one (count 0) gets a configuration from make, which
  // replaces whatever the session held.
  void attachStamper(ConfigMaker make);
  // A stamper goes: the count drops when above 0, and the last one (or one when none was
  // counted) takes the configuration with it.
  void detachStamper();
  int stamperCount() const;

 private:
  // Guards the count and the configuration. Recursive, since making or dropping a
  // configuration may look up the current one on the same thread.
  mutable std::recursive_mutex mutex_;
  int stamperCount_ = 0;
  std::shared_ptr<ReaderConfig> config_;
  ImageDecoderRegistry decoders_;
};

// Makes a session current for a scope, then restores the one before.
class CurrentLibrarySession {
 public:
  explicit CurrentLibrarySession(LibrarySession& session)
      : previous_(LibrarySession::makeCurrent(&session)) {}
  ~CurrentLibrarySession() { LibrarySession::makeCurrent(previous_); }
  CurrentLibrarySession(const CurrentLibrarySession&) = delete;
  CurrentLibrarySession& operator=(const CurrentLibrarySession&) = delete;

 private:
  LibrarySession* previous_;
};

}  // namespace paxodor
