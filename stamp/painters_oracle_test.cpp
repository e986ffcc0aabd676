// Line, image and text-file stamps on real documents through the stamper: every result
// checked with qpdf, rendered by mutool and looked at pixel by pixel, text found again
// with mutool's structured text.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "stamp/pdf_library.h"
#include "stamp/pdf_stamper.h"
#include "stamp/testing/stamp_oracle_support.h"
#include "stamp/text_file_stamp.h"
#include "writer/pw_document.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

using namespace std::string_literals;
using testing::expectClean;
using testing::find;
using testing::FoundLine;
using testing::kCorpus;
using testing::linesOf;
using testing::quote;
using testing::run;
using testing::TempDir;

const std::filesystem::path kTrivial = kCorpus / "001-trivial" / "minimal-document.pdf";
const std::filesystem::path kImages =
    std::filesystem::path(PAXODOR_SOURCE_DIR) / "stamp" / "testdata" / "stamp_images";

using Rgb = std::array<int, 3>;

// A copy of source in dir, every page stamped with the sheet that fill makes.
std::filesystem::path stamped(const TempDir& dir, const std::filesystem::path& source,
                              const std::string& name,
                              const std::function<void(StampSheet&)>& fill) {
  const auto path = dir / name;
  std::filesystem::copy_file(source, path);
  PdfStamper stamper;
  EXPECT_EQ(stamper.Open(path.c_str(), nullptr, nullptr, nullptr, 0), 1);
  testing::makeRepeatable(stamper.Context());
  for (int page = 1; page <= stamper.GetPageCount(); ++page) {
    StampSheet sheet;
    fill(sheet);
    EXPECT_EQ(stamper.ApplySheet(&sheet, 1, page), 1);
  }
  EXPECT_EQ(stamper.Save(), 1);
  return path;
}

// The colours at points (pixels from the top left) of a page rendered at 72 dpi, so that
// a pixel is a point of the page as seen.
std::vector<Rgb> colours(const std::filesystem::path& pdf, int page,
                         const std::vector<std::pair<int, int>>& points) {
  const auto png = pdf.parent_path() / (pdf.stem().string() + std::to_string(page) + ".png");
  const auto drawn =
      run("mutool draw -q -r 72 -o " + quote(png) + " " + quote(pdf) + " " + std::to_string(page));
  EXPECT_EQ(drawn.status, 0) << drawn.output;
  std::string where;
  for (const auto& [x, y] : points) where += " " + std::to_string(x) + "," + std::to_string(y);
  const std::string script =
      "import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1]).convert('RGB')\n"
      "for p in sys.argv[2:]:\n  x,y=map(int,p.split(','))\n  print(*im.getpixel((x,y)))\n";
  std::istringstream out(
      run("/usr/bin/python3 -c " + quote(script) + " " + quote(png) + where).output);
  std::vector<Rgb> found;
  Rgb c{};
  while (out >> c[0] >> c[1] >> c[2]) found.push_back(c);
  EXPECT_EQ(found.size(), points.size());
  found.resize(points.size());
  return found;
}

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 160, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0},
    kWhite{255, 255, 255};

struct Probe {
  int x, y;  // pixels from the top left at 72 dpi
  Rgb colour;
};

bool near(const Rgb& c, const Rgb& want) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(c[i] - want[i]) > 40) return false;
  }
  return true;
}

void expectColours(const std::filesystem::path& pdf, int page, const std::vector<Probe>& probes) {
  std::vector<std::pair<int, int>> points;
  for (const Probe& p : probes) points.emplace_back(p.x, p.y);
  const std::vector<Rgb> found = colours(pdf, page, points);
  for (size_t i = 0; i < probes.size(); ++i) {
    const Rgb& c = found[i];
    EXPECT_TRUE(near(c, probes[i].colour)) << "at " << probes[i].x << ", " << probes[i].y << ": "
                                           << c[0] << " " << c[1] << " " << c[2];
  }
}

// The page's content streams in /Contents order, decoded.
std::vector<std::string> contentStreams(const std::filesystem::path& pdf, int page) {
  const std::string script =
      "import subprocess,json,sys\n"
      "f=sys.argv[1]\n"
      "d=json.loads(subprocess.run(['qpdf','--json=2','--json-key=pages',f],capture_output=True)"
      ".stdout)\n"
      "for c in d['pages'][int(sys.argv[2])-1]['contents']:\n"
      "  n=c.split()[0]\n"
      "  s=subprocess.run(['qpdf','--show-object='+n,'--filtered-stream-data',f],"
      "capture_output=True).stdout\n"
      "  print(s.hex())\n";
  std::istringstream out(
      run("/usr/bin/python3 -c " + quote(script) + " " + quote(pdf) + " " + std::to_string(page))
          .output);
  std::vector<std::string> streams;
  std::string hex;
  while (out >> hex) streams.push_back(testing::unhex(hex));
  return streams;
}

// The trivial document with its page turned a quarter (/Rotate 90).
std::filesystem::path turnedCopy(const TempDir& dir) {
  const auto turned = dir / "turned-source.pdf";
  EXPECT_EQ(run("qpdf --rotate=+90 " + quote(kTrivial) + " " + quote(turned)).status, 0);
  return turned;
}

// The trivial document's page is 595.276 x 841.89: the stamp frame is 595 x 841, and its
// top lies 0.89 below the page's as rendered.
TEST(LineStampOracleTest, LinesOfSeveralWidthsAndColoursAtPositionCodes) {
  TempDir dir;
  const auto pdf = stamped(dir, kTrivial, "lines.pdf", [](StampSheet& sheet) {
    LineStampSpec top;  // the whole width, 4 points, along the top
    top.x = top.y = -1;
    top.color = 0x0000FF;
    top.lineWidth = 4;
    sheet.AddLineStamp(top);
    LineStampSpec bottom;  // half the width, centred at the bottom
    bottom.x = bottom.y = -6;
    bottom.color = 0x00A000;
    bottom.lineWidth = 8;
    bottom.widthPercent = 50;
    sheet.AddLineStamp(bottom);
    LineStampSpec upright;  // half the height, turned upright through the centre
    upright.x = upright.y = -9;
    upright.color = 0xFF0000;
    upright.lineWidth = 6;
    upright.heightPercent = 50;
    upright.rotation = 90;
    sheet.AddLineStamp(upright);
    LineStampSpec under;  // a short black bar at the right, under the page's content
    under.x = under.y = -4;
    under.color = 0;
    under.lineWidth = 10;
    under.heightPercent = 10;
    under.background = 1;
    sheet.AddLineStamp(under);
  });
  expectClean(pdf);
  expectColours(pdf, 1,
                {
                    // The whole width along the top.
                    {300, 6, kRed},
                    {5, 6, kRed},
                    {590, 6, kRed},
                    // 297 long from x = 149.
                    {297, 837, kGreen},
                    {160, 837, kGreen},
                    {120, 837, kWhite},
                    // Upright, 420 long about (297, 421).
                    {297, 300, kBlue},
                    {297, 600, kBlue},
                    {297, 150, kWhite},
                    // The bar under the page's content.
                    {550, 426, kBlack},
                    {480, 426, kWhite},
                });

  // The background bar's stream stands after the "q" stream and before the old content.
  const auto streams = contentStreams(pdf, 1);
  ASSERT_GE(streams.size(), 4u);
  EXPECT_THAT(streams[1], ::testing::HasSubstr("10 w"));
  EXPECT_THAT(streams[2], ::testing::HasSubstr("BT"));
}

TEST(LineStampOracleTest, OnAQuarterTurnedPageLinesFollowThePageAsSeen) {
  TempDir dir;
  const auto turned = turnedCopy(dir);
  const auto pdf = stamped(dir, turned, "turned-lines.pdf", [](StampSheet& sheet) {
    LineStampSpec top;
    top.x = top.y = -1;
    top.color = 0x0000FF;
    top.lineWidth = 6;
    sheet.AddLineStamp(top);
    LineStampSpec right;  // a quarter of the height as seen, at the middle right
    right.x = right.y = -4;
    right.color = 0xFF0000;
    right.lineWidth = 6;
    right.heightPercent = 25;
    right.rotation = 90;  // upright as seen
    sheet.AddLineStamp(right);
  });
  expectClean(pdf);
  // Seen as 841.89 wide and 595.276 high.
  expectColours(pdf, 1,
                {
                    {20, 4, kRed},
                    {420, 4, kRed},
                    {820, 4, kRed},
                    {420, 20, kWhite},
                    // Upright at the right as seen, 148 long.
                    {837, 297, kBlue},
                    {837, 250, kBlue},
                    {837, 340, kBlue},
                    {837, 100, kWhite},
                });
}

std::string imagePath(const char* name) { return (kImages / name).string(); }

constexpr Rgb kMagenta{255, 0, 255}, kYellow{255, 255, 0};

TEST(ImageStampOracleTest, ImagesOfEveryTypeScaledAndTurned) {
  TempDir dir;
  const std::string red = imagePath("red.jpg"), half = imagePath("half.png"),
                    blue = imagePath("blue.tif"), magenta = imagePath("magenta.gif"),
                    pages = imagePath("two_pages.tif");
  const auto pdf = stamped(dir, kTrivial, "images.pdf", [&](StampSheet& sheet) {
    ImageStampSpec jpeg;  // 120 x 80 at the top left, with a link over it
    jpeg.imagePath = red.c_str();
    jpeg.x = jpeg.y = -1;
    jpeg.scalePercentX = jpeg.scalePercentY = 200;
    jpeg.linkKind = 1;
    jpeg.linkTarget = "https://example.org/";
    sheet.AddImageStamp(jpeg);
    ImageStampSpec png;  // 120 x 80 at the top right: green left half, clear right half
    png.imagePath = half.c_str();
    png.x = png.y = -3;
    png.width = 120;
    png.height = 80;
    sheet.AddImageStamp(png);
    ImageStampSpec tiff;  // 60 x 40 turned upright in the centre
    tiff.imagePath = blue.c_str();
    tiff.x = tiff.y = -9;
    tiff.rotation = 90;
    sheet.AddImageStamp(tiff);
    ImageStampSpec gif;  // 90 x 60 at the bottom left, offset 20 right and 30 up
    gif.imagePath = magenta.c_str();
    gif.x = gif.y = -7;
    gif.scalePercentX = gif.scalePercentY = 150;
    gif.offsetX = 20;
    gif.offsetY = -30;
    sheet.AddImageStamp(gif);
    ImageStampSpec second;  // the second page of a TIFF file at 100, 300
    second.imagePath = pages.c_str();
    second.tiffPage = 2;
    second.x = 100;
    second.y = 300;
    sheet.AddImageStamp(second);
  });
  expectClean(pdf);
  expectColours(pdf, 1,
                {
                    // The JPEG, 120 x 80.
                    {10, 10, kRed},
                    {115, 75, kRed},
                    {125, 40, kWhite},
                    // The PNG's clear half shows the page through it.
                    {480, 40, kGreen},
                    {530, 40, kGreen},
                    {570, 40, kWhite},
                    // The TIFF: 40 wide and 60 high once turned.
                    {298, 400, kBlue},
                    {298, 445, kBlue},
                    {270, 421, kWhite},
                    // The GIF: x 21..111, its bottom 841.89 - (841 - 1 - 30) above the
                    // page's bottom.
                    {30, 770, kMagenta},
                    {105, 800, kMagenta},
                    {30, 710, kWhite},
                    {110, 310, kYellow},
                    {155, 335, kYellow},
                    {165, 310, kWhite},
                });

  const std::string script =
      "import subprocess,json,sys\n"
      "d=json.loads(subprocess.run(['qpdf','--json=2',sys.argv[1]],capture_output=True).stdout)"
      "['qpdf'][1]\n"
      "for k,v in d.items():\n"
      "  v=v.get('value',{})\n"
      "  if isinstance(v,dict) and v.get('/Subtype')=='/Link':\n"
      "    print(v['/Rect'], v['/A']['/URI'])\n";
  EXPECT_EQ(run("/usr/bin/python3 -c " + quote(script) + " " + quote(pdf)).output,
            "[1, 760, 121, 840] u:https://example.org/\n");
}

TEST(ImageStampOracleTest, OnAQuarterTurnedPageImagesStayUprightAsSeen) {
  TempDir dir;
  const auto turned = turnedCopy(dir);
  const std::string alpha = imagePath("alpha.png");
  const auto pdf = stamped(dir, turned, "turned-images.pdf", [&](StampSheet& sheet) {
    ImageStampSpec png;  // the page's own turn keeps it upright as seen
    png.imagePath = alpha.c_str();
    png.x = png.y = -1;
    png.background = 1;
    sheet.AddImageStamp(png);
  });
  expectClean(pdf);
  // Seen as 841.89 x 595.276: the image at the top left corner, green on the left, its
  // alpha channel dropped by the writer's loader.
  expectColours(pdf, 1,
                {{10, 20, kGreen},
                 {25, 35, kGreen},
                 {45, 20, kBlue},
                 {58, 38, kBlue},
                 {70, 20, kWhite},
                 {20, 50, kWhite}});
}

// What the stamper does with a sheet of a new document: a page of the sheet's size, the
// painter (which adds the pages it needs), the last page ended.
std::filesystem::path laidOut(const TempDir& dir, const std::string& name, const std::string& text,
                              TextFileStampSpec spec, StampSheet& sheet) {
  const auto source = dir / (name + ".txt");
  testing::writeFile(source, text);
  const std::string sourcePath = source.string();
  spec.filePath = sourcePath.c_str();
  const auto pdf = dir / (name + ".pdf");
  PwContext* ctx = pw_new();
  testing::makeRepeatable(ctx);
  EXPECT_EQ(pw_open_output_file(ctx, pdf.c_str()), 1);
  ResetStampDefaults(ctx, 0);
  pw_begin_page(ctx, static_cast<float>(sheet.Width(-1)), static_cast<float>(sheet.Height(-1)), 0);
  EXPECT_EQ(DrawTextFileStamp(ctx, spec, sheet), 1);
  pw_end_page(ctx);
  EXPECT_EQ(pw_close_document(ctx), 1);
  return pdf;
}

int pageCount(const std::filesystem::path& pdf) {
  return std::stoi(run("qpdf --show-npages " + quote(pdf)).output);
}

// The page's /MediaBox width and height as qpdf reads them.
std::string pageSize(const std::filesystem::path& pdf, int page) {
  const std::string script =
      "import subprocess,json,sys\n"
      "d=json.loads(subprocess.run(['qpdf','--json=2','--json-key=pages',sys.argv[1]],"
      "capture_output=True).stdout)\n"
      "o=d['pages'][int(sys.argv[2])-1]['object']\n"
      "d=json.loads(subprocess.run(['qpdf','--json=2','--json-object='+o,sys.argv[1]],"
      "capture_output=True).stdout)['qpdf'][1]\n"
      "b=d['obj:'+o]['value']['/MediaBox']\n"
      "print('%g x %g' % (b[2]-b[0], b[3]-b[1]), d['obj:'+o]['value'].get('/Rotate', 0))\n";
  return run("/usr/bin/python3 -c " + quote(script) + " " + quote(pdf) + " " + std::to_string(page))
      .output;
}

TEST(TextFileStampOracleTest, PagesBreakAtFormFeedsAndWhenFull) {
  TempDir dir;
  StampSheet sheet(0, 300, 200, 0, 0, 0, 0, 0, 0);
  TextFileStampSpec spec;
  spec.fontName = "Courier";
  spec.fontSize = 12;
  spec.marginLeft = spec.marginRight = spec.marginTop = spec.marginBottom = 20;
  spec.tabSize = 2;
  spec.paginate = 1;
  spec.wrapMode = 1;
  spec.frameColor = 0xC0FFFF;  // pale yellow behind every line
  spec.color = 0x800000;
  std::string text = "Title\tline\r\n\r\nA long line of words that does not fit the page\n";
  for (int i = 1; i <= 14; ++i) text += "row " + std::to_string(i) + "\n";
  text += "last\fafter the form feed";
  const auto pdf = laidOut(dir, "paged", text, spec, sheet);
  expectClean(pdf);
  // A page breaks before a line when 12 x the lines on it + the margins would pass 200:
  // 14 lines (title, blank, two wrapped pieces, rows 1 to 10); then rows 11 to 14 and
  // "last"; then what follows the form feed.
  ASSERT_EQ(pageCount(pdf), 3);
  EXPECT_EQ(pageSize(pdf, 2), "300 x 200 0\n");
  const auto first = linesOf(pdf, 1);
  const FoundLine* title = find(first, "Title  line");
  ASSERT_NE(title, nullptr);
  EXPECT_NEAR(title->originX, 20, 0.5);
  EXPECT_NEAR(title->originY, 20 + 12, 0.5);  // baseline a font size below the margin
  // (300 - 40) / 7.2 = 36 characters, "...not f|it": the break moves back before "fit".
  ASSERT_NE(find(first, "A long line of words that does not"), nullptr);
  const FoundLine* rest = find(first, " fit the page");
  ASSERT_NE(rest, nullptr);
  EXPECT_NEAR(rest->originY, 20 + 12 + 3 * 12, 0.5);
  EXPECT_NE(find(first, "row 10"), nullptr);
  EXPECT_EQ(find(first, "row 11"), nullptr);
  const auto second = linesOf(pdf, 2);
  const FoundLine* row11 = find(second, "row 11");
  ASSERT_NE(row11, nullptr);
  EXPECT_NEAR(row11->originY, 32, 0.5);
  EXPECT_NE(find(second, "last"), nullptr);
  const auto third = linesOf(pdf, 3);
  ASSERT_EQ(third.size(), 1u);
  EXPECT_EQ(third[0].text, "after the form feed");
  EXPECT_NEAR(third[0].originY, 32, 0.5);
  // The title's frame: from 22 to 34 down, as wide as its 11 characters.
  expectColours(
      pdf, 1,
      {{90, 23, {255, 255, 192}}, {90, 33, {255, 255, 192}}, {200, 28, kWhite}, {90, 40, kWhite}});
}

TEST(TextFileStampOracleTest, MarkedEncodingsAreReadAsTheSameText) {
  TempDir dir;
  StampSheet sheet;
  TextFileStampSpec spec;
  spec.fontName = "Helvetica";
  const std::u16string text = u"K\u00F6ln \u2013 \u201Cquoted\u201D \u20AC5\r\nsecond line";
  std::string utf8 =
      "\xEF\xBB\xBF"
      "K\xC3\xB6ln \xE2\x80\x93 \xE2\x80\x9Cquoted\xE2\x80\x9D "
      "\xE2\x82\xAC"
      "5\r\nsecond line";
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  for (const char16_t u : text) {
    le += static_cast<char>(u & 0xFF), le += static_cast<char>(u >> 8);
    be += static_cast<char>(u >> 8), be += static_cast<char>(u & 0xFF);
  }
  const std::string ansi =
      "K\xF6ln \x96 \x93quoted\x94 \x80"
      "5\r\nsecond line";
  for (const auto& [name, bytes] :
       {std::pair{"ansi"s, ansi}, std::pair{"utf8"s, utf8}, std::pair{"utf16le"s, le},
        std::pair{"utf16be"s, be}, std::pair{"cut"s, be + "\x01"}}) {
    SCOPED_TRACE(name);
    const auto pdf = laidOut(dir, name, bytes, spec, sheet);
    expectClean(pdf);
    const auto lines = linesOf(pdf, 1);
    ASSERT_EQ(lines.size(), 2u);
    // As mutool writes them: each character beyond ASCII as a reference.
    EXPECT_EQ(lines[0].text, "K&#xf6;ln &#x2013; &#x201c;quoted&#x201d; &#x20ac;5");
    EXPECT_EQ(lines[1].text, "second line");
  }
}

TEST(TextFileStampOracleTest, PagesGrowToTheTextAndLinesTurn) {
  TempDir dir;
  StampSheet sheet(0, 200, 300, 90, 0, 0, 0, 0, 0);
  TextFileStampSpec spec;
  spec.fontSize = 10;
  spec.autoWidth = 1;
  spec.autoHeight = 1;
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + "\n";
  text += std::string(60, '=') + "\f";  // 60 x 6 + 72 = 432 wide; no break when lengthening
  auto pdf = laidOut(dir, "grown", text, spec, sheet);
  expectClean(pdf);
  ASSERT_EQ(pageCount(pdf), 1);
  // 36 + 101 x 10 + 36 high; the sheet's rotation becomes the page's.
  EXPECT_EQ(pageSize(pdf, 1), "432 x 1082 90\n");

  StampSheet plain;
  spec.autoWidth = spec.autoHeight = 0;
  spec.rotation = 90;
  pdf = laidOut(dir, "turned", "down\nwards\n", spec, plain);
  expectClean(pdf);
  const auto lines = linesOf(pdf, 1);
  ASSERT_EQ(lines.size(), 2u);
  // Turned clockwise as seen: the text runs down the page.
  EXPECT_EQ(lines[0].text, "down");
  EXPECT_EQ(lines[0].dir, "0 1");
}

TEST(TextFileStampOracleTest, HostileFilesEndInBoundedPages) {
  TempDir dir;
  StampSheet sheet;
  TextFileStampSpec spec;
  spec.paginate = 1;
  spec.wrapMode = 2;
  std::string junk;
  uint32_t seed = 7;
  for (int i = 0; i < 200000; ++i) {
    seed = seed * 1103515245 + 12345;
    const char c = static_cast<char>(seed >> 16);
    junk += c == 0 ? 'x' : c;
  }
  const auto pdf = laidOut(dir, "junk", junk, spec, sheet);
  expectClean(pdf);
  EXPECT_GT(pageCount(pdf), 10);
  EXPECT_LT(pageCount(pdf), 1000);
}

TEST(TextFileStampOracleTest, OnAnExistingPageThroughTheStamper) {
  TempDir dir;
  const auto source = dir / "notes.txt";
  testing::writeFile(source, "First note\nSecond note\fstill on this page\n");
  const std::string sourcePath = source.string();
  const auto pdf = stamped(dir, kTrivial, "notes.pdf", [&](StampSheet& sheet) {
    TextFileStampSpec spec;
    spec.filePath = sourcePath.c_str();
    spec.fontName = "DejaVu Sans";
    spec.fontSize = 14;
    spec.marginLeft = 300;
    spec.marginTop = 600;
    spec.paginate = 1;
    spec.color = 0x0000FF;
    EXPECT_EQ(sheet.AddTextFileStamp(spec), 1);
  });
  expectClean(pdf);
  ASSERT_EQ(pageCount(pdf), 1);
  const auto lines = linesOf(pdf, 1);
  const FoundLine* first = find(lines, "First note");
  ASSERT_NE(first, nullptr);
  EXPECT_NEAR(first->originX, 300, 0.5);
  // The page is 841.89 high and its stamp frame 841: 0.89 more from the top.
  EXPECT_NEAR(first->originY, 600 + 14 + 0.89, 0.5);
  const FoundLine* third = find(lines, "still on this page");
  ASSERT_NE(third, nullptr);
  EXPECT_NEAR(third->originY, 600 + 3 * 14 + 0.89, 0.5);
}

}  // namespace
}  // namespace paxodor
