/*
 * Main window of the converter: command buttons, a table view over the file list, the output-mode
 * box with the start button, and a status row. Each enabled state, the start button's text and
 * icon, and the choice between progress bar and summary come from dialogControls, applied through
 * applyControls. refreshCounters calls applyControls after each list or run change. The worker
 * thread reports through ConversionEvents, whose signals reach the dialog by queued connections,
 * so files_ and the widgets are changed only on the GUI thread. The selection lives in files_ and
 * is copied both ways with the view, with syncingSelection_ stopping the echo. Settings are loaded
 * in the constructor and the output settings are saved on close.
 */
#include "app/gui/main_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "app/gui/about_box.h"
#include "app/gui/file_list_table.h"
#include "app/gui/settings_sheet.h"
#include "app/platform/file_util.h"

namespace paxodor::gui {

namespace {

constexpr const char* kTitle = "Vantrel Paxodor";

// Returns a sunken separator line, horizontal or vertical by shape, owned by parent.
QFrame* line(QFrame::Shape shape, QWidget* parent) {
  auto* frame = new QFrame(parent);
  frame->setFrameShape(shape);
  frame->setFrameShadow(QFrame::Sunken);
  return frame;
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// ------------------------------------------------------------------------ worker events

void ConversionEvents::rowStatusChanged(size_t row, const std::string& status,
                                        const std::string& reason) {
  // Called from the worker; the row index is narrowed to int for the signal, and the queued
  // connection hands the call to the GUI thread.
  emit statusChanged(static_cast<int>(row), qs(status), qs(reason));
}
void ConversionEvents::rowSelected(size_t row) { emit selected(static_cast<int>(row)); }
void ConversionEvents::progressChanged(int position) { emit progress(position); }
// The summary crosses threads by value in a queued signal, which needs the metatype registered in
// the constructor.
void ConversionEvents::runFinished(const RunSummary& summary) { emit finished(summary); }

// --------------------------------------------------------------------------- the window

MainDialog::MainDialog(MainDialogServices services, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      services_(std::move(services)) {
  // RunSummary must be registered before a queued finished signal carries one.
  qRegisterMetaType<RunSummary>();
  events_ = std::make_unique<ConversionEvents>();
  runner_ = std::make_unique<ConversionRunner>(services_.worker);
  connect(
      events_.get(), &ConversionEvents::statusChanged, this,
      [this](int row, const QString& status, const QString& reason) {
        // Runs on the GUI thread; the reason line is refreshed in case the changed row is the
        // selected one.
        files_.setStatus(static_cast<size_t>(row), status.toStdString(), reason.toStdString());
        showReason();
      },
      Qt::QueuedConnection);
  connect(
      events_.get(), &ConversionEvents::selected, this,
      [this](int row) { files_.selectOnly(static_cast<size_t>(row)); }, Qt::QueuedConnection);
  connect(
      events_.get(), &ConversionEvents::progress, this,
      [this](int position) { progress_->setValue(position); }, Qt::QueuedConnection);
  connect(events_.get(), &ConversionEvents::finished, this, &MainDialog::onRunFinished,
          Qt::QueuedConnection);

  // Widgets are built first, because the loaded settings are written into mode_ and output_.
  buildWindow();

  std::string problem;
  // A loading problem is reported on stderr only, and startup continues with whatever
  // loadAtStartup returned.
  settings_ = services_.store->loadAtStartup(services_.defaultOutputFolder, &problem);
  if (!problem.empty()) std::fprintf(stderr, "paxodor: settings: %s\n", problem.c_str());
  // The combo is set before its signal is connected, so showOutputMode runs once, by the explicit
  // call below.
  mode_->setCurrentIndex(static_cast<int>(settings_.mode));
  showOutputMode(static_cast<int>(settings_.mode));
  connect(mode_, &QComboBox::currentIndexChanged, this, &MainDialog::showOutputMode);
  refreshCounters();
}

MainDialog::~MainDialog() {
  // The worker must be gone before the list it reports on, and the view and its model
  // before the file list they read (child widgets would otherwise outlive the members).
  runner_.reset();
  // Filters are removed before the view goes, so no event from its teardown reaches eventFilter.
  list_->removeEventFilter(this);
  list_->viewport()->removeEventFilter(this);
  delete list_;
  // A null list_ also makes eventFilter ignore any event that arrives later.
  list_ = nullptr;
  // The model is deleted after the view that reads it and before files_, which it serves.
  delete table_;
}

void MainDialog::buildWindow() {
  setWindowTitle(kTitle);
  setWindowIcon(loadIcon(IconId::kApplication));
  setAcceptDrops(true);

  // Each button is a child of the dialog with a translated caption.
  auto makeButton = [this](const char* caption, IconId icon) {
    auto* button = new IconButton(tr(caption), this);
    button->setIconId(icon);
    return button;
  };
  add_ = makeButton("Add", IconId::kAdd);
  addFolder_ = makeButton("Add Folder", IconId::kAddFolder);
  remove_ = makeButton("Remove", IconId::kRemove);
  settingsButton_ = makeButton("Settings", IconId::kSettings);
  // The About button has no caption and no frame, so the tooltip and accessible name are its only
  // text.
  about_ = makeButton("", IconId::kAbout);
  about_->setDrawFrame(false);
  about_->setToolTip(tr("About"));
  about_->setAccessibleName(tr("About"));
  start_ = makeButton("Start Converting", IconId::kStart);
  start_->setPlacement(IconButton::Placement::kAbove);
  start_->setIconSize(QSize(32, 32));
  // Both start disabled until applyControls sets the real states.
  remove_->setEnabled(false);
  start_->setEnabled(false);

  auto* commands = new QHBoxLayout;
  for (QWidget* w : {add_, addFolder_, remove_, settingsButton_}) commands->addWidget(w);
  commands->addStretch();
  commands->addWidget(about_, 0, Qt::AlignTop);

  table_ = new FileListTable(files_, this);
  list_ = new QTableView(this);
  list_->setModel(table_);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setShowGrid(false);
  list_->setWordWrap(false);
  list_->setTextElideMode(Qt::ElideMiddle);
  list_->setAlternatingRowColors(true);
  list_->setAcceptDrops(false);  // drops go to the window
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  list_->verticalHeader()->hide();
  // Row height is the font height plus 8 px.
  list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 8);
  QHeaderView* header = list_->horizontalHeader();
  header->setHighlightSections(false);
  header->resizeSection(FileListTable::kFiles, 300);
  header->resizeSection(FileListTable::kSize, 100);
  header->resizeSection(FileListTable::kStatus, 150);
  // The files column takes the extra width; size and status keep their set widths.
  header->setSectionResizeMode(FileListTable::kFiles, QHeaderView::Stretch);
  header->setDefaultAlignment(Qt::AlignCenter);
  // The filter goes on both widgets because mouse events arrive at the viewport and key events at
  // the view.
  list_->installEventFilter(this);
  list_->viewport()->installEventFilter(this);
  // View-to-list and list-to-view selection paths; syncingSelection_ keeps each from feeding back
  // into the other.
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &MainDialog::takeViewSelection);
  connect(table_, &FileListTable::listSelectionChanged, this, &MainDialog::showListSelection);
  connect(list_, &QWidget::customContextMenuRequested, this, &MainDialog::showContextMenu);

  reason_ = new QLabel(this);
  reason_->setObjectName("reason");
  reason_->setTextFormat(Qt::PlainText);
  reason_->setWordWrap(true);
  reason_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  reason_->hide();

  auto* outputBox = new QGroupBox(tr("Output Mode"), this);
  mode_ = new QComboBox(outputBox);
  // The item order is the OutputMode order, since the index is cast straight to OutputMode.
  mode_->addItems({tr("Combine all xps files into one pdf file"),
                   tr("Convert one xps file to one pdf file (Specified directory)"),
                   tr("Convert one xps file to one pdf file (Source file folder)")});
  output_ = new QLineEdit(outputBox);
  output_->setReadOnly(true);
  browse_ = new QPushButton(tr("Browse..."), outputBox);
  explore_ = new QPushButton(tr("Explore..."), outputBox);
  // With auto-default off, neither button becomes the default that Enter would press.
  for (QPushButton* b : {browse_, explore_}) b->setAutoDefault(false);
  auto* outputGrid = new QGridLayout(outputBox);
  outputGrid->addWidget(mode_, 0, 0, 1, 3);
  outputGrid->addWidget(output_, 1, 0);
  outputGrid->addWidget(browse_, 1, 1);
  outputGrid->addWidget(explore_, 1, 2);
  outputGrid->setColumnStretch(0, 1);

  start_->setMinimumWidth(150);
  start_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  auto* outputRow = new QHBoxLayout;
  outputRow->addWidget(outputBox, 1);
  outputRow->addWidget(start_);

  filesCount_ = new QLabel(this);
  selected_ = new QLabel(this);
  // The progress bar and, in its place when no run is under way, what the last run did.
  runStatus_ = new QStackedWidget(this);
  progress_ = new QProgressBar(runStatus_);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  summary_ = new QLabel(runStatus_);
  summary_->setObjectName("summary");
  // The summary is page 0 and the progress bar page 1; applyControls picks the page.
  runStatus_->addWidget(summary_);
  runStatus_->addWidget(progress_);
  runStatus_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The height is fixed to the taller of the two, so switching pages does not move the status row.
  runStatus_->setFixedHeight(
      std::max(progress_->sizeHint().height(), summary_->sizeHint().height()));
  for (QLabel* label : {filesCount_, selected_}) label->setMinimumWidth(120);
  auto* status = new QHBoxLayout;
  status->addWidget(filesCount_);
  status->addWidget(line(QFrame::VLine, this));
  status->addWidget(selected_);
  status->addWidget(line(QFrame::VLine, this));
  status->addWidget(runStatus_, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(commands);
  layout->addWidget(list_, 1);
  layout->addWidget(reason_);
  layout->addLayout(outputRow);
  layout->addWidget(line(QFrame::HLine, this));
  layout->addLayout(status);

  connect(add_, &QToolButton::clicked, this, &MainDialog::addFiles);
  connect(addFolder_, &QToolButton::clicked, this, &MainDialog::addFolder);
  connect(remove_, &QToolButton::clicked, this, &MainDialog::removeSelected);
  connect(settingsButton_, &QToolButton::clicked, this, &MainDialog::openSettings);
  connect(about_, &QToolButton::clicked, this, &MainDialog::aboutOrHelp);
  connect(start_, &QToolButton::clicked, this, &MainDialog::startStop);
  connect(browse_, &QPushButton::clicked, this, &MainDialog::browseOutput);
  connect(explore_, &QPushButton::clicked, this, &MainDialog::exploreOutput);

  setMinimumSize(640, 420);
  resize(800, 540);
}

// ----------------------------------------------------------------------- list and state

DialogControls MainDialog::controls() const {
  // All control states derive from the run state, the output mode and the list contents.
  return dialogControls(runState(*runner_), settings_.mode, files_);
}

void MainDialog::applyControls() {
  const DialogControls c = controls();
  add_->setEnabled(c.add);
  addFolder_->setEnabled(c.addFolder);
  remove_->setEnabled(c.remove);
  settingsButton_->setEnabled(c.settings);
  mode_->setEnabled(c.modeCombo);
  output_->setEnabled(c.outputEdit);
  browse_->setEnabled(c.browse);
  explore_->setEnabled(c.explore);
  start_->setEnabled(c.start);
  start_->setText(qs(c.startText));
  // During a run the start button can show the stop icon and its text changes to match.
  start_->setIconId(c.startShowsStopIcon ? IconId::kStop : IconId::kStart);
  runStatus_->setCurrentWidget(c.progressVisible ? static_cast<QWidget*>(progress_) : summary_);
}

void MainDialog::refreshCounters() {
  filesCount_->setText(qs(files_.filesCountText()));
  selected_->setText(qs(files_.selectedText()));
  showReason();
  applyControls();
}

// The line shows the first selected row's reason, or hides when there is none or nothing is
// selected.
void MainDialog::showReason() {
  const auto row = files_.firstSelected();
  const std::string reason = row ? files_.row(*row).reason : std::string();
  if (reason.empty()) {
    reason_->clear();
    reason_->hide();
    return;
  }
  const QString name = QFileInfo(FileListTable::displayPath(files_.row(*row).path)).fileName();
  // Shows the file name only, then the row's status and its reason.
  reason_->setText(tr("%1 (%2): %3").arg(name, qs(files_.row(*row).status), qs(reason)));
  reason_->show();
}

void MainDialog::showListSelection() {
  // Skipped while a sync is already under way, but the counters below are refreshed either way.
  if (!syncingSelection_) {
    syncingSelection_ = true;
    QItemSelection selection;
    const int lastColumn = FileListTable::kColumnCount - 1;
    const std::set<size_t>& rows = files_.selection();
    // Rows {2, 3, 4, 7} become two ranges, 2..4 and 7..7, each spanning every column.
    for (auto it = rows.begin(); it != rows.end();) {
      // One range per run of adjacent rows.
      const size_t first = *it;
      size_t last = first;
      for (++it; it != rows.end() && *it == last + 1; ++it) last = *it;
      selection.select(table_->index(static_cast<int>(first), 0),
                       table_->index(static_cast<int>(last), lastColumn));
    }
    QItemSelectionModel* model = list_->selectionModel();
    model->select(selection, QItemSelectionModel::ClearAndSelect);
    // A single selected row also becomes the current one, scrolled into view, with the focus on
    // the list.
    if (rows.size() == 1) {
      const QModelIndex index = table_->index(static_cast<int>(*rows.begin()), 0);
      model->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
      list_->scrollTo(index);
      list_->setFocus();
    }
    syncingSelection_ = false;
  }
  refreshCounters();
}

// Nothing is taken while showListSelection is writing the view, which would only echo the list's
// own selection back.
void MainDialog::takeViewSelection() {
  if (syncingSelection_) return;
  std::vector<size_t> rows;
  // With whole-row selection, selectedRows yields one index per selected row.
  for (const QModelIndex& index : list_->selectionModel()->selectedRows()) {
    rows.push_back(static_cast<size_t>(index.row()));
  }
  // The guard is held while files_ changes, so any reply that reaches showListSelection does not
  // rewrite the view.
  syncingSelection_ = true;
  files_.setSelection(rows);
  syncingSelection_ = false;
  refreshCounters();
}

QMenu* MainDialog::makeContextMenu() {
  // The items' enabled states come from the list; the caller owns the returned menu.
  const ContextMenuState state = files_.contextMenuState();
  auto* menu = new QMenu(this);
  menu->addAction(tr("Add File(s)..."), this, &MainDialog::addFiles)->setEnabled(state.addFiles);
  menu->addAction(tr("Add Folder..."), this, &MainDialog::addFolder)->setEnabled(state.addFolder);
  menu->addSeparator();
  QAction* remove = menu->addAction(tr("Delete Selected Items"), this, &MainDialog::removeSelected);
  remove->setShortcut(QKeySequence::Delete);  // shown beside the item; the list handles the key
  remove->setShortcutContext(Qt::WidgetShortcut);
  remove->setEnabled(state.deleteSelected);
  menu->addAction(tr("Clear All Items"), this, &MainDialog::clearAll)->setEnabled(state.clearAll);
  menu->addSeparator();
  menu->addAction(tr("View Original File"), this, &MainDialog::viewOriginal)
      ->setEnabled(state.viewOriginal);
  return menu;
}

void MainDialog::showContextMenu(const QPoint& pos) {
  // No menu during a run; the counters are refreshed first so the menu sees the current selection.
  if (!controls().acceptsListInput) return;
  refreshCounters();
  // The unique_ptr deletes the menu once exec returns.
  std::unique_ptr<QMenu> menu(makeContextMenu());
  menu->exec(list_->viewport()->mapToGlobal(pos));
}

bool MainDialog::eventFilter(QObject* watched, QEvent* event) {
  // Only the view and its viewport are handled; the list_ test keeps this safe during destruction.
  if (list_ && (watched == list_ || watched == list_->viewport())) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::ContextMenu:
        // The worker owns the selection during a run.
        if (!controls().acceptsListInput) return true;
        break;
      case QEvent::KeyPress: {
        // Keys are eaten during a run too; otherwise plain Delete removes rows and the select-all
        // shortcut selects every row in files_.
        if (!controls().acceptsListInput) return true;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
          removeSelected();
          return true;
        }
        if (key->matches(QKeySequence::SelectAll)) {
          files_.selectAll();
          return true;
        }
        break;
      }
      default:
        break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// ----------------------------------------------------------------------------- commands

void MainDialog::addFiles() {
  // The dialog opens where the last added file was, or at the fallback path.
  const QString start = qs(services_.store->readAddFile(services_.addFileFallback));
  const QStringList chosen =
      services_.dialogs->openFiles(this, kTitle, start, tr("XPS Files (*.xps)"));
  // A cancelled dialog returns an empty list, and nothing changes.
  if (chosen.isEmpty()) return;
  std::vector<std::string> paths;
  for (const QString& path : chosen) paths.push_back(FileListTable::filePath(path));
  // The window is disabled while files are added, and pending events are handled before
  // re-enabling it.
  setEnabled(false);
  files_.addFiles(paths);
  QCoreApplication::processEvents();
  // The last chosen path is remembered for the next Add; a failed save is only reported on stderr.
  const std::string error = services_.store->saveAddFile(paths.back());
  if (!error.empty()) std::fprintf(stderr, "paxodor: settings: %s\n", error.c_str());
  setEnabled(true);
  refreshCounters();
}

void MainDialog::addFolder() {
  // The folder dialog opens with an empty start path; cancel returns an empty string.
  const QString folder = services_.dialogs->folder(this, tr("Select folder:"), {});
  if (folder.isEmpty()) return;
  setEnabled(false);
  files_.addFolder(FileListTable::filePath(folder));
  setEnabled(true);
  refreshCounters();
}

void MainDialog::removeSelected() {
  // Also reached from the Delete key and the menu, so it checks the run state itself.
  if (!controls().acceptsListInput) return;
  files_.removeSelected();
  refreshCounters();
}

void MainDialog::clearAll() {
  if (!controls().acceptsListInput) return;
  files_.clearAll();
  refreshCounters();
}

void MainDialog::viewOriginal() {
  if (const auto row = files_.firstSelected()) {
    // Only the first selected row is opened.
    openOrSay(this, services_.desktop.openPath, files_.row(*row).path);
  }
}

void MainDialog::openSettings() {
  // After Accept the settings are read back from the store; after Cancel, settings_ is not
  // reloaded.
  SettingsSheet sheet(settings_, *services_.store, *services_.dialogs, this);
  if (sheet.exec() != QDialog::Accepted) return;
  services_.store->loadSettings(settings_);
  // A save problem is shown only after the reload.
  if (!sheet.saveProblem().empty()) {
    QMessageBox::warning(this, kTitle,
                         tr("The settings could not be saved:\n%1").arg(qs(sheet.saveProblem())));
  }
}

void MainDialog::aboutOrHelp() {
  // The controls decide whether this button opens the help file or the About box.
  if (controls().aboutOpensHelp) {
    openOrSay(this, services_.desktop.openPath, helpFilePath());
    return;
  }
  AboutBox about(services_.desktop, this);
  about.exec();
}

void MainDialog::showOutputMode(int mode) {
  // Indexes below 0, such as the -1 of an empty combo, or above the last mode are ignored.
  if (mode < 0 || mode > static_cast<int>(OutputMode::OutputToSourceFolder)) return;
  settings_.mode = static_cast<OutputMode>(mode);
  output_->setText(FileListTable::displayPath(outputEditText(settings_)));
  applyControls();
}

void MainDialog::browseOutput() {
  switch (settings_.mode) {
    // Combine mode asks for one output file and gives it a .pdf extension.
    case OutputMode::OutputCombineAll: {
      const QString path = services_.dialogs->saveFile(
          this, kTitle, FileListTable::displayPath(settings_.outputFile), tr("PDF File(*.pdf)"));
      if (path.isEmpty()) return;
      settings_.outputFile = withPdfExtension(FileListTable::filePath(path));
      output_->setText(FileListTable::displayPath(settings_.outputFile));
      break;
    }
    // Folder mode stores the folder with a trailing separator.
    case OutputMode::OutputToFolder: {
      const QString folder =
          services_.dialogs->folder(this, tr("Please select an output folder..."),
                                    FileListTable::displayPath(settings_.outputFolder));
      if (folder.isEmpty()) return;
      settings_.outputFolder = file_util::withTrailingSeparator(FileListTable::filePath(folder));
      output_->setText(FileListTable::displayPath(settings_.outputFolder));
      break;
    }
    // Source-folder mode has nothing to browse for.
    default:
      break;
  }
}

void MainDialog::exploreOutput() {
  // Opens whatever the output line shows, converted back to a file path.
  openOrSay(this, services_.desktop.openPath, FileListTable::filePath(output_->text()));
}

// ------------------------------------------------------------------------------ the run

void MainDialog::startStop() {
  // A second press while converting asks the worker to stop.
  if (converting()) {
    // The button says at once that the run is stopping; the file under way still ends.
    runner_->requestStop();
    applyControls();
    return;
  }
  // An empty list starts nothing.
  if (files_.rowCount() == 0) return;
  // The mode is read again from the combo, so the job uses what is shown.
  settings_.mode = static_cast<OutputMode>(mode_->currentIndex());
  ConversionJob job = ConversionJob::fromSettings(settings_, files_.paths());
  // An output folder that cannot take the files stops the run before any file starts.
  const OutputFolderCheck folder = checkOutputFolder(job);
  if (!folder.problem.empty()) {
    // The message names the folder when the check gave one, otherwise only the problem.
    showMessage(this, QMessageBox::Critical,
                folder.folder.empty()
                    ? tr("The output cannot be written: %1").arg(qs(folder.problem))
                    : tr("The output folder %1 cannot be used: %2")
                          .arg(FileListTable::displayPath(folder.folder), qs(folder.problem)));
    return;
  }
  // The last run's summary is cleared before the new run starts.
  summary_->clear();
  const auto result = runner_->start(std::move(job), *events_);
  // The controls are applied before the failure message, so the window already shows the state
  // start left it in.
  applyControls();
  if (result == ConversionRunner::StartResult::kThreadFailed) {
    showMessage(this, QMessageBox::Critical, tr("The conversion could not be started."));
  }
}

void MainDialog::onRunFinished(const RunSummary& summary) {
  // The GUI thread alone returns to idle, after the worker's last event. The list stays
  // on the row the run was on.
  runner_->finish();
  // The summary replaces the progress bar once refreshCounters applies the idle controls.
  summary_->setText(qs(runSummaryText(summary)));
  refreshCounters();
}

// ------------------------------------------------------------------ window-level events

void MainDialog::keyPressEvent(QKeyEvent* event) {
  // Escape, Return and Enter are swallowed; every other key goes to QDialog.
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();  // neither closes the window nor presses a button
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

// Empty, so anything that would reject the dialog leaves it open; closing goes only through
// closeEvent.
void MainDialog::reject() {}

void MainDialog::closeEvent(QCloseEvent* event) {
  // The window refuses to close during a run.
  if (!controls().acceptsListInput) {
    event->ignore();
    return;
  }
  settings_.mode = static_cast<OutputMode>(mode_->currentIndex());
  // The output settings are saved on close; a failure is reported on stderr and the window still
  // closes.
  const std::string error = services_.store->saveOutputSettings(settings_);
  if (!error.empty()) std::fprintf(stderr, "paxodor: settings: %s\n", error.c_str());
  event->accept();
  // done ends exec with Rejected.
  done(QDialog::Rejected);
}

void MainDialog::dragEnterEvent(QDragEnterEvent* event) {
  // URL drags are accepted only when the list takes input; non-local URLs are filtered out on
  // drop.
  if (controls().acceptsListInput && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainDialog::dragMoveEvent(QDragMoveEvent* event) {
  if (controls().acceptsListInput && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainDialog::dropEvent(QDropEvent* event) {
  if (!controls().acceptsListInput || !event->mimeData()->hasUrls()) return;
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    // Only local files are kept, as file paths.
    if (url.isLocalFile()) paths.push_back(FileListTable::filePath(url.toLocalFile()));
  }
  // The drop is accepted even when no local file was in it; then nothing is added.
  event->acceptProposedAction();
  if (paths.empty()) return;
  setEnabled(false);
  // The window stays disabled while dropped paths are added.
  files_.addDropped(paths);
  setEnabled(true);
  refreshCounters();
}

}  // namespace paxodor::gui
