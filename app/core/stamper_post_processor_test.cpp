// The post-processing with the real stamper on small real PDFs, each result checked with
// qpdf and mutool; then through the conversion worker with the test engine.
#include "app/core/stamper_post_processor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>

#include "app/core/conversion_worker.h"
#include "app/core/testing/post_process_test_support.h"
#include "app/platform/engine_library.h"
#include "reader/crypto/testing/test_command.h"
#include "testing/temp_dir.h"

namespace paxodor {
namespace {

using testing::countOf;
using ::testing::HasSubstr;
using testing::infoEntries;
using ::testing::Not;
using testing::readFile;
using testing::runCommand;
using testing::shellQuote;
using testing::StatusRecorder;
using testing::TempDir;

const std::filesystem::path kCorpus =
    std::filesystem::path(PAXODOR_SOURCE_DIR).parent_path() / "shared" / "corpus" / "sample-pdfs";
const std::filesystem::path kOnePage = kCorpus / "001-trivial/minimal-document.pdf";
const std::filesystem::path kFourPages = kCorpus / "004-pdflatex-4-pages/pdflatex-4-pages.pdf";

std::string passwordOption(const std::string& password) {
  return password.empty() ? "" : "--password=" + shellQuote(password) + " ";
}

testing::CommandResult run(const std::string& command) { return runCommand(command + " 2>&1"); }

void expectClean(const std::string& pdf, const std::string& password = "") {
  const auto check = run("qpdf --check " + passwordOption(password) + shellQuote(pdf));
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_THAT(check.output, Not(HasSubstr("WARNING"))) << pdf;
}

int pageCount(const std::string& pdf, const std::string& password = "") {
  const auto r = run("qpdf --show-npages " + passwordOption(password) + shellQuote(pdf));
  return r.status == 0 ? std::stoi(r.output) : -1;
}

std::string pageText(const std::string& pdf, int page, const std::string& password = "") {
  return run("mutool draw -F txt " + (password.empty() ? "" : "-p " + shellQuote(password) + " ") +
             "-o - " + shellQuote(pdf) + " " + std::to_string(page))
      .output;
}

// The engine's bytes stay a prefix, and exactly one update (one more "%%EOF") follows.
void expectOneUpdate(const std::string& before, const std::string& after) {
  ASSERT_GT(after.size(), before.size());
  EXPECT_EQ(after.substr(0, before.size()), before);
  EXPECT_EQ(countOf(after, "%%EOF"), countOf(before, "%%EOF") + 1);
  EXPECT_TRUE(after.ends_with("%%EOF\r\n"));
}

class StamperPostProcessorTest : public ::testing::Test {
 protected:
  std::string copy(const std::filesystem::path& from, const std::string& name) {
    const std::string to = dir_.file(name);
    std::filesystem::copy_file(from, to);
    return to;
  }
  // RC4 128-bit revision 3, as the engine encrypts. qpdf writes the /Encrypt dictionary as
  // an object of its own, mutool (like the engine) into the trailer.
  std::string encrypted(const std::string& name, bool directEncrypt) {
    const std::string to = dir_.file(name);
    const std::string from = shellQuote(kFourPages.string());
    const auto made = run(
        directEncrypt
            ? "mutool clean -E rc4-128 -U 'user pw' -O 'owner pw' " + from + " " + shellQuote(to)
            : "qpdf --static-id --allow-weak-crypto --encrypt 'user pw' 'owner pw' 128 "
              "--use-aes=n -- " +
                  from + " " + shellQuote(to));
    EXPECT_EQ(made.status, 0) << made.output;
    EXPECT_EQ(readFile(to).find("/Encrypt<<") != std::string::npos, directEncrypt);
    return to;
  }

  TempDir dir_;
  StamperPostProcessor post_;
};

TEST_F(StamperPostProcessorTest, EveryDocumentGetsTheInformationAsAnUpdate) {
  struct Case {
    const char* name;
    std::filesystem::path file;
    PdfSettings pdf;
    std::map<std::string, std::string> info;  // expected entries
  };
  PdfSettings set;
  set.title =
      "Report (draft) \\ \xC3\x9C"
      "bersicht";  // PDF delimiters and a non-ASCII letter
  set.author = "Ana Lopez";
  set.subject = "Subject";
  set.keywords = "one, two";
  set.creator = "Creator";
  set.producer = "Own Producer";
  const auto infoDefaults = testing::defaultInfoEntries();
  // No page marks the update; the information is written all the same.
  const std::string noPages = dir_ / "empty.pdf";
  ASSERT_EQ(run("qpdf --empty " + shellQuote(noPages)).status, 0);
  const std::vector<Case> cases = {
      {"nothing set", kOnePage, {}, infoDefaults},
      {"no pages", noPages, set, {{"Title", set.title}, {"Producer", "Own Producer"}}},
      {"everything set",
       kFourPages,
       set,
       {{"Title", set.title},
        {"Author", "Ana Lopez"},
        {"Subject", "Subject"},
        {"Keywords", "one, two"},
        {"Creator", "Creator"},
        {"Producer", "Own Producer"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = copy(c.file, std::string(c.name) + ".pdf");
    const std::string before = readFile(pdf);
    const int pages = pageCount(pdf);
    const WatermarkSettings off;  // its default text "watermark" must not appear
    const PostProcessResult r = post_.process(pdf, c.pdf, off);
    EXPECT_TRUE(r.ok) << r.reason;
    expectOneUpdate(before, readFile(pdf));
    expectClean(pdf);
    EXPECT_EQ(pageCount(pdf), pages);
    const auto info = infoEntries(pdf, "");
    for (const auto& [key, value] : c.info) EXPECT_EQ(info.at(key), value) << key;
    for (int page = 1; page <= pages; ++page) {
      EXPECT_THAT(pageText(pdf, page), Not(HasSubstr("watermark"))) << page;
    }
  }
}

TEST_F(StamperPostProcessorTest, WatermarkGoesOnEveryPage) {
  const std::string pdf = copy(kFourPages, "four.pdf");
  WatermarkSettings mark;
  mark.use = 1;
  mark.text = "PAXMARK";
  mark.fontSize = 30;
  mark.position = WatermarkPosition::Centre;
  mark.rotate = 45;
  const PostProcessResult r = post_.process(pdf, {}, mark);
  EXPECT_TRUE(r.ok) << r.reason;
  expectClean(pdf);
  for (int page = 1; page <= 4; ++page) EXPECT_THAT(pageText(pdf, page), HasSubstr("PAXMARK"));
}

// A word of the watermark wider than the page keeps only what fits, and the result says
// so in a note. When nothing of it fits a page the file fails, names the size and the
// page, and keeps the engine's bytes: no page of it gets the watermark. Times-Roman on the
// A4 page (595 points wide): "DRAFT" at 200 points is 656 wide, "DRAF" 533, "D" at 1000
// points 722.
TEST_F(StamperPostProcessorTest, AWatermarkWiderThanThePageIsCutOrFailsTheFile) {
  // A Letter page, then a page 100 x 50 on which not one letter of it fits at 200 points.
  const std::string page1 = dir_.write("p1.txt", "%%MediaBox 0 0 612 792\n0 0 1 rg 9 9 9 9 re f\n");
  const std::string page2 = dir_.write("p2.txt", "%%MediaBox 0 0 100 50\n0 0 1 rg 9 9 9 9 re f\n");
  const std::string mixed = dir_.file("mixed.pdf");
  const auto made = run("mutool create -o " + shellQuote(mixed) + " " + shellQuote(page1) + " " +
                        shellQuote(page2));
  ASSERT_EQ(made.status, 0) << made.output;
  const std::string cutNote =
      "the watermark was cut to fit the page, as a word of it is wider than the page at 200 "
      "points";
  const struct {
    const char* name;
    std::filesystem::path file;
    int use, size;
    bool ok;
    std::string reasonOrNote;
    std::string shown;  // the watermark's lines on page 1, as mutool reads them
  } cases[] = {
      {"fits", kOnePage, 1, 48, true, "", "DRAFT COPY"},
      {"cut", kOnePage, 1, 200, true, cutNote, "DRAF\nCOPY"},
      {"nothing fits", kOnePage, 1, 1000, false,
       "the watermark at 1000 points is too large for page 1 (595 x 841 points): nothing of it "
       "fits; the engine's PDF is kept as it was",
       ""},
      {"nothing fits the second page", mixed, 1, 200, false,
       "the watermark at 200 points is too large for page 2 (100 x 50 points): nothing of it "
       "fits; the engine's PDF is kept as it was",
       ""},
      {"switched off", kOnePage, 0, 1000, true, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = copy(c.file, std::string(c.name) + ".pdf");
    const std::string before = readFile(pdf);
    WatermarkSettings mark;
    mark.use = c.use;
    mark.text = "DRAFT COPY";
    mark.fontSize = c.size;
    mark.position = WatermarkPosition::Centre;
    const PostProcessResult r = post_.process(pdf, {}, mark);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(c.ok ? r.note : r.reason, c.reasonOrNote);
    EXPECT_EQ(c.ok ? r.reason : r.note, "");
    if (!c.ok) {
      EXPECT_EQ(readFile(pdf), before);
      continue;
    }
    expectOneUpdate(before, readFile(pdf));
    expectClean(pdf);
    const std::string text = pageText(pdf, 1);
    if (c.shown.empty()) {
      EXPECT_THAT(text, Not(HasSubstr("DRAF")));
    } else {
      EXPECT_THAT(text, HasSubstr(c.shown));
    }
  }
}

// The engine encrypts with both passwords; the settings may hold them either way round.
// The watermark page's list and the stamper's codes run in the same order. An index that no
// list holds goes on by the same rule, also at the ends of the integer range.
TEST(StampPositionCodeTest, ListOrderIsTheStampersCodeOrder) {
  const struct {
    WatermarkPosition position;
    int32_t code;
  } cases[] = {
      {WatermarkPosition::TopLeft, kStampTopLeft},
      {WatermarkPosition::TopCentre, kStampTopCentre},
      {WatermarkPosition::TopRight, kStampTopRight},
      {WatermarkPosition::RightCentre, kStampMiddleRight},
      {WatermarkPosition::BottomRight, kStampBottomRight},
      {WatermarkPosition::BottomCentre, kStampBottomCentre},
      {WatermarkPosition::BottomLeft, kStampBottomLeft},
      {WatermarkPosition::LeftCentre, kStampMiddleLeft},
      {WatermarkPosition::Centre, kStampCentre},
      {static_cast<WatermarkPosition>(12), -13},
      {static_cast<WatermarkPosition>(-1), 0},
      {static_cast<WatermarkPosition>(INT32_MAX), INT32_MIN},
      {static_cast<WatermarkPosition>(INT32_MIN), INT32_MAX},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stampPositionCode(c.position), c.code) << static_cast<int>(c.position);
    WatermarkSettings mark;
    mark.position = c.position;
    const StampSpec spec = watermarkStampSpec(mark);
    EXPECT_EQ(spec.x, c.code);
    EXPECT_EQ(spec.y, c.code);
  }
}

TEST_F(StamperPostProcessorTest, EncryptedOutputOpensWithTheSettingsPasswords) {
  struct Case {
    const char* name;
    std::string user, owner;  // as the settings hold them
    bool opens;
  };
  const std::vector<Case> cases = {
      {"as set", "user pw", "owner pw", true},
      {"swapped", "owner pw", "user pw", true},
      {"user only", "user pw", "", true},
      {"user box empty, owner box wrong", "", "wrong", false},
      {"both wrong", "nope", "wrong", false},
  };
  int n = 0;
  for (const bool direct : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (direct ? ", direct /Encrypt" : ", /Encrypt object"));
      const std::string pdf = encrypted("enc" + std::to_string(n++) + ".pdf", direct);
      const std::string before = readFile(pdf);
      PdfSettings settings;
      settings.encrypt = 1;
      settings.userPassword = c.user;
      settings.ownerPassword = c.owner;
      settings.title = "Secret title";
      WatermarkSettings mark;
      mark.use = 1;
      mark.text = "PAXMARK";
      const PostProcessResult r = post_.process(pdf, settings, mark);
      EXPECT_EQ(r.ok, c.opens) << r.reason;
      if (!c.opens) {
        EXPECT_THAT(r.reason, ::testing::StartsWith("no password in the settings opens the PDF"));
        EXPECT_EQ(readFile(pdf), before);
        continue;
      }
      expectOneUpdate(before, readFile(pdf));
      expectClean(pdf, "user pw");
      EXPECT_EQ(infoEntries(pdf, "user pw").at("Title"), "Secret title");
      EXPECT_EQ(infoEntries(pdf, "owner pw").at("Producer"), "Vantrel Paxodor");
      EXPECT_THAT(pageText(pdf, 4, "user pw"), HasSubstr("PAXMARK"));
      // Still locked without a password.
      EXPECT_THAT(run("qpdf --check " + shellQuote(pdf)).output, HasSubstr("invalid password"));
    }
  }
}

// AES-256 is an encryption the update cannot write: with the right passwords the row
// fails for that reason (not for a password), and the engine's bytes stay as they were.
TEST_F(StamperPostProcessorTest, Aes256SourcesAreNamedAndKept) {
  const struct {
    const char* name;
    const char* options;
  } revisions[] = {{"r5.pdf", "--force-R5"}, {"r6.pdf", ""}};
  for (const auto& revision : revisions) {
    SCOPED_TRACE(revision.name);
    const std::string pdf = dir_.file(revision.name);
    const auto made =
        run("qpdf --static-id --allow-weak-crypto --encrypt 'user pw' 'owner pw' 256 " +
            std::string(revision.options) + " -- " + shellQuote(kFourPages.string()) + " " +
            shellQuote(pdf));
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string before = readFile(pdf);
    PdfSettings settings;
    settings.encrypt = 1;
    settings.userPassword = "user pw";
    settings.ownerPassword = "owner pw";
    const PostProcessResult r = post_.process(pdf, settings, {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason,
              "the file's encryption (AES-256) is one the update cannot write; the engine's PDF "
              "is kept as it was");
    EXPECT_EQ(readFile(pdf), before);
  }
}

TEST_F(StamperPostProcessorTest, OutputsWithoutAnUpdate) {
  const std::string garbage = dir_.write("garbage.pdf", "not a PDF at all\n");
  const std::string truncated = dir_.write("cut.pdf", readFile(kOnePage.string()).substr(0, 15));
  // A failure says why, with the reader's own first error when it gave one, also where the
  // reader could open the file only by rebuilding its cross-reference table.
  const std::string kept = "; the engine's PDF is kept as it was";
  const std::string unreadable =
      "the PDF cannot be opened for an update (Couldn't read xref table)" + kept;
  const std::string rebuilt =
      "document cannot be updated in place: its cross-reference table is damaged and had to be "
      "rebuilt (";
  const std::filesystem::path sources =
      std::filesystem::path(PAXODOR_SOURCE_DIR) / "stamp/testdata";
  const struct {
    std::string path;
    bool ok;
    std::string reason;
  } cases[] = {
      {garbage, false, unreadable},
      {truncated, false, unreadable},
      {copy(sources / "unread-xref.pdf", "unread-xref.pdf"), false,
       rebuilt + "Couldn't read xref table)" + kept},
      {copy(sources / "null-catalog.pdf", "null-catalog.pdf"), false,
       rebuilt + "Catalog object is wrong type (null))" + kept},
      {copy(sources / "looping-tree.pdf", "looping-tree.pdf"), false,
       "document cannot be updated: its page tree loops back on itself, a node listing itself or "
       "a node above it among its kids (Loop in Pages tree)" +
           kept},
      {dir_ / "missing.pdf", false, "the output file cannot be read: No such file or directory"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const bool existed = std::filesystem::exists(c.path);
    const std::string before = readFile(c.path);
    const PostProcessResult r = post_.process(c.path, {}, {});
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_EQ(readFile(c.path), before);
    EXPECT_EQ(std::filesystem::exists(c.path), existed);
  }
}

// A write that fails half-way (here the file-size limit; a full disk alike) must neither
// count as success nor leave a broken update behind.
TEST_F(StamperPostProcessorTest, UpdateThatCannotBeWrittenLeavesTheEngineBytes) {
  const std::string pdf = copy(kFourPages, "limited.pdf");
  const std::string before = readFile(pdf);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = old;
  limited.rlim_cur = before.size() + 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  WatermarkSettings mark;
  mark.use = 1;
  const PostProcessResult r = post_.process(pdf, {}, mark);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(r.ok);
  // The writer's own report completes the reason ("short write", "closing the output
  // failed", as the stream buffer meets the limit).
  EXPECT_THAT(r.reason, ::testing::MatchesRegex("the update could not be written \\(.+\\)"));
  EXPECT_EQ(readFile(pdf), before);
}

TEST_F(StamperPostProcessorTest, WorkerPostProcessesEachOutputOnce) {
  std::string why;
  const auto engine = EngineLibrary::load(PAXODOR_TEST_ENGINE_DIR, &why);
  ASSERT_TRUE(engine) << why;
  ::unsetenv("TOLVANE_TEST_LOG");
  const auto post = makeDefaultPostProcessor();
  WorkerServices services;
  services.engine = engine->api();
  services.postProcessor = post.get();
  services.sleep = [](std::chrono::milliseconds) {};

  ConversionJob job;
  for (const char* name : {"a.xps", "b.xps", "c.xps"}) job.inputs.push_back(dir_.write(name, "x"));
  job.outputFolder = dir_.file("out/");
  job.outputFile = dir_.file("all.pdf");
  job.pdf.producer = "Row producer";
  job.watermark.use = 1;
  job.watermark.text = "PAXMARK";
  for (const OutputMode mode : {OutputMode::OutputToFolder, OutputMode::OutputCombineAll}) {
    job.mode = mode;
    StatusRecorder rows;
    ConversionRunner runner(services);
    ASSERT_EQ(runner.start(job, rows), ConversionRunner::StartResult::kStarted);
    runner.finish();
    EXPECT_EQ(rows.statuses,
              (std::map<size_t, std::string>{{0, "Succeed"}, {1, "Succeed"}, {2, "Succeed"}}));
  }
  for (const std::string& pdf : {dir_ / "out/a.pdf", dir_ / "out/c.pdf", dir_ / "all.pdf"}) {
    SCOPED_TRACE(pdf);
    const std::string bytes = readFile(pdf);
    EXPECT_EQ(countOf(bytes, "%%EOF"), 2u) << "one update";
    expectClean(pdf);
    EXPECT_EQ(infoEntries(pdf, "").at("Producer"), "Row producer");
    const int pages = pageCount(pdf);
    EXPECT_EQ(pages, pdf.ends_with("all.pdf") ? 3 : 1);
    for (int page = 1; page <= pages; ++page) {
      EXPECT_THAT(pageText(pdf, page), HasSubstr("PAXMARK"));
    }
  }
}

}  // namespace
}  // namespace paxodor
