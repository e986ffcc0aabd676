/*
 * Exercises FileListModel on real files in a temporary folder: which paths are accepted, how
 * relative paths become absolute, size texts, folder scans and drops, removal and the selection it
 * leaves, the counter texts and enabled states, and the exact order of listener calls.
 */
#include "app/core/file_list.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace paxodor {
namespace {

std::vector<std::string> names(const FileListModel& m) {
  std::vector<std::string> out;
  // The file name after the last '/'; comparing names keeps the expectations free of the temporary
  // folder's path.
  for (const FileRow& r : m.rows()) out.push_back(r.path.substr(r.path.rfind('/') + 1));
  return out;
}

TEST(FileListTest, AcceptsOnlyExistingXpsFiles) {
  testing::TempDir dir;
  // Four of the nine are accepted: a.XPS, .xps, d.tar.xps and f.Xps; missing.xps is never written.
  const struct {
    const char* name;
    bool create;
    bool accepted;
  } cases[] = {
      {"a.XPS", true, true},     {"b.pdf", true, false},     {"missing.xps", false, false},
      {"c.oxps", true, false},   {"noext", true, false},     {".xps", true, true},
      {"d.tar.xps", true, true}, {"e.xps.bak", true, false}, {"f.Xps", true, true},
  };
  FileListModel model;
  for (const auto& c : cases) {
    const std::string path = dir.file(c.name);
    if (c.create) dir.write(c.name, "x");
    EXPECT_EQ(model.addFile(path), c.accepted) << c.name;
  }
  // A folder with the .xps extension is refused too, so the count stays at 4.
  std::filesystem::create_directory(dir / "folder.xps");
  EXPECT_FALSE(model.addFile(dir.file("folder.xps")));
  EXPECT_EQ(model.rowCount(), 4u);
  EXPECT_EQ(model.row(0).status, "Ready");
  EXPECT_EQ(model.filesCountText(), "Files Count: 4");
}

TEST(FileListTest, RowsHoldAbsolutePathsSoNoneReadsAsASwitch) {
  testing::TempDir dir;
  dir.write("-sOutputFile=x.xps", "x");
  const auto cwd = std::filesystem::current_path();
  // Both relative names resolve against this folder and must normalize to the same absolute path.
  std::filesystem::current_path(dir.path());
  FileListModel model;
  EXPECT_TRUE(model.addFile("-sOutputFile=x.xps"));
  EXPECT_TRUE(model.addFile("./-sOutputFile=x.xps"));
  // The working folder is restored before the ASSERT, which would end the test early.
  std::filesystem::current_path(cwd);
  ASSERT_EQ(model.rowCount(), 2u);
  EXPECT_EQ(model.row(0).path, dir.file("-sOutputFile=x.xps"));
  EXPECT_EQ(model.row(1).path, dir.file("-sOutputFile=x.xps"));
}

TEST(FileListTest, SizesAndDuplicates) {
  testing::TempDir dir;
  FileListModel model;
  // The third path repeats the first, and all three count as added.
  const auto added = model.addFiles({dir.write("a.xps", std::string(103, 'x')),
                                     dir.write("b.xps", std::string(102, 'x')), dir / "a.xps"});
  EXPECT_EQ(added, 3u);
  // The test pins 103 bytes at "1 KB" and 102 bytes at "0 KB".
  EXPECT_EQ(model.row(0).sizeText, "1 KB");
  EXPECT_EQ(model.row(1).sizeText, "0 KB");
  EXPECT_EQ(model.row(2).path, model.row(0).path);      // the same file may be listed again
  EXPECT_EQ(model.selection(), (std::set<size_t>{0}));  // row 0 after an addition
  EXPECT_EQ(model.selectedText(), "Selected: 1");
  EXPECT_TRUE(model.removeEnabled());
  EXPECT_TRUE(model.startEnabled());
}

TEST(FileListTest, FolderScanIsTopLevelInNameOrder) {
  testing::TempDir dir;
  // m.pdf, the file in sub and the folder dir.xps are left out, which gives five rows.
  for (const char* n : {"z.xps", "a.xps", "B.XPS", "m.pdf", "sub/x.xps", "10.xps", "9.xps"}) {
    dir.write(n, "x");
  }
  std::filesystem::create_directory(dir / "dir.xps");
  FileListModel model;
  EXPECT_EQ(model.addFolder(dir.path()), 5u);  // no '/'
  // Byte order puts digits before upper case before lower case, and "10" before "9".
  EXPECT_EQ(names(model), (std::vector<std::string>{"10.xps", "9.xps", "B.XPS", "a.xps", "z.xps"}));
  EXPECT_EQ(model.row(0).path, dir.file("10.xps"));
  EXPECT_EQ(model.selection(), (std::set<size_t>{0}));
  // A missing folder adds nothing and leaves the five rows as they were.
  EXPECT_EQ(model.addFolder(dir.file("missing")), 0u);
  EXPECT_EQ(model.rowCount(), 5u);
}

TEST(FileListTest, DroppedFoldersAreIgnored) {
  testing::TempDir dir;
  dir.write("sub/x.xps", "x");
  FileListModel model;
  // The folder sub is skipped, x.xps is added and gone.xps does not exist.
  EXPECT_EQ(model.addDropped({dir.file("sub"), dir.file("sub/x.xps"), dir.file("gone.xps")}), 1u);
  EXPECT_EQ(names(model), (std::vector<std::string>{"x.xps"}));
}

TEST(FileListTest, RemovalSelectsTheRowAboveTheFirstDeleted) {
  testing::TempDir dir;
  // Traced: {2, 5} of six selects row 1, {0, 3} selects row 0, {1, 2} of three selects row 0, and
  // removing the only row leaves no selection.
  const struct {
    size_t rows;
    std::vector<size_t> selected;
    size_t left;
    std::set<size_t> selectedAfter;
    const char* selectedText;
  } cases[] = {
      {6, {2, 5}, 4, {1}, "Selected: 1"}, {6, {0, 3}, 4, {0}, "Selected: 1"},
      {3, {1, 2}, 1, {0}, "Selected: 1"}, {1, {0}, 0, {}, "Selected: 0"},
      {4, {}, 4, {}, "Selected: 0"},  // nothing selected: nothing happens
  };
  for (const auto& c : cases) {
    FileListModel model;
    for (size_t i = 0; i < c.rows; ++i) model.addFile(dir.write(std::to_string(i) + ".xps", "x"));
    model.setSelection(c.selected);
    model.removeSelected();
    EXPECT_EQ(model.rowCount(), c.left) << c.rows;
    EXPECT_EQ(model.selection(), c.selectedAfter) << c.rows;
    EXPECT_EQ(model.selectedText(), c.selectedText);
    EXPECT_EQ(model.removeEnabled(), !c.selectedAfter.empty());
    EXPECT_EQ(model.startEnabled(), c.left > 0);
    EXPECT_EQ(model.filesCountText(), "Files Count: " + std::to_string(c.left));
  }
  // Rows 2 and 5 of six: the rows left are 0, 1, 3, 4.
  FileListModel model;
  for (size_t i = 0; i < 6; ++i) model.addFile(dir / (std::to_string(i) + ".xps"));
  // Given out of order, the set still holds {2, 5}.
  model.setSelection({5, 2});
  model.removeSelected();
  EXPECT_EQ(names(model), (std::vector<std::string>{"0.xps", "1.xps", "3.xps", "4.xps"}));
}

TEST(FileListTest, SelectAllClearAllAndTheContextMenu) {
  testing::TempDir dir;
  FileListModel model;
  ContextMenuState empty = model.contextMenuState();
  EXPECT_TRUE(empty.addFiles && empty.addFolder);
  EXPECT_FALSE(empty.deleteSelected || empty.clearAll || empty.viewOriginal);
  EXPECT_FALSE(model.clearAll());

  for (int i = 0; i < 7; ++i) model.addFile(dir.write(std::to_string(i) + ".xps", "x"));
  // An empty selection replaces the row 0 that the additions left selected.
  model.setSelection({});
  ContextMenuState none = model.contextMenuState();
  EXPECT_FALSE(none.deleteSelected || none.viewOriginal);
  EXPECT_TRUE(none.clearAll);
  EXPECT_FALSE(model.removeEnabled());

  model.selectAll();
  EXPECT_EQ(model.selectedText(), "Selected: 7");
  EXPECT_TRUE(model.contextMenuState().deleteSelected);
  model.setSelection({3, 99});  // out of range is dropped
  EXPECT_EQ(model.firstSelected(), 3u);
  EXPECT_EQ(model.selectedText(), "Selected: 1");

  EXPECT_TRUE(model.clearAll());
  EXPECT_EQ(model.filesCountText(), "Files Count: 0");
  EXPECT_EQ(model.selectedText(), "Selected: 0");
  EXPECT_FALSE(model.startEnabled());
}

TEST(FileListTest, ListenerHearsEveryChange) {
  struct Recorder : FileListListener {
    std::string log;
    void rowsInserted(size_t f, size_t l) override {
      log += "+" + std::to_string(f) + "-" + std::to_string(l) + " ";
    }
    void rowsRemoved(size_t f, size_t l) override {
      log += "-" + std::to_string(f) + "-" + std::to_string(l) + " ";
    }
    void rowChanged(size_t r) override { log += "~" + std::to_string(r) + " "; }
    void selectionChanged() override { log += "s "; }
  } recorder;
  testing::TempDir dir;
  FileListModel model;
  model.setListener(&recorder);
  model.addFiles({dir.write("a.xps", "x"), dir.write("b.xps", "x")});
  model.setStatus(1, "Succeed");
  model.setStatus(9, "ignored");
  model.setSelection({0, 1});
  model.removeSelected();
  // Each added file gives its insertion and a selection of that row, finishAddition reselects row
  // 0, setStatus(1) gives ~1 while row 9 gives nothing, setSelection gives s, and removal reports
  // row 1, then row 0, then the empty selection.
  EXPECT_EQ(recorder.log, "+0-0 s +1-1 s s ~1 s -1-1 -0-0 s ");
  // Both rows are gone after the removal.
  EXPECT_EQ(model.paths(), std::vector<std::string>{});
}

}  // namespace
}  // namespace paxodor
