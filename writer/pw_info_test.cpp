/*
 * Tests the info dictionary writer on in-memory documents. They check exact output for plain
 * values, date text under an injected clock, hex and name escaping, the bytes fed to the digest,
 * encrypted values under two modes, and object numbering in update mode. Each test deletes its
 * context inside a Quiet scope.
 */
#include "writer/pw_info.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "reader/report_error.h"
#include "writer/pw_encryption.h"
#include "writer/pw_xref.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

using testing::buffered;
using testing::newMemoryDocument;
using testing::Quiet;
using testing::unhex;

// Returns only the text that pw_write_info appends to the document's buffer.
std::string infoObject(PwContext* ctx) { return testing::appendedBy(ctx, pw_write_info); }

TEST(PwInfoTest, PlainValuesDefaultProducerAndDates) {
  PwContext* ctx = newMemoryDocument();
  pw_set_info(ctx, PW_INFO_AUTHOR, "A (b) \\ c");
  pw_set_info(ctx, PW_INFO_SUBJECT, "");
  pw_set_info(ctx, PW_INFO_CREATION_DATE, "D:1999) /Evil true");
  // Parentheses and backslashes are escaped, the empty Subject gives "()", and the unset Producer
  // falls back to 23 spaces. The stored date is escaped rather than trusted, and ModDate comes
  // from the context's clock, so the expected text depends on the time that clock reports.
  EXPECT_EQ(infoObject(ctx),
            "1 0 obj  <</Author (A \\(b\\) \\\\ c) /Subject () /Producer (" + std::string(23, ' ') +
                ") /CreationDate (D:1999\\) /Evil true) /ModDate (D:20260304050607+02'00') >> "
                "endobj ");
  Quiet quiet;
  pw_delete_context(ctx);
}

TEST(PwInfoTest, DatesCarryTheRealZoneOffset) {
  PwContext* ctx = newMemoryDocument();
  // A zone of -(5*3600+30*60) = -19800 seconds must print as -05'30'.
  ctx->clock = [](PwContext*, PwLocalTime* t) {
    *t = PwLocalTime{2024, 12, 31, 23, 59, 58, -(5 * 3600 + 30 * 60)};
  };
  EXPECT_EQ(pw_current_date(ctx), "D:20241231235958-05'30'");
  ctx->clock = [](PwContext*, PwLocalTime* t) { *t = PwLocalTime{2024, 1, 2, 3, 4, 5, 0}; };
  EXPECT_EQ(pw_current_date(ctx), "D:20240102030405+00'00'");
  // With no clock the system time is used, so only the shape of the text is checked.
  ctx->clock = nullptr;  // the system clock
  EXPECT_THAT(pw_current_date(ctx), ::testing::MatchesRegex("D:[0-9]{14}[-+][0-9]{2}'[0-9]{2}'"));
  Quiet quiet;
  pw_delete_context(ctx);
}

TEST(PwInfoTest, CountedUtf16IsLowerCaseHexAndCustomEntriesAreEscaped) {
  PwContext* ctx = newMemoryDocument();
  // Six counted bytes are written as lower-case hex with the byte-order mark kept.
  pw_set_info(ctx, PW_INFO_TITLE, "\xFE\xFF\x04\x1F\x00\x41", 6, true);
  // The space and slash in the key become #20 and #2F, the value's parentheses are escaped, and
  // Trapped is written as a name.
  ctx->customInfo.push_back({"My Key/x", "v(1)"});
  ctx->customInfo.push_back({"Trapped", "True"});
  const std::string info = infoObject(ctx);
  EXPECT_THAT(info, ::testing::HasSubstr("/Title <feff041f0041> "));
  EXPECT_THAT(info, ::testing::HasSubstr("/My#20Key#2Fx (v\\(1\\))\r/Trapped /True\r"));
  Quiet quiet;
  pw_delete_context(ctx);
}

// Title is digested before Keywords, following write order rather than set order. The counted
// Creator carries no terminator, and the default Producer and the custom value each end in a zero
// byte.
TEST(PwInfoTest, DigestTakesPlainValuesInWriteOrderWithTerminators) {
  PwContext* ctx = newMemoryDocument();
  pw_set_info(ctx, PW_INFO_KEYWORDS, "k");
  pw_set_info(ctx, PW_INFO_TITLE, "t");
  pw_set_info(ctx, PW_INFO_CREATOR, "\xFE\xFF\x00\x41", 4, true);
  ctx->customInfo.push_back({"X", "x"});
  infoObject(ctx);
  uint8_t ours[16], expected[16];
  pw_md5_final(ours, &ctx->docDigest);
  const std::string fed = std::string("t\0k\0", 4) + std::string("\xFE\xFF\x00\x41", 4) +
                          std::string(23, ' ') + std::string(1, '\0') + std::string("x\0", 2);
  md5Digest(reinterpret_cast<const uint8_t*>(fed.data()), static_cast<int64_t>(fed.size()),
            expected);
  EXPECT_EQ(std::memcmp(ours, expected, 16), 0);
  pw_md5_init(&ctx->docDigest);
  Quiet quiet;
  pw_delete_context(ctx);
}

TEST(PwInfoTest, EncryptedValuesAreHexWithTheInfoObjectKey) {
  // Modes 1 and 3 both write fixed entries as upper-case hex, counted text as lower-case hex, and
  // both dates encrypted.
  for (int mode : {1, 3}) {
    PwContext* ctx = newMemoryDocument();
    pw_set_encryption(ctx, mode, 0, 16, "owner", "user");
    pw_set_info(ctx, PW_INFO_TITLE, std::string_view("a\0b", 3));
    pw_set_info(ctx, PW_INFO_SUBJECT, "");
    pw_set_info(ctx, PW_INFO_AUTHOR, "\xFE\xFF\x00\x41", 4, true);
    const std::string info = infoObject(ctx);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info, m, std::regex("/Title <([0-9A-F]+)> ")));
    const std::string title = unhex(m[1].str());
    ASSERT_TRUE(std::regex_search(info, m, std::regex("/Author <([0-9a-f]+)> ")));
    const std::string author = unhex(m[1].str());
    ASSERT_TRUE(std::regex_search(info, m, std::regex("/Subject <([0-9A-F]*)> ")));
    const std::string subject = unhex(m[1].str());
    EXPECT_TRUE(
        std::regex_search(info, std::regex("/CreationDate <[0-9A-F]+> /ModDate <[0-9A-F]+> ")));
    // In mode 3, the values decrypt with the key derived for object 1, generation 0, and even an
    // empty Subject takes 32 bytes.
    if (mode == 3) {
      uint8_t key[16];
      testing::aesObjectKey(ctx, 1, 0, key);
      EXPECT_EQ(testing::aesDecrypt(key, title), std::string("a\0b", 3));
      EXPECT_EQ(testing::aesDecrypt(key, author), std::string("\xFE\xFF\x00\x41", 4));
      EXPECT_EQ(subject.size(), 32u) << "an empty value still has its vector and one block";
    } else {
      // Here, encrypting the ciphertext again restores the plaintext, and an empty Subject stays
      // empty.
      EXPECT_EQ(pw_encrypt_object_bytes(ctx, 1, 0, title.data(), title.size()),
                std::string("a\0b", 3));
      EXPECT_TRUE(subject.empty());
    }
    Quiet quiet;
    pw_delete_context(ctx);
  }
}

TEST(PwInfoTest, UpdateInfoReusesTheSourceNumberOrTakesANewOne) {
  PwContext* ctx = newMemoryDocument();
  // In update mode with objectBase 30, a trailer naming Info 17 makes the writer reuse 17. Naming
  // 0 instead gives the new number 31, which both infoNumber and trailerInfoRef then hold.
  ctx->updateMode = true;
  ctx->objectBase = 30;
  pw_set_update_trailer(ctx, 1, 17, 0, "", "");
  size_t at = buffered(ctx).size();
  pw_write_update_info(ctx);
  EXPECT_THAT(buffered(ctx).substr(at), ::testing::StartsWith("17 0 obj  <<"));
  EXPECT_EQ(ctx->trailerInfoRef, 17);

  pw_set_update_trailer(ctx, 1, 0, 0, "", "");
  at = buffered(ctx).size();
  pw_write_update_info(ctx);
  EXPECT_THAT(buffered(ctx).substr(at), ::testing::StartsWith("31 0 obj  <<"));
  EXPECT_EQ(ctx->infoNumber, 31);
  EXPECT_EQ(ctx->trailerInfoRef, 31);
  Quiet quiet;
  pw_delete_context(ctx);
}

}  // namespace
}  // namespace paxodor
