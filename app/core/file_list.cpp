/*
 * Keeps the list's rows and selection in memory and reports each change to an optional listener.
 * Every addition goes through addFile, which checks, appends and selects one row; the batch adders
 * then call finishAddition to select row 0 and count the new rows. Removal, selection and status
 * calls update rows_ and selection_ first and then notify.
 */
#include "app/core/file_list.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/core/row_status.h"
#include "app/platform/file_util.h"

namespace paxodor {

bool FileListModel::isXpsPath(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view ext = name.substr(dot);
  // Exactly four bytes from the dot: ".oxps" and ".bak" fail here; the loop lower-cases ASCII
  // letters only.
  if (ext.size() != 4) return false;
  std::string lower(ext);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return lower == ".xps";
}

bool FileListModel::addFile(const std::string& given) {
  // Rows hold absolute paths: a path is handed to the engine as an argument, and one
  // beginning with '-' would read as a switch.
  std::string path = given;
  if (!file_util::isAbsolute(path)) {
    std::error_code ec;
    // The error_code overload reports failure instead of throwing; "./x.xps" with "/d" as working
    // folder becomes "/d/x.xps".
    path = std::filesystem::absolute(given, ec).lexically_normal().string();
    if (ec || !file_util::isAbsolute(path)) return false;
  }
  if (!isXpsPath(path) || !file_util::fileExists(path)) return false;
  rows_.push_back(
      {path, std::to_string(file_util::fileSizeKB(path)) + " KB", row_status::kReady, {}});
  if (listener_) listener_->rowsInserted(rows_.size() - 1, rows_.size() - 1);
  selectOnly(rows_.size() - 1);
  return true;
}

size_t FileListModel::finishAddition(size_t before) {
  // Row 0 is selected whenever the list has rows, even if this batch added none.
  if (!rows_.empty()) selectOnly(0);
  return rows_.size() - before;
}

size_t FileListModel::addFiles(const std::vector<std::string>& paths) {
  const size_t before = rows_.size();
  for (const std::string& p : paths) addFile(p);
  return finishAddition(before);
}

size_t FileListModel::addFolder(const std::string& folder) {
  const std::string base = file_util::withTrailingSeparator(folder);
  // closedir runs through the deleter on every return path.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(base.c_str()), ::closedir);
  if (!dir) return 0;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(name);
  }
  // std::string order compares bytes, e.g. "10.xps" < "9.xps" < "B.XPS" < "a.xps".
  std::sort(names.begin(), names.end());
  const size_t before = rows_.size();
  for (const std::string& name : names) addFile(base + name);  // folders fail fileExists
  return finishAddition(before);
}

size_t FileListModel::addDropped(const std::vector<std::string>& paths) {
  const size_t before = rows_.size();
  for (const std::string& p : paths) {
    struct stat st {};
    // stat follows links and fails for missing paths, which are skipped; anything that is not a
    // folder goes on to addFile's checks.
    if (::stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) addFile(p);
  }
  return finishAddition(before);
}

bool FileListModel::removeSelected() {
  if (selection_.empty()) return false;
  const size_t first = *selection_.begin();
  // clear() makes the moved-from set certainly empty before the erasing.
  const std::set<size_t> doomed = std::move(selection_);
  selection_.clear();
  // Erasing from the highest index down keeps the lower indices valid; each row is reported with
  // its index at that moment, so {0, 1} reports 1 then 0.
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(*it));
    if (listener_) listener_->rowsRemoved(*it, *it);
  }
  if (rows_.empty()) {
    if (listener_) listener_->selectionChanged();
  } else {
    // Example: six rows with {2, 5} selected leave four and select min(1, 3) = 1; {1, 2} of three
    // select min(0, 0) = 0.
    selectOnly(first == 0 ? 0 : std::min(first - 1, rows_.size() - 1));
  }
  return true;
}

bool FileListModel::clearAll() {
  if (rows_.empty()) return false;
  const size_t last = rows_.size() - 1;
  rows_.clear();
  selection_.clear();
  if (listener_) {
    listener_->rowsRemoved(0, last);
    listener_->selectionChanged();
  }
  return true;
}

void FileListModel::setSelection(const std::vector<size_t>& rows) {
  selection_.clear();
  for (size_t r : rows) {
    // Indices past the end are dropped and repeats collapse in the set; the listener is told even
    // when nothing changed.
    if (r < rows_.size()) selection_.insert(r);
  }
  if (listener_) listener_->selectionChanged();
}

void FileListModel::selectOnly(size_t row) { setSelection({row}); }

void FileListModel::selectAll() {
  selection_.clear();
  for (size_t i = 0; i < rows_.size(); ++i) selection_.insert(i);
  if (listener_) listener_->selectionChanged();
}

std::optional<size_t> FileListModel::firstSelected() const {
  if (selection_.empty()) return std::nullopt;
  return *selection_.begin();
}

std::vector<std::string> FileListModel::paths() const {
  std::vector<std::string> out;
  out.reserve(rows_.size());
  for (const FileRow& r : rows_) out.push_back(r.path);
  return out;
}

void FileListModel::setStatus(size_t row, std::string_view status, std::string_view reason) {
  // An out-of-range row changes nothing and notifies no one.
  if (row >= rows_.size()) return;
  rows_[row].status = std::string(status);
  rows_[row].reason = std::string(reason);
  if (listener_) listener_->rowChanged(row);
}

std::string FileListModel::filesCountText() const {
  return "Files Count: " + std::to_string(rows_.size());
}

std::string FileListModel::selectedText() const {
  return "Selected: " + std::to_string(selection_.size());
}

ContextMenuState FileListModel::contextMenuState() const {
  ContextMenuState state;
  state.deleteSelected = !selection_.empty();
  state.viewOriginal = !selection_.empty();
  state.clearAll = !rows_.empty();
  return state;
}

}  // namespace paxodor
