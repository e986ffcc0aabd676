/*
 * Unit tests for PdfFunction::parse and evaluate over the identity, exponential, sampled and
 * stitching kinds. Function text is parsed through an ObjectStore so that "N 0 R" references
 * resolve to objects defined earlier, and eval pads inputs into the 32-slot arrays that evaluate
 * reads. Refused objects must both return null and leave a specific format string in a Reports
 * object. The tests also check the input, output, depth and tree-size limits, clipping of inputs
 * and outputs, and that a clone evaluates exactly like its original.
 */
#include "reader/content/pdf_function.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/content/testing/content_test_support.h"
#include "reader/report_error.h"

namespace paxodor {
namespace {

using testing::ObjectStore;
using testing::Reports;
using testing::streamText;

// depth defaults to 0, the value a top-level function is parsed with; tests pass a larger depth
// only to start deeper in the nesting limit.
std::unique_ptr<PdfFunction> parseText(ObjectStore& store, const std::string& text, int depth = 0) {
  PdfObject o = store.parse(text);
  return PdfFunction::parse(&o, depth);
}

// Inputs are copied into zeroed 32-value arrays because evaluate may touch kMaxInputs and
// kMaxOutputs slots; in must hold at most 32 values. At least one output is returned, so [0] is
// valid even when outputCount is 0.
std::vector<double> eval(PdfFunction& f, std::vector<double> in) {
  double a[32] = {}, out[32] = {};
  for (size_t i = 0; i < in.size(); ++i) a[i] = in[i];
  f.evaluate(a, out);
  return std::vector<double>(out, out + std::max(f.outputCount(), 1));
}

// Each text must be refused with null and its message found among the reports; messages are
// matched as format strings, placeholders such as {0:d} included.
TEST(PdfFunctionTest, RefusedObjectsReportWhy) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"5", "Expected function dictionary or stream"},
      {"/Foo", "Expected function dictionary or stream"},
      {"<< /Domain [0 1] >>", "Function type is missing or wrong type"},
      {"<< /FunctionType 1 /Domain [0 1] >>", "Unimplemented function type ({0:d})"},
      {"<< /FunctionType 2 /N 1 >>", "Function is missing domain"},
      {"<< /FunctionType 2 /Domain [0 (x)] /N 1 >>", "Illegal value in function domain array"},
      {"<< /FunctionType 2 /Domain [0 1] /Range [0 /a] /N 1 >>",
       "Illegal value in function range array"},
      {"<< /FunctionType 2 /Domain [0 1 0 1] /N 1 >>",
       "Exponential function with more than one input"},
      {"<< /FunctionType 2 /Domain [0 1] /Range [0 1 0 1] /C0 [0] /N 1 >>",
       "Function's C0 array is wrong length"},
      {"<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1] /N 1 >>",
       "Function's C1 array is wrong length"},
      {"<< /FunctionType 2 /Domain [0 1] /C0 [0 /x] /C1 [1 1] /N 1 >>",
       "Illegal value in function C0 array"},
      {"<< /FunctionType 2 /Domain [0 1] >>", "Function has missing or invalid N"},
      {"<< /FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8 >>",
       "Type 0 function is missing range"},
      {"<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>",
       "Type 0 function isn't a stream"},
      {"<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] >>",
       "Missing 'Functions' entry in stitching function"},
      {"<< /FunctionType 3 /Domain [0 1] /Functions [<< /FunctionType 2 /Domain [0 1] /N 1 >>] "
       "/Bounds [0.5] /Encode [0 1] >>",
       "Missing or invalid 'Bounds' entry in stitching function"},
      {"<< /FunctionType 3 /Domain [0 1] /Functions [<< /FunctionType 2 /Domain [0 1] /N 1 >>] "
       "/Bounds [] /Encode [0] >>",
       "Missing or invalid 'Encode' entry in stitching function"},
      {"<< /FunctionType 3 /Domain [0 1] /Functions [<< /FunctionType 2 /Domain [0 1] /N 1 >> "
       "<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 >>] /Bounds [0.5] "
       "/Encode [0 1 0 1] >>",
       "Incompatible subfunctions in stitching function"},
  };
  // A fresh store and Reports per case, so a matching message cannot come from an earlier case.
  for (const auto& c : cases) {
    ObjectStore store;
    Reports reports;
    EXPECT_EQ(parseText(store, c.text), nullptr) << c.text;
    EXPECT_TRUE(reports.has(c.message)) << c.text;
  }
}

TEST(PdfFunctionTest, DomainAndRangeLimits) {
  ObjectStore store;
  // 66 numbers make 33 domain pairs, one more input than kMaxInputs allows.
  std::string domain33 = "<< /FunctionType 2 /N 1 /Domain [";
  for (int i = 0; i < 66; ++i) domain33 += "0 ";
  Reports reports;
  EXPECT_EQ(parseText(store, domain33 + "] >>"), nullptr);
  EXPECT_TRUE(reports.has("Functions with more than {0:d} inputs are unsupported"));
  // A C0 longer than the 32 outputs the function can hold is refused, not written past.
  std::string c0 = "<< /FunctionType 2 /N 1 /Domain [0 1] /C0 [";
  // 40 C0 entries mean 40 outputs, past kMaxOutputs of 32.
  for (int i = 0; i < 40; ++i) c0 += "0 ";
  EXPECT_EQ(parseText(store, c0 + "] >>"), nullptr);
  EXPECT_TRUE(reports.has("Functions with more than {0:d} outputs are unsupported"));
  // An odd trailing element of Domain is ignored.
  auto f = parseText(store, "<< /FunctionType 2 /Domain [0 1 0] /N 2 >>");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->inputCount(), 1);
  EXPECT_DOUBLE_EQ(eval(*f, {0.5})[0], 0.25);
}

// Identity copies all 32 slots, not just a declared count.
TEST(PdfFunctionTest, IdentityCopiesAllValues) {
  ObjectStore store;
  auto f = parseText(store, "/Identity");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->kind(), -1);
  double in[32], out[32];
  for (int i = 0; i < 32; ++i) in[i] = i * 0.5;
  f->evaluate(in, out);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(out[i], in[i]);
}

// At x = 0.5, x^3 = 0.125: output 0 is 1 + 0.125 * (0 - 1) = 0.875 and output 1 is 0 + 0.125 * (1
// - 0) = 0.125.
TEST(PdfFunctionTest, ExponentialInterpolatesAndClips) {
  ObjectStore store;
  auto f = parseText(store,
                     "<< /FunctionType 2 /Domain [0 1] /Range [0 1 0 0.5] /C0 [1 0] /C1 [0 1] "
                     "/N 3 >>");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->outputCount(), 2);
  auto out = eval(*f, {0.5});
  EXPECT_DOUBLE_EQ(out[0], 1 - 0.125);
  EXPECT_DOUBLE_EQ(out[1], 0.125);
  out = eval(*f, {2});  // input clipped to 1, second output clipped to its range
  EXPECT_DOUBLE_EQ(out[0], 0);
  EXPECT_DOUBLE_EQ(out[1], 0.5);
}

// Two samples over domain [0 1]: inputs between them interpolate linearly, and inputs outside the
// domain are clipped first, so 2 and -1 give the end samples.
TEST(PdfFunctionTest, SampledEdgeValues) {
  ObjectStore store;
  store.define(1, streamText("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] "
                             "/BitsPerSample 8",
                             std::string("\x00\xff", 2)));
  auto f = parseText(store, "1 0 R");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->kind(), 0);
  EXPECT_DOUBLE_EQ(eval(*f, {0.25})[0], 0.25);
  EXPECT_DOUBLE_EQ(eval(*f, {1})[0], 1);
  EXPECT_DOUBLE_EQ(eval(*f, {2})[0], 1);
  EXPECT_DOUBLE_EQ(eval(*f, {-1})[0], 0);

  // One sample per input: every input gives it.
  store.define(2, streamText("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [1] "
                             "/BitsPerSample 8",
                             "\x80"));
  f = parseText(store, "2 0 R");
  ASSERT_NE(f, nullptr);
  for (double x : {0.0, 0.5, 1.0}) EXPECT_DOUBLE_EQ(eval(*f, {x})[0], 128.0 / 255);
}

// Expected outputs come from an included table computed separately; each point must agree within
// 1e-12, and the clone must return exactly the same values.
TEST(PdfFunctionTest, SampledAgreesWithIndependentComputation) {
  struct Point {
    std::vector<double> in, out;
  };
  struct Case {
    const char* name;
    const char* entries;
    std::string data;
    int m, n;
    std::vector<Point> points;
  } cases[] = {
#include "testdata/function_expectations.inc"
  };
  for (const auto& c : cases) {
    ObjectStore store;
    store.define(1, streamText(c.entries, c.data));
    auto f = parseText(store, "1 0 R");
    ASSERT_NE(f, nullptr) << c.name;
    ASSERT_EQ(f->inputCount(), c.m);
    ASSERT_EQ(f->outputCount(), c.n);
    auto copy = f->clone();
    for (const auto& p : c.points) {
      auto out = eval(*f, p.in);
      auto again = eval(*copy, p.in);
      for (int i = 0; i < c.n; ++i) {
        EXPECT_NEAR(out[i], p.out[i], 1e-12) << c.name << " output " << i;
        EXPECT_EQ(again[i], out[i]);
      }
    }
  }
}

// Size 100000 x 100000 asks for 10^10 samples; the stream holds one byte, so the refusal comes
// from the size check, not from reading data.
TEST(PdfFunctionTest, SampledHostileTables) {
  ObjectStore store;
  Reports reports;
  // 100000 x 100000 samples are refused before anything is allocated.
  store.define(1, streamText("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] "
                             "/Size [100000 100000] /BitsPerSample 8",
                             "\x01"));
  EXPECT_EQ(parseText(store, "1 0 R"), nullptr);
  EXPECT_TRUE(reports.has("Sampled function table is too large"));
  // A zero, a too-wide and a non-numeric BitsPerSample must each be refused.
  for (const char* bits : {"0", "33", "(8)"}) {
    store.define(2, streamText(std::string("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] "
                                           "/BitsPerSample ") +
                                   bits,
                               "ab"));
    EXPECT_EQ(parseText(store, "2 0 R"), nullptr) << bits;
  }
  // A zero entry, a Size whose length differs from the one input, a non-numeric entry and a
  // non-array Size; the three messages checked after the loop are among those these cases report.
  for (const char* size : {"[0]", "[2 2]", "[(2)]", "5"}) {
    store.define(3, streamText(std::string("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size ") +
                                   size + " /BitsPerSample 8",
                               "ab"));
    EXPECT_EQ(parseText(store, "3 0 R"), nullptr) << size;
  }
  EXPECT_TRUE(reports.has("Illegal non-positive value in function size array"));
  EXPECT_TRUE(reports.has("Function has missing or invalid size array"));
  EXPECT_TRUE(reports.has("Illegal value in function size array"));
  // A short stream: the samples it lacks read as 0.
  store.define(4, streamText("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] "
                             "/BitsPerSample 16",
                             "\xff\xff\xff"));
  auto f = parseText(store, "4 0 R");
  ASSERT_NE(f, nullptr);
  EXPECT_DOUBLE_EQ(eval(*f, {0})[0], 1);
  EXPECT_DOUBLE_EQ(eval(*f, {0.5})[0], 0);
  EXPECT_DOUBLE_EQ(eval(*f, {1})[0], 0);
  // 17 inputs are more than a sampled function takes.
  std::string wide = "/FunctionType 0 /Range [0 1] /BitsPerSample 8 /Domain [";
  for (int i = 0; i < 17; ++i) wide += "0 1 ";
  wide += "] /Size [";
  for (int i = 0; i < 17; ++i) wide += "1 ";
  store.define(5, streamText(wide + "]", "a"));
  EXPECT_EQ(parseText(store, "5 0 R"), nullptr);
  EXPECT_TRUE(reports.has("Sampled functions with more than {0:d} inputs are unsupported"));
}

// Wraps an exponential in levels stitching functions, each with one sub-function, no bounds and
// Encode [0 1], so the innermost function sits at depth levels.
std::string stitched(int levels) {
  std::string f = "<< /FunctionType 2 /Domain [0 1] /N 1 >>";
  for (int i = 0; i < levels; ++i) {
    f = "<< /FunctionType 3 /Domain [0 1] /Functions [" + f + "] /Bounds [] /Encode [0 1] >>";
  }
  return f;
}

// With bound 0.5 and Encode [0 1 0 1], 0.25 maps to 0.5 in the first function (output 0.5) and
// 0.75 maps to 0.5 in the second (output 10 + 0.5 = 10.5); 7 is clipped to 1, giving 11.
TEST(PdfFunctionTest, StitchingIntervalsAndBounds) {
  ObjectStore store;
  const std::string half = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
  const std::string ten = "<< /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [11] /N 1 >>";
  auto f = parseText(store, "<< /FunctionType 3 /Domain [0 1] /Functions [" + half + " " + ten +
                                "] /Bounds [0.5] /Encode [0 1 0 1] >>");
  ASSERT_NE(f, nullptr);
  EXPECT_DOUBLE_EQ(eval(*f, {0.25})[0], 0.5);
  EXPECT_DOUBLE_EQ(eval(*f, {0.5})[0], 10);  // on the bound: the higher interval
  EXPECT_DOUBLE_EQ(eval(*f, {0.75})[0], 10.5);
  EXPECT_DOUBLE_EQ(eval(*f, {7})[0], 11);  // clipped to the domain

  // An empty middle interval gets scale 0 and its bound goes to the third function.
  const std::string twenty = "<< /FunctionType 2 /Domain [0 1] /C0 [20] /C1 [21] /N 1 >>";
  f = parseText(store, "<< /FunctionType 3 /Domain [0 1] /Functions [" + half + " " + ten + " " +
                           twenty + "] /Bounds [0.5 0.5] /Encode [0 1 0 1 1 0] >>");
  ASSERT_NE(f, nullptr);
  EXPECT_DOUBLE_EQ(eval(*f, {0.5})[0], 21);
  EXPECT_DOUBLE_EQ(eval(*f, {1})[0], 20);
  // The copy must keep working after the original and its sub-functions are destroyed.
  auto copy = f->clone();
  f.reset();
  EXPECT_DOUBLE_EQ(eval(*copy, {0.25})[0], 0.5);
}

// stitched(8) puts the innermost function at kMaxDepth and is accepted; stitched(9) goes one level
// past and is refused with the loop message.
TEST(PdfFunctionTest, NestingDeeperThanEightIsRefused) {
  ObjectStore store;
  auto ok = parseText(store, stitched(8));  // the innermost function sits at depth 8
  ASSERT_NE(ok, nullptr);
  EXPECT_DOUBLE_EQ(eval(*ok, {0.3})[0], 0.3);
  Reports reports;
  EXPECT_EQ(parseText(store, stitched(9)), nullptr);
  EXPECT_TRUE(reports.has("Loop detected in function objects"));
  // A function that refers to itself ends at the same bound.
  store.define(1,
               "<< /FunctionType 3 /Domain [0 1] /Functions [1 0 R] /Bounds [] /Encode [0 1] >>");
  EXPECT_EQ(parseText(store, "1 0 R"), nullptr);
}

TEST(PdfFunctionTest, WideStitchingTreesAreBounded) {
  // Each level names the one below 20 times: 20^4 leaves would be parsed one by one.
  ObjectStore store;
  store.define(1, "<< /FunctionType 2 /Domain [0 1] /N 1 >>");
  for (int level = 2; level <= 5; ++level) {
    std::string functions, bounds, encode;
    for (int i = 0; i < 20; ++i) {
      functions += std::to_string(level - 1) + " 0 R ";
      if (i > 0) bounds += std::to_string(i / 20.0) + " ";
      encode += "0 1 ";
    }
    store.define(level, "<< /FunctionType 3 /Domain [0 1] /Functions [" + functions +
                            "] /Bounds [" + bounds + "] /Encode [" + encode + "] >>");
  }
  // 1 + 20 + 400 = 421 functions fits under kMaxTreeSize of 4096.
  auto two = parseText(store, "3 0 R");  // 1 + 20 + 400 functions
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(static_cast<StitchingFunction*>(two.get())->treeSize(), 421);
  // The clone must report the same tree size as the original.
  EXPECT_EQ(static_cast<StitchingFunction*>(two->clone().get())->treeSize(), 421);
  Reports reports;
  // Object 5 would expand to 1 + 20 + 400 + 8000 + 160000 = 168421 functions, well over 4096.
  EXPECT_EQ(parseText(store, "5 0 R"), nullptr);
  EXPECT_TRUE(reports.has("Too many functions in stitching function"));
  // Refusal comes early: far fewer reports than the 160000 leaves.
  EXPECT_LT(reports.formats.size(), 100u);
}

}  // namespace
}  // namespace paxodor
