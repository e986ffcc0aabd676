// The numbered settings, the source registry and number maps, and the version a new
// document takes from its sources.

#include "stamp/page_import.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "stamp/pdf_stamper.h"
#include "stamp/testing/page_import_test_support.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

using testing::TempDir;

std::filesystem::path fixture() {
  return std::filesystem::path(PAXODOR_TEST_SRC_DIR) / "testdata" / "inherited.pdf";
}

class NewDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(stamper.CreateDocument((dir / "new.pdf").c_str(), 14), 1);
    ctx = stamper.Context();
  }
  TempDir dir;
  testing::Quiet quiet;
  PdfStamper stamper;
  PwContext* ctx = nullptr;
};

TEST_F(NewDocumentTest, SettingsByNumber) {
  EXPECT_EQ(stamper.Mode(), 1);
  EXPECT_EQ(stamper.CreateDocument((dir / "other.pdf").c_str(), 14), 0);

  // Unknown codes change nothing; 177 without a source and 312 without an opened
  // document are recognised and do nothing.
  EXPECT_EQ(stamper.SetParam(999, 1), 0);
  EXPECT_EQ(stamper.SetParam(177, nullptr, 1), 1);
  EXPECT_EQ(stamper.SetParam(312, 0, 0, "\1\1"), 1);
  EXPECT_FALSE(ImportStateOf(ctx).hasPageSelection);
  EXPECT_EQ(ctx->encryptionMode, 0);

  for (int code = 301; code <= 307; ++code) {
    EXPECT_EQ(stamper.SetParam(code, code % 2), 1);
    EXPECT_EQ(ImportStateOf(ctx).importSwitches[code - 301], code % 2 == 1) << code;
  }

  // Level 40 asks for RC4 with a 5-byte key; flags 7 give every permission group.
  EXPECT_EQ(stamper.SetParam(313, 40, 7, "owner", "user"), 1);
  EXPECT_EQ(ctx->encryptionMode, 1);
  EXPECT_EQ(ctx->keyLength, 5);
  const uint32_t granted = (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 8) | (1u << 9) |
                           (1u << 10) | (1u << 11);
  EXPECT_EQ(static_cast<uint32_t>(ctx->permissions) & 0xF3Cu, granted);
  EXPECT_EQ(stamper.SetParam(313, 3, 1, "owner", nullptr), 1);
  EXPECT_EQ(ctx->encryptionMode, 3);
  EXPECT_EQ(ctx->keyLength, 16);
  EXPECT_EQ(static_cast<uint32_t>(ctx->permissions) & 0xF3Cu, (1u << 2) | (1u << 11));
  EXPECT_EQ(stamper.SetParam(313, 0, 0, nullptr, nullptr), 1);
  EXPECT_EQ(ctx->encryptionMode, 0);
}

TEST_F(NewDocumentTest, SourcesAndNumberMaps) {
  // By name, the first entry of that name; forced, a new one.
  const int a = RegisterSourceDocument(ctx, "a.pdf", false);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(RegisterSourceDocument(ctx, "b.pdf", false), 2);
  EXPECT_EQ(RegisterSourceDocument(ctx, "a.pdf", false), a);
  EXPECT_EQ(RegisterSourceDocument(ctx, "a.pdf", true), 3);

  ImportStateOf(ctx).sourceIndex = a;
  bool found = true;
  const int first = MapSourceObjectNumber(ctx, 7, &found, 100);
  EXPECT_FALSE(found);
  EXPECT_EQ(MapSourceObjectNumber(ctx, 7, &found, 100), first);
  EXPECT_TRUE(found);
  // A number far past the map's first size grows it; one the source cannot hold has none.
  const int far = MapSourceObjectNumber(ctx, 50000, &found, 60000);
  EXPECT_FALSE(found);
  EXPECT_NE(far, first);
  EXPECT_EQ(MapSourceObjectNumber(ctx, 60000, &found, 60000), -1);
  EXPECT_EQ(MapSourceObjectNumber(ctx, -1, &found, 60000), -1);

  // Each source has its own map.
  ImportStateOf(ctx).sourceIndex = 2;
  EXPECT_NE(MapSourceObjectNumber(ctx, 7, &found, 100), first);
  EXPECT_FALSE(found);
}

TEST_F(NewDocumentTest, ImportRaisesTheVersionAndRefusesWhatItCannotCopy) {
  PdfStamper source;
  ASSERT_EQ(source.Open(fixture().c_str(), nullptr, nullptr, nullptr, 0), 1);
  EXPECT_EQ(source.GetSourceEncryption(), 0);
  StampSheet noSource;
  EXPECT_EQ(stamper.ImportPage(nullptr), 0);
  EXPECT_EQ(stamper.ImportPage(&noSource), 0);
  StampSheet outside;
  outside.pageSource = &source;
  outside.pageNumber = source.GetPageCount() + 1;
  EXPECT_EQ(stamper.ImportPage(&outside), 0);
  EXPECT_EQ(ctx->pageCount, 0);

  EXPECT_EQ(stamper.ImportPage(source.SelectPage(2)), 1);
  EXPECT_EQ(ctx->pageCount, 1);
  EXPECT_EQ(ctx->compatibility, 14);
  // The same page twice would give one object two places in the page tree.
  EXPECT_EQ(stamper.ImportPage(source.SelectPage(2)), 0);
  EXPECT_EQ(ctx->pageCount, 1);
  // The borrowed source counts the pages now.
  EXPECT_EQ(stamper.GetPageCount(), source.GetPageCount());
  // Importing into an opened document is refused.
  EXPECT_EQ(source.ImportPage(source.SelectPage(1)), 0);
  EXPECT_EQ(source.CopyInfo(&source), 0);
}

TEST_F(NewDocumentTest, VersionRaisedBySourcesAboveIt) {
  // The fixture with another header of the same length.
  const std::string original = testing::readFile(fixture());
  const struct {
    const char* version;
    int expected;
  } cases[] = {{"1.3", 14}, {"1.7", 17}, {"2.0", 17}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    const auto path = dir / (std::string(c.version) + ".pdf");
    testing::writeFile(path, "%PDF-" + std::string(c.version) + original.substr(8));
    PdfStamper source;
    ASSERT_EQ(source.Open(path.c_str(), nullptr, nullptr, nullptr, 0), 1);
    PdfStamper target;
    ASSERT_EQ(target.CreateDocument((dir / "target.pdf").c_str(), 14), 1);
    EXPECT_EQ(target.ImportPage(source.SelectPage(1)), 1);
    EXPECT_EQ(target.Context()->compatibility, c.expected);
  }
}

struct HostileCase {
  const char* name;
  std::vector<std::string> bodies;
  int imported;  // what ImportPage of page 1 returns
};

std::vector<HostileCase> hostileCases() {
  const std::string content = testing::stream("BT /F1 20 Tf 20 100 Td (Hello) Tj ET");
  const std::string page =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 4 0 R /Contents 6 0 R ";
  const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica ";
  std::vector<HostileCase> cases;
  // Objects that refer to themselves, to each other, to the page and to another page,
  // to numbers the file does not have and to a free entry.
  cases.push_back(
      {"cycles and missing objects",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 8 0 R] /Count 2 >>",
        page + "/Annots [7 0 R 99 0 R] >>",
        "<< /Font << /F1 5 0 R >> /Loop 4 0 R /Up 3 0 R /Other 8 0 R /Missing 99 0 R "
        "/Free 9 0 R /Tree 2 0 R >>",
        font + "/Self 5 0 R /Back 4 0 R >>", content,
        "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [8 0 R /Fit] /P 3 0 R >>",
        page + ">>", ""},
       1});
  // A chain of references far longer than any stack would take as recursion.
  {
    HostileCase chain{
        "long chain",
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         page + ">>", "<< /Font << /F1 5 0 R >> /Chain 7 0 R >>", font + ">>", content},
        1};
    const int links = 30000;
    for (int k = 7; k < 7 + links; ++k)
      chain.bodies.push_back("<< /Next " + std::to_string(k + 1) + " 0 R >>");
    chain.bodies.push_back("<< /End true /Start 7 0 R >>");
    cases.push_back(std::move(chain));
  }
  // Arrays nested deeper than an object text may be: the page is refused.
  {
    const int depth = 300;
    cases.push_back({"deep nesting",
                     {"<< /Type /Catalog /Pages 2 0 R >>",
                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page + ">>",
                      "<< /Font << /F1 5 0 R >> /Deep " + std::string(depth, '[') +
                          std::string(depth, ']') + " >>",
                      font + ">>", content},
                     0});
  }
  // A stream that claims far more bytes than the file has.
  cases.push_back(
      {"stream length beyond the file",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        page + ">>", "<< /Font << /F1 5 0 R >> >>", font + ">>",
        "<< /Length 2000000000 >>\nstream\nBT /F1 20 Tf 20 100 Td (Hello) Tj "
        "ET\nendstream"},
       1});
  return cases;
}

TEST(PageImportHostileTest, CyclesChainsNestingAndMissingObjectsNeverCrash) {
  TempDir dir;
  testing::Quiet quiet;
  for (const HostileCase& c : hostileCases()) {
    SCOPED_TRACE(c.name);
    const auto source = dir / "hostile.pdf";
    testing::writeFile(source, testing::makePdf(c.bodies));
    const auto out = dir / "out.pdf";
    {
      PdfStamper from;
      ASSERT_EQ(from.Open(source.c_str(), nullptr, nullptr, nullptr, 0), 1);
      PdfStamper to;
      ASSERT_EQ(to.CreateDocument(out.c_str(), 14), 1);
      for (int code = 301; code <= 307; ++code) to.SetParam(code, 1);
      EXPECT_EQ(to.ImportPage(from.SelectPage(1)), c.imported);
      EXPECT_EQ(to.Context()->pageCount, c.imported);
      EXPECT_EQ(to.CopyInfo(&from), 1);
      EXPECT_EQ(to.Save(), 1);
    }
    const std::string written = testing::readFile(out);
    // References to objects the file does not have are written as null.
    if (c.bodies.size() == 9) {
      EXPECT_NE(written.find("/Missing null /Free null "), std::string::npos);
      EXPECT_NE(written.find("/Annots [ "), std::string::npos);
    }
    PdfStamper check;
    ASSERT_EQ(check.Open(out.c_str(), nullptr, nullptr, nullptr, 0), 1);
    EXPECT_EQ(check.GetPageCount(), c.imported);
  }
}

}  // namespace
}  // namespace paxodor
