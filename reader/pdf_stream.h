#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "reader/byte_string.h"
#include "reader/pdf_object.h"
#include "reader/shared_file.h"

namespace paxodor {

enum StreamKind : int32_t {
  kStreamFile = 0,
  kStreamAsciiHex = 1,
  kStreamAscii85 = 2,
  kStreamLzw = 3,
  kStreamRunLength = 4,
  kStreamCcittFax = 5,
  kStreamDct = 6,
  kStreamFlate = 7,
  kStreamJbig2 = 8,
  kStreamJpx = 9,
  kStreamOther = 10,
};

enum StreamColorMode : int32_t { kColorModeGray = 0, kColorModeRgb = 1, kColorModeCmyk = 2 };

// The most one stream may allocate for its decoding state (predictor rows and the like);
// beyond it the stream reads as empty instead of exhausting memory.
constexpr int64_t kMaxStreamAllocation = int64_t{16} << 20;
// The most filters one stream may name. Each is a stream reading from the one below it,
// so a list of many thousands would nest calls that deep; real files name two or three.
constexpr int kMaxFilters = 64;

class SourceStream;

// The interface of every source, filter and decryption stream. Calling order: rewind,
// reads, close; rewind may follow close. The top of a chain is shared by PdfObject
// values through an intrusive count and owns the chain below it.
class PdfStream {
 public:
  PdfStream() = default;
  virtual ~PdfStream() = default;
  PdfStream(const PdfStream&) = delete;
  PdfStream& operator=(const PdfStream&) = delete;

  virtual StreamKind kind() const = 0;
  virtual void rewind() = 0;
  virtual void close() {}
  virtual int readChar() = 0;
  virtual int peekChar() = 0;
  // readChar and peekChar for hot loops: bytes a stream already holds in its window are
  // read without a virtual call.
  int getChar() { return windowNext_ < windowEnd_ ? *windowNext_++ : readChar(); }
  int lookChar() { return windowNext_ < windowEnd_ ? *windowNext_ : peekChar(); }
  // The bytes ready in the window (none when the stream keeps no window); a reader that
  // looks at them directly hands back how far it took them with consumeWindow.
  const uint8_t* windowNext() const { return windowNext_; }
  const uint8_t* windowEnd() const { return windowEnd_; }
  void consumeWindow(const uint8_t* to) { windowNext_ = to; }
  virtual int readRawChar() { return -1; }
  virtual int readBlock(uint8_t* buffer, int n);
  virtual char* readLine(char* buffer, int n);
  virtual int64_t tell() = 0;
  // direction >= 0: from the start; < 0: back from the end.
  virtual void seek(int64_t position, int direction) = 0;
  virtual std::unique_ptr<ByteString> postScriptFilter(int level, const char* indent);
  virtual bool isBinaryData(bool last) = 0;
  virtual SourceStream* baseSource() = 0;
  virtual PdfStream* undecoded() = 0;
  virtual PdfDict* dictionary() = 0;
  virtual bool isEncoding() const { return false; }
  virtual void imageColorParams(int* /*bitsPerComponent*/, StreamColorMode* /*mode*/) {}
  virtual PdfStream* upstream() { return nullptr; }

  void incRef() { ++refCount_; }
  int decRef() { return --refCount_; }
  int refCount() const { return refCount_; }

  // Stacks the decoding filters that the stream dictionary names on top of source.
  // depth bounds the references followed while resolving /Filter and /DecodeParms.
  static std::unique_ptr<PdfStream> applyFilters(std::unique_ptr<PdfStream> source,
                                                 const PdfObject& dict, int depth = 0);
  static std::unique_ptr<PdfStream> createFilter(const char* name,
                                                 std::unique_ptr<PdfStream> source,
                                                 const PdfObject& params, int depth = 0);

 protected:
  // The bytes [windowNext_, windowEnd_) are the stream's next bytes, ready in memory; a
  // stream that keeps such a window reads from it in readChar too, so that both ways of
  // reading agree. Streams without one leave both null.
  const uint8_t* windowNext_ = nullptr;
  const uint8_t* windowEnd_ = nullptr;

 private:
  int refCount_ = 1;
};

// A stream of undecoded bytes, holding the stream dictionary.
class SourceStream : public PdfStream {
 public:
  explicit SourceStream(PdfObject dict) : dict_(std::move(dict)) {}

  bool isBinaryData(bool last) override { return last; }
  SourceStream* baseSource() override { return this; }
  PdfStream* undecoded() override { return this; }
  PdfDict* dictionary() override { return dict_.isDict() ? dict_.dict() : nullptr; }
  std::unique_ptr<ByteString> postScriptFilter(int, const char*) override {
    return std::make_unique<ByteString>();
  }

  virtual std::unique_ptr<SourceStream> makeSubrange(int64_t start, bool limited, int64_t length,
                                                     PdfObject dict) = 0;
  virtual const char* fileName() const { return nullptr; }
  virtual int64_t startOffset() const = 0;
  virtual void shiftStart(int64_t delta) = 0;

 protected:
  PdfObject dict_;
};

// A filter over one source stream, which it owns.
class DecodingStream : public PdfStream {
 public:
  explicit DecodingStream(std::unique_ptr<PdfStream> source) : source_(std::move(source)) {}

  void close() override { source_->close(); }
  int64_t tell() override { return source_->tell(); }
  void seek(int64_t, int) override {}
  std::unique_ptr<ByteString> postScriptFilter(int, const char*) override { return nullptr; }
  SourceStream* baseSource() override { return source_->baseSource(); }
  PdfStream* undecoded() override { return source_->undecoded(); }
  PdfDict* dictionary() override { return source_->dictionary(); }
  PdfStream* upstream() override { return source_.get(); }

 protected:
  std::unique_ptr<PdfStream> source_;
};

// A byte range of the document's shared file. Each stream reads at its own position,
// so sub-ranges can be read interleaved, and none moves the shared position.
class FileSourceStream : public SourceStream {
 public:
  FileSourceStream(std::shared_ptr<SharedFile> file, int64_t start, bool limited, int64_t length,
                   PdfObject dict);

  StreamKind kind() const override { return kStreamFile; }
  void rewind() override;
  int readChar() override { return (windowNext_ < windowEnd_ || refill()) ? *windowNext_++ : -1; }
  int peekChar() override { return (windowNext_ < windowEnd_ || refill()) ? *windowNext_ : -1; }
  int readBlock(uint8_t* buffer, int n) override;
  int64_t tell() override { return bufferPosition_ + (windowNext_ - data_); }
  void seek(int64_t position, int direction) override;
  std::unique_ptr<SourceStream> makeSubrange(int64_t start, bool limited, int64_t length,
                                             PdfObject dict) override;
  int64_t startOffset() const override { return start_; }
  void shiftStart(int64_t delta) override;
  const std::shared_ptr<SharedFile>& sharedFile() const { return file_; }

 private:
  static constexpr int kBufferSize = 256;
  static constexpr int kLargeBufferSize = 16384;
  bool refill();
  void emptyBuffer() { windowNext_ = windowEnd_ = data_; }

  std::shared_ptr<SharedFile> file_;
  int64_t start_;
  bool limited_;
  int64_t length_;
  uint8_t buffer_[kBufferSize];
  std::unique_ptr<uint8_t[]> large_;
  uint8_t* data_ = buffer_;  // buffer_ or large_
  int refills_ = 0;
  int64_t bufferPosition_;  // of data_[0]
};

// Bytes in a caller's buffer, which must outlive the stream.
class MemorySourceStream : public SourceStream {
 public:
  MemorySourceStream(const uint8_t* buffer, uint32_t start, uint32_t length, PdfObject dict);

  StreamKind kind() const override { return kStreamOther; }
  void rewind() override { windowNext_ = buffer_ + start_; }
  int readChar() override { return windowNext_ < windowEnd_ ? *windowNext_++ : -1; }
  int peekChar() override { return windowNext_ < windowEnd_ ? *windowNext_ : -1; }
  int readBlock(uint8_t* buffer, int n) override;
  int64_t tell() override { return windowNext_ - buffer_; }
  void seek(int64_t position, int direction) override;
  std::unique_ptr<SourceStream> makeSubrange(int64_t start, bool limited, int64_t length,
                                             PdfObject dict) override;
  int64_t startOffset() const override { return start_; }
  void shiftStart(int64_t delta) override;
  // Moves the stream onto another range of the same buffer, rewound.
  void setRange(uint32_t start, uint32_t length) {
    start_ = start;
    length_ = length;
    windowNext_ = buffer_ + start;
    windowEnd_ = buffer_ + start + length;
  }

 private:
  const uint8_t* buffer_;
  uint32_t start_ = 0;
  uint32_t length_ = 0;
};

// Reads on from wherever an enclosing stream (not owned) stands: the objects of an
// object stream.
class EmbeddedSourceStream : public SourceStream {
 public:
  EmbeddedSourceStream(PdfStream* enclosing, PdfObject dict, bool limited, uint32_t length)
      : SourceStream(std::move(dict)),
        enclosing_(enclosing),
        limited_(limited),
        remaining_(length) {}

  StreamKind kind() const override { return enclosing_->kind(); }
  void rewind() override {}
  int readChar() override;
  int peekChar() override;
  int readBlock(uint8_t* buffer, int n) override;
  int64_t tell() override { return enclosing_->tell(); }
  void seek(int64_t, int) override {}
  std::unique_ptr<SourceStream> makeSubrange(int64_t, bool, int64_t, PdfObject) override {
    return nullptr;
  }
  int64_t startOffset() const override { return 0; }
  void shiftStart(int64_t) override {}

 private:
  PdfStream* enclosing_;
  bool limited_;
  uint32_t remaining_;
};

// Stands in for a filter that cannot be built: reads as empty.
class EmptyStream : public DecodingStream {
 public:
  using DecodingStream::DecodingStream;
  StreamKind kind() const override { return kStreamOther; }
  void rewind() override {}
  int readChar() override { return -1; }
  int peekChar() override { return -1; }
  int readBlock(uint8_t*, int) override { return 0; }
  void close() override { source_->close(); }
  bool isBinaryData(bool) override { return false; }
};

// Keeps the next n bytes of its source visible (peekAt).
class LookAheadStream : public DecodingStream {
 public:
  LookAheadStream(std::unique_ptr<PdfStream> source, int n)
      : DecodingStream(std::move(source)), buffer_(static_cast<size_t>(n < 1 ? 1 : n), -1) {}

  StreamKind kind() const override { return kStreamOther; }
  void rewind() override;
  int readChar() override;
  int peekChar() override { return buffer_[0]; }
  bool isBinaryData(bool) override { return source_->isBinaryData(true); }
  int peekAt(int i) const { return buffer_[static_cast<size_t>(i)]; }

 private:
  std::vector<int> buffer_;
};

}  // namespace paxodor
