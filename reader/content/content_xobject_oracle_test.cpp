// Runs the interpreter over corpus pages with images and forms and compares where images
// are placed (kind, matrix at the draw, width and height) and the clips that forms and
// paths set, in order, with what mutool's trace device reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/content/content_interpreter.h"
#include "reader/content/testing/trace_test_support.h"

namespace paxodor {
namespace {

using testing::attribute;
using testing::numbers;

struct Placed {
  std::string kind;  // "image", "mask" or "clip"
  std::vector<double> matrix;
  int width = 0;
  int height = 0;
};

std::vector<Placed> traceOf(const std::string& file, int page) {
  std::vector<Placed> out;
  for (const std::string& line : testing::mutoolTrace(file, page)) {
    Placed p;
    if (line.find("<fill_image ") != std::string::npos)
      p.kind = "image";
    else if (line.find("<fill_image_mask ") != std::string::npos)
      p.kind = "mask";
    else if (line.find("<clip_path ") != std::string::npos)
      p.kind = "clip";
    else
      continue;
    p.matrix = numbers(attribute(line, "transform"));
    p.width = std::atoi(attribute(line, "width").c_str());
    p.height = std::atoi(attribute(line, "height").c_str());
    out.push_back(p);
  }
  return out;
}

// mutool's trace comes from its display list, which leaves out a clip that is undone
// before anything is drawn under it (as "q ... W n Q" does); the device leaves such clips
// out too.
class PlacementDevice : public PageDevice {
 public:
  std::vector<Placed> placed;
  void pushState(GraphicsState*) override { ++depth_; }
  void popState(GraphicsState*) override {
    if (depth_ == 0) return;
    while (!open_.empty() && open_.back().depth >= depth_) {
      if (!open_.back().used) placed.erase(placed.begin() + open_.back().index);
      open_.pop_back();
    }
    --depth_;
  }
  void clipPath(GraphicsState* s) override { clip(s); }
  void clipPathEvenOdd(GraphicsState* s) override { clip(s); }
  void clipToStrokedPath(GraphicsState* s) override { clip(s); }
  void strokePath(GraphicsState*) override { drawn(); }
  void fillPath(GraphicsState*) override { drawn(); }
  void fillPathEvenOdd(GraphicsState*) override { drawn(); }
  void beginShowOp(GraphicsState*) override { drawn(); }
  void paintStencilMask(GraphicsState* s, const PdfObject*, PdfStream*, int width, int height, bool,
                        bool) override {
    add("mask", s, width, height);
  }
  void paintImage(GraphicsState* s, const PdfObject*, PdfStream*, int width, int height,
                  ImageColorMap*, const int*, bool) override {
    add("image", s, width, height);
  }
  void paintImageWithStencil(GraphicsState* s, const PdfObject*, PdfStream*, int width, int height,
                             ImageColorMap*, PdfStream*, int, int, bool) override {
    add("image", s, width, height);
  }
  void paintImageWithSoftMask(GraphicsState* s, const PdfObject*, PdfStream*, int width, int height,
                              ImageColorMap*, PdfStream*, int, int, ImageColorMap*) override {
    add("image", s, width, height);
  }

 private:
  struct OpenClip {
    size_t index;
    int depth;
    bool used;
  };

  void clip(GraphicsState* s) {
    add("clip", s, 0, 0);
    open_.push_back({placed.size() - 1, depth_, false});
  }
  void drawn() {
    for (OpenClip& c : open_) c.used = true;
  }
  // The trace gives an image's matrix for rows top first: the CTM times [1 0 0 -1 0 1].
  void add(const char* kind, GraphicsState* s, int width, int height) {
    if (width > 0) drawn();
    const auto& m = s->ctm;
    if (width > 0)
      placed.push_back({kind, {m[0], m[1], -m[2], -m[3], m[2] + m[4], m[3] + m[5]}, width, height});
    else
      placed.push_back({kind, {m.begin(), m.end()}, width, height});
  }

  int depth_ = 0;
  std::vector<OpenClip> open_;
};

TEST(ContentXObjectOracleTest, PlacementsMatchMutoolTrace) {
  const std::string corpus = testing::corpusDir();
  if (corpus.empty()) GTEST_SKIP() << "the shared sample corpus is not beside the checkout";
  // Pages whose forms hold pattern fills or shadings are compared by the pattern-fill
  // oracle test; this one compares image placements and form clips.
  const struct {
    const char* file;
    int page;
  } pages[] = {
      {"003-pdflatex-image/pdflatex-image.pdf", 1},
      {"008-reportlab-inline-image/inline-image.pdf", 1},
      {"007-imagemagick-images/imagemagick-images.pdf", 1},
      {"007-imagemagick-images/imagemagick-images.pdf", 4},
      {"007-imagemagick-images/imagemagick-CCITTFaxDecode.pdf", 1},
      {"007-imagemagick-images/imagemagick-lzw.pdf", 1},
      {"019-grayscale-image/grayscale-image.pdf", 1},
      {"023-cmyk-image/cmyk-image.pdf", 1},
      {"009-pdflatex-geotopo/GeoTopo-komprimiert.pdf", 1},
      {"009-pdflatex-geotopo/GeoTopo-komprimiert.pdf", 3},
      {"009-pdflatex-geotopo/GeoTopo-komprimiert.pdf", 35},
      {"009-pdflatex-geotopo/GeoTopo-komprimiert.pdf", 20},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(std::string(p.file) + " page " + std::to_string(p.page));
    const std::string path = corpus + "/" + p.file;
    PlacementDevice device;
    testing::Reports reports;
    testing::runCorpusPage(path, p.page, &device);
    EXPECT_FALSE(reports.has("Bad image parameters"));

    const std::vector<Placed> expected = traceOf(path, p.page);
    auto listed = [](const std::vector<Placed>& v) {
      std::string out;
      for (const Placed& p : v) {
        out += p.kind;
        for (double x : p.matrix) out += " " + std::to_string(x);
        out += "\n";
      }
      return out;
    };
    ASSERT_EQ(device.placed.size(), expected.size()) << listed(device.placed) << "--\n"
                                                     << listed(expected);
    for (size_t i = 0; i < expected.size(); ++i) {
      const Placed& ours = device.placed[i];
      const Placed& theirs = expected[i];
      EXPECT_EQ(ours.kind, theirs.kind) << i;
      EXPECT_TRUE(testing::near(ours.matrix, theirs.matrix, 2e-3)) << i;
      EXPECT_EQ(ours.width, theirs.width) << i;
      EXPECT_EQ(ours.height, theirs.height) << i;
    }
  }
}

}  // namespace
}  // namespace paxodor
