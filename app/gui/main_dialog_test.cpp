/*
 * Tests of MainDialog that drive its real widgets with clicks, keys, drops and context menus, then
 * read back labels, list columns, button states and the saved settings file. Each test builds a
 * Fixture: the dialog over a settings file in a temporary folder, the test engine, scripted
 * standard dialogs whose answers are queued before the click that asks for them, and a desktop
 * opener that records what it opens. A Fixture built with a closed gate makes the worker block at
 * its first pause, so a test can look at the window mid-run and then open the gate. Tests that
 * start a run wait, up to 20 seconds, until the Start button's text comes back before they check
 * results. Modal sheets and popup menus are handled by zero-delay timers queued before the click,
 * because the click only returns once that sheet or menu closes.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <thread>

#include "app/core/row_status.h"
#include "app/gui/main_dialog.h"
#include "app/gui/settings_sheet.h"
#include "app/gui/testing/gui_test_support.h"
#include "app/platform/engine_library.h"
#include "app/platform/ini_file.h"
#include "testing/temp_dir.h"

using namespace paxodor;
using namespace paxodor::gui;
using paxodor::gui::testing::Gate;
using paxodor::gui::testing::ScriptedDialogs;

namespace {

// The main dialog over a settings file in a temporary folder, the test engine, scripted
// standard dialogs and a recording desktop opener. The worker's pauses wait at `gate`.
struct Fixture {
  // Temporary folder; every path, output and settings file the tests touch is under it.
  paxodor::testing::TempDir dir;
  MemorySecretStore secrets;
  std::unique_ptr<SettingsStore> store;
  ScriptedDialogs dialogs;
  std::vector<std::string> opened;
  // Returned by both openers at once; the tests set it to see the dialog report a failure.
  std::string openFails;       // what the desktop opener answers at once
  // When set, the path opener also reports this text later, from a detached thread, after it has
  // already returned.
  std::string openFailsLater;  // what it tells later, from a thread of its own
  std::unique_ptr<EngineLibrary> engine;
  // Open by default, so runs go straight through; a closed gate holds the worker at its first
  // pause.
  Gate gate{true};
  // Declared last so it is destroyed first: its runner waits for the worker, whose services
  // capture this fixture's gate, opened list and opener texts, and those must still exist.
  std::unique_ptr<MainDialog> dialog;

  // gateOpen false is used by tests that must see the window while a conversion is still running.
  explicit Fixture(bool gateOpen = true) : gate(gateOpen) {
    store = std::make_unique<SettingsStore>(dir / "config/Profile.ini", secrets);
    // The config folder is made before the dialog is built, so the settings file under it has a
    // folder.
    std::filesystem::create_directories(dir / "config");
    std::string why;
    // A missing or broken test engine ends the whole test run with the loader's reason.
    engine = EngineLibrary::load(PAXODOR_TEST_ENGINE_DIR, &why);
    if (!engine) qFatal("test engine: %s", why.c_str());
    MainDialogServices services;
    services.store = store.get();
    // With a trailing separator; startsIdleWithDefaults checks that the dialog creates this folder
    // and shows it as the folder-mode path.
    services.defaultOutputFolder = dir.file("My Doc/");
    // Where the first Add dialog starts while no AddFile key is stored, as
    // addKeepsOnlyReadableXpsFiles checks.
    services.addFileFallback = dir.folder();
    services.worker.engine = engine->api();
    // Every pause the worker makes blocks on the gate instead of sleeping; the duration is
    // ignored.
    services.worker.sleep = [this](std::chrono::milliseconds) { gate.wait(); };
    services.dialogs = &dialogs;
    // Path opener: records "path:" plus the path, so tests can compare what Explore, View Original
    // and Help opened.
    services.desktop = {[this](const std::string& p, DesktopActions::Failed later) {
                          opened.push_back("path:" + p);
                          if (!openFailsLater.empty()) {
                            // The text is captured by copy, so the thread never reads the fixture
                            // field; calling later off the GUI thread checks that the dialog
                            // handles a failure that arrives from another thread.
                            std::thread([later, why = openFailsLater] { later(why); }).detach();
                          }
                          return openFails;
                        },
                        [this](const std::string& u, DesktopActions::Failed) {
                          opened.push_back("url:" + u);
                          return openFails;
                        }};
    dialog = std::make_unique<MainDialog>(std::move(services));
    dialog->show();
    // The tests click at widget positions and check isVisible, which both need a window that is
    // really shown.
    if (!QTest::qWaitForWindowExposed(dialog.get())) qFatal("window not exposed");
  }

  // Creates the files (a few bytes each) and returns their paths.
  QStringList files(const QStringList& names) {
    // Each name may hold a subfolder ("in/c.xps"); every file gets the three bytes "xps", so its
    // size shows as "0 KB".
    QStringList paths;
    for (const QString& name : names)
      paths << QString::fromStdString(dir.write(name.toStdString(), "xps"));
    return paths;
  }
  // Adds the files through the Add button.
  void add(const QStringList& names) {
    // The queued list is the file dialog's answer; a click with nothing queued acts as a cancel,
    // as addKeepsOnlyReadableXpsFiles relies on.
    dialogs.files.push_back(files(names));
    QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
  }
  // Column 0 is the path, 1 the size and 2 the status, per the headers checked in
  // startsIdleWithDefaults.
  QStringList column(int c) const {
    QStringList out;
    QAbstractItemModel* model = dialog->listView()->model();
    for (int r = 0; r < model->rowCount(); ++r) out << model->index(r, c).data().toString();
    return out;
  }
  QList<int> selectedRows() const {
    QList<int> rows;
    // The selection model does not list rows in row order, so they are sorted before they are
    // compared.
    for (const QModelIndex& i : dialog->listView()->selectionModel()->selectedRows())
      rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  // Clicks the centre of the row's first cell in viewport coordinates; Control toggles a row and
  // Shift extends the range.
  void clickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTableView* view = dialog->listView();
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, rect.center());
  }
  QString filesCount() const { return dialog->filesCountLabel()->text(); }
  // The status cell's tooltip is where a row's reason (a failure, or a note on a success) shows.
  QString statusTip(int row) const {
    return dialog->listView()->model()->index(row, 2).data(Qt::ToolTipRole).toString();
  }
  // The message box the window shows (it does not wait for it), closed; its text.
  QString takeMessage() {
    QMessageBox* box = nullptr;
    for (int i = 0; i < 500 && !(box = dialog->findChild<QMessageBox*>()); ++i) QTest::qWait(10);
    if (!box) return "(no message box)";
    const QString text = box->text();
    box->close();
    // Runs pending deferred deletes so the closed box is gone before the next takeMessage searches
    // for one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return text;
  }
  QString selected() const { return dialog->selectedLabel()->text(); }
  // Reloads the file from disk on each call, so checks see what the dialog has written so far.
  IniFile file() const { return IniFile::load(store->path()); }
};

// For example names("r", 3) gives r0.xps, r1.xps, r2.xps.
QStringList names(const QString& prefix, int count) {
  QStringList out;
  for (int i = 0; i < count; ++i) out << QString("%1%2.xps").arg(prefix).arg(i);
  return out;
}

}  // namespace

class MainDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // However small the window is made, idle or converting, no control's text is cut.
  void controlsFitAtTheSmallestSize() {
    // A closed gate keeps the second measurement inside a run, where the Start button says "Stop
    // Converting".
    Fixture f(false);
    QStringList cut = paxodor::gui::testing::controlsCutAtMinimumSize(f.dialog.get());
    QVERIFY2(cut.isEmpty(), qPrintable("idle: " + cut.join(", ")));
    f.add(names("fit", 1));
    QTest::mouseClick(f.dialog->startButton(), Qt::LeftButton);
    QCOMPARE(f.dialog->startButton()->text(), QString("Stop Converting"));
    cut = paxodor::gui::testing::controlsCutAtMinimumSize(f.dialog.get());
    QVERIFY2(cut.isEmpty(), qPrintable("converting: " + cut.join(", ")));
    // Lets the paused run finish, so the dialog is idle when the fixture is destroyed.
    f.gate.open();
    QTRY_COMPARE_WITH_TIMEOUT(f.dialog->startButton()->text(), QString("Start Converting"), 20000);
  }

  void startsIdleWithDefaults() {
    Fixture f;
    QCOMPARE(f.dialog->windowTitle(), QString("Vantrel Paxodor"));
    QCOMPARE(f.filesCount(), QString("Files Count: 0"));
    QCOMPARE(f.selected(), QString("Selected: 0"));
    QVERIFY(!f.dialog->removeButton()->isEnabled());
    QVERIFY(!f.dialog->startButton()->isEnabled());
    QVERIFY(!f.dialog->progressBar()->isVisible());
    QCOMPARE(f.dialog->startButton()->text(), QString("Start Converting"));
    // Index 1 is the output-folder mode; outputModesAndBrowse shows 0 as one combined PDF and 2 as
    // no path at all.
    QCOMPARE(f.dialog->modeBox()->currentIndex(), 1);
    QCOMPARE(f.dialog->outputEdit()->text(), QString::fromStdString(f.dir.file("My Doc/")));
    QVERIFY(std::filesystem::is_directory(f.dir / "My Doc"));
    QAbstractItemModel* model = f.dialog->listView()->model();
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QString("Files"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QString("Size"));
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QString("Status"));
  }

  // A .XPS extension in capitals is kept, while a .pdf and a file that does not exist are dropped.
  void addKeepsOnlyReadableXpsFiles() {
    Fixture f;
    QStringList chosen = f.files({"a.XPS", "b.pdf"});
    const QString missing = QString::fromStdString(f.dir / "missing.xps");
    chosen << missing;
    f.dialogs.files.push_back(chosen);
    QTest::mouseClick(f.dialog->addButton(), Qt::LeftButton);

    QCOMPARE(f.column(0), QStringList({chosen[0]}));
    QCOMPARE(f.column(1), QStringList({"0 KB"}));
    QCOMPARE(f.column(2), QStringList({"Ready"}));
    QCOMPARE(f.filesCount(), QString("Files Count: 1"));
    // After an add, the first row is selected and both counters follow.
    QCOMPARE(f.selected(), QString("Selected: 1"));
    QCOMPARE(f.selectedRows(), QList<int>({0}));
    QVERIFY(f.dialog->removeButton()->isEnabled());
    QVERIFY(f.dialog->startButton()->isEnabled());
    QCOMPARE(f.dialogs.calls.at(0).caption, QString("Vantrel Paxodor"));
    QCOMPARE(f.dialogs.calls.at(0).filter, QString("XPS Files (*.xps)"));
    QCOMPARE(f.dialogs.calls.at(0).startPath, QString::fromStdString(f.dir.folder()));
    // The last path handled is remembered and is where the next dialog starts.
    QCOMPARE(QString::fromStdString(f.file().getString("Set", "AddFile", "")), missing);
    QTest::mouseClick(f.dialog->addButton(), Qt::LeftButton);  // cancelled
    QCOMPARE(f.dialogs.calls.at(1).startPath, missing);
    QCOMPARE(f.filesCount(), QString("Files Count: 1"));
  }

  // The subfolder and the .txt file are skipped; "B.XPS" comes before "a.xps", so the name order
  // puts capitals first.
  void addFolderTakesTopLevelXpsInNameOrder() {
    Fixture f;
    f.files({"in/c.xps", "in/a.xps", "in/B.XPS", "in/e.txt", "in/sub/d.xps"});
    f.dialogs.folders.push_back(QString::fromStdString(f.dir.file("in")));
    QTest::mouseClick(f.dialog->addFolderButton(), Qt::LeftButton);
    const QString in = QString::fromStdString(f.dir / "in/");
    QCOMPARE(f.column(0), QStringList({in + "B.XPS", in + "a.xps", in + "c.xps"}));
    QCOMPARE(f.filesCount(), QString("Files Count: 3"));
    QCOMPARE(f.selectedRows(), QList<int>({0}));
    QCOMPARE(f.dialogs.calls.at(0).caption, QString("Select folder:"));
  }

  // Rows 2 and 5 of six are removed; the first removed row was 2, so row 1 is selected and old row
  // 3 moves to index 2.
  void removeSelectsTheRowAboveTheFirstRemoved() {
    Fixture f;
    f.add(names("r", 6));
    f.clickRow(2);
    f.clickRow(5, Qt::ControlModifier);
    QCOMPARE(f.selected(), QString("Selected: 2"));
    QTest::keyClick(f.dialog->listView(), Qt::Key_Delete);
    QCOMPARE(f.column(0).size(), 4);
    QVERIFY(f.column(0)[2].endsWith("r3.xps"));
    QCOMPARE(f.selectedRows(), QList<int>({1}));
    QCOMPARE(f.filesCount(), QString("Files Count: 4"));
    QCOMPARE(f.selected(), QString("Selected: 1"));

    // Removing down to nothing disables Remove and Start.
    f.clickRow(0);
    // Selects every row through the model rather than the view, then removes them with the button.
    f.dialog->files().selectAll();
    QTest::mouseClick(f.dialog->removeButton(), Qt::LeftButton);
    QCOMPARE(f.filesCount(), QString("Files Count: 0"));
    QCOMPARE(f.selected(), QString("Selected: 0"));
    QVERIFY(!f.dialog->removeButton()->isEnabled());
    QVERIFY(!f.dialog->startButton()->isEnabled());
  }

  // Clearing the view's selection sets the counter to 0 and disables Remove; a click plus a
  // Shift-click selects rows 1 and 2.
  void clickSelectionDrivesRemove() {
    Fixture f;
    f.add(names("c", 3));
    f.dialog->listView()->clearSelection();
    QCOMPARE(f.selected(), QString("Selected: 0"));
    QVERIFY(!f.dialog->removeButton()->isEnabled());
    f.clickRow(1);
    f.clickRow(2, Qt::ShiftModifier);
    QCOMPARE(f.selected(), QString("Selected: 2"));
    QVERIFY(f.dialog->removeButton()->isEnabled());
  }

  void controlASelectsEveryRow() {
    Fixture f;
    f.add(names("s", 7));
    QTest::keyClick(f.dialog->listView(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(f.selected(), QString("Selected: 7"));
    QCOMPARE(f.selectedRows().size(), 7);
    QVERIFY(f.dialog->removeButton()->isEnabled());
  }

  // Delete and View need a selected row, Clear needs at least one row, and both Add items are
  // always enabled.
  void contextMenuItemsFollowTheList_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("select");
    QTest::addColumn<QList<bool>>("enabled");  // add, folder, delete, clear, view
    QTest::newRow("empty") << 0 << false << QList<bool>{true, true, false, false, false};
    QTest::newRow("rows, none selected")
        << 2 << false << QList<bool>{true, true, false, true, false};
    QTest::newRow("row selected") << 2 << true << QList<bool>{true, true, true, true, true};
  }
  void contextMenuItemsFollowTheList() {
    QFETCH(int, rows);
    QFETCH(bool, select);
    QFETCH(QList<bool>, enabled);
    Fixture f;
    if (rows) f.add(names("m", rows));
    // Adding selects row 0, so the selection is cleared here for the cases without one.
    if (!select) f.dialog->listView()->clearSelection();
    std::unique_ptr<QMenu> menu(f.dialog->makeContextMenu());
    QStringList texts;
    QList<bool> states;
    // Separators are skipped, so the compared list holds only the five commands.
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      texts << action->text();
      states << action->isEnabled();
    }
    QCOMPARE(texts, QStringList({"Add File(s)...", "Add Folder...", "Delete Selected Items",
                                 "Clear All Items", "View Original File"}));
    QCOMPARE(states, enabled);
  }

  // A right-click on the list opens the menu (also on an empty list), except during a run.
  void rightClickOpensTheMenuUnlessConverting() {
    Fixture f(false);
    QStringList shown;
    auto rightClick = [&] {
      QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
          for (QAction* a : menu->actions()) {
            if (!a->isSeparator() && a->isEnabled()) shown << a->text();
          }
          menu->close();
        }
      });
      QWidget* viewport = f.dialog->listView()->viewport();
      QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                              viewport->mapToGlobal(QPoint(10, 10)));
      QCoreApplication::sendEvent(viewport, &event);
      // When no menu opened, as during a run, this runs the queued timer now so it finds no popup
      // and does not linger into a later step.
      QCoreApplication::processEvents();
    };
    rightClick();
    QCOMPARE(shown, QStringList({"Add File(s)...", "Add Folder..."}));
    f.add(names("p", 1));
    QTest::mouseClick(f.dialog->startButton(), Qt::LeftButton);
    shown.clear();
    // During the run the list opens no menu at all, so nothing is collected.
    rightClick();
    QCOMPARE(shown, QStringList());
    f.gate.open();
    QTRY_VERIFY_WITH_TIMEOUT(!f.dialog->converting(), 20000);
  }

  void contextMenuCommandsAct() {
    Fixture f;
    f.add(names("v", 2));
    f.clickRow(1);
    std::unique_ptr<QMenu> menu(f.dialog->makeContextMenu());
    // View Original opens the selected row's path, here row 1's file.
    menu->actions().last()->trigger();  // View Original File
    QCOMPARE(f.opened, std::vector<std::string>{"path:" + f.dir.file("v1.xps")});
    menu.reset(f.dialog->makeContextMenu());
    // Index 4 counts a separator among the actions before it; without separators Clear All is the
    // fourth command.
    menu->actions().at(4)->trigger();  // Clear All Items
    QCOMPARE(f.filesCount(), QString("Files Count: 0"));
    QVERIFY(!f.dialog->startButton()->isEnabled());
  }

  void escapeAndEnterDoNothing() {
    Fixture f;
    f.add(names("k", 1));
    // Both the window and the list are tried, since the list would see these keys first when it
    // has focus.
    for (QWidget* target :
         {static_cast<QWidget*>(f.dialog.get()), static_cast<QWidget*>(f.dialog->listView())}) {
      for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(target, key);
        QVERIFY(f.dialog->isVisible());
      }
    }
    // Enter did not press Start: no run began and the row is still Ready.
    QCOMPARE(f.dialog->startButton()->text(), QString("Start Converting"));  // not pressed
    QCOMPARE(f.column(2), QStringList({"Ready"}));
    // A close request (the window's close button) does end it when idle.
    QVERIFY(f.dialog->close());
    QVERIFY(!f.dialog->isVisible());
  }

  void outputModesAndBrowse() {
    Fixture f;
    QComboBox* mode = f.dialog->modeBox();
    // Mode 0 shows a PDF file path: PDF_Output.pdf in the default output folder.
    mode->setCurrentIndex(0);
    QCOMPARE(f.dialog->outputEdit()->text(),
             QString::fromStdString(f.dir.file("My Doc/PDF_Output.pdf")));
    // The first answer has no extension and gets ".pdf" added; the second keeps its capital ".PDF"
    // as given.
    f.dialogs.saves = {QString::fromStdString(f.dir / "report"),
                       QString::fromStdString(f.dir / "Report.PDF")};
    QTest::mouseClick(f.dialog->browseButton(), Qt::LeftButton);
    QCOMPARE(f.dialog->outputEdit()->text(), QString::fromStdString(f.dir.file("report.pdf")));
    QTest::mouseClick(f.dialog->browseButton(), Qt::LeftButton);
    QCOMPARE(f.dialog->outputEdit()->text(), QString::fromStdString(f.dir.file("Report.PDF")));
    QCOMPARE(f.dialogs.calls.at(0).filter, QString("PDF File(*.pdf)"));

    mode->setCurrentIndex(1);
    // Folder mode: the chosen folder is shown with a trailing separator; calls.at(2) is the third
    // dialog call, after the two saves.
    f.dialogs.folders.push_back(QString::fromStdString(f.dir.file("pdfs")));
    QTest::mouseClick(f.dialog->browseButton(), Qt::LeftButton);
    QCOMPARE(f.dialog->outputEdit()->text(), QString::fromStdString(f.dir.file("pdfs/")));
    QCOMPARE(f.dialogs.calls.at(2).caption, QString("Please select an output folder..."));
    QTest::mouseClick(f.dialog->exploreButton(), Qt::LeftButton);
    QCOMPARE(f.opened, std::vector<std::string>{"path:" + f.dir.file("pdfs/")});

    mode->setCurrentIndex(2);
    // Mode 2 shows no path and disables the path field, Browse and Explore.
    QCOMPARE(f.dialog->outputEdit()->text(), QString());
    QVERIFY(!f.dialog->browseButton()->isEnabled());
    QVERIFY(!f.dialog->exploreButton()->isEnabled());
    QVERIFY(!f.dialog->outputEdit()->isEnabled());
    mode->setCurrentIndex(0);  // both paths survive the mode changes
    QCOMPARE(f.dialog->outputEdit()->text(), QString::fromStdString(f.dir.file("Report.PDF")));

    // Closing writes the mode and both paths.
    QVERIFY(f.dialog->close());
    const IniFile ini = f.file();
    QCOMPARE(ini.getInt("Set", "mode", -1), 0);
    QCOMPARE(ini.getString("Set", "path0", ""), f.dir.file("Report.PDF"));
    QCOMPARE(ini.getString("Set", "path1", ""), f.dir.file("pdfs/"));
  }

  void dropsAddFilesButNotFolders() {
    Fixture f;
    const QStringList paths = f.files({"d/one.xps", "d/sub/two.xps", "d/three.txt"});
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(paths[0]),
                  QUrl::fromLocalFile(QString::fromStdString(f.dir / "d/sub")),
                  QUrl::fromLocalFile(paths[2])});
    // Qt delivers a drop to the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The drag's entry must be accepted first, or the drop would not be delivered to the dialog.
    QCoreApplication::sendEvent(f.dialog.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.dialog.get(), &drop);
    // Only the XPS file is added; the folder and the .txt file are skipped.
    QCOMPARE(f.column(0), QStringList({paths[0]}));
    QCOMPARE(f.filesCount(), QString("Files Count: 1"));
    QVERIFY(f.dialog->startButton()->isEnabled());
  }

  void settingsComeBackThroughTheFile() {
    Fixture f;
    // The settings sheet is modal, so this timer runs inside its loop: it picks an option and
    // presses OK.
    QTimer::singleShot(0, [] {
      auto* sheet = qobject_cast<SettingsSheet*>(QApplication::activeModalWidget());
      QVERIFY(sheet);
      sheet->basePage()->existsButton(ExistsPolicy::ExistsCreateNew)->click();
      QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    });
    QTest::mouseClick(f.dialog->settingsButton(), Qt::LeftButton);
    QCOMPARE(f.dialog->settings().exists, ExistsPolicy::ExistsCreateNew);
    // The choice is written to the settings file at once, under the key "exists".
    QCOMPARE(f.file().getInt("Set", "exists", -1), 1);
    // Cancel discards the pick, so the setting stays as OK left it.
    QTimer::singleShot(0, [] {
      auto* sheet = qobject_cast<SettingsSheet*>(QApplication::activeModalWidget());
      QVERIFY(sheet);
      sheet->basePage()->existsButton(ExistsPolicy::ExistsSkip)->click();
      QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    });
    QTest::mouseClick(f.dialog->settingsButton(), Qt::LeftButton);
    QCOMPARE(f.dialog->settings().exists, ExistsPolicy::ExistsCreateNew);
  }

  void runConvertsEveryRowAndLocksTheWindow() {
    Fixture f(false);
    f.add(names("run", 3));
    f.dialogs.folders.push_back(QString::fromStdString(f.dir.file("out")));
    // The folder answer sets an output folder that does not exist yet; the run creates the PDFs in
    // it.
    QTest::mouseClick(f.dialog->browseButton(), Qt::LeftButton);
    QTest::mouseClick(f.dialog->startButton(), Qt::LeftButton);

    QCOMPARE(f.dialog->startButton()->text(), QString("Stop Converting"));
    QCOMPARE(f.dialog->startButton()->iconId(), IconId::kStop);
    QVERIFY(f.dialog->converting());
    // While converting, everything that would change the list, the settings or the output is
    // disabled; Stop and Explore stay usable.
    for (QWidget* w : std::initializer_list<QWidget*>{
             f.dialog->addButton(), f.dialog->addFolderButton(), f.dialog->removeButton(),
             f.dialog->settingsButton(), f.dialog->modeBox(), f.dialog->browseButton()}) {
      QVERIFY(!w->isEnabled());
    }
    QVERIFY(f.dialog->startButton()->isEnabled());
    QVERIFY(f.dialog->exploreButton()->isEnabled());
    QVERIFY(f.dialog->progressBar()->isVisible());

    // Close, Escape, list keys and clicks are refused while converting.
    QVERIFY(!f.dialog->close());
    QVERIFY(f.dialog->isVisible());
    QTest::keyClick(f.dialog.get(), Qt::Key_Escape);
    QTest::keyClick(f.dialog->listView(), Qt::Key_Delete);
    QTest::keyClick(f.dialog->listView(), Qt::Key_A, Qt::ControlModifier);
    f.clickRow(2);
    QVERIFY(f.dialog->isVisible());
    // Delete, Control+A and the click changed nothing: three rows are still listed.
    QCOMPARE(f.column(0).size(), 3);
    // The About button opens the help page instead of the About box.
    QTest::mouseClick(f.dialog->aboutButton(), Qt::LeftButton);
    // Exactly one open was recorded, the help page, and no About box was shown.
    QCOMPARE(f.opened.size(), size_t{1});
    QVERIFY(QString::fromStdString(f.opened[0]).endsWith("/help.html"));

    // The worker goes on past its pause and converts all three rows.
    f.gate.open();
    QTRY_COMPARE_WITH_TIMEOUT(f.dialog->startButton()->text(), QString("Start Converting"), 20000);
    QCOMPARE(f.column(2), QStringList({"Succeed", "Succeed", "Succeed"}));
    QVERIFY(!f.dialog->converting());
    QCOMPARE(f.dialog->startButton()->iconId(), IconId::kStart);
    QVERIFY(f.dialog->addButton()->isEnabled());
    QVERIFY(f.dialog->settingsButton()->isEnabled());
    QVERIFY(f.dialog->browseButton()->isEnabled());
    QVERIFY(!f.dialog->progressBar()->isVisible());
    // After the run the bar is hidden and reset, and the summary takes its place.
    QCOMPARE(f.dialog->progressBar()->value(), 0);
    // The selection follows the row the worker is on, so it ends on the last row.
    QCOMPARE(f.selectedRows(), QList<int>({2}));  // the row the run ended on
    QCOMPARE(f.dialog->summaryLabel()->text(),
             QString("Finished: 3 succeeded, 0 failed, 0 skipped"));
    QVERIFY(f.dialog->summaryLabel()->isVisible());
    for (int i = 0; i < 3; ++i) {
      QVERIFY(std::filesystem::is_regular_file(f.dir / ("out/run" + std::to_string(i) + ".pdf")));
    }
    QVERIFY(f.dialog->close());
  }

  void stopEndsAfterTheFileUnderWay() {
    Fixture f(false);
    f.add(names("stop", 4));
    // Mode 2 writes each PDF beside its source, here directly in the temporary folder.
    f.dialog->modeBox()->setCurrentIndex(2);  // beside the sources
    QTest::mouseClick(f.dialog->startButton(), Qt::LeftButton);
    // Waits until the worker is blocked at the gate, inside the first file.
    QTRY_VERIFY(f.gate.reached());  // the worker pauses inside the first file
    QCOMPARE(f.dialog->startButton()->text(), QString("Stop Converting"));
    QTest::mouseClick(f.dialog->startButton(), Qt::LeftButton);  // Stop
    // At once, while the file under way still runs: the button says so and takes no
    // second press.
    QCOMPARE(f.dialog->startButton()->text(), QString("Stopping..."));
    QVERIFY(!f.dialog->startButton()->isEnabled());
    QVERIFY(f.dialog->converting());
    QVERIFY(!f.dialog->addButton()->isEnabled());
    f.gate.open();
    QTRY_COMPARE_WITH_TIMEOUT(f.dialog->startButton()->text(), QString("Start Converting"), 20000);
    QVERIFY(f.dialog->startButton()->isEnabled());
    // Rows the worker never reached stay Ready and are counted in the summary as not converted: 4
    // − 1 = 3.
    QCOMPARE(f.column(2), QStringList({"Succeed", "Ready", "Ready", "Ready"}));
    QCOMPARE(f.dialog->summaryLabel()->text(),
             QString("Stopped: 1 succeeded, 0 failed, 0 skipped, 3 not converted"));
    // The run ended on row 0, so that row stays selected.
    QCOMPARE(f.selectedRows(), QList<int>({0}));
    // The run's end restores the controls, but mode 2 keeps Browse disabled.
    QVERIFY(!f.dialog->browseButton()->isEnabled());  // still disabled by the mode
    QVERIFY(std::filesystem::is_regular_file(f.dir / "stop0.pdf"));
    QVERIFY(!std::filesystem::exists(f.dir / "stop1.pdf"));
  }

  // With an open gate the run goes straight through; both rows feed one PDF at the mode-0 default
  // path.
  void combinedRunWritesOnePdf() {
    Fixture f;
    f.add(names("all", 2));
    f.dialog->modeBox()->setCurrentIndex(0);
    QTest::mouseClick(f.dialog->startButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(f.dialog->startButton()->text(), QString("Start Converting"), 20000);
    QCOMPARE(f.column(2), QStringList({"Succeed", "Succeed"}));
    QVERIFY(std::filesystem::is_regular_file(f.dir / "My Doc/PDF_Output.pdf"));
  }

  // A failed row keeps the text "Failed"; why shows as its status cell's tooltip and, for
  // the selected row, in the line under the list.
  void failedRowSaysWhy() {
    Fixture f;
    f.add(names("why", 3));
    // Names the input the test engine is expected to fail; it is cleared once the run ends, so
    // later runs and tests see no failure.
    qputenv("TOLVANE_TEST_FAIL_INPUT", "why1.xps");
    QTest::mouseClick(f.dialog->startButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(f.dialog->startButton()->text(), QString("Start Converting"), 20000);
    qunsetenv("TOLVANE_TEST_FAIL_INPUT");
    QCOMPARE(f.column(2), QStringList({"Succeed", "Failed", "Succeed"}));
    QCOMPARE(f.statusTip(1), QString("not an XPS document"));
    QCOMPARE(f.statusTip(0), QString());
    QCOMPARE(f.dialog->summaryLabel()->text(),
             QString("Finished: 2 succeeded, 1 failed, 0 skipped"));

    // The run ended on row 2, which succeeded, so no reason line is shown.
    QVERIFY(f.dialog->reasonLabel()->isHidden());  // row 2 is selected and succeeded
    f.clickRow(1);
    QVERIFY(f.dialog->reasonLabel()->isVisible());
    // The line reads the file name, the status in brackets and the reason.
    QCOMPARE(f.dialog->reasonLabel()->text(), QString("why1.xps (Failed): not an XPS document"));
    f.clickRow(0);
    QVERIFY(f.dialog->reasonLabel()->isHidden());

    // The next run replaces the reason with the new status.
    f.clickRow(1);
    QTest::mouseClick(f.dialog->startButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(f.dialog->startButton()->text(), QString("Start Converting"), 20000);
    QCOMPARE(f.column(2), QStringList({"Succeed", "Succeed", "Succeed"}));
    QCOMPARE(f.statusTip(1), QString());
  }

  // PDF/A asked together with encryption: the rows succeed, and say in the tooltip and in
  // the line under the list that the PDF/A was left out.
  void pdfAWithEncryptionSaysSoOnSucceededRows() {
    Fixture f;
    f.add(names("sealed", 2));
    // The sheet's controls are driven in its modal loop: PDF/A on the base page and encryption on
    // the security page.
    QTimer::singleShot(0, [] {
      auto* sheet = qobject_cast<SettingsSheet*>(QApplication::activeModalWidget());
      QVERIFY(sheet);
      sheet->basePage()->pdfA()->setChecked(true);
      sheet->tabs()->setCurrentWidget(sheet->securityPage());
      sheet->securityPage()->encrypt()->setChecked(true);
      QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    });
    QTest::mouseClick(f.dialog->settingsButton(), Qt::LeftButton);
    QCOMPARE(f.dialog->settings().pdfA, 1);
    QCOMPARE(f.dialog->settings().pdf.encrypt, 1);
    QTest::mouseClick(f.dialog->startButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(f.dialog->startButton()->text(), QString("Start Converting"), 20000);
    QCOMPARE(f.column(2), QStringList({"Succeed", "Succeed"}));
    // Both rows succeed, yet each carries this note as its tooltip and, when selected, in the
    // reason line.
    const QString note("PDF/A was not applied, as PDF/A does not allow encryption");
    QCOMPARE(f.statusTip(0), note);
    QCOMPARE(f.statusTip(1), note);
    QCOMPARE(f.dialog->summaryLabel()->text(),
             QString("Finished: 2 succeeded, 0 failed, 0 skipped"));
    f.clickRow(0);
    QVERIFY(f.dialog->reasonLabel()->isVisible());
    QCOMPARE(f.dialog->reasonLabel()->text(), "sealed0.xps (Succeed): " + note);
  }

  // An output folder that cannot be used stops Start before any file is converted.
  void unusableOutputFolderFailsAtStart() {
    Fixture f;
    f.add(names("u", 2));
    // A plain file named "taken" sits where the output folder's parent should be, so the folder
    // cannot be created.
    f.dir.write("taken", "a file where the folder should be");
    f.dialogs.folders.push_back(QString::fromStdString(f.dir.file("taken/pdfs")));
    QTest::mouseClick(f.dialog->browseButton(), Qt::LeftButton);
    QTest::mouseClick(f.dialog->startButton(), Qt::LeftButton);
    QCOMPARE(f.takeMessage(),
             QString::fromStdString("The output folder " + f.dir.file("taken/pdfs/") +
                                    " cannot be used: cannot create the folder: Not a directory"));
    QVERIFY(!f.dialog->converting());
    QCOMPARE(f.dialog->startButton()->text(), QString("Start Converting"));
    // The check happens before any file is converted: both rows are still Ready.
    QCOMPARE(f.column(2), QStringList({"Ready", "Ready"}));
  }

  // Explore, View Original and Help say so when the desktop cannot open what they open,
  // at once or when the opener fails later.
  void openFailuresAreShown() {
    Fixture f;
    f.add(names("o", 1));
    f.dialogs.folders.push_back(QString::fromStdString(f.dir.file("pdfs")));
    QTest::mouseClick(f.dialog->browseButton(), Qt::LeftButton);
    // An immediate failure: the opener returns this text and the dialog shows it after the path.
    f.openFails = "xdg-open is not installed (package xdg-utils)";
    QTest::mouseClick(f.dialog->exploreButton(), Qt::LeftButton);
    QCOMPARE(f.takeMessage(), QString::fromStdString(f.dir.file("pdfs/")) +
                                  " could not be opened: xdg-open is not installed (package "
                                  "xdg-utils)");
    f.openFails.clear();
    // A later failure: the opener returns at once and reports this text from its thread.
    f.openFailsLater = "no application is set up to open it";
    std::unique_ptr<QMenu> menu(f.dialog->makeContextMenu());
    menu->actions().last()->trigger();  // View Original File
    QCOMPARE(f.takeMessage(), QString::fromStdString(f.dir.file("o0.xps")) +
                                  " could not be opened: no application is set up to open it");
    // Both opens are recorded even though both failed.
    QCOMPARE(f.opened.size(), size_t{2});
  }
};

// Creates the application object and runs every private slot above as a test.
QTEST_MAIN(MainDialogTest)
#include "main_dialog_test.moc"
