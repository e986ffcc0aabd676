#pragma once

#include <QAbstractTableModel>

#include "app/core/file_list.h"

namespace paxodor::gui {

// Presents the file list ("Files", "Size", "Status") to a Qt view. The file list tells
// this model about each change after it happened; the model keeps the row count the view
// knows, so the view always sees a consistent list. Used on the GUI thread only.
class FileListTable : public QAbstractTableModel, public FileListListener {
  Q_OBJECT

 public:
  enum Column { kFiles, kSize, kStatus, kColumnCount };

  explicit FileListTable(FileListModel& files, QObject* parent = nullptr);
  ~FileListTable() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // A file-system path as the user reads it, and back.
  static QString displayPath(const std::string& path);
  static std::string filePath(const QString& path);

 signals:
  // The file list's selection changed (by a command or the worker, or from the view).
  void listSelectionChanged();

 private:
  void rowsInserted(size_t first, size_t last) override;
  void rowsRemoved(size_t first, size_t last) override;
  void rowChanged(size_t row) override;
  void selectionChanged() override;

  FileListModel& files_;
  int shownRows_ = 0;
};

}  // namespace paxodor::gui
