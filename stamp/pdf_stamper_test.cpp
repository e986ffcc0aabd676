// The stamper facade on a small fixture: its idle state, the shared configuration's
// lifetime, Open's refusals, page geometry and the Info entries it sets.

#include "stamp/pdf_stamper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "reader/config/reader_config.h"
#include "stamp/testing/page_import_test_support.h"
#include "writer/pw_info.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

using testing::TempDir;
using namespace std::string_literals;

// 25 pages, MediaBox 300 x 200 and /Rotate 90 inherited; page 3 has a 280 x 180 CropBox.
std::filesystem::path copyFixture(const TempDir& dir) {
  const auto path = dir / "inherited.pdf";
  std::filesystem::copy_file(
      std::filesystem::path(PAXODOR_TEST_SRC_DIR) / "testdata" / "inherited.pdf", path);
  return path;
}

// A stamper with the fixture opened.
class OpenedStamperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = copyFixture(dir);
    original = testing::readFile(path);
    ASSERT_EQ(stamper.Open(path.c_str(), nullptr, nullptr, nullptr, 0), 1);
  }

  TempDir dir;
  testing::Quiet quiet;
  std::filesystem::path path;
  std::string original;
  PdfStamper stamper;
};

TEST(PdfStamperTest, IdleStamperDoesNothing) {
  PdfStamper stamper;
  StampSheet sheet;
  EXPECT_EQ(stamper.GetPageCount(), 0);
  EXPECT_EQ(stamper.SetInfo("t", nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(stamper.ApplySheet(&sheet, 1, 1), 0);
  EXPECT_EQ(stamper.SelectPage(1), nullptr);
  EXPECT_EQ(stamper.DrawSheet(nullptr), 0);
  EXPECT_EQ(stamper.Save(), 1);
  EXPECT_EQ(stamper.Save(), 1);
  EXPECT_EQ(stamper.Mode(), 0);
  // The reader mode is kept even when Open refuses the path.
  EXPECT_EQ(stamper.Open("", nullptr, nullptr, nullptr, 1), 0);
  EXPECT_EQ(stamper.ReaderMode(), 1);
  EXPECT_EQ(stamper.Open(nullptr, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(stamper.Document(), nullptr);
}

TEST(PdfStamperTest, LastStamperReleasesTheSharedConfig) {
  ASSERT_EQ(g_stamperCount(), 0);
  auto first = std::make_unique<PdfStamper>();
  ReaderConfig* shared = currentReaderConfig();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(g_readerConfigIndex(), 0);
  {
    PdfStamper second;
    EXPECT_EQ(g_stamperCount(), 2);
    EXPECT_EQ(currentReaderConfig(), shared) << "one configuration for all stampers";
  }
  EXPECT_EQ(currentReaderConfig(), shared);
  first.reset();
  EXPECT_EQ(g_stamperCount(), 0);
  EXPECT_EQ(g_readerConfigs(0), nullptr);
  PdfStamper again;
  EXPECT_NE(currentReaderConfig(), nullptr);
}

TEST(PdfStamperTest, OpenRefusesMissingFilesAndASecondOpen) {
  TempDir dir;
  testing::Quiet quiet;
  const auto path = copyFixture(dir);
  PdfStamper stamper;
  EXPECT_EQ(stamper.Open((dir / "missing.pdf").c_str(), nullptr, nullptr, nullptr, 0), -1);
  EXPECT_EQ(stamper.Mode(), 0);
  int32_t progress = 0;
  ASSERT_EQ(stamper.Open(path.c_str(), nullptr, nullptr, &progress, 0), 1);
  EXPECT_EQ(stamper.Mode(), 2);
  EXPECT_GE(progress, 19);
  EXPECT_EQ(stamper.GetPageCount(), 25);
  EXPECT_EQ(stamper.Open(path.c_str(), nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(stamper.Save(), 1);
  EXPECT_EQ(progress, 99);
  EXPECT_EQ(stamper.GetPageCount(), 0);
}

// Saving without an applied sheet leaves the file's bytes alone, even after SetInfo, and
// pages outside the document or an insertion are refused without writing.
TEST_F(OpenedStamperTest, NothingIsWrittenWithoutAStampedPage) {
  EXPECT_EQ(stamper.SetInfo("New title", nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  StampSheet sheet;
  StampSpec spec;
  spec.text = "MARK";
  ASSERT_EQ(sheet.AddTextStamp(spec), 1);
  // Other flags insert pages (see the import and rewrite tests).
  for (const auto& [flag, page] : {std::pair{1, 0}, {1, 26}}) {
    EXPECT_EQ(stamper.ApplySheet(&sheet, flag, page), 0) << flag << " " << page;
  }
  EXPECT_FALSE(stamper.Context()->modified);
  stamper.Save();
  EXPECT_EQ(testing::readFile(path), original);
}

TEST_F(OpenedStamperTest, SelectPageTurnsTheCropBoxWithTheRotation) {
  EXPECT_EQ(stamper.SelectPage(0), nullptr);
  EXPECT_EQ(stamper.SelectPage(26), nullptr);
  const struct {
    int page, width, height;
  } cases[] = {{1, 200, 300}, {3, 180, 280}, {25, 200, 300}};
  for (const auto& c : cases) {
    StampSheet* selected = stamper.SelectPage(c.page);
    ASSERT_EQ(selected, &stamper.sheet);
    EXPECT_EQ(stamper.SelectedRotation(), 90);
    EXPECT_EQ(stamper.SelectedWidth(), c.width) << c.page;
    EXPECT_EQ(stamper.SelectedHeight(), c.height) << c.page;
    EXPECT_EQ(selected->geometry.paperType, 0);
    EXPECT_EQ(selected->Width(-1), c.width);
    EXPECT_EQ(selected->pageSource, &stamper);
    EXPECT_EQ(selected->pageNumber, c.page);
  }
}

TEST_F(OpenedStamperTest, SetInfoReplacesOnlyTheGivenEntries) {
  PwContext* ctx = stamper.Context();
  ASSERT_EQ(stamper.SetInfo("T", "A", "S", "K", "C", "P"), 1);
  ASSERT_EQ(stamper.SetInfo("", nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  ASSERT_NE(pw_get_info(ctx, PW_INFO_TITLE), nullptr);
  EXPECT_EQ(pw_get_info(ctx, PW_INFO_TITLE)->bytes, "");
  EXPECT_EQ(pw_get_info(ctx, PW_INFO_AUTHOR)->bytes, "A");
  EXPECT_EQ(pw_get_info(ctx, PW_INFO_PRODUCER)->bytes, "P");
  // Non-ASCII UTF-8 becomes a UTF-16BE text string (a surrogate pair above U+FFFF); bytes
  // that are not UTF-8 stay as they are.
  const struct {
    const char* text;
    std::string expected;
    bool utf16;
  } cases[] = {
      {"plain (ascii)", "plain (ascii)", false},
      {"\xCE\xA9 \xE4\xB8\xAD", "\xFE\xFF\x03\xA9\x00\x20\x4E\x2D"s, true},
      {"\xF0\x9F\x98\x80", "\xFE\xFF\xD8\x3D\xDE\x00"s, true},
      {"caf\xE9", "caf\xE9", false},
      {"\xC0\xAF", "\xC0\xAF", false},
      {"\xED\xA0\x80", "\xED\xA0\x80", false},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(stamper.SetInfo(nullptr, c.text, nullptr, nullptr, nullptr, nullptr), 1);
    const PwInfoValue* value = pw_get_info(ctx, PW_INFO_AUTHOR);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->bytes, c.expected) << c.text;
    EXPECT_EQ(value->countedUtf16, c.utf16) << c.text;
  }
}

// A sheet with "DRAFT COPY" in Times-Roman at `size`, of the default geometry (594 x 792).
std::unique_ptr<StampSheet> draftSheet(int32_t size) {
  auto sheet = std::make_unique<StampSheet>();
  StampSpec spec;
  spec.fontName = "Times-Roman";
  spec.text = "DRAFT COPY";
  spec.x = spec.y = kStampCentre;
  spec.fontSize = size;
  EXPECT_EQ(sheet->AddTextStamp(spec), 1);
  return sheet;
}

// The stamper tells its caller what the page's width cut off the text stamps of the last
// ApplySheet, on whichever pages it drew, and the size of the page that gave the worst of
// it. "DRAFT COPY" at 200 points loses letters on a Letter page and all of them on a page
// 100 points wide.
TEST(PdfStamperTest, ApplySheetReportsWhatThePageWidthCutOff) {
  TempDir dir;
  testing::Quiet quiet;
  const auto path = dir / "two sizes.pdf";
  std::ofstream(path, std::ios::binary) << testing::makePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 50] >>"});
  PdfStamper stamper;
  EXPECT_EQ(stamper.LastTextFit().fit, StampTextFit::kWhole);
  ASSERT_EQ(stamper.Open(path.c_str(), nullptr, nullptr, nullptr, 0), 1);
  const struct {
    const char* name;
    int32_t size;
    int flag, page;
    const char* selection;  // two bytes, or null
    StampTextFit fit;
    int32_t width, height;
  } cases[] = {
      {"letter page", 200, 1, 1, nullptr, StampTextFit::kCut, 612, 792},
      {"narrow page", 200, 1, 2, nullptr, StampTextFit::kNothing, 100, 50},
      {"each sheet afresh", 48, 1, 1, nullptr, StampTextFit::kWhole, 0, 0},
      {"small enough", 10, 1, 2, nullptr, StampTextFit::kWhole, 0, 0},
      {"refused page", 200, 1, 3, nullptr, StampTextFit::kWhole, 0, 0},
      {"worst selected page", 200, 1, 0, "\1\1", StampTextFit::kNothing, 100, 50},
      {"selected letter page", 200, 1, 0, "\1\0", StampTextFit::kCut, 612, 792},
      {"inserted page", 200, 0, 1, nullptr, StampTextFit::kCut, 594, 792},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.selection) {
      EXPECT_EQ(stamper.SetParam(312, 0, 0, c.selection), 1);
    }
    const auto sheet = draftSheet(c.size);
    stamper.ApplySheet(sheet.get(), c.flag, c.page);
    EXPECT_EQ(stamper.LastTextFit().fit, c.fit);
    EXPECT_EQ(stamper.LastTextFit().pageWidth, c.width);
    EXPECT_EQ(stamper.LastTextFit().pageHeight, c.height);
  }
  EXPECT_EQ(stamper.Save(), 1);
}

TEST(PdfStamperTest, RoundHalfUpRoundsTowardPositiveInfinityAtHalves) {
  const struct {
    double x;
    int32_t expected;
  } cases[] = {{0.5, 1}, {1.49, 1}, {-0.5, 0}, {-1.5, -1}, {-1.51, -2}, {611.5, 612}};
  for (const auto& c : cases) EXPECT_EQ(RoundHalfUp(c.x), c.expected) << c.x;
}

}  // namespace
}  // namespace paxodor
