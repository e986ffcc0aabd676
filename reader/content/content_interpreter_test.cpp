/*
 * Tests the content interpreter through PageRun, which runs content text against a recording
 * device and collects reported message formats. The checks cover the operator table and its
 * operand rules, the run loop's operand limit, periodic flushing and abort polling, multi-stream
 * contents, save/restore pairing and its depth bound, state snapshots, nested resource scopes,
 * inline-image skipping, operator printing and self-referring resources. Device output is compared
 * as the joined call strings the recording device keeps, and reports are compared by their
 * unformatted format strings.
 */
#include "reader/content/content_interpreter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "reader/content/testing/interpreter_test_support.h"

namespace paxodor {
namespace {

using testing::PageRun;
using testing::streamText;

// Every operator of the PDF content syntax, in byte order.
const char* const kAllOperators[] = {
    "\"", "'",  "B",  "B*", "BDC", "BI", "BMC", "BT", "BX",  "CS", "DP", "Do", "EI",  "EMC", "ET",
    "EX", "F",  "G",  "ID", "J",   "K",  "M",   "MP", "Q",   "RG", "S",  "SC", "SCN", "T*",  "TD",
    "TJ", "TL", "Tc", "Td", "Tf",  "Tj", "Tm",  "Tr", "Ts",  "Tw", "Tz", "W",  "W*",  "b",   "b*",
    "c",  "cm", "cs", "d",  "d0",  "d1", "f",   "f*", "g",   "gs", "h",  "i",  "j",   "k",   "l",
    "m",  "n",  "q",  "re", "rg",  "ri", "s",   "sc", "scn", "sh", "v",  "w",  "y"};

// Gives the text of one valid operand for each kind, so a row's operands can be built slot by
// slot; kOperandNone gives an empty string.
std::string sampleOperand(OperandKind kind) {
  switch (kind) {
    case kOperandBool:
      return "true";
    case kOperandInt:
      return "1";
    case kOperandNumber:
      return "1.5";
    case kOperandString:
      return "(x)";
    case kOperandName:
      return "/N";
    case kOperandArray:
      return "[1]";
    case kOperandProps:
      return "<< >>";
    case kOperandColorComp:
      return "0.5";
    case kOperandNone:
      break;
  }
  return "";
}

// An operand of another kind than the one wanted.
std::string wrongOperand(OperandKind kind) {
  // Only a string slot gets /N; every other kind, name included, gets the string (x), which the
  // checks then expect to be rejected.
  return kind == kOperandString ? "/N" : kind == kOperandName ? "(x)" : "(x)";
}

// Matches the too-few, too-many, wrong-type and unknown-operator reports, but not messages an
// operator gives about its own operands, such as sc's count message, which well-typed operands can
// still produce.
bool isArgReport(const std::string& f) {
  return f.find("args to") != std::string::npos || f.find("wrong type") != std::string::npos ||
         f.find("Unknown operator") != std::string::npos;
}

TEST(ContentInterpreterTest, TableHoldsEveryOperatorAndChecksItsOperands) {
  // The count guards against a name being left out of kAllOperators.
  ASSERT_EQ(std::size(kAllOperators), 73u);
  for (const char* name : kAllOperators) {
    SCOPED_TRACE(name);
    const ContentOperator* op = ContentInterpreter::findOperator(name);
    ASSERT_NE(op, nullptr);
    EXPECT_STREQ(op->name, name);
    // A negative argCount marks an at-most row, so n is the largest operand count either way; sc's
    // row, for example, allows up to four.
    const int n = op->argCount < 0 ? -op->argCount : op->argCount;
    std::string good;
    for (int i = 0; i < n; ++i) good += sampleOperand(op->kinds[i]) + " ";
    // Slots past n must be empty, so no row declares kinds it never reads.
    for (int i = n; i < kMaxOperands; ++i) EXPECT_EQ(op->kinds[i], kOperandNone);
    // Inline images read their own data; they are tested apart.
    if (std::strcmp(name, "BI") == 0) continue;
    {
      PageRun page;
      page.run(good + name);
      // A full set of operands of the declared kinds must pass the operand checks; other reports,
      // such as an unknown resource for /N, are allowed.
      for (const auto& f : page.reports.formats) EXPECT_FALSE(isArgReport(f)) << f;
    }
    // Exact rows: no operands at all gives the too-few report, and spoiling only the last operand
    // gives the wrong-type report.
    if (op->argCount > 0) {
      PageRun page;
      page.run(name);
      EXPECT_TRUE(page.reports.has("Too few ({0:d}) args to '{1:s}' operator"));
      PageRun wrong;
      std::string operands;
      for (int i = 0; i < n; ++i)
        operands += (i == n - 1 ? wrongOperand(op->kinds[i]) : sampleOperand(op->kinds[i])) + " ";
      wrong.run(operands + name);
      EXPECT_TRUE(wrong.reports.has("Arg #{0:d} to '{1:s}' operator is wrong type ({2:s})"));
    }
    if (op->argCount < 0) {
      PageRun none;  // at-most rows take no operands too
      none.run(name);
      for (const auto& f : none.reports.formats) EXPECT_FALSE(isArgReport(f)) << f;
      std::string tooMany;
      // One operand more than the row allows.
      for (int i = 0; i <= n; ++i) tooMany += "1 ";
      PageRun many;
      many.run(tooMany + name);
      // Past 33 operands the run loop drops them before the operator sees them.
      EXPECT_TRUE(many.reports.has(n < kMaxOperands ? "Too many ({0:d}) args to '{1:s}' operator"
                                                    : "Too many args in content stream"));
    }
  }
  // Lookup is by the whole name: an empty name, an unknown one and a known name with extra letters
  // all fail.
  EXPECT_EQ(ContentInterpreter::findOperator("xyz"), nullptr);
  EXPECT_EQ(ContentInterpreter::findOperator(""), nullptr);
  EXPECT_EQ(ContentInterpreter::findOperator("BDCX"), nullptr);
}

// Each case expects exactly one report or none. For an exact row, surplus operands in front are
// dropped silently and the last ones are used, so "1 2 3 4 7 w" sets width 7, while an at-most row
// such as sc reports the surplus. Inside BX and EX an unknown operator and its operands pass with
// no report.
TEST(ContentInterpreterTest, OperandCountRules) {
  const struct {
    const char* content;
    const char* report;  // null: no report at all
    const char* calls;
  } cases[] = {
      {"1 2 3 4 7 w", nullptr, "width 7"},  // surplus operands in front are dropped
      {"(s) w", "Arg #{0:d} to '{1:s}' operator is wrong type ({2:s})", ""},
      {"/F1 Tf", "Too few ({0:d}) args to '{1:s}' operator", ""},
      {"1 2 3 4 5 sc", "Too many ({0:d}) args to '{1:s}' operator", ""},
      {"sc", "Incorrect number of arguments in 'sc' command", ""},
      {"1 2 xyz", "Unknown operator '{0:s}'", ""},
      {"BX 1 2 xyz EX 3 w", nullptr, "width 3"},
      {"1 w 2 3", "Leftover args in content stream", "width 1"},
      {"1.5 J", "Arg #{0:d} to '{1:s}' operator is wrong type ({2:s})", ""},
  };
  for (const auto& c : cases) {
    PageRun page;
    page.run(c.content);
    EXPECT_EQ(page.device.joined(), c.calls) << c.content;
    if (c.report) {
      EXPECT_TRUE(page.reports.has(c.report)) << c.content;
      EXPECT_EQ(page.reports.formats.size(), 1u) << c.content;
    } else {
      EXPECT_TRUE(page.reports.formats.empty()) << c.content;
    }
  }
}

// The run loop holds 33 operands and drops the 34th with one stream-level report; n still runs
// with the rest discarded silently, and the path after it clips normally.
TEST(ContentInterpreterTest, ThirtyFourthOperandIsDroppedAndTheOperatorStillRuns) {
  std::string content;
  for (int i = 0; i < 34; ++i) content += "1 ";
  PageRun page;
  page.run(content + "n 0 0 m 5 5 l W n");
  EXPECT_EQ(page.reports.formats, std::vector<std::string>{"Too many args in content stream"});
  EXPECT_EQ(page.device.joined(), "clip 0.00 0.00 5.00 5.00");
}

// 45000 operators flush after 20000 and 40000 and once more at the end of a top-level run, 3 in
// all; the nested display of the same content gets only the 2 periodic flushes.
TEST(ContentInterpreterTest, FlushesEveryTwentyThousandOperatorsAndAtTheEnd) {
  std::string content;
  for (int i = 0; i < 45000; ++i) content += "n\n";
  PageRun page;
  page.run(content);
  EXPECT_EQ(page.device.flushes, 3);
  PageRun nested;
  nested.store.define(1, streamText("", content));
  PdfObject stream = nested.store.parse("1 0 R");
  nested.interpreter->display(stream, false);  // not top level: no final flush
  EXPECT_EQ(nested.device.flushes, 2);
}

// The first poll comes after 10 operators; a nonzero answer stops the run there, so only widths 0
// to 9 reach the device, and the run still flushes once.
TEST(ContentInterpreterTest, AbortCheckIsPolledAfterTenOperators) {
  struct Poll {
    int calls = 0;
    int answer = 1;
  } poll;
  auto check = [](void* data) {
    auto* p = static_cast<Poll*>(data);
    ++p->calls;
    return p->answer;
  };
  std::string content;
  for (int i = 0; i < 30; ++i) content += std::to_string(i) + " w ";
  PageRun page;
  page.interpreter->setAbortCheck(check, &poll);
  page.run(content);
  EXPECT_EQ(poll.calls, 1);
  EXPECT_EQ(page.device.calls.size(), 10u);
  EXPECT_EQ(page.device.calls.back(), "width 9");
  EXPECT_EQ(page.device.flushes, 1);

  Poll never{0, 0};
  PageRun all;
  all.interpreter->setAbortCheck(check, &never);
  all.run(content);
  EXPECT_EQ(all.device.calls.size(), 30u);
  EXPECT_EQ(never.calls, 2);  // after operators 10 and 21
}

// The parts run as one stream, so the 10 ending stream 2 and the " 0 l S" starting stream 3 make a
// single lineto.
TEST(ContentInterpreterTest, ArrayOfStreamsRunsAsOneContent) {
  PageRun page;
  page.store.define(2, streamText("", "0 0 m 10"));
  page.store.define(3, streamText("", " 0 l S"));
  page.store.define(4, "(not a stream)");
  PdfObject contents = page.store.parse("[2 0 R 3 0 R]");
  page.interpreter->display(contents, true);
  EXPECT_EQ(page.device.joined(), "stroke 0.00 0.00 10.00 0.00");
  EXPECT_TRUE(page.reports.formats.empty());

  PageRun weird;
  weird.store.define(2, streamText("", "1 w"));
  weird.store.define(4, "(not a stream)");
  // An array with a non-stream element, a bare string and a reference to a non-stream each give
  // one report, and nothing runs, not even stream 2 at the head of the array.
  for (const char* text : {"[2 0 R 4 0 R]", "(text)", "4 0 R"}) {
    PdfObject contents = weird.store.parse(text);
    weird.interpreter->display(contents, true);
  }
  EXPECT_EQ(weird.device.joined(), "");
  EXPECT_EQ(weird.reports.formats, std::vector<std::string>(3, "Weird page contents"));
}

TEST(ContentInterpreterTest, SaveRestorePairsWithTheDeviceAndUnbalancedRestoreIsHarmless) {
  PageRun page;
  // Two saves meet four restores: every Q reaches the device as a pop, but the state stops at the
  // bottom, so width 2 stays and the last path still strokes.
  page.run("2 w q 3 w q 4 w Q Q Q Q 0 0 m 1 1 l S");
  EXPECT_EQ(
      page.device.joined(),
      "width 2; push; width 3; push; width 4; pop; pop; pop; pop; stroke 0.00 0.00 1.00 1.00");
  EXPECT_EQ(page.state()->lineWidth, 2);
  EXPECT_FALSE(page.state()->hasSaved());
}

TEST(ContentInterpreterTest, DeeplyNestedSavesAreBoundedAndStillPair) {
  std::string content;
  // Saves past kMaxSaveDepth are skipped and their restores absorbed, so pushes and pops each
  // equal kMaxSaveDepth and the run ends back at the starting width 1.
  const int deep = kMaxSaveDepth + 1000;
  for (int i = 0; i < deep; ++i) content += "q ";
  content += "5 w ";
  for (int i = 0; i < deep; ++i) content += "Q ";
  PageRun page;
  page.run(content + "1 0 0 1 0 0 cm");
  EXPECT_EQ(page.state()->lineWidth, 1);
  EXPECT_FALSE(page.state()->hasSaved());
  int pushes = 0, pops = 0;
  for (const auto& c : page.device.calls) {
    pushes += c == "push";
    pops += c == "pop";
  }
  EXPECT_EQ(pushes, kMaxSaveDepth);
  EXPECT_EQ(pops, kMaxSaveDepth);
}

TEST(ContentInterpreterTest, SnapshotUndoesUnbalancedSaves) {
  PageRun page;
  page.run("0 0 m 3 w");
  // Taking the snapshot is itself a save, seen as the push right after width 3.
  GraphicsState* snapshot = page.interpreter->saveStateSnapshot();
  page.run("q 7 w q 8 w");
  // Restoring pops back through the two open saves and the snapshot's own save, three pops, and
  // keeps the snapshot's width and current point.
  page.interpreter->restoreStateSnapshot(snapshot);
  EXPECT_EQ(page.state(), snapshot);
  EXPECT_EQ(page.state()->lineWidth, 3);
  EXPECT_TRUE(page.state()->hasCurrentPoint());
  EXPECT_EQ(page.device.joined(), "width 3; push; push; width 7; push; width 8; pop; pop; pop");
}

TEST(ContentInterpreterTest, ResourcesResolveThroughNestedScopes) {
  // A pushed scope sits over the page scope: /A is found first in the pushed one (width 9) and /B
  // only in the page's, through object 5 (width 3). The pushed ColorSpace entry is not a
  // dictionary, so /CS1 comes from the page scope, and /Z is reported unknown.
  PageRun page("<< /ExtGState << /A << /LW 2 >> /B 5 0 R >> /ColorSpace << /CS1 /DeviceRGB >> >>");
  page.store.define(5, "<< /LW 3 >>");
  page.interpreter->pushResources(
      page.store.parse("<< /ExtGState << /A << /LW 9 >> >> /ColorSpace 7 >>").dict());
  page.run("/A gs /B gs /CS1 cs /Z gs");
  EXPECT_EQ(page.device.joined(), "width 9; width 3; fillcs 2; fillcolor 0 0 0");
  EXPECT_TRUE(page.reports.has("ExtGState '{0:s}' is unknown"));
  page.interpreter->popResources();
  page.device.calls.clear();
  // After popResources the page scope alone answers /A.
  page.run("/A gs");
  EXPECT_EQ(page.device.joined(), "width 2");

  PdfObject value;
  ResourceScope* scope = page.interpreter->resources();
  // Each failed lookup reports under its own resource kind.
  EXPECT_FALSE(scope->findXObject("X", &value));
  EXPECT_TRUE(page.reports.has("XObject '{0:s}' is unknown"));
  EXPECT_FALSE(scope->findProperties("P", &value));
  EXPECT_TRUE(page.reports.has("Properties '{0:s}' is unknown"));
  EXPECT_TRUE(scope->findExtGState("B", &value));
  EXPECT_TRUE(value.isDict());
}

TEST(ContentInterpreterTest, RawLookupsKeepReferences) {
  PageRun page("<< /XObject << /Im 5 0 R >> /Properties << /P 6 0 R >> >>");
  page.store.define(5, streamText("/Subtype /Image", "x"));
  page.store.define(6, "<< /Type /OCG >>");
  ResourceScope* scope = page.interpreter->resources();
  PdfObject value;
  // The Ref variant returns the reference itself, while findXObject resolves it to the stream;
  // findProperties keeps the reference as well.
  EXPECT_TRUE(scope->findXObjectRef("Im", &value));
  EXPECT_TRUE(value.isRef());
  EXPECT_TRUE(scope->findXObject("Im", &value));
  EXPECT_TRUE(value.isStream());
  EXPECT_TRUE(scope->findProperties("P", &value));
  EXPECT_TRUE(value.isRef());
}

TEST(ContentInterpreterTest, InlineImageDataIsSkipped) {
  PageRun page;
  // Everything between ID and the final EI, including Q, q, xyz and an EI run into a following
  // byte, is skipped as data, and the operator after it runs.
  page.run("1 w BI /W 2 /H 2 /BPC 8 /CS /G ID \x01Q q EI\x02 xyz EI\n2 w");
  EXPECT_EQ(page.device.joined(), "width 1; image 2x2 cs 0/1 bpc 8 inline at 1 0 0 1 0 0; width 2");
  EXPECT_TRUE(page.reports.formats.empty());
  PageRun cut;
  // Nothing reaches the device when the stream ends inside the data.
  cut.run("BI /W 2 ID \x01\x02");  // ends inside the data
  EXPECT_EQ(cut.device.joined(), "");
}

TEST(ContentInterpreterTest, PrintOperatorsWritesOperatorsOperandsAndDroppedArgs) {
  PageRun page("<< /ExtGState << /A << /LW 2 >> >> >>");
  page.interpreter->setPrintOperators(true);
  std::string content = "3 w /A gs ";
  for (int i = 0; i < 34; ++i) content += "1 ";
  ::testing::internal::CaptureStdout();
  // With printing on, each operator is written with its operands, gs adds the ExtGState
  // dictionary, the dropped 34th operand is shown, and the operands left at the end are listed.
  page.run(content + "n 5 6");
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("w 3\n"), std::string::npos) << out;
  EXPECT_NE(out.find("gs /A\n  gfx state dict: <<"), std::string::npos) << out;
  EXPECT_NE(out.find("throwing away arg: 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("2 leftovers: 5 6\n"), std::string::npos) << out;
}

TEST(ContentInterpreterTest, SelfReferringResourcesEndQuietly) {
  PageRun page("<< /ExtGState 5 0 R /ColorSpace << /C 6 0 R >> >>");
  // /A names the ExtGState dictionary itself, the Indexed space is its own base, the mask group's
  // CS is that same space and function 8 lists itself; each lookup must still end, and the path
  // fills with both bad spaces reported.
  page.store.define(5, "<< /A 5 0 R /B << /SMask << /G 7 0 R >> /TR 8 0 R >> >>");
  page.store.define(6, "[/Indexed 6 0 R 1 <00>]");
  page.store.define(7, streamText("/Group << /CS 6 0 R >> /BBox [0 0 1 1]", ""));
  page.store.define(
      8, "<< /FunctionType 3 /Domain [0 1] /Functions [8 0 R] /Bounds [] /Encode [0 1] >>");
  page.run("/A gs /B gs /C cs /C CS 0 0 m 1 1 l f");
  EXPECT_EQ(page.device.joined(), "fill 0.00 0.00 1.00 1.00");
  EXPECT_TRUE(page.reports.has("Bad color space (fill)"));
  EXPECT_TRUE(page.reports.has("Bad color space (stroke)"));
}

}  // namespace
}  // namespace paxodor
