/*
 * Tests the type 4 calculator function end to end. program() wraps each piece of code in a stream
 * object whose domain and range are -1000..1000 per value, parses it through PdfFunction::parse,
 * and run() evaluates it. The tables cover operator results, programs the parser refuses along
 * with the message it reports, and stack faults that report a message while evaluation carries on.
 * Further cases check the bounds on nesting and code length, and that a clone still evaluates
 * correctly after its source is freed. A Reports object is created before each call whose messages
 * a case checks.
 */
#include "reader/content/ps_function.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "reader/content/testing/content_test_support.h"
#include "reader/report_error.h"

namespace paxodor {
namespace {

using testing::ObjectStore;
using testing::Reports;
using testing::streamText;

// A calculator function of the given inputs and outputs (range -1000..1000 each).
std::unique_ptr<PdfFunction> program(const std::string& code, int inputs = 1, int outputs = 1) {
  // Domain and Range need one pair per input and per output. A count of 0 leaves an empty array,
  // and the zero-input cases below still expect a function back.
  std::string entries = "/FunctionType 4 /Domain [";
  for (int i = 0; i < inputs; ++i) entries += "-1000 1000 ";
  entries += "] /Range [";
  for (int i = 0; i < outputs; ++i) entries += "-1000 1000 ";
  entries += "]";
  ObjectStore store;
  // Object 1 becomes a stream with these dictionary entries and the code as its contents. It is
  // reached through an indirect reference, so parsing reads the program from a real stream.
  store.define(1, streamText(entries, code));
  PdfObject o = store.parse("1 0 R");
  return PdfFunction::parse(&o, 0);
}

// Every input slot beyond in.size() and every output slot starts at 0. Only the first
// outputCount() results are returned.
std::vector<double> run(PdfFunction& f, std::vector<double> in) {
  double a[32] = {}, out[32] = {};
  for (size_t i = 0; i < in.size(); ++i) a[i] = in[i];
  f.evaluate(a, out);
  return std::vector<double>(out, out + f.outputCount());
}

// In each case, the sizes of in and out set the function's input and output counts. For example,
// in the first row the stack starts as 0.3 0.7. "2 copy" gives 0.3 0.7 0.3 0.7, and gt yields
// false, so exch is skipped. pop then drops 0.7, leaving the smaller value 0.3.
TEST(PostScriptFunctionTest, OperatorGroups) {
  struct Case {
    const char* code;
    std::vector<double> in;
    std::vector<double> out;
  } cases[] = {
      // arithmetic
      {"{ 2 copy gt { exch } if pop }", {0.3, 0.7}, {0.3}},
      {"{ 3 2 idiv }", {}, {1}},
      {"{ -7 2 mod }", {}, {-1}},
      {"{ 7 0 idiv 7 0 mod add }", {}, {0}},
      {"{ 2 3 add 4 sub 5 mul 2 div }", {}, {2.5}},
      {"{ 2147483647 1 add 0 lt }", {}, {0}},  // wraps; the comparison pushes a boolean
      {"{ 2147483647 1 add -2147483648 eq { 1 } { 0 } ifelse }", {}, {1}},
      {"{ -3 abs -2.5 abs add neg }", {}, {-5.5}},
      {"{ 2 8 exp 2 sqrt dup mul add }", {}, {258}},
      {"{ 100 log 1 ln add }", {}, {2}},
      {"{ 360 mul sin }", {0.25}, {1}},
      {"{ 180 cos }", {}, {-1}},
      {"{ 1 0 atan }", {}, {90}},
      {"{ 0 -1 atan }", {}, {180}},
      {"{ -1 0 atan }", {}, {270}},
      {"{ 0 0 atan }", {}, {0}},
      // rounding and conversion
      {"{ 2.5 round -2.5 round }", {}, {3, -3}},
      {"{ 2.7 truncate -2.7 truncate }", {}, {2, -2}},
      {"{ 2.2 ceiling -2.2 floor }", {}, {3, -3}},
      {"{ 7 floor 7 ceiling add }", {}, {14}},
      {"{ -2.9 cvi 5 cvr }", {}, {-2, 5}},
      {"{ 99999999999.5 cvi 0 gt { 1 } { 0 } ifelse }", {}, {1}},
      // bits and booleans
      {"{ 1 -1 bitshift -1 -28 bitshift 1 32 bitshift }", {}, {0, 15, 0}},
      {"{ 1 4 bitshift 12 10 and 12 10 or 12 10 xor }", {}, {16, 8, 14, 6}},
      {"{ 5 not }", {}, {-6}},
      {"{ true false and { 1 } { 0 } ifelse true false or { 1 } { 0 } ifelse }", {}, {0, 1}},
      {"{ true true xor { 1 } { 0 } ifelse false not { 1 } { 0 } ifelse }", {}, {0, 1}},
      // comparisons: two integers, mixed numbers, booleans
      {"{ 2 2.0 eq { 1 } { 0 } ifelse 2 3 ne { 1 } { 0 } ifelse }", {}, {1, 1}},
      {"{ true true eq { 1 } { 0 } ifelse }", {}, {1}},
      {"{ 2 2 ge { 1 } { 0 } ifelse 2 2 gt { 1 } { 0 } ifelse }", {}, {1, 0}},
      {"{ 1.5 2 le { 1 } { 0 } ifelse 2 1.5 lt { 1 } { 0 } ifelse }", {}, {1, 0}},
      // stack operators
      {"{ 1 2 3 3 1 roll }", {}, {3, 1, 2}},
      {"{ 1 2 3 3 -1 roll }", {}, {2, 3, 1}},
      {"{ 1 2 3 3 4 roll }", {}, {3, 1, 2}},
      {"{ 1 2 exch }", {}, {2, 1}},
      {"{ 1 2 3 2 index }", {}, {2, 3, 1}},
      {"{ 1 2 2 copy }", {}, {1, 2, 1, 2}},
      {"{ 1 2 dup pop }", {}, {1, 2}},
      // blocks
      {"{ true { 1 } { 2 } ifelse }", {}, {1}},
      {"{ 0.5 gt { true { 2 } if } { 3 } ifelse }", {0.75}, {2}},
      {"{ 0.5 gt { true { 2 } if } { 3 } ifelse }", {0.25}, {3}},
      // tokens: a comment to the line end; 1-2 is one number
      {"{ 1 % 5 add\r 2 add 1-2 add }", {}, {4}},
  };
  // Because the counts come from the vectors, a row with no inputs starts its program on an empty
  // stack.
  for (const auto& c : cases) {
    auto f = program(c.code, static_cast<int>(c.in.size()), static_cast<int>(c.out.size()));
    ASSERT_NE(f, nullptr) << c.code;
    EXPECT_EQ(f->kind(), 4);
    auto out = run(*f, c.in);
    // The 1e-9 tolerance absorbs floating-point error in the trigonometric and logarithmic rows,
    // such as sin of 0.25 × 360 = 90 degrees.
    for (size_t i = 0; i < c.out.size(); ++i) EXPECT_NEAR(out[i], c.out[i], 1e-9) << c.code;
  }
}

// Every row must come back null and must have reported its message. The unknown-operator rows
// match the unformatted '{0:t}' pattern, so has() compares format strings. The 'Add' row shows
// that operator names are case-sensitive.
TEST(PostScriptFunctionTest, BadProgramsAreRefused) {
  struct Case {
    const char* code;
    const char* message;
  } cases[] = {
      {"1 add }", "Expected '{' at start of PostScript function"},
      {"", "Expected '{' at start of PostScript function"},
      {"{ 1 add", "Unexpected end of PostScript function stream"},
      {"{ true { 1 } ", "Unexpected end of PostScript function stream"},
      {"{ true { 1 } }", "Expected if/ifelse operator in PostScript function"},
      {"{ true { 1 } { 2 } if }", "Got 'if' operator with two blocks in PostScript function"},
      {"{ true { 1 } ifelse }", "Got 'ifelse' operator with one block in PostScript function"},
      {"{ 1 frob }", "Unknown operator '{0:t}' in PostScript function"},
      {"{ 1 Add }", "Unknown operator '{0:t}' in PostScript function"},
  };
  for (const auto& c : cases) {
    Reports reports;
    EXPECT_EQ(program(c.code), nullptr) << c.code;
    EXPECT_TRUE(reports.has(c.message)) << c.code;
  }
  // These two dictionaries fail before any program text is read: one lacks Range, and the other is
  // a plain dictionary rather than a stream.
  ObjectStore store;
  Reports reports;
  PdfObject noRange = store.parse("<< /FunctionType 4 /Domain [0 1] >>");
  EXPECT_EQ(PdfFunction::parse(&noRange, 0), nullptr);
  EXPECT_TRUE(reports.has("Type 4 function is missing range"));
  PdfObject notStream = store.parse("<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>");
  EXPECT_EQ(PdfFunction::parse(&notStream, 0), nullptr);
  EXPECT_TRUE(reports.has("Type 4 function isn't a stream"));
}

// A fault reports a message but does not stop evaluation; the faulting operation just yields the
// stack's default. For example, in "{ pop pop 7 }" both pops underflow on an empty stack, then 7
// is pushed, so the single output is 7.
TEST(PostScriptFunctionTest, StackFaultsYieldDefaultsWithoutStopping) {
  struct Case {
    std::string code;
    std::vector<double> out;
    const char* message;
  } cases[] = {
      {"{ pop pop 7 }", {7}, "Stack underflow in PostScript function"},
      {"{ add }", {0}, "Stack underflow in PostScript function"},
      {"{ true 1 add }", {1}, "Type mismatch in PostScript function"},
      {"{ 5 copy }", {0}, "Stack underflow in PostScript function"},
      {"{ -1 copy 3 }", {3}, "Stack underflow in PostScript function"},
      {"{ 1 7 index }", {1}, "Stack underflow in PostScript function"},
      {"{ 1 -1 index }", {1}, "Stack underflow in PostScript function"},
      {"{ 1.5 1 bitshift }", {0}, "Type mismatch in PostScript function"},
  };
  for (const auto& c : cases) {
    Reports reports;  // the first evaluation runs while the function is built
    // Zero inputs means each program starts on an empty stack, so any underflow comes from the
    // program itself.
    auto f = program(c.code, 0, static_cast<int>(c.out.size()));
    ASSERT_NE(f, nullptr) << c.code;
    auto out = run(*f, {});
    EXPECT_EQ(out, c.out) << c.code;
    EXPECT_TRUE(reports.has(c.message)) << c.code;
  }
  // The input and 99 pushes fill the stack; the 101st entry is dropped.
  std::string full = "{";
  for (int i = 0; i < 100; ++i) full += " 1";
  Reports reports;
  auto f = program(full + " }");
  ASSERT_NE(f, nullptr);
  // The input 5 plus 99 ones fill all 100 slots, and the last 1 is dropped. The top of the stack
  // is still a 1, so the output is 1.
  EXPECT_EQ(run(*f, {5}), std::vector<double>{1});
  EXPECT_TRUE(reports.has("Stack overflow in PostScript function"));
  std::string copies = "{";
  for (int i = 0; i < 60; ++i) copies += " 1";
  f = program(copies + " 60 copy }");  // 61 entries cannot take 60 more
  // Building the function already ran it once, so the recorded formats are cleared. The check
  // below then sees only this run, where input 2 plus 60 ones makes 61 entries, and 60 more would
  // need 121 slots.
  reports.formats.clear();
  run(*f, {2});
  EXPECT_TRUE(reports.has("Stack overflow in PostScript function"));
}

TEST(PostScriptFunctionTest, ProgramSizeAndNestingAreBounded) {
  // Nesting a little past the bound is refused without exhausting the machine stack.
  std::string deep = "{";
  for (int i = 0; i < 5000; ++i) deep += " true {";
  Reports reports;
  EXPECT_EQ(program(deep), nullptr);
  EXPECT_TRUE(reports.has("PostScript function nested too deeply"));
  // Nesting within the bound compiles and runs.
  std::string nested = "{ 1";
  // Fifty levels stay under kMaxNesting (100). Each true lets its if run, so the innermost add
  // turns 1 into 2.
  for (int i = 0; i < 50; ++i) nested += " true {";
  nested += " 1 add";
  for (int i = 0; i < 50; ++i) nested += " } if";
  auto f = program(nested + " }");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(run(*f, {}), std::vector<double>{2});
  // More code than the bound allows.
  std::string longer = "{";
  longer.reserve(3 * (PostScriptFunction::kMaxCode + 10));
  // kMaxCode + 1 repetitions of "1 pop" hold more tokens than kMaxCode allows, even at one code
  // entry per token.
  for (int i = 0; i <= PostScriptFunction::kMaxCode; ++i) longer += " 1 pop";
  EXPECT_EQ(program(longer + " }"), nullptr);
  EXPECT_TRUE(reports.has("PostScript function is too long"));
}

// Repeating an input exercises the cache, and changing one input must give a new result. For
// example, (1, 2) becomes 1 2, then exch gives 2 1, "2 mul" gives 2 2, exch gives 2 2, and "3 mul"
// gives 2 6. The clone is run after the original is reset, so it must not depend on the original's
// storage.
TEST(PostScriptFunctionTest, CacheAndCloneAgree) {
  auto f = program("{ exch 2 mul exch 3 mul }", 2, 2);
  ASSERT_NE(f, nullptr);
  auto copy = f->clone();
  EXPECT_EQ(run(*f, {1, 2}), (std::vector<double>{2, 6}));
  EXPECT_EQ(run(*f, {1, 2}), (std::vector<double>{2, 6}));
  EXPECT_EQ(run(*f, {1, 3}), (std::vector<double>{2, 9}));
  f.reset();
  EXPECT_EQ(run(*copy, {4, 5}), (std::vector<double>{8, 15}));
  // Outputs are clipped to the range.
  auto clipped = program("{ 5000 mul }");
  // 1 × 5000 = 5000 lies above the range top of 1000 that program() sets, so the result is 1000.
  EXPECT_EQ(run(*clipped, {1}), std::vector<double>{1000});
}

}  // namespace
}  // namespace paxodor
