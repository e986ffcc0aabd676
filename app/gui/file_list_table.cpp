/*
 * Adapts the file list to Qt's table model as a flat table with three columns. The file list calls
 * rowsInserted, rowsRemoved, rowChanged and selectionChanged after it has changed. Each call
 * updates shownRows_, the count the view has been told, inside Qt's begin/end pairs. data() still
 * guards against rows the list no longer has.
 */
#include "app/gui/file_list_table.h"

#include <QFile>

namespace paxodor::gui {

FileListTable::FileListTable(FileListModel& files, QObject* parent)
    : QAbstractTableModel(parent), files_(files), shownRows_(static_cast<int>(files.rowCount())) {
  files_.setListener(this);
}

// This clears the listener set in the constructor.
FileListTable::~FileListTable() { files_.setListener(nullptr); }

QString FileListTable::displayPath(const std::string& path) {
  // decodeName and encodeName use Qt's local file-name encoding, so filePath(displayPath(p)) gives
  // back the same bytes.
  return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string FileListTable::filePath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

int FileListTable::rowCount(const QModelIndex& parent) const {
  // The table is flat: any valid parent has no children.
  return parent.isValid() ? 0 : shownRows_;
}

int FileListTable::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant FileListTable::data(const QModelIndex& index, int role) const {
  // shownRows_ can briefly differ from the list's own count between a change and its notification.
  // A row beyond the list gives an empty value.
  if (!index.isValid() || static_cast<size_t>(index.row()) >= files_.rowCount()) return {};
  const FileRow& row = files_.row(static_cast<size_t>(index.row()));
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case kFiles:
          return displayPath(row.path);
        case kSize:
          return QString::fromStdString(row.sizeText);
        case kStatus:
          return QString::fromStdString(row.status);
      }
      break;
    case Qt::ToolTipRole:
      if (index.column() == kFiles) return displayPath(row.path);
      // Why the row failed or was skipped, or what its output lacks.
      if (index.column() == kStatus && !row.reason.empty())
        return QString::fromStdString(row.reason);
      break;
    case Qt::TextAlignmentRole:
      // The Files column is left-aligned and vertically centred, and the other columns are
      // centred.
      return QVariant::fromValue(Qt::Alignment(
          index.column() == kFiles ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter));
  }
  return {};
}

QVariant FileListTable::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) {
    switch (section) {
      case kFiles:
        return tr("Files");
      case kSize:
        return tr("Size");
      case kStatus:
        return tr("Status");
    }
  }
  if (role == Qt::TextAlignmentRole) {
    return QVariant::fromValue(
        Qt::Alignment(section == kFiles ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter));
  }
  return {};
}

void FileListTable::rowsInserted(size_t first, size_t last) {
  // The list has already grown, so shownRows_ is raised between begin and end. For first=3 and
  // last=5, it goes up by 3.
  beginInsertRows({}, static_cast<int>(first), static_cast<int>(last));
  shownRows_ += static_cast<int>(last - first + 1);
  endInsertRows();
}

void FileListTable::rowsRemoved(size_t first, size_t last) {
  beginRemoveRows({}, static_cast<int>(first), static_cast<int>(last));
  // For removed rows 2 to 4, shownRows_ drops by 3.
  shownRows_ -= static_cast<int>(last - first + 1);
  endRemoveRows();
}

void FileListTable::rowChanged(size_t row) {
  const int r = static_cast<int>(row);
  // The whole row is marked as changed, from Files to Status.
  emit dataChanged(index(r, 0), index(r, kColumnCount - 1));
}

void FileListTable::selectionChanged() { emit listSelectionChanged(); }

}  // namespace paxodor::gui
