/*
 * Checks the object text produced by SerializeObject for every kind of value, the AES length mark,
 * the nesting limit and string encryption, as well as the two token edits. The small builders make
 * reader objects that can nest in one expression. The fixture serializes after a seven-character
 * prefix and strips it, so each expectation covers exactly the appended text, and a false return
 * fails the test.
 */
#include "stamp/object_serializer.h"

#include <gtest/gtest.h>

#include "reader/byte_string.h"
#include "reader/gmem.h"
#include "writer/pw_encryption.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

PdfObject str(std::string_view bytes) {
  PdfObject o;
  // The ByteString is allocated with new and handed to the object.
  o.setString(new ByteString(bytes.data(), static_cast<int>(bytes.size())));
  return o;
}
PdfObject name(const char* text) {
  PdfObject o;
  o.setNameCopy(text);
  return o;
}
PdfObject integer(int v) {
  PdfObject o;
  o.setInt(v);
  return o;
}
PdfObject real(double v) {
  PdfObject o;
  o.setReal(v);
  return o;
}
PdfObject ref(int number, int generation) {
  PdfObject o;
  o.setReference(number, generation);
  return o;
}
// The fold adds the items in argument order, so the written array lists them as given.
template <class... T>
PdfObject array(T... items) {
  PdfObject o;
  o.setNewArray(nullptr);
  (o.array()->add(&items), ...);
  return o;
}
PdfObject dict() {
  PdfObject o;
  o.setNewDict(nullptr);
  return o;
}
// Takes and returns the dictionary by value so that calls can nest; the key is added as a heap
// copy.
PdfObject with(PdfObject d, const char* key, PdfObject value) {
  d.dict()->add(memStrdup(key), &value);
  return d;
}

class SerializerTest : public ::testing::Test {
 protected:
  void TearDown() override { pw_delete_context(ctx_); }
  // "prefix " is seven characters, which substr(7) drops again.
  std::string text(const PdfObject& o, int mark = 0) {
    std::string out = "prefix ";
    EXPECT_TRUE(SerializeObject(nullptr, ctx_, o, out, kSerializeAsWritten, mark));
    return out.substr(7);
  }
  PwContext* ctx_ = testing::newMemoryDocument();
};

TEST_F(SerializerTest, WritesEveryKindOfValue) {
  PdfObject yes, none, stray, error;
  yes.setBool(true);
  none.setNull();
  stray.setCommandCopy("R");
  error.setError();
  const struct {
    PdfObject object;
    const char* expected;
  } cases[] = {
      {std::move(yes), "true "},
      {std::move(none), "null "},
      {integer(-42), "-42 "},
      {real(2), "2.0 "},
      {real(612.5), "612.5 "},
      {real(-0.5), "-0.5 "},
      {real(0.001), "0.001 "},
      {real(1e-13), "0.0 "},
      {real(-1e-13), "0.0 "},
      {real(123456789.25), "123456789.25 "},
      {str("plain"), "(plain) "},
      {str("a(b)\\c\r\n"), "(a\\(b\\)\\\\c\\r\\n) "},
      {str(std::string_view("a\0\xff", 3)), "<6100ff> "},
      {str(""), "() "},
      {name("Helvetica-Bold"), "/Helvetica-Bold "},
      {name("A B"), "/A#20B "},
      {name("a/b#c"), "/a#2Fb#23c "},
      {ref(12, 3), "12 3 R "},
      {array(integer(1), array(name("X"), ref(5, 0)), dict()), "[ 1 [ /X 5 0 R ] << >> ] "},
      {with(with(with(dict(), "Type", name("Page")), "Kids", array(ref(3, 0))), "Sub",
            with(dict(), "V", real(0.25))),
       "<< /Type /Page /Kids [ 3 0 R ] /Sub << /V 0.25 >> >> "},
      // Stray tokens of a damaged object keep their place, so the entries after them
      // keep their keys.
      {with(with(with(dict(), "A", std::move(stray)), "B", array(integer(1), std::move(error))),
            "Type", name("Page")),
       "<< /A null /B [ 1 null ] /Type /Page >> "},
  };
  for (const auto& c : cases) EXPECT_EQ(text(c.object), c.expected);
}

TEST_F(SerializerTest, AesLengthMarkCountsIvAndPadding) {
  // 100 gives 100 / 16 = 6, (6 + 2) * 16 = 128; 16 gives 48; 0 gives 32.
  for (auto [value, expected] : {std::pair{100, "128 "}, {16, "48 "}, {0, "32 "}}) {
    EXPECT_EQ(text(integer(value), -1), expected);
  }
}

TEST_F(SerializerTest, RefusesValuesNestedTooDeep) {
  PdfObject nested = integer(1);
  // Runs kSerializeMaxNesting + 1 times, wrapping the integer in 101 arrays. The integer then sits
  // at depth 101, one past the limit.
  for (int i = 0; i <= kSerializeMaxNesting; ++i) nested = array(std::move(nested));
  testing::Quiet quiet;
  // A non-empty start shows that the cut-back keeps text that was there before the call.
  std::string out = "kept ";
  EXPECT_FALSE(SerializeObject(nullptr, ctx_, nested, out, kSerializeAsWritten));
  EXPECT_EQ(out, "kept ") << "a refused object leaves the text as it was";
}

// Strings of an encrypted output are encrypted with the key of the object they are
// written into and come back as the source bytes when decrypted with it.
TEST_F(SerializerTest, StringsAreEncryptedForTheirObject) {
  uint8_t key[16];
  for (int i = 0; i < 16; ++i) key[i] = static_cast<uint8_t>(0x30 + i);
  // The embedded zero byte and the parentheses would each change a plain string's form, so the
  // test proves the encrypted form stays hex.
  const std::string secret("a secret (text)\0!", 17);
  for (int cipher : {0, 1}) {
    SCOPED_TRACE(cipher);
    PwContext* ctx = testing::newMemoryDocument();
    // Strings are sealed with the output's object number as set here (7), not offset by
    // objectBase.
    ctx->objectBase = 40;
    // Cipher 0 is checked as RC4 and cipher 1 as AES below.
    ASSERT_TRUE(pw_set_update_encryption(ctx, cipher, key, 16, 9));
    ctx->output->objectNumber = 7;
    ctx->output->generation = 0;
    std::string out;
    ASSERT_TRUE(SerializeObject(nullptr, ctx, str(secret), out, kSerializeAsWritten));
    ASSERT_EQ(out.front(), '<');
    ASSERT_EQ(out.substr(out.size() - 2), "> ");
    EXPECT_EQ(out.find_first_of("ABCDEF"), std::string::npos) << "lower-case hex";
    // Drops the opening "<" and the closing "> " before turning the hex back into bytes.
    const std::string sealed = testing::unhex(out.substr(1, out.size() - 3));
    if (cipher == 0) {
      // RC4 is its own inverse under the same object key.
      EXPECT_EQ(pw_encrypt_object_bytes(ctx, 7, 0, sealed.data(), sealed.size()), secret);
    } else {
      uint8_t objectKey[16];
      testing::aesObjectKey(ctx, 7, 0, objectKey);
      EXPECT_EQ(testing::aesDecrypt(objectKey, sealed), secret);
    }
    pw_delete_context(ctx);
  }
}

TEST(TextEditTest, InsertsAfterAndRemovesTokens) {
  // The text after "endobj" keeps the searches within the first object.
  std::string page = "5 0 obj << /Type /Page /Resources 7 0 R >> endobj << ";
  EXPECT_EQ(RemoveToken(page, "/resources 7 0 R"), 1) << "found case-insensitively";
  EXPECT_EQ(page, "5 0 obj << /Type /Page  >> endobj << ");
  EXPECT_EQ(InsertAfterToken(page, "<<", "/Resources << >>"), 1);
  // The insertion sits directly after "<<" with no space before it; the double space before ">>"
  // is left over from the removal.
  EXPECT_EQ(page, "5 0 obj <</Resources << >>  /Type /Page  >> endobj << ");
  EXPECT_EQ(RemoveToken(page, "/Missing"), 0);
  std::string tail = "1 0 obj 2 endobj /Type";
  EXPECT_EQ(InsertAfterToken(tail, "/Type", "x"), 0) << "no search past endobj";
  EXPECT_EQ(tail, "1 0 obj 2 endobj /Type");
}

}  // namespace
}  // namespace paxodor
