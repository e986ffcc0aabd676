#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/core/output_naming.h"
#include "app/core/post_processor.h"
#include "app/core/settings.h"
#include "app/platform/engine_api.h"

namespace paxodor {

// What one run converts: a copy of the rows and of the settings taken when Start is
// pressed. The worker reads nothing else, so edits made elsewhere cannot reach a run.
struct ConversionJob {
  std::vector<std::string> inputs;  // the rows' paths in list order
  OutputMode mode = OutputMode::OutputToFolder;
  std::string outputFile;
  std::string outputFolder;
  ExistsPolicy exists = ExistsPolicy::ExistsOverwrite;
  int pdfA = 0;
  PdfSettings pdf;
  WatermarkSettings watermark;
  std::string defaultOwnerPassword = kDefaultOwnerPassword;

  static ConversionJob fromSettings(const Settings& settings, std::vector<std::string> inputs);
};

struct RunSummary {
  size_t succeeded = 0;
  size_t failed = 0;
  size_t skipped = 0;
  bool stopped = false;   // a Stop ended the run before its last row
  size_t notReached = 0;  // rows a Stop left as they were
};

// The worker's events, called on the worker thread in the order they happen. The GUI
// forwards each to its own thread (queued signals) and changes its widgets there:
//   rowStatusChanged -> the row's "Status" text and a short reason: why it failed or
//                       was skipped, or for "Succeed" what the output lacks (PDF/A left
//                       out for encryption, a watermark cut to fit the page; several
//                       such notes are joined with "; "); empty otherwise
//   rowSelected      -> select that row alone and scroll to it ("Selected: 1")
//   rowOutputChosen  -> the output file a row is converted into (the GUI may ignore it)
//   progressChanged  -> the progress bar's position (0..100)
//   runFinished      -> the last event of a run: the GUI calls ConversionRunner::finish(),
//                       puts the Start button back, enables the controls and shows the
//                       summary; the selection stays on the row the run was on.
class ConversionObserver {
 public:
  virtual ~ConversionObserver() = default;
  virtual void rowStatusChanged(size_t row, const std::string& status,
                                const std::string& reason) = 0;
  virtual void rowSelected(size_t row) = 0;
  virtual void rowOutputChosen(size_t /*row*/, const std::string& /*outputPath*/) {}
  virtual void progressChanged(int position) = 0;
  virtual void runFinished(const RunSummary& summary) = 0;
};

// What the worker uses of the outside world; tests replace the clock and the file checks.
struct WorkerServices {
  EngineApi engine;
  PostProcessor* postProcessor = nullptr;                // null: no post-processing
  std::function<void(std::chrono::milliseconds)> sleep;  // default: this thread sleeps
  ExistsCheck exists;                                    // default: file_util::fileExists
};

// Where a run's output goes and whether it can go there; for the GUI and the tools to
// check at Start, before any file is converted. The folder of the combined PDF or the
// chosen output folder is created when missing; the source-folder mode has no one folder
// (each row then fails on its own when its folder cannot be written).
struct OutputFolderCheck {
  std::string folder;   // empty: nothing to check
  std::string problem;  // empty: usable
};
OutputFolderCheck checkOutputFolder(const ConversionJob& job);

// One run, synchronously on the calling thread. Ends with progress 0 and runFinished.
//
// Within one run, an output this run has already written counts as existing whatever
// the exists policy, and the row gets the next numbered name: two inputs named
// report.xps in different folders give report.pdf and report_001.pdf, not one file
// written twice.
class ConversionWorker {
 public:
  ConversionWorker(const WorkerServices& services, ConversionObserver& observer,
                   const std::atomic<bool>& stopRequested);
  RunSummary run(const ConversionJob& job);

 private:
  enum class RowEnd { kSucceeded, kFailed, kSkipped };

  RowEnd convertOneFile(const ConversionJob& job, size_t row);
  void convertCombined(const ConversionJob& job, RunSummary& summary);
  // The output of a per-file row after the exists policy and this run's own outputs;
  // `skip` is set when the skip policy leaves the row out. Empty when create-new finds no
  // free name.
  std::string chooseOutput(const ConversionJob& job, const std::string& input, bool& skip) const;
  // The engine run and the post-processing of one output. Empty when both went well,
  // else why not: settings that cannot give the output asked for, the engine's own
  // message (which may name one of `inputs`) or the post-processing's reason. `note`
  // gets the post-processing's note when it went well.
  std::string convertTo(const ConversionJob& job, const std::vector<std::string>& inputs,
                        const std::string& output, std::string& note);
  std::string postProcess(const ConversionJob& job, const std::string& outputPath,
                          std::string& note);
  void status(size_t row, const char* text, const std::string& reason = {}) {
    observer_.rowStatusChanged(row, text, reason);
  }
  void sleepFor(int ms);
  bool exists(const std::string& path) const;

  const WorkerServices& services_;
  ConversionObserver& observer_;
  const std::atomic<bool>& stopRequested_;
  std::set<std::string> written_;  // the outputs this run has written
};

// The run state shared by the GUI thread and the worker: whether a run is active and
// whether Stop was pressed. Both are atomics; only the GUI thread starts a run and only
// the GUI thread (on runFinished) returns to idle, so a late click can never start a
// second run or change settings under a running one.
//
// GUI use:
//   Start pressed, not converting: runner.start(ConversionJob::fromSettings(settings,
//                                  model.paths()), observer); on kThreadFailed stay idle
//                                  and tell the user.
//   Start pressed while converting: runner.requestStop() (per-file modes stop before the
//                                  next row; a combined run goes to its end).
//   runFinished event (GUI thread): runner.finish().
//   Close requested: refused while runner.converting().
class ConversionRunner {
 public:
  enum class StartResult { kStarted, kAlreadyRunning, kThreadFailed };
  using ThreadStarter = std::function<std::thread(std::function<void()>)>;

  explicit ConversionRunner(WorkerServices services, ThreadStarter starter = {});
  ~ConversionRunner();  // waits for a run still under way
  ConversionRunner(const ConversionRunner&) = delete;
  ConversionRunner& operator=(const ConversionRunner&) = delete;

  // `observer` must live until finish() has returned.
  StartResult start(ConversionJob job, ConversionObserver& observer);
  void requestStop() { stopRequested_ = true; }
  bool converting() const { return converting_; }
  // Stop was pressed and the run has not ended yet (the file under way is finishing).
  bool stopping() const { return converting_ && stopRequested_; }
  // Waits for the worker thread to end and returns to idle. Call it on the GUI thread
  // when runFinished arrives (it then returns at once), or to wait for a run (tools).
  void finish();

 private:
  WorkerServices services_;
  ThreadStarter starter_;
  std::atomic<bool> converting_{false};
  std::atomic<bool> stopRequested_{false};
  std::thread thread_;
};

}  // namespace paxodor
