/*
 * Runs the content interpreter over short operator strings and checks the device calls, graphics
 * state and reported errors that each one produces. Most checks go through runCases, where each
 * case gives the content, the expected device calls joined by "; ", and the expected error format
 * string, or nullptr when no error is expected. The other checks build a PageRun directly and read
 * the state or interpreter flags after a run.
 */
#include <gtest/gtest.h>

#include <string>

#include "reader/content/content_interpreter.h"
#include "reader/content/testing/interpreter_test_support.h"

namespace paxodor {
namespace {

using testing::PageRun;
using testing::streamText;

using Case = testing::CallCase;

// Every case's page gets objects 20 to 22 for the ExtGState entries below. Object 20 is a
// one-input type 2 function with one output. Object 21 has two-element C0 and C1, so it has two
// outputs. Object 22 is a transparency group form that fills its unit BBox.
void runCases(const char* resources, std::initializer_list<Case> cases) {
  testing::runCallCases(resources, cases, [](PageRun& page) {
    page.store.define(20, "<< /FunctionType 2 /Domain [0 1] /N 1 >>");
    page.store.define(21, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 >>");
    page.store.define(22, streamText("/Group << /S /Transparency /CS /DeviceRGB >> /BBox [0 0 1 1]",
                                     "0 0 1 1 re f"));
  });
}

// Operands pass through unclamped, so a negative width, cap 7 and join -2 reach the device as
// given. Flatness is truncated toward zero and limited to the int range. ri makes no device call.
TEST(ContentOperatorsTest, GraphicsStateOperators) {
  runCases("<< >>",
           {
               {"1 2 3 4 5 6 cm", "matrix 1 2 3 4 5 6", nullptr},
               {"-3 w 7 J -2 j -1 M", "width -3; cap 7; join -2; miter -1", nullptr},
               {"[3 1.5] 2 d [] 0 d", "dash 3 1.5 2; dash 0", nullptr},
               {"2.9 i -2.9 i 3000000000.0 i", "flat 2; flat -2; flat 2.14748e+09", nullptr},
               {"/Perceptual ri", "", nullptr},
           });
  // cm prepends its matrix to the CTM. The second translation (5, 5) is scaled by 2 and then added
  // to (10, 20), which gives (20, 30).
  PageRun page;
  page.run("2 0 0 2 10 20 cm 1 0 0 1 5 5 cm");
  EXPECT_EQ(page.state()->ctm, (std::array<double, 6>{2, 0, 0, 2, 20, 30}));
  EXPECT_TRUE(page.interpreter->fontChanged());
}

TEST(ContentOperatorsTest, DeviceColourOperators) {
  runCases("<< >>", {
                        {"0.5 g", "fillcs 0; fillcolor 32768", nullptr},
                        {"1.00001 G", "strokecs 0; strokecolor 65536", nullptr},
                        {"-0.1 g", "fillcs 0; fillcolor -6553", nullptr},
                        {"1 0.5 0 rg", "fillcs 2; fillcolor 65536 32768 0", nullptr},
                        {"0 0 0 1 K", "strokecs 4; strokecolor 0 0 0 65536", nullptr},
                        {"1 0 0 rg 1 1 sc", "fillcs 2; fillcolor 65536 0 0",
                         "Incorrect number of arguments in 'sc' command"},
                        {"1 0 0 RG 0 1 0 SC",
                         "strokecs 2; strokecolor 65536 0 0; strokecolor 0 65536 0", nullptr},
                        {"0.25 scn", "fillcolor 16384", nullptr},
                        {"0.25 0.5 SCN", "", "Incorrect number of arguments in 'SCN' command"},
                    });
}

// Selecting a space also sets its initial colour. With the uncoloured space /P, scn takes the base
// components before the pattern name. An unknown pattern name is reported, and scn with no
// operands is accepted.
TEST(ContentOperatorsTest, ColourSpaceOperators) {
  const char* resources =
      "<< /ColorSpace << /P [/Pattern /DeviceRGB] /P0 /Pattern /Lab [/Lab << /WhitePoint [1 1 1] "
      ">>] /Bad [/Foo] >> /Pattern << /Pat1 << /PatternType 2 >> >> >>";
  runCases(
      resources,
      {
          {"/DeviceCMYK cs", "fillcs 4; fillcolor 0 0 0 65536", nullptr},
          {"/Lab CS", "strokecs 5; strokecolor 0 0 0", nullptr},
          {"/Bad cs", "", "Bad color space (fill)"},
          {"/Nothing CS", "", "Bad color space (stroke)"},
          {"/P0 cs /Pat1 scn", "fillcs 10; fillcolor 0", nullptr},
          {"/P cs 1 0 0 /Pat1 scn", "fillcs 10; fillcolor 0 0 0; fillcolor 65536 0 0", nullptr},
          {"/P cs 1 0 /Pat1 scn", "fillcs 10; fillcolor 0 0 0",
           "Incorrect number of arguments in 'scn' command"},
          {"/P0 cs /Missing scn", "fillcs 10; fillcolor 0", "Unknown pattern '{0:s}'"},
          {"/P0 cs scn", "fillcs 10; fillcolor 0", nullptr},
      });
}

// The box of a painted path includes the control points: -1 comes from y and 9 comes from v. A re
// with negative sizes paints a normalised box.
TEST(ContentOperatorsTest, PathConstructionNeedsACurrentPoint) {
  runCases("<< >>", {
                        {"1 1 l", "", "No current point in lineto"},
                        {"1 1 2 2 3 3 c", "", "No current point in curveto"},
                        {"1 1 2 2 v", "", "No current point in curveto1"},
                        {"1 1 2 2 y", "", "No current point in curveto2"},
                        {"h", "", "No current point in closepath"},
                        {"0 0 m 1 2 l 3 4 5 6 7 8 c 9 9 9 9 v -1 -1 0 0 y S",
                         "stroke -1.00 -1.00 9.00 9.00", nullptr},
                        {"10 10 -4 -6 re f", "fill 6.00 4.00 10.00 10.00", nullptr},
                    });
  // re leaves the current point at its starting corner.
  PageRun page;
  page.run("10 10 -4 -6 re");
  const GraphicsPath* path = page.state()->path;
  ASSERT_EQ(path->n, 1);
  EXPECT_TRUE(path->subpaths[0]->closed);
  EXPECT_EQ(path->subpaths[0]->n, 5);  // four corners and the closing point
  EXPECT_EQ(page.state()->curX, 10);
  EXPECT_EQ(page.state()->curY, 10);
  // m starts subpaths[1]. Index 0 is (1, 2) and index 1 is the end of the lineto, so index 2 holds
  // v's first control point.
  page.run("1 2 m 3 4 l 5 6 3 3 v");
  EXPECT_EQ(page.state()->path->subpaths[1]->x[2], 3);  // v: the first control point is (3, 4)
  EXPECT_EQ(page.state()->path->subpaths[1]->y[2], 4);
}

// A clip requested by W or W* is applied after the paint call of the operator that ends the path.
// A W followed by an empty S survives to the next stroke. A W followed by an empty n does not.
TEST(ContentOperatorsTest, PaintingAndClipping) {
  runCases(
      "<< >>",
      {
          {"0 0 m 2 0 l 2 2 l S", "stroke 0.00 0.00 2.00 2.00", nullptr},
          {"0 0 m 2 0 l 2 2 l s", "stroke 0.00 0.00 2.00 2.00", nullptr},
          {"0 0 m 2 0 l 2 2 l f 0 0 m 1 1 l F",
           "fill 0.00 0.00 2.00 2.00; fill 0.00 0.00 1.00 1.00", nullptr},
          {"0 0 m 2 0 l 2 2 l f*", "eofill 0.00 0.00 2.00 2.00", nullptr},
          {"0 0 m 2 0 l 2 2 l B", "fill 0.00 0.00 2.00 2.00; stroke 0.00 0.00 2.00 2.00", nullptr},
          {"0 0 m 2 0 l 2 2 l B*", "eofill 0.00 0.00 2.00 2.00; stroke 0.00 0.00 2.00 2.00",
           nullptr},
          {"0 0 m 2 0 l 2 2 l b", "fill 0.00 0.00 2.00 2.00; stroke 0.00 0.00 2.00 2.00", nullptr},
          {"0 0 m 2 0 l 2 2 l b*", "eofill 0.00 0.00 2.00 2.00; stroke 0.00 0.00 2.00 2.00",
           nullptr},
          {"0 0 m 2 0 l 2 2 l n S", "", nullptr},
          {"0 0 m 2 0 l 2 2 l W n S", "clip 0.00 0.00 2.00 2.00", nullptr},
          {"0 0 m 2 0 l 2 2 l W* f", "fill 0.00 0.00 2.00 2.00; eoclip 0.00 0.00 2.00 2.00",
           nullptr},
          {"W n 0 0 m 1 1 l n", "", nullptr},  // n on an empty path clears
          {"W S 0 0 m 1 1 l S", "stroke 0.00 0.00 1.00 1.00; clip 0.00 0.00 1.00 1.00", nullptr},
          {"5 5 m W f", "clip 0.00 0.00 0.00 0.00", nullptr},  // a move alone has a point
          {"/Pattern cs 0 0 m 1 1 l f", "fillcs 10; fillcolor 0",
           nullptr},  // pattern fills come later
      });
  // A painted clip clears the current point and the pending clip, and narrows the clip box.
  PageRun page;
  page.run("0 0 m 2 0 l 2 2 l W S");
  EXPECT_FALSE(page.state()->hasCurrentPoint());
  EXPECT_EQ(page.interpreter->pendingClip(), kClipNone);
  EXPECT_EQ(page.state()->clipXMax, 2);
  // The call log is emptied first, so only the hidden run's calls remain.
  page.interpreter->setContentVisible(false);
  page.device.calls.clear();
  page.run("0 0 m 2 0 l 1 1 l W f");  // hidden: no painting, the clip still applies
  EXPECT_EQ(page.device.joined(), "clip 0.00 0.00 2.00 1.00");
}

TEST(ContentOperatorsTest, ExtGStateKeys) {
  const char* resources =
      "<< /ExtGState << "
      "/Line << /LW 3 /LC 1 /LJ 2 /ML 4 /D [[2 1] 0.5] /FL 3.7 /SA true >> "
      "/BadLine << /LW /x /LC 1.5 /D [[2 1]] /SA 1 >> "
      "/Blend << /BM [/Unknown /Screen] >> /BadBlend << /BM 5 >> "
      "/Alpha << /ca 1.5 /CA -2 >> "
      "/Over << /OP true /OPM 1 >> /Both << /op false /OP true >> "
      "/TrId << /TR /Identity >> /Tr1 << /TR 20 0 R >> /Tr4 << /TR [20 0 R 20 0 R 20 0 R 20 0 R] "
      ">> "
      "/Tr3 << /TR [20 0 R 20 0 R 20 0 R] >> /Tr2 << /TR2 /Default /TR 20 0 R >> "
      "/TrBad4 << /TR [20 0 R 20 0 R 20 0 R 7] >> "
      "/NoMask << /SMask /None >> /FooMask << /SMask /Foo >> /NumMask << /SMask 3 >> "
      "/NoGroup << /SMask << /S /Luminosity /G 5 >> >> "
      "/Mask << /SMask << /S /Alpha /G 22 0 R /TR 21 0 R >> >> "
      "/Num 7 >> >>";
  // Wrongly typed /BadLine entries are skipped silently. FL 3.7 is truncated to 3, and the alphas
  // are clamped to 0..1. OP without op sets both flags. A single /TR function fills one of four
  // slots, a three-element array is rejected, and /TR2 /Default wins over /TR. /Mask draws group
  // 22 between a push and a pop. Transfer 21 is reported, but the mask is still set.
  runCases(resources,
           {
               {"/Line gs", "width 3; cap 1; join 2; miter 4; dash 2 1 0.5; flat 3; sa 1", nullptr},
               {"/BadLine gs", "", nullptr},
               {"/Blend gs", "bm 2", nullptr},
               {"/BadBlend gs", "", "Invalid blend mode in ExtGState"},
               {"/Alpha gs", "ca 1; CA 0", nullptr},
               {"/Over gs", "OP 1; op 1; opm 1", nullptr},
               {"/Both gs", "op 0; OP 1", nullptr},
               {"/TrId gs", "transfer - - - -", nullptr},
               {"/Tr1 gs", "transfer f - - -", nullptr},
               {"/Tr4 gs", "transfer f f f f", nullptr},
               {"/Tr3 gs", "", "Invalid transfer function in ExtGState"},
               {"/TrBad4 gs", "", "Expected function dictionary or stream"},  // the function's own
               {"/Tr2 gs", "transfer - - - -", nullptr},
               {"/NoMask gs", "nosmask", nullptr},
               {"/FooMask gs", "", "Invalid soft mask in ExtGState"},
               {"/NumMask gs", "", "Invalid soft mask in ExtGState"},
               {"/NoGroup gs", "", "Invalid soft mask in ExtGState - missing group"},
               {"/Mask gs",
                "push; matrix 1 0 0 1 0 0; clip 0.00 0.00 1.00 1.00; nosmask; group 0 0 1 1 cs 2 "
                "forsmask; fill 0.00 0.00 1.00 1.00; endgroup; pop; smask alpha bc 0",
                "Invalid transfer function in soft mask in ExtGState"},
               {"/Num gs", "", "ExtGState '{0:s}' is wrong type"},
               {"/Missing gs", "", "ExtGState '{0:s}' is unknown"},
           });
  // /Line sets no overprint, so the flags from /Both remain, while the dash array comes from
  // /Line.
  PageRun page(resources);
  page.run("/Both gs /Line gs");
  EXPECT_TRUE(page.state()->strokeOverprint);
  EXPECT_FALSE(page.state()->fillOverprint);
  EXPECT_EQ(page.state()->lineDash, (std::vector<double>{2, 1}));
}

}  // namespace
}  // namespace paxodor
