#include "reader/pdf_object.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "reader/common_names.h"
#include "reader/gmem.h"
#include "reader/pdf_stream.h"
#include "reader/testing/test_streams.h"

namespace paxodor {
namespace {

std::string printed(const PdfObject& o) {
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  o.print(f);
  std::fclose(f);
  std::string s(text, size);
  std::free(text);
  return s;
}

class CountingTable : public CrossRefResolver {
 public:
  PdfObject* fetch(int number, int generation, PdfObject* out, int depth) override {
    ++fetches;
    lastDepth = depth;
    return out->setInt(number * 100 + generation);
  }
  bool findStreamEnd(uint32_t, uint32_t*) override { return false; }
  std::unique_ptr<PdfStream> makeDecryptStream(std::unique_ptr<PdfStream> s, const uint8_t*,
                                               CipherKind, int, int, int) override {
    return s;
  }
  int fetches = 0;
  int lastDepth = -1;
};

TEST(PdfObjectTest, SharedArrayLivesUntilItsLastHolder) {
  PdfObject a;
  a.setNewArray(nullptr);
  PdfObject s;
  s.setString(new ByteString("x"));
  a.array()->add(&s);
  EXPECT_TRUE(s.isNone());
  PdfObject copy;
  a.copyTo(&copy);
  EXPECT_EQ(copy.array()->refCount(), 2);
  a.release();
  EXPECT_EQ(copy.array()->refCount(), 1);
  PdfObject element;
  copy.array()->get(0, &element);
  EXPECT_STREQ(element.string()->text(), "x");
  copy.release();  // deletes the array and its string (checked by LeakSanitizer)
  EXPECT_TRUE(copy.isNone());
}

TEST(PdfObjectTest, ArrayGrowthAndRanges) {
  PdfObject a;
  a.setNewArray(nullptr);
  for (int i = 0; i < 9; ++i) {
    PdfObject v;
    v.setInt(i);
    a.array()->add(&v);
    if (i == 7) {
      EXPECT_EQ(a.array()->capacity(), 8);
    }
  }
  EXPECT_EQ(a.array()->capacity(), 16);
  PdfObject out;
  EXPECT_TRUE(a.array()->get(-1, &out)->isNull());
  EXPECT_TRUE(a.array()->get(9, &out)->isNull());
  EXPECT_EQ(a.array()->getRaw(8, &out)->intValue(), 8);
}

TEST(PdfObjectTest, ListsMadeWithTheirLengthMoveOutWhenAddedTo) {
  // A list made with its final length lies in its owner's allocation; adding past that
  // moves the items to a block of their own, values intact (LeakSanitizer checks that
  // everything is freed once).
  for (const int capacity : {0, 2}) {
    PdfObject a;
    a.setNewArray(nullptr, capacity);
    EXPECT_EQ(a.array()->capacity(), capacity);
    for (int i = 0; i < 3; ++i) {
      PdfObject v;
      a.array()->add(v.setString(new ByteString(std::to_string(i).c_str())));
    }
    EXPECT_EQ(a.array()->capacity(), capacity == 0 ? 8 : 4);
    for (int i = 0; i < 3; ++i) {
      PdfObject out;
      EXPECT_STREQ(a.array()->get(i, &out)->string()->text(), std::to_string(i).c_str());
    }
  }
  PdfObject d;
  d.setNewDict(nullptr, 1);
  PdfObject v;
  d.dict()->add(memStrdup("A"), v.setNameCopy("x"));
  EXPECT_EQ(d.dict()->capacity(), 1);
  d.dict()->add(memStrdup("B"), v.setInt(2));
  EXPECT_EQ(d.dict()->capacity(), 2);
  EXPECT_EQ(printed(d), "<< /A /x /B 2 >>");
}

TEST(PdfObjectTest, DictionaryFirstEntryWinsAndReferencesResolve) {
  CountingTable table;
  PdfObject d;
  d.setNewDict(&table);
  PdfObject v;
  d.dict()->add(memStrdup("Length"), v.setInt(1));
  d.dict()->add(memStrdup("Length"), v.setInt(2));
  d.dict()->add(memStrdup("Type"), v.setString(new ByteString("Page")));
  d.dict()->add(memStrdup("Ref"), v.setReference(5, 2));
  PdfObject out;
  EXPECT_EQ(d.dict()->lookup("Length", &out)->intValue(), 1);
  EXPECT_FALSE(d.dict()->isType("Page"));
  EXPECT_EQ(d.dict()->lookup("Ref", &out, 7)->intValue(), 502);
  EXPECT_EQ(table.lastDepth, 7);
  EXPECT_TRUE(d.dict()->lookupRaw("Ref", &out)->isRef());
  EXPECT_TRUE(d.dict()->lookup("Missing", &out)->isNull());
  PdfObject ref;
  ref.setReference(3, 0);
  EXPECT_TRUE(ref.resolve(nullptr, &out, 0)->isRef());  // no table: a copy
  EXPECT_EQ(printed(d), "<< /Length 1 /Length 2 /Type (Page) /Ref 5 2 R >>");
  PdfObject t;
  d.dict()->add(memStrdup("Type"), t.setNameCopy("Pages"));
  EXPECT_FALSE(d.dict()->isType("Pages"));  // the first Type entry decides
}

TEST(PdfObjectTest, TypeNamesPrintAndCopies) {
  PdfObject o;
  o.setBool(true);
  EXPECT_STREQ(o.typeName(), "boolean");
  EXPECT_EQ(printed(o), "true");
  o.setReal(1.5);
  EXPECT_EQ(printed(o), "1.5");
  // A copy owns its text unless the text is a shared common one.
  o.setCommandCopy("Zq9");
  PdfObject c;
  o.copyTo(&c);
  EXPECT_NE(c.command(), o.command());
  EXPECT_TRUE(c.isCommand("Zq9"));
  o.setCommandCopy("BT");
  o.copyTo(&c);
  EXPECT_EQ(c.command(), o.command());
  EXPECT_TRUE(isCommonName(c.command()));
  EXPECT_TRUE(c.isCommand("BT"));
  EXPECT_STREQ(c.typeName(), "cmd");
  PdfObject moved(std::move(c));
  EXPECT_TRUE(c.isNone());
  EXPECT_TRUE(moved.isCommand("BT"));
  o.setNameCopy("N");
  EXPECT_EQ(printed(o), "/N");
  o.setStream(new testing::BytesStream("abc"));
  PdfObject s2;
  o.copyTo(&s2);
  EXPECT_EQ(o.stream()->refCount(), 2);
  EXPECT_EQ(printed(s2), "<stream>");
  EXPECT_STREQ(PdfObject().typeName(), "none");
}

TEST(PdfObjectTest, CommonNamesAreSharedAndNeverFreed) {
  // Found by content, length included; a prefix, a longer text or a text with a NUL is
  // not the common name.
  ASSERT_NE(commonName("Type"), nullptr);
  EXPECT_STREQ(commonName("Type"), "Type");
  EXPECT_EQ(commonName("Type", 4), commonName("Type"));
  EXPECT_EQ(commonName("Typ", 3), nullptr);
  EXPECT_EQ(commonName("TypeX", 5), nullptr);
  EXPECT_EQ(commonName("Type\0", 5), nullptr);
  EXPECT_EQ(commonName("", 0), nullptr);
  EXPECT_STREQ(commonName("<<"), "<<");
  EXPECT_STREQ(commonName("\""), "\"");

  char* own = duplicateText("SomethingRare");
  EXPECT_FALSE(isCommonName(own));
  freeText(own);  // LSan reports it if this did not free
  char* shared = duplicateText("MediaBox");
  EXPECT_TRUE(isCommonName(shared));
  freeText(shared);  // must not free the table
  freeText(nullptr);

  // Dictionaries parsed from text use the shared keys and still free their own.
  PdfObject d;
  d.setNewDict(nullptr);
  PdfObject v;
  d.dict()->add(duplicateText("Type"), v.setNameCopy("Page"));
  d.dict()->add(memStrdup("Rare#Key"), v.setNameCopy("RareValue"));
  PdfObject out;
  EXPECT_TRUE(d.dict()->lookup("Type", &out)->isName("Page"));
  EXPECT_TRUE(d.dict()->lookup("Rare#Key", &out)->isName("RareValue"));
}

}  // namespace
}  // namespace paxodor
