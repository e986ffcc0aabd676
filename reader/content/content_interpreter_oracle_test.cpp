// Runs the interpreter over pages of the sample corpus and compares the painted paths
// (kind, matrix, colour and line width, in order) with what mutool's trace device reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "reader/content/testing/trace_test_support.h"

namespace paxodor {
namespace {

using testing::attribute;
using testing::near;
using testing::numbers;

// One painted path as both sides report it; fills keep lineWidth at 0 on both sides, so that field
// can only differ for strokes.
struct Painted {
  std::string kind;  // "fill nonzero", "fill eofill" or "stroke"
  std::vector<double> matrix;
  std::vector<double> color;
  double lineWidth = 0;
};

// Keeps only the fill_path and stroke_path elements of mutool's trace, in trace order, so index i
// here pairs with the i-th paint call the interpreter made. A fill's kind is "fill " plus its
// winding attribute, which must read "nonzero" or "eofill" to equal the kinds TraceDevice records.
std::vector<Painted> traceOf(const std::string& file, int page) {
  std::vector<Painted> out;
  for (const std::string& line : testing::mutoolTrace(file, page)) {
    const bool fill = line.find("<fill_path ") != std::string::npos;
    if (!fill && line.find("<stroke_path ") == std::string::npos) continue;
    Painted p;
    p.kind = fill ? "fill " + attribute(line, "winding") : "stroke";
    p.matrix = numbers(attribute(line, "transform"));
    p.color = numbers(attribute(line, "color"));
    if (!fill) p.lineWidth = std::atof(attribute(line, "linewidth").c_str());
    out.push_back(p);
  }
  return out;
}

// Records every fill, even-odd fill and stroke the interpreter sends, in the same shape traceOf
// produces.
class TraceDevice : public PageDevice {
 public:
  std::vector<Painted> painted;
  void fillPath(GraphicsState* s) override { add("fill nonzero", s, false); }
  void fillPathEvenOdd(GraphicsState* s) override { add("fill eofill", s, false); }
  void strokePath(GraphicsState* s) override { add("stroke", s, true); }

 private:
  void add(const char* kind, GraphicsState* s, bool stroke) {
    Painted p;
    p.kind = kind;
    p.matrix.assign(s->ctm.begin(), s->ctm.end());
    const ColorSpace* space = stroke ? s->strokeColorSpace.get() : s->fillColorSpace.get();
    const Color& color = stroke ? s->strokeColor : s->fillColor;
    // Colour components are fixed point with 65536 as 1.0, so 32768 becomes 0.5 as in the trace;
    // only as many components as the current space has are copied, so a gray fill gives one value.
    for (int i = 0; i < space->componentCount(); ++i) p.color.push_back(color.c[i] / 65536.0);
    p.lineWidth = stroke ? s->lineWidth : 0;
    painted.push_back(p);
  }
};

TEST(ContentInterpreterOracleTest, PaintedPathsMatchMutoolTrace) {
  const std::string corpus = testing::corpusDir();
  if (corpus.empty()) GTEST_SKIP() << "the shared sample corpus is not beside the checkout";
  const struct {
    const char* file;
    int page;
  } pages[] = {
      {"002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf", 1},
      {"013-reportlab-overlay/reportlab-overlay.pdf", 1},
      {"022-pdfkit/pdfkit.pdf", 1},
      {"011-google-doc-document/google-doc-document.pdf", 1},
      {"008-reportlab-inline-image/inline-image.pdf", 1},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(std::string(p.file) + " page " + std::to_string(p.page));
    const std::string path = corpus + "/" + p.file;
    TraceDevice device;
    testing::runCorpusPage(path, p.page, &device);
    // A fatal failure inside runCorpusPage only ends that helper, so this check stops the test
    // before it compares a half-run page.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    const std::vector<Painted> expected = traceOf(path, p.page);
    // The counts must match first, because the loop below indexes both lists by the same i.
    ASSERT_EQ(device.painted.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const Painted& ours = device.painted[i];
      const Painted& theirs = expected[i];
      EXPECT_EQ(ours.kind, theirs.kind) << i;
      EXPECT_TRUE(near(ours.matrix, theirs.matrix, 2e-3)) << i;
      EXPECT_TRUE(near(ours.color, theirs.color, 2e-3)) << i;
      EXPECT_NEAR(ours.lineWidth, theirs.lineWidth, 1e-3) << i;
    }
  }
}

}  // namespace
}  // namespace paxodor
