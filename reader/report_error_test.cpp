/*
 * Checks rendering in both format families, the per-thread hook and the collector. rendered()
 * installs a scoped hook around one report and returns that report's text, so each case compares
 * it with an expected string. The later tests check that a report made without a hook renders
 * nothing, and that a collector sees only its own thread's reports while still passing each one to
 * an outer hook. They also check that it keeps only the first kKept messages but counts every
 * report.
 */
#include "reader/report_error.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "reader/byte_string.h"

namespace paxodor {
namespace {

// The text a hook receives for one report.
template <typename Report>
std::string rendered(Report report) {
  std::string text;
  // The hook is removed when rendered returns, so no case leaves a hook installed; text stays
  // empty if the lambda makes no report.
  ScopedErrorHook hook([&](const ErrorReport& r) { text = renderReport(r); });
  report();
  return text;
}

TEST(ReportErrorTest, ReaderPlaceholdersTakeTheirArguments) {
  // A counted string takes the last branch of toArg, through text() and length().
  const ByteString name("Helvetica-Bold");
  // A null pointer argument renders as "(null)".
  const ByteString* missing = nullptr;
  const std::string path = "/tmp/a.pdf";
  const struct {
    const char* name;
    std::string text;
    const char* expected;
  } cases[] = {
      {"text and number",
       rendered([] { reportError(kErrSyntaxError, 7, "Bad line ({0:d}) in '{1:s}'", 12, "cmap"); }),
       "Bad line (12) in 'cmap'"},
      {"counted string",
       rendered([&] { reportError(kErrIO, -1, "Couldn't open file '{0:t}'", name); }),
       "Couldn't open file 'Helvetica-Bold'"},
      {"counted string by pointer, and null",
       rendered([&] { reportError(kErrIO, -1, "{0:t}/{1:t}", &name, missing); }),
       "Helvetica-Bold/(null)"},
      {"hex, padded hex, character", rendered([] {
         // "02x" becomes "%02llx", so 0x0A gives "0a". 255u is unsigned and gives "ff", and 'q' is
         // an integer whose low byte %c emits.
         reportError(kErrSyntaxError, 0, "<{0:02x}> {1:x} '{2:c}'", 0x0A, 255u, 'q');
       }),
       "<0a> ff 'q'"},
      {"arguments out of order",
       rendered([] { reportError(kErrSyntaxError, 0, "{1:s}-{0:s}", "a", "b"); }), "b-a"},
      {"std::string", rendered([&] { reportError(kErrConfig, 0, "file {0:s}", path); }),
       "file /tmp/a.pdf"},
      {"no argument for a placeholder",
       rendered([] { reportError(kErrSyntaxError, 0, "{0:s} and {1:d}", "one"); }),
       "one and {1:d}"},
      {"not a placeholder",
       rendered([] { reportError(kErrSyntaxError, 0, "{x} {0} {0:} 100%", 1); }),
       "{x} {0} {0:} 100%"},
  };
  // In the last case, "{x}" has no digit, "{0}" has no colon, "{0:}" has no type, and '%' is plain
  // text in a reader format, so every character is copied unchanged.
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected) << c.name;
}

TEST(ReportErrorTest, WriterConversionsTakeTheirArguments) {
  const struct {
    const char* name;
    std::string text;
    const char* expected;
  } cases[] = {
      {"int and long", rendered([] { reportWriterError(9, "page %d of %ld", 3, 10L); }),
       "page 3 of 10"},
      {"text", rendered([] { reportWriterError(9, "unknown parameter %s", "fontsize2"); }),
       "unknown parameter fontsize2"},
      {"width, zero fill, hex, real",
       rendered([] { reportWriterError(10, "[%5d] %05ld %04X %.2f", 42, 7L, 0xBEEF, 1.5); }),
       "[   42] 00007 BEEF 1.50"},
      {"percent sign", rendered([] { reportWriterError(3, "100%% of %d", 5); }), "100% of 5"},
      {"missing argument", rendered([] { reportWriterError(3, "%s needs %d", "x"); }),
       "x needs %d"},
      // A text argument is only ever copied: its conversions are not read.
      {"text holding conversions", rendered([] { reportWriterError(9, "name %s", "%s%n%d"); }),
       "name %s%n%d"},
      // A format without arguments (a message held in a variable) stays as it is.
      {"format alone", rendered([] { reportWriterError(9, "50% off %s"); }), "50% off %s"},
  };
  // In "format alone", the "% o" of "50% off" parses as a conversion with the space flag and type
  // o. With no arguments, it and %s are both left as written. In "missing argument", %d is the
  // second conversion but only one argument is given.
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected) << c.name;
}

TEST(ReportErrorTest, WithoutAHookNothingIsRendered) {
  // Depends on every earlier hook having been restored. The null text below is never touched,
  // because report returns before any argument is converted.
  EXPECT_FALSE(errorHookInstalled());
  // The argument's text is never looked at: a report without a hook costs nothing.
  reportError(kErrSyntaxError, 0, "{0:s}", static_cast<const char*>(nullptr));
  {
    ScopedErrorHook hook([](const ErrorReport&) {});
    EXPECT_TRUE(errorHookInstalled());
  }
  EXPECT_FALSE(errorHookInstalled());
}

TEST(ReportErrorTest, CollectorKeepsOneOperationsMessagesOnItsThread) {
  std::vector<std::string> outer;
  // The outer hook must still receive every report, including those the collector takes.
  ScopedErrorHook hook([&](const ErrorReport& r) { outer.push_back(renderReport(r)); });
  reportError(kErrSyntaxError, 1, "before");
  {
    DiagnosticCollector diagnostics;
    reportError(kErrSyntaxWarning, 5, "warning {0:d}", 1);
    // Kind 0 from the writer is passed over by firstError, as is the reader's syntax warning
    // above.
    reportWriterError(0, "scope error in %s", "pw_begin_page");
    // Another thread's reports belong to that thread's operation.
    std::thread([] { reportError(kErrIO, -1, "elsewhere"); }).join();
    // The other thread started with no hook, so its report was neither counted nor seen by the
    // outer hook.
    reportWriterError(2, "short write");
    reportError(kErrSyntaxError, 9, "Unexpected {0:s}", "EOF");
    EXPECT_EQ(diagnostics.count(), 4u);
    ASSERT_EQ(diagnostics.messages().size(), 4u);
    EXPECT_EQ(diagnostics.messages()[0].text, "warning 1");
    EXPECT_EQ(diagnostics.messages()[0].position, 5);
    // Warnings and scope errors are passed over for the first error.
    EXPECT_EQ(diagnostics.firstError(), "short write");
  }
  // Once the collector is gone, the outer hook is back in place and receives this report directly.
  reportError(kErrSyntaxError, 1, "after");
  EXPECT_EQ(outer, (std::vector<std::string>{"before", "warning 1", "scope error in pw_begin_page",
                                             "short write", "Unexpected EOF", "after"}));
}

TEST(ReportErrorTest, CollectorKeepsTheFirstMessagesAndCountsTheRest) {
  DiagnosticCollector diagnostics;
  EXPECT_EQ(diagnostics.firstError(), "");
  // All 100000 reports are counted, but only reports 0 through kKept - 1 are kept.
  for (int i = 0; i < 100000; ++i) reportError(kErrSyntaxError, i, "Illegal character {0:d}", i);
  EXPECT_EQ(diagnostics.count(), 100000u);
  EXPECT_EQ(diagnostics.messages().size(), DiagnosticCollector::kKept);
  EXPECT_EQ(diagnostics.messages().back().text,
            "Illegal character " + std::to_string(DiagnosticCollector::kKept - 1));
  EXPECT_EQ(diagnostics.firstError(), "Illegal character 0");
}

}  // namespace
}  // namespace paxodor
