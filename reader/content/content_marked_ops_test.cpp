// Marked content: optional-content sections, replacement text, marked points and
// compatibility sections.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "reader/content/testing/interpreter_test_support.h"
#include "reader/doc_catalog.h"
#include "reader/page_attrs.h"
#include "reader/testing/document_test_support.h"

namespace paxodor {
namespace {

class MarkDevice : public testing::RecordingDevice {
 public:
  void openActualText(GraphicsState*, const uint32_t* text, int n) override {
    std::string t = "actual{";
    for (int i = 0; i < n; ++i) t += " " + std::to_string(text[i]);
    calls.push_back(t);
  }
  void closeActualText(GraphicsState*) override { calls.push_back("}actual"); }
};

// The content runs on page 1 of a document whose group 5 ("off") is hidden and group 6
// ("on") shown; the page's Properties name them, and "menu" is an OCMD over the hidden one.
std::string runOnOcPage(const std::string& content, testing::Reports* reports = nullptr) {
  const std::map<int, std::string> objects = {
      {1,
       "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R] /D << /OFF [5 0 "
       "R] >> >> >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3,
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << "
       "/Properties << /off 5 0 R /on 6 0 R /menu << /Type /OCMD /OCGs [5 0 R] >> >> >> >>"},
      {4, testing::pdfStream(content)},
      {5, "<< /Type /OCG /Name (Off) >>"},
      {6, "<< /Type /OCG /Name (On) >>"},
  };
  auto opened = testing::openBytes(testing::buildPdf(objects));
  EXPECT_TRUE(opened->doc->ok());
  Page* page = opened->doc->catalog()->page(1);
  const PageAttrs* attrs = page->attributes();
  MarkDevice device;
  testing::Reports own;
  ContentInterpreter interpreter(opened->doc.get(), page->xref(), &device,
                                 std::make_unique<GraphicsState>(), attrs->resources.dict());
  interpreter.display(page->contents(), true);
  if (reports) reports->formats = own.formats;
  return device.joined();
}

TEST(ContentMarkedOpsTest, OptionalContentHidesPaintingUntilItsEnd) {
  const struct {
    const char* content;
    const char* calls;
  } cases[] = {
      // Hidden painting is skipped; the clip still takes effect.
      {"/OC /off BDC 0 0 1 1 re f 0 0 2 2 re W n EMC 0 0 3 3 re f",
       "clip 0.00 0.00 2.00 2.00; fill 0.00 0.00 3.00 3.00"},
      // A shown section inside a hidden one shows; its end brings the hidden state back.
      {"/OC /off BDC /OC /on BDC 0 0 1 1 re f EMC 0 0 2 2 re f EMC 0 0 3 3 re f",
       "fill 0.00 0.00 1.00 1.00; fill 0.00 0.00 3.00 3.00"},
      // Other sections inside keep the hidden state and do not end it.
      {"/OC /off BDC /Span << >> BDC /X BMC 0 0 1 1 re f EMC EMC 0 0 2 2 re f EMC 0 0 3 3 re f",
       "fill 0.00 0.00 3.00 3.00"},
      // A membership dictionary decides like a group.
      {"/OC /menu BDC 0 0 1 1 re f EMC 0 0 3 3 re f", "fill 0.00 0.00 3.00 3.00"},
      // An unknown name or a dictionary operand leaves the content shown.
      {"/OC /nothing BDC 0 0 1 1 re f EMC", "fill 0.00 0.00 1.00 1.00"},
      {"/OC << /Type /OCMD >> BDC 0 0 1 1 re f EMC", "fill 0.00 0.00 1.00 1.00"},
      // An EMC without a section changes nothing.
      {"EMC /OC /off BDC EMC EMC 0 0 1 1 re f", "fill 0.00 0.00 1.00 1.00"},
      // Marked points have no effect.
      {"/OC /off MP /OC /off DP 0 0 1 1 re f", "fill 0.00 0.00 1.00 1.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(runOnOcPage(c.content), c.calls);
  }
  testing::Reports reports;
  runOnOcPage("EMC /OC /nothing BDC EMC", &reports);
  EXPECT_TRUE(reports.has("Mismatched EMC operator"));
  EXPECT_TRUE(reports.has("Properties '{0:s}' is unknown"));
}

TEST(ContentMarkedOpsTest, ActualTextIsPassedOn) {
  const struct {
    const char* content;
    const char* calls;
  } cases[] = {
      {"/Span << /ActualText <FEFF004100> >> BDC EMC", "actual{ 65; }actual"},
      {"/Span << /ActualText (A\\200) >> BDC EMC", "actual{ 65 8226; }actual"},
      {"/Span << /ActualText <FEFF> >> BDC EMC", "actual{; }actual"},
      {"/Span << /ActualText 5 >> BDC EMC", ""},
      {"/Span << /Lang (en) >> BDC EMC", ""},
      {"/Span BMC EMC /P << /ActualText (x) >> BDC EMC", ""},
      {"/Span << /ActualText (x) >> BDC /Span << /ActualText (y) >> BDC EMC EMC EMC",
       "actual{ 120; actual{ 121; }actual; }actual"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(runOnOcPage(c.content), c.calls);
  }
}

TEST(ContentMarkedOpsTest, CompatibilitySectionsSilenceUnknownOperators) {
  testing::PageRun r;
  r.run("EX foo BX bar BX EX baz EX qux");
  int unknown = 0;
  for (const auto& f : r.reports.formats) unknown += f == "Unknown operator '{0:s}'";
  EXPECT_EQ(unknown, 2);  // foo before and qux after, not bar and baz inside
}

TEST(ContentMarkedOpsTest, UnendedSectionsAreBounded) {
  std::string content;
  for (int i = 0; i < 100000; ++i) content += "/OC /off BDC /X BMC ";
  content += "0 0 1 1 re f";
  for (int i = 0; i < 200001; ++i) content += " EMC";
  content += " 0 0 2 2 re f";
  testing::Reports reports;
  EXPECT_EQ(runOnOcPage(content, &reports), "fill 0.00 0.00 2.00 2.00");
  EXPECT_TRUE(reports.has("Mismatched EMC operator"));
}

}  // namespace
}  // namespace paxodor
