#include "app/gui/gui_services.h"

#include <QColorDialog>
#include <QFileDialog>

#include "app/platform/desktop_open.h"

namespace paxodor::gui {

namespace {

// Qt's own file dialog (not the desktop's) in the given mode; the chosen paths, or none
// on Cancel.
QStringList runFileDialog(QWidget* parent, const QString& caption, const QString& startPath,
                          const QString& filter, QFileDialog::FileMode fileMode,
                          QFileDialog::AcceptMode acceptMode, QFileDialog::Options options) {
  QFileDialog dialog(parent, caption, startPath, filter);
  dialog.setOptions(options | QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(fileMode);
  dialog.setAcceptMode(acceptMode);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

QString first(const QStringList& paths) { return paths.isEmpty() ? QString() : paths.first(); }

}  // namespace

QStringList QtDialogs::openFiles(QWidget* parent, const QString& caption, const QString& startPath,
                                 const QString& filter) {
  return runFileDialog(parent, caption, startPath, filter, QFileDialog::ExistingFiles,
                       QFileDialog::AcceptOpen, QFileDialog::ReadOnly);
}

QString QtDialogs::saveFile(QWidget* parent, const QString& caption, const QString& startPath,
                            const QString& filter) {
  return first(runFileDialog(parent, caption, startPath, filter, QFileDialog::AnyFile,
                             QFileDialog::AcceptSave, {}));
}

QString QtDialogs::folder(QWidget* parent, const QString& caption, const QString& startPath) {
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
  return {[](const std::string& path) { return desktop::openPath(path); },
          [](const std::string& url) { return desktop::openUrl(url); }};
}

}  // namespace paxodor::gui
