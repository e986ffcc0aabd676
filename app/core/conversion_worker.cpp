/*
 * Runs one conversion job on a worker thread and reports every step to an observer.
 * ConversionRunner owns the thread and the converting and stop flags that it shares with the
 * worker. start hands a copy of the job to a new ConversionWorker. Its run either goes through the
 * rows one by one, picking each output with chooseOutput, or sends every present input to one
 * engine call in convertCombined. Both paths go through convertTo, which refuses unusable settings
 * before the engine runs and then post-processes the PDF; written_ records what this run produced.
 */
#include "app/core/conversion_worker.h"

#include <system_error>

#include "app/core/engine_args.h"
#include "app/core/engine_runner.h"
#include "app/core/failure_reason.h"
#include "app/core/pdf_password.h"
#include "app/core/row_status.h"
#include "app/core/watermark_size.h"
#include "app/platform/file_util.h"

namespace paxodor {

namespace {

// Integer percentage that rounds down, and 0 for an empty total: 1 of 3 gives 33, and 3 of 8 gives
// 37.
int percent(size_t done, size_t total) {
  return total == 0 ? 0 : static_cast<int>(done * 100 / total);
}

// A succeeded row's reason line: each note that applies, none hiding another.
std::string joinNotes(const std::string& first, const std::string& second) {
  // An empty side adds nothing, so ("a", "") gives "a" with no stray "; ", and two empty notes
  // give an empty line.
  if (first.empty()) return second;
  if (second.empty()) return first;
  return first + "; " + second;
}

}  // namespace

ConversionJob ConversionJob::fromSettings(const Settings& s, std::vector<std::string> inputs) {
  ConversionJob job;
  job.inputs = std::move(inputs);
  job.mode = s.mode;
  job.outputFile = s.outputFile;
  job.outputFolder = s.outputFolder;
  job.exists = s.exists;
  job.pdfA = s.pdfA;
  job.pdf = s.pdf;
  job.watermark = s.watermark;
  job.defaultOwnerPassword = s.defaultOwnerPassword;
  return job;
}

ConversionWorker::ConversionWorker(const WorkerServices& services, ConversionObserver& observer,
                                   const std::atomic<bool>& stopRequested)
    : services_(services), observer_(observer), stopRequested_(stopRequested) {}

void ConversionWorker::sleepFor(int ms) {
  // Tests inject services_.sleep to count the time instead of waiting; without it this thread
  // really sleeps.
  if (services_.sleep) {
    services_.sleep(std::chrono::milliseconds(ms));
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

bool ConversionWorker::exists(const std::string& path) const {
  return services_.exists ? services_.exists(path) : file_util::fileExists(path);
}

std::string ConversionWorker::postProcess(const ConversionJob& job, const std::string& outputPath,
                                          std::string& note) {
  // With no post-processor the output counts as finished and note is left as it was.
  if (!services_.postProcessor) return {};
  const PostProcessResult r = services_.postProcessor->process(outputPath, job.pdf, job.watermark);
  if (r.ok) {
    // oneLine flattens the note because it ends up on a row's one-line reason.
    note = r.note.empty() ? std::string() : oneLine(r.note);
    return {};
  }
  // A failure that gives no reason still names the stage, as "post-processing: failed".
  return "post-processing: " + (r.reason.empty() ? std::string("failed") : oneLine(r.reason));
}

std::string ConversionWorker::convertTo(const ConversionJob& job,
                                        const std::vector<std::string>& inputs,
                                        const std::string& output, std::string& note) {
  // Settings that cannot protect the output as asked (a saved password that could not be
  // read back, a password the encryption cannot hold) must not let the engine run.
  const std::string protection = encryptionProblem(job.pdf, job.defaultOwnerPassword);
  if (!protection.empty()) return protection;
  // Nor may a watermark too small to be seen.
  const std::string watermark = watermarkProblem(job.watermark);
  if (!watermark.empty()) return watermark;
  // This runs only after both settings checks, so settings that fail every row never lead to an
  // output folder being created.
  const std::string folderProblem = outputFolderProblem(output);
  if (!folderProblem.empty())
    return "output folder " + outputFolderOf(output) + ": " + folderProblem;
  const auto args = buildEngineArgs(job.pdf, job.pdfA, job.defaultOwnerPassword, output, inputs);
  const EngineRunResult engine = runEngine(services_.engine, args);
  if (!engine.success) return engine.reason;
  // The output is recorded before post-processing, so it counts as written even when
  // post-processing then fails. Later rows are numbered around it, and convertCombined uses it to
  // tell a post-processing failure from an engine failure.
  written_.insert(output);
  return postProcess(job, output, note);
}

RunSummary ConversionWorker::run(const ConversionJob& job) {
  RunSummary summary;
  const size_t count = job.inputs.size();
  // A combined run with no rows sends only the closing progress 0 and runFinished.
  if (job.mode == OutputMode::OutputCombineAll) {
    if (count > 0) convertCombined(job, summary);
  } else {
    for (size_t row = 0; row < count; ++row) {
      // The flag is read only between rows, so a Stop lets the row under way finish. A Stop seen
      // before row index 2 of 8 leaves notReached at 6.
      if (stopRequested_) {
        summary.stopped = true;
        summary.notReached = count - row;
        break;
      }
      observer_.rowSelected(row);
      switch (convertOneFile(job, row)) {
        case RowEnd::kSucceeded:
          ++summary.succeeded;
          break;
        case RowEnd::kFailed:
          ++summary.failed;
          break;
        case RowEnd::kSkipped:
          ++summary.skipped;
          break;
      }
    }
  }
  // Every path ends here, so the bar goes back to 0 and runFinished is the last event, after a
  // stop or skipped rows as well.
  observer_.progressChanged(0);
  observer_.runFinished(summary);
  return summary;
}

std::string ConversionWorker::chooseOutput(const ConversionJob& job, const std::string& input,
                                           bool& skip) const {
  const std::string named = outputPathForRow(job.mode, input, job.outputFolder);
  const ExistsCheck writtenByThisRun = [this](const std::string& p) {
    return written_.count(p) > 0;
  };
  // Create-new avoids this run's outputs and the files on disk alike. The result is empty when no
  // numbered name is free, and convertOneFile turns that into a failed row.
  if (job.exists == ExistsPolicy::ExistsCreateNew) {
    return makeUniqueOutputName(
        named, [&](const std::string& p) { return writtenByThisRun(p) || exists(p); });
  }
  // Otherwise only this run's own outputs force a number, so overwrite may still replace a file
  // that existed before. The skip policy then tests the chosen name on disk: if report_001.pdf was
  // there beforehand, a second report.xps is numbered report_001.pdf and then skipped.
  const std::string output =
      writtenByThisRun(named) ? makeUniqueOutputName(named, writtenByThisRun) : named;
  skip = job.exists == ExistsPolicy::ExistsSkip && exists(output);
  return output;
}

ConversionWorker::RowEnd ConversionWorker::convertOneFile(const ConversionJob& job, size_t row) {
  status(row, row_status::kConverting1);
  const std::string& input = job.inputs[row];
  bool skip = false;
  const std::string output = chooseOutput(job, input, skip);
  // This is reported before the skip check, so a skipped row still shows the path that stopped it.
  observer_.rowOutputChosen(row, output);
  if (skip) {
    status(row, row_status::kSkipped, "the output file exists: " + output);
    // A skipped row sends no progress event.
    return RowEnd::kSkipped;
  }
  status(row, row_status::kConverting2);
  // Three converted rows give three 200 ms pauses, 600 ms in all.
  sleepFor(200);
  status(row, row_status::kConverting3);

  // A file that disappeared since it was listed, or an output folder that cannot be made,
  // fails this row only; the run goes on with the next one.
  std::string reason, note;
  if (!exists(input)) {
    reason = unreadableInputReason(input);
  } else if (output.empty()) {
    reason = "no free numbered name for the output";
  } else {
    // withoutInputPrefix removes this file's own name from an engine message about it, which
    // leaves for example "not an XPS document".
    reason = withoutInputPrefix(convertTo(job, {input}, output, note), input);
  }
  const bool ok = reason.empty();
  status(row, ok ? row_status::kSucceeded : row_status::kFailed,
         ok ? joinNotes(pdfANotAppliedNote(job.pdf, job.pdfA), note) : reason);
  observer_.progressChanged(percent(row + 1, job.inputs.size()));
  return ok ? RowEnd::kSucceeded : RowEnd::kFailed;
}

void ConversionWorker::convertCombined(const ConversionJob& job, RunSummary& summary) {
  const size_t count = job.inputs.size();
  std::string output = job.outputFile;
  // With skip and an existing combined PDF, every row is marked skipped and no engine runs. No
  // progress is sent apart from run's closing 0.
  if (job.exists == ExistsPolicy::ExistsSkip && exists(output)) {
    for (size_t row = 0; row < count; ++row) {
      observer_.rowOutputChosen(row, output);
      status(row, row_status::kSkipped, "the output file exists: " + output);
    }
    summary.skipped = count;
    return;
  }
  if (job.exists == ExistsPolicy::ExistsCreateNew) {
    // Only the disk is checked here; an empty result becomes the no-free-name failure below.
    output = makeUniqueOutputName(output, [this](const std::string& p) { return exists(p); });
  }

  // Rows whose file disappeared fail on their own; the others are combined in list order.
  std::vector<std::string> present;
  std::vector<size_t> added;
  for (size_t row = 0; row < count; ++row) {
    observer_.rowSelected(row);
    observer_.rowOutputChosen(row, output);
    if (exists(job.inputs[row])) {
      present.push_back(job.inputs[row]);
      added.push_back(row);
      status(row, row_status::kAdded);
    } else {
      status(row, row_status::kFailed, unreadableInputReason(job.inputs[row]));
      ++summary.failed;
    }
    // Listing fills the first half of the bar: with 3 rows the divisor is 6, giving 16, 33 and 50,
    // and the engine call is then followed by 70 and 90.
    observer_.progressChanged(percent(row + 1, 2 * count));
  }
  std::string reason, note;
  if (!present.empty()) {
    // When every file is missing, reason stays empty and added is empty, so no row is marked
    // succeeded.
    reason = output.empty() ? "no free numbered name for the output"
                            : convertTo(job, present, output, note);
  }
  observer_.progressChanged(70);
  sleepFor(300);
  observer_.progressChanged(90);
  // A message about one input is that row's own reason; the other rows say which file
  // kept the combined PDF from being written. A failed post-processing concerns them all.
  const bool written = written_.count(output) > 0;
  for (size_t row : added) {
    if (reason.empty()) {
      status(row, row_status::kSucceeded, joinNotes(pdfANotAppliedNote(job.pdf, job.pdfA), note));
      continue;
    }
    const std::string own = withoutInputPrefix(reason, job.inputs[row]);
    // own differs from reason when the message named this row's file, and that row gets the bare
    // message. After a written PDF every row shows the post-processing reason. Otherwise the other
    // rows read "the combined PDF was not written: <path>: not an XPS document".
    status(row, row_status::kFailed,
           own != reason || written ? own : "the combined PDF was not written: " + reason);
  }
  (reason.empty() ? summary.succeeded : summary.failed) += added.size();
}

OutputFolderCheck checkOutputFolder(const ConversionJob& job) {
  std::string path;
  switch (job.mode) {
    case OutputMode::OutputCombineAll:
      path = job.outputFile;
      break;
    case OutputMode::OutputToFolder:
      // The trailing separator makes outputFolderOf return the folder itself, so "new/folder" is
      // checked as "new/folder/".
      path = file_util::withTrailingSeparator(job.outputFolder);
      break;
    case OutputMode::OutputToSourceFolder:
      // Each row's own folder is checked later, in convertTo, so both fields stay empty.
      return {};
  }
  if (path.empty()) return {"", "no output is chosen"};
  return {outputFolderOf(path), outputFolderProblem(path)};
}

ConversionRunner::ConversionRunner(WorkerServices services, ThreadStarter starter)
    : services_(std::move(services)), starter_(std::move(starter)) {
  if (!starter_) {
    // Without an injected starter, a plain std::thread runs the body.
    starter_ = [](std::function<void()> body) { return std::thread(std::move(body)); };
  }
}

ConversionRunner::~ConversionRunner() {
  // The worker holds references to services_ and stopRequested_, so it must end before these
  // members are destroyed.
  if (thread_.joinable()) thread_.join();
}

ConversionRunner::StartResult ConversionRunner::start(ConversionJob job,
                                                      ConversionObserver& observer) {
  if (converting_) return StartResult::kAlreadyRunning;
  // Assigning to a std::thread that is still joinable calls std::terminate, so an ended run that
  // was never finished is joined first.
  if (thread_.joinable()) thread_.join();  // a finished run the GUI has not closed yet
  // A Stop pressed as the last run ended must not stop this one.
  stopRequested_ = false;
  // Set before the thread exists, so a second start made at once gets kAlreadyRunning.
  converting_ = true;
  try {
    // The job is moved into the lambda, so the worker reads its own copy, while observer is held
    // by reference.
    thread_ = starter_([this, job = std::move(job), &observer] {
      ConversionWorker(services_, observer, stopRequested_).run(job);
    });
  } catch (const std::system_error&) {
    converting_ = false;
    return StartResult::kThreadFailed;
  }
  return StartResult::kStarted;
}

void ConversionRunner::finish() {
  // On the worker thread itself, join would be an error, so the thread is left for the next start
  // or for the destructor to join.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  // Cleared only here, so converting() stays true between runFinished and this call.
  converting_ = false;
}

}  // namespace paxodor
