// The program under a real X server (xvfb-run): the program itself keeps to one
// instance, and the windows, driven as a user would, convert a fixture with the real
// engine module; the output is checked with qpdf. Screenshots of the main dialog, each
// Settings page and the About box go to the build folder's "screenshots" folder.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>
#include <filesystem>

#include "app/gui/about_box.h"
#include "app/gui/gui_test_support.h"
#include "app/gui/main_dialog.h"
#include "app/gui/settings_sheet.h"
#include "app/platform/engine_library.h"
#include "app/platform/test_temp_dir.h"

using namespace paxodor;
using namespace paxodor::gui;
using paxodor::gui::testing::ScriptedDialogs;

namespace {

const QString kShots = QStringLiteral(PAXODOR_SCREENSHOT_DIR);

void save(QWidget* window, const QString& name) {
  QCoreApplication::processEvents();
  const QImage shot = window->grab().toImage();
  QVERIFY(!shot.isNull());
  QVERIFY(shot.save(kShots + "/" + name));
}

// The part of the screen that is not the server's black background.
QImage cropToWindows(const QImage& screen) {
  QRect box;
  for (int y = 0; y < screen.height(); ++y) {
    for (int x = 0; x < screen.width(); ++x) {
      if ((screen.pixel(x, y) & 0xFFFFFF) != 0) box |= QRect(x, y, 1, 1);
    }
  }
  return box.isEmpty() ? screen : screen.copy(box);
}

// A process environment of its own: home, settings, lock folder, and no session bus (so
// no real keyring is touched).
QProcessEnvironment isolatedEnvironment(const paxodor::testing::TempDir& dir) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", QString::fromStdString(dir / "home"));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir / "config"));
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir / "run"));
  env.remove("DBUS_SESSION_BUS_ADDRESS");
  env.insert("QT_QPA_PLATFORM", "xcb");
  return env;
}

}  // namespace

class SmokeTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(QDir().mkpath(kShots)); }

  // Without the engine module beside it the program shows its box before it creates any
  // folder or writes any setting.
  void programWithoutEngineShowsTheBoxOnly() {
    paxodor::testing::TempDir dir;
    for (const char* sub : {"home", "config", "run", "bin"}) {
      std::filesystem::create_directories(dir / sub);
    }
    std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
    std::filesystem::copy_file(PAXODOR_BIN_DIR "/paxodor", dir / "bin/paxodor");
    QProcess program;
    program.setProcessEnvironment(isolatedEnvironment(dir));
    program.start(QString::fromStdString(dir / "bin/paxodor"), {});
    QVERIFY(program.waitForStarted());
    QImage screen;
    QTRY_VERIFY_WITH_TIMEOUT(
        (screen = cropToWindows(QGuiApplication::primaryScreen()->grabWindow(0).toImage()),
         screen.width() < 1280),
        20000);
    QTest::qWait(500);  // let it finish painting
    QVERIFY(cropToWindows(QGuiApplication::primaryScreen()->grabWindow(0).toImage())
                .save(kShots + "/engine-missing.png"));
    QCOMPARE(program.state(), QProcess::Running);  // waiting on the box's OK
    QVERIFY(std::filesystem::is_empty(dir / "config"));
    QVERIFY(std::filesystem::is_empty(dir / "home"));
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
  }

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
    QVERIFY(std::filesystem::is_directory(dir / "config/Vantrel/Paxodor"));
    QTest::qWait(1500);  // let it paint
    QCOMPARE(first.state(), QProcess::Running);
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    QVERIFY(cropToWindows(screen).save(kShots + "/program.png"));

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

  void convertsThroughTheWindowsWithTheRealEngine() {
    paxodor::testing::TempDir dir;
    std::string why;
    const auto engine = EngineLibrary::load(PAXODOR_BIN_DIR, &why);
    QVERIFY2(engine, why.c_str());
    MemorySecretStore secrets;
    std::filesystem::create_directories(dir / "config");
    SettingsStore store(dir / "config/Profile.ini", secrets);
    ScriptedDialogs dialogs;
    MainDialogServices services;
    services.store = &store;
    services.defaultOutputFolder = dir / "My Doc/";
    services.addFileFallback = dir.path();
    services.worker.engine = engine->api();
    services.dialogs = &dialogs;
    services.desktop = {[](const std::string&) { return true; },
                        [](const std::string&) { return true; }};
    MainDialog dialog(std::move(services));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    std::filesystem::create_directories(dir / "Documents");
    const std::string input = dir / "Documents/Quarterly report.xps";
    std::filesystem::copy_file(PAXODOR_TEST_SRC_DIR "/testdata/shapes.xps", input);
    const std::string second = dir / "Documents/Shapes.XPS";
    std::filesystem::copy_file(PAXODOR_TEST_SRC_DIR "/testdata/shapes.xps", second);
    dialogs.files.push_back({QString::fromStdString(input), QString::fromStdString(second)});
    QTest::mouseClick(dialog.addButton(), Qt::LeftButton);
    dialogs.folders.push_back(QString::fromStdString(dir / "Documents/PDF"));
    QTest::mouseClick(dialog.browseButton(), Qt::LeftButton);
    QCOMPARE(dialog.listView()->model()->rowCount(), 2);
    save(&dialog, "main-dialog.png");

    QTest::mouseClick(dialog.startButton(), Qt::LeftButton);
    QCOMPARE(dialog.startButton()->text(), QString("Stop Converting"));
    save(&dialog, "main-dialog-converting.png");
    QTRY_COMPARE_WITH_TIMEOUT(dialog.startButton()->text(), QString("Start Converting"), 60000);
    QAbstractItemModel* model = dialog.listView()->model();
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
      QCOMPARE(pages.readAllStandardOutput().trimmed(), QByteArray("2"));
    }
    QVERIFY(dialog.close());
  }

  void screenshotsOfTheSettingsPagesAndTheAboutBox() {
    paxodor::testing::TempDir dir;
    MemorySecretStore secrets;
    SettingsStore store(dir / "Profile.ini", secrets);
    ScriptedDialogs dialogs;
    Settings settings;
    settings.pdf.encrypt = 1;
    settings.pdf.userPassword = "reader";
    settings.pdf.title = "Quarterly report";
    settings.pdf.author = "Vantrel";
    settings.watermark.use = 1;
    settings.watermark.text = "CONFIDENTIAL";
    SettingsSheet sheet(settings, store, dialogs);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    const char* files[] = {"settings-base.png", "settings-security.png", "settings-info.png",
                           "settings-page.png", "settings-watermark.png"};
    for (int i = 0; i < sheet.tabs()->count(); ++i) {
      sheet.tabs()->setCurrentIndex(i);
      save(&sheet, files[i]);
    }
    sheet.reject();

    AboutBox about(DesktopActions{});
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    save(&about, "about.png");
  }
};

QTEST_MAIN(SmokeTest)
#include "smoke_test.moc"
