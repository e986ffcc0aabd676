// The text operators and text showing, driven by content streams over a device that
// records its text calls.
#include <gtest/gtest.h>

#include <string>

#include "reader/content/testing/interpreter_test_support.h"
#include "reader/content/testing/pdf_font_test_support.h"

namespace paxodor {
namespace {

using testing::RecordingDevice;

// Records each text-related device call as a string in calls. Its flags pick the interpreter's
// path: glyph by glyph, whole string, Type 3 procedures, or counting.
class TextDevice : public RecordingDevice {
 public:
  bool glyphs = true;
  bool type3 = false;
  bool countChars = false;
  // The answer openType3Glyph gives: true makes the interpreter skip the glyph's procedure.
  bool haveType3Glyph = false;

  bool wantsGlyphCalls() override { return glyphs; }
  bool wantsType3Procedures() override { return type3; }
  bool wantsCharCount() override { return countChars; }

  void onFont(GraphicsState* s) override {
    calls.push_back("font " + std::string(s->font->tag().text()) + " " + nums({s->fontSize}));
  }
  void onTextMatrix(GraphicsState*) override { calls.push_back("tm"); }
  void onCharSpacing(GraphicsState* s) override { calls.push_back("Tc " + nums({s->charSpacing})); }
  void onWordSpacing(GraphicsState* s) override { calls.push_back("Tw " + nums({s->wordSpacing})); }
  void onHorizScale(GraphicsState* s) override { calls.push_back("Tz " + nums({s->horizScaling})); }
  void onRenderMode(GraphicsState* s) override {
    calls.push_back("Tr " + nums({1.0 * s->renderMode}));
  }
  void onRise(GraphicsState* s) override { calls.push_back("Ts " + nums({s->rise})); }
  void onTextPosition(GraphicsState* s) override {
    calls.push_back("pos " + nums({s->curX, s->curY}));
  }
  void onTextAdjust(GraphicsState*, double n) override { calls.push_back("adjust " + nums({n})); }
  void beginShowOp(GraphicsState*) override { calls.push_back("show{"); }
  void endShowOp(GraphicsState*) override { calls.push_back("}show"); }
  void paintGlyph(GraphicsState*, double x, double y, double dx, double dy, double ox, double oy,
                  uint32_t code, int n, const uint32_t* u, int un) override {
    // Unicode values of 128 and above print as '?', so expected strings stay ASCII.
    std::string text = "glyph " + nums({x, y, dx, dy, ox, oy, 1.0 * code, 1.0 * n}) + " '";
    for (int i = 0; i < un; ++i) text += static_cast<char>(u[i] < 128 ? u[i] : '?');
    calls.push_back(text + "'");
  }
  void paintString(GraphicsState* s, const ByteString* t) override {
    calls.push_back("string (" + std::string(t->text(), static_cast<size_t>(t->length())) +
                    ") at " + nums({s->curX, s->curY}));
  }
  bool openType3Glyph(GraphicsState* s, double x, double y, double dx, double dy, uint32_t code,
                      const uint32_t*, int) override {
    calls.push_back("t3{ " + nums({x, y, dx, dy, 1.0 * code}) + " ctm " +
                    nums({s->ctm[0], s->ctm[1], s->ctm[2], s->ctm[3], s->ctm[4], s->ctm[5]}));
    // Returns the flag rather than true so a test can choose between running procedures and
    // treating glyphs as cached.
    return haveType3Glyph;
  }
  void closeType3Glyph(GraphicsState*) override { calls.push_back("}t3"); }
  void setType3Width(GraphicsState*, double wx, double wy) override {
    calls.push_back("d0 " + nums({wx, wy}));
  }
  void setType3WidthAndBox(GraphicsState*, double wx, double wy, double a, double b, double c,
                           double d) override {
    calls.push_back("d1 " + nums({wx, wy, a, b, c, d}));
  }
  void closeTextObject(GraphicsState*) override { calls.push_back("ET"); }
  void keepTextPosition(GraphicsState*) override { calls.push_back("keep"); }
  void recallTextPosition(GraphicsState*) override { calls.push_back("recall"); }
  void addCharCount(int n) override { calls.push_back("count " + std::to_string(n)); }
  void openActualText(GraphicsState*, const uint32_t* text, int n) override {
    std::string t = "actual{";
    for (int i = 0; i < n; ++i) t += " " + std::to_string(text[i]);
    calls.push_back(t);
  }
  void closeActualText(GraphicsState*) override { calls.push_back("}actual"); }

  // The recorded calls that begin with the prefix.
  std::vector<std::string> only(const std::string& prefix) const {
    // rfind with position 0 only matches at the start, so this keeps calls that begin with the
    // prefix.
    std::vector<std::string> out;
    for (const auto& c : calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
};

constexpr const char* kHelvetica = "<< /Subtype /Type1 /BaseFont /Helvetica >>";

// A page run whose resources have the font resource F1 (Helvetica unless given).
struct TextRun {
  testing::CurrentConfig config;
  testing::ObjectStore store;
  TextDevice device;
  testing::Reports reports;
  PdfObject resources;
  std::unique_ptr<ContentInterpreter> interpreter;

  // Resources are parsed through the store, so a test can refer to objects it defines there.
  explicit TextRun(const std::string& resourcesText = std::string("<< /Font << /F1 ") + kHelvetica +
                                                      " >> >>") {
    resources = store.parse(resourcesText);
    // A resources text that is not a dictionary leaves the interpreter with no resource
    // dictionary.
    interpreter = std::make_unique<ContentInterpreter>(
        nullptr, &store, &device, std::make_unique<GraphicsState>(),
        resources.isDict() ? resources.dict() : nullptr);
  }
  void run(const std::string& content) {
    // Each run replaces object 1, so a TextRun can run several contents in turn.
    store.define(1, testing::streamText("", content));
    interpreter->display(store.parse("1 0 R"), true);
  }
  GraphicsState* state() const { return interpreter->state(); }
};

TEST(ContentTextOpsTest, TextStateOperators) {
  TextRun r;
  // Trace: Td moves the line start to (10, 20); TD sets the leading to 14 and moves to (15, 6); T*
  // drops 14 to (15, -8). TL makes no device call.
  r.run("BT 1.5 Tc 2 Tw 50 Tz 12 TL 3 Ts 6 Tr 10 20 Td 5 -14 TD T* ET");
  const GraphicsState* s = r.state();
  EXPECT_EQ(s->charSpacing, 1.5);
  EXPECT_EQ(s->wordSpacing, 2);
  EXPECT_EQ(s->horizScaling, 0.5);
  EXPECT_EQ(s->leading, 14);  // TD -14 replaced the 12 of TL
  EXPECT_EQ(s->rise, 3);
  EXPECT_EQ(s->renderMode, 6);
  EXPECT_EQ(s->lineX, 15);
  EXPECT_EQ(s->lineY, -8);  // 20 - 14, then T* down by the leading of 14
  EXPECT_EQ(r.device.joined(),
            "tm; pos 0 0; Tc 1.5; Tw 2; Tz 0.5; Ts 3; Tr 6; pos 10 20; pos 15 6; pos 15 -8; ET");

  // Tm sets the matrix and puts the line start at its origin; Td moves through it.
  TextRun m;
  m.run("BT 2 0 0 3 100 200 Tm 10 10 Td");
  // Td 10 10 through Tm 2 0 0 3 100 200 lands at (100+20, 200+30).
  EXPECT_EQ(m.device.joined(), "tm; pos 0 0; tm; pos 100 200; pos 120 230");
  EXPECT_EQ(m.state()->lineX, 10);
  EXPECT_TRUE(m.reports.formats.empty());
}

TEST(ContentTextOpsTest, GlyphByGlyphWithSpacingScalingAndRise) {
  TextRun r;
  // Helvetica: A and B are 0.667 wide, the space 0.278.
  r.run("BT /F1 10 Tf 1 Tc 2 Tw 50 Tz 3 Ts 100 200 Td (A B) Tj ET");
  const auto glyphs = r.device.only("glyph");
  ASSERT_EQ(glyphs.size(), 3u);
  EXPECT_EQ(glyphs[0], "glyph 100 203 3.835 0 0 0 65 1 'A'");
  EXPECT_EQ(glyphs[1], "glyph 103.835 203 2.89 0 0 0 32 1 ' '");
  EXPECT_EQ(glyphs[2], "glyph 106.725 203 3.835 0 0 0 66 1 'B'");
  // 3.835 + 2.89 + 3.835 = 10.56.
  EXPECT_NEAR(r.state()->curX, 110.56, 1e-9);
  EXPECT_EQ(r.state()->curY, 200);  // the rise does not move the text position
  EXPECT_EQ(r.device.only("font").size(), 1u);
  EXPECT_EQ(r.device.only("show{").size(), 1u);

  // Through a rotating text matrix the advance and the rise turn with it.
  TextRun t;
  // The rise of 2 goes along the matrix's y column (-1, 0), giving x 48. A's advance of 6.67 goes
  // along +y.
  t.run("BT /F1 10 Tf 0 1 -1 0 50 50 Tm 2 Ts (A) Tj ET");
  EXPECT_EQ(t.device.only("glyph")[0], "glyph 48 50 0 6.67 0 0 65 1 'A'");
}

TEST(ContentTextOpsTest, QuoteOperatorsMoveSetAndShow) {
  TextRun r;
  // ' moves down 14 from 100 to 86. " sets Tw 3 and Tc 1, then moves to 72. B advances 6.67 + 1
  // with no scaling.
  r.run("BT /F1 10 Tf 14 TL 0 100 Td (A) ' 3 1 (B) \" ET");
  EXPECT_EQ(r.state()->wordSpacing, 3);
  EXPECT_EQ(r.state()->charSpacing, 1);
  EXPECT_EQ(r.state()->lineY, 72);
  const auto glyphs = r.device.only("glyph");
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(glyphs[0], "glyph 0 86 6.67 0 0 0 65 1 'A'");
  EXPECT_EQ(glyphs[1], "glyph 0 72 7.67 0 0 0 66 1 'B'");
  const std::string all = r.device.joined();
  EXPECT_NE(all.find("pos 0 86; show{"), std::string::npos) << all;
  EXPECT_NE(all.find("Tw 3; Tc 1; pos 0 72; show{"), std::string::npos) << all;
}

TEST(ContentTextOpsTest, ShowWithoutFontChangesNothing) {
  const struct {
    const char* content;
    const char* message;
  } cases[] = {
      {"BT (A) Tj ET", "No font in show"},
      {"BT 14 TL (A) ' ET", "No font in move/show"},
      {"BT 14 TL 5 6 (A) \" ET", "No font in move/set/show"},
      {"BT [(A) 100] TJ ET", "No font in show/space"},
      {"BT /F9 12 Tf (A) Tj ET", "No font in show"},
  };
  // In every case there is no current font, so no show bracket, glyph, spacing or movement occurs.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    TextRun r;
    r.run(c.content);
    EXPECT_TRUE(r.reports.has(c.message));
    EXPECT_TRUE(r.device.only("show{").empty());
    EXPECT_TRUE(r.device.only("glyph").empty());
    EXPECT_EQ(r.state()->wordSpacing, 0);
    EXPECT_EQ(r.state()->curY, 0);
  }
  TextRun unknown;
  // The unknown F9 leaves F1 at size 10 in place, so (A) is still shown.
  unknown.run("BT /F1 10 Tf /F9 12 Tf (A) Tj ET");
  EXPECT_TRUE(unknown.reports.has("Unknown font tag '{0:s}'"));
  EXPECT_EQ(unknown.state()->fontSize, 10);
  EXPECT_EQ(unknown.device.only("glyph").size(), 1u);
}

TEST(ContentTextOpsTest, FontToldOnceBeforeTheNextString) {
  TextRun r(
      "<< /Font << /F1 << /Subtype /Type1 /BaseFont /Helvetica >> /F2 << /Subtype /Type1 "
      "/BaseFont /Courier >> >> >>");
  // Tf F1, Tf F2 and Tz together give one onFont before (A). Tm marks a change again, giving the
  // second call before (C).
  r.run("BT /F1 10 Tf /F2 12 Tf 50 Tz (A) Tj (B) Tj 1 0 0 1 0 0 Tm (C) Tj ET");
  EXPECT_EQ(r.device.only("font"), (std::vector<std::string>{"font F2 12", "font F2 12"}));
}

TEST(ContentTextOpsTest, ShowSpaceArrayAdjusts) {
  TextRun r;
  // /x is neither number nor string: it is reported and the array goes on.
  r.run("BT /F1 10 Tf 50 Tz 2 0 0 2 0 0 Tm [(A) 1000 (B) /x -500] TJ ET");
  const auto glyphs = r.device.only("glyph");
  ASSERT_EQ(glyphs.size(), 2u);
  // A advances 3.335 in text space, 1000 takes 5 back; the text matrix doubles both.
  EXPECT_EQ(glyphs[1], "glyph -3.33 0 6.67 0 0 0 66 1 'B'");
  EXPECT_EQ(r.device.only("adjust"), (std::vector<std::string>{"adjust 1000", "adjust -500"}));
  // After B at -3.33 advances 6.67, the -500 adds 500*0.001*10*0.5*2 = 5.
  EXPECT_NEAR(r.state()->curX, -3.33 + 6.67 + 5, 1e-9);
  // TJ moves only the current point, never the line start.
  EXPECT_EQ(r.state()->lineX, 0);
  EXPECT_TRUE(r.reports.has("Element of show/space array must be number or string"));
  EXPECT_EQ(r.device.only("}show").size(), 1u);
}

TEST(ContentTextOpsTest, WholeStringWhenTheDeviceTakesNoGlyphs) {
  TextRun r;
  r.device.glyphs = false;
  r.run("BT /F1 10 Tf 1 Tc 2 Tw 50 Tz 100 0 Td (A B) Tj ET");
  EXPECT_EQ(r.device.only("string"), (std::vector<std::string>{"string (A B) at 100 0"}));
  // Three characters, one space: (2 + 3 + 10 * 1.612) * 0.5.
  EXPECT_NEAR(r.state()->curX, 100 + 10.56, 1e-9);
  EXPECT_TRUE(r.device.only("glyph").empty());
}

TEST(ContentTextOpsTest, VerticalWritingWithCidFont) {
  TextRun r(
      "<< /Font << /V << /Subtype /Type0 /BaseFont /Test /Encoding /Identity-V /DescendantFonts "
      "[<< /Subtype /CIDFontType2 /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
      "/Supplement 0 >> /DW 1000 >>] >> >> >>");
  // Identity-V makes each two bytes one code. Tc 2 on the default -10 advance gives -8 per glyph;
  // the 500 moves 5 down; so y goes 100, 92, 79, then ends at 71.
  r.run("BT /V 10 Tf 2 Tc 5 Tw 100 100 Td [<00030020> 500 <0003>] TJ ET");
  const auto glyphs = r.device.only("glyph");
  ASSERT_EQ(glyphs.size(), 3u);
  // Default vertical metrics: advance -1, origin (0.5, 0.88) times the size; two-byte codes
  // that contain the byte 32 get no word spacing.
  EXPECT_EQ(glyphs[0], "glyph 100 100 0 -8 5 8.8 3 2 '\x03'");
  EXPECT_EQ(glyphs[1], "glyph 100 92 0 -8 5 8.8 32 2 ' '");
  EXPECT_EQ(glyphs[2], "glyph 100 79 0 -8 5 8.8 3 2 '\x03'");
  EXPECT_EQ(r.state()->curY, 71);
}

TEST(ContentTextOpsTest, PatternTextBecomesAClip) {
  const struct {
    int mode;
    const char* modes;  // the render modes told to the device while showing
  } cases[] = {{0, "Tr 7; Tr 0"}, {2, "Tr 5; Tr 0"}, {4, "Tr 7; Tr 0"}, {6, "Tr 5; Tr 0"},
               {1, ""},           {3, ""},           {5, ""},           {7, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    TextRun r;
    r.run("/Pattern cs BT /F1 10 Tf " + std::to_string(c.mode) + " Tr 100 100 Td (AB) Tj ET");
    std::string modes;
    bool inShow = false;
    // Only render-mode calls after the first show bracket count, so the test's own Tr before the
    // show is excluded.
    for (const auto& call : r.device.calls) {
      if (call == "show{") inShow = true;
      if (inShow && call.rfind("Tr ", 0) == 0) modes += (modes.empty() ? "" : "; ") + call;
    }
    EXPECT_EQ(modes, c.modes);
    EXPECT_EQ(r.state()->renderMode, c.mode);
    EXPECT_EQ(r.device.only("glyph").size(), 2u);
    // The keep/recall pair happens only on the clip path.
    EXPECT_EQ(r.device.only("recall").size(), std::string(c.modes).empty() ? 0u : 1u);
    // The clip was bounded only inside the saved state.
    EXPECT_EQ(r.state()->clipXMax, 1e10);
  }
}

TEST(ContentTextOpsTest, HiddenTextOnlyCounts) {
  TextRun r;
  r.device.countChars = true;
  r.interpreter->setContentVisible(false);
  // Each string element counts its own bytes: ABC 3, AB 2 and C 1 from the array, D 1, EF 2.
  r.run("BT /F1 10 Tf (ABC) Tj [(AB) 100 (C)] TJ (D) ' 1 2 (EF) \" ET");
  EXPECT_TRUE(r.device.only("glyph").empty());
  EXPECT_TRUE(r.device.only("show{").empty());
  EXPECT_EQ(r.device.only("count"),
            (std::vector<std::string>{"count 3", "count 2", "count 1", "count 1", "count 2"}));
  EXPECT_EQ(r.state()->curX, 0);
}

// A Type 3 font F3 whose glyph A paints a 10-unit square; B has no procedure.
std::string type3Resources(const std::string& glyphContent,
                           const std::string& fontResources = "<< >>") {
  // B is encoded as /b but CharProcs has only /a, so showing B reports a bad CharProc.
  return "<< /Font << /F1 " + std::string(kHelvetica) +
         " /F3 << /Subtype /Type3 /FontMatrix [0.1 0 0 0.1 0 0] /FontBBox [0 0 10 10] /FirstChar "
         "65 /LastChar 66 /Widths [10 10] /Encoding << /Differences [65 /a /b] >> /CharProcs << "
         "/a " +
         testing::streamText("", glyphContent) + " >> /Resources " + fontResources + " >> >> >>";
}

TEST(ContentTextOpsTest, Type3GlyphsRunTheirProcedures) {
  // The procedure leaves a q unbalanced, and sets d1 before and d0 after painting.
  TextRun r(type3Resources("10 0 0 0 10 10 d1 q 0 0 10 10 re f 5 0 d0"));
  r.device.type3 = true;
  r.run("2 0 0 2 0 0 cm BT /F3 20 Tf 10 20 Td (AB) Tj ET 0 0 1 1 re f");
  const std::string all = r.device.joined();
  // Glyph space to device: font matrix 0.1 times size 20 times the CTM's 2.
  EXPECT_NE(all.find("t3{ 10 20 80 0 65 ctm 4 0 0 4 20 40; d1 10 0 0 0 10 10; push; fill "
                     "20.00 40.00 60.00 80.00; d0 5 0; }t3; pop"),
            std::string::npos)
      << all;
  EXPECT_TRUE(r.reports.has("Missing or bad Type3 CharProc entry"));
  // The second glyph starts one advance (10 units of 0.1 at size 20) further on.
  ASSERT_EQ(r.device.only("t3{").size(), 2u);
  // B starts 10*0.1*20 = 20 to the right, at 30, and at 60 in device space under the page's scale
  // of 2.
  EXPECT_EQ(r.device.only("t3{")[1], "t3{ 30 20 80 0 66 ctm 4 0 0 4 60 40");
  // The unbalanced q in the glyph left the page's state alone.
  EXPECT_EQ(r.state()->ctm, (std::array<double, 6>{2, 0, 0, 2, 0, 0}));
  EXPECT_FALSE(r.state()->hasSaved());
  // The fill after ET uses the page CTM again, so the unit square becomes 2 by 2.
  EXPECT_EQ(r.device.only("fill").back(), "fill 0.00 0.00 2.00 2.00");

  // A device that has the glyph already skips its procedure.
  TextRun cached(type3Resources("0 0 10 10 re f"));
  cached.device.type3 = true;
  cached.device.haveType3Glyph = true;
  cached.run("BT /F3 20 Tf (AA) Tj ET");
  EXPECT_EQ(cached.device.only("t3{").size(), 2u);
  EXPECT_TRUE(cached.device.only("fill").empty());
  EXPECT_TRUE(cached.device.only("}t3").empty());

  // Without Type 3 procedures the glyphs go to the device like any other.
  TextRun plain(type3Resources("0 0 10 10 re f"));
  plain.run("BT /F3 20 Tf (A) Tj ET");
  EXPECT_EQ(plain.device.only("glyph"), (std::vector<std::string>{"glyph 0 0 20 0 0 0 65 1 'a'"}));
}

TEST(ContentTextOpsTest, SelfShowingType3GlyphEnds) {
  // The glyph shows itself many times through the font's own resources.
  TextRun r("<< /Font << /F3 2 0 R >> >>");
  r.store.define(2,
                 "<< /Subtype /Type3 /FontMatrix [0.1 0 0 0.1 0 0] /FontBBox [0 0 10 10] "
                 "/FirstChar 65 /LastChar 65 /Widths [10] /Encoding << /Differences [65 /a] >> "
                 "/CharProcs << /a 3 0 R >> /Resources << /Font << /F3 2 0 R >> >> >>");
  r.store.define(
      3, testing::streamText("", "0 0 1 1 re f BT /F3 1 Tf (" + std::string(30, 'A') + ") Tj ET"));
  r.device.type3 = true;
  r.run("BT /F3 20 Tf (A) Tj ET");
  const size_t fills = r.device.only("fill").size();
  // The top glyph runs, then 30 at depth 1 and 900 at depth 2; depth 3 fills the rest of the 10000
  // nested runs, so fills fall between these bounds.
  EXPECT_GT(fills, 900u);
  EXPECT_LE(fills, 10001u);
  EXPECT_FALSE(r.state()->hasSaved());
}

TEST(ContentTextOpsTest, HostileTextIsBounded) {
  TextRun r;
  std::string tj = "BT /F1 10 Tf [";
  // 100000 strings of four glyphs alternate with adjustments.
  for (int i = 0; i < 200000; ++i) tj += i % 2 ? "(ABCD) " : "-50 ";
  tj += "] TJ ET";
  r.run(tj);
  EXPECT_EQ(r.device.only("glyph").size(), 400000u);
  // Unbalanced text objects: nothing checks the pairing and nothing breaks.
  TextRun u;
  // Unbalanced ET only reaches the device, Tf and Tj work outside BT, and huge Tz and TJ numbers
  // are accepted, so all four strings still produce glyphs.
  u.run("ET ET /F1 10 Tf (A) Tj BT BT BT (B) Tj T* 1e308 Tz (C) Tj [1e308 (D)] TJ");
  EXPECT_EQ(u.device.only("glyph").size(), 4u);
  EXPECT_EQ(u.device.only("ET").size(), 2u);
}

}  // namespace
}  // namespace paxodor
