// Every loader's images placed on pages: qpdf finds the files clean, and mutool draws
// them as Pillow sees the source files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "writer/pw_color.h"
#include "writer/pw_document.h"
#include "writer/pw_encryption.h"
#include "writer/pw_image.h"
#include "writer/pw_parameters.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

using testing::expectClean;
using testing::quote;
using testing::run;
using testing::TempDir;

// Checks each loader's output against reference pictures and external tools. The first test writes
// one document per case and compression level, sizes the page to the image and places it. It then
// checks the file with expectClean and compares the drawn page to a reference through compare.py,
// copying a failing file out for inspection. The second test writes one mixed page unencrypted and
// in two encryption modes and requires identical renderings.
const std::filesystem::path kImages =
    std::filesystem::path(PAXODOR_TEST_SRC_DIR) / "testdata" / "images";

struct Case {
  const char* type;
  const char* file;
  const char* options;
  int parameter;
  const char* reference;  // what the page must look like; the file itself when null
  // The frame of the reference to compare with, e.g. 1 for the second page of two_pages.tif.
  int frame;
  // Also chooses the 99th-percentile limit: 2 when below 1, 40 otherwise.
  double meanLimit;
};

// Mean and 99th percentile of the difference between the drawn page and the reference.
std::pair<double, int> difference(const std::filesystem::path& pdf,
                                  const std::filesystem::path& ref, int frame) {
  // The script must print "mean X p99 Y". Without that line the test fails, and the 999 values
  // exceed every limit.
  const auto result = run("/usr/bin/python3 " + quote(kImages / "compare.py") + " " + quote(pdf) +
                          " " + quote(ref) + " " + std::to_string(frame));
  std::smatch m;
  static const std::regex kLine("mean ([0-9.]+) p99 ([0-9]+)");
  if (!std::regex_search(result.output, m, kLine)) {
    ADD_FAILURE() << result.output;
    return {999, 999};
  }
  return {std::stod(m[1]), std::stoi(m[2])};
}

TEST(ImageOracle, PlacedImagesDrawLikeTheirSources) {
  // Lossy JPEG data are compared to a decoder's own result, so the limits stay small.
  const Case cases[] = {
      {"jpeg", "gray.jpg", "", 0, nullptr, 0, 2},
      {"jpeg", "rgb.jpg", "", 0, nullptr, 0, 3},
      {"jpeg", "cmyk.jpg", "", 0, nullptr, 0, 4},
      {"jpeg", "progressive.jpg", "", 0, nullptr, 0, 3},
      {"jpeg", "leading500.jpg", "", 0, "cjpeg.jpg", 0, 3},
      {"gif", "palette.gif", "", 0, nullptr, 0, 0.5},
      {"gif", "transparent.gif", "", 0, nullptr, 0, 0.5},
      {"gif", "noise.gif", "", 0, nullptr, 0, 0.5},
      {"png", "gray1.png", "", 0, nullptr, 0, 0.5},
      {"png", "gray2.png", "", 0, nullptr, 0, 0.5},
      {"png", "gray4.png", "", 0, nullptr, 0, 0.5},
      {"png", "gray8.png", "", 0, nullptr, 0, 0.5},
      {"png", "gray16.png", "", 0, "gray8.png", 0, 0.5},
      {"png", "rgb8.png", "", 0, nullptr, 0, 0.5},
      {"png", "rgb16.png", "", 0, "rgb8.png", 0, 0.5},
      {"png", "interlaced.png", "", 0, "rgb8.png", 0, 0.5},
      {"png", "split.png", "", 0, "rgb8.png", 0, 0.5},
      {"png", "palette_trns.png", "", 0, nullptr, 0, 0.5},
      {"png", "rgba.png", "", 0, "rgb8.png", 0, 0.5},
      {"tiff", "plain.tif", "", 0, nullptr, 0, 0.5},
      {"tiff", "strips.tif", "", 0, "plain.tif", 0, 0.5},
      {"tiff", "two_pages.tif", "page", 2, "two_pages.tif", 1, 0.5},
      {"tiff", "g3.tif", "", 0, "bw.tif", 0, 0.5},
      {"tiff", "g4.tif", "", 0, "bw.tif", 0, 0.5},
      {"tiff", "g4_strips.tif", "", 0, "bw.tif", 0, 0.5},
      {"tiff", "g4_lsb.tif", "", 0, "bw.tif", 0, 0.5},
      {"tiff", "lzw_pred.tif", "", 0, "plain.tif", 0, 0.5},
      {"tiff", "deflate_pred.tif", "", 0, "plain.tif", 0, 0.5},
      {"tiff", "packbits.tif", "", 0, "gray.tif", 0, 0.5},
      {"tiff", "cmyk.tif", "", 0, "cmyk.jpg", 0, 4},
      {"tiff", "cmyk_plain.tif", "", 0, "cmyk.jpg", 0, 4},
      // The 16-bit colour map is scaled down with truncation: one level darker at most.
      {"tiff", "palette.tif", "", 0, nullptr, 0, 1.5},
      {"tiff", "whiteiszero.tif", "", 0, nullptr, 0, 0.5},
      {"tiff", "mask.tif", "mask", 0, "bw.tif", 0, 0.5},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Each case is written uncompressed and at compress level 6.
    for (int compress : {0, 6}) {
      const auto pdf = dir / (std::string(c.file) + std::to_string(compress) + ".pdf");
      PwContext* ctx = pw_new_document(pdf.c_str(), 14);
      ASSERT_NE(ctx, nullptr);
      testing::makeRepeatable(ctx);
      pw_set_value(ctx, "compress", static_cast<float>(compress));
      const int image =
          pw_open_image_file(ctx, c.type, (kImages / c.file).c_str(), c.options, c.parameter);
      ASSERT_GE(image, 0);
      // The page takes the image's size, so the drawn page holds just the picture.
      const float w = pw_get_image_size(ctx, 1, image);
      const float h = pw_get_image_size(ctx, 2, image);
      pw_begin_page(ctx, w, h, 0);
      pw_place_image(ctx, image, 0, 0, 1);
      // The image is closed after placing and before the page ends.
      pw_close_image(ctx, image);
      pw_end_page(ctx);
      ASSERT_EQ(pw_close_document(ctx), 1);
      expectClean(pdf);
      const auto [mean, p99] =
          difference(pdf, kImages / (c.reference ? c.reference : c.file), c.frame);
      EXPECT_LE(mean, c.meanLimit) << pdf;
      // Lossless cases allow a p99 of 2, lossy ones 40.
      EXPECT_LE(p99, c.meanLimit < 1 ? 2 : 40) << pdf;
      // The copy goes to the working directory under the file's own name.
      if (mean > c.meanLimit) {
        // Kept in the build folder for a look.
        std::filesystem::copy_file(pdf, pdf.filename(),
                                   std::filesystem::copy_options::overwrite_existing);
      }
    }
  }
}

// One page of masks, colorized, transparent and striped images, written plain and
// encrypted (RC4 and AES): every file is clean and draws the same picture.
TEST(ImageOracle, MaskedAndEncryptedPagesDrawTheSame) {
  TempDir dir;
  std::string pictures[3];
  // Mode 0 leaves the file plain; 2 and 3 are the two encryption modes.
  const int modes[3] = {0, 2, 3};
  for (int m = 0; m < 3; ++m) {
    const auto pdf = dir / ("page" + std::to_string(m) + ".pdf");
    PwContext* ctx = pw_new_document(pdf.c_str(), 14);
    ASSERT_NE(ctx, nullptr);
    testing::makeRepeatable(ctx);
    // The user password "user" is later given to expectClean and mutool.
    if (modes[m]) pw_set_encryption(ctx, modes[m], 0xFFFC, 16, "owner", "user");
    pw_begin_page(ctx, 300, 200, 0);
    PwColor base;
    base.kind = PW_COLOR_RGB;
    base.c = {0.9f, 0.2f, 0.1f, 0};
    // A separation with an RGB alternate, used as the colorize target for the gray JPEG.
    const int space = pw_add_colorspace(ctx, PW_COLOR_SEPARATION, "Red Ink", &base);
    // The mask is opened first, used as the mask of plain.tif and also placed itself, last.
    const int mask = pw_open_image_file(ctx, "tiff", (kImages / "mask.tif").c_str(), "mask", 0);
    const int images[] = {
        pw_open_image_file(ctx, "tiff", (kImages / "plain.tif").c_str(), "masked", mask),
        pw_open_image_file(ctx, "jpeg", (kImages / "gray.jpg").c_str(), "colorize", space),
        pw_open_image_file(ctx, "gif", (kImages / "transparent.gif").c_str(), "", 0),
        pw_open_image_file(ctx, "tiff", (kImages / "g4_strips.tif").c_str(), "", 0),
        pw_open_image_file(ctx, "png", (kImages / "palette_trns.png").c_str(), "", 0),
        mask,
    };
    for (size_t i = 0; i < std::size(images); ++i) {
      ASSERT_GE(images[i], 0) << i;
      // Six images in two rows of three: x is 10, 105 or 200 and y is 110 then 15, at scale 1.8.
      pw_place_image(ctx, images[i], 10 + 95 * static_cast<float>(i % 3),
                     110 - 95 * static_cast<float>(i / 3), 1.8f);
    }
    pw_end_page(ctx);
    ASSERT_EQ(pw_close_document(ctx), 1);
    expectClean(pdf, modes[m] ? "user" : "");
    const auto png = dir / ("page" + std::to_string(m) + ".png");
    // Page 1 is drawn at 72 dpi in RGB, with the user password when encrypted.
    const auto drawn =
        run("mutool draw -q -r 72 -c rgb " + std::string(modes[m] ? "-p user " : "") + "-o " +
            quote(png) + " " + quote(pdf) + " 1");
    ASSERT_EQ(drawn.status, 0) << drawn.output;
    pictures[m] = testing::readFile(png);
    ASSERT_FALSE(pictures[m].empty());
  }
  // Both encrypted renderings must equal the plain one byte for byte.
  EXPECT_EQ(pictures[1], pictures[0]);
  EXPECT_EQ(pictures[2], pictures[0]);
}

}  // namespace
}  // namespace paxodor
