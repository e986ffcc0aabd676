#pragma once

#include <cstddef>
#include <span>

struct libdeflate_compressor;

namespace paxodor::engine {

// Deflates whole buffers into zlib streams with one compressor, made once and used for
// every buffer: zlib's whole-buffer call makes, clears and frees a state of a quarter of a
// megabyte for every stream, and the heap grows and shrinks with each, which costs more
// than the compression of a small stream.
class Deflater {
 public:
  // What the PDF writer's streams are deflated with (see mupdf_wraps.cpp): no larger than
  // zlib's default level made them, for half its work.
  static constexpr int kStreamLevel = 6;

  // Throws std::bad_alloc.
  explicit Deflater(int level);
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // The most that deflating `size` bytes may write.
  size_t bound(size_t size) const;
  // Deflates `in` into `out` as a zlib stream; returns the size written, or 0 when it
  // does not fit.
  size_t deflate(std::span<const unsigned char> in, std::span<unsigned char> out);

  // The deflater in force on this thread for the PDF writer's streams, or null.
  static Deflater* active();

  // Puts a deflater in force on this thread while it lives.
  class Activation {
   public:
    explicit Activation(Deflater& deflater);
    ~Activation();
    Activation(const Activation&) = delete;
    Activation& operator=(const Activation&) = delete;

   private:
    Deflater* previous_;
  };

 private:
  libdeflate_compressor* compressor_;
};

}  // namespace paxodor::engine
