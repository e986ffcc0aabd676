/*
 * Checks how the standard handler reads Encrypt dictionaries, how passwords are tried, and how
 * DecryptStream undoes AES and RC4. A table of dictionaries fixes the usable flag, version,
 * revision, key length and cipher that each must produce. Two tests open an encrypted fixture, one
 * with a 40-byte password and one through a scripted provider. Two more feed DecryptStream
 * hand-built ciphertext to check AES padding removal, partial blocks and RC4 object key lengths.
 */
#include "reader/security_handler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "reader/decrypt_stream.h"
#include "reader/testing/document_test_support.h"
#include "reader/testing/test_streams.h"

namespace paxodor {
namespace {

using testing::parse;

// Writes n bytes as a hex string of 2n copies of digit, so hexBytes(2, '1') is "<1111>", two bytes
// 0x11. The cases vary only the lengths, not the contents.
std::string hexBytes(int n, char digit) {
  return "<" + std::string(static_cast<size_t>(2 * n), digit) + ">";
}

struct HandlerCase {
  const char* name;
  std::string entries;
  bool usable;
  bool unencrypted;
  int version, revision, keyLength;
  CipherKind cipher;
};

TEST(SecurityHandlerTest, VersionsRevisionsAndKeyLengths) {
  // classic holds 32-byte /O and /U for revisions up to 4. wide holds 48-byte /O and /U plus
  // 32-byte /OE and /UE for revision 5.
  const std::string classic = " /O " + hexBytes(32, '1') + " /U " + hexBytes(32, '2') + " /P -4 ";
  const std::string wide = " /O " + hexBytes(48, '1') + " /U " + hexBytes(48, '2') + " /OE " +
                           hexBytes(32, '3') + " /UE " + hexBytes(32, '4') + " /P -4 ";
  // Builds a /CF dictionary with one filter named StdCF, plus the /StmF and /StrF names to use.
  auto cf = [](const std::string& filter, const std::string& stm, const std::string& str) {
    return " /CF << /StdCF << " + filter + " >> >> /StmF /" + stm + " /StrF /" + str + " ";
  };
  // Traced through the constructor: a filter /Length 128 is taken as bits, so 128 / 8 = 16. A
  // top-level /Length 7 gives 7 / 8 = 0 bytes and an unusable handler. R2 forces 5 bytes whatever
  // /Length says. Differing /StmF and /StrF leave version 4, and R6 passes neither string check,
  // so both stay unusable.
  const HandlerCase cases[] = {
      {"aesv2", "/V 4 /R 4" + classic + cf("/CFM /AESV2 /Length 16", "StdCF", "StdCF"), true, false,
       2, 3, 16, kCipherAes128},
      {"aesv2 in bits", "/V 4 /R 4" + classic + cf("/CFM /AESV2 /Length 128", "StdCF", "StdCF"),
       true, false, 2, 3, 16, kCipherAes128},
      {"aesv2 without length", "/V 4 /R 4" + classic + cf("/CFM /AESV2", "StdCF", "StdCF"), true,
       false, 2, 3, 16, kCipherAes128},
      {"rc4 filter in bits", "/V 4 /R 4" + classic + cf("/CFM /V2 /Length 40", "StdCF", "StdCF"),
       true, false, 2, 3, 5, kCipherRc4},
      {"different filters", "/V 4 /R 4" + classic + cf("/CFM /AESV2", "StdCF", "Other"), false,
       false, 4, 4, 5, kCipherRc4},
      {"identity", "/V 4 /R 4" + classic + cf("/CFM /V2", "Identity", "Identity"), false, true, -1,
       -1, 5, kCipherRc4},
      {"v2 r3 no length", "/V 2 /R 3" + classic, true, false, 2, 3, 5, kCipherRc4},
      {"v2 r3 40", "/V 2 /R 3 /Length 40" + classic, true, false, 2, 3, 5, kCipherRc4},
      {"v2 r3 128", "/V 2 /R 3 /Length 128" + classic, true, false, 2, 3, 16, kCipherRc4},
      {"r2 128", "/V 1 /R 2 /Length 128" + classic, true, false, 1, 2, 5, kCipherRc4},
      {"v1 without length", "/V 1 /R 2" + classic, true, false, 1, 2, 5, kCipherRc4},
      {"zero key length", "/V 2 /R 3 /Length 7" + classic, false, false, 2, 3, 0, kCipherRc4},
      {"zero filter length", "/V 4 /R 4" + classic + cf("/CFM /V2 /Length 0", "StdCF", "StdCF"),
       false, false, 2, 3, 0, kCipherRc4},
      {"r5", "/V 5 /R 5" + wide + cf("/CFM /AESV3 /Length 32", "StdCF", "StdCF"), true, false, 5, 5,
       32, kCipherAes256},
      {"r5 without length", "/V 5 /R 5" + wide + cf("/CFM /AESV3", "StdCF", "StdCF"), true, false,
       5, 5, 32, kCipherAes256},
      {"r6", "/V 5 /R 6" + wide + cf("/CFM /AESV3", "StdCF", "StdCF"), false, false, 5, 6, 32,
       kCipherAes256},
      {"o of 33 bytes", "/V 2 /R 3 /O " + hexBytes(33, '1') + " /U " + hexBytes(32, '2') + " /P 0",
       false, false, 2, 3, 0, kCipherRc4},
      {"v3", "/V 3 /R 3" + classic, false, false, 3, 3, 0, kCipherRc4},
      // Revisions up to 4 need both strings at their full 32 bytes, even where only the
      // first 16 bytes of /U are compared.
      {"r4 u of 16 bytes",
       "/V 4 /R 4 /O " + hexBytes(32, '1') + " /U " + hexBytes(16, '2') + " /P -4" +
           cf("/CFM /V2 /Length 16", "StdCF", "StdCF"),
       false, false, 2, 3, 0, kCipherRc4},
  };
  // The empty trailer has no /ID, so every handler here gets an empty file id.
  PdfObject trailer = parse("<< >>");
  for (const HandlerCase& c : cases) {
    PdfObject dict = parse("<< /Filter /Standard " + c.entries + " >>");
    // With no document the handler has no provider, which does not matter because only its parsed
    // state is checked.
    StandardSecurityHandler handler(nullptr, dict, trailer);
    EXPECT_EQ(handler.usable(), c.usable) << c.name;
    EXPECT_EQ(handler.isUnencrypted(), c.unencrypted) << c.name;
    // Unusable cases are checked only for refusal; their remaining fields are not compared.
    if (!c.usable) {
      EXPECT_FALSE(handler.authenticate(nullptr)) << c.name;
      continue;
    }
    EXPECT_EQ(handler.encryptionVersion(), c.version) << c.name;
    EXPECT_EQ(handler.revision(), c.revision) << c.name;
    EXPECT_EQ(handler.fileKeyLength(), c.keyLength) << c.name;
    EXPECT_EQ(handler.cipherKind(), c.cipher) << c.name;
  }
  // create looks at /Filter alone. Any other filter gets no handler, while a bare Standard
  // dictionary still gets one.
  EXPECT_EQ(SecurityHandler::create(nullptr, parse("<< /Filter /Other /V 1 >>")), nullptr);
  EXPECT_NE(SecurityHandler::create(nullptr, parse("<< /Filter /Standard >>")), nullptr);
}

TEST(SecurityHandlerTest, OnlyTheFirst32BytesOfAPasswordCount) {
  static constexpr char kPad[] =
      "\x28\xbf\x4e\x5e\x4e\x75\x8a\x41\x64\x00\x4e\x56\xff\xfa\x01\x08"
      "\x2e\x2e\x00\xb6\xd0\x68\x3e\x80\x2f\x0c\xa9\xfe\x64\x53\x69\x7a";
  // "userpw" plus 26 of the kPad bytes makes exactly 32 bytes, and the 8 bytes after them must not
  // matter.
  std::string longPassword = "userpw" + std::string(kPad, 26) + "ignored!";
  ASSERT_EQ(longPassword.size(), 40u);
  // The fixture is opened through the test helper. Its result keeps a directory holding doc.pdf,
  // which the document below opens again.
  auto opened = testing::openBytes(testing::readFile(testing::fixturePath("r3.pdf")), nullptr,
                                   longPassword.c_str());
  // The password texts here hold NUL bytes: pass them counted.
  ByteString password(longPassword.data(), static_cast<int>(longPassword.size()));
  PdfDocument doc(std::make_unique<ByteString>((opened->dir.path().string() + "/doc.pdf").c_str()), nullptr,
                  &password);
  // Opening with the full 40-byte password succeeds only if authentication uses the first 32 bytes
  // alone.
  EXPECT_TRUE(doc.ok());
}

// Decrypts data with the given file key and drains the stream. The trailing 1 and 0 match the ones
// probe uses, so the object key matches too.
std::string decrypt(const std::string& data, CipherKind cipher, const uint8_t* key, int keyLength) {
  DecryptStream s(testing::bytesStream(data), key, cipher, keyLength, 1, 0);
  return testing::readAll(&s);
}

TEST(DecryptStreamTest, AesPaddingAndPartialBlocks) {
  const uint8_t key[32] = {};
  // The block 16 x 0x10 under the object key, for IV 0, is what an empty string encrypts
  // to; build it by encrypting with the cipher's own key schedule.
  uint8_t objectKey[16];
  // The empty probe serves only to read the object key that DecryptStream derives from key.
  DecryptStream probe(testing::bytesStream(""), key, kCipherAes128, 16, 1, 0);
  std::memcpy(objectKey, probe.objectKey(), 16);
  Rijndael cipher;
  ASSERT_TRUE(cipher.makeKey(objectKey, 16, 16));
  // The output is a 16-byte zero IV followed by the CBC ciphertext of plain, which must be a whole
  // number of blocks.
  auto encrypt = [&cipher](std::string plain) {
    uint8_t chain[16] = {};
    std::string out(16, '\0');
    out.append(plain);
    cipher.encrypt(ChainMode::kCbc, chain, reinterpret_cast<const uint8_t*>(plain.data()),
                   reinterpret_cast<uint8_t*>(out.data() + 16), plain.size());
    return out;
  };
  // A whole block of sixteen 0x10 bytes is pure padding, so nothing remains.
  EXPECT_EQ(decrypt(encrypt(std::string(16, '\x10')), kCipherAes128, key, 16), "");
  // A last byte of 1 strips one byte, which leaves fifteen.
  EXPECT_EQ(decrypt(encrypt("abcdefghijklmno\x01"), kCipherAes128, key, 16), "abcdefghijklmno");
  // A last byte of 0 is no valid padding: the whole block goes.
  EXPECT_EQ(
      decrypt(encrypt("0123456789abcdef" + std::string(15, 'x') + '\0'), kCipherAes128, key, 16),
      "0123456789abcdef");
  // Four bytes behind the last whole block are dropped; the block before them is not last.
  std::string twenty = encrypt("0123456789abcdef") + "tail";
  EXPECT_EQ(decrypt(twenty, kCipherAes128, key, 16), "0123456789abcdef");
  // Five bytes do not even fill the IV block, so nothing comes out.
  EXPECT_EQ(decrypt("short", kCipherAes128, key, 16), "");
}

TEST(DecryptStreamTest, Rc4ObjectKeyLengthsAndPeek) {
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  DecryptStream five(testing::bytesStream("abc"), key, kCipherRc4, 5, 1, 0);
  DecryptStream sixteen(testing::bytesStream("abc"), key, kCipherRc4, 16, 1, 0);
  // The RC4 object key is five bytes longer than the file key, capped at 16: 5 gives 10, and 16
  // stays 16.
  EXPECT_EQ(five.objectKeyLength(), 10);
  EXPECT_EQ(sixteen.objectKeyLength(), 16);
  // RC4 is its own inverse: deciphering twice gives the text back.
  std::string once = testing::readAll(&five);
  DecryptStream again(testing::bytesStream(once), key, kCipherRc4, 5, 1, 0);
  // again deciphers the RC4 output of five with the same key, so it reads "abc" back. peekChar
  // must not consume the 'a' that readChar then returns, and -1 marks the end.
  again.rewind();
  EXPECT_EQ(again.peekChar(), 'a');
  EXPECT_EQ(again.readChar(), 'a');
  EXPECT_EQ(again.readChar(), 'b');
  EXPECT_EQ(again.readChar(), 'c');
  EXPECT_EQ(again.readChar(), -1);
}

}  // namespace
}  // namespace paxodor

namespace paxodor {
namespace {

// Gives its answers in order, then "wrong" once the list runs out. A null entry answers null,
// which ends unlock's asking, and calls counts every question.
class ScriptedProvider : public PasswordProvider {
 public:
  explicit ScriptedProvider(std::vector<const char*> answers) : answers_(std::move(answers)) {}
  std::unique_ptr<ByteString> askPassword() override {
    const char* answer = calls < static_cast<int>(answers_.size()) ? answers_[calls] : "wrong";
    ++calls;
    return answer ? std::make_unique<ByteString>(answer) : nullptr;
  }
  int calls = 0;

 private:
  std::vector<const char*> answers_;
};

TEST(SecurityHandlerTest, AsksTheProviderAtMostThreeTimes) {
  testing::TempDir dir;
  const std::string path = dir.write("r3.pdf", testing::readFile(testing::fixturePath("r3.pdf")));
  struct Case {
    std::vector<const char*> answers;
    bool opens;
    int calls;
  } cases[] = {
      {{"wrong", "userpw"}, true, 2}, {{"a", "b", "c", "userpw"}, false, 3}, {{nullptr}, false, 1}};
  for (const Case& c : cases) {
    ScriptedProvider provider(c.answers);
    PdfDocument doc(std::make_unique<ByteString>(path.c_str()), nullptr, nullptr, &provider);
    EXPECT_EQ(doc.ok(), c.opens);
    EXPECT_EQ(provider.calls, c.calls);
    if (!c.opens) {
      // A document that stays locked reports kDocErrEncrypted.
      EXPECT_EQ(doc.errorCode(), kDocErrEncrypted);
    }
  }
}

}  // namespace
}  // namespace paxodor
