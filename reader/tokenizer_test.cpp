/*
 * Tests for the tokenizer and for the object parser built over it. tokens and parse run an input
 * through a fresh tokenizer or parser, render each result as short text with describe or
 * describeDeep, and count error reports through a scoped hook. FakeTable answers the parser's
 * fetches, stream-end lookups and decryption requests, and its XOR hook makes decryption visible
 * in the results.
 */
#include "reader/tokenizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/gmem.h"
#include "reader/object_parser.h"
#include "reader/pdf_stream.h"
#include "reader/report_error.h"
#include "reader/testing/test_streams.h"

namespace paxodor {
namespace {

using testing::BytesStream;

// Short forms for the expectations: i for integer, r for real, c for command, the name after '/',
// string bytes in parentheses (taken by length, so NULs stay), and R between number and generation
// for a reference.
std::string describe(const PdfObject& o) {
  char buf[64];
  switch (o.type()) {
    case kObjBoolean:
      return o.boolValue() ? "true" : "false";
    case kObjInteger:
      return "i" + std::to_string(o.intValue());
    case kObjReal:
      std::snprintf(buf, sizeof buf, "r%g", o.realValue());
      return buf;
    case kObjString:
      return "(" + std::string(o.string()->text(), static_cast<size_t>(o.string()->length())) + ")";
    case kObjName:
      return "/" + std::string(o.name());
    case kObjNull:
      return "null";
    case kObjCommand:
      return "c" + std::string(o.command());
    case kObjError:
      return "err";
    case kObjEndOfFile:
      return "eof";
    case kObjReference:
      return std::to_string(o.refNumber()) + "R" + std::to_string(o.refGeneration());
    default:
      return o.typeName();
  }
}

struct Tokens {
  std::string text;
  int reports = 0;
};

// The hook counts reports only while it is in scope; the 1000-token limit ends the loop if end of
// file never comes.
Tokens tokens(const std::string& input) {
  Tokens t;
  ScopedErrorHook hook([&](const ErrorReport&) { ++t.reports; });
  Tokenizer tok(nullptr, new BytesStream(input));
  for (int i = 0; i < 1000; ++i) {
    PdfObject o;
    tok.readToken(&o);
    if (!t.text.empty()) t.text += " ";
    t.text += describe(o);
    if (o.isEndOfFile()) break;
  }
  return t;
}

TEST(TokenizerTest, TableOfCases) {
  struct Case {
    std::string input, expected;
    int reports;
  };
  // Among the cases: '+5' is a command, not a number; 12345678901 wraps to -539222987; '3.-1'
  // reads as 3.1 with one warning; '\0619' is octal 061 followed by '9'; each of ') { } >' is an
  // error with its own report.
  const Case cases[] = {
      {"+5", "c+5 eof", 0},
      {"12345678901", "i-539222987 eof", 0},
      {"-.5 3.-1", "r-0.5 r3.1 eof", 1},
      {"- . 1.2.3", "i0 r0 r1.2 r0.3 eof", 0},
      {"(a(b)c) (\\101\\0619) (x\\\ny) (\\\r\nz)", "(a(b)c) (A19) (xy) (z) eof", 0},
      {"(a\\q\\)\\n)", "(aq)\n) eof", 0},
      {"(abc", "(abc) eof", 1},
      {"<41 42 4> <> <4G>", "(AB@) () (@) eof", 1},
      {"/A#42 /A#4G /# /a/b", "/AB /A@ /# /a /b eof", 1},
      {"% comment\n5", "i5 eof", 0},
      {"5 % runs to the end", "i5 eof", 0},
      {"<< >> [ ] true false null", "c<< c>> c[ c] true false null eof", 0},
      {") { } > x", "err err err err cx eof", 4},
      {"<4142", "(AB) eof", 1},
  };
  for (const Case& c : cases) {
    Tokens t = tokens(c.input);
    EXPECT_EQ(t.text, c.expected) << c.input;
    EXPECT_EQ(t.reports, c.reports) << c.input;
  }
}

// A keyword is cut at 127 bytes with one report, and the byte at the cut is lost, leaving 72.
// Names and strings grow past the 128-byte buffer through the Collector's overflow.
TEST(TokenizerTest, LongTokens) {
  std::string keyword(200, 'k');
  Tokens t = tokens(keyword);
  EXPECT_EQ(t.text, "c" + std::string(127, 'k') + " c" + std::string(72, 'k') + " eof");
  EXPECT_EQ(t.reports, 1);
  std::string name(300, 'n');
  EXPECT_EQ(tokens("/" + name).text, "/" + name + " eof");
  std::string str(1000, 's');
  EXPECT_EQ(tokens("(" + str + ")").text, "(" + str + ") eof");
}

TEST(TokenizerTest, SequenceOfStreamsDoesNotJoinTokens) {
  PdfObject content;
  content.setNewArray(nullptr);
  // '12' and '34' stay two integers because peekChar never looks into the next stream. The empty
  // stream and the integer element are skipped by readChar, which carries the open string from
  // '(x' into ')'.
  for (const char* part : {"12", "34", "", "(x"}) {
    PdfObject s;
    s.setStream(new BytesStream(part));
    content.array()->add(&s);
  }
  PdfObject notAStream;
  content.array()->add(notAStream.setInt(7));
  PdfObject s;
  content.array()->add(s.setStream(new BytesStream(")")));
  Tokenizer tok(nullptr, content);
  std::string got;
  for (PdfObject o; !tok.readToken(&o)->isEndOfFile();) got += describe(o) + " ";
  EXPECT_EQ(got, "i12 i34 (x) ");  // the string runs on; the integer element is skipped
  // After the last stream there is no current stream, so position gives -1.
  EXPECT_EQ(tok.position(), -1);
}

TEST(TokenizerTest, WhiteSpaceClasses) {
  for (int c : {0, 9, 10, 12, 13, 32}) EXPECT_TRUE(isPdfWhitespace(c)) << c;
  // Vertical tab (11) and the Latin-1 no-break space (0xA0) are not PDF white space; -1 and 256
  // lie outside the byte range.
  for (int c : {-1, 11, 97, 256, 0xA0}) EXPECT_FALSE(isPdfWhitespace(c)) << c;
}

// --------------------------------------------------------------------------- parser

class FakeTable : public CrossRefResolver {
 public:
  // Records the deepest depth asked for. Object 99 answers with lengthValue, and object 50 with a
  // stream parsed here whose /Filter is again 50 0 R, passing depth on; every other number gives
  // null.
  PdfObject* fetch(int number, int, PdfObject* out, int depth) override {
    maxDepth = std::max(maxDepth, depth);
    if (number == 99) return out->setInt(lengthValue);
    if (number == 50) {
      // A stream object whose /Filter refers to itself.
      ++selfFetches;
      auto* s = new BytesStream("<< /Length 3 /Filter 50 0 R >>\nstream\nabc\nendstream\n");
      ObjectParser p(this, std::make_unique<Tokenizer>(this, s), true);
      return p.readObject(out, false, nullptr, kCipherRc4, 0, 50, 0, depth);
    }
    return out->setNull();
  }
  // Answers only when recordedEnd is set and not before start; that offset then becomes the
  // stream's end.
  bool findStreamEnd(uint32_t start, uint32_t* end) override {
    if (recordedEnd < 0 || static_cast<uint32_t>(recordedEnd) < start) return false;
    *end = static_cast<uint32_t>(recordedEnd);
    return true;
  }
  // XORs every byte with the object number, so that tests can see the hook at work.
  std::unique_ptr<PdfStream> makeDecryptStream(std::unique_ptr<PdfStream> source, const uint8_t*,
                                               CipherKind, int, int number, int) override {
    class Xor : public DecodingStream {
     public:
      Xor(std::unique_ptr<PdfStream> s, int k) : DecodingStream(std::move(s)), k_(k) {}
      StreamKind kind() const override { return kStreamOther; }
      // Rewinds only the source; the XOR key stays the same.
      void rewind() override { source_->rewind(); }
      int readChar() override {
        int c = source_->readChar();
        return c < 0 ? c : (c ^ k_);
      }
      int peekChar() override {
        int c = source_->peekChar();
        return c < 0 ? c : (c ^ k_);
      }
      bool isBinaryData(bool) override { return true; }

     private:
      int k_;
    };
    return std::make_unique<Xor>(std::move(source), number);
  }
  int lengthValue = 3;
  int recordedEnd = -1;
  int maxDepth = 0;
  int selfFetches = 0;
};

struct Parsed {
  std::vector<std::string> values;
  int reports = 0;
};

// getRaw and rawValueAt leave references unresolved, so '7 0 R' shows as 7R0; a stream is shown by
// reading it out with readAll.
std::string describeDeep(const PdfObject& o) {
  if (o.isArray()) {
    std::string s = "[";
    for (int i = 0; i < o.array()->length(); ++i) {
      PdfObject e;
      s += (i ? " " : "") + describeDeep(*o.array()->getRaw(i, &e));
    }
    return s + "]";
  }
  if (o.isDict()) {
    std::string s = "<<";
    for (int i = 0; i < o.dict()->length(); ++i) {
      PdfObject e;
      s += std::string(" ") + o.dict()->keyAt(i) + "=" + describeDeep(*o.dict()->rawValueAt(i, &e));
    }
    return s + " >>";
  }
  if (o.isStream()) {
    return "stream:" + testing::readAll(o.stream());
  }
  return describe(o);
}

// Every readObject gets the key, the RC4 cipher kind and the object number the decryption hook
// uses; at most 100 values are read.
Parsed parse(const std::string& input, CrossRefResolver* table = nullptr, bool allowStreams = true,
             const uint8_t* key = nullptr, int number = 0) {
  Parsed p;
  ScopedErrorHook hook([&](const ErrorReport&) { ++p.reports; });
  ObjectParser parser(table, std::make_unique<Tokenizer>(table, new BytesStream(input)),
                      allowStreams);
  for (int i = 0; i < 100; ++i) {
    PdfObject o;
    parser.readObject(&o, false, key, kCipherRc4, 5, number, 0, 0);
    if (o.isEndOfFile()) break;
    p.values.push_back(describeDeep(o));
  }
  return p;
}

using ::testing::ElementsAre;

TEST(ObjectParserTest, ValuesTable) {
  // 'R' after two integers makes a reference; any other keyword leaves the two integers and the
  // keyword as three values.
  EXPECT_THAT(parse("5 0 R 5 0 S").values, ElementsAre("5R0", "i5", "i0", "cS"));
  Parsed a = parse("[1 2");
  EXPECT_THAT(a.values, ElementsAre("[i1 i2]"));
  EXPECT_EQ(a.reports, 1);
  // A value in key position (2) is dropped with one report, and pairing resumes with /B.
  Parsed d = parse("<< /A 1 2 /B 3 >>");
  EXPECT_THAT(d.values, ElementsAre("<< A=i1 B=i3 >>"));
  EXPECT_EQ(d.reports, 1);
  // After a key, the next token is its value whatever it is, so '>>' becomes A's value and the
  // dictionary ends at the second '>>'.
  EXPECT_THAT(parse("<< /A >> /B 1 >>").values, ElementsAre("<< A=c>> B=i1 >>"));
  EXPECT_THAT(parse("<< /K [1 << /X (s) >>] /R 7 0 R >>").values,
              ElementsAre("<< K=[i1 << X=(s) >>] R=7R0 >>"));
  Parsed unterminated = parse("<< /A 1");
  EXPECT_THAT(unterminated.values, ElementsAre("<< A=i1 >>"));
  EXPECT_EQ(unterminated.reports, 1);
}

TEST(ObjectParserTest, NestingStopsAt500) {
  // One more opening bracket than the parser nests.
  std::string input = std::string(501, '[') + std::string(501, ']');
  ObjectParser parser(nullptr, std::make_unique<Tokenizer>(nullptr, new BytesStream(input)), true);
  PdfObject o;
  parser.readObject(&o);
  int depth = 0;
  const PdfObject* at = &o;
  PdfObject hold[600];
  while (at->isArray() && at->array()->length() > 0) {
    at->array()->getRaw(0, &hold[depth]);
    at = &hold[depth];
    ++depth;
  }
  EXPECT_EQ(depth, 500);  // the arrays at depths 0..499, then the "[" at depth 500
  EXPECT_TRUE(at->isCommand("["));
}

TEST(ObjectParserTest, StreamsAndLengthRepair) {
  FakeTable table;
  const std::string body = "<< /Length 99 0 R >>\nstream\nabcdef\nendstream\n7";
  table.lengthValue = 6;
  // The Length comes from the table through 99 0 R.
  EXPECT_THAT(parse(body, &table).values, ElementsAre("stream:abcdef", "i7"));

  // Length short of endstream, table read normally: length + 5000, cut at the end.
  table.lengthValue = 2;
  Parsed shortLength = parse(body, &table);
  EXPECT_THAT(shortLength.values[0], "stream:abcdef\nendstream\n7");
  // Rebuilt table: the recorded endstream gives the exact length.
  table.recordedEnd = 34;  // offset of "\nendstream" after the data at 28
  EXPECT_THAT(parse(body, &table).values, ElementsAre("stream:abcdef", "i7"));
  table.recordedEnd = -1;

  // A negative Length never seeks backwards; one the repairs cannot mend is refused.
  table.lengthValue = -6000;
  Parsed negative = parse(body, &table);
  EXPECT_EQ(negative.values[0], "err");
  table.lengthValue = -10;
  EXPECT_EQ(parse(body, &table).values[0], "stream:abcdef\nendstream\n7");
  // Position plus length (plus the 5000 of the repair) does not wrap.
  table.lengthValue = 2147483647;
  EXPECT_EQ(parse(body, &table).values[0], "stream:abcdef\nendstream\n7");

  // A Length that is not a number refuses the stream.
  EXPECT_EQ(parse("<< /Length (x) >>\nstream\nabc\nendstream").values[0], "err");
  // Without streams allowed the dictionary stays a dictionary.
  EXPECT_THAT(parse("<< /Length 3 >>\nstream\nabc", nullptr, false).values,
              ElementsAre("<< Length=i3 >>", "cstream", "cabc"));
  // Filters named by the dictionary are applied.
  EXPECT_EQ(parse("<< /Length 6 /Filter /AHx >>\r\nstream\r\n41 42>\nendstream").values[0],
            "stream:AB");
}

TEST(ObjectParserTest, FilterReferringToItsOwnStreamEnds) {
  FakeTable table;
  // Fetching object 50 parses its stream, whose filter fetches 50 again. More than 10 fetches show
  // that the recursion ran; the depth bound shows it stopped close to kMaxNesting.
  Parsed p = parse("<< /Length 3 /Filter 50 0 R >>\nstream\nabc\nendstream\n", &table);
  ASSERT_EQ(p.values.size(), 1u);
  EXPECT_GT(table.selfFetches, 10);
  EXPECT_LE(table.maxDepth, ObjectParser::kMaxNesting + 2);
}

TEST(ObjectParserTest, DecryptionHookForStringsAndStreams) {
  FakeTable table;
  const uint8_t key[5] = {1, 2, 3, 4, 5};
  // Object number 1: each byte is XORed with 1.
  Parsed p = parse("[(`ac) <6063>] << /Length 3 >>\nstream\n`ac\nendstream", &table, true, key, 1);
  // '`ac' XOR 1 is 'a`b'; hex 60 63 XOR 1 is 61 62, which is 'ab'; the stream body is XORed the
  // same way.
  EXPECT_THAT(p.values, ElementsAre("[(a`b) (ab)]", "stream:a`b"));
}

TEST(ObjectParserTest, InlineImageDataIsLeftToTheCaller) {
  ObjectParser parser(
      nullptr, std::make_unique<Tokenizer>(nullptr, new BytesStream("BI /W 2 ID \xff)>EI 5")),
      false);
  PdfObject o;
  EXPECT_TRUE(parser.readObject(&o)->isCommand("BI"));
  EXPECT_TRUE(parser.readObject(&o)->isName("W"));
  EXPECT_EQ(parser.inlineImageState(), 0);
  EXPECT_EQ(parser.readObject(&o)->intValue(), 2);
  // The parser reads one token ahead: by the time 2 is returned, ID and one white-space byte are
  // already consumed, so the caller reads the image bytes itself; ')' and '>' would be errors as
  // tokens.
  EXPECT_EQ(parser.inlineImageState(), 1);
  // The tokenizer stands right after the single white-space byte behind ID.
  Tokenizer* tok = parser.tokenizer();
  EXPECT_EQ(tok->readChar(), 0xFF);
  EXPECT_EQ(tok->readChar(), ')');
  EXPECT_EQ(tok->readChar(), '>');
  // The buffered ID comes back only now and sets state 2; EI returns the state to 0.
  EXPECT_TRUE(parser.readObject(&o)->isCommand("ID"));
  EXPECT_EQ(parser.inlineImageState(), 2);
  EXPECT_TRUE(parser.readObject(&o)->isCommand("EI"));
  EXPECT_EQ(parser.inlineImageState(), 0);
  EXPECT_EQ(parser.readObject(&o)->intValue(), 5);
  EXPECT_TRUE(parser.readObject(&o)->isEndOfFile());
}

}  // namespace
}  // namespace paxodor
