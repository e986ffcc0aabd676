/*
 * Drives the content interpreter over small object stores built in memory and checks the device's
 * call log and the reports for image XObjects, masks, inline images and forms. Most cases go
 * through runCases, so they share kResources and the objects that defineObjects stores. The other
 * tests build their own interpreter, page run or whole document when they need a special device or
 * a catalog. The later tests check the bounds on form nesting, self-drawing, fan-out and the flush
 * weight of images.
 */
#include <gtest/gtest.h>

#include <string>

#include "reader/content/content_interpreter.h"
#include "reader/content/testing/interpreter_test_support.h"
#include "reader/doc_catalog.h"
#include "reader/testing/document_test_support.h"

namespace paxodor {
namespace {

using testing::PageRun;
using testing::RecordingDevice;
using testing::streamText;

// Image and form XObjects 10 to 49 that the cases below draw by name.
const char* const kResources =
    "<< /XObject << "
    "/G1 10 0 R /G2 11 0 R /G4 12 0 R /G8 13 0 R /G16 14 0 R /Rgb 15 0 R /Cmyk 16 0 R "
    "/Idx 17 0 R /Named 18 0 R /Lab 19 0 R "
    "/Mask 20 0 R /MaskInv 21 0 R /MaskD01 22 0 R /MaskBpc8 23 0 R /MaskBadDecode 24 0 R "
    "/Key 25 0 R /KeyBad 26 0 R /KeyBig 27 0 R /Soft 28 0 R /SoftBad 29 0 R /Stencil 30 0 R "
    "/StencilBad 31 0 R /NoWidth 32 0 R /Zero 33 0 R /NoBpc 34 0 R /NoCs 35 0 R /Bpc17 36 0 R "
    "/ImBad 37 0 R /SoftAndKey 38 0 R "
    "/Form 40 0 R /Group 41 0 R /Type2 42 0 R /NoBox 43 0 R /Ps 44 0 R /Odd 45 0 R "
    "/NoSub 46 0 R /Dict 47 0 R >> "
    "/ExtGState << /A << /ca 0.5 /BM /Multiply >> >> "
    "/ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <000000ffffff>] >> >>";

// Each object is an image, a form or an odd type that a name in kResources resolves to. Objects 50
// to 53 carry no Subtype because they are reached only through the SMask or Mask entries of images
// 28 to 31 and 38. Object 49 is only the Level1 stream of the PostScript XObject 44.
void defineObjects(PageRun& page) {
  // Fixes Width 4, Height 2 and the data "data" for every image made here, which is where each
  // "4x2" in the expected calls comes from; entries adds the depth, space and mask keys.
  auto image = [&](int number, const std::string& entries) {
    page.store.define(number, streamText("/Subtype /Image /Width 4 /Height 2 " + entries, "data"));
  };
  image(10, "/BitsPerComponent 1 /ColorSpace /DeviceGray");
  image(11, "/BitsPerComponent 2 /ColorSpace /DeviceGray");
  image(12, "/BitsPerComponent 4 /ColorSpace /DeviceGray");
  image(13, "/BitsPerComponent 8 /ColorSpace /DeviceGray");
  image(14, "/BitsPerComponent 16 /ColorSpace /DeviceGray");
  image(15, "/BitsPerComponent 8 /ColorSpace /DeviceRGB");
  image(16, "/BitsPerComponent 8 /ColorSpace /DeviceCMYK");
  image(17, "/BitsPerComponent 4 /ColorSpace [/Indexed /DeviceRGB 1 <000000ffffff>]");
  image(18, "/BitsPerComponent 8 /ColorSpace /CS0");
  image(19, "/BitsPerComponent 8 /ColorSpace [/Lab << /WhitePoint [0.95 1 1.09] >>]");
  image(20, "/ImageMask true");
  image(21, "/ImageMask true /Decode [1 0]");
  // Decode [0 1] is expected to give a plain mask, the same as no Decode; only [1 0] (MaskInv)
  // records "invert".
  image(22, "/ImageMask true /BitsPerComponent 1 /Decode [0 1]");
  // An image mask with 8 bits per component is expected to be refused with "Bad image parameters".
  image(23, "/ImageMask true /BitsPerComponent 8");
  // Decode given as a number rather than an array is also expected to be refused.
  image(24, "/ImageMask true /Decode 1");
  // A colour key mask holds a min and a max for each of the three RGB components, six numbers,
  // which the device receives as "key 0 0 255 255 0 255".
  image(25, "/BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask [0 0 255 255 0 255]");
  // Only two numbers for three components; the expected call draws the image without any key.
  image(26, "/BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask [10 5]");
  // 256 lies outside the 0 to 255 range of 8-bit samples, and the image is again expected to be
  // drawn without a key.
  image(27, "/BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask [0 256]");
  image(28, "/BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 50 0 R");
  image(29, "/BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 51 0 R");
  image(30, "/BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask 52 0 R");
  image(31, "/BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask 53 0 R");
  // Has no Width at all, unlike the images made by the lambda.
  page.store.define(32, streamText("/Subtype /Image /Height 2 /BitsPerComponent 8 "
                                   "/ColorSpace /DeviceGray",
                                   "data"));
  // Width 0 and empty data; both this and 32 are expected to report "Bad image parameters" and
  // draw nothing.
  page.store.define(33, streamText("/Subtype /Image /Width 0 /Height 2 /BitsPerComponent 8 "
                                   "/ColorSpace /DeviceGray",
                                   ""));
  image(34, "/ColorSpace /DeviceGray");
  image(35, "/BitsPerComponent 8");
  image(36, "/BitsPerComponent 17 /ColorSpace /DeviceGray");
  image(37, "/ImageMask 1");
  image(38, "/BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 50 0 R /Mask [0 0]");
  // The 8x4 grey soft mask of Soft and SoftAndKey, recorded as "smask 8x4 cs 0/1 bpc 8".
  page.store.define(50, streamText("/Width 8 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray "
                                   "/Decode [1 0]",
                                   "m"));
  // An RGB soft mask, which SoftBad expects to be refused.
  page.store.define(
      51, streamText("/Width 8 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceRGB", "m"));
  // The 16x8 stencil behind /Stencil; its Decode [1 0] shows up as "stencil 16x8 invert".
  page.store.define(52, streamText("/Width 16 /Height 8 /ImageMask true /Decode [1 0]", "m"));
  // Lacks ImageMask, so StencilBad, which uses it as its Mask, is expected to be refused.
  page.store.define(53, streamText("/Width 16 /Height 8", "m"));

  // The Matrix maps the BBox to the clip 5 5 25 45 (0*2+5=5, 10*2+5=25, 20*2+5=45) and the unit
  // fill to 5 5 7 7. /In resolves through the form's own resources to image 13.
  page.store.define(40, streamText("/Subtype /Form /BBox [0 0 10 20] /Matrix [2 0 0 2 5 5] "
                                   "/Resources << /XObject << /In 13 0 R >> >>",
                                   "0 0 1 1 re f /In Do"));
  page.store.define(41, streamText("/Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency "
                                   "/CS /DeviceRGB /I true /K true >>",
                                   "0 0 1 1 re f"));
  // FormType 2 is reported as unknown, yet the form is still drawn in full.
  page.store.define(42, streamText("/Subtype /Form /FormType 2 /BBox [0 0 1 1]", "0 0 1 1 re f"));
  // No BBox: the form is reported and nothing at all is drawn.
  page.store.define(43, streamText("/Subtype /Form", "0 0 1 1 re f"));
  page.store.define(44, streamText("/Subtype /PS /Level1 49 0 R", ""));
  page.store.define(45, streamText("/Subtype /Odd", ""));
  page.store.define(46, streamText("", ""));
  // A plain dictionary rather than a stream, which /Dict expects to be reported as the wrong type.
  page.store.define(47, "<< /Subtype /Image >>");
  page.store.define(49, streamText("", "%!"));
}

// Each case gives a content string, the device calls it should produce joined by "; ", and the
// report it should raise, or nullptr.
void runCases(std::initializer_list<testing::CallCase> cases) {
  testing::runCallCases(kResources, cases, defineObjects);
}

// The second number after "cs" follows the component count: 1 for grey and for both indexed
// spaces, 3 for RGB and Lab, 4 for CMYK. Idx and Named record the same space, one given as an
// array and the other through the /CS0 resource.
TEST(ContentXObjectTest, ImagesOfEachDepthAndSpace) {
  runCases({
      {"/G1 Do", "image 4x2 cs 0/1 bpc 1 at 1 0 0 1 0 0", nullptr},
      {"/G2 Do", "image 4x2 cs 0/1 bpc 2 at 1 0 0 1 0 0", nullptr},
      {"/G4 Do", "image 4x2 cs 0/1 bpc 4 at 1 0 0 1 0 0", nullptr},
      {"/G8 Do", "image 4x2 cs 0/1 bpc 8 at 1 0 0 1 0 0", nullptr},
      {"/G16 Do", "image 4x2 cs 0/1 bpc 16 at 1 0 0 1 0 0", nullptr},
      {"/Rgb Do", "image 4x2 cs 2/3 bpc 8 at 1 0 0 1 0 0", nullptr},
      {"/Cmyk Do", "image 4x2 cs 4/4 bpc 8 at 1 0 0 1 0 0", nullptr},
      {"/Idx Do", "image 4x2 cs 7/1 bpc 4 at 1 0 0 1 0 0", nullptr},
      {"/Named Do", "image 4x2 cs 7/1 bpc 8 at 1 0 0 1 0 0", nullptr},
      {"/Lab Do", "image 4x2 cs 5/3 bpc 8 at 1 0 0 1 0 0", nullptr},
      // The CTM at the draw is the one the device sees.
      {"q 40 0 0 20 7 9 cm /G8 Do Q",
       "push; matrix 40 0 0 20 7 9; image 4x2 cs 0/1 bpc 8 at 40 0 0 20 7 9; pop", nullptr},
  });
}

// Only the Decode array decides "invert" for masks. An unusable colour key is dropped while the
// image is still drawn.
TEST(ContentXObjectTest, MasksAndTheirDecode) {
  runCases({
      {"/Mask Do", "mask 4x2 at 1 0 0 1 0 0", nullptr},
      {"/MaskInv Do", "mask 4x2 invert at 1 0 0 1 0 0", nullptr},
      {"/MaskD01 Do", "mask 4x2 at 1 0 0 1 0 0", nullptr},
      {"/Key Do", "image 4x2 cs 2/3 bpc 8 key 0 0 255 255 0 255 at 1 0 0 1 0 0", nullptr},
      {"/KeyBad Do", "image 4x2 cs 2/3 bpc 8 at 1 0 0 1 0 0", nullptr},
      {"/KeyBig Do", "image 4x2 cs 2/3 bpc 8 at 1 0 0 1 0 0", nullptr},
      {"/Soft Do", "image 4x2 cs 2/3 bpc 8 smask 8x4 cs 0/1 bpc 8 at 1 0 0 1 0 0", nullptr},
      // With a soft mask the Mask entry does not count.
      {"/SoftAndKey Do", "image 4x2 cs 2/3 bpc 8 smask 8x4 cs 0/1 bpc 8 at 1 0 0 1 0 0", nullptr},
      {"/Stencil Do", "image 4x2 cs 2/3 bpc 8 stencil 16x8 invert at 1 0 0 1 0 0", nullptr},
  });
}

// Every case except /Ps expects an empty call log. /Missing is a name that kResources lacks, while
// /Ps draws "ps level1" with no report.
TEST(ContentXObjectTest, BadImageParametersDrawNothing) {
  runCases({
      {"/MaskBpc8 Do", "", "Bad image parameters"},
      {"/MaskBadDecode Do", "", "Bad image parameters"},
      {"/SoftBad Do", "", "Bad image parameters"},
      {"/StencilBad Do", "", "Bad image parameters"},
      {"/NoWidth Do", "", "Bad image parameters"},
      {"/Zero Do", "", "Bad image parameters"},
      {"/NoBpc Do", "", "Bad image parameters"},
      {"/NoCs Do", "", "Bad image parameters"},
      {"/Bpc17 Do", "", "Bad image parameters"},
      {"/ImBad Do", "", "Bad image parameters"},
      {"/Missing Do", "", "XObject '{0:s}' is unknown"},
      {"/Dict Do", "", "XObject '{0:s}' is wrong type"},
      {"/Odd Do", "", "Unknown XObject subtype '{0:s}'"},
      {"/NoSub Do", "", "XObject subtype is missing or wrong type"},
      {"/Ps Do", "ps level1", nullptr},
      // A stray ID or EI outside an inline image.
      {"ID", "", "Got 'ID' operator"},
      {"EI", "", "Got 'EI' operator"},
  });
}

// With /A gs, blend mode 1 and alpha 0.5 are set outside, and inside the form they are reset to bm
// 0, ca 1 and no soft mask for the group. A "composite" call follows the pop.
TEST(ContentXObjectTest, Forms) {
  runCases({
      // Matrix, box clip, the form's own resources, and the state restored afterwards.
      {"/Form Do 1 w",
       "push; matrix 2 0 0 2 5 5; clip 5.00 5.00 25.00 45.00; fill 5.00 5.00 7.00 7.00; "
       "image 4x2 cs 0/1 bpc 8 at 2 0 0 2 5 5; pop; width 1",
       nullptr},
      {"/A gs /Group Do",
       "bm 1; ca 0.5; push; matrix 1 0 0 1 0 0; clip 0.00 0.00 1.00 1.00; bm 0; ca 1; nosmask; "
       "group 0 0 1 1 cs 2 isolated knockout; fill 0.00 0.00 1.00 1.00; endgroup; pop; "
       "composite",
       nullptr},
      {"/Type2 Do",
       "push; matrix 1 0 0 1 0 0; clip 0.00 0.00 1.00 1.00; fill 0.00 0.00 1.00 1.00; pop",
       "Unknown form type"},
      {"/NoBox Do", "", "Bad form bounding box"},
  });
}

// This store defines 40 and 13 afresh, so /G8 here is a mask and the form has no image. A device
// that paints forms by reference gets a single "formref 40 0" in place of push, matrix, clip and
// fill.
TEST(ContentXObjectTest, FormsByReferenceAndHiddenContent) {
  struct ByReference : RecordingDevice {
    bool paintsFormsByReference() override { return true; }
  };
  ByReference device;
  testing::ObjectStore store;
  PdfObject resources = store.parse(kResources);
  ContentInterpreter interpreter(nullptr, &store, &device, std::make_unique<GraphicsState>(),
                                 resources.dict());
  store.define(40, streamText("/Subtype /Form /BBox [0 0 1 1]", "0 0 1 1 re f"));
  store.define(13, streamText("/Subtype /Image /Width 4 /Height 2 /ImageMask true", "data"));
  store.define(1, streamText("", "/Form Do /G8 Do"));
  PdfObject content = store.parse("1 0 R");
  interpreter.display(content, true);
  EXPECT_EQ(device.joined(), "formref 40 0; mask 4x2 at 1 0 0 1 0 0");

  // Hidden content reads past images and draws nothing.
  device.calls.clear();
  // Switching visibility off on the same interpreter empties the log, although the image data are
  // still read past.
  interpreter.setContentVisible(false);
  interpreter.display(content, true);
  EXPECT_EQ(device.joined(), "");
}

// The 100x100 images use empty data. At 1000 units each, 19 images stay under 20000 and flush only
// at the end, while 21 cross the mark once and flush twice.
TEST(ContentXObjectTest, AnImageWeighsAtMostAThousandOperators) {
  // The run flushes the device every 20000 units of work and once at its end.
  for (int images : {19, 21}) {
    PageRun page("<< /XObject << /Big 5 0 R >> >>");
    page.store.define(5, streamText("/Subtype /Image /Width 100 /Height 100 /ImageMask true", ""));
    std::string content;
    for (int i = 0; i < images; ++i) content += "/Big Do ";
    page.run(content);
    EXPECT_EQ(page.device.flushes, images == 19 ? 1 : 2) << images;
  }
}

// The default configuration lists OCG 5 under /OFF. Form 6 names it in /OC and is hidden, while
// form 8 has no /OC and draws.
TEST(ContentXObjectTest, FormInAHiddenOptionalContentGroup) {
  const std::string pdf = testing::buildPdf({
      {1,
       "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R] /D << /OFF [5 0 R] >> "
       ">> >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3,
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R "
       "/Resources << /XObject << /F 6 0 R /G 8 0 R >> >> >>"},
      {4, testing::pdfStream("/F Do /G Do")},
      {5, "<< /Type /OCG /Name (off) >>"},
      {6, testing::pdfStream("0 0 1 1 re f /Im Do",
                             "/Subtype /Form /OC 5 0 R /BBox [0 0 1 1] "
                             "/Resources << /XObject << /Im 7 0 R >> >>")},
      {7, testing::pdfStream("\xff", "/Subtype /Image /Width 8 /Height 1 /ImageMask true")},
      // Visible: no OC entry.
      {8, testing::pdfStream("0 0 1 1 re f", "/Subtype /Form /BBox [0 0 1 1]")},
  });
  // Asking for a character count makes the interpreter walk hidden forms instead of skipping them.
  struct CountingChars : RecordingDevice {
    bool wantsCharCount() override { return true; }
  };
  auto opened = testing::openBytes(pdf);
  ASSERT_TRUE(opened->doc->ok());
  Page* page = opened->doc->catalog()->page(1);
  const PageAttrs* attrs = page->attributes();
  const std::string visible =
      "push; matrix 1 0 0 1 0 0; clip 0.00 0.00 1.00 1.00; fill 0.00 0.00 1.00 1.00; pop";
  // Skipped whole, or walked with nothing drawn for a device that counts characters.
  RecordingDevice plain;
  CountingChars counting;
  // The same page runs on both devices. The counting device also logs the hidden form's push,
  // matrix, clip and pop, with no fill or mask inside.
  for (RecordingDevice* device : {&plain, static_cast<RecordingDevice*>(&counting)}) {
    ContentInterpreter interpreter(opened->doc.get(), page->xref(), device,
                                   std::make_unique<GraphicsState>(), attrs->resources.dict());
    interpreter.display(page->contents(), true);
  }
  EXPECT_EQ(plain.joined(), visible);
  EXPECT_EQ(counting.joined(),
            "push; matrix 1 0 0 1 0 0; clip 0.00 0.00 1.00 1.00; pop; " + visible);
}

// Forms 100.. each drawing the next, the last one filling.
void defineFormChain(PageRun& page, int forms, const std::string& bottom) {
  // Form 100+i names form 101+i as /F, and the last form runs bottom. Every form also maps /M to
  // object 99, which only the soft-mask cases define.
  for (int i = 0; i < forms; ++i) {
    const std::string next = std::to_string(101 + i);
    page.store.define(100 + i, streamText("/Subtype /Form /BBox [0 0 10 10] /Resources << "
                                          "/XObject << /F " +
                                              next + " 0 R >> /ExtGState << /M 99 0 R >> >>",
                                          i + 1 < forms ? "/F Do" : bottom));
  }
}

// compare returns 0 when the call starts with prefix, so each match adds one.
int countCalls(const RecordingDevice& device, const std::string& prefix) {
  int n = 0;
  for (const auto& c : device.calls) n += c.compare(0, prefix.size(), prefix) == 0;
  return n;
}

// A chain of 101 forms still reaches its fill, and one of 102 does not. In both cases formDepth
// must be back to 0 once the run ends.
TEST(ContentXObjectTest, FormNestingIsBounded) {
  for (int forms : {101, 102}) {
    PageRun page("<< /XObject << /F 100 0 R >> >>");
    defineFormChain(page, forms, "0 0 1 1 re f");
    page.run("/F Do");
    EXPECT_EQ(countCalls(page.device, "fill"), forms == 101 ? 1 : 0) << forms;
    EXPECT_EQ(page.interpreter->formDepth(), 0);
  }
  // Soft-mask groups are drawn up to form depth 20.
  for (int forms : {20, 21}) {
    PageRun page("<< /XObject << /F 100 0 R >> >>");
    // The bottom form's /M gs installs a luminosity soft mask whose group 98 fills with 0 g, and
    // each such group logs an "smask" call.
    page.store.define(99, "<< /SMask << /S /Luminosity /G 98 0 R >> >>");
    page.store.define(98, streamText("/Group << /S /Transparency >> /BBox [0 0 1 1]", "0 g"));
    defineFormChain(page, forms, "/M gs");
    page.run("/F Do");
    EXPECT_EQ(countCalls(page.device, "smask"), forms == 20 ? 1 : 0) << forms;
  }
}

// Each top-level /F Do enters form 5 once. Its own two /F Do are stopped, so only its fill runs,
// giving 2 fills.
TEST(ContentXObjectTest, FormDrawingItselfIsStopped) {
  PageRun page("<< /XObject << /F 5 0 R >> >>");
  // Twice per level: without the stop the work would double at every level.
  page.store.define(5, streamText("/Subtype /Form /BBox [0 0 1 1]", "/F Do /F Do 0 0 1 1 re f"));
  page.run("/F Do /F Do");
  EXPECT_EQ(countCalls(page.device, "fill"), 2);
}

// Two draws per level over 30 levels is 2^30, about 1.07e9 runs of the last form.
TEST(ContentXObjectTest, FormsFanningOutAreBounded) {
  // Thirty distinct forms, each drawing the next twice, and a soft-mask group that
  // installs itself twice: without a bound each would run about a billion times.
  PageRun page("<< /XObject << /F 100 0 R >> /ExtGState << /M 99 0 R >> >>");
  for (int i = 0; i < 30; ++i) {
    page.store.define(100 + i, streamText("/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject "
                                          "<< /F " +
                                              std::to_string(101 + i) + " 0 R >> >>",
                                          i < 29 ? "/F Do /F Do" : "n"));
  }
  // Group 98's content installs /M, which names group 98 again, twice.
  page.store.define(99, "<< /SMask << /S /Alpha /G 98 0 R >> >>");
  page.store.define(98, streamText("/Group << /S /Transparency >> /BBox [0 0 1 1] "
                                   "/Resources << /ExtGState << /M 99 0 R >> >>",
                                   "/M gs /M gs"));
  page.run("/F Do /M gs");
  EXPECT_TRUE(page.reports.has("Too many forms on the page"));
}

// Reads the data of each image as hex, as a device that draws would.
struct ReadingDevice : RecordingDevice {
  // Only paintImage reads data, so masks log no "data" line.
  void paintImage(GraphicsState* s, const PdfObject* ref, PdfStream* stream, int width, int height,
                  ImageColorMap* map, const int* key, bool inlineImg) override {
    RecordingDevice::paintImage(s, ref, stream, width, height, map, key, inlineImg);
    // Rows are rounded up to whole bytes, then multiplied by the height. For the 2x1 RGB case this
    // is (2*3*8+7)/8*1 = 6 bytes.
    const int bytes = (width * map->nComps() * map->bits() + 7) / 8 * height;
    // Reading starts again at the first decoded byte, so the filter (AHx in the first case) is
    // applied to the bytes that the hex line shows.
    stream->rewind();
    std::string hex = "data";
    for (int i = 0; i < bytes; ++i) {
      char text[8];
      // The mask keeps a negative char from printing as ffffffxx.
      std::snprintf(text, sizeof text, " %02x", stream->readChar() & 0xff);
      hex += text;
    }
    stream->close();
    calls.push_back(hex);
  }
};

TEST(ContentXObjectTest, InlineImages) {
  struct InlineCase {
    const char* content;
    const char* calls;
    const char* report;
  };
  // The fifth case shows the bytes 45 49, the letters E and I, read as image data.
  const InlineCase cases[] = {
      // Abbreviated keys and names, a filter named by its abbreviation.
      {"BI /W 2 /H 1 /BPC 8 /CS /RGB /F /AHx ID 010203 0a0b0c> EI 2 w",
       "image 2x1 cs 2/3 bpc 8 inline at 1 0 0 1 0 0; data 01 02 03 0a 0b 0c; width 2", nullptr},
      {"BI /W 1 /H 2 /BPC 8 /CS /G /D [1 0] ID \x10\x20 EI 2 w",
       "image 1x2 cs 0/1 bpc 8 inline at 1 0 0 1 0 0; data 10 20; width 2", nullptr},
      {"BI /W 3 /H 1 /IM true /D [1 0] ID \xff EI 2 w",
       "mask 3x1 invert inline at 1 0 0 1 0 0; "
       "width 2",
       nullptr},
      {"BI /W 1 /H 1 /BPC 8 /CS /CS0 ID \x01 EI 2 w",
       "image 1x1 cs 7/1 bpc 8 inline at 1 0 0 1 0 0; data 01; width 2", nullptr},
      // The letters E I inside binary data do not end it.
      {"BI /W 4 /H 1 /BPC 8 /CS /G ID EI\x01\x02 EI 2 w",
       "image 4x1 cs 0/1 bpc 8 inline at 1 0 0 1 0 0; data 45 49 01 02; width 2", nullptr},
      // Soft masks and explicit masks are not for inline images; the data are still skipped.
      {"BI /W 1 /H 1 /BPC 8 /CS /G /SMask 50 0 R ID \x01 EI 2 w", "width 2",
       "Bad image parameters"},
      {"BI /W 1 /H 1 /BPC 8 /CS /G /Mask 52 0 R ID \x01 EI 2 w", "width 2", "Bad image parameters"},
      {"BI 5 /W 1 /H 1 /BPC 8 /CS /G ID \x01 EI 2 w",
       "image 1x1 cs 0/1 bpc 8 inline at 1 0 0 1 0 0; data 01; width 2",
       "Inline image dictionary key must be a name object"},
      {"BI /W 1 /H", "", "End of file in inline image"},
      {"BI /W 1", "", "End of file in inline image"},
  };
  // Each case gets a fresh store, device and reports. Objects 50 and 52 exist so that the SMask
  // and Mask cases fail on inline use, not on a missing object.
  for (const InlineCase& c : cases) {
    ReadingDevice device;
    testing::ObjectStore store;
    testing::Reports reports;
    PdfObject resources =
        store.parse("<< /ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <000000ffffff>] >> >>");
    store.define(50,
                 streamText("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "m"));
    store.define(52, streamText("/Width 1 /Height 1 /ImageMask true", "m"));
    ContentInterpreter interpreter(nullptr, &store, &device, std::make_unique<GraphicsState>(),
                                   resources.dict());
    store.define(1, streamText("", c.content));
    PdfObject content = store.parse("1 0 R");
    interpreter.display(content, true);
    EXPECT_EQ(device.joined(), c.calls) << c.content;
    if (c.report)
      EXPECT_TRUE(reports.has(c.report)) << c.content;
    else
      EXPECT_TRUE(reports.formats.empty()) << c.content << ": " << reports.formats[0];
  }
}

}  // namespace
}  // namespace paxodor
