// pdfprobe convert: the program's conversion run without its windows. The settings file is
// only read (never written); its passwords seed an in-memory secret store, so no keyring
// is touched. With --stored-passwords the run starts as the program does instead: the
// program's own secret store (the desktop keyring, else the password file under
// XDG_DATA_HOME), passwords left in the settings file moved into it. The engine module is
// loaded by absolute path from --engine, by default from the program's folder of this
// build.
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>

#include "app/core/conversion_worker.h"
#include "app/core/file_list.h"
#include "app/core/pdf_password.h"
#include "app/core/row_status.h"
#include "app/core/settings_store.h"
#include "app/core/watermark_size.h"
#include "app/platform/engine_library.h"
#include "app/platform/file_util.h"
#include "app/platform/ini_file.h"
#include "app/platform/secret_store.h"
#include "tools/pdfprobe/command.h"

namespace paxodor::pdfprobe {

namespace {

class RowCollector : public ConversionObserver {
 public:
  void rowStatusChanged(size_t row, const std::string& status, const std::string& reason) override {
    std::lock_guard lock(mutex_);
    statuses[row] = status;
    reasons[row] = reason;
  }
  void rowSelected(size_t) override {}
  void rowOutputChosen(size_t row, const std::string& path) override {
    std::lock_guard lock(mutex_);
    outputs[row] = path;
  }
  void progressChanged(int) override {}
  void runFinished(const RunSummary&) override {}

  std::map<size_t, std::string> statuses;
  std::map<size_t, std::string> reasons;
  std::map<size_t, std::string> outputs;

 private:
  std::mutex mutex_;
};

std::string absolute(const std::string& path) {
  std::error_code ec;
  const auto abs = std::filesystem::absolute(path, ec);
  return ec ? path : abs.lexically_normal().string();
}

int fail(const char* message) {
  std::fprintf(stderr, "pdfprobe convert: %s\n", message);
  return 2;
}

}  // namespace

int runConvert(const std::vector<std::string>& args) {
  std::string settingsPath;
  std::string engineDir = PAXODOR_DEFAULT_ENGINE_DIR;
  bool delay = true;
  bool storedPasswords = false;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--settings" && i + 1 < args.size()) {
      settingsPath = args[++i];
    } else if (args[i] == "--engine" && i + 1 < args.size()) {
      engineDir = args[++i];
    } else if (args[i] == "--no-delay") {
      delay = false;
    } else if (args[i] == "--stored-passwords") {
      storedPasswords = true;
    } else if (args[i].rfind("--", 0) == 0 && args[i] != "--") {
      return fail(("unknown option " + args[i]).c_str());
    } else if (args[i] != "--") {
      files.push_back(args[i]);
    }
  }
  if (settingsPath.empty()) return fail("--settings PROFILE.INI is required");
  if (files.empty()) return fail("no input files");

  std::string why;
  auto engine = EngineLibrary::load(absolute(engineDir), &why);
  if (!engine) {
    std::fprintf(stderr, "%s (%s)\n", std::string(EngineLibrary::kLoadFailedMessage).c_str(),
                 why.c_str());
    return 2;
  }

  std::unique_ptr<SecretStore> secrets;
  if (storedPasswords) {
    secrets = openSecretStore(secretFilePath());
  } else {
    // Passwords in the file go to the memory store, as the program would move them.
    const IniFile ini = IniFile::load(settingsPath);
    secrets = std::make_unique<MemorySecretStore>();
    for (const char* key : {"upass", "opass"}) secrets->set(key, ini.getString("Set", key, ""));
  }
  SettingsStore store(settingsPath, *secrets);
  Settings settings;
  const std::string outputFolder = file_util::defaultOutputFolder(file_util::baseFolder());
  if (storedPasswords) {
    std::string problem;
    settings = store.loadAtStartup(outputFolder, &problem);
    if (!problem.empty()) std::fprintf(stderr, "pdfprobe convert: settings: %s\n", problem.c_str());
  } else {
    store.loadOutputSettings(settings, outputFolder);
    store.loadSettings(settings);
  }
  // Why every row will fail before the engine runs, as far as the settings tell.
  for (const std::string& refused : {encryptionProblem(settings.pdf, settings.defaultOwnerPassword),
                                     watermarkProblem(settings.watermark)}) {
    if (!refused.empty()) std::fprintf(stderr, "pdfprobe convert: %s\n", refused.c_str());
  }

  FileListModel list;
  bool allListed = true;
  for (const std::string& f : files) {
    if (!list.addFile(absolute(f))) {
      std::fprintf(stderr, "pdfprobe convert: not listed (not an existing .xps file): %s\n",
                   f.c_str());
      allListed = false;
    }
  }

  auto postProcessor = makeDefaultPostProcessor();
  WorkerServices services;
  services.engine = engine->api();
  services.postProcessor = postProcessor.get();
  if (!delay) services.sleep = [](std::chrono::milliseconds) {};
  ConversionRunner runner(services);
  RowCollector rows;
  if (runner.start(ConversionJob::fromSettings(settings, list.paths()), rows) !=
      ConversionRunner::StartResult::kStarted) {
    return fail("cannot start the conversion thread");
  }
  runner.finish();

  bool allGood = allListed;
  for (size_t i = 0; i < list.rowCount(); ++i) {
    const auto status = rows.statuses.count(i) ? rows.statuses[i] : list.row(i).status;
    const auto output = rows.outputs.count(i) ? rows.outputs[i] : std::string();
    const auto reason = rows.reasons.count(i) ? rows.reasons[i] : std::string();
    std::printf("%s\t%s\t%s\t%s\n", status.c_str(), list.row(i).path.c_str(), output.c_str(),
                reason.c_str());
    allGood = allGood && (status == row_status::kSucceeded || status == row_status::kSkipped);
  }
  return allGood ? 0 : 1;
}

}  // namespace paxodor::pdfprobe
