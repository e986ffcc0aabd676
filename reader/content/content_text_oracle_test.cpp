// Runs the interpreter over text pages of the sample corpus and compares the characters
// shown, and their origins in device space, with mutool's structured-text output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "reader/content/testing/trace_test_support.h"

namespace paxodor {
namespace {

// mutool advances by the widths of the font programs it loads (its own for the standard
// fonts), which differ from the dictionaries' widths by fractions of a unit per glyph.
constexpr double kTolerance = 0.25;

struct ShownChar {
  uint32_t unicode;
  double x, y;
  std::vector<uint32_t> more;  // further values of one glyph (ligatures)
};

std::vector<ShownChar> mutoolChars(const std::string& file, int page) {
  std::vector<ShownChar> out;
  for (const std::string& line :
       testing::mutoolLines("-F stext -O preserve-ligatures,inhibit-spaces", file, page)) {
    if (line.find("<char ") == std::string::npos) continue;
    out.push_back({testing::firstCodePoint(testing::attribute(line, "c")),
                   std::atof(testing::attribute(line, "x").c_str()),
                   std::atof(testing::attribute(line, "y").c_str()),
                   {}});
  }
  return out;
}

// A glyph named for a Latin ligature ("fi") maps to its presentation form through the glyph
// list; mutool spells such glyphs out as their letters.
std::vector<uint32_t> spelledOut(uint32_t unicode) {
  switch (unicode) {
    case 0xFB00:
      return {'f', 'f'};
    case 0xFB01:
      return {'f', 'i'};
    case 0xFB02:
      return {'f', 'l'};
    case 0xFB03:
      return {'f', 'f', 'i'};
    case 0xFB04:
      return {'f', 'f', 'l'};
    default:
      return {unicode};
  }
}

class CharDevice : public PageDevice {
 public:
  std::vector<ShownChar> shown;
  bool wantsGlyphCalls() override { return true; }
  void paintGlyph(GraphicsState* s, double x, double y, double, double, double originX,
                  double originY, uint32_t, int, const uint32_t* unicode, int count) override {
    // The glyph origin in user space, then through the CTM.
    x -= originX;
    y -= originY;
    const auto& m = s->ctm;
    const double deviceX = m[0] * x + m[2] * y + m[4], deviceY = m[1] * x + m[3] * y + m[5];
    if (count < 1) {
      // mutool shows a glyph without text as the replacement character.
      shown.push_back({0xFFFD, deviceX, deviceY, {}});
      return;
    }
    std::vector<uint32_t> values;
    for (int k = 0; k < count; ++k)
      for (uint32_t v : spelledOut(unicode[k])) values.push_back(v);
    shown.push_back({values[0], deviceX, deviceY, {values.begin() + 1, values.end()}});
  }
};

TEST(ContentTextOracleTest, ShownCharactersMatchMutoolText) {
  const std::string corpus = testing::corpusDir();
  if (corpus.empty()) GTEST_SKIP() << "the shared sample corpus is not beside the checkout";
  const struct {
    const char* file;
    int page;
  } pages[] = {
      {"002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf", 1},
      {"004-pdflatex-4-pages/pdflatex-4-pages.pdf", 2},
      {"013-reportlab-overlay/reportlab-overlay.pdf", 1},
      {"004-pdflatex-4-pages/pdflatex-4-pages.pdf", 4},
      {"006-pdflatex-outline/pdflatex-outline.pdf", 1},
      {"015-arabic/habibi.pdf", 1},
      {"011-google-doc-document/google-doc-document.pdf", 1},
      {"026-latex-multicolumn/multicolumn.pdf", 1},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(std::string(p.file) + " page " + std::to_string(p.page));
    const std::string path = corpus + "/" + p.file;
    CharDevice device;
    testing::runCorpusPage(path, p.page, &device);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    const std::vector<ShownChar> expected = mutoolChars(path, p.page);
    ASSERT_GT(expected.size(), 10u);
    // mutool adds spaces of its own where it sees gaps; spaces are matched when both
    // have them and passed over otherwise.
    size_t i = 0, j = 0;
    int wrong = 0;
    while (i < expected.size() && j < device.shown.size() && wrong < 5) {
      const ShownChar& theirs = expected[i];
      const ShownChar& ours = device.shown[j];
      const bool same = ours.unicode == theirs.unicode &&
                        std::fabs(ours.x - theirs.x) < kTolerance &&
                        std::fabs(ours.y - theirs.y) < kTolerance;
      if (same) {
        // mutool places the further values of a glyph on positions of its own.
        ++i;
        for (uint32_t u : ours.more)
          if (i < expected.size() && expected[i].unicode == u) ++i;
        ++j;
      } else if (theirs.unicode == ' ') {
        ++i;
      } else if (ours.unicode == ' ') {
        ++j;
      } else {
        ++wrong;
        ADD_FAILURE() << "char " << i << ": ours " << ours.unicode << " " << ours.x << " " << ours.y
                      << ", mutool " << theirs.unicode << " " << theirs.x << " " << theirs.y;
        ++i;
        ++j;
      }
    }
    EXPECT_EQ(wrong, 0);
    while (i < expected.size() && expected[i].unicode == ' ') ++i;
    while (j < device.shown.size() && device.shown[j].unicode == ' ') ++j;
    EXPECT_EQ(i, expected.size());
    EXPECT_EQ(j, device.shown.size());
  }
}

}  // namespace
}  // namespace paxodor
