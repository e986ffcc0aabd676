#pragma once

// Helpers of the widget tests: standard dialogs that answer from a script, a gate that
// holds the worker at its first pause, and a table of the settings file's keys.
#include <QColor>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/gui/gui_services.h"
#include "app/platform/ini_file.h"

namespace paxodor::gui::testing {

class ScriptedDialogs : public StandardDialogs {
 public:
  struct Call {
    QString caption;
    QString startPath;
    QString filter;
  };

  std::deque<QStringList> files;
  std::deque<QString> saves;
  std::deque<QString> folders;
  std::deque<std::optional<QColor>> colors;
  std::vector<Call> calls;

  QStringList openFiles(QWidget*, const QString& caption, const QString& startPath,
                        const QString& filter) override {
    calls.push_back({caption, startPath, filter});
    return take(files);
  }
  QString saveFile(QWidget*, const QString& caption, const QString& startPath,
                   const QString& filter) override {
    calls.push_back({caption, startPath, filter});
    return take(saves);
  }
  QString folder(QWidget*, const QString& caption, const QString& startPath) override {
    calls.push_back({caption, startPath, {}});
    return take(folders);
  }
  std::optional<QColor> color(QWidget*) override {
    calls.push_back({"color", {}, {}});
    return take(colors);
  }

 private:
  template <typename T>
  static T take(std::deque<T>& queue) {
    if (queue.empty()) return T{};
    T value = queue.front();
    queue.pop_front();
    return value;
  }
};

// Holds every thread that calls wait() until open() is called.
class Gate {
 public:
  explicit Gate(bool open) : open_(open) {}
  void wait() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // True once a thread has reached wait().
  bool reached() {
    std::lock_guard lock(mutex_);
    return waiting_ > 0;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_;
  int waiting_ = 0;
};

// Every key of section "Set" that a page or the main dialog writes.
inline const std::vector<std::string>& allSettingsKeys() {
  static const std::vector<std::string> keys = {
      "mode",    "path0",   "path1",    "AddFile", "exists",   "pdfa",  "text",    "fsize",
      "frotate", "fcolor",  "fpos",     "foffx",   "foffy",    "tuse",  "bground", "encrypt",
      "nocopy",  "noprint", "nochange", "noadd",   "level",    "upass", "opass",   "title",
      "author",  "subject", "keywords", "creator", "producer", "rotate"};
  return keys;
}

// The keys whose values differ between two profiles.
inline std::vector<std::string> changedKeys(const IniFile& before, const IniFile& after) {
  std::vector<std::string> changed;
  for (const std::string& key : allSettingsKeys()) {
    if (before.find("Set", key) != after.find("Set", key)) changed.push_back(key);
  }
  return changed;
}

}  // namespace paxodor::gui::testing
