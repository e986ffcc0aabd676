/*
 * Implements the reading side of the stream classes. The PdfStream defaults build block and line
 * reads on readChar and peekChar. The file source buffers a byte range of the shared file and
 * reads at its own position. The memory source serves a range of a caller's buffer, with every
 * position clamped to that range. The embedded source counts down an optional length while reading
 * through an enclosing stream. The look-ahead filter keeps a queue of upcoming bytes. File and
 * memory sources make readChar and readBlock consume the same window, so mixed reads agree.
 */
#include "reader/pdf_stream.h"

#include <algorithm>
#include <cstring>

namespace paxodor {

// Costs one virtual readChar per byte and stops at end of data, so the count returned can be below
// n.
int PdfStream::readBlock(uint8_t* buffer, int n) {
  int count = 0;
  while (count < n) {
    int c = readChar();
    if (c < 0) break;
    buffer[count++] = static_cast<uint8_t>(c);
  }
  return count;
}

char* PdfStream::readLine(char* buffer, int n) {
  // Returns null only when no byte is left, and n is never exceeded. With n=5, "GHIJKL" yields
  // "GHIJ" and then "KL".
  if (n < 1 || peekChar() < 0) return nullptr;
  int i = 0;
  while (i < n - 1) {
    int c = readChar();
    if (c < 0 || c == '\n') break;
    if (c == '\r') {
      if (peekChar() == '\n') readChar();
      break;
    }
    buffer[i++] = static_cast<char>(c);
  }
  buffer[i] = '\0';
  return buffer;
}

std::unique_ptr<ByteString> PdfStream::postScriptFilter(int, const char*) {
  return std::make_unique<ByteString>();
}

// ---------------------------------------------------------------------------------------

FileSourceStream::FileSourceStream(std::shared_ptr<SharedFile> file, int64_t start, bool limited,
                                   int64_t length, PdfObject dict)
    : SourceStream(std::move(dict)),
      file_(std::move(file)),
      start_(start < 0 ? 0 : start),
      limited_(limited),
      length_(length < 0 ? 0 : length),
      bufferPosition_(start_) {
  emptyBuffer();
}

void FileSourceStream::rewind() {
  emptyBuffer();
  bufferPosition_ = start_;
}

bool FileSourceStream::refill() {
  // Moves bufferPosition_ past the bytes already taken so it again names data_[0]; this must
  // happen before data_ can switch buffers.
  bufferPosition_ += windowEnd_ - data_;
  // Most streams are a single object of a few hundred bytes; one that goes on being read
  // (stream data) moves to a larger buffer.
  if (!large_ && ++refills_ > 2) {
    large_ = std::make_unique_for_overwrite<uint8_t[]>(kLargeBufferSize);
    data_ = large_.get();
  }
  emptyBuffer();
  int64_t n = large_ ? kLargeBufferSize : kBufferSize;
  if (limited_) {
    // A limited stream reads nothing past start_ + length_. For example, start 17 with length
    // 70000 stops at offset 70017.
    int64_t left = start_ + length_ - bufferPosition_;
    if (left <= 0) return false;
    n = std::min(n, left);
  }
  const int64_t got = file_->readAt(bufferPosition_, data_, n);
  // At end or on a read error the window stays empty, so every later read tries refill again and
  // fails.
  if (got <= 0) return false;
  windowEnd_ = data_ + got;
  return true;
}

int FileSourceStream::readBlock(uint8_t* buffer, int n) {
  int count = 0;
  while (count < n) {
    if (windowNext_ >= windowEnd_ && !refill()) break;
    // Copies whole window-sized pieces and refills only once the window is used up.
    const int chunk = static_cast<int>(std::min<int64_t>(n - count, windowEnd_ - windowNext_));
    std::memcpy(buffer + count, windowNext_, static_cast<size_t>(chunk));
    windowNext_ += chunk;
    count += chunk;
  }
  return count;
}

void FileSourceStream::seek(int64_t position, int direction) {
  if (direction >= 0) {
    bufferPosition_ = std::max<int64_t>(position, 0);
  } else {
    // A back-from-end position is clamped to the file size. On a 500-byte file, seek(1024, -1)
    // lands at 0 and seek(10, -1) at 490.
    int64_t size = std::max<int64_t>(file_->size(), 0);
    bufferPosition_ = size - std::clamp<int64_t>(position, 0, size);
  }
  emptyBuffer();
}

std::unique_ptr<SourceStream> FileSourceStream::makeSubrange(int64_t start, bool limited,
                                                             int64_t length, PdfObject dict) {
  return std::make_unique<FileSourceStream>(file_, start, limited, length, std::move(dict));
}

void FileSourceStream::shiftStart(int64_t delta) {
  // The start never drops below file offset 0, and the stream restarts there. For example, start
  // 480 shifted by -400 gives 80.
  start_ = std::max<int64_t>(start_ + delta, 0);
  emptyBuffer();
  bufferPosition_ = start_;
}

// ---------------------------------------------------------------------------------------

MemorySourceStream::MemorySourceStream(const uint8_t* buffer, uint32_t start, uint32_t length,
                                       PdfObject dict)
    : SourceStream(std::move(dict)), buffer_(buffer) {
  setRange(start, length);
}

int MemorySourceStream::readBlock(uint8_t* buffer, int n) {
  if (n <= 0) return 0;
  // Serves only the window, without refilling, so it returns 0 at the range end.
  int64_t count = std::min<int64_t>(n, windowEnd_ - windowNext_);
  std::memcpy(buffer, windowNext_, static_cast<size_t>(count));
  windowNext_ += count;
  return static_cast<int>(count);
}

void MemorySourceStream::seek(int64_t position, int direction) {
  int64_t end = static_cast<int64_t>(start_) + length_;
  // The clamp keeps positions inside [start_, end]. On "0123456789", seek(3, -1) stands at '7' and
  // seek(100, 0) at the end.
  if (direction < 0) position = end - position;
  position = std::clamp<int64_t>(position, start_, end);
  windowNext_ = buffer_ + position;
}

std::unique_ptr<SourceStream> MemorySourceStream::makeSubrange(int64_t start, bool limited,
                                                               int64_t length, PdfObject dict) {
  int64_t end = static_cast<int64_t>(start_) + length_;
  // The subrange is clipped to this stream's range. Start 4 with length 100 on ten bytes gives
  // length 6.
  start = std::clamp<int64_t>(start, start_, end);
  if (!limited || length < 0 || start + length > end) length = end - start;
  return std::make_unique<MemorySourceStream>(buffer_, static_cast<uint32_t>(start),
                                              static_cast<uint32_t>(length), std::move(dict));
}

void MemorySourceStream::shiftStart(int64_t delta) {
  // The clamp keeps the start at 0 or above and the length at 0 or above; setRange also rewinds.
  delta = std::clamp<int64_t>(delta, -static_cast<int64_t>(start_), length_);
  setRange(static_cast<uint32_t>(start_ + delta), static_cast<uint32_t>(length_ - delta));
}

// ---------------------------------------------------------------------------------------

int EmbeddedSourceStream::readChar() {
  // Only a limited stream counts down; an unlimited one reads until the enclosing stream ends.
  if (limited_) {
    if (remaining_ == 0) return -1;
    --remaining_;
  }
  return enclosing_->readChar();
}

int EmbeddedSourceStream::peekChar() {
  if (limited_ && remaining_ == 0) return -1;
  return enclosing_->peekChar();
}

int EmbeddedSourceStream::readBlock(uint8_t* buffer, int n) {
  if (n <= 0) return 0;
  // Asks for no more than remaining and subtracts the count actually read.
  if (limited_ && static_cast<uint32_t>(n) > remaining_) n = static_cast<int>(remaining_);
  int count = enclosing_->readBlock(buffer, n);
  if (limited_) remaining_ -= static_cast<uint32_t>(count);
  return count;
}

// ---------------------------------------------------------------------------------------

void LookAheadStream::rewind() {
  source_->rewind();
  // Refills the entire queue after the source rewinds. readChar then shifts the queue left and
  // appends the next source byte, which is -1 once the source is exhausted.
  for (int& v : buffer_) v = source_->readChar();
}

int LookAheadStream::readChar() {
  int c = buffer_[0];
  std::copy(buffer_.begin() + 1, buffer_.end(), buffer_.begin());
  buffer_.back() = source_->readChar();
  return c;
}

}  // namespace paxodor
