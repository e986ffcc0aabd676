/*
 * Exercises the output layer: the formatter, string and name escaping, buffer growth and flushing
 * through a replaced write callback, and stream bodies with deflate and RC4 or AES encryption.
 * Most cases build an in-memory document, note how much is buffered, run an action and compare
 * only the bytes appended after that mark. Error reports are captured by a scoped hook that
 * records each report's category. Contexts are deleted through a deleter that silences whatever
 * teardown reports. FailingSink keeps static state, so each case that installs it first resets its
 * room and data.
 */
#include "writer/pw_output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "reader/crypto/md5.h"
#include "reader/report_error.h"
#include "writer/pw_encryption.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

using testing::aesDecrypt;
using testing::aesObjectKey;
using testing::buffered;
using testing::newMemoryDocument;

// Runs the action with a hook that records the category of every error report made during it, in
// order. The hook is removed when it leaves scope on return.
std::vector<int> collectKinds(const std::function<void()>& action) {
  std::vector<int> kinds;
  ScopedErrorHook hook([&](const ErrorReport& r) { kinds.push_back(r.category); });
  action();
  return kinds;
}

// Lets unique_ptr own a context. The quiet hook swallows any report pw_delete_context makes, so
// teardown adds nothing to what a case expects.
struct Deleter {
  void operator()(PwContext* ctx) const {
    ScopedErrorHook quiet([](const ErrorReport&) {});
    pw_delete_context(ctx);
  }
};
using ContextPtr = std::unique_ptr<PwContext, Deleter>;

TEST(PwFormatterTest, IntegerConversions) {
  ContextPtr ctx(pw_new());
  EXPECT_EQ(pw_sprintf(ctx.get(), "%010ld", 1234L), "0000001234");
  EXPECT_EQ(pw_sprintf(ctx.get(), "%05ld", 0L), "00000");
  EXPECT_EQ(pw_sprintf(ctx.get(), "%d", -5), "-5");
  EXPECT_EQ(pw_sprintf(ctx.get(), "%4d", 0), "0000");
  EXPECT_EQ(pw_sprintf(ctx.get(), "%4d", 7), "   7");
  EXPECT_EQ(pw_sprintf(ctx.get(), "%X", 255), "FF");
  // %X prints the 32-bit two's-complement form, so -1 gives eight F digits. INT_MIN and LONG_MIN
  // check that the sign of the most negative values comes out with every digit.
  EXPECT_EQ(pw_sprintf(ctx.get(), "%X", -1), "FFFFFFFF");
  EXPECT_EQ(pw_sprintf(ctx.get(), "%d", INT_MIN), "-2147483648");
  EXPECT_EQ(pw_sprintf(ctx.get(), "%ld", LONG_MIN), "-9223372036854775808");
  EXPECT_EQ(pw_sprintf(ctx.get(), "%ld", 5000000000L), "5000000000");
  EXPECT_EQ(pw_sprintf(ctx.get(), "%c%s%%", 'a', "bc"), "abc%");
  EXPECT_EQ(pw_sprintf(ctx.get(), "%s", std::string(5000, 'n').c_str()).size(), 5000u)
      << "no fixed limit on a formatted piece";
}

TEST(PwFormatterTest, RealsUseFloatDigitsAndDropTrailingZeros) {
  ContextPtr ctx(pw_new());
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {{1.05, "1.05"},        {0.33333, "0.3333"}, {2.99999, "3"},
                        {612, "612"},          {-0.00004, "0"},     {40000.4, "40000"},
                        {-12.5, "-12.5"},      {0.000014, "0"},     {32767.99999, "32768"},
                        {-0.00006, "-0.0001"}, {-0.00001, "0"},     {0.5, "0.5"}};
  for (const Case& c : cases) {
    std::string out;
    pw_format_real(ctx.get(), out, c.value);
    EXPECT_EQ(out, c.text) << c.value;
  }
  // Raising floatDigits to 6 gives six decimals, so 0.1234567 rounds to 0.123457.
  ctx->floatDigits = 6;
  std::string out;
  pw_format_real(ctx.get(), out, 0.1234567);
  EXPECT_EQ(out, "0.123457");
}

// Values beyond the int range are clamped to plus or minus 2147483647, infinity gives the maximum
// and NaN gives "0". Each makes exactly one kPwValue report.
TEST(PwFormatterTest, HostileRealsAreClampedAndReported) {
  ContextPtr ctx(pw_new());
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {{3e9, "2147483647"},
                        {-3e9, "-2147483647"},
                        {std::numeric_limits<double>::infinity(), "2147483647"},
                        {std::nan(""), "0"}};
  for (const Case& c : cases) {
    std::string out;
    const auto kinds = collectKinds([&] { pw_format_real(ctx.get(), out, c.value); });
    EXPECT_EQ(out, c.text);
    EXPECT_THAT(kinds, ::testing::ElementsAre(kPwValue));
  }
  EXPECT_EQ(pw_format_fixed6(612), "612.000000");
  EXPECT_EQ(pw_format_fixed6(2.5), "2.500000");
  EXPECT_EQ(pw_format_fixed6(std::nan("")), "0.000000");
}

TEST(PwFormatterTest, UnsupportedConversionsAreReportedAndSkipped) {
  ContextPtr ctx(pw_new());
  std::string text;
  const auto kinds = collectKinds([&] {
    // %q and %lz are each reported as kPwInternal and print nothing, so only the literal letters
    // "abc" remain.
    const char* format = "a%qb%lzc";  // not a literal, so the compiler lets it through
    text = pw_sprintf(ctx.get(), format, 7L);
  });
  EXPECT_EQ(text, "abc");
  EXPECT_THAT(kinds, ::testing::ElementsAre(kPwInternal, kPwInternal));
}

// The seven input bytes come out as "(a\(b\)\r\n\\)". The owner is made last so the context is
// deleted when the case ends.
TEST(PwStringsTest, LiteralStringsEscapeDelimitersAndLineEnds) {
  PwContext* ctx = newMemoryDocument();
  const size_t at = buffered(ctx).size();
  pw_put_literal_string(ctx, "a(b)\r\n\\", 7);
  EXPECT_EQ(buffered(ctx).substr(at), "(a\\(b\\)\\r\\n\\\\)");
  ContextPtr owner(ctx);
}

// Space, '/', '#', '(' and bytes outside the printable range become '#' plus two upper-case hex
// digits, while 'A' and 'b' pass through.
TEST(PwStringsTest, NameCharactersAreEscaped) {
  PwContext* ctx = newMemoryDocument();
  const size_t at = buffered(ctx).size();
  const std::string name = "A b/#(\x01\xff";
  pw_put_name_chars(ctx, name.data(), name.size());
  EXPECT_EQ(buffered(ctx).substr(at), "A#20b#2F#23#28#01#FF");
  ContextPtr owner(ctx);
}

// A text beginning FE FF is measured up to an aligned 00 00 pair: the 00 00 at offsets 3 and 4
// straddles a pair and does not end it, so the length is 6 and the size with terminator is 8.
// "abc" has size 4, counting one NUL.
TEST(PwStringsTest, TextSizes) {
  const char utf16[] = "\xFE\xFF\x01\x00\x00\x41\x00\x00";
  EXPECT_EQ(pw_utf16_length(utf16), 6u);
  EXPECT_EQ(pw_text_size(utf16), 8u);
  EXPECT_EQ(pw_text_size("abc"), 4u);
  PwContext* ctx = newMemoryDocument();
  const size_t at = buffered(ctx).size();
  pw_put_text_string(ctx, utf16);
  EXPECT_EQ(buffered(ctx).substr(at), std::string("(\xFE\xFF\x01\x00\x00\x41)", 8));
  char* copy = pw_strdup(ctx, utf16);
  EXPECT_EQ(std::string(copy, 8), std::string(utf16, 8));
  ctx->free(ctx, copy);
  ContextPtr owner(ctx);
}

// Writing 100000 bytes forces the buffer to grow to 131072, which is 2^17. pw_tell advances by
// exactly the bytes written.
TEST(PwBufferTest, GrowsByDoublingAndKeepsOffsets) {
  PwContext* ctx = newMemoryDocument();
  ContextPtr owner(ctx);
  const int64_t start = pw_tell(ctx);
  std::string data(100000, 'x');
  pw_write(ctx, data.data(), data.size());
  EXPECT_EQ(pw_tell(ctx), start + 100000);
  EXPECT_EQ(pw_output_capacity(ctx), 131072u);
}

// A write layer that accepts a fixed number of bytes, then fails.
struct FailingSink {
  // Bytes still accepted before writes start coming up short; it is shared by every case, so each
  // one sets it.
  static inline size_t room = 0;
  static inline std::string data;
  // Returns how many bytes it took. A return below n is a short write.
  static size_t write(PwContext*, const void* p, size_t n) {
    const size_t take = std::min(n, room);
    data.append(static_cast<const char*>(p), take);
    room -= take;
    return take;
  }
};

// With room 1000, flushing "abc" and the document header succeeds, and a flush leaves pw_tell
// unchanged because the moved bytes are now counted as flushed. The 5000-byte write then exceeds
// the room left: one kPwOutput report and the I/O error is set. The error stays set after room is
// restored, yet tell still counts all 5004 bytes given.
TEST(PwBufferTest, FlushKeepsTellAndAShortWriteStaysAnError) {
  PwContext* ctx = newMemoryDocument();
  ContextPtr owner(ctx);
  FailingSink::room = 1000;
  FailingSink::data.clear();
  ctx->write = FailingSink::write;
  pw_puts(ctx, "abc");
  const int64_t before = pw_tell(ctx);
  pw_flush(ctx);
  EXPECT_EQ(pw_tell(ctx), before);
  EXPECT_FALSE(pw_io_error(ctx));
  std::string big(5000, 'y');
  std::vector<int> kinds = collectKinds([&] {
    pw_puts(ctx, big);
    pw_flush(ctx);
  });
  EXPECT_THAT(kinds, ::testing::ElementsAre(kPwOutput));
  EXPECT_TRUE(pw_io_error(ctx));
  FailingSink::room = 100000;
  pw_puts(ctx, "more");
  pw_flush(ctx);
  EXPECT_TRUE(pw_io_error(ctx)) << "the error is sticky";
  EXPECT_EQ(pw_tell(ctx), before + 5004);
}

// Inflates into at most 1 MiB in one call. Unless inflate reaches the stream end, it returns a
// marker text, so a truncated or corrupt body fails the comparison.
std::string inflateAll(std::string_view data) {
  z_stream z{};
  inflateInit(&z);
  std::string out(1 << 20, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : "<inflate failed>";
}

TEST(PwStreamTest, DeflatesTheBodyAtEveryLevelAndClampsBadLevels) {
  std::string text;
  // 2000 similar operators make a repetitive text that every real level must shrink.
  for (int i = 0; i < 2000; ++i) text += "1 0 0 1 " + std::to_string(i) + " 0 cm ";
  // Level 42 still deflates, while -3 yields a body identical to the text, that is, not deflated.
  for (int level : {1, 6, 9, 42, -3}) {
    PwContext* ctx = newMemoryDocument(level);
    ContextPtr owner(ctx);
    pw_put_stream_keyword(ctx);
    const size_t at = buffered(ctx).size();
    pw_begin_compression(ctx, 1, 0);
    pw_puts(ctx, text);
    pw_end_compression(ctx);
    const std::string body = buffered(ctx).substr(at);
    if (level == -3) {
      EXPECT_EQ(body, text);
    } else {
      EXPECT_LT(body.size(), text.size());
      EXPECT_EQ(inflateAll(body), text) << level;
    }
  }
}

// The reference output: one fresh compress2 call at the given level. A body equal to it was made
// by a compressor carrying no history from earlier bodies.
std::string deflateAlone(const std::string& text, int level) {
  uLongf size = compressBound(text.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(text.data()), text.size(), level);
  out.resize(size);
  return out;
}

TEST(PwStreamTest, EachBodyIsAStreamOfItsOwnAtTheLevelInForce) {
  // One context writes the bodies one after another, as a document with many small
  // streams does; a body repeats the one before (which a compressor carried over would
  // refer back to), and the level changes in between.
  const std::string stamp = "q BT /F1 24 Tf 1 0 0 rg 166 387 Td (WATERMARK) Tj ET Q ";
  const struct {
    int level;
    std::string text;
  } bodies[] = {{6, stamp}, {6, stamp}, {6, "Q "}, {1, stamp + stamp}, {0, stamp}, {9, stamp}};
  PwContext* ctx = newMemoryDocument(6);
  ContextPtr owner(ctx);
  for (const auto& [level, text] : bodies) {
    // The level is changed on the context just before each body begins, so pw_begin_compression
    // must read the level in force then. Level 0 must give the raw text.
    ctx->compress = level;
    const size_t at = buffered(ctx).size();
    pw_begin_compression(ctx, 1, 0);
    pw_puts(ctx, text);
    pw_end_compression(ctx);
    const std::string body = buffered(ctx).substr(at);
    EXPECT_EQ(body, level == 0 ? text : deflateAlone(text, level)) << level << " " << text;
  }
}

TEST(PwStreamTest, StreamKeywordEndsWithCarriageReturnLineFeed) {
  PwContext* ctx = newMemoryDocument();
  ContextPtr owner(ctx);
  const size_t at = buffered(ctx).size();
  pw_put_stream_keyword(ctx);
  EXPECT_EQ(buffered(ctx).substr(at), " stream\r\n");
}

// The first flush drains the header so that before counts it. While the body is open a flush sends
// nothing, because the body stays in the buffer until it ends. After pw_end_compression the flush
// empties the buffer.
TEST(PwStreamTest, NothingIsFlushedWhileABodyIsOpen) {
  PwContext* ctx = newMemoryDocument(6);
  ContextPtr owner(ctx);
  FailingSink::room = 1 << 30;
  FailingSink::data.clear();
  ctx->write = FailingSink::write;
  pw_flush(ctx);
  const size_t before = FailingSink::data.size();
  pw_begin_compression(ctx, 1, 0);
  pw_puts(ctx, "0 0 m 1 1 l S ");
  pw_flush(ctx);
  EXPECT_EQ(FailingSink::data.size(), before);
  pw_end_compression(ctx);
  pw_flush(ctx);
  EXPECT_GT(FailingSink::data.size(), before);
  EXPECT_EQ(pw_output_buffered(ctx).size(), 0u);
}

TEST(PwStreamTest, AesBodiesGrowByTheVectorAndPaddingAndDecrypt) {
  // The body is found from where it began, even when it holds the word "stream".
  const std::string bodies[] = {std::string(100, 'a'), std::string(96, 'b'),
                                "stream\nstream\r\nendstream " + std::string(50, 'c'), ""};
  for (const std::string& body : bodies) {
    PwContext* ctx = newMemoryDocument(0);
    ContextPtr owner(ctx);
    // Mode 3 with a 16-byte key selects AES. The expected size is body plus a 16-byte vector plus
    // 1 to 16 padding bytes: 100 gives 128, 96 gives 128, and the empty body gives 32.
    ctx->encryptionMode = 3;
    ctx->keyLength = 16;
    for (int i = 0; i < 16; ++i) ctx->fileKey[i] = static_cast<uint8_t>(i * 7);
    pw_put_stream_keyword(ctx);
    const size_t at = buffered(ctx).size();
    pw_begin_compression(ctx, 12, 0);
    pw_puts(ctx, body);
    pw_end_compression(ctx);
    const std::string encrypted = buffered(ctx).substr(at);
    EXPECT_EQ(encrypted.size(), body.size() + 16 + (16 - body.size() % 16));
    uint8_t key[16];
    aesObjectKey(ctx, 12, 0, key);
    EXPECT_EQ(aesDecrypt(key, encrypted), body);
  }
}

TEST(PwStreamTest, EncryptionDoesNotDependOnCompression) {
  for (int level : {0, 6}) {
    PwContext* ctx = newMemoryDocument(level);
    ContextPtr owner(ctx);
    // At level 6 the body is deflated before RC4 is applied, so decrypting and then inflating
    // recovers the plain text.
    ASSERT_EQ(pw_set_encryption(ctx, 1, 0, 16, "o", "u"), 1);
    const std::string plain = "BT /F1 12 Tf (secret) Tj ET ";
    const size_t at = buffered(ctx).size();
    pw_begin_compression(ctx, 3, 0);
    pw_puts(ctx, plain);
    pw_end_compression(ctx);
    std::string body = buffered(ctx).substr(at);
    EXPECT_EQ(body.find("secret"), std::string::npos) << level;
    // RC4 is its own inverse: encrypting again for the same object gives the plain body.
    const std::string back = pw_encrypt_object_bytes(ctx, 3, 0, body.data(), body.size());
    EXPECT_EQ(level == 0 ? back : inflateAll(back), plain);
  }
}

TEST(PwStringsTest, CryptHexStringUsesTheObjectKey) {
  PwContext* ctx = newMemoryDocument();
  ContextPtr owner(ctx);
  // Mode 1 with a 5-byte key is RC4. All seven bytes, NUL included, give 14 hex digits, and
  // encrypting the decoded bytes again for object 7 returns the input.
  ctx->encryptionMode = 1;
  ctx->keyLength = 5;
  for (int i = 0; i < 5; ++i) ctx->fileKey[i] = static_cast<uint8_t>(i + 1);
  const size_t at = buffered(ctx).size();
  pw_put_crypt_hex_string(ctx, 7, 0, "abc\0def", 7);
  const std::string hex = buffered(ctx).substr(at);
  EXPECT_EQ(hex.size(), 14u) << "bytes after a NUL are encrypted too";
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  EXPECT_EQ(pw_encrypt_object_bytes(ctx, 7, 0, bytes.data(), bytes.size()),
            std::string("abc\0def", 7));
}

}  // namespace
}  // namespace paxodor
