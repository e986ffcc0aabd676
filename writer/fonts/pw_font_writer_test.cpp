/*
 * Tests the font writer by resolving fonts into a memory document and comparing the exact text
 * each write call appends. The fixture replaces the resource lookup and the AFM loader with stubs,
 * so only Courier and Garamond-Bold find metrics, and those metrics are fixed. Expected strings
 * are built with obj and ref from object numbers read back from the records, so the tests follow
 * whatever numbers the document hands out.
 */
#include <gtest/gtest.h>

#include <string>

#include "writer/fonts/pw_font.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

using testing::buffered;

std::string obj(int number) { return std::to_string(number) + " 0 obj  <<"; }
std::string ref(int number) { return std::to_string(number) + " 0 R "; }

// Output written by one call.
template <class F>
std::string writtenBy(PwContext* ctx, F&& call) {
  // Only the text appended after this offset is returned, so output from earlier resolving or
  // writing stays out of the comparison.
  const size_t at = buffered(ctx).size();
  call();
  return buffered(ctx).substr(at);
}

const char* afmPath = "/metrics/x.afm";

// Any other name or category gives null, so other fonts find no AFM.
const char* findAfm(PwContext*, const char* category, const char* key, int) {
  const std::string k = key;
  return std::string(category) == "FontAFM" && (k == "Courier" || k == "Garamond-Bold") ? afmPath
                                                                                        : nullptr;
}

// Metrics as an AFM loader would give them.
int loadAfm(PwContext* ctx, PwFont* font, const char* name, int encoding, const char*) {
  pw_reset_font_metrics(ctx, font);
  font->name = name;
  font->encoding = encoding;
  font->encodingScheme = "AdobeStandardEncoding";
  // Fractional values let the tests check truncation: -11.8 is written as -11 and the box as -120
  // -250 1100 950.
  font->italicAngle = -11.8f;
  font->bbox = {-120.5f, -250, 1100.9f, 950};
  // A zero xHeight and stemH keep /XHeight and /StemH out of the descriptor.
  font->xHeight = 0;
  font->stemV = 140;
  font->stemH = 0;
  // Widths of code*2 give a known array of 0 2 4 ... 510.
  for (int code = 0; code < 256; ++code) font->widths[static_cast<size_t>(code)] = code * 2;
  pw_compute_font_flags(ctx, font);
  return 1;
}

class FontWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = testing::newMemoryDocument();
    pw_font_state(ctx).loaders.findResource = findAfm;
    pw_font_state(ctx).loaders.loadAfm = loadAfm;
  }
  void TearDown() override { pw_delete_context(ctx); }
  PwContext* ctx = nullptr;
};

TEST_F(FontWriter, StandardFontsGetShortDictionaries) {
  const int helvetica = pw_resolve_font(ctx, "Helvetica", "host", 0);
  // Symbol under builtin is written with no /Encoding key at all.
  const int symbol = pw_resolve_font(ctx, "Symbol", "builtin", 0);
  // Courier has an AFM here, but as a core name that is not embedded it still gets the short
  // dictionary, with MacRoman as a named encoding.
  const int mac = pw_resolve_font(ctx, "Courier", "macroman", 0);  // the AFM, core name
  const int n1 = pw_font(ctx, helvetica)->objectNumber;
  const int n2 = pw_font(ctx, symbol)->objectNumber;
  const int n3 = pw_font(ctx, mac)->objectNumber;
  EXPECT_EQ(writtenBy(ctx, [&] { pw_write_type1_font(ctx, helvetica); }),
            obj(n1) +
                "/Type /Font /Subtype /Type1 /Encoding /WinAnsiEncoding /BaseFont /Helvetica "
                ">> endobj ");
  EXPECT_EQ(writtenBy(ctx, [&] { pw_write_type1_font(ctx, symbol); }),
            obj(n2) + "/Type /Font /Subtype /Type1 /BaseFont /Symbol >> endobj ");
  EXPECT_EQ(writtenBy(ctx, [&] { pw_write_type1_font(ctx, mac); }),
            obj(n3) +
                "/Type /Font /Subtype /Type1 /Encoding /MacRomanEncoding /BaseFont /Courier "
                ">> endobj ");
}

TEST_F(FontWriter, EbcdicGetsADifferencesObject) {
  const int courier = pw_resolve_font(ctx, "Courier", "ebcdic", 0);
  // The ebcdic slot has no PDF name, so the font refers to a differences object instead.
  ASSERT_EQ(pw_font(ctx, courier)->encoding, 2);
  const int n = pw_font(ctx, courier)->objectNumber;
  const std::string text = writtenBy(ctx, [&] { pw_write_type1_font(ctx, courier); });
  // The differences object is the last object numbered during the write call.
  const int e = ctx->lastObject;
  std::string differences = obj(e) + "/Type /Encoding /Differences[0 ";
  // Codes 0x00 to 0x3F are unmapped and so are written as .notdef.
  for (int code = 0; code < 0x40; ++code) differences += "/.notdef ";
  EXPECT_EQ(text.substr(0, text.find(obj(e))), obj(n) + "/Type /Font /Subtype /Type1 /Encoding " +
                                                   ref(e) + "/BaseFont /Courier >> endobj ");
  const std::string tail = text.substr(text.find(obj(e)));
  EXPECT_EQ(tail.substr(0, differences.size()), differences);
  EXPECT_NE(tail.find("/.notdef /space /space /"), std::string::npos);  // 0x3F..0x41
  EXPECT_NE(tail.find("/A /B /C "), std::string::npos);
  // The last code is unmapped too, so the array closes on .notdef.
  EXPECT_TRUE(tail.ends_with("/.notdef ] >> endobj ")) << tail;
}

TEST_F(FontWriter, OtherType1FontsGetWidthsAndADescriptor) {
  const int index = pw_resolve_font(ctx, "Garamond-Bold", "host", 0);
  ASSERT_EQ(index, 0);
  const int n = pw_font(ctx, index)->objectNumber;
  const std::string text = writtenBy(ctx, [&] { pw_write_type1_font(ctx, index); });
  // The descriptor number comes right after the font's own, since the named WinAnsi encoding takes
  // no object.
  const int d = n + 1;
  std::string widths = "/Widths[ ";
  // The expected widths are built the way the writer builds them: a space before each width and
  // one more after every sixteenth.
  for (int code = 0; code < 256; ++code) {
    widths += " " + std::to_string(code * 2);
    if (code % 16 == 15) widths += " ";
  }
  widths += "]  ";
  // The whole output is compared: the font dictionary, then the descriptor, with no font file
  // because the font is not embedded.
  EXPECT_EQ(text, obj(n) + "/Type /Font /Subtype /Type1 /FirstChar 0 /LastChar 255 " + widths +
                      "/Encoding /WinAnsiEncoding /BaseFont /Garamond-Bold /FontDescriptor " +
                      ref(d) + ">> endobj " + obj(d) +
                      "/Type /FontDescriptor /Ascent 800 /CapHeight 700 /Descent -200 "
                      "/Flags 262240 /FontBBox[-120 -250 1100 950] /FontName /Garamond-Bold "
                      "/ItalicAngle -11 /StemV 140 >> endobj ");
}

TEST_F(FontWriter, PredefinedCjkFont) {
  const int index = pw_resolve_font(ctx, "STSong-Light", "UniGB-UCS2-H", 0);
  ASSERT_EQ(index, 0);
  const int n = pw_font(ctx, index)->objectNumber;
  // The call writes three objects in a row: the Type0 font n, its descendant n+1 and the
  // descriptor n+2. The document is not encrypted, so Registry and Ordering are literal strings.
  EXPECT_EQ(writtenBy(ctx, [&] { pw_write_cid_font(ctx, index); }),
            obj(n) +
                "/Type /Font /Subtype /Type0 /BaseFont /STSong-Light-UniGB-UCS2-H "
                "/Encoding /UniGB-UCS2-H /DescendantFonts[" +
                std::to_string(n + 1) + " 0 R] >> endobj " + obj(n + 1) +
                "/Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light /FontDescriptor " +
                ref(n + 2) +
                "/CIDSystemInfo<</Registry(Adobe)/Ordering(GB1)/Supplement 0>> >> endobj " +
                obj(n + 2) +
                "/Type /FontDescriptor /Ascent 857 /CapHeight 857 /Descent -143 /Flags 4 "
                "/FontBBox[-250 -143 600 857] /FontName /STSong-Light /ItalicAngle 0 /StemV 91 "
                "/StemH 91 /XHeight 599 >> endobj ");
}

TEST_F(FontWriter, PageResourcesListTheUsedFontsInTableOrder) {
  pw_resolve_font(ctx, "Helvetica", "host", 0);
  pw_resolve_font(ctx, "Courier", "host", 0);
  pw_resolve_font(ctx, "Symbol", "builtin", 0);
  // Nothing is marked used yet, so not even the /Font key is written.
  EXPECT_EQ(writtenBy(ctx, [&] { pw_write_font_resources(ctx); }), "");
  // Index 2 is marked before index 0, yet index 0 is listed first, because entries follow the
  // table order.
  pw_font(ctx, 2)->used = 1;
  pw_font(ctx, 0)->used = 1;
  const std::string tag = ctx->resourceTag;
  EXPECT_EQ(writtenBy(ctx, [&] { pw_write_font_resources(ctx); }),
            "/Font <</F" + tag + "0 " + ref(pw_font(ctx, 0)->objectNumber) + "/F" + tag + "2 " +
                ref(pw_font(ctx, 2)->objectNumber) + ">> ");
  EXPECT_EQ(pw_font(ctx, 0)->used, 0);
  // The previous call cleared the marks, so nothing is listed again.
  EXPECT_EQ(writtenBy(ctx, [&] { pw_write_font_resources(ctx); }), "");
}

TEST_F(FontWriter, ObjectNumbersCarryTheBase) {
  const int index = pw_resolve_font(ctx, "Helvetica", "host", 0);
  // The base is set after resolving, so the record keeps its plain number and only the written
  // references are shifted by 100.
  ctx->objectBase = 100;
  pw_font(ctx, index)->used = 1;
  const int n = pw_font(ctx, index)->objectNumber;
  EXPECT_NE(writtenBy(ctx, [&] { pw_write_font_resources(ctx); }).find(ref(n + 100)),
            std::string::npos);
  // The object header is written with the shifted number too.
  EXPECT_EQ(writtenBy(ctx, [&] { pw_write_type1_font(ctx, index); }).substr(0, 12),
            obj(n + 100).substr(0, 12));
}

}  // namespace
}  // namespace paxodor
