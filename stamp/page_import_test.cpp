// The numbered settings, the source registry and number maps, and the version a new
// document takes from its sources.

#include "stamp/page_import.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "stamp/pdf_stamper.h"
#include "writer/pw_test_support.h"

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

}  // namespace
}  // namespace paxodor
