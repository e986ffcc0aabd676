#include "app/gui/gui_services.h"

#include <QColorDialog>
#include <QFileDialog>

#include "app/platform/desktop_open.h"

namespace paxodor::gui {

QStringList QtDialogs::openFiles(QWidget* parent, const QString& caption, const QString& startPath,
                                 const QString& filter) {
  QFileDialog dialog(parent, caption, startPath, filter);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::ReadOnly);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

QString QtDialogs::saveFile(QWidget* parent, const QString& caption, const QString& startPath,
                            const QString& filter) {
  QFileDialog dialog(parent, caption, startPath, filter);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

QString QtDialogs::folder(QWidget* parent, const QString& caption, const QString& startPath) {
  QFileDialog dialog(parent, caption, startPath);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setFileMode(QFileDialog::Directory);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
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
