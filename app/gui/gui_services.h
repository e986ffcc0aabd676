#pragma once

#include <QColor>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace paxodor::gui {

// The standard dialogs the windows open. The program uses QtDialogs; the widget tests
// answer in their place, so no test waits on a modal file dialog.
class StandardDialogs {
 public:
  virtual ~StandardDialogs() = default;
  // Several existing files; empty on Cancel.
  virtual QStringList openFiles(QWidget* parent, const QString& caption, const QString& startPath,
                                const QString& filter) = 0;
  // A file name to save to; empty on Cancel.
  virtual QString saveFile(QWidget* parent, const QString& caption, const QString& startPath,
                           const QString& filter) = 0;
  // An existing folder; empty on Cancel.
  virtual QString folder(QWidget* parent, const QString& caption, const QString& startPath) = 0;
  // A colour; nothing on Cancel.
  virtual std::optional<QColor> color(QWidget* parent) = 0;
};

// The Qt dialogs themselves. The file dialogs are Qt's own (not the desktop's), whose
// name filters match without regard to case, so "*.xps" also lists "A.XPS".
class QtDialogs : public StandardDialogs {
 public:
  QStringList openFiles(QWidget* parent, const QString& caption, const QString& startPath,
                        const QString& filter) override;
  QString saveFile(QWidget* parent, const QString& caption, const QString& startPath,
                   const QString& filter) override;
  QString folder(QWidget* parent, const QString& caption, const QString& startPath) override;
  std::optional<QColor> color(QWidget* parent) override;
};

// Opening files, folders and web addresses with the desktop.
struct DesktopActions {
  // Told, on any thread, why an opener that had started failed.
  using Failed = std::function<void(const std::string& reason)>;
  // Starts opening the target: an empty text, or why it cannot be opened.
  using Opener = std::function<std::string(const std::string& target, Failed failedLater)>;
  Opener openPath;
  Opener openUrl;

  // The platform layer's opener (never through a shell).
  static DesktopActions system();
};

// Opens `target` with `open` (nothing happens when there is no opener); when that fails,
// at once or when the opener ends, a message box over `parent` names the target and says
// why.
void openOrSay(QWidget* parent, const DesktopActions::Opener& open, const std::string& target);

// A message box with the program's caption over `parent`, shown without waiting for it
// (it deletes itself when closed); returned for tests.
QMessageBox* showMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text);

}  // namespace paxodor::gui
