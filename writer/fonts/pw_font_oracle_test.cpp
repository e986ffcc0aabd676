// Documents with the writer's fonts, checked with qpdf and drawn with mutool.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "writer/fonts/pw_font.h"
#include "writer/fonts/pw_font_tables.h"
#include "writer/pw_document.h"
#include "writer/pw_encryption.h"
#include "writer/pw_output.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::quote;
using testing::run;
using testing::TempDir;

// Fails the test unless qpdf exits with 0, prints its no-errors line and prints no WARNING
// anywhere in its output, so a warning on its own is enough to fail.
void expectClean(const std::filesystem::path& pdf) {
  const auto check = run("qpdf --check " + quote(pdf));
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_THAT(check.output, HasSubstr("No syntax or stream encoding errors"));
  EXPECT_THAT(check.output, Not(HasSubstr("WARNING")));
}

// The standard fonts in the other built-in encodings, as metrics files for them would
// give them: the standard metrics, another encoding.
const char* anyAfm(PwContext*, const char* category, const char*, int) {
  // Answers every FontAFM lookup with the same path, whatever the font name, and every other
  // category with nullptr. No PFM or outline file is ever found, so every AFM request goes to
  // standardMetrics.
  return std::string(category) == "FontAFM" ? "standard.afm" : nullptr;
}

// Stands in for the AFM loader and ignores the path. It fills the record through
// pw_lookup_core_font and returns 0 when that fails. It then overwrites the encoding with the
// requested one, which lets a core font be written with macroman or ebcdic even though the core
// records are winansi only.
int standardMetrics(PwContext* ctx, PwFont* font, const char* name, int encoding, const char*) {
  if (!pw_lookup_core_font(ctx, font, name, 0)) return 0;
  font->encoding = encoding;
  return 1;
}

struct Line {
  int font;
  std::string text;  // PDF string body
};

// One page per group of lines, each line set in its font.
void writeDocument(const std::filesystem::path& pdf, int compress, int encryption,
                   const std::vector<std::pair<std::string, std::string>>& fonts,
                   std::vector<int>* indexes) {
  PwContext* ctx = pw_new();
  testing::makeRepeatable(ctx);
  ctx->compress = compress;
  ASSERT_EQ(pw_open_output_file(ctx, pdf.c_str()), 1);
  if (encryption) {
    ASSERT_EQ(pw_set_encryption(ctx, encryption, -4, 16, "owner", "user"), 1);
  }
  pw_font_state(ctx).loaders.findResource = anyAfm;
  pw_font_state(ctx).loaders.loadAfm = standardMetrics;
  // The page grows 22 points per line. With the 17 fonts of StandardFontsAndEncodings, the height
  // is 60 + 374 = 434 and the first baseline below is 30 + 374 = 404, so the last line lands at
  // 404 - 16 * 22 = 52.
  pw_begin_page(ctx, 420, 60 + 22.0f * static_cast<float>(fonts.size()), 0);
  float y = 30 + 22.0f * static_cast<float>(fonts.size());
  for (const auto& [name, encoding] : fonts) {
    const int index = pw_resolve_font(ctx, name.c_str(), encoding.c_str(), 0);
    ASSERT_GE(index, 0) << name << " " << encoding;
    indexes->push_back(index);
    // Marks the record as used so it joins the page's font resources; the resources tests show
    // that only used records are merged.
    pw_font(ctx, index)->used = 1;
    // A CID font is shown with one fixed hex string, whatever its CMap; every other font gets a
    // literal string.
    const bool cjk = pw_font(ctx, index)->kind == PW_FONT_CID;
    pw_printf(ctx, "BT /F%s%d 14 Tf 20 %d Td ", ctx->resourceTag, index, static_cast<int>(y));
    if (cjk) {
      pw_puts(ctx, "<4E2D6587> Tj ET ");
    } else {
      pw_puts(ctx, "(");
      // The name and encoding are what the mutool text checks look for. The two octal escapes add
      // bytes above 127, which each encoding maps in its own way.
      pw_puts(ctx, name + " " + encoding + " \\253\\300");
      pw_puts(ctx, ") Tj ET ");
    }
    y -= 22;
  }
  pw_end_page(ctx);
  EXPECT_EQ(pw_close_document(ctx), 1);
}

// Pairs each core name with an encoding its core record accepts. Symbol and ZapfDingbats take
// builtin, because ZapfDingbats with host is refused when not installed; the others take host. The
// loop stops at the empty entry that ends the name list.
std::vector<std::pair<std::string, std::string>> standardFonts() {
  std::vector<std::pair<std::string, std::string>> fonts;
  for (const char* const* name = pw_core_font_names(); **name; ++name) {
    const bool symbolic = std::string(*name) == "Symbol" || std::string(*name) == "ZapfDingbats";
    fonts.emplace_back(*name, symbolic ? "builtin" : "host");
  }
  return fonts;
}

TEST(FontOracle, StandardFontsAndEncodings) {
  TempDir dir;
  auto fonts = standardFonts();
  fonts.emplace_back("Times-Roman", "macroman");
  fonts.emplace_back("Helvetica", "ebcdic");
  fonts.emplace_back("STSong-Light", "UniGB-UCS2-H");
  for (int compress : {0, 6}) {
    SCOPED_TRACE(compress);
    const auto pdf = dir / ("fonts" + std::to_string(compress) + ".pdf");
    std::vector<int> indexes;
    writeDocument(pdf, compress, 0, fonts, &indexes);
    expectClean(pdf);
    // Every font dictionary names its font; the resources name every font.
    const auto json = run("qpdf --json=1 --json-key=objects " + quote(pdf));
    for (const auto& [name, encoding] : fonts) {
      EXPECT_THAT(json.output, HasSubstr("\"/BaseFont\": \"/" + name)) << name;
    }
    // Times-Roman macroman gives the MacRoman name. The ebcdic record has an empty PDF name, so
    // its glyphs can only be carried by a Differences array.
    EXPECT_THAT(json.output, HasSubstr("\"/Encoding\": \"/MacRomanEncoding\""));
    EXPECT_THAT(json.output, HasSubstr("\"/Differences\""));
    EXPECT_THAT(json.output, HasSubstr("\"/Ordering\": \"GB1\""));
    // mutool draws every line with the font it names.
    const auto text = run("mutool draw -q -F txt -o - " + quote(pdf));
    EXPECT_THAT(text.output, HasSubstr("Helvetica-BoldOblique host"));
    EXPECT_THAT(text.output, HasSubstr("Courier host"));
    EXPECT_THAT(text.output, HasSubstr("Times-Roman macroman"));
  }
  const auto png = dir / "fonts.png";
  EXPECT_EQ(run("mutool draw -q -r 50 -o " + quote(png) + " " + quote(dir / "fonts6.pdf")).status,
            0);
  EXPECT_TRUE(std::filesystem::exists(png));
  if (const char* keep = std::getenv("PAXODOR_KEEP_OUTPUT")) {
    std::filesystem::copy_file(dir / "fonts6.pdf", std::filesystem::path(keep) / "fonts6.pdf",
                               std::filesystem::copy_options::overwrite_existing);
  }
}

// The CID system info strings are encrypted like every string of the document.
TEST(FontOracle, EncryptedDocument) {
  TempDir dir;
  const std::vector<std::pair<std::string, std::string>> fonts = {
      {"Helvetica", "host"}, {"HeiseiMin-W3", "UniJIS-UCS2-H"}};
  for (int mode : {2, 3}) {
    SCOPED_TRACE(mode);
    const auto pdf = dir / ("encrypted" + std::to_string(mode) + ".pdf");
    std::vector<int> indexes;
    writeDocument(pdf, 6, mode, fonts, &indexes);
    const auto check = run("qpdf --check --password=user " + quote(pdf));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_THAT(check.output, Not(HasSubstr("WARNING")));
    // qpdf decrypts every string with the user password, so Japan1, Adobe and the supplement read
    // back intact only if these strings went through the same encryption as the rest.
    const auto json = run("qpdf --json=1 --json-key=objects --password=user " + quote(pdf));
    EXPECT_THAT(json.output, HasSubstr("\"/Ordering\": \"Japan1\""));
    EXPECT_THAT(json.output, HasSubstr("\"/Registry\": \"Adobe\""));
    EXPECT_THAT(json.output, HasSubstr("\"/Supplement\": 2"));
  }
}

}  // namespace
}  // namespace paxodor
