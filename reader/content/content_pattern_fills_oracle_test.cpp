// Runs the interpreter over corpus pages with shadings and shading patterns and compares
// where each shading is painted (the matrix from shading space to the page, in order)
// with what mutool's trace device reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/content/content_interpreter.h"
#include "reader/content/testing/trace_test_support.h"

namespace paxodor {
namespace {

using testing::attribute;
using testing::numbers;

// The trace gives the pattern matrix apart from the transform; shading space maps through
// the first, then the second.
std::vector<std::vector<double>> traceOf(const std::string& file, int page) {
  std::vector<std::vector<double>> out;
  for (const std::string& line : testing::mutoolTrace(file, page)) {
    if (line.find("<fill_shade ") == std::string::npos) continue;
    const std::vector<double> t = numbers(attribute(line, "transform"));
    std::vector<double> p = numbers(attribute(line, "pattern_matrix"));
    if (p.size() != 6) p = {1, 0, 0, 1, 0, 0};
    if (t.size() != 6) continue;
    out.push_back({p[0] * t[0] + p[1] * t[2], p[0] * t[1] + p[1] * t[3], p[2] * t[0] + p[3] * t[2],
                   p[2] * t[1] + p[3] * t[3], p[4] * t[0] + p[5] * t[2] + t[4],
                   p[4] * t[1] + p[5] * t[3] + t[5]});
  }
  return out;
}

class ShadingDevice : public PageDevice {
 public:
  std::vector<std::vector<double>> painted;
  GraphicsState* last = nullptr;
  // The matrix is taken when the shading starts; the state is the one of the last call.
  void pushState(GraphicsState* s) override { last = s; }
  void onFillColorSpace(GraphicsState* s) override { last = s; }
  void setShadingInProgress(int flag) override {
    if (flag && last) painted.push_back({last->ctm.begin(), last->ctm.end()});
  }
};

TEST(ContentPatternFillsOracleTest, ShadingPlacementsMatchMutoolTrace) {
  const std::string corpus = testing::corpusDir();
  if (corpus.empty()) GTEST_SKIP() << "the shared sample corpus is not beside the checkout";
  const std::string path = corpus + "/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf";
  for (int page : {31, 56, 95, 96}) {
    SCOPED_TRACE("page " + std::to_string(page));
    ShadingDevice device;
    testing::runCorpusPage(path, page, &device);
    const auto expected = traceOf(path, page);
    ASSERT_EQ(device.painted.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_TRUE(testing::near(device.painted[i], expected[i], 2e-3)) << i;
  }
}

}  // namespace
}  // namespace paxodor
