/*
 * Holds one libdeflate compressor per Deflater, allocated in the constructor (std::bad_alloc when
 * that fails) and freed in the destructor. A thread-local pointer names this thread's active
 * deflater; each Activation saves the previous pointer and restores it when destroyed, so
 * activations nest.
 */
#include "engine/deflater.h"

#include <libdeflate.h>

#include <new>

namespace paxodor::engine {
namespace {

thread_local Deflater* current = nullptr;

}  // namespace

Deflater::Deflater(int level) : compressor_(libdeflate_alloc_compressor(level)) {
  if (!compressor_) throw std::bad_alloc();
}

Deflater::~Deflater() { libdeflate_free_compressor(compressor_); }

size_t Deflater::bound(size_t size) const {
  return libdeflate_zlib_compress_bound(compressor_, size);
}

size_t Deflater::deflate(std::span<const unsigned char> in, std::span<unsigned char> out) {
  return libdeflate_zlib_compress(compressor_, in.data(), in.size(), out.data(), out.size());
}

Deflater* Deflater::active() { return current; }

Deflater::Activation::Activation(Deflater& deflater) : previous_(current) { current = &deflater; }
Deflater::Activation::~Activation() { current = previous_; }

}  // namespace paxodor::engine
