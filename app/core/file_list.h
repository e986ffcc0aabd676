#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace paxodor {

// The main dialog's file list without widgets: its rows (path, "%d KB", status), the
// selection, the counter texts and the enabled states that follow from them.
//
// GUI use: a Qt table model presents rows() and forwards to the view through the
// FileListListener; the handlers call the operations named after them (addFiles for the
// Add dialog, addFolder, addDropped, removeSelected for Remove/Delete, clearAll,
// selectAll for Ctrl+A, setSelection when the user clicks) and then show
// filesCountText(), selectedText(), removeEnabled(), startEnabled() and the context
// menu's states. While a run is active the GUI ignores clicks, keys and drops (the model
// does not know about runs); the worker's row events arrive as setStatus and selectOnly.
class FileListListener {
 public:
  virtual ~FileListListener() = default;
  virtual void rowsInserted(size_t first, size_t last) = 0;
  virtual void rowsRemoved(size_t first, size_t last) = 0;
  virtual void rowChanged(size_t row) = 0;
  virtual void selectionChanged() = 0;
};

struct FileRow {
  std::string path;
  std::string sizeText;  // "%d KB"
  std::string status;    // "Ready" when added
  std::string reason;    // why the last run failed or skipped it, or what its output lacks
};

struct ContextMenuState {
  bool addFiles = true;
  bool addFolder = true;
  bool deleteSelected = false;  // a row is selected
  bool clearAll = false;        // the list has rows
  bool viewOriginal = false;    // a row is selected
};

class FileListModel {
 public:
  void setListener(FileListListener* listener) { listener_ = listener; }

  // True for a path whose extension (from the last '.' of its file name) is ".xps" in any
  // case; a file named ".xps" counts.
  static bool isXpsPath(std::string_view path);

  // Appends a "Ready" row when `path` is an existing, readable regular file with the
  // ".xps" extension, and selects it; otherwise changes nothing. The same file may be
  // listed any number of times. A relative path is made absolute first.
  bool addFile(const std::string& path);
  // The Add dialog's files, in order; afterwards row 0 is selected when the list has rows.
  // Returns the number of rows added.
  size_t addFiles(const std::vector<std::string>& paths);
  // The ".xps" files at the top level of `folder` (no sub-folders), in name order (byte
  // order of the names, so the order does not depend on the file system); then row 0 is
  // selected. A folder that cannot be read adds nothing.
  size_t addFolder(const std::string& folder);
  // Dropped paths: folders are ignored; then row 0 is selected.
  size_t addDropped(const std::vector<std::string>& paths);

  // Deletes the selected rows; then selects the row above the first deleted one (row 0
  // when that was row 0). Nothing happens without a selection. True when rows were removed.
  bool removeSelected();
  // Deletes every row. False when the list was already empty.
  bool clearAll();

  // Selection from the view (clicks, shift-clicks); indices out of range are dropped.
  void setSelection(const std::vector<size_t>& rows);
  // Selects `row` alone.
  void selectOnly(size_t row);
  // Ctrl+A.
  void selectAll();
  const std::set<size_t>& selection() const { return selection_; }
  std::optional<size_t> firstSelected() const;

  size_t rowCount() const { return rows_.size(); }
  const FileRow& row(size_t i) const { return rows_.at(i); }
  const std::vector<FileRow>& rows() const { return rows_; }
  // Every row's path in list order: the conversion order.
  std::vector<std::string> paths() const;
  // A new status replaces the reason of the old one.
  void setStatus(size_t row, std::string_view status, std::string_view reason = {});

  std::string filesCountText() const;  // "Files Count: %d"
  std::string selectedText() const;    // "Selected: %d"
  bool removeEnabled() const { return !selection_.empty(); }
  bool startEnabled() const { return !rows_.empty(); }
  ContextMenuState contextMenuState() const;

 private:
  size_t finishAddition(size_t before);

  std::vector<FileRow> rows_;
  std::set<size_t> selection_;
  FileListListener* listener_ = nullptr;
};

}  // namespace paxodor
