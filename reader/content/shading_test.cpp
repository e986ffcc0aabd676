/*
 * Each test turns PDF object text into a PdfObject through an ObjectStore, hands it to
 * Pattern::parse or Shading::parse, and checks the getters, clones and colours of the result. Each
 * test creates a Reports object before parsing and then asks it which report formats were raised.
 * Colour components are compared as integers in which 65536 is full intensity, so 0.5 is 32768.
 * The oracle test compares against an outside renderer; these tests pin the parsed values and the
 * exact colour arithmetic.
 */
#include "reader/content/shading.h"

#include <gtest/gtest.h>

#include <string>

#include "reader/content/mesh_shading.h"
#include "reader/content/pattern.h"
#include "reader/content/testing/content_test_support.h"
#include "reader/content/testing/interpreter_test_support.h"

namespace paxodor {
namespace {

using testing::ObjectStore;
using testing::PageRun;
using testing::Reports;
using testing::streamText;

// Null when Pattern::parse refuses the object, so tests can compare the result with nullptr
// directly.
std::unique_ptr<Pattern> parsePattern(ObjectStore& store, const std::string& text) {
  PdfObject o = store.parse(text);
  return Pattern::parse(&o);
}

std::unique_ptr<Shading> parseShading(ObjectStore& store, const std::string& text) {
  PdfObject o = store.parse(text);
  return Shading::parse(&o);
}

// An exponential function with N 1, so each output rises linearly from C0 to C1: at t = 0.5 it
// gives (0.5, 0.25, 0.125), or red 32768 in component units.
const char* const kRgbRamp =
    "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0.25] /N 1 >>";

// Bad dictionaries, unknown types, a tiling pattern given as a plain dictionary and a bare number
// are all refused without any report.
TEST(PatternTest, PatternTypeSelectsTheClass) {
  ObjectStore store;
  Reports reports;
  EXPECT_EQ(parsePattern(store, "<< /Foo 1 >>"), nullptr);
  EXPECT_EQ(parsePattern(store, "<< /PatternType 3 >>"), nullptr);
  EXPECT_EQ(parsePattern(store, "<< /PatternType 1 >>"), nullptr);  // tiling needs a stream
  EXPECT_EQ(parsePattern(store, "7"), nullptr);
  EXPECT_TRUE(reports.formats.empty());
  // A shading pattern must be a dictionary.
  std::string shading = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function " +
                        std::string(kRgbRamp) + " >>";
  EXPECT_EQ(parsePattern(store, streamText("/PatternType 2 /Shading " + shading, "")), nullptr);
  // The (x) in the Matrix is skipped and that slot keeps its identity default of 0, which is why
  // the expected matrix reads 2 0 0 3 4 5.
  auto p =
      parsePattern(store, "<< /PatternType 2 /Matrix [2 0 (x) 3 4 5] /Shading " + shading + " >>");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->patternType(), 2);
  auto* sp = static_cast<ShadingPattern*>(p.get());
  EXPECT_EQ(sp->matrix(), (std::array<double, 6>{2, 0, 0, 3, 4, 5}));
  EXPECT_EQ(sp->shading()->shadingType(), 2);
  auto copy = p->clone();
  // Cloning a shading pattern gives the copy its own shading object, unlike a tiling pattern,
  // whose clone shares its stream and resources below.
  EXPECT_NE(static_cast<ShadingPattern*>(copy.get())->shading(), sp->shading());
  // A shading that lacks its colour space, Coords and Function makes the whole pattern fail.
  EXPECT_EQ(parsePattern(store, "<< /PatternType 2 /Shading << /ShadingType 2 >> >>"), nullptr);
}

TEST(PatternTest, TilingPatternDefaultsAndReports) {
  ObjectStore store;
  {
    Reports reports;
    // PaintType 2 and TilingType 3 are taken as written; the (x) in BBox leaves that slot at its
    // default, so the box becomes 0 0 1 5.
    auto p = parsePattern(store, streamText("/PatternType 1 /PaintType 2 /TilingType 3 "
                                            "/BBox [0 0 (x) 5] /XStep 10 /YStep 20.5 "
                                            "/Resources << /Font << >> >> /Matrix [1 0 0 1 7 8]",
                                            "0 0 1 1 re f"));
    ASSERT_NE(p, nullptr);
    auto* t = static_cast<TilingPattern*>(p.get());
    EXPECT_EQ(t->patternType(), 1);
    EXPECT_EQ(t->paintType(), 2);
    EXPECT_EQ(t->tilingType(), 3);
    EXPECT_EQ(t->bbox(), (std::array<double, 4>{0, 0, 1, 5}));
    EXPECT_EQ(t->xStep(), 10);
    EXPECT_EQ(t->yStep(), 20.5);
    EXPECT_TRUE(t->resources().isDict());
    EXPECT_EQ(t->matrix(), (std::array<double, 6>{1, 0, 0, 1, 7, 8}));
    EXPECT_TRUE(t->contentStream().isStream());
    EXPECT_TRUE(reports.formats.empty());
    auto copy = p->clone();
    auto* c = static_cast<TilingPattern*>(copy.get());
    // The copy refers to the same stream and resources dictionary as the original.
    EXPECT_EQ(c->contentStream().stream(), t->contentStream().stream());
    EXPECT_EQ(c->resources().dict(), t->resources().dict());
  }
  Reports reports;
  // A three-number BBox and a two-number Matrix are dropped entirely rather than partly used, and
  // every missing or bad entry raises its own report.
  auto p = parsePattern(store, streamText("/PatternType 1 /BBox [0 0 10] /Matrix [1 2]", ""));
  ASSERT_NE(p, nullptr);
  auto* t = static_cast<TilingPattern*>(p.get());
  EXPECT_EQ(t->paintType(), 1);
  EXPECT_EQ(t->bbox(), (std::array<double, 4>{0, 0, 1, 1}));
  EXPECT_EQ(t->xStep(), 1);
  EXPECT_EQ(t->yStep(), 1);
  EXPECT_TRUE(t->resources().isNull());
  EXPECT_EQ(t->matrix(), (std::array<double, 6>{1, 0, 0, 1, 0, 0}));
  for (const char* m :
       {"Invalid or missing PaintType in pattern", "Invalid or missing TilingType in pattern",
        "Invalid or missing BBox in pattern", "Invalid or missing XStep in pattern",
        "Invalid or missing YStep in pattern", "Invalid or missing Resources in pattern"})
    EXPECT_TRUE(reports.has(m)) << m;
}

TEST(PatternTest, ScnWithAPatternNameSetsTheStatePattern) {
  PageRun page(
      "<< /Pattern << /Sh << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceGray "
      "/Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] /C1 [1] /N 1 >> >> >> "
      "/Bad << /PatternType 2 /Shading << /ShadingType 9 >> >> >> >>");
  // /Bad names a shading of the unknown type 9, so SCN fails and the stroke pattern stays unset.
  page.run("/Pattern cs /Sh scn /Pattern CS /Bad SCN");
  ASSERT_NE(page.state()->fillPattern, nullptr);
  EXPECT_EQ(page.state()->fillPattern->patternType(), 2);
  EXPECT_EQ(page.state()->strokePattern, nullptr);
  // An unusable pattern leaves the old one; a device colour clears it.
  page.run("/Bad scn");
  ASSERT_NE(page.state()->fillPattern, nullptr);
  page.run("0.5 g");
  EXPECT_EQ(page.state()->fillPattern, nullptr);
}

// Reports are matched by format string, so a message with a placeholder such as {0:d} is given
// unformatted.
TEST(ShadingTest, RefusedShadingsReportWhy) {
  ObjectStore store;
  const std::string fn = std::string(" /Function ") + kRgbRamp;
  struct Case {
    std::string text;
    const char* message;  // null: refused without a report
  } cases[] = {
      {"<< /ShadingType (2) >>", "Invalid ShadingType in shading dictionary"},
      {"<< /ShadingType 8 >>", "Unknown shading type {0:d}"},
      {"<< /ShadingType 4 /ColorSpace /DeviceGray >>", "Invalid Type 4 shading object"},
      {"<< /ShadingType 7 >>", "Invalid Type 7 shading object"},
      {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1]" + fn + " >>",
       "Missing or invalid Coords in shading dictionary"},
      {"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 1 0]" + fn + " >>",
       "Missing or invalid Coords in shading dictionary"},
      {"<< /ShadingType 2 /ColorSpace /Foo /Coords [0 0 1 0]" + fn + " >>",
       "Bad color space in shading dictionary"},
      {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] >>", nullptr},
      {"<< /ShadingType 1 /ColorSpace /DeviceRGB /Function [" + std::string(kRgbRamp) + " 5] >>",
       nullptr},
  };
  // Type 2 needs four Coords and type 3 needs six; a missing Function, or a Function array holding
  // a non-function, is refused without a report.
  for (const Case& c : cases) {
    Reports reports;
    EXPECT_EQ(parseShading(store, c.text), nullptr) << c.text;
    if (c.message) {
      EXPECT_TRUE(reports.has(c.message)) << c.text;
    }
  }
  // 33 functions are one more than kMaxFunctions, so the array is refused even though every entry
  // is valid.
  std::string many;
  for (int i = 0; i < 33; ++i) many += kRgbRamp;
  Reports reports;
  EXPECT_EQ(parseShading(store,
                         "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] "
                         "/Function [" +
                             many + "] >>"),
            nullptr);
  EXPECT_TRUE(reports.has("Invalid Function array in shading dictionary"));
}

TEST(ShadingTest, CommonEntries) {
  ObjectStore store;
  const std::string head =
      "/ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function " + std::string(kRgbRamp);
  {
    Reports reports;
    // A four-number Background does not fit the three RGB components and the BBox is short; both
    // are rejected with reports but the shading is still built.
    auto s = parseShading(store, "<< " + head + " /Background [1 0.5 0 1] /BBox [1 2 3] >>");
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->hasBackground());
    EXPECT_FALSE(s->hasBBox());
    EXPECT_TRUE(reports.has("Bad Background in shading dictionary"));
    EXPECT_TRUE(reports.has("Bad BBox in shading dictionary"));
  }
  // A stream is read through its dictionary for every type.
  auto s = parseShading(store, streamText(head + " /Background [1 0.5 0] /BBox [1 2 3 4]", ""));
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->hasBackground());
  EXPECT_EQ(s->background().c[0], 65536);
  EXPECT_EQ(s->background().c[1], 32768);
  EXPECT_TRUE(s->hasBBox());
  EXPECT_EQ(s->bbox(), (std::array<double, 4>{1, 2, 3, 4}));
  EXPECT_EQ(s->colorSpace()->componentCount(), 3);
  // The clone owns a separate colour space object but keeps the same box and background.
  auto c = s->clone();
  EXPECT_NE(c->colorSpace(), s->colorSpace());
  EXPECT_EQ(c->bbox(), s->bbox());
  EXPECT_EQ(c->background().c[1], 32768);
}

TEST(ShadingTest, FunctionShadingDomainMatrixAndColour) {
  ObjectStore store;
  // Red follows x, green follows y, through a PostScript function of two inputs.
  store.define(1, streamText("/FunctionType 4 /Domain [0 2 0 4] /Range [0 1 0 1 0 1]",
                             "{ 4 div exch 2 div exch 0 }"));
  // The function computes red = x/2 and green = y/4 over Domain [0 2 0 4]; getColor takes domain
  // coordinates directly, without applying Matrix.
  auto s = parseShading(store,
                        "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 2 0 4] "
                        "/Matrix [2 0 0 2 10 20] /Function 1 0 R >>");
  ASSERT_NE(s, nullptr);
  auto* f = static_cast<FunctionShading*>(s.get());
  EXPECT_EQ(f->domain(), (std::array<double, 4>{0, 0, 2, 4}));
  EXPECT_EQ(f->matrix(), (std::array<double, 6>{2, 0, 0, 2, 10, 20}));
  Color c;
  // At (1, 1) the outputs are 0.5 and 0.25, that is 32768 and 16384; at (2, 3) below they are 1
  // and 0.75, that is 65536 and 49152.
  f->getColor(1, 1, &c);
  EXPECT_EQ(c.c[0], 32768);
  EXPECT_EQ(c.c[1], 16384);
  EXPECT_EQ(c.c[2], 0);
  auto copy = s->clone();
  static_cast<FunctionShading*>(copy.get())->getColor(2, 3, &c);
  EXPECT_EQ(c.c[0], 65536);
  EXPECT_EQ(c.c[1], 49152);
  // A three-number Domain and a three-number Matrix are ignored whole, leaving the unit square and
  // the identity.
  auto d = parseShading(store,
                        "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 2 0] "
                        "/Matrix [2 0 0] /Function 1 0 R >>");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(static_cast<FunctionShading*>(d.get())->domain(), (std::array<double, 4>{0, 0, 1, 1}));
  EXPECT_EQ(static_cast<FunctionShading*>(d.get())->matrix(),
            (std::array<double, 6>{1, 0, 0, 1, 0, 0}));
}

TEST(ShadingTest, AxialAndRadialEntriesAndColours) {
  ObjectStore store;
  // The number 1 in Extend counts as true here, and the 0 in the radial case counts as false.
  auto one = parseShading(store, std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB "
                                             "/Coords [0 0 100 0] /Domain [0 2] /Extend [true 1] "
                                             "/Function ") +
                                     kRgbRamp + " >>");
  // No C0 is given, so each function starts at 0; their C1 values match kRgbRamp, so both shadings
  // should give identical colours. T1 keeps its default of 1.
  auto three = parseShading(
      store,
      "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [1 2 3 4 5 6] /Extend [false 0] "
      "/Function [<< /FunctionType 2 /Domain [0 1] /C1 [1] /N 1 >> "
      "<< /FunctionType 2 /Domain [0 1] /C1 [0.5] /N 1 >> "
      "<< /FunctionType 2 /Domain [0 1] /C1 [0.25] /N 1 >>] >>");
  ASSERT_NE(one, nullptr);
  ASSERT_NE(three, nullptr);
  auto* a = static_cast<AxialShading*>(one.get());
  auto* r = static_cast<RadialShading*>(three.get());
  EXPECT_EQ(a->coords(), (std::array<double, 4>{0, 0, 100, 0}));
  EXPECT_EQ(a->t0(), 0);
  EXPECT_EQ(a->t1(), 2);
  EXPECT_TRUE(a->extend0());
  EXPECT_TRUE(a->extend1());
  EXPECT_EQ(r->coords(), (std::array<double, 6>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(r->t1(), 1);
  EXPECT_FALSE(r->extend0());
  EXPECT_FALSE(r->extend1());
  EXPECT_EQ(r->functionCount(), 3);
  // One function of three outputs and three of one output each give the same colour.
  for (double t : {0.0, 0.3, 0.5, 1.0}) {
    Color ca, cr;
    a->getColor(t, &ca);
    r->getColor(t, &cr);
    EXPECT_EQ(ca.c, cr.c) << t;
    // The test expects truncation rather than rounding: at t = 0.3 red must be 19660, not 19661.
    EXPECT_EQ(ca.c[0], static_cast<ColorComp>(t * 65536)) << t;
  }
  Color c;
  // Cloning a clone exercises both copy paths; the result is discarded.
  r->clone()->clone();
  static_cast<RadialShading*>(three.get())->getColor(0.5, &c);
  // Blue at t = 0.5 is 0.25 × 0.5 = 0.125, or 8192.
  EXPECT_EQ(c.c[2], 8192);
}

TEST(ShadingTest, OutputsBeyondTheLastComponentAreDropped) {
  ObjectStore store;
  // An identity function writes 32 outputs; following functions start further on.
  auto s = parseShading(store,
                        "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] "
                        "/Function [<< /FunctionType 2 /Domain [0 1] /C1 [1] /N 1 >> "
                        "/Identity /Identity] >>");
  ASSERT_NE(s, nullptr);
  Color c;
  static_cast<AxialShading*>(s.get())->getColor(0.5, &c);
  // Each identity copies t to its first output; the rest of its inputs are 0.
  EXPECT_EQ(c.c[0], 32768);
  EXPECT_EQ(c.c[1], 32768);
  EXPECT_EQ(c.c[2], 32768);
  // Where functions overlap, the later one wins: component 3 is the second output of the second
  // identity, which is 0.
  EXPECT_EQ(c.c[3], 0);
  EXPECT_EQ(c.c[31], 0);
}

}  // namespace
}  // namespace paxodor
