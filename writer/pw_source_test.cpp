/*
 * Tests the file source's piece sizes, offset, limit and error reports, the hex copy's line
 * breaks, a memory source with no bytes, an AES-encrypted copy and an RC4-encrypted compressed
 * copy. Each test builds a memory document, notes the size of what was already written, and
 * compares only the output that follows it.
 */
#include "writer/pw_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "reader/report_error.h"
#include "writer/pw_encryption.h"
#include "writer/pw_output.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

using testing::buffered;
using testing::newMemoryDocument;
using testing::Quiet;

// A limit of 0 reads to the end of the file.
PwSource fileSource(const std::filesystem::path& path, int64_t start = 0, int64_t limit = 0) {
  PwSource source;
  source.init = pw_file_source_init;
  source.fill = pw_file_source_fill;
  source.end = pw_file_source_end;
  source.fileName = path.string();
  source.startOffset = start;
  source.lengthLimit = limit;
  return source;
}

// Byte i is i*7+3 truncated to char, so the data is not uniform and starts 3, 10 (hex 03 0A).
std::string bytesOf(size_t n) {
  std::string data;
  for (size_t i = 0; i < n; ++i) data += static_cast<char>(i * 7 + 3);
  return data;
}

TEST(PwSourceTest, FileSourceDeliversPiecesOffsetsAndLimits) {
  testing::TempDir dir;
  const std::string data = bytesOf(3000);
  testing::writeFile(dir / "d.bin", data);
  PwContext* ctx = newMemoryDocument();
  std::vector<size_t> pieces;
  PwSource source = fileSource(dir / "d.bin");
  pw_file_source_init(ctx, &source);
  while (pw_file_source_fill(ctx, &source)) pieces.push_back(source.count);
  pw_file_source_end(ctx, &source);
  // 3000 bytes in pieces of at most 1024: 1024 + 1024 + 952.
  EXPECT_THAT(pieces, ::testing::ElementsAre(1024u, 1024u, 952u));

  // Offset 100, limit 50: exactly bytes 100 to 149 reach the output.
  PwSource window = fileSource(dir / "d.bin", 100, 50);
  size_t at = buffered(ctx).size();
  pw_copy_source(ctx, &window);
  EXPECT_EQ(buffered(ctx).substr(at), data.substr(100, 50));

  std::vector<int> kinds;
  {
    ScopedErrorHook hook([&](const ErrorReport& r) { kinds.push_back(r.category); });
    // Starts 10 bytes before the end with a limit of 50, so only 10 are read and end reports the
    // file as short.
    PwSource tooLong = fileSource(dir / "d.bin", 2990, 50);
    pw_copy_source(ctx, &tooLong);
    PwSource missing = fileSource(dir / "missing.bin");
    at = buffered(ctx).size();
    pw_copy_source(ctx, &missing);
    EXPECT_EQ(buffered(ctx).size(), at) << "a file that cannot be opened delivers nothing";
  }
  // One report for the short file and one for the failed open, both in the output category.
  EXPECT_THAT(kinds, ::testing::ElementsAre(kPwOutput, kPwOutput));
  Quiet quiet;
  pw_delete_context(ctx);
}

TEST(PwSourceTest, HexCopyBreaksLinesEvery64Digits) {
  PwContext* ctx = newMemoryDocument();
  std::string data = bytesOf(40);
  PwSource source;
  source.fill = pw_memory_source_fill;
  source.buffer = reinterpret_cast<uint8_t*>(data.data());
  source.bufferSize = data.size();
  const size_t at = buffered(ctx).size();
  pw_copy_source_hex(ctx, &source);
  const std::string hex = buffered(ctx).substr(at);
  // 40 bytes make 80 digits: 64, the carriage return after the 64th, 16 more, then "> ".
  ASSERT_EQ(hex.size(), 64u + 1 + 16 + 2);
  EXPECT_EQ(hex[64], '\r');
  EXPECT_EQ(hex.substr(0, 4), "030A");
  EXPECT_TRUE(hex.ends_with("> "));
  Quiet quiet;
  pw_delete_context(ctx);
}

TEST(PwSourceTest, MemorySourceWithNoBytesGivesOneEmptyPiece) {
  PwContext* ctx = newMemoryDocument();
  uint8_t nothing = 0;
  PwSource source;
  source.buffer = &nothing;
  source.bufferSize = 0;
  // The empty buffer is still handed out once as a piece of count 0; the second fill sees data set
  // and stops.
  EXPECT_EQ(pw_memory_source_fill(ctx, &source), 1);
  EXPECT_EQ(source.count, 0u);
  EXPECT_EQ(pw_memory_source_fill(ctx, &source), 0);
  Quiet quiet;
  pw_delete_context(ctx);
}

TEST(PwSourceTest, CryptCopyEncryptsWholeBodiesWithAes) {
  // 100 is not a multiple of the 16-byte block, 96 is, and 0 is an empty body.
  for (size_t n : {100u, 96u, 0u}) {
    PwContext* ctx = newMemoryDocument();
    ctx->encryptionMode = 3;
    ctx->keyLength = 16;
    ctx->fileKey.fill(9);
    std::string data = bytesOf(n);
    PwSource source;
    source.fill = pw_memory_source_fill;
    source.buffer = reinterpret_cast<uint8_t*>(data.data());
    source.bufferSize = data.size();
    // Written before at is taken, so the compared body holds only what the crypt copy writes.
    pw_put_stream_keyword(ctx);
    const size_t at = buffered(ctx).size();
    pw_copy_source_crypt(ctx, &source, 4, 0);
    const std::string body = buffered(ctx).substr(at);
    // A 16-byte prefix, then data padded up to the next whole block with at least one byte added:
    // 100 and 96 both give 16 + 112 = 128, and 0 gives 16 + 16 = 32.
    EXPECT_EQ(body.size(), 16 + (n / 16 + 1) * 16);
    uint8_t key[16];
    testing::aesObjectKey(ctx, 4, 0, key);
    EXPECT_EQ(testing::aesDecrypt(key, body), data);
    Quiet quiet;
    pw_delete_context(ctx);
  }
}

TEST(PwSourceTest, CompressedCopyWithRc4RoundTrips) {
  PwContext* ctx = newMemoryDocument(6);
  ctx->encryptionMode = 1;
  ctx->keyLength = 5;
  ctx->fileKey.fill(3);
  // 5000 identical bytes compress to far fewer than 200.
  std::string data(5000, 'z');
  PwSource source;
  source.fill = pw_memory_source_fill;
  source.buffer = reinterpret_cast<uint8_t*>(data.data());
  source.bufferSize = data.size();
  const size_t at = buffered(ctx).size();
  pw_copy_source_compressed(ctx, &source, 2, 0);
  const std::string body = buffered(ctx).substr(at);
  EXPECT_LT(body.size(), 200u);
  // RC4 applied twice with the same key gives back its input, so encrypting the body again with
  // the object's key recovers the compressed bytes.
  const std::string plain = pw_encrypt_object_bytes(ctx, 2, 0, body.data(), body.size());
  EXPECT_EQ(static_cast<uint8_t>(plain[0]), 0x78) << "a zlib stream after decryption";
  Quiet quiet;
  pw_delete_context(ctx);
}

}  // namespace
}  // namespace paxodor
