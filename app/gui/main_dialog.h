#pragma once

#include <QDialog>
#include <QObject>
#include <memory>
#include <string>

#include "app/core/conversion_worker.h"
#include "app/core/dialog_state.h"
#include "app/core/file_list.h"
#include "app/core/settings.h"
#include "app/core/settings_store.h"
#include "app/gui/gui_services.h"
#include "app/gui/icon_button.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace paxodor::gui {

class FileListTable;

// Carries the worker's events to the GUI thread: each is emitted on the worker thread and
// delivered to the dialog through a queued connection, so widgets and rows change only on
// the GUI thread.
class ConversionEvents : public QObject, public ConversionObserver {
  Q_OBJECT

 public:
  using QObject::QObject;
  void rowStatusChanged(size_t row, const std::string& status, const std::string& reason) override;
  void rowSelected(size_t row) override;
  void progressChanged(int position) override;
  void runFinished(const RunSummary& summary) override;

 signals:
  void statusChanged(int row, const QString& status, const QString& reason);
  void selected(int row);
  void progress(int position);
  void finished(const paxodor::RunSummary& summary);
};

// What the main dialog works with: the settings file, the engine and post-processing for
// the worker, the standard dialogs and the desktop opener.
struct MainDialogServices {
  SettingsStore* store = nullptr;
  std::string defaultOutputFolder;  // "<home>/My Doc/"
  std::string addFileFallback;      // the Add dialog's first folder when none is stored
  WorkerServices worker;
  StandardDialogs* dialogs = nullptr;
  DesktopActions desktop;
};

// The program's main window: the list of XPS files, the output mode and path, Start/Stop
// and the commands around them. Enter and Escape do nothing here, and the window does not
// close while a conversion runs.
class MainDialog : public QDialog {
  Q_OBJECT

 public:
  explicit MainDialog(MainDialogServices services, QWidget* parent = nullptr);
  ~MainDialog() override;

  bool converting() const { return runner_->converting(); }
  const Settings& settings() const { return settings_; }
  FileListModel& files() { return files_; }

  IconButton* addButton() const { return add_; }
  IconButton* addFolderButton() const { return addFolder_; }
  IconButton* removeButton() const { return remove_; }
  IconButton* settingsButton() const { return settingsButton_; }
  IconButton* aboutButton() const { return about_; }
  IconButton* startButton() const { return start_; }
  QPushButton* browseButton() const { return browse_; }
  QPushButton* exploreButton() const { return explore_; }
  QComboBox* modeBox() const { return mode_; }
  QLineEdit* outputEdit() const { return output_; }
  QProgressBar* progressBar() const { return progress_; }
  QLabel* filesCountLabel() const { return filesCount_; }
  QLabel* selectedLabel() const { return selected_; }
  // Under the list: why the selected row failed or was skipped.
  QLabel* reasonLabel() const { return reason_; }
  // In the status line after a run: what the run did.
  QLabel* summaryLabel() const { return summary_; }
  QTableView* listView() const { return list_; }

  // The list's context menu in its current state; the caller owns it.
  QMenu* makeContextMenu();

  // The commands, as the buttons and the context menu run them.
  void addFiles();
  void addFolder();
  void removeSelected();
  void clearAll();
  void viewOriginal();
  void openSettings();
  void aboutOrHelp();
  void browseOutput();
  void exploreOutput();
  void startStop();

  void reject() override;  // Escape never closes the window

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildWindow();
  void showOutputMode(int mode);
  DialogControls controls() const;
  // Puts every control in the state the run, the mode and the list call for.
  void applyControls();
  void refreshCounters();
  void showReason();
  void showListSelection();
  void takeViewSelection();
  void showContextMenu(const QPoint& pos);
  void onRunFinished(const RunSummary& summary);

  MainDialogServices services_;
  Settings settings_;
  FileListModel files_;
  FileListTable* table_ = nullptr;
  // The events object outlives the runner, whose destructor waits for the worker.
  std::unique_ptr<ConversionEvents> events_;
  std::unique_ptr<ConversionRunner> runner_;
  bool syncingSelection_ = false;

  IconButton* add_ = nullptr;
  IconButton* addFolder_ = nullptr;
  IconButton* remove_ = nullptr;
  IconButton* settingsButton_ = nullptr;
  IconButton* about_ = nullptr;
  IconButton* start_ = nullptr;
  QPushButton* browse_ = nullptr;
  QPushButton* explore_ = nullptr;
  QComboBox* mode_ = nullptr;
  QLineEdit* output_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* filesCount_ = nullptr;
  QLabel* selected_ = nullptr;
  QLabel* reason_ = nullptr;
  QLabel* summary_ = nullptr;
  QStackedWidget* runStatus_ = nullptr;  // the progress bar during a run, else the summary
  QTableView* list_ = nullptr;
};

}  // namespace paxodor::gui

Q_DECLARE_METATYPE(paxodor::RunSummary)
