/*
 * Tests for the text operators that check the exact content-stream text each call adds, using the
 * fixture's written(...) to capture it and kinds(...) to collect the kinds of errors reported. The
 * text state is written lazily: a setter only marks it, and the next shown string writes the
 * leading, word and character spacing ahead of itself, while a text object opened by a setter or a
 * save gets a full Tm so the tracked position survives. Widths are checked as sums of AFM metrics.
 * Other cases cover saving and restoring the state with the graphics level, decorations stroked
 * outside the text object, and error reports.
 */
#include "writer/pw_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "writer/fonts/pw_font.h"
#include "writer/fonts/pw_font_tables.h"
#include "writer/pw_graphics.h"
#include "writer/pw_parameters.h"
#include "writer/testing/pw_page_test_fixture.h"

namespace paxodor {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Folder of the standard fonts' AFM files that the width test compares against.
const std::filesystem::path kCoreAfms = "/usr/share/matplotlib/mpl-data/fonts/pdfcorefonts";

// The advance widths of an AFM file by their character codes.
std::map<int, int> afmWidths(const std::filesystem::path& path) {
  // Keyed by code; unencoded glyphs carry code -1 in AFM and are skipped by the code >= 0 test.
  std::map<int, int> widths;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    int code = 0, width = 0;
    // sscanf returns 2 only when both the code and the WX field parse, so header lines and kerning
    // lines drop out; "C 32 ; WX 278 ; N space ;" gives widths[32] = 278.
    if (std::sscanf(line.c_str(), "C %d ; WX %d ;", &code, &width) == 2 && code >= 0) {
      widths[code] = width;
    }
  }
  return widths;
}

class PwTextTest : public testing::PageTest {
 protected:
  int helvetica() { return pw_resolve_font(ctx, "Helvetica", "host", 0); }
  // The Tf operator the writer emits for a font, built from the fixture's resource name so a test
  // need not hard-code it.
  std::string tf(int font, const char* size) const {
    return resource("/F", font) + " " + size + " Tf ";
  }
  // A reference to the current graphics level's text state, so a read made after a save or restore
  // sees that level.
  const PwTextState& text() { return pw_current_text_state(ctx); }
  // Helvetica 10 from 100, 50: "a" shown, then the text object ended by a save.
  void showAThenSave() {
    // Leaves "a" shown, advancing the text matrix to 105.56, and the text object closed by the
    // save, which the two position tests below start from.
    pw_set_font(ctx, helvetica(), 10);
    pw_set_text_pos(ctx, 100, 50);
    pw_show(ctx, "a");
    pw_save_gstate(ctx);
  }
};

TEST_F(PwTextTest, FontSelectionAndShowOnAFreshPage) {
  const int font = helvetica();
  ASSERT_EQ(font, 0);
  // The first resolved font takes index 0, and pw_set_font opens the text object itself.
  EXPECT_EQ(written([&] { pw_set_font(ctx, font, 16); }), "BT " + tf(font, "16"));
  // The leading defaults to the font size and goes out with the first string, not with Tf.
  EXPECT_EQ(written([&] { pw_show(ctx, "Hi"); }), "16 TL (Hi)Tj ");
  // The state is written once per text object; a second string only shows.
  EXPECT_EQ(written([&] { pw_show(ctx, "there"); }), "(there)Tj ");
  EXPECT_EQ(pw_font(ctx, font)->used, 1);
  EXPECT_EQ(text().leading, 16);
  EXPECT_NE(ctx->procSetFlags & PW_PROCSET_TEXT, 0);
}

TEST_F(PwTextTest, PositionShowAndNextLines) {
  const int font = helvetica();
  EXPECT_EQ(written([&] { pw_set_text_pos(ctx, 100, 700); }), "BT 1 0 0 1 100 700 Tm ");
  pw_set_font(ctx, font, 10);
  EXPECT_EQ(written([&] { pw_show(ctx, "a b"); }), "10 TL (a b)Tj ");
  // "a b" at size 10 advances 13.9, i.e. 1390 thousandths of the size, as WidthExamples also
  // checks.
  EXPECT_FLOAT_EQ(text().textMatrix[4], 100 + 13.9f);
  // Inside the text object the next line is the quote operator.
  EXPECT_EQ(written([&] { pw_continue_text(ctx, "next"); }), "(next)'\n");
  // The quote operator moves down by the leading: 700 - 10 = 690.
  EXPECT_EQ(text().textMatrix[5], 690);
  EXPECT_EQ(text().lineMatrix[5], 700) << "the line matrix keeps the first line";
  // Outside one, a new object repeats the full matrix at the next line.
  pw_end_text(ctx);
  // With the object closed and a null string, the next line is two leadings below the line start,
  // 700 - 2 * 10 = 680, and an empty string is still shown to place it.
  EXPECT_EQ(written([&] { pw_continue_text(ctx, nullptr); }), "BT 1 0 0 1 100 680 Tm 10 TL ()Tj ");
  EXPECT_EQ(written([&] { pw_show_xy(ctx, "xy", 50, 60.5f); }), "1 0 0 1 50 60.5 Tm (xy)Tj ");
  EXPECT_EQ(written([&] { pw_show_xy(ctx, nullptr, 7, 8); }), "") << "a null text only moves";
  EXPECT_EQ(text().textMatrix[4], 7);
  EXPECT_EQ(text().lineMatrix[5], 8);
  EXPECT_EQ(written([&] {
              pw_show(ctx, "");
              pw_show(ctx, nullptr);
              pw_show_xy(ctx, "", 1, 1);
            }),
            "");
  EXPECT_EQ(written([&] { pw_show_text_len(ctx, "abcdef", 3); }), "(abc)Tj ");
  // The _len variants write exactly that many bytes, embedded NULs included, so the expected
  // string is built with an explicit length.
  EXPECT_EQ(written([&] { pw_continue_text_len(ctx, "a\0b", 3); }), std::string("(a\0b)'\n", 7));
}

TEST_F(PwTextTest, SpacingIsWrittenBeforeTheNextString) {
  const int font = helvetica();
  pw_set_font(ctx, font, 12);
  pw_show(ctx, "a");
  // Setters inside an open text object write nothing yet; their values wait for the next string.
  EXPECT_EQ(written([&] {
              pw_set_value(ctx, "charspacing", 2);
              pw_set_value(ctx, "wordspacing", 1.5f);
              pw_set_value(ctx, "leading", 14);
            }),
            "");
  // Pending values come out in the order TL, Tw, Tc.
  EXPECT_EQ(written([&] { pw_show(ctx, "b"); }), "14 TL 1.5 Tw 2 Tc (b)Tj ");
  // A return to 0 is written at once: the lazy writing leaves zeros out.
  EXPECT_EQ(written([&] { pw_set_value(ctx, "charspacing", 0); }), "0 Tc ");
  // Once anything is pending, every nonzero value is written again before the string, not only the
  // changed one; a zero Tc is left out because it was written at once.
  EXPECT_EQ(written([&] { pw_show(ctx, "c"); }), "14 TL 1.5 Tw (c)Tj ");
  // A font of the same size leaves the leading alone; another size is the new leading.
  EXPECT_EQ(
      written([&] {
        pw_set_value(ctx, "leading", 12);
        pw_show(ctx, "d");
        // Same size: only Tf goes out, and "e" shows with nothing before it. The size 9 font then
        // sets the leading to 9 and makes the state pending again.
        pw_set_font(ctx, font, 12);
        pw_show(ctx, "e");
        pw_set_font(ctx, font, 9);
        pw_show(ctx, "f");
      }),
      "12 TL 1.5 Tw (d)Tj " + tf(font, "12") + "(e)Tj " + tf(font, "9") + "9 TL 1.5 Tw (f)Tj ");
  // Between pages the values are only kept.
  pw_end_page(ctx);
  EXPECT_EQ(written([&] {
              pw_set_value(ctx, "charspacing", 0);
              pw_set_value(ctx, "horizscaling", 50);
            }),
            "");
}

TEST_F(PwTextTest, ScalingRiseAndRenderingAreWrittenWhenTheyChange) {
  // Setting the defaults on a fresh page writes nothing, since nothing has changed.
  EXPECT_EQ(written([&] {
              pw_set_value(ctx, "horizscaling", 100);
              pw_set_value(ctx, "textrise", 0);
              pw_set_value(ctx, "textrendering", 0);
            }),
            "");
  // Unlike spacing, these three go out immediately, opening BT first, and a repeat of the same
  // value adds nothing, so the six calls give one operator each.
  EXPECT_EQ(written([&] {
              pw_set_value(ctx, "horizscaling", 80);
              pw_set_value(ctx, "horizscaling", 80);
              pw_set_value(ctx, "textrise", 3.5f);
              pw_set_value(ctx, "textrise", 3.5f);
              pw_set_value(ctx, "textrendering", 1.9f);
              pw_set_value(ctx, "textrendering", 1);
            }),
            "BT 80 Tz 3.5 Ts 1 Tr ");
  // The getter keeps scaling as a fraction: 80 is stored as 0.8.
  EXPECT_FLOAT_EQ(text().horizScaling, 0.8f);
  std::string out;
  // Rendering modes stop at 7; 8 is reported as out of range and writes nothing.
  EXPECT_THAT(kinds([&] { out = written([&] { pw_set_value(ctx, "textrendering", 8); }); }),
              ElementsAre(kPwRange));
  EXPECT_EQ(out, "");
  EXPECT_THAT(kinds([&] { out = written([&] { pw_set_value(ctx, "horizscaling", 0); }); }),
              ElementsAre(kPwValue));
  EXPECT_EQ(out, "0 Tz ") << "a zero scaling is reported and still applied";
}

TEST_F(PwTextTest, ClippingModesEndTheTextObjectAfterEachString) {
  const int font = helvetica();
  pw_set_font(ctx, font, 10);
  pw_set_value(ctx, "textrendering", 7);
  // With a clipping mode the object is ended after each string, and the next string reopens it at
  // the advanced position, 15 after the advance of "clip" at size 10.
  EXPECT_EQ(written([&] { pw_show(ctx, "clip"); }), "10 TL (clip)Tj ET ");
  EXPECT_EQ(written([&] { pw_show(ctx, "more"); }), "BT 1 0 0 1 15 0 Tm 10 TL (more)Tj ET ");
}

TEST_F(PwTextTest, StringsAreEscaped) {
  pw_set_font(ctx, helvetica(), 10);
  pw_show(ctx, "x");
  // Parentheses and backslashes are escaped and CR and LF written as \r and \n; bytes from 0x80 up
  // and % pass unchanged.
  EXPECT_EQ(written([&] { pw_show(ctx, "(a)\\b\r\n\x80\xff%"); }),
            "(\\(a\\)\\\\b\\r\\n\x80\xff%)Tj ");
}

TEST_F(PwTextTest, WidthsOfTheStandardFontsAreSumsOfTheirMetrics) {
  struct Case {
    float size, charSpacing, wordSpacing, scaling;
  };
  // The third case mixes a fractional size, negative character spacing and 80% scaling, so every
  // term of the sum is exercised.
  const Case cases[] = {{10, 0, 0, 100}, {12, 0.5f, 2, 100}, {7.5f, -0.25f, 1, 80}};
  // pw_core_font_names ends with an empty name, which stops the loop.
  for (const char* const* name = pw_core_font_names(); **name; ++name) {
    const bool symbolic = std::string(*name) == "Symbol" || std::string(*name) == "ZapfDingbats";
    const int font = pw_resolve_font(ctx, *name, symbolic ? "builtin" : "host", 0);
    ASSERT_GE(font, 0) << *name;
    const auto widths = afmWidths(kCoreAfms / (std::string(*name) + ".afm"));
    ASSERT_FALSE(widths.empty()) << *name;
    // Printable ASCII but the two quotes, whose codes the standard and the Windows
    // encodings give to different glyphs; the symbol fonts in their own codes.
    std::string sample;
    for (int c = 0x20; c < 0x7F; ++c) {
      if (symbolic ? widths.count(c) != 0 : c != 0x27 && c != 0x60) sample += static_cast<char>(c);
    }
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(*name) + " " + std::to_string(k.size));
      // Each case sets all three values, so nothing carries over from the previous case or font.
      pw_set_value(ctx, "charspacing", k.charSpacing);
      pw_set_value(ctx, "wordspacing", k.wordSpacing);
      pw_set_value(ctx, "horizscaling", k.scaling);
      double expected = 0;
      for (char c : sample) {
        // Each glyph adds width * size / 1000 plus the character spacing, and each space also adds
        // the word spacing; the total is then scaled. For Helvetica "a" in the third case: 556 *
        // 7.5 / 1000 - 0.25 = 3.92, times 0.8 = 3.136.
        expected += widths.at(static_cast<uint8_t>(c)) * k.size / 1000.0 + k.charSpacing;
        if (c == ' ') expected += k.wordSpacing;
      }
      expected *= k.scaling / 100;
      EXPECT_NEAR(pw_string_width(ctx, sample.c_str(), font, k.size), expected, 1e-3);
      // The length-limited form must equal the width of the same first five bytes measured as a
      // string.
      EXPECT_NEAR(pw_string_width_len(ctx, sample.c_str(), 5, font, k.size),
                  pw_string_width(ctx, sample.substr(0, 5).c_str(), font, k.size), 1e-4);
    }
  }
}

TEST_F(PwTextTest, WidthExamples) {
  const int font = helvetica();
  EXPECT_FLOAT_EQ(pw_string_width(ctx, "a b", font, 10), 13.9f);
  pw_set_value(ctx, "wordspacing", 1);
  // One space adds the word spacing once: 13.9 + 1 = 14.9.
  EXPECT_FLOAT_EQ(pw_string_width(ctx, "a b", font, 10), 14.9f);
  pw_set_value(ctx, "wordspacing", 0);
  pw_set_value(ctx, "horizscaling", 50);
  // Scaling 50 halves the whole width, spacing included: 13.9 / 2 = 6.95.
  EXPECT_FLOAT_EQ(pw_string_width(ctx, "a b", font, 10), 6.95f);
  EXPECT_EQ(pw_string_width(ctx, "", font, 10), 0);
  EXPECT_EQ(pw_string_width(ctx, nullptr, font, 10), 0);
  EXPECT_EQ(pw_string_width(nullptr, "a", font, 10), 0);
  // Widths are asked for between pages too.
  pw_end_page(ctx);
  // Widths use the stored parameters, so they still work after the page has ended.
  EXPECT_FLOAT_EQ(pw_string_width(ctx, "a b", font, 10), 13.9f);
}

TEST_F(PwTextTest, FontsOnAPredefinedCMapMeasureZeroAndGetNoLines) {
  const int cjk = pw_resolve_font(ctx, "STSong-Light", "UniGB-UCS2-H", 0);
  ASSERT_GE(cjk, 0);
  // Fonts on a predefined CMap have no per-glyph metrics here, so they measure 0.
  EXPECT_EQ(pw_string_width(ctx, "\x4E\x2D\x65\x87", cjk, 12), 0);
  pw_set_font(ctx, cjk, 12);
  pw_text_flags(ctx).underline = 1;
  // With a width of 0 the underline flag strokes nothing; only the string is written.
  EXPECT_EQ(written([&] { pw_show(ctx, "\x4E\x2D"); }), "12 TL (N-)Tj ");
}

TEST_F(PwTextTest, BadFontsAndSizesAreReported) {
  const int font = helvetica();
  std::string out;
  // An index outside the table would name a resource that does not exist.
  EXPECT_THAT(kinds([&] { out = written([&] { pw_set_font(ctx, 5, 10); }); }),
              ElementsAre(kPwValue));
  EXPECT_EQ(out, "");
  EXPECT_EQ(text().font, -1);
  EXPECT_THAT(kinds([&] { EXPECT_EQ(pw_string_width(ctx, "a", -1, 10), 0); }),
              ElementsAre(kPwValue));
  EXPECT_THAT(kinds([&] { EXPECT_EQ(pw_string_width(ctx, "a", font, 0), 0); }),
              ElementsAre(kPwValue));
  EXPECT_THAT(kinds([&] { EXPECT_EQ(pw_get_current_font(ctx), -1); }), ElementsAre(kPwState));
  // Showing with no font selected is reported and goes on, without moving.
  EXPECT_THAT(kinds([&] { out = written([&] { pw_show(ctx, "a"); }); }), ElementsAre(kPwState));
  // After the report the show still opens an object at the origin with leading 0, but the matrix
  // does not advance.
  EXPECT_EQ(out, "BT 1 0 0 1 0 0 Tm 0 TL (a)Tj ");
  EXPECT_EQ(text().textMatrix[4], 0);
  EXPECT_THAT(kinds([&] { out = written([&] { pw_set_font(ctx, font, 0); }); }),
              ElementsAre(kPwValue));
  // A zero size is reported but still written as the Tf.
  EXPECT_EQ(out, tf(font, "0"));
  // Outside a page the text operators are refused.
  pw_end_page(ctx);
  // Off a page, each of the four calls makes one report of kind 0 and writes nothing.
  EXPECT_THAT(kinds([&] {
                out = written([&] {
                  pw_set_font(ctx, font, 10);
                  pw_show(ctx, "a");
                  pw_set_text_pos(ctx, 1, 1);
                  pw_set_value(ctx, "textrendering", 1);
                });
              }),
              ElementsAre(0, 0, 0, 0));
  EXPECT_EQ(out, "");
}

TEST_F(PwTextTest, TheTextStateBelongsToTheGraphicsStateLevel) {
  const int font = helvetica();
  pw_set_font(ctx, font, 10);
  pw_set_text_pos(ctx, 20, 30);
  // A save closes the text object before q, because the q operator cannot appear inside BT/ET.
  EXPECT_EQ(written([&] { pw_save_gstate(ctx); }), "ET q ");
  EXPECT_EQ(ctx->contentState, 1);
  pw_set_font(ctx, font, 20);
  pw_set_value(ctx, "charspacing", 3);
  EXPECT_EQ(text().fontSize, 20);
  // The restore brings back the saved level's size, spacing and text matrix; the size 20 and
  // charspacing 3 set after the save are dropped.
  EXPECT_EQ(written([&] { pw_restore_gstate(ctx); }), "ET Q ");
  EXPECT_EQ(text().fontSize, 10);
  EXPECT_EQ(text().charSpacing, 0);
  EXPECT_EQ(text().textMatrix[4], 20);
  // A new page starts with no font and the identity matrix.
  pw_end_page(ctx);
  pw_begin_page(ctx, 100, 100, 0);
  EXPECT_EQ(text().font, -1);
  EXPECT_EQ(text().textMatrix[4], 0);
  EXPECT_EQ(text().leading, 0);
}

// "BT " resets the text matrix; text shown after a setter opened the object must still
// land where the tracked position says.
TEST_F(PwTextTest, ASetterOpeningATextObjectRestoresThePosition) {
  showAThenSave();
  // 105.56 is where "a" ended: 100 + 5.56. BT resets the matrix, so the setter that reopens the
  // object writes it back.
  EXPECT_EQ(written([&] { pw_set_value(ctx, "textrendering", 1); }),
            "BT 1 0 0 1 105.56 50 Tm 1 Tr ");
  // The Tm is already written, so the show adds only the pending leading.
  EXPECT_EQ(written([&] { pw_show(ctx, "b"); }), "10 TL (b)Tj ");
  pw_restore_gstate(ctx);
}

// The next-line operator moves from the line start of the text object; one reopened
// after part of a line has its start where that part ended.
TEST_F(PwTextTest, ANextLineAfterAReopenedLineStartsAtTheLineStart) {
  showAThenSave();
  pw_restore_gstate(ctx);
  // The reopened object's line start is therefore 105.56, not 100.
  EXPECT_EQ(written([&] { pw_show(ctx, "b"); }), "BT 1 0 0 1 105.56 50 Tm 10 TL (b)Tj ");
  // For that reason the next line is written as a full Tm at the real line start, 100 and 50 - 10
  // = 40, instead of the quote operator, which would start from 105.56.
  EXPECT_EQ(written([&] { pw_continue_text(ctx, "c"); }), "1 0 0 1 100 40 Tm (c)Tj ");
  // Now the object's line start is 100, so the quote operator is used again.
  EXPECT_EQ(written([&] { pw_continue_text(ctx, "d"); }), "(d)'\n");
  EXPECT_EQ(text().textMatrix[5], 30);
}

TEST_F(PwTextTest, DecorationsAreStrokedUnderOverAndThroughTheString) {
  // The values in the trailing note are Helvetica's underline position and thickness and its
  // ascender, in thousandths of the size.
  const int font = helvetica();  // underline -100 / 50, ascender 718
  pw_set_font(ctx, font, 10);
  pw_set_text_pos(ctx, 100, 50);
  pw_text_flags(ctx) = PwTextFlags{.underline = 1, .overline = 1, .strikeout = 1};
  // The underline sits at 50 - 100 * 10 / 1000 = 49 with width 50 * 10 / 1000 = 0.5. Each line is
  // stroked in its own q/Q outside the text object, and BT with a full Tm then restores the
  // position for the string.
  EXPECT_EQ(written([&] { pw_show(ctx, "a b"); }),
            "ET q 0.5 w 100 49 m 113.9 49 l S Q "
            "q 0.5 w 100 58.18 m 113.9 58.18 l S Q "
            "q 0.5 w 100 52.59 m 113.9 52.59 l S Q "
            "BT 1 0 0 1 100 50 Tm 10 TL (a b)Tj ");
  // The lines follow the rise and the scaling (the width is 1, the level's own).
  pw_text_flags(ctx) = PwTextFlags{.underline = 1};
  pw_set_value(ctx, "textrise", 2);
  pw_set_value(ctx, "horizscaling", 200);
  // The end follows the scaling: 10 + 5.56 * 2 = 21.12.
  EXPECT_THAT(written([&] { pw_show_xy(ctx, "a", 10, 20); }),
              HasSubstr("ET q 10 22 m 21.12 22 l S Q "));
  // With the stack full the line is left out rather than the state unbalanced.
  for (int i = 0; i < 9; ++i) pw_save_gstate(ctx);
  std::string out;
  // When no level is left for the stroke's q/Q, a state error is reported, no stroke is written,
  // and the depth stays 9.
  EXPECT_THAT(kinds([&] { out = written([&] { pw_show(ctx, "z"); }); }), ElementsAre(kPwState));
  EXPECT_EQ(out.find(" S "), std::string::npos) << out;
  EXPECT_EQ(ctx->gsaveDepth, 9);
  for (int i = 0; i < 9; ++i) pw_restore_gstate(ctx);
}

TEST_F(PwTextTest, TextParametersReadTheCurrentLevel) {
  const int font = helvetica();
  pw_set_font(ctx, font, 11);
  pw_set_text_pos(ctx, 30, 40);
  pw_set_value(ctx, "wordspacing", 2);
  pw_set_value(ctx, "charspacing", 1);
  pw_set_value(ctx, "horizscaling", 90);
  pw_set_value(ctx, "textrise", 4);
  pw_set_value(ctx, "textrendering", 2);
  // Scaling reads back as a fraction, the leading defaults to the size, and the font metrics come
  // back in thousandths of the size.
  const std::pair<const char*, float> expected[] = {
      {"font", 0},           {"fontsize", 11},     {"textx", 30},          {"texty", 40},
      {"wordspacing", 2},    {"charspacing", 1},   {"horizscaling", 0.9f}, {"textrise", 4},
      {"leading", 11},       {"textrendering", 2}, {"capheight", 0.718f},  {"ascender", 0.718f},
      {"descender", -0.207f}};
  for (const auto& [key, number] : expected) {
    const char* name = key;
    const float value = number;
    EXPECT_THAT(kinds([&] { EXPECT_FLOAT_EQ(pw_get_value(ctx, name, 0), value) << name; }),
                IsEmpty())
        << name;
  }
  // An index other than 0 is reported, yet fontsize still returns its value, while capheight with
  // index 3 returns 0.
  EXPECT_THAT(kinds([&] { EXPECT_EQ(pw_get_value(ctx, "fontsize", 2), 11); }),
              ElementsAre(kPwValue));
  EXPECT_THAT(kinds([&] { EXPECT_EQ(pw_get_value(ctx, "capheight", 3), 0); }),
              ElementsAre(kPwValue));
  EXPECT_THAT(kinds([&] { pw_set_value(ctx, "underline", 1); }), ElementsAre(kPwValue))
      << "the decoration flags have no setter";
}

}  // namespace
}  // namespace paxodor
