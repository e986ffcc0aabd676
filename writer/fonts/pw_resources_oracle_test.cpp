// A font and an encoding found through the resource file, checked with qpdf and mutool.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "writer/fonts/pw_font.h"
#include "writer/fonts/pw_font_metrics.h"
#include "writer/pw_document.h"
#include "writer/pw_text.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

using ::testing::HasSubstr;
using testing::quote;
using testing::run;

// Resolution reads an encoding named in the resource file and the metrics of a font whose
// built-in record does not come in that encoding; the page shows the codes as the file
// names them.
TEST(ResourceOracle, AFontResolvedThroughTheResourceFile) {
  testing::TempDir dir;
  const auto afmFolder = std::filesystem::path("/usr/share/matplotlib/mpl-data/fonts/pdfcorefonts");
  testing::writeFile(dir / "swap.enc", "% A and i change places\ni 65\nA 105\nspace 32\n");
  testing::writeFile(dir / "fonts.res", "Font resources\n.\n/" + dir.path().string() +
                                            "\nEncoding\nswapped=swap.enc\n.\nFontAFM\n"
                                            "Helvetica==" +
                                            (afmFolder / "Helvetica.afm").string() + "\n.\n");
  const auto pdf = dir / "swapped.pdf";
  PwContext* ctx = pw_new();
  testing::makeRepeatable(ctx);
  ASSERT_EQ(pw_open_output_file(ctx, pdf.c_str()), 1);
  pw_font_state(ctx).resources.fileName = (dir / "fonts.res").string();
  pw_begin_page(ctx, 300, 100, 0);
  const int font = pw_resolve_font(ctx, "Helvetica", "swapped", 0);
  ASSERT_GE(font, 0);
  EXPECT_EQ(pw_font(ctx, font)->encoding, 3);
  EXPECT_EQ(pw_font(ctx, font)->widths['A'], 222) << "the width of i";
  EXPECT_EQ(pw_font(ctx, font)->widths['i'], 667);
  pw_set_font(ctx, font, 24);
  pw_set_text_pos(ctx, 20, 40);
  pw_show(ctx, "AAi iA");
  pw_end_page(ctx);
  ASSERT_EQ(pw_close_document(ctx), 1);
  testing::expectClean(pdf);
  EXPECT_THAT(run("mutool draw -q -F txt -o - " + quote(pdf)).output, HasSubstr("iiA Ai"));
}

}  // namespace
}  // namespace paxodor
