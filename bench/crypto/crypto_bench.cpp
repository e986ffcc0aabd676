// Throughput of the digests and ciphers, and the per-object cost of an encrypted
// document (one MD5 of a short message plus a key schedule).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "reader/crypto/aes_decrypt.h"
#include "reader/crypto/md5.h"
#include "reader/crypto/rc4.h"
#include "reader/crypto/rijndael.h"
#include "reader/crypto/sha256.h"

namespace paxodor {
namespace {

// Byte i is the low eight bits of i * 131 + 7, so the input starts 7, 138, 13 for i = 0, 1, 2:
// varied bytes, the same on every run.
std::vector<std::uint8_t> data(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 131 + 7);
  return out;
}

// Reports throughput from the first argument. It suits only benchmarks whose range(0) is the input
// length in bytes; the AES ones count their fixed 64 KiB themselves.
void setBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_Md5(benchmark::State& state) {
  const auto in = data(static_cast<std::size_t>(state.range(0)));
  std::uint8_t digest[16];
  for (auto _ : state) {
    md5Digest(in.data(), static_cast<std::int64_t>(in.size()), digest);
    benchmark::DoNotOptimize(digest);
  }
  setBytes(state);
}
// 64 bytes shows the cost per call; 65536 bytes shows steady throughput.
BENCHMARK(BM_Md5)->Arg(64)->Arg(1 << 16);

void BM_Sha256(benchmark::State& state) {
  const auto in = data(static_cast<std::size_t>(state.range(0)));
  std::uint8_t digest[32];
  for (auto _ : state) {
    sha256Digest(in.data(), static_cast<std::int64_t>(in.size()), digest);
    benchmark::DoNotOptimize(digest);
  }
  setBytes(state);
}
BENCHMARK(BM_Sha256)->Arg(64)->Arg(1 << 16);

void BM_Rc4(benchmark::State& state) {
  auto buffer = data(static_cast<std::size_t>(state.range(0)));
  const auto key = data(16);
  std::uint8_t s[256];
  // Keyed once, outside the timed loop, so only the keystream processing is measured.
  rc4Init(key.data(), 16, s);
  std::uint8_t x = 0, y = 0;
  for (auto _ : state) {
    // Works in place on the same buffer each iteration; ClobberMemory keeps the writes from being
    // optimized away.
    rc4Process(s, x, y, buffer.data(), buffer.data(), buffer.size());
    benchmark::ClobberMemory();
  }
  setBytes(state);
}
BENCHMARK(BM_Rc4)->Arg(1 << 16);

void BM_AesCbcEncrypt(benchmark::State& state) {
  auto buffer = data(1 << 16);
  const auto key = data(32);
  Rijndael cipher;
  // Each registered pair goes to makeKey as given: {16, 16}, {32, 16} and {32, 32}.
  cipher.makeKey(key.data(), static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  // A zero chaining block at the start; the buffer is encrypted again in place on every iteration.
  std::uint8_t chain[32] = {};
  for (auto _ : state) {
    cipher.encrypt(ChainMode::kCbc, chain, buffer.data(), buffer.data(), buffer.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (1 << 16));
}
BENCHMARK(BM_AesCbcEncrypt)->Args({16, 16})->Args({32, 16})->Args({32, 32});

void BM_AesCbcDecrypt(benchmark::State& state) {
  const auto buffer = data(1 << 16);
  const auto key = data(32);
  AesDecryptState aes;
  // An argument of 16 selects the 128-bit key expansion; any other value, here 32, selects the
  // 256-bit one.
  if (state.range(0) == 16) {
    aesExpandKey(aes, key.data());
  } else {
    aes256ExpandKey(aes, key.data());
  }
  for (auto _ : state) {
    // Steps through 65536 bytes as 4096 blocks of 16.
    for (std::size_t at = 0; at < buffer.size(); at += 16) {
      aesDecryptBlock(aes, buffer.data() + at, false);
    }
    benchmark::DoNotOptimize(aes.buf);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (1 << 16));
}
BENCHMARK(BM_AesCbcDecrypt)->Arg(16)->Arg(32);

// What every string or stream of an encrypted document costs before its first byte.
void BM_ObjectKeySetup(benchmark::State& state) {
  auto message = data(25);
  std::uint8_t key[16];
  AesDecryptState aes;
  std::uint8_t s[256];
  for (auto _ : state) {
    md5Digest(message.data(), 25, key);
    // Argument 0 measures an RC4 key schedule after the digest, 1 an AES one.
    if (state.range(0) == 0) {
      rc4Init(key, 16, s);
      benchmark::DoNotOptimize(s);
    } else {
      aesExpandKey(aes, key);
      benchmark::DoNotOptimize(aes.cipher);
    }
    // Changes the message so that each iteration digests different input; the byte wraps after 256
    // steps.
    ++message[0];
  }
}
BENCHMARK(BM_ObjectKeySetup)->Arg(0)->Arg(1);

}  // namespace
}  // namespace paxodor

BENCHMARK_MAIN();
