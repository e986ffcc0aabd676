#pragma once

// Shared by the writer's tests: repeatable randomness and clock, in-memory documents,
// files and external programs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "reader/crypto/md5.h"
#include "reader/crypto/rijndael.h"
#include "reader/crypto/testing/test_command.h"
#include "reader/report_error.h"
#include "testing/temp_dir.h"
#include "writer/pw_context.h"
#include "writer/pw_document.h"
#include "writer/pw_output.h"

namespace paxodor::testing {

// Silences the writer's reports for its lifetime.
struct Quiet {
  ScopedErrorHook hook{[](const ErrorReport&) {}};
};

// Bytes 0, 1, 2, ... restarting for every call.
inline void countingRandom(PwContext*, uint8_t* out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i);
}

// 2026-03-04 05:06:07, two hours east of UTC.
inline void fixedClock(PwContext*, PwLocalTime* out) {
  *out = PwLocalTime{2026, 3, 4, 5, 6, 7, 2 * 3600};
}

inline uint64_t fixedTick(PwContext*) { return 12345; }

inline void makeRepeatable(PwContext* ctx) {
  ctx->random = countingRandom;
  ctx->clock = fixedClock;
  ctx->tick = fixedTick;
}

// A context whose document is kept in memory (no file).
inline PwContext* newMemoryDocument(int compress = 0) {
  PwContext* ctx = pw_new();
  makeRepeatable(ctx);
  ctx->compress = compress;
  pw_open_output_file(ctx, nullptr);
  return ctx;
}

inline std::string buffered(PwContext* ctx) { return std::string(pw_output_buffered(ctx)); }

// What one writer call adds to the buffered output.
inline std::string appendedBy(PwContext* ctx, void (*write)(PwContext*)) {
  const size_t at = buffered(ctx).size();
  write(ctx);
  return buffered(ctx).substr(at);
}

// The bytes that pairs of hex digits stand for (a last unpaired digit is dropped).
inline std::string unhex(std::string_view hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return bytes;
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A PNG chunk with its length and CRC; `claimed` overrides the length written.
inline std::string pngChunk(const std::string& type, const std::string& data,
                            int64_t claimed = -1) {
  const uint32_t length = static_cast<uint32_t>(claimed < 0 ? data.size() : claimed);
  std::string chunk;
  for (int i = 3; i >= 0; --i) chunk += static_cast<char>(length >> (8 * i));
  const std::string body = type + data;
  const uLong crc =
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  chunk += body;
  for (int i = 3; i >= 0; --i) chunk += static_cast<char>(crc >> (8 * i));
  return chunk;
}

// Runs a command (our own fixed text with quoted paths) and collects what it prints on
// standard output and error together.
inline CommandResult run(const std::string& command) { return runCommand(command + " 2>&1"); }

inline std::string quote(const std::filesystem::path& path) {
  std::string text = "'";
  for (char c : path.string()) {
    if (c == '\'') {
      text += "'\\''";
    } else {
      text += c;
    }
  }
  return text + "'";
}

// The shared sample corpus beside the checkout.
inline const std::filesystem::path kCorpus =
    std::filesystem::path(PAXODOR_SOURCE_DIR).parent_path() / "shared" / "corpus" / "sample-pdfs";

// qpdf --check passes with no warnings.
inline void expectClean(const std::filesystem::path& pdf, const std::string& password = "") {
  const auto check =
      run("qpdf --check " + (password.empty() ? "" : "--password=" + quote(password) + " ") +
          quote(pdf));
  EXPECT_EQ(check.status, 0) << pdf << "\n" << check.output;
  EXPECT_THAT(check.output, ::testing::HasSubstr("No syntax or stream encoding errors"));
  EXPECT_THAT(check.output, ::testing::Not(::testing::HasSubstr("WARNING"))) << pdf;
}

// Decrypts an AESV2 body: IV, then CBC blocks with PKCS#5 padding.
inline std::string aesDecrypt(const uint8_t key[16], std::string_view body) {
  Rijndael cipher;
  cipher.makeKey(key, 16, 16);
  std::string out;
  uint8_t chain[16];
  std::memcpy(chain, body.data(), 16);
  for (size_t i = 16; i + 16 <= body.size(); i += 16) {
    uint8_t block[16];
    cipher.decryptBlock(reinterpret_cast<const uint8_t*>(body.data() + i), block);
    for (int k = 0; k < 16; ++k) out += static_cast<char>(block[k] ^ chain[k]);
    std::memcpy(chain, body.data() + i, 16);
  }
  const int pad = out.empty() ? 0 : static_cast<uint8_t>(out.back());
  if (pad < 1 || pad > 16) return "<bad padding>";
  out.resize(out.size() - static_cast<size_t>(pad));
  return out;
}

inline void aesObjectKey(const PwContext* ctx, int number, int generation, uint8_t key[16]) {
  uint8_t message[25];
  std::memcpy(message, ctx->fileKey.data(), 16);
  message[16] = static_cast<uint8_t>(number);
  message[17] = static_cast<uint8_t>(number >> 8);
  message[18] = static_cast<uint8_t>(number >> 16);
  message[19] = static_cast<uint8_t>(generation);
  message[20] = static_cast<uint8_t>(generation >> 8);
  std::memcpy(message + 21, "sAlT", 4);
  md5Digest(message, 25, key);
}

}  // namespace paxodor::testing
