/*
 * Tests ConversionRunner and ConversionWorker end to end against a test engine library loaded from
 * PAXODOR_TEST_ENGINE_DIR. The engine is steered by TOLVANE_TEST_* environment variables and logs
 * what it was called with to engine.log, which engineCalls parses. Recorder stands in for the GUI:
 * it keeps each event, each row's last status, reason and output, and the summary, and its hook
 * lets a test act on the worker thread mid-run, for example to press Stop. The sleep service adds
 * to slept_ instead of waiting. Each test starts runs, calls finish to join the worker, then
 * checks events, files on disk and engine arguments.
 */
#include "app/core/conversion_worker.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <condition_variable>
#include <map>
#include <mutex>

#include "app/platform/engine_library.h"
#include "testing/temp_dir.h"

namespace paxodor {
namespace {

// Records the worker's events; `hook` runs on the worker thread after each one.
class Recorder : public ConversionObserver {
 public:
  // Runs after the event is stored and outside the lock, so it may call requestStop or read this
  // Recorder without a deadlock.
  std::function<void(const std::string&)> hook;

  void rowStatusChanged(size_t row, const std::string& status, const std::string& reason) override {
    // Later calls for a row overwrite earlier ones, so the maps end up holding each row's final
    // status and reason.
    add("status " + std::to_string(row) + " " + status);
    std::lock_guard lock(mutex_);
    statuses_[row] = status;
    reasons_[row] = reason;
  }
  // Kept out of events_, so output choices never change the event sequences the tests compare.
  void rowOutputChosen(size_t row, const std::string& path) override {
    std::lock_guard lock(mutex_);
    outputs_[row] = path;
  }
  void rowSelected(size_t row) override { add("select " + std::to_string(row)); }
  void progressChanged(int position) override { add("progress " + std::to_string(position)); }
  void runFinished(const RunSummary& summary) override {
    // Written on the worker thread without the lock; tests read summary_ only after finish has
    // joined that thread.
    summary_ = summary;
    add("finished");
  }

  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Final status of each row; rows the run never touched are missing.
  std::map<size_t, std::string> statuses() {
    std::lock_guard lock(mutex_);
    return statuses_;
  }
  // The reason that came with each row's final status.
  std::map<size_t, std::string> reasons() {
    std::lock_guard lock(mutex_);
    return reasons_;
  }
  std::map<size_t, std::string> outputs() {
    std::lock_guard lock(mutex_);
    return outputs_;
  }
  std::vector<std::string> eventsFor(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& e : events()) {
      // rfind at position 0 is a prefix test, so "status 1" would also match rows 10 and above.
      if (e.rfind(prefix, 0) == 0) out.push_back(e);
    }
    return out;
  }
  RunSummary summary_;

 private:
  // Only the push is locked; the hook runs unlocked because it may call methods that take mutex_.
  void add(const std::string& event) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(event);
    }
    if (hook) hook(event);
  }
  // Guards every container, because events arrive on the worker thread while the test thread reads
  // them.
  std::mutex mutex_;
  std::vector<std::string> events_;
  std::map<size_t, std::string> statuses_;
  std::map<size_t, std::string> reasons_;
  std::map<size_t, std::string> outputs_;
};

class FailingPostProcessor : public PostProcessor {
 public:
  std::vector<std::string> seen;
  PostProcessResult process(const std::string& path, const PdfSettings&,
                            const WatermarkSettings& w) override {
    // Path and watermark text joined by a space, so one string per call checks both.
    seen.push_back(path + " " + w.text);
    // The worker reports this as "post-processing: cannot open".
    return {false, "cannot open"};
  }
};

class RecordingPostProcessor : public PostProcessor {
 public:
  std::vector<std::string> seen;
  PostProcessResult process(const std::string& path, const PdfSettings&,
                            const WatermarkSettings&) override {
    seen.push_back(path);
    return {};
  }
};

// Succeeds with a note, as a watermark cut to fit the page gives.
class NotingPostProcessor : public PostProcessor {
 public:
  std::string note;
  PostProcessResult process(const std::string&, const PdfSettings&,
                            const WatermarkSettings&) override {
    // Succeeds with an empty reason and the chosen note, which the worker flattens to one line.
    return {true, "", note};
  }
};

class ConversionWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    engine_ = EngineLibrary::load(PAXODOR_TEST_ENGINE_DIR, &why);
    ASSERT_TRUE(engine_) << why;
    // The environment outlives a test, so a fail setting left behind would fail rows of later
    // tests.
    for (const char* v :
         {"TOLVANE_TEST_NEW_RESULT", "TOLVANE_TEST_INIT_RESULT", "TOLVANE_TEST_FAIL_INPUT"}) {
      ::unsetenv(v);
    }
    ::setenv("TOLVANE_TEST_LOG", (dir_ / "engine.log").c_str(), 1);
    services_.engine = engine_->api();
    // Counts milliseconds instead of sleeping: 200 for each converted per-file row and 300 for
    // each combined run.
    services_.sleep = [this](std::chrono::milliseconds ms) { slept_ += ms.count(); };
  }

  std::vector<std::string> makeInputs(size_t n, const std::string& prefix = "in/") {
    std::vector<std::string> out;
    // Files are named 1.xps, 2.xps and so on, so a fail setting of "2.xps" hits the second row.
    for (size_t i = 0; i < n; ++i)
      out.push_back(dir_.write(prefix + std::to_string(i + 1) + ".xps", "x"));
    return out;
  }
  ConversionJob job(OutputMode mode, std::vector<std::string> inputs) {
    ConversionJob j;
    j.mode = mode;
    j.inputs = std::move(inputs);
    // Per-file outputs go to out/ and the combined PDF to out/all.pdf; neither exists until a run
    // creates it.
    j.outputFolder = dir_.file("out/");
    j.outputFile = dir_.file("out/all.pdf");
    return j;
  }
  // One run of `j` on a runner of its own, reported to `r`.
  void runInto(Recorder& r, const ConversionJob& j) {
    // A runner of its own, so its destructor waits for the thread even if the assertion returns
    // early.
    ConversionRunner runner(services_);
    ASSERT_EQ(runner.start(j, r), ConversionRunner::StartResult::kStarted);
    runner.finish();
  }
  void run(ConversionRunner& runner, const ConversionJob& j) {
    ASSERT_EQ(runner.start(j, recorder_), ConversionRunner::StartResult::kStarted);
    runner.finish();
    EXPECT_FALSE(runner.converting());
  }
  // The argument lists the engine received, one per run call.
  std::vector<std::vector<std::string>> engineCalls() {
    std::vector<std::vector<std::string>> calls;
    const std::string log = testing::readFile(dir_.file("engine.log"));
    // Each "init" line opens a new call and each "arg=" line adds to the latest one. Other lines
    // are ignored, and calls from every run of the test add up.
    for (size_t at = 0; at < log.size();) {
      const size_t end = log.find('\n', at);
      const std::string line = log.substr(at, end - at);
      at = end + 1;
      if (line == "init") calls.emplace_back();
      if (line.rfind("arg=", 0) == 0) calls.back().push_back(line.substr(4));
    }
    return calls;
  }

  testing::TempDir dir_;
  std::unique_ptr<EngineLibrary> engine_;
  WorkerServices services_;
  Recorder recorder_;
  long long slept_ = 0;
};

TEST_F(ConversionWorkerTest, PerFileRunShowsEveryStatusAndProgressStep) {
  // Three rows give progress 33, 66 and 100, then 0, and three 200 ms pauses make 600.
  ConversionRunner runner(services_);
  run(runner, job(OutputMode::OutputToFolder, makeInputs(3)));
  const std::vector<std::string> expectedRow0 = {"status 0 Converting.", "status 0 Converting..",
                                                 "status 0 Converting...", "status 0 Succeed"};
  EXPECT_EQ(recorder_.eventsFor("status 0"), expectedRow0);
  EXPECT_EQ(recorder_.eventsFor("progress"),
            (std::vector<std::string>{"progress 33", "progress 66", "progress 100", "progress 0"}));
  EXPECT_EQ(recorder_.events().back(), "finished");
  EXPECT_EQ(recorder_.summary_.succeeded, 3u);
  EXPECT_EQ(slept_, 600);
  EXPECT_TRUE(std::filesystem::exists(dir_.file("out/2.pdf")));
  const auto calls = engineCalls();
  ASSERT_EQ(calls.size(), 3u);
  // Five fixed arguments come first, then the output, then the input.
  EXPECT_EQ(calls[1], (std::vector<std::string>{
                          "tolvane", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                          "-sOutputFile=" + dir_.file("out/2.pdf"), dir_.file("in/2.xps")}));
}

TEST_F(ConversionWorkerTest, StopDuringFileThreeOfEight) {
  ConversionRunner runner(services_);
  // Stop is pressed while the third row is under way. That row still succeeds, and rows 4 to 8 are
  // never touched.
  recorder_.hook = [&](const std::string& e) {
    if (e == "status 2 Converting...") runner.requestStop();
  };
  run(runner, job(OutputMode::OutputToSourceFolder, makeInputs(8)));
  const auto statuses = recorder_.statuses();
  EXPECT_EQ(statuses.size(), 3u);  // rows 4 to 8 keep their previous status
  EXPECT_EQ(statuses.at(2), "Succeed");
  const auto progress = recorder_.eventsFor("progress");
  // The last progress before the closing 0 is for 3 rows of 8: 300 / 8 rounds down to 37.
  EXPECT_EQ(progress[progress.size() - 2], "progress 37");
  EXPECT_EQ(progress.back(), "progress 0");
  EXPECT_TRUE(recorder_.summary_.stopped);
  EXPECT_EQ(engineCalls().size(), 3u);
  EXPECT_TRUE(std::filesystem::exists(dir_.file("in/3.pdf")));  // beside its source
  EXPECT_FALSE(std::filesystem::exists(dir_.file("in/4.pdf")));
}

TEST_F(ConversionWorkerTest, StopPressedAsARunEndsDoesNotStopTheNextRun) {
  ConversionRunner runner(services_);
  const auto inputs = makeInputs(4);
  recorder_.hook = [&](const std::string& e) {
    // Stop lands after the last row, so the first run ends normally; start clears the flag, so the
    // second run does not inherit it.
    if (e == "progress 0") runner.requestStop();  // after the last row, before "finished"
  };
  run(runner, job(OutputMode::OutputToFolder, inputs));
  recorder_.hook = nullptr;
  Recorder second;
  ASSERT_EQ(runner.start(job(OutputMode::OutputToFolder, inputs), second),
            ConversionRunner::StartResult::kStarted);
  runner.finish();
  EXPECT_EQ(second.summary_.succeeded, 4u);
  EXPECT_FALSE(second.summary_.stopped);
}

TEST_F(ConversionWorkerTest, ExistingOutputsAreSkippedOrGetNewNames) {
  const auto inputs = makeInputs(2);
  // 2.pdf and 2_001.pdf already exist, so create-new must go on to 2_002.pdf.
  dir_.write("out/1.pdf", "old");
  dir_.write("out/2.pdf", "old");
  dir_.write("out/2_001.pdf", "old");
  {
    ConversionJob j = job(OutputMode::OutputToFolder, inputs);
    j.exists = ExistsPolicy::ExistsSkip;
    ConversionRunner runner(services_);
    run(runner, j);
    EXPECT_EQ(recorder_.eventsFor("status 0"),
              (std::vector<std::string>{"status 0 Converting.", "status 0 Skiped"}));
    EXPECT_EQ(recorder_.eventsFor("progress"), (std::vector<std::string>{"progress 0"}));
    // The skip run makes no call, so the 2 calls counted in the next block belong to that run
    // alone.
    EXPECT_EQ(engineCalls().size(), 0u);
    EXPECT_EQ(testing::readFile(dir_.file("out/1.pdf")), "old");
    EXPECT_EQ(recorder_.summary_.skipped, 2u);
  }
  {
    ConversionJob j = job(OutputMode::OutputToFolder, inputs);
    j.exists = ExistsPolicy::ExistsCreateNew;
    ConversionRunner runner(services_);
    run(runner, j);
    const auto calls = engineCalls();
    ASSERT_EQ(calls.size(), 2u);
    // Index 5 is the -sOutputFile argument.
    EXPECT_EQ(calls[0][5], "-sOutputFile=" + dir_.file("out/1_001.pdf"));
    EXPECT_EQ(calls[1][5], "-sOutputFile=" + dir_.file("out/2_002.pdf"));
    EXPECT_EQ(testing::readFile(dir_.file("out/2.pdf")), "old");
  }
  {
    ConversionJob j = job(OutputMode::OutputToFolder, inputs);  // overwrite
    ConversionRunner runner(services_);
    run(runner, j);
    EXPECT_NE(testing::readFile(dir_.file("out/1.pdf")), "old");
  }
}

TEST_F(ConversionWorkerTest, CombinedRunSucceedsOrFailsAsAWhole) {
  const auto inputs = makeInputs(3);
  {
    ConversionRunner runner(services_);
    run(runner, job(OutputMode::OutputCombineAll, inputs));
    // Three rows over a divisor of 6 give 16, 33 and 50. The engine call is framed by 70 and 90,
    // and the closing 0 follows.
    EXPECT_EQ(recorder_.eventsFor("progress"),
              (std::vector<std::string>{"progress 16", "progress 33", "progress 50", "progress 70",
                                        "progress 90", "progress 0"}));
    EXPECT_EQ(recorder_.eventsFor("status 1"),
              (std::vector<std::string>{"status 1 Added", "status 1 Succeed"}));
    const auto calls = engineCalls();
    ASSERT_EQ(calls.size(), 1u);
    // The inputs are the last three arguments, in list order.
    EXPECT_EQ(std::vector<std::string>(calls[0].end() - 3, calls[0].end()), inputs);
    // Only the combined pause is counted; a combined run has no per-row pauses.
    EXPECT_EQ(slept_, 300);
    const std::string pdf = testing::readFile(dir_.file("out/all.pdf"));
    // "/Count 3" shows that the PDF holds three pages, one per input.
    EXPECT_NE(pdf.find("/Count 3"), std::string::npos);
  }
  {
    ::setenv("TOLVANE_TEST_FAIL_INPUT", "2.xps", 1);
    Recorder failing;
    ConversionRunner runner(services_);
    ASSERT_EQ(runner.start(job(OutputMode::OutputCombineAll, inputs), failing),
              ConversionRunner::StartResult::kStarted);
    runner.finish();
    // One input the engine refuses fails all three rows.
    EXPECT_EQ(failing.statuses(),
              (std::map<size_t, std::string>{{0, "Failed"}, {1, "Failed"}, {2, "Failed"}}));
    EXPECT_EQ(failing.summary_.failed, 3u);
  }
  {
    ::unsetenv("TOLVANE_TEST_FAIL_INPUT");
    ConversionJob j = job(OutputMode::OutputCombineAll, inputs);
    // all.pdf from the first block still exists, so skip marks every row without converting.
    j.exists = ExistsPolicy::ExistsSkip;
    Recorder skipping;
    ConversionRunner runner(services_);
    ASSERT_EQ(runner.start(j, skipping), ConversionRunner::StartResult::kStarted);
    runner.finish();
    EXPECT_EQ(skipping.statuses(),
              (std::map<size_t, std::string>{{0, "Skiped"}, {1, "Skiped"}, {2, "Skiped"}}));
    EXPECT_EQ(skipping.eventsFor("progress"), (std::vector<std::string>{"progress 0"}));
  }
}

TEST_F(ConversionWorkerTest, CombinedRunConvertsMoreThanAThousandRows) {
  const auto inputs = makeInputs(1005);
  ConversionRunner runner(services_);
  run(runner, job(OutputMode::OutputCombineAll, inputs));
  const auto calls = engineCalls();
  ASSERT_EQ(calls.size(), 1u);
  // Six fixed arguments (five options and the output) plus one per input, all in one call.
  EXPECT_EQ(calls[0].size(), 6u + inputs.size());
  EXPECT_EQ(recorder_.summary_.succeeded, 1005u);
  EXPECT_EQ(recorder_.statuses().at(1004), "Succeed");
}

TEST_F(ConversionWorkerTest, PostProcessingFailureFailsTheRowAndKeepsThePdf) {
  FailingPostProcessor post;
  services_.postProcessor = &post;
  ConversionJob j = job(OutputMode::OutputToFolder, makeInputs(2));
  j.watermark.text = "DRAFT";
  ConversionRunner runner(services_);
  run(runner, j);
  EXPECT_EQ(recorder_.statuses(), (std::map<size_t, std::string>{{0, "Failed"}, {1, "Failed"}}));
  EXPECT_EQ(post.seen,
            (std::vector<std::string>{dir_.file("out/1.pdf DRAFT"), dir_.file("out/2.pdf DRAFT")}));
  EXPECT_TRUE(std::filesystem::exists(dir_.file("out/1.pdf")));

  // Combined: the one post-processing call decides every row.
  Recorder combined;
  ConversionRunner runner2(services_);
  // A combined run of two fresh inputs through the same failing post-processor.
  ASSERT_EQ(runner2.start(job(OutputMode::OutputCombineAll, makeInputs(2, "c/")), combined),
            ConversionRunner::StartResult::kStarted);
  runner2.finish();
  EXPECT_EQ(combined.statuses(), (std::map<size_t, std::string>{{0, "Failed"}, {1, "Failed"}}));
  // The combined PDF was written; its post-processing failed, for every row alike.
  EXPECT_EQ(combined.reasons(),
            (std::map<size_t, std::string>{{0, "post-processing: cannot open"},
                                           {1, "post-processing: cannot open"}}));
  // Two per-file calls plus the one combined call.
  EXPECT_EQ(post.seen.size(), 3u);
}

TEST_F(ConversionWorkerTest, ARowThatCannotBeConvertedFailsAndTheRunGoesOn) {
  auto inputs = makeInputs(4);
  std::filesystem::remove(inputs[0]);  // disappeared after it was listed
  ConversionJob j = job(OutputMode::OutputToFolder, inputs);
  ::setenv("TOLVANE_TEST_FAIL_INPUT", "3.xps", 1);  // the engine fails on row 3
  ConversionRunner runner(services_);
  run(runner, j);
  EXPECT_EQ(recorder_.statuses(),
            (std::map<size_t, std::string>{
                {0, "Failed"}, {1, "Succeed"}, {2, "Failed"}, {3, "Succeed"}}));
  // Row 0 fails before the engine is called, so four rows make three calls.
  EXPECT_EQ(engineCalls().size(), 3u);  // no engine call for the missing file

  // An output folder that cannot be created (a file stands in its place).
  ::unsetenv("TOLVANE_TEST_FAIL_INPUT");
  // A file named blocked means blocked/out/ can never be created, so rows 1 to 3 fail on the
  // folder and row 0 on its missing input.
  dir_.write("blocked", "file");
  j.outputFolder = dir_.file("blocked/out/");
  Recorder blocked;
  ASSERT_EQ(runner.start(j, blocked), ConversionRunner::StartResult::kStarted);
  runner.finish();
  EXPECT_EQ(blocked.statuses().at(1), "Failed");
  EXPECT_EQ(blocked.summary_.failed, 4u);

  // A combined run leaves the missing file out and marks it.
  Recorder combined;
  ASSERT_EQ(runner.start(job(OutputMode::OutputCombineAll, inputs), combined),
            ConversionRunner::StartResult::kStarted);
  runner.finish();
  EXPECT_EQ(combined.statuses().at(0), "Failed");
  EXPECT_EQ(combined.statuses().at(3), "Succeed");
  // The missing file is left out, so the engine gets three inputs after its six fixed arguments.
  EXPECT_EQ(engineCalls().back().size(), 6u + 3u);
}

// Settings that cannot protect the outputs as asked never reach the engine: every row
// fails and nothing is written, in both kinds of run. With encryption off they are no
// concern.
TEST_F(ConversionWorkerTest, PasswordsThatCannotProtectTheOutputStopEveryRow) {
  const auto inputs = makeInputs(2);
  PdfSettings unread;
  unread.encrypt = 1;
  unread.userPassword = "user";
  unread.ownerPasswordError = "the desktop keyring did not answer";
  PdfSettings tooLong;
  tooLong.encrypt = 1;
  tooLong.userPassword = std::string(128, 'u');
  PdfSettings ownerLeftEmpty;  // the default owner password is used, and cannot be
  ownerLeftEmpty.encrypt = 1;
  const struct {
    const PdfSettings& pdf;
    const char* defaultOwner;
    const char* reason;
  } cases[] = {
      {unread, "quarbin",
       "the saved passwords could not be read: the desktop keyring did not answer"},
      {tooLong, "quarbin", "the user password is longer than 127 bytes"},
      {ownerLeftEmpty, "\xE6\x97\xA5",  // not in PDFDocEncoding
       "the default owner password (defopass) holds a character that PDF passwords cannot hold"}};
  for (const auto& c : cases) {
    for (const OutputMode mode : {OutputMode::OutputToFolder, OutputMode::OutputCombineAll}) {
      ConversionJob j = job(mode, inputs);
      j.pdf = c.pdf;
      j.defaultOwnerPassword = c.defaultOwner;
      Recorder r;
      ConversionRunner runner(services_);
      ASSERT_EQ(runner.start(j, r), ConversionRunner::StartResult::kStarted);
      runner.finish();
      EXPECT_EQ(r.statuses(), (std::map<size_t, std::string>{{0, "Failed"}, {1, "Failed"}}));
      for (const auto& [row, reason] : r.reasons()) {
        // The expected text only has to appear somewhere in the reason.
        EXPECT_NE(reason.find(c.reason), std::string::npos) << row << ": " << reason;
      }
      EXPECT_EQ(r.summary_.failed, 2u);
    }
  }
  // Every check here runs before the folder check, so none of the six runs calls the engine or
  // creates out/.
  EXPECT_TRUE(engineCalls().empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.file("out")));

  // With encryption off, the unreadable owner password is ignored and both rows convert.
  unread.encrypt = 0;
  ConversionJob j = job(OutputMode::OutputToFolder, inputs);
  j.pdf = unread;
  ConversionRunner runner(services_);
  run(runner, j);
  EXPECT_EQ(recorder_.summary_.succeeded, 2u);
}

// A watermark that is switched on with a size below 1 (a hand-edited settings file) would
// be an invisible stamp on a row that says "Succeed": every row fails before the engine
// runs and names the key. Switched off, the size is no concern.
TEST_F(ConversionWorkerTest, AWatermarkSizeBelowOneFailsEveryRow) {
  RecordingPostProcessor post;
  services_.postProcessor = &post;
  const auto inputs = makeInputs(2);
  // Zero, a negative size and the smallest int must all be refused.
  for (const int size : {0, -5, INT_MIN}) {
    for (const OutputMode mode : {OutputMode::OutputToFolder, OutputMode::OutputCombineAll}) {
      SCOPED_TRACE(std::to_string(size) +
                   (mode == OutputMode::OutputCombineAll ? " combined" : ""));
      ConversionJob j = job(mode, inputs);
      j.watermark.use = 1;
      j.watermark.fontSize = size;
      Recorder r;
      runInto(r, j);
      EXPECT_EQ(r.statuses(), (std::map<size_t, std::string>{{0, "Failed"}, {1, "Failed"}}));
      for (const auto& [row, reason] : r.reasons()) {
        EXPECT_NE(reason.find("the watermark size (fsize) must be a whole number from 1 up"),
                  std::string::npos)
            << row << ": " << reason;
      }
      EXPECT_EQ(r.summary_.failed, 2u);
    }
  }
  EXPECT_TRUE(engineCalls().empty());
  EXPECT_TRUE(post.seen.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.file("out")));

  // Off, or on with a visible size: converted and stamped as before.
  for (const auto& [use, size] : {std::pair{0, 0}, std::pair{1, 1}}) {
    ConversionJob j = job(OutputMode::OutputToFolder, inputs);
    j.watermark.use = use;
    j.watermark.fontSize = size;
    Recorder r;
    runInto(r, j);
    EXPECT_EQ(r.statuses(), (std::map<size_t, std::string>{{0, "Succeed"}, {1, "Succeed"}}))
        << use << " " << size;
  }
  // Two runs of two rows each reach the post-processor.
  EXPECT_EQ(post.seen.size(), 4u);
}

// PDF/A together with encryption gives an encrypted PDF that is not PDF/A (PDF/A does not
// allow encryption): the row still succeeds, and its reason line says what was left out.
// Either one alone leaves the line empty, as before.
TEST_F(ConversionWorkerTest, PdfAWithEncryptionSucceedsAndSaysPdfAWasNotApplied) {
  const std::string note = "PDF/A was not applied, as PDF/A does not allow encryption";
  const struct {
    int pdfA;
    int encrypt;
    std::string reason;
  } cases[] = {{1, 1, note}, {1, 0, ""}, {0, 1, ""}, {0, 0, ""}, {3, 1, ""}};
  for (const auto& c : cases) {
    for (const OutputMode mode : {OutputMode::OutputToFolder, OutputMode::OutputCombineAll}) {
      SCOPED_TRACE("pdfa=" + std::to_string(c.pdfA) + " encrypt=" + std::to_string(c.encrypt) +
                   (mode == OutputMode::OutputCombineAll ? " combined" : ""));
      ConversionJob j = job(mode, makeInputs(2));
      j.pdfA = c.pdfA;
      j.pdf.encrypt = c.encrypt;
      Recorder r;
      runInto(r, j);
      EXPECT_EQ(r.statuses(), (std::map<size_t, std::string>{{0, "Succeed"}, {1, "Succeed"}}));
      EXPECT_EQ(r.reasons(), (std::map<size_t, std::string>{{0, c.reason}, {1, c.reason}}));
      EXPECT_EQ(r.summary_.succeeded, 2u);
    }
  }

  // A row that fails says why it failed, not the note.
  ::setenv("TOLVANE_TEST_FAIL_INPUT", "1.xps", 1);
  ConversionJob j = job(OutputMode::OutputToFolder, makeInputs(1, "f/"));
  j.pdfA = 1;
  j.pdf.encrypt = 1;
  Recorder r;
  runInto(r, j);
  ::unsetenv("TOLVANE_TEST_FAIL_INPUT");
  EXPECT_EQ(r.statuses().at(0), "Failed");
  // The reason is the engine's bare message, with no PDF/A note and no input name.
  EXPECT_EQ(r.reasons().at(0), "not an XPS document");
}

// The post-processing's note stands on rows that still say "Succeed", in one line, and
// after the PDF/A note when both apply: neither hides the other.
TEST_F(ConversionWorkerTest, PostProcessingNoteStandsBesideThePdfANote) {
  NotingPostProcessor post;
  services_.postProcessor = &post;
  const std::string pdfA = "PDF/A was not applied, as PDF/A does not allow encryption";
  const std::string cut = "the watermark was cut to fit the page";
  const struct {
    int pdfA;
    std::string note, reason;
  } cases[] = {
      {0, cut, cut},
      {1, cut, pdfA + "; " + cut},
      {1, "", pdfA},
      {0, "", ""},
      {0, "the watermark\nwas cut\t", "the watermark was cut"},
  };
  for (const auto& c : cases) {
    for (const OutputMode mode : {OutputMode::OutputToFolder, OutputMode::OutputCombineAll}) {
      SCOPED_TRACE("pdfa=" + std::to_string(c.pdfA) + " note=" + c.note +
                   (mode == OutputMode::OutputCombineAll ? " combined" : ""));
      post.note = c.note;
      ConversionJob j = job(mode, makeInputs(2));
      j.pdfA = c.pdfA;
      // Encryption is on in every case, so pdfA 1 adds the PDF/A note.
      j.pdf.encrypt = 1;
      Recorder r;
      runInto(r, j);
      EXPECT_EQ(r.statuses(), (std::map<size_t, std::string>{{0, "Succeed"}, {1, "Succeed"}}));
      EXPECT_EQ(r.reasons(), (std::map<size_t, std::string>{{0, c.reason}, {1, c.reason}}));
    }
  }
}

TEST_F(ConversionWorkerTest, EngineThatGivesNoInstanceFailsTheRow) {
  for (const char* result : {"-1", "1"}) {
    ::setenv("TOLVANE_TEST_NEW_RESULT", result, 1);
    Recorder r;
    ConversionRunner runner(services_);
    ASSERT_EQ(runner.start(job(OutputMode::OutputToFolder, makeInputs(1)), r),
              ConversionRunner::StartResult::kStarted);
    runner.finish();
    EXPECT_EQ(r.statuses().at(0), "Failed") << result;
  }
  // Both runs' entries are expected exactly; there is no "init" line, so engineCalls would find no
  // call.
  EXPECT_EQ(testing::readFile(dir_.file("engine.log")), "new\nnew\nexit\ndelete\n");
}

TEST_F(ConversionWorkerTest, OneRunAtATimeAndAThreadThatCannotStartLeavesIdle) {
  // Throws as std::thread does when no thread can be made.
  ConversionRunner failing(services_, [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  EXPECT_EQ(failing.start(job(OutputMode::OutputToFolder, makeInputs(1)), recorder_),
            ConversionRunner::StartResult::kThreadFailed);
  EXPECT_FALSE(failing.converting());

  // The run stays "converting" until the GUI thread takes the finished event.
  std::mutex mutex;
  std::condition_variable cv;
  bool finished = false;
  // The hook runs on the worker thread at runFinished; the test waits for it, then checks that the
  // runner is still converting.
  recorder_.hook = [&](const std::string& e) {
    if (e != "finished") return;
    std::lock_guard lock(mutex);
    finished = true;
    cv.notify_one();
  };
  ConversionRunner runner(services_);
  ASSERT_EQ(runner.start(job(OutputMode::OutputToFolder, makeInputs(1)), recorder_),
            ConversionRunner::StartResult::kStarted);
  {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return finished; });
  }
  // Only finish, not the finished event, returns the runner to idle.
  EXPECT_TRUE(runner.converting());
  Recorder other;
  // A Start made meanwhile is refused, and other receives no event.
  EXPECT_EQ(runner.start(job(OutputMode::OutputToFolder, makeInputs(1)), other),
            ConversionRunner::StartResult::kAlreadyRunning);
  runner.finish();
  EXPECT_FALSE(runner.converting());
}

// Every way a row can fail or be skipped reaches the observer with its status and a
// reason that says what went wrong.
TEST_F(ConversionWorkerTest, EachFailureKindEndsWithItsReason) {
  FailingPostProcessor failingPost;
  const struct Case {
    const char* name;
    const char* env;  // a test engine setting (NAME=VALUE), or null
    std::function<void(ConversionJob&)> prepare;
    bool failPost;
    const char* status;
    std::string reason;
  } cases[] = {
      {"engine refuses the file", "TOLVANE_TEST_FAIL_INPUT=1.xps", nullptr, false, "Failed",
       "not an XPS document"},
      {"engine fails without naming a file", "TOLVANE_TEST_INIT_RESULT=5", nullptr, false, "Failed",
       "told to fail with 5"},
      {"engine gives no instance", "TOLVANE_TEST_NEW_RESULT=-1", nullptr, false, "Failed",
       "the engine could not start (-1)"},
      {"input gone since it was listed", nullptr,
       [](ConversionJob& j) { std::filesystem::remove(j.inputs[0]); }, false, "Failed",
       "cannot read the file: No such file or directory"},
      {"output folder cannot be created", nullptr,
       [this](ConversionJob& j) {
         dir_.write("blocked", "a file where the folder should be");
         j.outputFolder = dir_.file("blocked/out/");
       },
       false, "Failed",
       "output folder " + dir_.file("blocked/out/") +
           ": cannot create the folder: Not a directory"},
      {"post-processing fails", nullptr, nullptr, true, "Failed", "post-processing: cannot open"},
      {"output exists, skip policy", nullptr,
       [this](ConversionJob& j) {
         dir_.write("out/1.pdf", "old");
         j.exists = ExistsPolicy::ExistsSkip;
       },
       false, "Skiped", "the output file exists: " + dir_.file("out/1.pdf")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from empty folders and a cleared environment, so one case's files or
    // settings cannot change the next.
    std::filesystem::remove_all(dir_ / "in");
    std::filesystem::remove_all(dir_ / "out");
    std::filesystem::remove_all(dir_ / "blocked");
    for (const char* v :
         {"TOLVANE_TEST_NEW_RESULT", "TOLVANE_TEST_INIT_RESULT", "TOLVANE_TEST_FAIL_INPUT"}) {
      ::unsetenv(v);
    }
    if (c.env) {
      const std::string setting = c.env;
      // The setting is split at the first '=' into name and value.
      const size_t eq = setting.find('=');
      ::setenv(setting.substr(0, eq).c_str(), setting.substr(eq + 1).c_str(), 1);
    }
    ConversionJob j = job(OutputMode::OutputToFolder, makeInputs(1));
    if (c.prepare) c.prepare(j);
    // A copy, so the failing post-processor is used in this case only.
    WorkerServices services = services_;
    if (c.failPost) services.postProcessor = &failingPost;
    Recorder r;
    ConversionRunner runner(services);
    ASSERT_EQ(runner.start(j, r), ConversionRunner::StartResult::kStarted);
    runner.finish();
    EXPECT_EQ(r.statuses().at(0), c.status);
    EXPECT_EQ(r.reasons().at(0), c.reason);
  }
}

TEST_F(ConversionWorkerTest, SucceedingRowsAndIntermediateStatusesHaveNoReason) {
  Recorder r;
  recorder_.hook = nullptr;
  ConversionRunner runner(services_);
  ASSERT_EQ(runner.start(job(OutputMode::OutputToFolder, makeInputs(2)), r),
            ConversionRunner::StartResult::kStarted);
  runner.finish();
  EXPECT_EQ(r.reasons(), (std::map<size_t, std::string>{{0, ""}, {1, ""}}));
}

// In the combined mode one bad file fails every row; its own row says what is wrong with
// it and every other row names it.
TEST_F(ConversionWorkerTest, CombinedFailureNamesTheBadFile) {
  auto inputs = makeInputs(3);
  // A path that was never written, so this row fails before the engine.
  inputs.push_back(dir_.file("in/gone.xps"));
  ::setenv("TOLVANE_TEST_FAIL_INPUT", "2.xps", 1);
  ConversionRunner runner(services_);
  run(runner, job(OutputMode::OutputCombineAll, inputs));
  // The other present rows name the bad file and its message; row 1 gets the message alone.
  const std::string named =
      "the combined PDF was not written: " + inputs[1] + ": not an XPS document";
  EXPECT_EQ(recorder_.reasons(), (std::map<size_t, std::string>{
                                     {0, named},
                                     {1, "not an XPS document"},
                                     {2, named},
                                     {3, "cannot read the file: No such file or directory"}}));
  // One missing row plus the three rows of the failed combined call.
  EXPECT_EQ(recorder_.summary_.failed, 4u);
}

TEST_F(ConversionWorkerTest, AStoppedRunCountsTheRowsItDidNotReach) {
  ConversionRunner runner(services_);
  recorder_.hook = [&](const std::string& e) {
    // Stop is pressed during row 2, which fails on its input. Row 1 succeeded, and rows 3 to 5,
    // three in all, are not reached.
    if (e == "status 1 Converting...") runner.requestStop();
  };
  ::setenv("TOLVANE_TEST_FAIL_INPUT", "2.xps", 1);
  run(runner, job(OutputMode::OutputToFolder, makeInputs(5)));
  EXPECT_TRUE(recorder_.summary_.stopped);
  EXPECT_EQ(recorder_.summary_.succeeded, 1u);
  EXPECT_EQ(recorder_.summary_.failed, 1u);
  EXPECT_EQ(recorder_.summary_.notReached, 3u);
  EXPECT_EQ(recorder_.reasons().at(1), "not an XPS document");
}

// Two inputs with the same name in different folders go to one output folder: the run
// never writes over its own output, whatever the exists policy.
TEST_F(ConversionWorkerTest, SameNamesInOneRunGetNumberedOutputs) {
  const std::vector<std::string> inputs = {dir_.write("a/report.xps", "x"),
                                           dir_.write("b/report.xps", "x"),
                                           dir_.write("c/report.xps", "x")};
  // In the last case, row 0 writes report.pdf. Row 1 is numbered against this run's outputs to
  // report_001.pdf, finds that file on disk and is skipped. Row 2 gets the same name, because a
  // skipped row writes nothing.
  const struct {
    ExistsPolicy policy;
    const char* before;  // an output that exists before the run, or null
    std::vector<std::string> outputs;
    std::vector<std::string> statuses;
  } cases[] = {
      {ExistsPolicy::ExistsOverwrite,
       nullptr,
       {"report.pdf", "report_001.pdf", "report_002.pdf"},
       {"Succeed", "Succeed", "Succeed"}},
      {ExistsPolicy::ExistsCreateNew,
       nullptr,
       {"report.pdf", "report_001.pdf", "report_002.pdf"},
       {"Succeed", "Succeed", "Succeed"}},
      {ExistsPolicy::ExistsSkip,
       nullptr,
       {"report.pdf", "report_001.pdf", "report_002.pdf"},
       {"Succeed", "Succeed", "Succeed"}},
      // What was there before the run follows the policy as before.
      {ExistsPolicy::ExistsOverwrite,
       "report.pdf",
       {"report.pdf", "report_001.pdf", "report_002.pdf"},
       {"Succeed", "Succeed", "Succeed"}},
      {ExistsPolicy::ExistsCreateNew,
       "report.pdf",
       {"report_001.pdf", "report_002.pdf", "report_003.pdf"},
       {"Succeed", "Succeed", "Succeed"}},
      // The numbered name is skipped like any other output that was there before.
      {ExistsPolicy::ExistsSkip,
       "report_001.pdf",
       {"report.pdf", "report_001.pdf", "report_001.pdf"},
       {"Succeed", "Skiped", "Skiped"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.policy)) + (c.before ? c.before : ""));
    std::filesystem::remove_all(dir_ / "out");
    // At most one output exists beforehand, written as "old".
    if (c.before) dir_.write(std::string("out/") + c.before, "old");
    ConversionJob j = job(OutputMode::OutputToFolder, inputs);
    j.exists = c.policy;
    Recorder r;
    ConversionRunner runner(services_);
    ASSERT_EQ(runner.start(j, r), ConversionRunner::StartResult::kStarted);
    runner.finish();
    for (size_t i = 0; i < inputs.size(); ++i) {
      EXPECT_EQ(r.outputs().at(i), dir_ / ("out/" + c.outputs[i])) << i;
      EXPECT_EQ(r.statuses().at(i), c.statuses[i]) << i;
    }
    // Each output written holds its own conversion (one page each, none lost).
    for (size_t i = 0; i < inputs.size(); ++i) {
      if (c.statuses[i] == "Succeed") {
        // One page in each written output shows that no row wrote over another.
        EXPECT_NE(testing::readFile(dir_ / ("out/" + c.outputs[i])).find("/Count 1"),
                  std::string::npos);
      }
    }
  }
}

TEST_F(ConversionWorkerTest, OutputFolderIsCheckedBeforeTheRun) {
  ConversionJob j = job(OutputMode::OutputToFolder, makeInputs(1));
  j.outputFolder = dir_.file("new/folder");  // created, no trailing separator needed
  EXPECT_EQ(checkOutputFolder(j).problem, "");
  EXPECT_EQ(checkOutputFolder(j).folder, dir_.file("new/folder/"));
  // The check creates a missing folder.
  EXPECT_TRUE(std::filesystem::is_directory(dir_.file("new/folder")));

  dir_.write("file", "x");
  j.outputFolder = dir_.file("file/sub/");
  // A path running through a file cannot be created as a folder.
  EXPECT_EQ(checkOutputFolder(j).problem, "cannot create the folder: Not a directory");
  j.mode = OutputMode::OutputCombineAll;
  j.outputFile = dir_.file("file/all.pdf");
  EXPECT_EQ(checkOutputFolder(j).folder, dir_.file("file/"));
  // The parent exists but is a file, which gives "not a folder" rather than a creation error.
  EXPECT_EQ(checkOutputFolder(j).problem, "not a folder");
  j.outputFile.clear();
  EXPECT_EQ(checkOutputFolder(j).problem, "no output is chosen");
  j.mode = OutputMode::OutputToSourceFolder;  // one folder per source: checked per row
  EXPECT_EQ(checkOutputFolder(j).problem, "");

  if (::geteuid() != 0) {  // the superuser writes anywhere
    std::filesystem::create_directories(dir_ / "locked");
    // Read and execute only, so nothing can be written in the folder.
    std::filesystem::permissions(
        dir_ / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    j.mode = OutputMode::OutputToFolder;
    j.outputFolder = dir_.file("locked/");
    EXPECT_EQ(checkOutputFolder(j).problem, "cannot write in the folder: Permission denied");
    std::filesystem::permissions(dir_ / "locked", std::filesystem::perms::owner_all);
  }
}

}  // namespace
}  // namespace paxodor
