// Conversions through the module, checked with independent programs: qpdf, mutool,
// Ghostscript and fontTools.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "engine/testing/module_runner.h"
#include "testing/temp_dir.h"

namespace paxodor::engine {
namespace {

namespace fs = std::filesystem;
using paxodor::testing::readFile;
using paxodor::testing::TempDir;
using testing::baseArgs;
using testing::CommandResult;
using testing::fixture;
using testing::runCommand;
using testing::runEngine;

struct PageInfo {
  double width = 0, height = 0;
  int rotate = 0;
};

// Page sizes and rotations as mutool reports them.
std::vector<PageInfo> pages(const fs::path& pdf, const std::string& password = "") {
  std::vector<std::string> cmd = {"mutool", "pages"};
  if (!password.empty()) cmd.insert(cmd.end(), {"-p", password});
  cmd.push_back(pdf.string());
  const CommandResult r = runCommand(cmd);
  std::vector<PageInfo> out;
  static const std::regex box(
      R"re(<MediaBox l="([-\d.]+)" b="([-\d.]+)" r="([-\d.]+)" t="([-\d.]+)")re");
  static const std::regex rot(R"re(<Rotate v="(-?\d+)")re");
  for (auto it = std::sregex_iterator(r.output.begin(), r.output.end(), box);
       it != std::sregex_iterator(); ++it) {
    out.push_back(
        {std::stod((*it)[3]) - std::stod((*it)[1]), std::stod((*it)[4]) - std::stod((*it)[2]), 0});
  }
  size_t i = 0;
  for (auto it = std::sregex_iterator(r.output.begin(), r.output.end(), rot);
       it != std::sregex_iterator() && i < out.size(); ++it)
    out[i++].rotate = std::stoi((*it)[1]);
  return out;
}

std::string text(const fs::path& pdf, const std::string& page = "",
                 const std::string& password = "") {
  std::vector<std::string> cmd = {"mutool", "draw", "-F", "txt", "-o", "-"};
  if (!password.empty()) cmd.insert(cmd.end(), {"-p", password});
  cmd.push_back(pdf.string());
  if (!page.empty()) cmd.push_back(page);
  return runCommand(cmd).output;
}

// qpdf's structural check: exit 0 and not a single warning.
void expectCleanCheck(const fs::path& pdf, const std::string& password = "") {
  std::vector<std::string> cmd = {"qpdf", "--check"};
  if (!password.empty()) cmd.push_back("--password=" + password);
  cmd.push_back(pdf.string());
  const CommandResult r = runCommand(cmd);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("WARNING"), std::string::npos) << r.output;
}

fs::path convert(const fs::path& out, const std::vector<std::string>& switches,
                 const std::vector<std::string>& inputs) {
  auto args = baseArgs(out);
  args.insert(args.end(), switches.begin(), switches.end());
  for (const std::string& in : inputs) args.push_back(fixture(in).string());
  const auto run = runEngine(args);
  EXPECT_EQ(run.result, 0) << run.stderrText;
  return out;
}

// XPS page sizes in points (XPS units are 1/96 inch).
constexpr double kLetterW = 612, kLetterH = 792;
constexpr double kA4W = 793.76 * 0.75, kA4H = 1122.56 * 0.75;
constexpr double kA5W = 559.37 * 0.75;

const std::vector<std::string> kLines = {
    "The quick brown fox jumps over the lazy dog.",
    "Pack my box with five dozen liquor jugs.",
    "Sphinx of black quartz, judge my vow: 0123456789.",
    "Accented text: déjà vu, naïve café, Ærøskøbing, Straße.",
};

struct GoodFixture {
  std::string name;
  std::vector<std::pair<double, double>> sizes;
  std::vector<std::string> texts;
};

const std::vector<GoodFixture>& goodFixtures() {
  static const std::vector<GoodFixture> all = {
      {"text_letter.xps",
       {{kLetterW, kLetterH}, {kLetterW, kLetterH}},
       {"Letter page one", "Letter page two", kLines[0], kLines[1], kLines[2], kLines[3]}},
      {"graphics_a4.xps",
       {{kA4W, kA4H}, {kA4H, kA4W}},
       {"Vector graphics on A4", "Landscape A4 text", kLines[0], kLines[1], kLines[2], kLines[3]}},
      {"images_two_docs.xps",
       {{kLetterW, kLetterH}, {kA5W, kA4W}, {kA4W, kA4H}},
       {"Images: PNG, JPEG, TIFF", "PNG image", "JPEG image", "TIFF image",
        "The same images again on A5", "Second document of the sequence", kLines[0], kLines[1]}},
      {"openxps.oxps",
       {{kA4W, kA4H}, {kLetterW, kLetterH}},
       {"OpenXPS document", "OpenXPS graphics", kLines[0], kLines[1], kLines[2], kLines[3]}},
      {"brushes_letter.xps", {{kLetterW, kLetterH}}, {"Gradient stroke and opacity mask"}},
  };
  return all;
}

void expectSizes(const std::vector<PageInfo>& got,
                 const std::vector<std::pair<double, double>>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].width, want[i].first, 0.01) << "page " << i + 1;
    EXPECT_NEAR(got[i].height, want[i].second, 0.01) << "page " << i + 1;
  }
}

TEST(TolvaneOracle, GoodFixturesConvertCleanlyWithTheirPagesAndText) {
  TempDir dir;
  for (const GoodFixture& f : goodFixtures()) {
    SCOPED_TRACE(f.name);
    const fs::path out = convert(dir / (f.name + ".pdf"), {}, {f.name});
    expectCleanCheck(out);
    expectSizes(pages(out), f.sizes);
    const std::string all = text(out);
    for (const std::string& t : f.texts) EXPECT_NE(all.find(t), std::string::npos) << t;
  }
}

// A binary PPM as mutool writes it.
struct Picture {
  int w = 0, h = 0;
  std::string rgb;
};

Picture readPicture(const fs::path& ppm) {
  const std::string data = readFile(ppm);
  Picture p;
  size_t pos = 0;
  auto token = [&] {
    for (;;) {  // blanks, and comment lines (Ghostscript writes one)
      while (pos < data.size() && std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
      if (pos >= data.size() || data[pos] != '#') break;
      while (pos < data.size() && data[pos] != '\n') ++pos;
    }
    const size_t start = pos;
    while (pos < data.size() && !std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
    return data.substr(start, pos - start);
  };
  if (token() != "P6") return p;
  p.w = std::stoi(token());
  p.h = std::stoi(token());
  token();
  p.rgb = data.substr(pos + 1);
  return p;
}

Picture render(const fs::path& file, int page, const fs::path& out) {
  runCommand(
      {"mutool", "draw", "-r", "36", "-o", out.string(), file.string(), std::to_string(page)});
  return readPicture(out);
}

// Page 1 as Ghostscript draws it: a second reader, which takes the soft masks of PDF
// differently from mutool.
Picture renderWithGhostscript(const fs::path& pdf, const fs::path& out) {
  runCommand({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=ppmraw", "-r36",
              "-dLastPage=1", "-o", out.string(), pdf.string()});
  return readPicture(out);
}

// The colour at a point given in XPS units (1/96 inch) of a picture drawn at 36 dpi.
std::array<int, 3> colourAt(const Picture& p, double x, double y) {
  const size_t at = 3 * (static_cast<size_t>(y * 36 / 96) * p.w + static_cast<size_t>(x * 36 / 96));
  if (at + 2 >= p.rgb.size()) return {-1, -1, -1};
  return {static_cast<unsigned char>(p.rgb[at]), static_cast<unsigned char>(p.rgb[at + 1]),
          static_cast<unsigned char>(p.rgb[at + 2])};
}

// The mean difference of the samples of two pictures of the same size.
double meanDifference(const Picture& a, const Picture& b) {
  double diff = 0;
  for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i)
    diff += std::abs(static_cast<unsigned char>(a.rgb[i]) - static_cast<unsigned char>(b.rgb[i]));
  return diff / static_cast<double>(std::max<size_t>(1, a.rgb.size()));
}

// The samples that are not nearly white.
size_t ink(const Picture& p) {
  return static_cast<size_t>(std::count_if(
      p.rgb.begin(), p.rgb.end(), [](char c) { return static_cast<unsigned char>(c) < 200; }));
}

// Each page, drawn from our PDF, looks like the same page drawn straight from the XPS:
// catches lost gradients, images, transparency or misplaced content.
TEST(TolvaneOracle, PagesLookLikeTheXpsPages) {
  TempDir dir;
  for (const GoodFixture& f : goodFixtures()) {
    const fs::path out = convert(dir / (f.name + ".pdf"), {}, {f.name});
    for (size_t page = 1; page <= f.sizes.size(); ++page) {
      SCOPED_TRACE(f.name + " page " + std::to_string(page));
      const Picture want = render(fixture(f.name), static_cast<int>(page), dir / "want.ppm");
      const Picture got = render(out, static_cast<int>(page), dir / "got.ppm");
      ASSERT_GT(want.w, 0);
      ASSERT_EQ(got.w, want.w);
      ASSERT_EQ(got.h, want.h);
      ASSERT_EQ(got.rgb.size(), want.rgb.size());
      EXPECT_GT(ink(want), 100u);  // the page is not blank
      EXPECT_LT(meanDifference(got, want), 1.5);
    }
  }
}

// The largest mean difference of the colours of two pictures of one size, over blocks of
// 8 x 8 pixels: an element lost or drawn where it should not be stands out in its blocks
// however small a part of the page it is.
double largestBlockDifference(const Picture& a, const Picture& b) {
  constexpr int kBlock = 8;
  double largest = 0;
  for (int by = 0; by < a.h; by += kBlock) {
    for (int bx = 0; bx < a.w; bx += kBlock) {
      double sum = 0;
      int n = 0;
      for (int y = by; y < std::min(a.h, by + kBlock); ++y) {
        for (int x = bx; x < std::min(a.w, bx + kBlock); ++x) {
          for (size_t i = 3 * (static_cast<size_t>(y) * a.w + x), c = 0; c < 3; ++c, ++i)
            sum += std::abs(static_cast<unsigned char>(a.rgb[i]) -
                            static_cast<unsigned char>(b.rgb[i]));
          n += 3;
        }
      }
      largest = std::max(largest, sum / n);
    }
  }
  return largest;
}

// Content in markup-compatibility blocks (see testdata/make_mc_xps.py): all of the chosen
// Choice's or Fallback's content is drawn, in order, and nothing of the rest, on the
// page, in a canvas, in a resource dictionary, nested and in a UTF-16 page. The pages
// convert to what the same pages with that content written out plainly convert to.
TEST(TolvaneOracle, AlternateContentDrawsAllOfWhatIsChosen) {
  TempDir dir;
  const fs::path out = convert(dir / "ac.pdf", {}, {"alternate_content.xps"});
  const fs::path plain = convert(dir / "plain.pdf", {}, {"alternate_content_plain.xps"});
  expectCleanCheck(out);
  const std::vector<std::vector<std::string>> texts = {{"Fallback text on the page"},
                                                       {"Fallback text in a canvas"},
                                                       {"Chosen text", "Nested fallback text"},
                                                       {"Fallback text in UTF-16"}};
  ASSERT_EQ(pages(out).size(), texts.size());
  for (size_t page = 1; page <= texts.size(); ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    const std::string got = text(out, std::to_string(page));
    size_t at = 0;
    for (const std::string& t : texts[page - 1]) {
      at = got.find(t, at);
      EXPECT_NE(at, std::string::npos) << t << " in order, in:\n" << got;
    }
    const Picture want = render(plain, static_cast<int>(page), dir / "want.ppm");
    const Picture drawn = render(out, static_cast<int>(page), dir / "got.ppm");
    ASSERT_GT(want.w, 0);
    ASSERT_EQ(drawn.rgb.size(), want.rgb.size());
    ASSERT_EQ(drawn.w, want.w);
    EXPECT_LT(largestBlockDifference(drawn, want), 2);
  }
}

// Gradients under transforms that turn, skew and stretch them unevenly, reflected,
// repeated, partly transparent and radial, some from outside their ellipse
// (testdata/make_gradient_xps.py). A linear one is painted as a single row of pixels
// stretched along its lines of equal colour, which under a skew or an uneven stretch do
// not cross its axis at a right angle: drawn across the axis, a block of the page
// differs by over 100 from the XPS page's, as it does where a radial one takes the wrong
// one of the two circles through a point. Opaque ones are images of positions in their
// colour function, one byte a pixel.
TEST(TolvaneOracle, GradientsLookAsOnTheXpsPage) {
  TempDir dir;
  const fs::path out = convert(dir / "g.pdf", {}, {"gradient_transforms.xps"});
  expectCleanCheck(out);
  const Picture want = render(fixture("gradient_transforms.xps"), 1, dir / "want.ppm");
  const Picture got = render(out, 1, dir / "got.ppm");
  ASSERT_GT(want.w, 0);
  ASSERT_EQ(got.rgb.size(), want.rgb.size());
  ASSERT_EQ(got.w, want.w);
  // The edges of the repeated rings land a pixel apart: about 15 there.
  EXPECT_LT(largestBlockDifference(got, want), 30);
  const std::string images = runCommand({"mutool", "info", "-I", out.string()}).output;
  for (const auto& [kind, want] : {std::pair<std::string, size_t>{"x1 8bpc", 4}, {"Idx", 7}}) {
    size_t found = 0;
    for (size_t at = images.find(kind); at != std::string::npos; at = images.find(kind, at + 1))
      ++found;
    EXPECT_EQ(found, want) << kind << " in\n" << images;
  }
}

// Gradients that repeat from page to page (testdata/make_gradient_xps.py) are stored
// once, however many pages show them, and a gradient that differs from one painted before
// only in its axis or only in its colours is an image of its own: every page looks as on
// the XPS page. Four images a page, one more for the third page's header.
TEST(TolvaneOracle, RepeatedGradientsAreStoredOnceAndLookAsOnTheirPages) {
  TempDir dir;
  const fs::path out = convert(dir / "g.pdf", {}, {"gradient_pages.xps"});
  expectCleanCheck(out);
  for (int page = 1; page <= 4; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    const Picture want = render(fixture("gradient_pages.xps"), page, dir / "want.ppm");
    const Picture got = render(out, page, dir / "got.ppm");
    ASSERT_GT(want.w, 0);
    ASSERT_EQ(got.rgb.size(), want.rgb.size());
    ASSERT_EQ(got.w, want.w);
    EXPECT_LT(largestBlockDifference(got, want), 30);
  }
  const std::string info = runCommand({"mutool", "info", "-I", out.string()}).output;
  EXPECT_NE(info.find("Images (9):"), std::string::npos) << info;
}

// What PDF cannot say directly (see brushes_page in testdata/make_xps.py): a stroke in a
// repeating gradient must paint the stroke only, and as one image, not one per
// repetition; an opacity mask in a turned canvas must show the masked shape and end
// with it, leaving what follows in its place and unmasked, and apply to an image with
// an alpha channel of its own; a tiled brush must fill its whole shape. Both readers must
// agree.
TEST(TolvaneOracle, StrokeBrushesMasksAndTilesLookAsOnTheXpsPage) {
  TempDir dir;
  const fs::path out = convert(dir / "b.pdf", {}, {"brushes_letter.xps"});
  const CommandResult images = runCommand({"mutool", "info", "-I", out.string()});
  // The stroke's gradient, the two masks' gradients and the image with alpha.
  EXPECT_NE(images.output.find("Images (4):"), std::string::npos) << images.output;
  const std::array<int, 3> white = {255, 255, 255}, green = {32, 160, 64};
  for (const Picture& page :
       {render(out, 1, dir / "m.ppm"), renderWithGhostscript(out, dir / "g.ppm")}) {
    ASSERT_GT(page.w, 0);
    EXPECT_EQ(colourAt(page, 248, 210), white) << "inside the stroked rectangle";
    const std::array<int, 3> stroke = colourAt(page, 96, 210);
    EXPECT_GT(stroke[0] + stroke[2], 2 * stroke[1] + 100) << "on the stroke: red and blue";
    EXPECT_EQ(colourAt(page, 248, 590), green) << "the shape after the mask";
    const std::array<int, 3> opaque = colourAt(page, 140, 420);
    EXPECT_LT(opaque[0], 120) << "the masked shape where the mask lets it show";
    EXPECT_GT(opaque[2], 150);
    EXPECT_EQ(colourAt(page, 380, 440), white) << "where the mask hides it";
    // The red image with its own alpha, opaque at its right end, where the mask is nearly
    // transparent: nearly white.
    const std::array<int, 3> faded = colourAt(page, 750, 420);
    EXPECT_GT(faded[1], 200) << "an image with alpha under a mask";
    // The sixth cell of the fourth row of the tiled brush: orange, then white.
    const std::array<int, 3> tile = colourAt(page, 690, 250);
    EXPECT_GT(tile[0], 200) << "a tile far from the first";
    EXPECT_LT(tile[2], 100);
    EXPECT_EQ(colourAt(page, 710, 250), white) << "the empty half of that tile";
  }
}

// The same picture on several pages is stored once (PNG and TIFF of the same pixels
// are one image too).
TEST(TolvaneOracle, RepeatedImagesAreStoredOnce) {
  TempDir dir;
  const fs::path out = convert(dir / "img.pdf", {}, {"images_two_docs.xps"});
  const std::string info = runCommand({"mutool", "info", "-I", out.string()}).output;
  EXPECT_NE(info.find("Images (2)"), std::string::npos) << info;
}

// 21,000 placements of one picture, each an object of its own until the writer merges
// them: more objects than it would merge were they different.
TEST(TolvaneOracle, ManyPlacementsOfOnePictureAreStoredOnce) {
  TempDir dir;
  const fs::path out = convert(dir / "many.pdf", {}, {"many_objects.xps"});
  expectCleanCheck(out);
  EXPECT_EQ(runCommand({"qpdf", "--show-npages", out.string()}).output, "2\n");
  const std::string info = runCommand({"mutool", "info", "-I", out.string()}).output;
  EXPECT_NE(info.find("Images (1)"), std::string::npos) << info;
}

// The objects of a PDF, one a line, as mutool prints them.
std::vector<std::string> objects(const fs::path& pdf) {
  std::vector<std::string> lines;
  std::istringstream all(runCommand({"mutool", "show", pdf.string(), "grep"}).output);
  for (std::string line; std::getline(all, line);) lines.push_back(line);
  return lines;
}
size_t countWith(const std::vector<std::string>& lines, const std::vector<std::string>& parts) {
  return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return std::all_of(parts.begin(), parts.end(),
                       [&](const std::string& p) { return l.find(p) != std::string::npos; });
  }));
}

// Tiled image and visual brushes (see testdata/make_tiled_xps.py): a photograph tiled 156
// times with FlipXY, the same through a turned, half transparent brush with Tile, a cell of
// a path and a glyph run tiled 400 times beside the photograph tiled under an opacity
// mask. Each brush is one tiling pattern, the photograph one image in each file, and the
// page looks as mutool draws the XPS page; Ghostscript, a second reader, lays the
// photograph's cells out alike.
TEST(TolvaneOracle, TiledBrushesArePatternsThatLookAsOnTheXpsPage) {
  TempDir dir;
  struct Case {
    const char* name;
    size_t patterns;
    bool photo;  // Ghostscript's small glyphs are blots: only the photograph is compared
  };
  for (const Case& c : {Case{"tiled_flipxy.xps", 1, true}, Case{"tiled_tile.xps", 1, true},
                        Case{"tiled_visual.xps", 2, false}}) {
    SCOPED_TRACE(c.name);
    const fs::path out = convert(dir / "t.pdf", {}, {c.name});
    expectCleanCheck(out);
    const std::vector<std::string> objs = objects(out);
    EXPECT_EQ(countWith(objs, {"/PatternType 1", "/TilingType 1"}), c.patterns);
    EXPECT_EQ(countWith(objs, {"/Subtype/Image", "/Width 1600", "/Height 1200"}), 1u);
    // The photograph as stored in the package, and little more.
    EXPECT_LT(fs::file_size(out), fs::file_size(fixture(c.name)) * 11 / 10 + 100000);
    const Picture want = render(fixture(c.name), 1, dir / "want.ppm");
    const Picture got = render(out, 1, dir / "got.ppm");
    ASSERT_EQ(got.rgb.size(), want.rgb.size());
    EXPECT_GT(ink(want), 10000u);
    EXPECT_LT(meanDifference(got, want), 5);
    if (c.photo) {
      EXPECT_LT(meanDifference(renderWithGhostscript(out, dir / "gs.ppm"), want), 15);
    }
  }
}

// Equal images are written once per output however many elements place them: one picture
// with an alpha channel placed by 500 paths is one image and one soft mask, and the
// photograph tiled on three pages of three inputs is one image.
TEST(TolvaneOracle, EveryImageIsWrittenOnce) {
  TempDir dir;
  const fs::path out =
      convert(dir / "all.pdf", {},
              {"placed_500.xps", "tiled_flipxy.xps", "tiled_tile.xps", "tiled_visual.xps"});
  expectCleanCheck(out);
  const std::vector<std::string> objs = objects(out);
  EXPECT_EQ(countWith(objs, {"/Subtype/Image", "/Width 1600"}), 1u);
  EXPECT_EQ(countWith(objs, {"/Subtype/Image", "/Width 120", "/SMask"}), 1u);
  EXPECT_EQ(countWith(objs, {"/Subtype/Image", "/Width 120", "/DeviceGray"}), 1u);
  EXPECT_LT(meanDifference(render(out, 1, dir / "got.ppm"),
                           render(fixture("placed_500.xps"), 1, dir / "want.ppm")),
            5);
}

// Tilings whose cell has no size or a size that is not a number draw nothing or their
// cell once; the square after them is drawn.
TEST(TolvaneOracle, TilingsWithoutSizeLeaveThePageDrawn) {
  TempDir dir;
  const fs::path out = convert(dir / "h.pdf", {}, {"hostile_tile_cells.xps"});
  expectCleanCheck(out);
  const std::array<int, 3> green = {0, 160, 0};
  EXPECT_EQ(colourAt(render(out, 1, dir / "h.ppm"), 660, 660), green);
}

TEST(TolvaneOracle, CombinedInputsKeepTheirOrder) {
  TempDir dir;
  const fs::path out =
      convert(dir / "all.pdf", {}, {"openxps.oxps", "text_letter.xps", "graphics_a4.xps"});
  expectCleanCheck(out);
  expectSizes(pages(out), {{kA4W, kA4H},
                           {kLetterW, kLetterH},
                           {kLetterW, kLetterH},
                           {kLetterW, kLetterH},
                           {kA4W, kA4H},
                           {kA4H, kA4W}});
  const std::vector<std::string> firstLines = {"OpenXPS document",      "OpenXPS graphics",
                                               "Letter page one",       "Letter page two",
                                               "Vector graphics on A4", "Landscape A4 text"};
  for (size_t i = 0; i < firstLines.size(); ++i)
    EXPECT_NE(text(out, std::to_string(i + 1)).find(firstLines[i]), std::string::npos) << i + 1;
}

TEST(TolvaneOracle, EncryptionIsRc4Revision3WithTheAskedKeyAndPermissions) {
  TempDir dir;
  struct Case {
    int keyLength;
    int permissions;
    int p;
  };
  for (const Case c : {Case{40, 60, -4}, Case{128, 60, -4}, Case{40, 40, -2072},
                       Case{128, 0, -3392}, Case{128, 20, -1324}}) {
    SCOPED_TRACE(std::to_string(c.keyLength) + " bits, permissions " +
                 std::to_string(c.permissions));
    const fs::path out = convert(dir / "enc.pdf",
                                 {"-sOwnerPassword=owner pw", "-sUserPassword=user pw",
                                  "-dEncryptionR=3", "-dKeyLength=" + std::to_string(c.keyLength),
                                  "-dPermissions=" + std::to_string(c.permissions)},
                                 {"images_two_docs.xps"});
    const CommandResult json =
        runCommand({"qpdf", "--json", "--json-key=encrypt", "--password=user pw", out.string()});
    const std::string& j = json.output;
    EXPECT_NE(j.find("\"R\": 3"), std::string::npos) << j;
    EXPECT_NE(j.find("\"bits\": " + std::to_string(c.keyLength)), std::string::npos) << j;
    EXPECT_NE(j.find("\"P\": " + std::to_string(c.p)), std::string::npos) << j;
    EXPECT_NE(j.find("\"method\": \"RC4\""), std::string::npos) << j;
    EXPECT_NE(j.find("\"userpasswordmatched\": true"), std::string::npos) << j;
    const CommandResult owner =
        runCommand({"qpdf", "--show-encryption", "--password=owner pw", out.string()});
    EXPECT_NE(owner.output.find("Supplied password is owner password"), std::string::npos)
        << owner.output;
    EXPECT_NE(runCommand({"qpdf", "--check", "--password=wrong", out.string()}).status, 0);
    expectCleanCheck(out, "user pw");
    EXPECT_NE(text(out, "", "user pw").find("Second document of the sequence"), std::string::npos);
  }
}

// Passwords are typed in UTF-8; each one opens the whole file in qpdf and mutool, which
// both take a typed password the way readers do. An owner password left out falls back to
// the user password.
TEST(TolvaneOracle, EveryPasswordOpensTheWholeFile) {
  TempDir dir;
  const struct {
    std::vector<std::string> switches;
    std::vector<std::string> passwords;
  } cases[] = {
      {{"-sOwnerPassword=\xC3\xB6wn\xC3\xA9r", "-sUserPassword=p\xC3\xA4ss"},
       {"\xC3\xB6wn\xC3\xA9r", "p\xC3\xA4ss"}},
      {{"-sOwnerPassword=\xE2\x82\xAC uro", "-sUserPassword=user"}, {"\xE2\x82\xAC uro", "user"}},
      {{"-sUserPassword=only user"}, {"only user"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.passwords[0]);
    auto switches = c.switches;
    switches.insert(switches.end(), {"-dEncryptionR=3", "-dKeyLength=128", "-dPermissions=60"});
    const fs::path out = convert(dir / "enc.pdf", switches, {"text_letter.xps"});
    EXPECT_NE(runCommand({"qpdf", "--check", out.string()}).status, 0);
    for (const std::string& password : c.passwords) {
      SCOPED_TRACE(password);
      expectCleanCheck(out, password);
      EXPECT_NE(text(out, "", password).find("Letter page one"), std::string::npos);
    }
  }
}

TEST(TolvaneOracle, PasswordThatPdfCannotHoldFailsAndWritesNothing) {
  TempDir dir;
  const fs::path out = dir / "enc.pdf";
  for (const std::string bad :
       {"-sUserPassword=\xE5\xAF\x86\xE7\xA0\x81", "-sOwnerPassword=\xFF"}) {
    auto args = baseArgs(out);
    args.insert(args.end(), {bad, "-dEncryptionR=3", "-dKeyLength=128", "-dPermissions=60",
                             fixture("text_letter.xps").string()});
    const auto run = runEngine(args);
    EXPECT_NE(run.result, 0);
    EXPECT_NE(run.stderrText.find("cannot hold"), std::string::npos) << run.stderrText;
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST(TolvaneOracle, EmptyUserPasswordOpensWithoutOne) {
  TempDir dir;
  const fs::path out =
      convert(dir / "enc.pdf",
              {"-sOwnerPassword=quarbin", "-dEncryptionR=3", "-dKeyLength=128", "-dPermissions=44"},
              {"text_letter.xps"});
  EXPECT_NE(runCommand({"qpdf", "--show-encryption", out.string()}).output.find("R = 3"),
            std::string::npos);
  EXPECT_NE(text(out).find("Letter page one"), std::string::npos);
}

TEST(TolvaneOracle, RotationIsSetOnEveryPage) {
  TempDir dir;
  for (auto [sw, want] :
       std::vector<std::pair<int, int>>{{90, 90}, {180, 180}, {270, 270}, {450, 90}, {-90, 270}}) {
    const fs::path out =
        convert(dir / "rot.pdf", {"-wRotate=" + std::to_string(sw)}, {"graphics_a4.xps"});
    const auto got = pages(out);
    ASSERT_EQ(got.size(), 2u);
    for (const PageInfo& p : got) EXPECT_EQ(p.rotate, want) << sw;
    // The page itself is not turned: the A4 page keeps its portrait box.
    EXPECT_LT(got[0].width, got[0].height);
  }
}

std::string pdfaMetadata(const fs::path& pdf) {
  return runCommand({"mutool", "show", "-b", pdf.string(), "Root/Metadata"}).output;
}

TEST(TolvaneOracle, PdfaOutputCarriesItsIdentificationAndOutputIntent) {
  TempDir dir;
  const fs::path out =
      convert(dir / "a.pdf", {"-dPDFA=1"}, {"graphics_a4.xps", "images_two_docs.xps"});
  expectCleanCheck(out);
  const std::string xmp = pdfaMetadata(out);
  EXPECT_TRUE(std::regex_search(xmp, std::regex("pdfaid:part[^0-9]{1,3}1"))) << xmp;
  EXPECT_TRUE(std::regex_search(xmp, std::regex("pdfaid:conformance[^A-Z]{1,3}B"))) << xmp;
  const std::string intents =
      runCommand({"mutool", "show", out.string(), "Root/OutputIntents/1"}).output;
  EXPECT_NE(intents.find("GTS_PDFA1"), std::string::npos) << intents;
  EXPECT_NE(intents.find("DestOutputProfile"), std::string::npos) << intents;
  expectSizes(pages(out),
              {{kA4W, kA4H}, {kA4H, kA4W}, {kLetterW, kLetterH}, {kA5W, kA4W}, {kA4W, kA4H}});
  EXPECT_NE(text(out).find("Second document of the sequence"), std::string::npos);
}

// The trailer's /ID as qpdf reads it: its two strings in hexadecimal, empty when absent.
std::pair<std::string, std::string> fileId(const fs::path& pdf, const std::string& password = "") {
  std::vector<std::string> cmd = {"qpdf", "--show-object=trailer"};
  if (!password.empty()) cmd.push_back("--password=" + password);
  cmd.push_back(pdf.string());
  const std::string trailer = runCommand(cmd).output;
  std::smatch m;
  if (!std::regex_search(trailer, m, std::regex(R"re(/ID \[ <([0-9a-f]*)> <([0-9a-f]*)> \])re")))
    return {};
  return {m[1], m[2]};
}

// Every output has an identifier, and no two outputs share one: plain, PDF/A (made by
// Ghostscript) and encrypted (whose key is made from it).
TEST(TolvaneOracle, EveryOutputHasAnIdentifierOfItsOwn) {
  TempDir dir;
  const struct {
    const char* name;
    std::vector<std::string> switches;
    const char* password;
  } kinds[] = {
      {"plain", {}, ""},
      {"pdfa", {"-dPDFA=1"}, ""},
      {"rc4", {"-sUserPassword=u", "-dEncryptionR=3", "-dKeyLength=128"}, "u"},
  };
  std::set<std::string> seen;
  for (const auto& kind : kinds) {
    for (int copy = 0; copy < 2; ++copy) {
      SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(copy));
      const fs::path out = convert(dir / (std::string(kind.name) + std::to_string(copy) + ".pdf"),
                                   kind.switches, {"text_letter.xps"});
      const auto [first, second] = fileId(out, kind.password);
      EXPECT_EQ(first.size(), 32u);
      EXPECT_EQ(second.size(), 32u);
      EXPECT_NE(first, std::string(32, '0'));
      EXPECT_TRUE(seen.insert(first).second) << first;
      expectCleanCheck(out, kind.password);
    }
  }
}

// Ghostscript would bake a rotation into the page box; the pages must carry /Rotate as
// in a plain conversion, appended as an update that leaves the PDF/A file intact.
TEST(TolvaneOracle, PdfaPagesCarryTheRotation) {
  TempDir dir;
  const fs::path out = convert(dir / "a.pdf", {"-dPDFA=1", "-wRotate=270"}, {"text_letter.xps"});
  expectCleanCheck(out);
  const auto got = pages(out);
  ASSERT_EQ(got.size(), 2u);
  for (const PageInfo& p : got) {
    EXPECT_EQ(p.rotate, 270);
    EXPECT_NEAR(p.width, kLetterW, 0.5);
    EXPECT_NEAR(p.height, kLetterH, 0.5);
  }
  EXPECT_TRUE(std::regex_search(pdfaMetadata(out), std::regex("pdfaid:part[^0-9]{1,3}1")));
  EXPECT_NE(text(out).find("Letter page two"), std::string::npos);
}

TEST(TolvaneOracle, PdfaWithEncryptionGivesAnEncryptedFileAndANote) {
  TempDir dir;
  auto args = baseArgs(dir / "a.pdf");
  args.insert(args.end(),
              {"-sOwnerPassword=o", "-sUserPassword=u", "-dEncryptionR=3", "-dKeyLength=128",
               "-dPermissions=60", "-dPDFA=1", fixture("text_letter.xps").string()});
  const auto run = runEngine(args);
  ASSERT_EQ(run.result, 0) << run.stderrText;
  EXPECT_NE(run.stderrText.find("not PDF/A"), std::string::npos) << run.stderrText;
  const CommandResult enc =
      runCommand({"qpdf", "--show-encryption", "--password=u", (dir / "a.pdf").string()});
  EXPECT_NE(enc.output.find("R = 3"), std::string::npos) << enc.output;
  EXPECT_EQ(runCommand({"mutool", "show", "-p", "u", (dir / "a.pdf").string(), "Root"})
                .output.find("GTS_PDFA1"),
            std::string::npos);
}

// The embedded fonts are subsets; fontTools must read every glyph of them.
TEST(TolvaneOracle, SubsetFontsAreWellFormed) {
  TempDir dir;
  const fs::path out = convert(dir / "f.pdf", {}, {"text_letter.xps", "images_two_docs.xps"});
  const fs::path fonts = dir / "fonts";
  fs::create_directory(fonts);
  const std::string script =
      "import sys, glob, os\n"
      "from fontTools.ttLib import TTFont\n"
      "os.chdir(sys.argv[1])\n"
      "files = glob.glob('*.ttf')\n"
      "assert len(files) >= 2, files\n"
      "for f in files:\n"
      "    t = TTFont(f)\n"
      "    g = t['glyf']\n"
      "    drawn = sum(1 for n in t.getGlyphOrder() if g[n].numberOfContours != 0)\n"
      "    assert 5 < drawn < 200, (f, drawn)\n"
      "print('ok')\n";
  const CommandResult extract = runCommand(
      {"sh", "-c", "cd \"$1\" && mutool extract \"$2\"", "sh", fonts.string(), out.string()});
  ASSERT_EQ(extract.status, 0) << extract.output;
  const CommandResult check = runCommand({"/usr/bin/python3", "-c", script, fonts.string()});
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(check.output, "ok\n");
}

// Ghostscript reads what we write without complaint.
TEST(TolvaneOracle, GhostscriptReadsTheOutput) {
  TempDir dir;
  const fs::path out = convert(dir / "g.pdf", {}, {"graphics_a4.xps", "images_two_docs.xps"});
  const CommandResult r = runCommand(
      {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=nullpage", out.string()});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "");
}

}  // namespace
}  // namespace paxodor::engine
