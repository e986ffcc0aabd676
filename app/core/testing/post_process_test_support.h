#pragma once

// Shared by the post-processing tests: what a run's rows ended with, and the document
// information of a PDF as qpdf reads it.

#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "app/core/conversion_worker.h"
#include "reader/crypto/testing/test_command.h"

namespace paxodor::testing {

// The final status of each row a run touched, and its reason.
class StatusRecorder : public ConversionObserver {
 public:
  void rowStatusChanged(size_t row, const std::string& status, const std::string& reason) override {
    std::lock_guard lock(mutex_);
    statuses[row] = status;
    reasons[row] = reason;
  }
  void rowSelected(size_t) override {}
  void progressChanged(int) override {}
  void runFinished(const RunSummary&) override {}
  std::map<size_t, std::string> statuses;
  std::map<size_t, std::string> reasons;

 private:
  std::mutex mutex_;
};

inline std::string shellQuote(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The Info entries of an output whose settings set no document information.
inline std::map<std::string, std::string> defaultInfoEntries() {
  return {{"Title", ""},    {"Author", ""},  {"Subject", ""},
          {"Keywords", ""}, {"Creator", ""}, {"Producer", "Vantrel Paxodor"}};
}

// The trailer's Info entries (key without its slash -> value), decoded by qpdf to UTF-8.
inline std::map<std::string, std::string> infoEntries(const std::string& pdf,
                                                      const std::string& password) {
  const std::string script =
      "import subprocess,json,sys\n"
      "d=json.loads(subprocess.run(['qpdf','--json=2']+sys.argv[2:]+[sys.argv[1]],"
      "capture_output=True).stdout)['qpdf'][1]\n"
      "i=d['obj:'+d['trailer']['value']['/Info'].split()[0]+' 0 R']['value']\n"
      "for k,v in i.items():\n"
      "  t=v[2:] if v.startswith('u:') else bytes.fromhex(v[2:]).decode('latin-1') "
      "if v.startswith('b:') else v\n"
      "  sys.stdout.buffer.write((k[1:]+'='+t+'\\n').encode())\n";
  const CommandResult r =
      runCommand("/usr/bin/python3 -c " + shellQuote(script) + " " + shellQuote(pdf) +
                 (password.empty() ? "" : " --password=" + shellQuote(password)));
  std::map<std::string, std::string> info;
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) info[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return info;
}

}  // namespace paxodor::testing
