/*
 * Tests the setup of encryption. It checks the permission values and the two /Encrypt dictionary
 * forms, how key lengths snap to 5 or 16, the owner-password fallback and the 32-byte password
 * cut, and which source ciphers an update accepts. It also checks that object keys depend on
 * object and generation, and that each AES string gets its own vector.
 */
#include "writer/pw_encryption.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "reader/report_error.h"
#include "writer/pw_output.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

using testing::newMemoryDocument;
using testing::Quiet;

std::string encryptDict(PwContext* ctx) { return testing::appendedBy(ctx, pw_write_encrypt_dict); }

TEST(PwEncryptionTest, PermissionsAndDictionaryForms) {
  struct Case {
    int mode, permissions, keyLength;
    const char* entries;
  };
  // Expected /P values follow from the mask: 0 gives -3904, 0xFFFC gives -4 and 4 gives -3900.
  // Mode 3 writes /Length 128 even though 5 was requested.
  const Case cases[] = {
      {1, 0, 5, " <</Filter /Standard /V 2 /Length 40 /R 2 /P -3904 /O<"},
      {1, 0xFFFC, 16, " <</Filter /Standard /V 2 /Length 128 /R 3 /P -4 /O<"},
      {3, 4, 5,
       " <</Filter/Standard/Length 128/R 4/V 4/CF<</StdCF<</Length 16/AuthEvent/DocOpen/CFM/"
       "AESV2>>>>/StrF/StdCF/StmF/StdCF /P -3900 /O<"},
  };
  for (const Case& c : cases) {
    PwContext* ctx = newMemoryDocument();
    ASSERT_EQ(pw_set_encryption(ctx, c.mode, c.permissions, c.keyLength, "o", "u"), 1);
    EXPECT_THAT(encryptDict(ctx), ::testing::HasSubstr(c.entries));
    Quiet quiet;
    pw_delete_context(ctx);
  }
}

TEST(PwEncryptionTest, KeyLengthsAreFiveOrSixteen) {
  struct Case {
    int mode, requested, used;
  };
  // 40 snaps to 16, 0 and -3 snap to 5, and AES forces 16 whatever is asked for.
  for (const Case& c : {Case{1, 5, 5}, Case{1, 16, 16}, Case{1, 40, 16}, Case{1, 0, 5},
                        Case{1, -3, 5}, Case{3, 5, 16}}) {
    PwContext* ctx = newMemoryDocument();
    Quiet quiet;
    pw_set_encryption(ctx, c.mode, 0, c.requested, "o", "u");
    EXPECT_EQ(ctx->keyLength, c.used) << c.requested;
    pw_delete_context(ctx);
  }
}

TEST(PwEncryptionTest, EmptyOwnerPasswordActsAsTheUserPassword) {
  PwContext* a = newMemoryDocument();
  PwContext* b = newMemoryDocument();
  pw_set_encryption(a, 1, 0, 16, "", "same");
  pw_set_encryption(b, 1, 0, 16, "same", "same");
  // The owner keys match even though each document gets a random identifier, because the owner key
  // depends on the passwords only.
  EXPECT_EQ(a->ownerKey, b->ownerKey);
  // A revision-3 user key fills only its first 16 bytes.
  EXPECT_EQ(std::vector<uint8_t>(a->userKey.begin() + 16, a->userKey.end()),
            std::vector<uint8_t>(16, 0));
  EXPECT_EQ(a->ownerPassword, (std::array<uint8_t, 32>{})) << "passwords are wiped after use";
  Quiet quiet;
  pw_delete_context(a);
  pw_delete_context(b);
}

TEST(PwEncryptionTest, LongPasswordsAreCutToThirtyTwoBytes) {
  PwContext* a = newMemoryDocument();
  PwContext* b = newMemoryDocument();
  const std::string longer(40, 'p');
  pw_set_encryption(a, 1, 0, 5, longer.c_str(), "u");
  // copyPassword stops at 32 bytes, so 40 and 32 copies of 'p' give the same owner key.
  pw_set_encryption(b, 1, 0, 5, longer.substr(0, 32).c_str(), "u");
  EXPECT_EQ(a->ownerKey, b->ownerKey);
  Quiet quiet;
  pw_delete_context(a);
  pw_delete_context(b);
}

TEST(PwEncryptionTest, UpdateKeepsTheSourceCipherOrRefusesIt) {
  PwContext* ctx = newMemoryDocument();
  // Only the first 16 bytes are listed; the rest of the array is zero.
  const uint8_t key[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  Quiet quiet;
  EXPECT_TRUE(pw_set_update_encryption(ctx, 0, key, 7, 9));
  EXPECT_EQ(ctx->keyLength, 7);
  EXPECT_EQ(ctx->encryptNumber, 9);
  EXPECT_TRUE(pw_set_update_encryption(ctx, 1, key, 16, 9));
  EXPECT_EQ(ctx->encryptionMode, 3);
  // Cipher kind 2 is refused whatever its length. The other lines fall outside 5 to 16 for RC4, or
  // differ from 16 for AES.
  EXPECT_FALSE(pw_set_update_encryption(ctx, 2, key, 32, 9)) << "AES-256 sources";
  EXPECT_FALSE(pw_set_update_encryption(ctx, 0, key, 17, 9));
  EXPECT_FALSE(pw_set_update_encryption(ctx, 0, key, 4, 9));
  EXPECT_FALSE(pw_set_update_encryption(ctx, 1, key, 5, 9));
  pw_delete_context(ctx);
}

TEST(PwEncryptionTest, ObjectKeysDifferByObjectAndGeneration) {
  PwContext* ctx = newMemoryDocument();
  pw_set_encryption(ctx, 1, 0, 5, "o", "u");
  const std::string a = pw_encrypt_object_bytes(ctx, 7, 0, "same", 4);
  const std::string b = pw_encrypt_object_bytes(ctx, 8, 0, "same", 4);
  const std::string c = pw_encrypt_object_bytes(ctx, 7, 1, "same", 4);
  EXPECT_NE(a, b);
  EXPECT_NE(a, c);
  // Encrypting the ciphertext again with the same object key restores the plaintext.
  EXPECT_EQ(pw_encrypt_object_bytes(ctx, 7, 0, a.data(), 4), "same");
  Quiet quiet;
  pw_delete_context(ctx);
}

TEST(PwEncryptionTest, EveryAesStringGetsItsOwnVector) {
  PwContext* ctx = pw_new();
  pw_open_output_file(ctx, nullptr);  // the operating system's random bytes
  pw_set_encryption(ctx, 3, 0, 16, "o", "u");
  const std::string a = pw_encrypt_object_bytes(ctx, 5, 0, "text", 4);
  const std::string b = pw_encrypt_object_bytes(ctx, 5, 0, "text", 4);
  // Four bytes become a 16-byte vector plus one block of 16 bytes: 12 bytes of padding bring the 4
  // up to the block.
  ASSERT_EQ(a.size(), 32u);
  // Each call draws fresh random bytes for the vector, so equal plaintexts encrypt differently.
  EXPECT_NE(a.substr(0, 16), b.substr(0, 16));
  Quiet quiet;
  pw_delete_context(ctx);
}

}  // namespace
}  // namespace paxodor
