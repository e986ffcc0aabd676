// The image table, XObject writing and placement, and each loader's header reading, on
// the fixtures of testdata/images and on damaged copies of them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "writer/pw_color.h"
#include "writer/pw_image.h"
#include "writer/pw_parameters.h"
#include "writer/testing/pw_page_test_fixture.h"

namespace paxodor {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::pngChunk;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Fixtures are found under the source tree named at build time by PAXODOR_TEST_SRC_DIR, so the
// tests run from any working directory.
const std::filesystem::path kImages =
    std::filesystem::path(PAXODOR_TEST_SRC_DIR) / "testdata" / "images";

// Full path of a fixture as a string, for the C-string parameters of the pw_ calls.
std::string fixture(const char* name) { return (kImages / name).string(); }

// A copy of a little-endian TIFF fixture with one tag's value (a SHORT or LONG stored in
// its entry) replaced.
std::filesystem::path patchTiff(const TempDir& dir, const char* name, uint16_t tag,
                                uint32_t value) {
  // Only the first IFD is searched, and every entry carrying the tag is rewritten; a fixture
  // without the tag is copied unchanged.
  std::string bytes = readFile(fixture(name));
  // Reads a little-endian 16-bit value at a byte offset of the copy.
  const auto u16 = [&](size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                 static_cast<uint8_t>(bytes[at + 1]) << 8);
  };
  // The first IFD's offset is the 32-bit little-endian value at byte 4, assembled from its two
  // 16-bit halves.
  const size_t ifd = u16(4) | static_cast<size_t>(u16(6)) << 16;
  for (size_t i = 0, n = u16(ifd); i < n; ++i) {
    // Entries follow the 2-byte entry count, 12 bytes each: tag, type, count and a 4-byte value
    // field.
    const size_t entry = ifd + 2 + 12 * i;
    if (u16(entry) != tag) continue;
    // The type becomes LONG so all four value bytes are read; the count is left as it is, so the
    // value is taken from the entry itself only where the count is one.
    bytes[entry + 2] = 4;  // LONG
    bytes[entry + 3] = 0;
    // The value goes in little-endian: 0x7FFFFFFF is written as FF FF FF 7F.
    for (int k = 0; k < 4; ++k) bytes[entry + 8 + k] = static_cast<char>(value >> (8 * k));
  }
  // The tag number prefixes the name, e.g. 279g4.tif, so patches of different tags never overwrite
  // each other in the same directory.
  const auto path = dir / (std::to_string(tag) + name);
  writeFile(path, bytes);
  return path;
}

// Image tests on an open page context; written() and kinds() come from the PageTest fixture.
class ImageTest : public testing::PageTest {
 protected:
  // The output an open adds, and the index it gives.
  std::string opened(const char* type, const char* file, const char* options = "",
                     int parameter = 0) {
    // The index is also kept in the member, so a test can check it after the output; a failed open
    // leaves -1 there.
    return written([&] { index = pw_open_image_file(ctx, type, file, options, parameter); });
  }
  int index = -1;
};

TEST_F(ImageTest, TypeCodesOutsideTheTableTouchNothing) {
  testing::Quiet quiet;
  // Codes 0, 5 and -1 fall outside the type table and are refused.
  for (int code : {0, 5, -1})
    EXPECT_EQ(pw_open_image_file_type(ctx, code, fixture("gray.jpg").c_str()), -1);
  EXPECT_EQ(pw_open_image_file(ctx, "bmp", fixture("gray.jpg").c_str(), "", 0), -1);
  EXPECT_EQ(pw_open_image_file(ctx, "jpeg", "", "", 0), -1);
  // None of the refused calls created an XObject.
  EXPECT_EQ(pw_image_table(ctx).xobjects.size(), 0u);
  // Code 2 loads this JPEG, and the type name matches without regard to case, so the two loads
  // take slots 0 and 1.
  EXPECT_EQ(pw_open_image_file_type(ctx, 2, fixture("gray.jpg").c_str()), 0);
  EXPECT_EQ(pw_open_image_file(ctx, "JPEG", fixture("gray.jpg").c_str(), "", 0), 1);
}

TEST_F(ImageTest, TheTableDoublesWhenEverySlotIsInUse) {
  // 128 loads fill slots 0 to 127 in order.
  for (int i = 0; i < 128; ++i)
    ASSERT_EQ(pw_open_image_file_type(ctx, 3, fixture("palette.gif").c_str()), i);
  // The 129th load finds no free slot and gets 128 once the table has doubled to 256 entries.
  EXPECT_EQ(pw_open_image_file_type(ctx, 3, fixture("palette.gif").c_str()), 128);
  EXPECT_EQ(pw_image_table(ctx).images.size(), 256u);
  // Once slot 5 is closed it is the lowest free slot, and the next load reuses it rather than
  // taking 129.
  pw_close_image(ctx, 5);
  EXPECT_EQ(pw_open_image_file_type(ctx, 3, fixture("palette.gif").c_str()), 5);
}

TEST_F(ImageTest, StripsArePlacedFromTheTopEachInItsOwnSaveRestore) {
  // 40 rows in strips of 12: 12, 12, 12 and 4 rows.
  opened("tiff", fixture("g4_strips.tif").c_str());
  ASSERT_EQ(index, 0);
  // Placed at (10, 20) with scale 2: each matrix width 96 is 48 columns doubled, and each strip's
  // height is its row count doubled.
  const std::string drawn = written([&] { pw_place_image(ctx, index, 10, 20, 2); });
  // A strip's y is 20 plus twice the rows below it: the top strip has 28 rows below, so 20 + 56 =
  // 76, then 52 and 28; the 4-row bottom strip sits at the image's origin, 20.
  const std::string expected = "q 96 0 0 24 10 76 cm /" + resource("I", 0) + " Do Q " +
                               "q 96 0 0 24 10 52 cm /" + resource("I", 1) + " Do Q " +
                               "q 96 0 0 24 10 28 cm /" + resource("I", 2) + " Do Q " +
                               "q 96 0 0 8 10 20 cm /" + resource("I", 3) + " Do Q ";
  EXPECT_EQ(drawn, expected);
  // The slot reports the whole 40 rows, not the height of the last strip written.
  EXPECT_EQ(pw_get_value(ctx, "imageheight", 0), 40);
}

TEST_F(ImageTest, AnImagePlacedTwiceIsNamedOnceAndOutlivesItsSlot) {
  opened("png", fixture("rgb8.png").c_str());
  pw_place_image(ctx, index, 0, 0, 1);
  pw_place_image(ctx, index, 50, 0, 1);
  // Closing the slot does not drop the image from the page's resources.
  pw_close_image(ctx, index);
  const std::string page = written([&] { pw_end_page(ctx); });
  const std::string entry = "/" + resource("I", 0) + " ";
  EXPECT_THAT(page, HasSubstr("/XObject <<" + entry));
  // First and last occurrence coincide, so the resource is listed once despite two placements.
  EXPECT_EQ(page.find(entry), page.rfind(entry));
  // A colour image adds /ImageC to the procedure set.
  EXPECT_THAT(page, HasSubstr("/ProcSet[/PDF /ImageC] "));
  testing::Quiet quiet;
  // The closed index draws nothing.
  EXPECT_EQ(written([&] { pw_place_image(ctx, index, 0, 0, 1); }), "");
}

TEST_F(ImageTest, UnusableIndexesAndScalesAreReported) {
  opened("jpeg", fixture("gray.jpg").c_str());
  // -1, an index never opened (1) and one far past the table each raise a single kPwValue error,
  // for placing and for closing alike.
  for (int image : {-1, 1, 100000}) {
    EXPECT_THAT(kinds([&] { pw_place_image(ctx, image, 0, 0, 1); }),
                ::testing::ElementsAre(kPwValue));
    EXPECT_THAT(kinds([&] { pw_close_image(ctx, image); }), ::testing::ElementsAre(kPwValue));
  }
  // A scale this small is refused with the same error kind.
  EXPECT_THAT(kinds([&] { pw_place_image(ctx, index, 0, 0, 0.00001f); }),
              ::testing::ElementsAre(kPwValue));
}

TEST_F(ImageTest, JpegHeaders) {
  testing::Quiet quiet;
  // This fixture loads as RGB with its JPEG data passed through behind DCTDecode, the stream
  // starting with the FF D8 start-of-image marker.
  std::string out = opened("jpeg", fixture("leading500.jpg").c_str());
  EXPECT_EQ(index, 0);
  EXPECT_THAT(out, HasSubstr("/ColorSpace/DeviceRGB /Length "));
  EXPECT_THAT(out, HasSubstr("/Filter[/DCTDecode] /DecodeParms[<<>>] >>  stream\r\n\xFF\xD8"));
  // This one is refused with no output at all, and index is -1.
  EXPECT_EQ(opened("jpeg", fixture("leading800.jpg").c_str()), "");
  EXPECT_EQ(index, -1);
  out = opened("jpeg", fixture("cmyk.jpg").c_str());
  EXPECT_THAT(out, HasSubstr("/ColorSpace/DeviceCMYK "));
  // CMYK JPEG data get an inverted Decode array for all four components.
  EXPECT_THAT(out, HasSubstr("/Decode[1 0 1 0 1 0 1 0] "));
  out = opened("jpeg", fixture("gray.jpg").c_str());
  EXPECT_THAT(out, Not(HasSubstr("/Decode[")));
  EXPECT_EQ(pw_get_value(ctx, "resx", static_cast<float>(index)), -1);  // Pillow's JFIF: aspect 1:1
  opened("jpeg", fixture("rgb.jpg").c_str());
  // A density with units is kept as it is: 150 here.
  EXPECT_EQ(pw_get_value(ctx, "resx", static_cast<float>(index)), 150);
  // The mask option is refused for JPEG: the open writes nothing.
  EXPECT_LT(opened("jpeg", fixture("gray.jpg").c_str(), "mask").size(), 1u);
  // Compatibility 12 refuses the progressive file; 13 accepts it.
  ctx->compatibility = 12;
  opened("jpeg", fixture("progressive.jpg").c_str());
  EXPECT_EQ(index, -1);
  ctx->compatibility = 13;
  opened("jpeg", fixture("progressive.jpg").c_str());
  EXPECT_GE(index, 0);
}

TEST_F(ImageTest, JfifDensityUnits) {
  // SOI, APP0 JFIF with units and densities, a baseline frame header, EOI.
  const auto jpeg = [](int units, int x, int y) {
    std::string d = "\xFF\xD8\xFF\xE0";
    d += std::string("\x00\x10JFIF\x00\x01\x01", 9);
    // The units byte, then each density as two big-endian bytes.
    d += static_cast<char>(units);
    d += {static_cast<char>(x >> 8), static_cast<char>(x), static_cast<char>(y >> 8),
          static_cast<char>(y)};
    // Zero thumbnail width and height: no thumbnail follows.
    d += std::string("\x00\x00", 2);
    d += std::string("\xFF\xC0\x00\x0B\x08\x00\x02\x00\x03\x01\x01\x11\x00\xFF\xD9", 15);
    return d;
  };
  struct Row {
    int units, x, y;
    float resX, resY;
  } rows[] = {
      {0, 1, 2, -1, -2}, {1, 300, 200, 300, 200}, {2, 100, 100, 254, 254}, {1, 0, 72, 0, 0}};
  TempDir dir;
  for (const Row& r : rows) {
    // The same path is rewritten for each row; each open takes a new slot, so index moves on.
    writeFile(dir / "j.jpg", jpeg(r.units, r.x, r.y));
    opened("jpeg", (dir / "j.jpg").c_str());
    ASSERT_GE(index, 0);
    EXPECT_FLOAT_EQ(pw_get_value(ctx, "resx", static_cast<float>(index)), r.resX);
    EXPECT_FLOAT_EQ(pw_get_value(ctx, "resy", static_cast<float>(index)), r.resY);
    // Selector 1 is the width and 2 the height, the same for every row.
    EXPECT_EQ(pw_get_image_size(ctx, 1, index), 3);
    EXPECT_EQ(pw_get_image_size(ctx, 2, index), 2);
  }
}

TEST_F(ImageTest, GifHeaders) {
  testing::Quiet quiet;
  std::string out = opened("gif", fixture("palette.gif").c_str());
  // A 256-colour GIF: the highest palette index is 255.
  EXPECT_THAT(out, HasSubstr("/ColorSpace[/Indexed/DeviceRGB 255 "));
  // GIF LZW data pass through unchanged; EarlyChange 0 is needed because GIF codes widen one code
  // later than the PDF default.
  EXPECT_THAT(out, HasSubstr("/Filter[/LZWDecode] /DecodeParms[<</EarlyChange 0>>] "));
  EXPECT_THAT(out, Not(HasSubstr("/Mask")));
  out = opened("gif", fixture("transparent.gif").c_str());
  // The backreference demands the same index twice: the single transparent colour is both ends of
  // the colour-key range.
  EXPECT_TRUE(std::regex_search(out, std::regex("/Mask\\[([0-9]+) \\1\\] ")));
  out = opened("gif", fixture("transparent.gif").c_str(), "ignoremask");
  EXPECT_THAT(out, Not(HasSubstr("/Mask")));
  // ignoremask on a GIF without transparency is accepted and changes nothing.
  out = opened("gif", fixture("palette.gif").c_str(), "ignoremask");
  EXPECT_THAT(out, Not(HasSubstr("/Mask")));
  // Interlaced GIFs are refused.
  opened("gif", fixture("interlaced.gif").c_str());
  EXPECT_EQ(index, -1);
  opened("gif", fixture("palette.gif").c_str(), "masked", 0);
  EXPECT_EQ(index, -1);  // slot 0 is no image mask
}

TEST_F(ImageTest, PngPassThroughAndDecoding) {
  // 8-bit RGB PNG data pass through, undone by the PNG predictors (Predictor 15) over 48 columns
  // of 3 colours.
  std::string out = opened("png", fixture("rgb8.png").c_str());
  EXPECT_THAT(
      out, HasSubstr("/Filter[/FlateDecode] /DecodeParms[<</Predictor 15/Columns 48/Colors 3>>] "));
  // The IDAT bytes appear unchanged.
  const std::string file = readFile(fixture("rgb8.png"));
  const size_t idat = file.find("IDAT");
  // The big-endian length precedes the chunk type; only its low two bytes are taken, so the check
  // relies on an IDAT under 64 KiB.
  const uint32_t length =
      static_cast<uint8_t>(file[idat - 2]) << 8 | static_cast<uint8_t>(file[idat - 1]);
  // The stream holds the IDAT data byte for byte, closed by CR and endstream.
  EXPECT_THAT(out, HasSubstr("stream\r\n" + file.substr(idat + 4, length) + "\rendstream"));
  // split.png must give exactly the same stream bytes as rgb8.png's single IDAT.
  EXPECT_THAT(opened("png", fixture("split.png").c_str()),
              HasSubstr("stream\r\n" + file.substr(idat + 4, length) + "\rendstream"));
  // 4-bit gray passes through: the depth appears in the image dictionary and again in DecodeParms
  // for the predictor.
  EXPECT_THAT(opened("png", fixture("gray4.png").c_str()),
              HasSubstr("/BitsPerComponent 4 /Subtype"));
  EXPECT_THAT(out = opened("png", fixture("gray4.png").c_str()),
              HasSubstr("/Columns 48/BitsPerComponent 4>>"));
  // 16-bit samples, interlacing and an alpha channel force decoding: no predictor parameters, no
  // soft mask, 8 bits per component.
  for (const char* decoded : {"rgb16.png", "interlaced.png", "rgba.png"}) {
    out = opened("png", fixture(decoded).c_str());
    EXPECT_THAT(out, Not(HasSubstr("/DecodeParms"))) << decoded;
    EXPECT_THAT(out, Not(HasSubstr("/SMask"))) << decoded;
    EXPECT_THAT(out, HasSubstr("/BitsPerComponent 8 ")) << decoded;
  }
  out = opened("png", fixture("palette_trns.png").c_str());
  // palette_trns gives a colour-key mask of palette index 0 alone.
  EXPECT_THAT(out, HasSubstr("/Mask[0 0] "));
  EXPECT_THAT(opened("png", fixture("palette_trns.png").c_str(), "ignoremask"),
              Not(HasSubstr("/Mask")));
  opened("png", fixture("gray8.png").c_str());
  EXPECT_NEAR(pw_get_value(ctx, "resx", static_cast<float>(index)), 72.009, 0.001);
}

// A tRNS colour key of a gray or RGB picture becomes a colour-key mask, a 16-bit key by
// its high byte as the samples are.
TEST_F(ImageTest, PngColourKeysBecomeColourKeyMasks) {
  TempDir dir;
  struct Case {
    const char* png;
    std::string key;  // the tRNS chunk's data
    const char* mask;
  };
  // gray8: the key 0x00C8 gives 200. rgb8: 0x0012, 0x0034, 0x0056 give 18, 52, 86. rgb16: 0x1299,
  // 0x3400, 0x56FF keep only their high bytes 0x12, 0x34, 0x56, the same 18, 52, 86, each as a
  // range of one value.
  for (const Case& c :
       {Case{"gray8.png", std::string("\0\xC8", 2), "/Mask[200 200] "},
        Case{"rgb8.png", std::string("\0\x12\0\x34\0\x56", 6), "/Mask[18 18 52 52 86 86] "},
        Case{"rgb16.png", std::string("\x12\x99\x34\x00\x56\xFF", 6),
             "/Mask[18 18 52 52 86 86] "}}) {
    const std::string png = readFile(fixture(c.png));
    // The 8-byte signature plus the IHDR chunk: 4 length, 4 type, 13 data and 4 CRC bytes make 25.
    const size_t afterHeader = 8 + 25;
    const auto path = dir / (std::string("key_") + c.png);
    // The tRNS chunk is inserted right after IHDR, before the image data.
    writeFile(path, png.substr(0, afterHeader) + pngChunk("tRNS", c.key) + png.substr(afterHeader));
    EXPECT_THAT(opened("png", path.c_str()), HasSubstr(c.mask)) << c.png;
    EXPECT_THAT(opened("png", path.c_str(), "ignoremask"), Not(HasSubstr("/Mask"))) << c.png;
  }
}

// Largest single size asked of the allocator since the last reset; recordingAlloc raises it, the
// test resets it.
size_t largestRequest = 0;
// Records each request's size, then hands the call to the default allocator so loads behave as
// usual.
void* recordingAlloc(PwContext* ctx, size_t size, const char* label) {
  largestRequest = std::max(largestRequest, size);
  return pw_default_malloc(ctx, size, label);
}

TEST_F(ImageTest, PngChunksTheLoaderDoesNotUseAreSkippedUnread) {
  testing::Quiet quiet;
  TempDir dir;
  const std::string png = readFile(fixture("rgb8.png"));
  const size_t afterHeader = 8 + 25;
  // The first 64 bytes of the image data, which must start the stream whatever chunks precede
  // them.
  const std::string imageData = png.substr(png.find("IDAT") + 4, 64);
  // Well-formed and broken ancillary chunks between the header and the image data change
  // nothing of what is written.
  std::string extra = png.substr(0, afterHeader);
  extra += pngChunk("tEXt", std::string("Comment\0made by hand", 20));
  extra += pngChunk("sPLT", std::string("p\0\x08\x01\x02\x03\x04\x00\x05", 10));
  // An iCCP whose profile is not deflate data still leaves the load intact.
  extra += pngChunk("iCCP", std::string("icc\0\0not deflate data", 22));
  extra += pngChunk("gAMA", std::string("\0\0\xB1\x8F", 4));
  extra += png.substr(afterHeader);
  writeFile(dir / "extra.png", extra);
  EXPECT_THAT(opened("png", (dir / "extra.png").c_str()), HasSubstr("stream\r\n" + imageData));
  EXPECT_GE(index, 0);
  // Chunks that claim hundreds of megabytes in a file of a few dozen bytes fail the load
  // without that memory being asked for.
  ctx->alloc = recordingAlloc;
  for (const char* type : {"sPLT", "tEXt", "zTXt", "iCCP", "eXIf", "abCd"}) {
    SCOPED_TRACE(type);
    largestRequest = 0;
    // Each chunk claims 0x32000300 = 838,861,568 bytes but the file ends right after its header;
    // abCd is an unknown chunk, ancillary by its lowercase first letter.
    writeFile(dir / "claims.png", png.substr(0, afterHeader) + pngChunk(type, "", 0x32000300));
    EXPECT_EQ(pw_open_image_file(ctx, "png", (dir / "claims.png").c_str(), "", 0), -1);
    // No request reaches 1 MiB: the claimed length is never allocated.
    EXPECT_LT(largestRequest, size_t{1} << 20);
  }
  // The default allocator is put back for the rest of the fixture.
  ctx->alloc = pw_default_malloc;
}

TEST_F(ImageTest, TiffStripsPagesAndParameters) {
  testing::Quiet quiet;
  // Page numbers are 1-based: page 2 is the second directory, and page 3 of a two-page file fails.
  std::string out = opened("tiff", fixture("two_pages.tif").c_str(), "page", 2);
  EXPECT_GE(index, 0);
  EXPECT_THAT(out, HasSubstr("/ColorSpace/DeviceGray "));
  opened("tiff", fixture("two_pages.tif").c_str(), "page", 3);
  EXPECT_EQ(index, -1);
  out = opened("tiff", fixture("g4.tif").c_str());
  // G4 fax data pass through with K -1; BlackIs1 true follows from the file's black-is-zero
  // photometric.
  EXPECT_THAT(
      out,
      HasSubstr(
          "/Filter[/CCITTFaxDecode] /DecodeParms[<</K -1/BlackIs1 true/Columns 48/Rows 40>>] "));
  // Black is zero in Pillow's fax files.
  out = opened("tiff", fixture("g3.tif").c_str());
  // No /K: one-dimensional G3 coding.
  EXPECT_THAT(out, HasSubstr("/DecodeParms[<</BlackIs1 true/Columns 48/Rows 40>>] "));
  // Rows is the image height, here 8.
  EXPECT_THAT(opened("tiff", fixture("fax1728.tif").c_str()),
              HasSubstr("/BlackIs1 true/Rows 8>>] "));
  out = opened("tiff", fixture("lzw_pred.tif").c_str());
  // LZW with horizontal differencing (predictor 2) passes through with the TIFF predictor.
  EXPECT_THAT(out,
              HasSubstr("/Filter[/LZWDecode] /DecodeParms[<</Predictor 2/Columns 48/Colors 3>>] "));
  out = opened("tiff", fixture("whiteiszero.tif").c_str());
  // WhiteIsZero Deflate data pass through and are inverted by a Decode array instead.
  EXPECT_THAT(out, HasSubstr("/Filter[/FlateDecode] /DecodeParms[<<>>] /Decode[1 0] "));
  out = opened("tiff", fixture("mask.tif").c_str(), "mask");
  // A 1-bit single-channel image loaded with mask becomes an image mask.
  EXPECT_THAT(out, HasSubstr("/ImageMask true /Length"));
  const int mask = index;
  out = opened("tiff", fixture("gray.tif").c_str(), "masked", mask);
  // masked refers to the mask slot's XObject by its object number.
  EXPECT_THAT(
      out,
      HasSubstr("/Mask " +
                std::to_string(pw_image_table(ctx).xobjects[pw_image(ctx, mask)->xobject].number) +
                " 0 R "));
  out = opened("tiff", fixture("gray.tif").c_str(), "invert");
  // invert adds an inverting Decode array to plain gray.
  EXPECT_THAT(out, HasSubstr("/Decode[1 0] "));
  // plain.tif is refused as a mask, and an unknown option refuses the load.
  opened("tiff", fixture("plain.tif").c_str(), "mask");
  EXPECT_EQ(index, -1);
  opened("tiff", fixture("plain.tif").c_str(), "bogus");
  EXPECT_EQ(index, -1);
}

TEST_F(ImageTest, ColorizedImagesUseTheirColourSpaceInverted) {
  // A separation colour space whose alternate is CMYK.
  PwColor base;
  base.kind = PW_COLOR_CMYK;
  base.c = {0, 1, 0, 0};
  const int space = pw_add_colorspace(ctx, PW_COLOR_SEPARATION, "Spot", &base);
  const long number = pw_colorspace(ctx, space)->number;
  for (const char* type : {"jpeg", "png", "tiff"}) {
    const char* file = type == std::string("jpeg")  ? "gray.jpg"
                       : type == std::string("png") ? "gray8.png"
                                                    : "gray.tif";
    // Each loader, given colorize with the space's index, refers to the space object and inverts
    // the gray samples.
    const std::string out = opened(type, fixture(file).c_str(), "colorize", space);
    EXPECT_THAT(out, HasSubstr("/ColorSpace " + std::to_string(number) + " 0 R ")) << type;
    EXPECT_THAT(out, HasSubstr("/Decode[1 0] ")) << type;
    const std::string drawn = written([&] { pw_place_image(ctx, index, 0, 0, 1); });
    // The colourised image still draws.
    EXPECT_THAT(drawn, HasSubstr(" Do Q"));
  }
  testing::Quiet quiet;
  // RGB data cannot be colourised, and an index past the last colour space is refused.
  EXPECT_EQ(pw_open_image_file(ctx, "jpeg", fixture("rgb.jpg").c_str(), "colorize", space), -1);
  EXPECT_EQ(pw_open_image_file(ctx, "png", fixture("gray8.png").c_str(), "colorize", space + 1),
            -1);
  // Ending the page lists the colour space among its resources.
  EXPECT_THAT(written([&] { pw_end_page(ctx); }), HasSubstr("/ColorSpace <</CS"));
}

TEST_F(ImageTest, XObjectsMergeIntoTheResourcesOfAnExistingPage) {
  opened("jpeg", fixture("gray.jpg").c_str());
  std::string direct = "<</XObject <</Im0 9 0 R>> /ProcSet[/PDF]>>";
  // Before any placement the resources are left untouched.
  pw_merge_xobject_resources(ctx, direct);
  EXPECT_EQ(direct, "<</XObject <</Im0 9 0 R>> /ProcSet[/PDF]>>");  // nothing used yet
  pw_place_image(ctx, index, 0, 0, 1);
  const std::string entry = "/" + resource("I", 0) + " " +
                            std::to_string(pw_image_table(ctx).xobjects[0].number) + " 0 R ";
  pw_merge_xobject_resources(ctx, direct);
  // The entry is appended inside the existing XObject dictionary, right after the entries already
  // there.
  EXPECT_EQ(direct, "<</XObject <</Im0 9 0 R" + entry + ">> /ProcSet[/PDF]>>");
  // Each merge follows a fresh placement, so each call finds the image in use on the page.
  pw_place_image(ctx, index, 0, 0, 1);
  std::string none = "<</Font <</F1 4 0 R>> >>";
  pw_merge_xobject_resources(ctx, none);
  // Without an XObject dictionary, a new one is put at the front of the resources.
  EXPECT_EQ(none, "<</XObject << " + entry + " >> /Font <</F1 4 0 R>> >>");
  pw_place_image(ctx, index, 0, 0, 1);
  std::string text = "<</ProcSet[/PDF]>>";
  pw_append_xobject_entries(ctx, text);
  // pw_append_xobject_entries puts the bare entries before the closing >>, with no XObject
  // dictionary around them.
  EXPECT_EQ(text, "<</ProcSet[/PDF]" + entry + ">>");
}

TEST(ImageTiff, SixteenBitColourMaps) {
  const uint16_t low[2] = {0, 255}, high[2] = {0, 65535}, zero[2] = {0, 0};
  // All entries below 256: 8-bit values.
  EXPECT_EQ(pw_tiff_colormap_is_16bit(2, low, low, low), 8);
  // One entry of 65535 in any channel makes the map 16-bit.
  EXPECT_EQ(pw_tiff_colormap_is_16bit(2, zero, zero, high), 16);
}

TEST_F(ImageTest, ParametersOfImages) {
  opened("gif", fixture("noise.gif").c_str());
  EXPECT_EQ(pw_get_value(ctx, "imagewidth", static_cast<float>(index)), 120);
  EXPECT_EQ(pw_get_value(ctx, "imageheight", static_cast<float>(index)), 100);
  // An index of 1e9 or the unopened slot 3 gives 0 with a kPwValue error.
  EXPECT_THAT(kinds([&] { EXPECT_EQ(pw_get_value(ctx, "imagewidth", 1e9f), 0); }),
              ::testing::ElementsAre(kPwValue));
  EXPECT_THAT(kinds([&] { EXPECT_EQ(pw_get_value(ctx, "imagewidth", 3), 0); }),
              ::testing::ElementsAre(kPwValue));
  // Size selector 3 names no dimension and gives -1.
  EXPECT_EQ(pw_get_image_size(ctx, 3, index), -1);
  // A missing file is silent by default; with imagewarning set, it raises kPwRange.
  EXPECT_THAT(kinds([&] { pw_open_image_file(ctx, "gif", "/nonexistent.gif", "", 0); }),
              ::testing::IsEmpty());
  pw_set_value(ctx, "imagewarning", 1);
  EXPECT_THAT(kinds([&] { pw_open_image_file(ctx, "gif", "/nonexistent.gif", "", 0); }),
              ::testing::ElementsAre(kPwRange));
}

// Damaged copies of every loader's fixtures: cut short at many lengths, and with their
// dimensions or palette sizes made huge. Each load fails or succeeds, never crashes.
TEST_F(ImageTest, DamagedFilesFailWithoutHarm) {
  testing::Quiet quiet;
  TempDir dir;
  const struct {
    const char* type;
    const char* file;
  } sources[] = {{"jpeg", "rgb.jpg"},       {"gif", "noise.gif"},   {"png", "rgb8.png"},
                 {"png", "interlaced.png"}, {"tiff", "strips.tif"}, {"tiff", "g4.tif"},
                 {"tiff", "palette.tif"}};
  for (const auto& s : sources) {
    const std::string bytes = readFile(fixture(s.file));
    // Cut lengths run from empty to three bytes short; an image that loads is also placed, so its
    // data are read through the source callbacks.
    for (size_t cut :
         {size_t{0}, size_t{5}, size_t{20}, size_t{60}, bytes.size() / 2, bytes.size() - 3}) {
      SCOPED_TRACE(std::string(s.file) + " cut at " + std::to_string(cut));
      writeFile(dir / "cut", bytes.substr(0, cut));
      const int image = pw_open_image_file(ctx, s.type, (dir / "cut").c_str(), "", 0);
      if (image >= 0) pw_place_image(ctx, image, 0, 0, 1);
    }
  }
  // GIF: a 65535 x 65535 screen and image; PNG: the largest IHDR libpng accepts.
  std::string gif = readFile(fixture("noise.gif"));
  // Bytes 6 to 9 of a GIF are the logical screen's width and height.
  gif[6] = gif[7] = gif[8] = gif[9] = '\xFF';
  // The image descriptor is searched for after the 13-byte header and a 768-byte global colour
  // table.
  const size_t descriptor = gif.find(',', 13 + 768);
  // Bytes 5 to 8 after the descriptor's separator are the image's width and height.
  gif[descriptor + 5] = gif[descriptor + 6] = gif[descriptor + 7] = gif[descriptor + 8] = '\xFF';
  writeFile(dir / "huge.gif", gif);
  // Either outcome is accepted as long as nothing crashes.
  const int huge = pw_open_image_file(ctx, "gif", (dir / "huge.gif").c_str(), "", 0);
  if (huge >= 0) pw_place_image(ctx, huge, 0, 0, 1);
  const std::string png = readFile(fixture("interlaced.png"));
  // IHDR data start at 16: the 8-byte signature, then 4 length and 4 type bytes.
  std::string header = png.substr(16, 13);
  // Width and height become 0x000F4240 = 1,000,000 each.
  header.replace(0, 8, std::string("\x00\x0F\x42\x40\x00\x0F\x42\x40", 8));
  // The header is rebuilt as a whole chunk and spliced between the signature and everything after
  // the old IHDR, which ends at 33.
  writeFile(dir / "huge.png", png.substr(0, 8) + pngChunk("IHDR", header) + png.substr(33));
  EXPECT_EQ(pw_open_image_file(ctx, "png", (dir / "huge.png").c_str(), "", 0), -1);
  // TIFF: a strip byte count far beyond the file, and a raster beyond the ceiling.
  EXPECT_GE(
      pw_open_image_file(ctx, "tiff", patchTiff(dir, "g4.tif", 279, 0x7FFFFFFF).c_str(), "", 0), 0);
  // Tag 257 is ImageLength: 0x7FFFFFFF rows put the raster past the ceiling, and the load fails.
  EXPECT_EQ(
      pw_open_image_file(ctx, "tiff", patchTiff(dir, "plain.tif", 257, 0x7FFFFFFF).c_str(), "", 0),
      -1);
  // A GIF whose data end inside the image is no image.
  const std::string noise = readFile(fixture("noise.gif"));
  writeFile(dir / "short.gif", noise.substr(0, noise.size() / 2));
  EXPECT_EQ(pw_open_image_file(ctx, "gif", (dir / "short.gif").c_str(), "", 0), -1);
  // A palette-flagged GIF without its palette bytes.
  writeFile(dir / "nopal.gif", std::string("GIF89a\x02\x00\x02\x00\x87\x00\x00", 13));
  EXPECT_EQ(pw_open_image_file(ctx, "gif", (dir / "nopal.gif").c_str(), "", 0), -1);
}

}  // namespace
}  // namespace paxodor
