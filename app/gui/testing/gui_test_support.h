#pragma once

// Helpers of the widget tests: standard dialogs that answer from a script, a gate that
// holds the worker at its first pause, a look for texts cut at a window's smallest size,
// and a table of the settings file's keys.
#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QStringList>
#include <QWidget>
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

// Resizes the window to the smallest size it allows and returns its visible buttons,
// labels, group boxes and combo boxes that then get less room than their text needs, each
// as "class 'text'".
inline QStringList controlsCutAtMinimumSize(QWidget* window) {
  window->resize(window->minimumSize());
  if (QLayout* layout = window->layout()) layout->activate();
  QApplication::processEvents();
  QStringList cut;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    QString text;
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      text = button->text();
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      text = label->text();
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
      text = box->title();
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      text = combo->currentText();
    } else {
      continue;
    }
    const QSize need = w->minimumSizeHint();
    if (w->width() < need.width() || w->height() < need.height()) {
      cut << QString("%1 '%2'").arg(QString::fromLatin1(w->metaObject()->className()), text);
    }
  }
  return cut;
}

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
