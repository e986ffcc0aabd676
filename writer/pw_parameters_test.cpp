/*
 * Checks the parameter table and its exact-name lookup, then drives pw_set_value, pw_get_value,
 * pw_check_value and pw_get_image_size through three kinds of context: one with no document, one
 * with a document kept in memory, and one with a page open. Each outcome is read from the
 * categories of the errors reported during the call, which kindsOf collects, and from what the
 * output buffer gains. These tests count a report of category 0 as a refusal for the wrong scope.
 * kPwValue marks a bad value or name, kPwRange a value out of its range, and kPwState one the set
 * compatibility level does not allow.
 */
#include "writer/pw_parameters.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "reader/report_error.h"
#include "writer/pw_text.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

// Installs a hook for the duration of action and returns the category of every report it raises,
// in order; an empty result means nothing was reported.
std::vector<int> kindsOf(const std::function<void()>& action) {
  std::vector<int> kinds;
  ScopedErrorHook hook([&](const ErrorReport& r) { kinds.push_back(r.category); });
  action();
  return kinds;
}

TEST(PwParametersTest, CompressAndFloatDigits) {
  // Compress levels above 9 are reported and clamped, so 10 ends as 9.
  PwContext* ctx = testing::newMemoryDocument();
  EXPECT_THAT(kindsOf([&] { pw_set_value(ctx, "compress", 10); }),
              ::testing::ElementsAre(kPwValue));
  EXPECT_EQ(ctx->compress, 9) << "an out-of-range level is clamped";
  pw_set_value(ctx, "compress", 0);
  EXPECT_EQ(ctx->compress, 0);
  pw_set_value(ctx, "floatdigits", 6);
  // Unlike compress, a floatdigits value out of range is refused and the old 6 is kept. The range
  // tests accept 3 and refuse 2.
  EXPECT_THAT(kindsOf([&] { pw_set_value(ctx, "floatdigits", 7); }),
              ::testing::ElementsAre(kPwValue));
  EXPECT_EQ(ctx->floatDigits, 6);
  // Lookup is case-sensitive: "Compress" is an unknown name and is reported as a bad value, not
  // refused for scope.
  EXPECT_THAT(kindsOf([&] { pw_set_value(ctx, "Compress", 1); }), ::testing::ElementsAre(kPwValue));
  // Once a document is open, compatibility is refused for scope, since its mask admits only a
  // fresh context.
  EXPECT_THAT(kindsOf([&] { pw_set_value(ctx, "compatibility", 15); }), ::testing::ElementsAre(0))
      << "only before a document is opened";
  EXPECT_EQ(pw_find_parameter("Compress"), -1);
  testing::Quiet quiet;
  pw_delete_context(ctx);
}

TEST(PwParametersTest, CompatibilityIsSetBeforeTheDocument) {
  PwContext* ctx = pw_new();
  // A compatibility of 15 stands for PDF 1.5, which shows in the header written when output is
  // opened. 21 is refused and 15 stays.
  pw_set_value(ctx, "compatibility", 15);
  EXPECT_EQ(ctx->compatibility, 15);
  EXPECT_THAT(kindsOf([&] { pw_set_value(ctx, "compatibility", 21); }),
              ::testing::ElementsAre(kPwValue));
  EXPECT_EQ(ctx->compatibility, 15);
  // With a null file name the output is kept in memory, where testing::buffered reads it.
  pw_open_output_file(ctx, nullptr);
  EXPECT_EQ(testing::buffered(ctx).substr(0, 9), "%PDF-1.5 ");
  testing::Quiet quiet;
  pw_delete_context(ctx);
}

TEST(PwParametersTest, PageBoxesNeedAPageAndTheirVersion) {
  PwContext* ctx = testing::newMemoryDocument();
  // At level 12 (PDF 1.2), CropBox passes but BleedBox draws a kPwState report, yet its value is
  // still stored. pageBoxes is indexed by box (0 CropBox, 1 BleedBox), then by corner in llx, lly,
  // urx, ury order, so [1][2] is BleedBox.urx.
  ctx->compatibility = 12;
  EXPECT_THAT(kindsOf([&] { pw_set_value(ctx, "CropBox.llx", 5); }), ::testing::ElementsAre(0))
      << "outside a page";
  pw_begin_page(ctx, 300, 300, 0);
  EXPECT_THAT(kindsOf([&] { pw_set_value(ctx, "BleedBox.urx", 100); }),
              ::testing::ElementsAre(kPwState));
  EXPECT_EQ(ctx->pageBoxes[1][2], 100);
  // A CropBox.llx of 0 is reported as a bad value on its own, with no level report, since CropBox
  // is allowed at PDF 1.2.
  EXPECT_THAT(kindsOf([&] { pw_set_value(ctx, "CropBox.llx", 0); }),
              ::testing::ElementsAre(kPwValue));
  testing::Quiet quiet;
  pw_delete_context(ctx);
}

TEST(PwParametersTest, Getters) {
  // With no context the getter returns 0.
  EXPECT_EQ(pw_get_value(nullptr, "major", 0), 0);
  PwContext* ctx = testing::newMemoryDocument();
  // Compress can be set, but reading it is reported as a bad value and yields 0.
  EXPECT_THAT(kindsOf([&] { EXPECT_EQ(pw_get_value(ctx, "compress", 0), 0); }),
              ::testing::ElementsAre(kPwValue));
  EXPECT_EQ(pw_get_image_size(ctx, 3, 0), -1);
  testing::Quiet quiet;
  pw_delete_context(ctx);
}

// Every row of the table: its place, its modifier rule and the scopes it may be used in.
struct Row {
  const char* name;
  int modifierMustBeZero;
  int scopes;
};
// Listed in table order, because pw_find_parameter must return each row's position here. Rows with
// 0 in the second field take an index as modifier. scopes is a bit mask tested with & against each
// PW_SCOPE_ value; for example, compatibility's 0x01 admits only a context with no document.
constexpr Row kRows[] = {
    {"compress", 1, 0x3F},     {"flush", 1, 0x3F},         {"resourcefile", 1, 0x3F},
    {"debug", 1, 0x3F},        {"nodebug", 1, 0x3F},       {"compatibility", 1, 0x01},
    {"prefix", 1, 0x3F},       {"warning", 1, 0x3F},       {"binding", 1, 0x3F},
    {"inerror", 1, 0x3F},      {"floatdigits", 1, 0x3F},   {"major", 1, 0x3F},
    {"minor", 1, 0x3F},        {"revision", 1, 0x3F},      {"version", 1, 0x3F},
    {"pagewidth", 1, 0x04},    {"pageheight", 1, 0x04},    {"CropBox.llx", 1, 0x04},
    {"CropBox.lly", 1, 0x04},  {"CropBox.urx", 1, 0x04},   {"CropBox.ury", 1, 0x04},
    {"BleedBox.llx", 1, 0x04}, {"BleedBox.lly", 1, 0x04},  {"BleedBox.urx", 1, 0x04},
    {"BleedBox.ury", 1, 0x04}, {"TrimBox.llx", 1, 0x04},   {"TrimBox.lly", 1, 0x04},
    {"TrimBox.urx", 1, 0x04},  {"TrimBox.ury", 1, 0x04},   {"ArtBox.llx", 1, 0x04},
    {"ArtBox.lly", 1, 0x04},   {"ArtBox.urx", 1, 0x04},    {"ArtBox.ury", 1, 0x04},
    {"FontAFM", 1, 0x3F},      {"FontPFM", 1, 0x3F},       {"FontOutline", 1, 0x3F},
    {"Encoding", 1, 0x3F},     {"textx", 1, 0x1C},         {"texty", 1, 0x1C},
    {"font", 1, 0x1C},         {"fontsize", 1, 0x1C},      {"leading", 1, 0x1C},
    {"textrise", 1, 0x1C},     {"horizscaling", 1, 0x1E},  {"textrendering", 1, 0x1C},
    {"charspacing", 1, 0x1E},  {"wordspacing", 1, 0x1E},   {"underline", 1, 0x1C},
    {"overline", 1, 0x1C},     {"strikeout", 1, 0x1C},     {"fontname", 1, 0x1C},
    {"fontencoding", 1, 0x1C}, {"capheight", 0, 0x3F},     {"ascender", 0, 0x3F},
    {"descender", 0, 0x3F},    {"nativeunicode", 1, 0x3F}, {"fontwarning", 1, 0x3F},
    {"currentx", 1, 0x1C},     {"currenty", 1, 0x1C},      {"fillrule", 1, 0x1C},
    {"imagewarning", 1, 0x3F}, {"inheritgstate", 1, 0x3F}, {"passthrough", 1, 0x3F},
    {"imagewidth", 0, 0x3E},   {"imageheight", 0, 0x3E},   {"resx", 0, 0x3E},
    {"resy", 0, 0x3E},         {"openaction", 1, 0x1E},    {"openmode", 1, 0x1E},
    {"bookmarkdest", 1, 0x1E}, {"transition", 1, 0x3F},    {"duration", 1, 0x3F},
    {"base", 1, 0x1E},
};

TEST(PwParametersTest, EveryRowInItsPlaceAndFoundOnlyByItsExactName) {
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const Row& row = kRows[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(pw_find_parameter(row.name), static_cast<int>(i));
    const PwParameter* p = pw_parameter(static_cast<int>(i));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->modifierMustBeZero, row.modifierMustBeZero);
    EXPECT_EQ(p->getScope, row.scopes);
    EXPECT_EQ(p->setScope, row.scopes);
    std::string upper = row.name, lower = row.name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Upper-case, lower-case, space-padded and one-letter-short forms must all miss. A form equal
    // to the name itself, such as "compress" in lower case, is skipped.
    for (const std::string& other :
         {upper, lower, std::string(row.name) + " ", " " + std::string(row.name),
          std::string(row.name).substr(0, std::strlen(row.name) - 1)}) {
      if (other != row.name) {
        EXPECT_EQ(pw_find_parameter(other.c_str()), -1) << other;
      }
    }
  }
  // Indexes one past the end or negative give no entry; null and empty names give -1.
  EXPECT_EQ(pw_parameter(static_cast<int>(std::size(kRows))), nullptr);
  EXPECT_EQ(pw_parameter(-1), nullptr);
  EXPECT_EQ(pw_find_parameter(nullptr), -1);
  EXPECT_EQ(pw_find_parameter(""), -1);
}

// A context in object, document or page scope.
PwContext* contextInScope(int scope) {
  if (scope == PW_SCOPE_OBJECT) return pw_new();
  PwContext* ctx = testing::newMemoryDocument();
  if (scope == PW_SCOPE_PAGE) pw_begin_page(ctx, 200, 200, 0);
  return ctx;
}

TEST(PwParametersTest, EachRowIsRefusedOutsideItsScopes) {
  for (int scope : {PW_SCOPE_OBJECT, PW_SCOPE_DOCUMENT, PW_SCOPE_PAGE}) {
    for (const Row& row : kRows) {
      SCOPED_TRACE(std::string(row.name) + " in scope " + std::to_string(scope));
      const bool allowed = (row.scopes & scope) != 0;
      PwContext* ctx = contextInScope(scope);
      // A bare context has no buffer to compare, so the written-nothing check is made only in
      // document and page scope.
      const std::string before = scope == PW_SCOPE_OBJECT ? "" : testing::buffered(ctx);
      const std::vector<int> set = kindsOf([&] { pw_set_value(ctx, row.name, 1); });
      // A refusal is a single category-0 report and leaves the output untouched.
      const bool refused = !set.empty() && set.front() == 0;
      EXPECT_EQ(refused, !allowed);
      if (refused) {
        EXPECT_EQ(set.size(), 1u);
        if (scope != PW_SCOPE_OBJECT) {
          EXPECT_EQ(testing::buffered(ctx), before);
        }
      }
      const std::string name(row.name);
      if (name != "major" && name != "minor" && name != "revision") {
        const std::vector<int> get = kindsOf([&] { pw_get_value(ctx, row.name, 0); });
        // Reads are refused with category 0 outside the same scopes, because the get scope equals
        // the set scope for every row.
        EXPECT_EQ(!get.empty() && get.front() == 0, !allowed);
      }
      testing::Quiet quiet;
      pw_delete_context(ctx);
    }
  }
}

TEST(PwParametersTest, ParametersWithoutASetterReportAndChangeNothing) {
  // In page scope, each of these names is reported as a bad value when set and writes nothing. The
  // reads of currentx, textx and transition stay 0 afterwards.
  const char* const kNoSetter[] = {
      "flush",        "resourcefile", "debug",        "nodebug",     "prefix",        "warning",
      "binding",      "inerror",      "major",        "minor",       "revision",      "version",
      "FontAFM",      "FontPFM",      "FontOutline",  "Encoding",    "textx",         "texty",
      "font",         "fontsize",     "underline",    "overline",    "strikeout",     "fontname",
      "fontencoding", "capheight",    "ascender",     "descender",   "nativeunicode", "fontwarning",
      "currentx",     "currenty",     "fillrule",     "passthrough", "imagewidth",    "imageheight",
      "resx",         "resy",         "bookmarkdest", "transition",  "base"};
  PwContext* ctx = contextInScope(PW_SCOPE_PAGE);
  for (const char* name : kNoSetter) {
    SCOPED_TRACE(name);
    const std::string before = testing::buffered(ctx);
    EXPECT_THAT(kindsOf([&] { pw_set_value(ctx, name, 1); }), ::testing::ElementsAre(kPwValue));
    EXPECT_EQ(testing::buffered(ctx), before);
  }
  EXPECT_EQ(pw_get_value(ctx, "currentx", 0), 0);
  EXPECT_EQ(pw_get_value(ctx, "textx", 0), 0);
  EXPECT_EQ(ctx->transition, 0);
  testing::Quiet quiet;
  pw_delete_context(ctx);
}

TEST(PwParametersTest, SettersTakeEffectAndGettersReadThemBack) {
  PwContext* ctx = contextInScope(PW_SCOPE_PAGE);
  struct Case {
    const char* name;
    float value;
    const char* written;  // what the page's content gains; empty: nothing
    float readBack;       // NaN: no getter
  };
  // A readBack of NaN marks a parameter whose value is checked through the context's fields
  // instead of a getter.
  const float none = std::nanf("");
  // Worked cases: horizscaling 50 writes "50 Tz " but reads back as 0.5, and textrendering 1.9 is
  // written and read as 1. Leading, spacing and the page settings write nothing at once.
  const Case cases[] = {
      {"leading", 14, "", 14},
      {"textrise", 3, "3 Ts ", 3},
      {"horizscaling", 50, "50 Tz ", 0.5f},
      {"charspacing", 1.5f, "", 1.5f},
      {"wordspacing", 2, "", 2},
      {"textrendering", 1.9f, "1 Tr ", 1},
      {"duration", 4, "", none},
      {"pagewidth", 300, "", none},
      {"pageheight", 400, "", none},
      {"CropBox.urx", 290, "", none},
  };
  pw_begin_text(ctx, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t at = testing::buffered(ctx).size();
    EXPECT_THAT(kindsOf([&] { pw_set_value(ctx, c.name, c.value); }), ::testing::IsEmpty());
    EXPECT_EQ(testing::buffered(ctx).substr(at), c.written);
    if (!std::isnan(c.readBack)) {
      EXPECT_FLOAT_EQ(pw_get_value(ctx, c.name, 0), c.readBack);
    }
  }
  EXPECT_EQ(ctx->duration, 4);
  EXPECT_EQ(ctx->pageWidth, 300);
  EXPECT_EQ(ctx->pageHeight, 400);
  EXPECT_EQ(ctx->pageBoxes[0][2], 290);
  // A modifier on a parameter that takes none is reported, but the getter still returns the value.
  EXPECT_THAT(kindsOf([&] { EXPECT_FLOAT_EQ(pw_get_value(ctx, "leading", 2), 14); }),
              ::testing::ElementsAre(kPwValue))
      << "a modifier where none belongs is reported and the value still read";
  testing::Quiet quiet;
  pw_delete_context(ctx);
}

// The open action and page mode that a document which gained pages opens with.
TEST(PwParametersTest, OpenActionAndOpenModeSetTheCatalogSettings) {
  // openaction takes 0 to 4 as a whole value; -1 and 5 are refused. openmode 2.7 is stored as 2,
  // and openmode 0 is refused while openaction 0 is accepted.
  PwContext* ctx = testing::newMemoryDocument();
  EXPECT_THAT(kindsOf([&] { pw_set_value(ctx, "openaction", 3); }), ::testing::IsEmpty());
  EXPECT_THAT(kindsOf([&] { pw_set_value(ctx, "openmode", 2.7f); }), ::testing::IsEmpty());
  EXPECT_EQ(ctx->openActionKind, 3);
  EXPECT_EQ(ctx->pageMode, 2);
  for (float refused : {-1.0f, 5.0f}) {
    EXPECT_THAT(kindsOf([&] { pw_set_value(ctx, "openaction", refused); }),
                ::testing::ElementsAre(kPwValue));
  }
  EXPECT_THAT(kindsOf([&] { pw_set_value(ctx, "openmode", 0); }), ::testing::ElementsAre(kPwValue));
  EXPECT_EQ(ctx->openActionKind, 3) << "a refused value leaves the old one";
  EXPECT_EQ(ctx->pageMode, 2);
  pw_set_value(ctx, "openaction", 0);
  EXPECT_EQ(ctx->openActionKind, 0);
  testing::Quiet quiet;
  pw_delete_context(ctx);
}

TEST(PwParametersTest, RangeRefusals) {
  struct Case {
    int compatibility;
    const char* name;
    float value;
    std::vector<int> kinds;
  };
  // At PDF 1.4 and 1.3, page sizes from 3 to 14400 pass: 2.5 and 14401 are out of range, and 0 is
  // both out of range and a bad value. At 1.2 the bounds narrow, so 71 and 3241 get kPwState,
  // while 1.1 refuses every page size and CropBox. TrimBox passes at 1.3. An infinite or NaN value
  // is a bad value.
  const Case cases[] = {
      {14, "pagewidth", 3, {}},
      {14, "pagewidth", 2.5f, {kPwRange}},
      {14, "pageheight", 14401, {kPwRange}},
      {14, "pagewidth", 0, {kPwRange, kPwValue}},
      {13, "pageheight", 14400, {}},
      {12, "pagewidth", 72, {}},
      {12, "pagewidth", 71, {kPwState}},
      {12, "pageheight", 3241, {kPwState}},
      {11, "pagewidth", 50, {kPwState}},
      {12, "CropBox.lly", 5, {}},
      {11, "CropBox.lly", 5, {kPwState}},
      {13, "TrimBox.llx", 5, {}},
      {12, "ArtBox.ury", -1, {kPwState, kPwValue}},
      {14, "textrendering", 8, {kPwRange}},
      {14, "textrendering", -1, {kPwRange}},
      {14, "compress", -1, {kPwValue}},
      {14, "floatdigits", 2, {kPwValue}},
      {14, "floatdigits", 3, {}},
      {14, "leading", std::numeric_limits<float>::infinity(), {kPwValue}},
      {14, "pagewidth", std::nanf(""), {kPwValue}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value) + " in PDF 1." +
                 std::to_string(c.compatibility % 10));
    PwContext* ctx = contextInScope(PW_SCOPE_PAGE);
    ctx->compatibility = c.compatibility;
    EXPECT_EQ(kindsOf([&] { pw_set_value(ctx, c.name, c.value); }), c.kinds);
    testing::Quiet quiet;
    pw_delete_context(ctx);
  }
}

TEST(PwParametersTest, MetricsAndImagesByIndex) {
  PwContext* ctx = contextInScope(PW_SCOPE_PAGE);
  for (const char* name : {"capheight", "ascender", "descender", "imagewidth", "resy"}) {
    SCOPED_TRACE(name);
    // In this context every index tried, including 0, huge and NaN ones, yields 0 with one
    // bad-value report.
    for (float index : {-1.0f, 0.0f, 5.0f, 3e9f, std::nanf("")}) {
      EXPECT_THAT(kindsOf([&] { EXPECT_EQ(pw_get_value(ctx, name, index), 0); }),
                  ::testing::ElementsAre(kPwValue));
    }
  }
  EXPECT_EQ(pw_get_image_size(ctx, 0, 0), -1);
  EXPECT_THAT(kindsOf([&] { EXPECT_EQ(pw_get_image_size(ctx, 2, 7), 0); }),
              ::testing::ElementsAre(kPwValue));
  // With no context there is no level to compare against, so the value 5 comes back unchanged.
  EXPECT_EQ(pw_check_value(nullptr, "pagewidth", 5, 12), 5) << "no context to compare with";
  testing::Quiet quiet;
  pw_delete_context(ctx);
}

}  // namespace
}  // namespace paxodor
