// The program under a real X server (xvfb-run): without its engine module it shows the
// box alone; it keeps to one instance; driven with pointer and key input it converts a
// fixture it was given through its file list, with the real engine module. The windows,
// driven from this process, convert too; every output is checked with qpdf. Screenshots of the main
// dialog, each Settings page and the About box go to the build folder's "screenshots" folder.
#include <dlfcn.h>
#include <unistd.h>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include <filesystem>

#include "app/gui/about_box.h"
#include "app/gui/main_dialog.h"
#include "app/gui/settings_sheet.h"
#include "app/gui/testing/gui_test_support.h"
#include "app/platform/engine_library.h"
#include "testing/temp_dir.h"

using namespace paxodor;
using namespace paxodor::gui;
using paxodor::gui::testing::ScriptedDialogs;

namespace {

// Folder for every screenshot, taken from a build-time define; initTestCase creates it, and each
// saved image goes in as a bare file name.
const QString kShots = QStringLiteral(PAXODOR_SCREENSHOT_DIR);

// Handles pending events first so that layout and painting are done before the grab. A failing
// QVERIFY here records the failure and returns from this helper only, so the calling test goes on.
void save(QWidget* window, const QString& name) {
  QCoreApplication::processEvents();
  const QImage shot = window->grab().toImage();
  QVERIFY(!shot.isNull());
  QVERIFY(shot.save(kShots + "/" + name));
}

// The part of the screen that is not the server's black background.
QImage cropToWindows(const QImage& screen) {
  // Starts as an empty rectangle and is joined with every non-black pixel, giving their bounding
  // box. For example, lit pixels at (10,20) and (300,400) give a box from (10,20) to (300,400),
  // 291 by 381 pixels.
  QRect box;
  for (int y = 0; y < screen.height(); ++y) {
    for (int x = 0; x < screen.width(); ++x) {
      // The mask drops the alpha byte, so only the colour decides whether a pixel is black.
      if ((screen.pixel(x, y) & 0xFFFFFF) != 0) box |= QRect(x, y, 1, 1);
    }
  }
  // An all-black screen has an empty box and comes back whole and uncropped; the wait in
  // programWithoutEngineShowsTheBoxOnly depends on this.
  return box.isEmpty() ? screen : screen.copy(box);
}

// A process environment of its own: home, settings, lock folder, and no session bus (so
// no real keyring is touched).
QProcessEnvironment isolatedEnvironment(const paxodor::testing::TempDir& dir) {
  // Starts from this process's environment so DISPLAY and the rest carry over, and only the listed
  // entries change. The folders are not created here; each caller creates them first.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", QString::fromStdString(dir / "home"));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir / "config"));
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir / "run"));
  env.remove("DBUS_SESSION_BUS_ADDRESS");
  // Forces the X backend, so the program draws on the same server that the test grabs and sends
  // input to.
  env.insert("QT_QPA_PLATFORM", "xcb");
  return env;
}

// Pointer and key input through the X server's test extension, loaded at run time so
// that no development package is needed; absent libraries leave `ready()` false.
class FakeInput {
 public:
  // Both libraries must load and all eight symbols must resolve before a display is opened. Any
  // failure leaves display_ null, so ready() is false. A null name makes XOpenDisplay use the
  // DISPLAY variable.
  FakeInput() {
    x11_ = dlopen("libX11.so.6", RTLD_NOW);
    xtst_ = dlopen("libXtst.so.6", RTLD_NOW);
    if (!x11_ || !xtst_) return;
    openDisplay_ = reinterpret_cast<OpenDisplay>(dlsym(x11_, "XOpenDisplay"));
    closeDisplay_ = reinterpret_cast<CloseDisplay>(dlsym(x11_, "XCloseDisplay"));
    flush_ = reinterpret_cast<Flush>(dlsym(x11_, "XFlush"));
    stringToKeysym_ = reinterpret_cast<StringToKeysym>(dlsym(x11_, "XStringToKeysym"));
    keysymToKeycode_ = reinterpret_cast<KeysymToKeycode>(dlsym(x11_, "XKeysymToKeycode"));
    motion_ = reinterpret_cast<Motion>(dlsym(xtst_, "XTestFakeMotionEvent"));
    button_ = reinterpret_cast<Button>(dlsym(xtst_, "XTestFakeButtonEvent"));
    key_ = reinterpret_cast<Key>(dlsym(xtst_, "XTestFakeKeyEvent"));
    if (openDisplay_ && closeDisplay_ && flush_ && stringToKeysym_ && keysymToKeycode_ && motion_ &&
        button_ && key_) {
      display_ = openDisplay_(nullptr);
    }
  }
  // The display is closed before the library that provides XCloseDisplay is unloaded.
  ~FakeInput() {
    if (display_) closeDisplay_(display_);
    if (xtst_) dlclose(xtst_);
    if (x11_) dlclose(x11_);
  }
  bool ready() const { return display_ != nullptr; }

  // Moves the pointer on the current screen (screen -1), then presses and releases the button.
  // Button 1 is the left button and 3 is the right. The flush is needed because Xlib buffers
  // requests, and without it nothing may reach the server.
  void click(QPoint at, unsigned button = 1) {
    motion_(display_, -1, at.x(), at.y(), 0);
    button_(display_, button, 1, 0);
    button_(display_, button, 0, 0);
    flush_(display_);
  }
  // Lower-case letters, digits, '/', '-' and '.' only (no shift needed).
  void type(const QString& text) {
    // Letters and digits use themselves as keysym names, for example 'a' gives "a" and '5' gives
    // "5". The three punctuation marks need their named keysyms. The Latin-1 copy lives until
    // press returns.
    for (QChar c : text) {
      const char* name = c == '/' ? "slash" : c == '-' ? "minus" : c == '.' ? "period" : nullptr;
      const QByteArray letter = QString(c).toLatin1();
      press(name ? name : letter.constData());
    }
  }
  // Looks up the keysym by name, then the keycode that produces it, and sends a press and a
  // release at once, with no delay.
  void press(const char* keysymName) {
    const unsigned code = keysymToKeycode_(display_, stringToKeysym_(keysymName));
    key_(display_, code, 1, 0);
    key_(display_, code, 0, 0);
    flush_(display_);
  }

 private:
  // An opaque type that is only passed by pointer, so Xlib's headers are not needed. The function
  // types below follow Xlib's signatures, with Bool as int, Time as unsigned long and KeyCode as
  // unsigned char.
  struct Display;
  using OpenDisplay = Display* (*)(const char*);
  using CloseDisplay = int (*)(Display*);
  using Flush = int (*)(Display*);
  using StringToKeysym = unsigned long (*)(const char*);
  using KeysymToKeycode = unsigned char (*)(Display*, unsigned long);
  using Motion = int (*)(Display*, int, int, int, unsigned long);
  using Button = int (*)(Display*, unsigned, int, unsigned long);
  using Key = int (*)(Display*, unsigned, int, unsigned long);

  void* x11_ = nullptr;
  void* xtst_ = nullptr;
  Display* display_ = nullptr;
  OpenDisplay openDisplay_ = nullptr;
  CloseDisplay closeDisplay_ = nullptr;
  Flush flush_ = nullptr;
  StringToKeysym stringToKeysym_ = nullptr;
  KeysymToKeycode keysymToKeycode_ = nullptr;
  Motion motion_ = nullptr;
  Button button_ = nullptr;
  Key key_ = nullptr;
};

// Where the windows are on the screen: the part that is not black.
QRect windowsOnScreen() {
  // Window 0 grabs the whole root window. Unlike cropToWindows, an all-black screen gives an empty
  // rectangle of width 0, which callers test against a minimum width.
  const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  QRect box;
  for (int y = 0; y < screen.height(); ++y) {
    for (int x = 0; x < screen.width(); ++x) {
      if ((screen.pixel(x, y) & 0xFFFFFF) != 0) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

// The main dialog with the real engine module, its settings in a temporary folder.
struct WindowWithEngine {
  // Members are built in this order and destroyed in reverse. The dialog, which is handed pointers
  // to the store, the scripted dialogs and the engine's API, therefore goes first, and the
  // temporary folder goes last.
  paxodor::testing::TempDir dir;
  std::unique_ptr<EngineLibrary> engine;
  MemorySecretStore secrets;
  std::unique_ptr<SettingsStore> store;
  ScriptedDialogs dialogs;
  std::unique_ptr<MainDialog> dialog;

  // qFatal stops the whole test run, not just one test, when the engine module cannot be loaded or
  // the window never appears.
  WindowWithEngine() {
    std::string why;
    engine = EngineLibrary::load(PAXODOR_BIN_DIR, &why);
    if (!engine) qFatal("engine: %s", why.c_str());
    // The config folder is created before the store is made on a file inside it.
    std::filesystem::create_directories(dir / "config");
    store = std::make_unique<SettingsStore>(dir / "config/Profile.ini", secrets);
    MainDialogServices services;
    services.store = store.get();
    services.defaultOutputFolder = dir.file("My Doc/");
    services.addFileFallback = dir.folder();
    services.worker.engine = engine->api();
    services.dialogs = &dialogs;
    // Both desktop callbacks ignore their arguments and return an empty string.
    services.desktop = {[](const std::string&, DesktopActions::Failed) { return std::string(); },
                        [](const std::string&, DesktopActions::Failed) { return std::string(); }};
    dialog = std::make_unique<MainDialog>(std::move(services));
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog.get())) qFatal("window not exposed");
  }
};

}  // namespace

class SmokeTest : public QObject {
  Q_OBJECT

 private slots:
  // mkpath creates any missing parent folders and succeeds when the folder already exists.
  void initTestCase() { QVERIFY(QDir().mkpath(kShots)); }

  // Without the engine module beside it the program shows its box before it creates any
  // folder or writes any setting.
  void programWithoutEngineShowsTheBoxOnly() {
    // Only the executable is copied into a bare bin folder, so no engine module sits beside it.
    paxodor::testing::TempDir dir;
    for (const char* sub : {"home", "config", "run", "bin"}) {
      std::filesystem::create_directories(dir / sub);
    }
    // Sets the runtime folder to owner-only (0700), the mode the XDG runtime folder is expected to
    // have.
    std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
    std::filesystem::copy_file(PAXODOR_BIN_DIR "/paxodor", dir / "bin/paxodor");
    QProcess program;
    program.setProcessEnvironment(isolatedEnvironment(dir));
    program.start(QString::fromStdString(dir / "bin/paxodor"), {});
    QVERIFY(program.waitForStarted());
    QImage screen;
    // The comma expression grabs and crops, then tests the width. On a screen at least 1280 wide,
    // an all-black grab keeps its full width and the wait goes on. A box 400 pixels wide passes at
    // once.
    QTRY_VERIFY_WITH_TIMEOUT(
        (screen = cropToWindows(QGuiApplication::primaryScreen()->grabWindow(0).toImage()),
         screen.width() < 1280),
        20000);
    QTest::qWait(500);  // let it finish painting
    QVERIFY(cropToWindows(QGuiApplication::primaryScreen()->grabWindow(0).toImage())
                .save(kShots + "/engine-missing.png"));
    // If the program is still running, it has not quit on its own after showing the box.
    QCOMPARE(program.state(), QProcess::Running);  // waiting on the box's OK
    QVERIFY(std::filesystem::is_empty(dir.file("config")));
    QVERIFY(std::filesystem::is_empty(dir / "home"));
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
  }

  // Both processes get the same environment, so they share the runtime folder, config and home
  // that the single-instance check sees.
  void programRunsAsOneInstance() {
    paxodor::testing::TempDir dir;
    for (const char* sub : {"home", "config", "run"}) {
      std::filesystem::create_directories(dir / sub);
    }
    std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
    const QString program = QStringLiteral(PAXODOR_BIN_DIR "/paxodor");

    QProcess first;
    first.setProcessEnvironment(isolatedEnvironment(dir));
    first.start(program, {});
    QVERIFY(first.waitForStarted());
    // The main dialog creates the default output folder while it sets itself up.
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::is_directory(dir / "home/My Doc"), 20000);
    // Confirms that the first instance also created its settings folder under XDG_CONFIG_HOME.
    QVERIFY(std::filesystem::is_directory(dir / "config/Vantrel/Paxodor"));
    QTest::qWait(1500);  // let it paint
    QCOMPARE(first.state(), QProcess::Running);
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    QVERIFY(cropToWindows(screen).save(kShots + "/program.png"));

    // The second instance must exit normally with code 0 within ten seconds, while the first keeps
    // running.
    QProcess second;
    second.setProcessEnvironment(isolatedEnvironment(dir));
    second.start(program, {});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);

    first.terminate();
    QVERIFY(first.waitForFinished(10000));
  }

  // The program as a user drives it: right-click the list, "Add File(s)...", type the
  // file's path into the file dialog, Start; the engine module writes the PDF.
  void programConvertsWhatTheUserAdds() {
    FakeInput input;
    if (!input.ready()) QSKIP("no X test extension library (libXtst.so.6)");
    // A folder whose path can be typed without the shift key.
    const std::string root = "/tmp/paxodor-smoke-" + std::to_string(::getpid()) + "/";
    // Clears whatever an earlier run with the same pid left behind.
    std::filesystem::remove_all(root);
    // The destructor removes the folder even when a QVERIFY returns early. The error_code overload
    // keeps the destructor from throwing.
    const struct RemoveAtEnd {
      std::string path;
      ~RemoveAtEnd() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
      }
    } cleanup{root};
    for (const char* sub : {"home", "config", "run", "docs"}) {
      std::filesystem::create_directories(root + sub);
    }
    std::filesystem::permissions(root + "run", std::filesystem::perms::owner_all);
    std::filesystem::copy_file(PAXODOR_TEST_SRC_DIR "/testdata/shapes.xps",
                               root + "docs/shapes.xps");
    // Builds the same environment as isolatedEnvironment, but from a plain path, since that helper
    // takes a TempDir.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(root + "home"));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(root + "config"));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(root + "run"));
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    env.insert("QT_QPA_PLATFORM", "xcb");

    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(PAXODOR_BIN_DIR "/paxodor"), {});
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::is_directory(root + "home/My Doc"), 20000);
    QRect window;
    // Waits until the lit area is at least 640 wide, then measures again after half a second in
    // case the window was still settling.
    QTRY_VERIFY_WITH_TIMEOUT((window = windowsOnScreen()).width() >= 640, 20000);
    QTest::qWait(500);
    window = windowsOnScreen();

    // A right-click at mid-width, one third down, then a left-click 30 pixels right and 12 down
    // from it. For a window at (240,180) sized 800 by 600, that is (640,380), then (670,392).
    input.click(window.topLeft() + QPoint(window.width() / 2, window.height() / 3), 3);
    QTest::qWait(1000);
    input.click(window.topLeft() + QPoint(window.width() / 2 + 30, window.height() / 3 + 12));
    QTest::qWait(2500);  // the file dialog opens
    // Types the full path into the file dialog's name field; Return accepts it.
    input.type(QString::fromStdString(root + "docs/shapes.xps"));
    input.press("Return");
    QTest::qWait(1500);
    // Start sits at the right end of the output row.
    input.click(window.bottomRight() - QPoint(86, 94));

    const std::string pdf = root + "home/My Doc/shapes.pdf";
    // The file appearing may come before the engine finishes writing it, hence the pause before
    // the screenshot and the check.
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::is_regular_file(pdf), 60000);
    QTest::qWait(1000);
    QVERIFY(cropToWindows(QGuiApplication::primaryScreen()->grabWindow(0).toImage())
                .save(kShots + "/program-converted.png"));
    QProcess check;
    check.start("qpdf", {"--check", QString::fromStdString(pdf)});
    QVERIFY(check.waitForFinished(30000));
    // Both streams are joined, so the check fails on a non-zero exit or on any "WARNING" in either
    // stream, and the message shows the text.
    const QString out = check.readAllStandardOutput() + check.readAllStandardError();
    QVERIFY2(check.exitCode() == 0 && !out.contains("WARNING"), qPrintable(out));

    program.terminate();
    QVERIFY(program.waitForFinished(10000));
  }

  // ScriptedDialogs hands out queued answers, so each answer is pushed before the click that opens
  // its dialog.
  void convertsThroughTheWindowsWithTheRealEngine() {
    WindowWithEngine w;
    MainDialog& dialog = *w.dialog;
    const paxodor::testing::TempDir& dir = w.dir;
    ScriptedDialogs& dialogs = w.dialogs;

    std::filesystem::create_directories(dir / "Documents");
    const std::string input = dir.file("Documents/Quarterly report.xps");
    std::filesystem::copy_file(PAXODOR_TEST_SRC_DIR "/testdata/shapes.xps", input);
    // The upper-case ".XPS" must still become "Shapes.pdf", and the space in the first name must
    // survive into "Quarterly report.pdf".
    const std::string second = dir.file("Documents/Shapes.XPS");
    std::filesystem::copy_file(PAXODOR_TEST_SRC_DIR "/testdata/shapes.xps", second);
    dialogs.files.push_back({QString::fromStdString(input), QString::fromStdString(second)});
    QTest::mouseClick(dialog.addButton(), Qt::LeftButton);
    dialogs.folders.push_back(QString::fromStdString(dir.file("Documents/PDF")));
    QTest::mouseClick(dialog.browseButton(), Qt::LeftButton);
    QCOMPARE(dialog.listView()->model()->rowCount(), 2);
    save(&dialog, "main-dialog.png");

    QTest::mouseClick(dialog.startButton(), Qt::LeftButton);
    // The button's text is read at once and the dialog captured while the conversion is running.
    QCOMPARE(dialog.startButton()->text(), QString("Stop Converting"));
    save(&dialog, "main-dialog-converting.png");
    QTRY_COMPARE_WITH_TIMEOUT(dialog.startButton()->text(), QString("Start Converting"), 60000);
    QAbstractItemModel* model = dialog.listView()->model();
    // Column 2 holds each row's status text.
    QCOMPARE(model->index(0, 2).data().toString(), QString("Succeed"));
    QCOMPARE(model->index(1, 2).data().toString(), QString("Succeed"));
    save(&dialog, "main-dialog-done.png");

    for (const char* name : {"Documents/PDF/Quarterly report.pdf", "Documents/PDF/Shapes.pdf"}) {
      const QString pdf = QString::fromStdString(dir / name);
      QVERIFY2(QFile::exists(pdf), qPrintable(pdf));
      QProcess check;
      check.start("qpdf", {"--check", pdf});
      QVERIFY(check.waitForFinished(30000));
      const QString out = check.readAllStandardOutput() + check.readAllStandardError();
      QVERIFY2(check.exitCode() == 0 && !out.contains("WARNING"), qPrintable(out));
      QProcess pages;
      pages.start("qpdf", {"--show-npages", pdf});
      QVERIFY(pages.waitForFinished(30000));
      // --show-npages prints the page count; the fixture must give two pages in each output.
      QCOMPARE(pages.readAllStandardOutput().trimmed(), QByteArray("2"));
    }
    // close() returns true only when the dialog accepts being closed.
    QVERIFY(dialog.close());
  }

  // A text file named ".xps" among good files: its row fails, says why, and the line
  // under the list shows it when the row is selected.
  void failedRowShowsWhyWithTheRealEngine() {
    WindowWithEngine w;
    std::filesystem::create_directories(w.dir / "Documents");
    QStringList inputs;
    for (const char* name : {"Quarterly report.xps", "notes.xps", "Shapes.xps"}) {
      const std::string path = w.dir.file("Documents/") + name;
      // The middle input is written as plain text, so row 1 is the one that must fail, since the
      // rows keep the order of the list.
      if (std::string(name) == "notes.xps") {
        w.dir.write("Documents/notes.xps", "Meeting notes, saved as text by mistake.\n");
      } else {
        std::filesystem::copy_file(PAXODOR_TEST_SRC_DIR "/testdata/shapes.xps", path);
      }
      inputs << QString::fromStdString(path);
    }
    w.dialogs.files.push_back(inputs);
    QTest::mouseClick(w.dialog->addButton(), Qt::LeftButton);
    QTest::mouseClick(w.dialog->startButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(w.dialog->startButton()->text(), QString("Start Converting"), 60000);
    QAbstractItemModel* model = w.dialog->listView()->model();
    QCOMPARE(model->index(1, 2).data().toString(), QString("Failed"));
    const QString why = model->index(1, 2).data(Qt::ToolTipRole).toString();
    // The reason sits in the status cell's tooltip. It must not be empty and must not contain the
    // input's full path.
    QVERIFY2(!why.isEmpty() && !why.contains(inputs[1]), qPrintable(why));
    QCOMPARE(w.dialog->summaryLabel()->text(),
             QString("Finished: 2 succeeded, 1 failed, 0 skipped"));

    QTableView* view = w.dialog->listView();
    // visualRect is in viewport coordinates, so the click goes to the viewport at the centre of
    // row 1, column 0.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(model->index(1, 0)).center());
    // The reason line reads "name (status): reason", using the tooltip text taken above.
    QCOMPARE(w.dialog->reasonLabel()->text(), "notes.xps (Failed): " + why);
    save(w.dialog.get(), "main-dialog-failed.png");
    QVERIFY(w.dialog->close());
  }

  void screenshotsOfTheSettingsPagesAndTheAboutBox() {
    paxodor::testing::TempDir dir;
    MemorySecretStore secrets;
    SettingsStore store(dir / "Profile.ini", secrets);
    ScriptedDialogs dialogs;
    Settings settings;
    // These values fill the security, information and watermark pages, so their screenshots show
    // filled fields.
    settings.pdf.encrypt = 1;
    settings.pdf.userPassword = "reader";
    settings.pdf.title = "Quarterly report";
    settings.pdf.author = "Vantrel";
    settings.watermark.use = 1;
    settings.watermark.text = "CONFIDENTIAL";
    SettingsSheet sheet(settings, store, dialogs);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    // The names pair with the tabs by index, in tab order.
    const char* files[] = {"settings-base.png", "settings-security.png", "settings-info.png",
                           "settings-page.png", "settings-watermark.png"};
    for (int i = 0; i < sheet.tabs()->count(); ++i) {
      sheet.tabs()->setCurrentIndex(i);
      save(&sheet, files[i]);
    }
    // A size nobody could see is refused on the page, which says why.
    sheet.watermarkPage()->fontSize()->setText("abc");
    QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
    QVERIFY(sheet.isVisible());
    QVERIFY(sheet.watermarkPage()->sizeMessage()->isVisible());
    save(&sheet, "settings-watermark-refused.png");
    // reject() closes the sheet without accepting the edits.
    sheet.reject();

    // The About box gets a default-built DesktopActions.
    AboutBox about(DesktopActions{});
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    save(&about, "about.png");
  }
};

// Creates the application object the widgets need and runs each private slot in turn, initTestCase
// first.
QTEST_MAIN(SmokeTest)
#include "smoke_test.moc"
