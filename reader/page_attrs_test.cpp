#include "reader/page_attrs.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "reader/doc_catalog.h"
#include "reader/report_error.h"
#include "reader/testing/document_test_support.h"

namespace paxodor {
namespace {

using testing::buildPdf;
using testing::openBytes;

// A document whose page tree is Pages 2 over the given kids; object 3 is the first page.
std::unique_ptr<testing::OpenedDocument> openTree(std::map<int, std::string> objects) {
  objects.emplace(1, "<< /Type /Catalog /Pages 2 0 R >>");
  return openBytes(buildPdf(objects));
}

std::string rect(const PdfRect& r) {
  char text[128];
  std::snprintf(text, sizeof text, "%g %g %g %g", r.x1, r.y1, r.x2, r.y2);
  return text;
}

TEST(PageAttrsTest, BoxesRotationAndInheritance) {
  struct Case {
    const char* parent;  // entries of the Pages node
    const char* page;    // entries of the page
    const char* media;
    const char* crop;
    const char* bleed;
    bool haveCrop;
    int rotate;
  } cases[] = {
      {"", "", "0 0 612 792", "0 0 612 792", "0 0 612 792", false, 0},
      {"", "/MediaBox [612 792 0 0]", "0 0 612 792", "0 0 612 792", "0 0 612 792", false, 0},
      {"/MediaBox [0 0 100 100]", "/MediaBox [0 0 50]", "0 0 100 100", "0 0 100 100", "0 0 100 100",
       false, 0},
      {"", "/MediaBox [0 0 /A 10]", "0 0 612 792", "0 0 612 792", "0 0 612 792", false, 0},
      {"", "/MediaBox [0 0 9 0 R 200]", "0 0 300 200", "0 0 300 200", "0 0 300 200", false, 0},
      {"", "/MediaBox [0 0 100 100] /CropBox [-5 10 200 50] /BleedBox [10 -20 20 30]",
       "0 0 100 100", "0 10 100 50", "10 0 20 30", true, 0},
      {"/CropBox [1 2 3 4] /BleedBox [0 0 5 5]", "", "0 0 612 792", "1 2 3 4", "1 2 3 4", true, 0},
      {"/Rotate 90", "/Rotate -90", "0 0 612 792", "0 0 612 792", "0 0 612 792", false, 270},
      {"", "/Rotate 720", "0 0 612 792", "0 0 612 792", "0 0 612 792", false, 0},
      {"/Rotate 180", "/Rotate 90.0", "0 0 612 792", "0 0 612 792", "0 0 612 792", false, 180},
      {"", "/Rotate -2147483647", "0 0 612 792", "0 0 612 792", "0 0 612 792", false, 233},
  };
  for (const Case& c : cases) {
    auto opened =
        openTree({{2, std::string("<< /Type /Pages /Kids [3 0 R] /Count 1 ") + c.parent +
                          " /Resources << /Font << >> >> >>"},
                  {3, std::string("<< /Type /Page /Parent 2 0 R ") + c.page + " /Resources 5 >>"},
                  {9, "300"}});
    ASSERT_TRUE(opened->doc->ok()) << c.page;
    const PageAttrs* a = opened->doc->catalog()->page(1)->attributes();
    EXPECT_EQ(rect(a->mediaBox), c.media) << c.parent << " | " << c.page;
    EXPECT_EQ(rect(a->cropBox), c.crop) << c.parent << " | " << c.page;
    EXPECT_EQ(rect(a->bleedBox), c.bleed) << c.parent << " | " << c.page;
    EXPECT_EQ(a->haveCropBox, c.haveCrop) << c.parent << " | " << c.page;
    EXPECT_EQ(a->rotate, c.rotate) << c.parent << " | " << c.page;
    EXPECT_TRUE(a->resources.isDict());  // an integer /Resources keeps the inherited one
  }
}

TEST(PageAttrsTest, WrongAnnotsOrContentsGiveAnEmptyPage) {
  for (const char* entry : {"/Annots 5", "/Contents << >>"}) {
    auto opened =
        openTree({{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                  {3, std::string("<< /Type /Page /MediaBox [0 0 10 10] ") + entry + " >>"}});
    ASSERT_TRUE(opened->doc->ok());
    const PageAttrs* a = opened->doc->catalog()->page(1)->attributes();
    EXPECT_EQ(rect(a->mediaBox), "0 0 50 50") << entry;
  }
}

struct TreeCase {
  const char* name;
  std::map<int, std::string> objects;
  int pages;
  // Object number of each page; -1 for an empty page that only a /Count promises, 0 for
  // an empty page that a node stands for (one that loops back).
  std::vector<int> refs;
  bool loops = false;
};

TEST(DocCatalogTest, PageTreeShapes) {
  const std::string page = "<< /Type /Page >>";
  const TreeCase cases[] = {
      {"count too large",
       {{2, "<< /Kids [3 0 R 4 0 R] /Count 3 >>"}, {3, page}, {4, page}},
       3,
       {3, 4, -1}},
      {"count zero",
       {{2, "<< /Kids [3 0 R 4 0 R 5 0 R] /Count 0 >>"}, {3, page}, {4, page}, {5, page}},
       3,
       {3, 4, 5}},
      {"real count", {{2, "<< /Kids [3 0 R 4 0 R] /Count 2.0 >>"}, {3, page}, {4, page}}, 1, {3}},
      {"loop",
       {{2, "<< /Kids [3 0 R] /Count 1 >>"}, {3, "<< /Kids [2 0 R] /Count 1 >>"}},
       1,
       {0},
       true},
      {"kid lists itself",
       {{2, "<< /Kids [3 0 R] /Count 1 >>"}, {3, "<< /Kids [3 0 R] /Count 1 >>"}, {4, page}},
       1,
       {0},
       true},
      // The reader's numbering never goes down the second kid; the loop is there all the same.
      {"loop beside a page", {{2, "<< /Kids [3 0 R 2 0 R] /Count 1 >>"}, {3, page}}, 1, {3}, true},
      // Shared kids are no loop.
      {"shared page", {{2, "<< /Kids [3 0 R 3 0 R] /Count 2 >>"}, {3, page}}, 2, {3, 3}},
      {"shared node",
       {{2, "<< /Kids [3 0 R 3 0 R] /Count 2 >>"}, {3, "<< /Kids [4 0 R] /Count 1 >>"}, {4, page}},
       2,
       {4, 4}},
      {"direct kid", {{2, "<< /Kids [<< /Type /Page >> 3 0 R] /Count 1 >>"}, {3, page}}, 1, {3}},
      {"nested",
       {{2, "<< /Kids [3 0 R 6 0 R] /Count 3 >>"},
        {3, "<< /Kids [4 0 R 5 0 R] /Count 2 >>"},
        {4, page},
        {5, page},
        {6, page}},
       3,
       {4, 5, 6}},
      {"huge count", {{2, "<< /Kids [3 0 R] /Count 2000000000 >>"}, {3, page}}, 4, {3, -1, -1, -1}},
  };
  for (const TreeCase& c : cases) {
    auto opened = openTree(c.objects);
    ASSERT_TRUE(opened->doc->ok()) << c.name;
    DocCatalog* catalog = opened->doc->catalog();
    ASSERT_EQ(catalog->pageCount(), c.pages) << c.name;
    for (int i = 1; i <= c.pages; ++i) {
      const int ref = c.refs[static_cast<size_t>(i) - 1];
      EXPECT_EQ(catalog->pageRef(i)->number, ref == 0 ? -1 : ref) << c.name << " page " << i;
      EXPECT_EQ(catalog->pageHasNode(i), ref != -1) << c.name << " page " << i;
      EXPECT_NE(catalog->page(i), nullptr);
    }
    EXPECT_EQ(catalog->pageTreeShape().loops, c.loops) << c.name;
  }
  // A negative count or a missing Pages fails the catalog.
  auto negative = openTree({{2, "<< /Kids [] /Count -1 >>"}});
  EXPECT_EQ(negative->doc->errorCode(), kDocErrBadCatalog);
}

TEST(DocCatalogTest, DeepAndSharedTreesFinishQuickly) {
  // A chain of 10000 nodes down to one page.
  std::map<int, std::string> chain;
  const int depth = 10000;
  for (int n = 2; n < depth; ++n)
    chain[n] = "<< /Kids [" + std::to_string(n + 1) + " 0 R] /Count 1 >>";
  chain[depth] = "<< /Type /Page /MediaBox [0 0 7 7] >>";
  auto deep = openTree(chain);
  ASSERT_TRUE(deep->doc->ok());
  EXPECT_EQ(deep->doc->catalog()->pageRef(1)->number, depth);
  // The same chain with its last node pointing back up: a loop found far down the tree.
  chain[depth] = "<< /Kids [5 0 R] /Count 1 >>";
  auto looped = openTree(chain);
  ASSERT_TRUE(looped->doc->ok());
  EXPECT_EQ(looped->doc->catalog()->pageRef(1)->number, -1);
  EXPECT_TRUE(looped->doc->catalog()->pageHasNode(1));
  EXPECT_TRUE(looped->doc->catalog()->pageTreeShape().loops);
  // The chain ending in a node of 10000 pages: walking down from the root for each page
  // would take 10^8 steps.
  std::string kids;
  for (int k = 0; k < 10000; ++k) kids += std::to_string(depth + 1 + k % 2) + " 0 R ";
  for (int n = 2; n < depth; ++n)
    chain[n] = "<< /Kids [" + std::to_string(n + 1) + " 0 R] /Count 10000 >>";
  chain[depth] = "<< /Kids [" + kids + "] /Count 10000 >>";
  chain[depth + 1] = "<< /Type /Page >>";
  chain[depth + 2] = "<< /Type /Page /Rotate 90 >>";
  auto deepAndWide = openTree(chain);
  ASSERT_TRUE(deepAndWide->doc->ok());
  EXPECT_EQ(deepAndWide->doc->catalog()->pageRef(9999)->number, depth + 1);
  EXPECT_EQ(deepAndWide->doc->catalog()->pageRef(10000)->number, depth + 2);

  // /Count 0 over a node whose Kids name the same subtree twice, 40 levels down: a naive
  // leaf count visits 2^40 nodes.
  std::map<int, std::string> shared;
  shared[2] = "<< /Kids [3 0 R 3 0 R] /Count 0 >>";
  for (int n = 3; n < 43; ++n)
    shared[n] = "<< /Kids [" + std::to_string(n + 1) + " 0 R " + std::to_string(n + 1) + " 0 R] >>";
  shared[43] = "<< /Type /Page >>";
  auto wide = openTree(shared);
  EXPECT_TRUE(wide->doc->ok());
  EXPECT_FALSE(wide->doc->catalog()->pageTreeShape().loops);

  // Kids naming one page of a 50,000-number array 2,000 times: it is parsed once.
  std::string same;
  for (int k = 0; k < 2000; ++k) same += "3 0 R ";
  std::string numbers;
  for (int k = 0; k < 50000; ++k) numbers += "1 ";
  auto repeated = openTree({{2, "<< /Kids [" + same + "] /Count 2000 >>"},
                            {3, "<< /Type /Page /X [" + numbers + "] >>"}});
  ASSERT_TRUE(repeated->doc->ok());
  EXPECT_EQ(repeated->doc->catalog()->pageRef(1)->number, 3);

  // Embedded-file name trees that loop, and attachments on a looping page tree.
  std::map<int, std::string> files = {
      {1, "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 5 0 R >> >>"},
      {2, "<< /Kids [3 0 R 2 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Annots [<< /Subtype /FileAttachment /FS 6 0 R >>] >>"},
      {5, "<< /Kids [5 0 R 7 0 R 7 0 R] >>"},
      {6, "<< /UF <FEFF00410042> /EF << /F 8 0 R >> >>"},
      {7, "<< /Names [(x) 6 0 R (y) << /F (y.txt) /EF << /F 8 0 R >> >> (z) << /F (z) >>] >>"},
      {8, testing::pdfStream("data")}};
  auto attached = openBytes(buildPdf(files));
  ASSERT_TRUE(attached->doc->ok());
  const auto& embedded = attached->doc->catalog()->embeddedFiles();
  ASSERT_EQ(embedded.size(), 3u);
  EXPECT_EQ(embedded[0]->name, (std::vector<uint32_t>{'A', 'B'}));
  EXPECT_EQ(embedded[1]->name, (std::vector<uint32_t>{'y', '.', 't', 'x', 't'}));
  EXPECT_EQ(embedded[2]->name, (std::vector<uint32_t>{'A', 'B'}));
}

TEST(DocCatalogTest, PagesLoadedInOrderMatchPagesLoadedAlone) {
  // Loading pages one after another starts each walk from where the last one went down;
  // loading each page alone in a new document walks from the root. Forwards, backwards
  // and alone must find the same page for every index, over irregular trees: counts too
  // large, too small or negative, shared kids, loops and leaves at every depth.
  std::mt19937 random(7);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int tree = 0; tree < 300; ++tree) {
    std::map<int, std::string> objects;
    std::map<int, int> counts;  // the count each node gives (1 for a page)
    int next = 3;
    // Half of the counts are off by up to three; one in eight is negative.
    auto claimed = [&](int sum) {
      return pick(8) == 0 ? -1 - pick(3) : pick(2) == 0 ? sum : sum + pick(7) - 3;
    };
    std::function<int(int, int)> makeNode = [&](int depth, int parent) {
      const int number = next++;
      if (depth > 4 || pick(3) == 0) {
        objects[number] = "<< /Type /Page >>";
        counts[number] = 1;
        return number;
      }
      std::string kids;
      int sum = 0;
      for (int k = pick(4); k >= 0; --k) {
        const int kind = pick(12);
        const int kid = kind == 0               ? parent              // a loop
                        : kind == 1 && next > 4 ? 3 + pick(next - 3)  // shared, or a loop
                                                : makeNode(depth + 1, number);
        kids += std::to_string(kid) + " 0 R ";
        sum += counts.count(kid) ? counts[kid] : 1;
      }
      counts[number] = claimed(sum);
      objects[number] = "<< /Kids [" + kids + "] /Count " + std::to_string(counts[number]) + " >>";
      return number;
    };
    const int left = makeNode(0, 2), right = makeNode(0, 2);
    objects[2] = "<< /Kids [" + std::to_string(left) + " 0 R " + std::to_string(right) +
                 " 0 R] /Count " +
                 std::to_string(std::max(0, claimed(counts[left] + counts[right]))) + " >>";
    const std::string file = [&] {
      auto withCatalog = objects;
      withCatalog.emplace(1, "<< /Type /Catalog /Pages 2 0 R >>");
      return buildPdf(withCatalog);
    }();
    ScopedErrorHook quiet([](const ErrorReport&) {});
    auto inOrder = openBytes(file, nullptr, nullptr, 1);
    auto backwards = openBytes(file, nullptr, nullptr, 1);
    ASSERT_TRUE(inOrder->doc->ok()) << tree;
    const int pages = inOrder->doc->catalog()->pageCount();
    for (int i = pages; i >= 1; --i) backwards->doc->catalog()->pageRef(i);
    for (int i = 1; i <= pages; ++i) {
      const int found = inOrder->doc->catalog()->pageRef(i)->number;
      auto alone = openBytes(file, nullptr, nullptr, 1);
      EXPECT_EQ(alone->doc->catalog()->pageRef(i)->number, found)
          << "tree " << tree << " page " << i;
      EXPECT_EQ(backwards->doc->catalog()->pageRef(i)->number, found)
          << "tree " << tree << " page " << i << " (backwards)";
    }
  }
}

TEST(DocCatalogTest, BaseUriFromTheFileName) {
  auto opened = openTree({{2, "<< /Kids [] /Count 0 >>"}});
  ASSERT_TRUE(opened->doc->ok());
  EXPECT_EQ(std::string(opened->doc->catalog()->baseUri()->text()),
            "file://localhost" + opened->dir.path().string());
}

}  // namespace
}  // namespace paxodor
