/*
 * Tests PdfFont and FontDict on top of FontFixture, whose store holds the objects that the font
 * dictionaries reference by number. SetUp defines objects 10 to 15 as candidate embedded files: a
 * Type 1 program, a built CFF stream, an OpenType stream, a bare number, another stream and a text
 * stream that is no font. Each test parses dictionary text through kindOf or font, then checks the
 * detected kind, descriptor values or ids. A Reports object made before a call lets the test check
 * afterwards which messages that call raised.
 */
#include "reader/content/pdf_font.h"

#include <gtest/gtest.h>

#include "reader/content/testing/font_test_support.h"
#include "reader/content/testing/pdf_font_test_support.h"

namespace paxodor {
namespace {

using testing::FontFixture;
using testing::Reports;
using testing::streamText;

// A Type 1 program header with just enough of a dictionary to be detected as Type 1. Object 10
// holds it, and one case expects that detection to win even under a TrueType /FontFile2.
const std::string kType1Program =
    "%!PS-AdobeFont-1.0: Sample 001\n12 dict begin\n"
    "/FontName /Sample def\n/Encoding StandardEncoding def\n"
    "currentdict end\n";

class PdfFontTest : public FontFixture {
 protected:
  void SetUp() override {
    store.define(10, streamText("", kType1Program));
    // Object 11 is the CFF stream that the /FontFile3 cases expect as Type1C or CIDType0C.
    store.define(11, streamText("/Subtype /Type1C", testing::CffBuilder().build()));
    store.define(12, streamText("/Subtype /OpenType", "OTTO" + std::string(200, '\0')));
    // Object 13 is an integer, not a stream, for the cases where a file reference points at no
    // stream.
    store.define(13, "42");
    store.define(14, streamText("", "\x00\x01\x00\x00" + std::string(200, '\0')));
    // Object 15 is text with no font header; it keeps the declared kind but raises "Embedded font
    // file may be invalid".
    store.define(15, streamText("", "garbage that is no font at all"));
  }
};

TEST_F(PdfFontTest, KindFromDictionariesAndEmbeddedFile) {
  struct Case {
    const char* dict;
    PdfFontKind kind;
    bool mismatch;
  } cases[] = {
      {"<< /Subtype /Type1 >>", kFontType1, false},
      {"<< /Subtype /MMType1 >>", kFontType1, false},
      {"<< /Subtype /Type3 >>", kFontType3, false},
      {"<< /Subtype /Type1 /FontDescriptor << /FontFile 10 0 R >> >>", kFontType1, false},
      // The detector's verdict wins over the declared type.
      {"<< /Subtype /TrueType /FontDescriptor << /FontFile2 10 0 R >> >>", kFontType1, true},
      {"<< /Subtype /Type1 /FontDescriptor << /FontFile3 11 0 R >> >>", kFontType1C, false},
      {"<< /Subtype /TrueType /FontDescriptor << /FontFile2 14 0 R >> >>", kFontTrueType, false},
      {"<< /Subtype /Type1 /FontDescriptor << /FontFile 13 0 R >> >>", kFontType1, false},
      {"<< /Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType2 /FontDescriptor "
       "<< /FontFile2 14 0 R >> >>] >>",
       kFontCidType2, false},
      {"<< /Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType0 /FontDescriptor "
       "<< /FontFile3 11 0 R >> >>] >>",
       kFontCidType0C, true},
      {"<< /Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType0 >>] >>", kFontCidType0,
       false},
      {"<< /Subtype /Type1 /FontDescriptor << /FontFile 15 0 R >> >>", kFontType1, false},
  };
  // A fresh Reports per case keeps a mismatch reported by one case from satisfying the check of
  // the next.
  for (const auto& c : cases) {
    Reports reports;
    EXPECT_EQ(kindOf(c.dict), c.kind) << c.dict;
    EXPECT_EQ(reports.has("Mismatch between font type and embedded font file"), c.mismatch)
        << c.dict;
  }
  Reports reports;
  EXPECT_EQ(kindOf("<< /Subtype /Type1 /FontDescriptor << /FontFile 15 0 R >> >>"), kFontType1);
  EXPECT_TRUE(reports.has("Embedded font file may be invalid"));
}

// Each case names the exact message template, placeholders such as {0:s} left unfilled, that
// reports.has must find after kindOf runs.
TEST_F(PdfFontTest, OddDictionariesAreReported) {
  struct Case {
    const char* dict;
    PdfFontKind kind;
    const char* report;
  } cases[] = {
      {"<< /Subtype /Foo >>", kFontUnknown, "Unknown font type: '{0:s}'"},
      {"<< >>", kFontUnknown, "Unknown font type: '{0:s}'"},
      {"<< /Subtype /Type0 /DescendantFonts [] >>", kFontUnknown,
       "Empty DescendantFonts array in font"},
      {"<< /Subtype /Type1 /DescendantFonts [<< /Subtype /CIDFontType2 >>] >>", kFontType1,
       "Non-CID font with DescendantFonts array"},
      {"<< /Subtype /Type1 /FontDescriptor << /FontFile3 16 0 R >> >>", kFontType1,
       "Unknown font type '{0:s}'"},
  };
  // Object 16 is a stream whose /Subtype is not a known font format; the last case reaches it
  // through /FontFile3.
  store.define(16, streamText("/Subtype /Weird", "x"));
  for (const auto& c : cases) {
    Reports reports;
    EXPECT_EQ(kindOf(c.dict), c.kind) << c.dict;
    EXPECT_TRUE(reports.has(c.report)) << c.dict;
  }
}

// The expected values show descriptor metrics in thousandths of a unit. Zero and out-of-range
// values (Ascent 3500, Descent -3000) fall back to 0.95 and -0.35. Ascent -800 with Descent 200
// comes out as 0.8 and -0.2. In the bounding box, the string (x) counts as 0 and 1000 as 1.
TEST_F(PdfFontTest, DescriptorValues) {
  struct Case {
    const char* descriptor;
    double ascent, descent;
  } cases[] = {
      {"/Ascent 0 /Descent 0", 0.95, -0.35},
      {"/Ascent 3500 /Descent -3000", 0.95, -0.35},
      {"/Ascent -800 /Descent 200", 0.8, -0.2},
      {"/Ascent 700.5 /Descent -210", 0.7005, -0.21},
  };
  for (const auto& c : cases) {
    auto f = font(std::string("<< /Subtype /Type1 /BaseFont /NoSuchFont /FontDescriptor << ") +
                  c.descriptor +
                  " /Flags 34 /FontName /Embedded /MissingWidth 250 "
                  "/FontBBox [-10 -20 (x) 1000] >> >>");
    ASSERT_TRUE(f->ok());
    EXPECT_DOUBLE_EQ(f->ascent(), c.ascent) << c.descriptor;
    EXPECT_DOUBLE_EQ(f->descent(), c.descent) << c.descriptor;
    EXPECT_EQ(f->flags(), 34u);
    EXPECT_EQ(f->embeddedName()->compareCString("Embedded"), 0);
    EXPECT_DOUBLE_EQ(f->missingWidth(), 250);
    const double bbox[4] = {-0.01, -0.02, 0, 1};
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(f->boundingBox()[i], bbox[i]);
  }
}

// F3 (a number) and F4 (object 6, which fails to construct) are counted in size() but looked up as
// null. Direct fonts take their key's position as number: F1 is 0 and F5 is 4. With resource
// object 7 their generation is 100000 + 7 = 100007, and 999999 without a resource reference. A
// referenced font (F2) keeps its own object number 5 and generation 0.
TEST_F(PdfFontTest, FontDictIdsAndDroppedEntries) {
  store.define(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  // A composite font without its collection fails to construct.
  store.define(6, "<< /Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType2 >>] >>");
  PdfObject fonts = store.parse(
      "<< /F1 << /Subtype /Type1 /BaseFont /Courier >> /F2 5 0 R /F3 42 /F4 6 0 R "
      "/F5 << /Subtype /Type3 >> >>");
  Reports reports;
  const PdfFontRef resource{7, 0};
  FontDict withRef(&store, &resource, fonts.dict());
  ASSERT_EQ(withRef.size(), 5);
  EXPECT_EQ(withRef.lookup("F1")->id().number, 0);
  EXPECT_EQ(withRef.lookup("F1")->id().generation, 100007);
  EXPECT_EQ(withRef.lookup("F2")->id().number, 5);
  EXPECT_EQ(withRef.lookup("F2")->id().generation, 0);
  EXPECT_EQ(withRef.lookup("F3"), nullptr);
  EXPECT_EQ(withRef.lookup("F4"), nullptr);
  EXPECT_EQ(withRef.lookup("F5")->id().number, 4);
  EXPECT_EQ(withRef.lookup("F9"), nullptr);
  EXPECT_TRUE(reports.has("font resource is not a dictionary"));

  FontDict direct(&store, nullptr, fonts.dict());
  EXPECT_EQ(direct.lookup("F1")->id().generation, 999999);
  EXPECT_EQ(direct.lookup("F5")->id().number, 4);
  EXPECT_EQ(direct.lookup("F5")->id().generation, 999999);
}

// Object 13 holds 42: the file id stays at number -1. With no Ascent in the descriptor, the
// Helvetica value 0.718 remains.
TEST_F(PdfFontTest, EmbeddedFileThatIsNoStream) {
  Reports reports;
  auto f =
      font("<< /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor << /FontFile 13 0 R >> >>");
  ASSERT_TRUE(f->ok());
  EXPECT_TRUE(reports.has("Embedded font file is not a stream"));
  EXPECT_EQ(f->embeddedFileId().number, -1);
  // The descriptor gives no ascent, so the standard font's stays.
  EXPECT_DOUBLE_EQ(f->ascent(), 0.718);
}

// Object 20 names itself as its own descriptor, and object 21 points its files at itself and holds
// a name and a string where numbers belong. Every case still yields a valid font, with flags equal
// to kFontFlagSerif, the Courier ascent 0.629 or the default 0.95 for the CID font.
TEST_F(PdfFontTest, BrokenDescriptorsStillGiveFonts) {
  store.define(20, "<< /Subtype /Type1 /BaseFont /Courier /FontDescriptor 20 0 R >>");
  store.define(21, "<< /FontFile 21 0 R /FontFile2 21 0 R /Flags /Bold /Ascent (x) >>");
  struct Case {
    const char* dict;
    int file;
    double ascent;
  } cases[] = {
      {"<< /Subtype /Type1 /BaseFont /Courier /FontDescriptor 42 >>", -1, 0.629},
      {"20 0 R", -1, 0.629},
      // A file reference that is no stream is kept: only the Type 1 and CFF kinds read it.
      {"<< /Subtype /TrueType /BaseFont /Courier /FontDescriptor 21 0 R >>", 21, 0.629},
      {"<< /Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType2 /FontDescriptor 21 0 R "
       "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> >>] /Encoding /Identity-H >>",
       21, 0.95},
  };
  for (const auto& c : cases) {
    auto f = font(c.dict);
    ASSERT_TRUE(f->ok()) << c.dict;
    EXPECT_EQ(f->flags(), kFontFlagSerif) << c.dict;
    EXPECT_EQ(f->embeddedFileId().number, c.file) << c.dict;
    EXPECT_DOUBLE_EQ(f->ascent(), c.ascent) << c.dict;
  }
}

}  // namespace
}  // namespace paxodor
