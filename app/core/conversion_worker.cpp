#include "app/core/conversion_worker.h"

#include <unistd.h>

#include <system_error>

#include "app/core/engine_args.h"
#include "app/core/engine_runner.h"
#include "app/core/pdf_password.h"
#include "app/core/row_status.h"
#include "app/platform/file_util.h"

namespace paxodor {

namespace {

int percent(size_t done, size_t total) {
  return total == 0 ? 0 : static_cast<int>(done * 100 / total);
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
  if (services_.sleep) {
    services_.sleep(std::chrono::milliseconds(ms));
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

bool ConversionWorker::exists(const std::string& path) const {
  return services_.exists ? services_.exists(path) : file_util::fileExists(path);
}

bool ConversionWorker::prepareOutputFolder(const std::string& outputPath) const {
  if (!file_util::createDirectories(outputPath)) return false;
  const SplitPath parts = splitPath(outputPath);
  const std::string folder = parts.folder.empty() ? "." : parts.folder;
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool ConversionWorker::encryptionAllowed(const ConversionJob& job) const {
  // The reason (encryptionProblem) is what the row's failure means; rows carry no reason
  // yet, so it ends here.
  return encryptionProblem(job.pdf, job.defaultOwnerPassword).empty();
}

bool ConversionWorker::postProcess(const ConversionJob& job, const std::string& outputPath) {
  if (!services_.postProcessor) return true;
  return services_.postProcessor->process(outputPath, job.pdf, job.watermark).ok;
}

RunSummary ConversionWorker::run(const ConversionJob& job) {
  RunSummary summary;
  const size_t count = job.inputs.size();
  if (job.mode == OutputMode::OutputCombineAll) {
    if (count > 0) convertCombined(job, summary);
  } else {
    for (size_t row = 0; row < count; ++row) {
      if (stopRequested_) {
        summary.stopped = true;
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
  observer_.progressChanged(0);
  observer_.runFinished(summary);
  return summary;
}

ConversionWorker::RowEnd ConversionWorker::convertOneFile(const ConversionJob& job, size_t row) {
  status(row, row_status::kConverting1);
  const std::string& input = job.inputs[row];
  std::string output = outputPathForRow(job.mode, input, job.outputFolder);
  if (job.exists == ExistsPolicy::ExistsSkip && exists(output)) {
    observer_.rowOutputChosen(row, output);
    status(row, row_status::kSkipped);
    return RowEnd::kSkipped;
  }
  if (job.exists == ExistsPolicy::ExistsCreateNew) {
    output = makeUniqueOutputName(output, [this](const std::string& p) { return exists(p); });
  }
  observer_.rowOutputChosen(row, output);
  const auto args = buildEngineArgs(job.pdf, job.pdfA, job.defaultOwnerPassword, output, {input});
  status(row, row_status::kConverting2);
  sleepFor(200);
  status(row, row_status::kConverting3);

  // A file that disappeared since it was listed, or an output folder that cannot be made,
  // fails this row only; the run goes on with the next one.
  bool ok = exists(input) && encryptionAllowed(job) && !output.empty() &&
            prepareOutputFolder(output) && runEngine(services_.engine, args).success;
  if (ok) ok = postProcess(job, output);
  status(row, ok ? row_status::kSucceeded : row_status::kFailed);
  observer_.progressChanged(percent(row + 1, job.inputs.size()));
  return ok ? RowEnd::kSucceeded : RowEnd::kFailed;
}

void ConversionWorker::convertCombined(const ConversionJob& job, RunSummary& summary) {
  const size_t count = job.inputs.size();
  std::string output = job.outputFile;
  if (job.exists == ExistsPolicy::ExistsSkip && exists(output)) {
    for (size_t row = 0; row < count; ++row) {
      observer_.rowOutputChosen(row, output);
      status(row, row_status::kSkipped);
    }
    summary.skipped = count;
    return;
  }
  if (job.exists == ExistsPolicy::ExistsCreateNew) {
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
      status(row, row_status::kFailed);
      ++summary.failed;
    }
    observer_.progressChanged(percent(row + 1, 2 * count));
  }
  const auto args = buildEngineArgs(job.pdf, job.pdfA, job.defaultOwnerPassword, output, present);
  bool ok = !present.empty() && encryptionAllowed(job) && !output.empty() &&
            prepareOutputFolder(output) && runEngine(services_.engine, args).success;
  observer_.progressChanged(70);
  sleepFor(300);
  observer_.progressChanged(90);
  if (ok) ok = postProcess(job, output);
  for (size_t row : added) status(row, ok ? row_status::kSucceeded : row_status::kFailed);
  (ok ? summary.succeeded : summary.failed) += added.size();
}

ConversionRunner::ConversionRunner(WorkerServices services, ThreadStarter starter)
    : services_(std::move(services)), starter_(std::move(starter)) {
  if (!starter_) {
    starter_ = [](std::function<void()> body) { return std::thread(std::move(body)); };
  }
}

ConversionRunner::~ConversionRunner() {
  if (thread_.joinable()) thread_.join();
}

ConversionRunner::StartResult ConversionRunner::start(ConversionJob job,
                                                      ConversionObserver& observer) {
  if (converting_) return StartResult::kAlreadyRunning;
  if (thread_.joinable()) thread_.join();  // a finished run the GUI has not closed yet
  // A Stop pressed as the last run ended must not stop this one.
  stopRequested_ = false;
  converting_ = true;
  try {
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
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  converting_ = false;
}

}  // namespace paxodor
