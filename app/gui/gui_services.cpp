/*
 * Implements the standard dialogs with Qt's non-native file and colour dialogs, maps
 * DesktopActions onto the platform's desktop openers, and reports failed opens in self-deleting
 * message boxes. openOrSay shows a failure reported at once directly. A failure reported later,
 * perhaps from another thread, is queued to the application object so its box is built on the GUI
 * thread.
 */
#include "app/gui/gui_services.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QPointer>

#include "app/platform/desktop_open.h"

namespace paxodor::gui {

namespace {

// Qt's own file dialog (not the desktop's) in the given mode; the chosen paths, or none
// on Cancel.
QStringList runFileDialog(QWidget* parent, const QString& caption, const QString& startPath,
                          const QString& filter, QFileDialog::FileMode fileMode,
                          QFileDialog::AcceptMode acceptMode, QFileDialog::Options options) {
  QFileDialog dialog(parent, caption, startPath, filter);
  // DontUseNativeDialog is added on top of any caller's options, so every caller gets Qt's own
  // dialog.
  dialog.setOptions(options | QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(fileMode);
  dialog.setAcceptMode(acceptMode);
  // Cancel, or closing the dialog, gives an empty list.
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

// Save and folder use only the first path. An empty list gives an empty QString, which callers
// read as Cancel.
QString first(const QStringList& paths) { return paths.isEmpty() ? QString() : paths.first(); }

}  // namespace

QStringList QtDialogs::openFiles(QWidget* parent, const QString& caption, const QString& startPath,
                                 const QString& filter) {
  // ExistingFiles allows several files, all of which must exist.
  return runFileDialog(parent, caption, startPath, filter, QFileDialog::ExistingFiles,
                       QFileDialog::AcceptOpen, QFileDialog::ReadOnly);
}

QString QtDialogs::saveFile(QWidget* parent, const QString& caption, const QString& startPath,
                            const QString& filter) {
  // AnyFile accepts a name that does not exist yet.
  return first(runFileDialog(parent, caption, startPath, filter, QFileDialog::AnyFile,
                             QFileDialog::AcceptSave, {}));
}

QString QtDialogs::folder(QWidget* parent, const QString& caption, const QString& startPath) {
  // Only folders are listed and can be chosen.
  return first(runFileDialog(parent, caption, startPath, {}, QFileDialog::Directory,
                             QFileDialog::AcceptOpen, QFileDialog::ShowDirsOnly));
}

std::optional<QColor> QtDialogs::color(QWidget* parent) {
  QColorDialog dialog(parent);
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.selectedColor();
}

DesktopActions DesktopActions::system() {
  // Each lambda forwards the target and the later-failure callback unchanged to the platform
  // layer.
  return {[](const std::string& path, Failed later) { return desktop::openPath(path, later); },
          [](const std::string& url, Failed later) { return desktop::openUrl(url, later); }};
}

QMessageBox* showMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
  auto* box =
      new QMessageBox(icon, QStringLiteral("Vantrel Paxodor"), text, QMessageBox::Ok, parent);
  // With WA_DeleteOnClose the box frees itself. open() shows it window-modal and returns at once.
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Plain text keeps a path containing "<" or "&" from being read as markup.
  box->setTextFormat(Qt::PlainText);
  box->open();
  return box;
}

void openOrSay(QWidget* parent, const DesktopActions::Opener& open, const std::string& target) {
  if (!open) return;
  const QString name = QFile::decodeName(QByteArray::fromStdString(target));
  // name is captured by value, so say still works when it runs queued after this call has
  // returned.
  const auto say = [name](QWidget* over, const std::string& reason) {
    showMessage(
        over, QMessageBox::Warning,
        QObject::tr("%1 could not be opened: %2").arg(name, QString::fromStdString(reason)));
  };
  // A later failure arrives on the opener's thread; the box is shown on the GUI thread,
  // over the window when it is still there.
  const QPointer<QWidget> window(parent);
  const std::string now = open(target, [window, say](const std::string& reason) {
    // Without an application instance, a late failure is dropped.
    if (QCoreApplication* app = QCoreApplication::instance()) {
      // A queued call on the application object runs in the GUI thread's event loop, whichever
      // thread reported the failure.
      QMetaObject::invokeMethod(
          app, [window, say, reason] { say(window.data(), reason); }, Qt::QueuedConnection);
    }
  });
  // A non-empty reply is an immediate failure, and it is shown over parent right away.
  if (!now.empty()) say(parent, now);
}

}  // namespace paxodor::gui
