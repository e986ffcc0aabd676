/*
 * Drives the About box with a stub DesktopActions whose openers record each target and return the
 * shared fails text. This checks that the link goes only to openUrl, and that Help goes only to
 * openPath with help.html in the executable's folder. It also checks that a failed open shows a
 * message box parented to the dialog. A second case checks that no control is cut at the dialog's
 * minimum size.
 */
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "app/gui/about_box.h"
#include "app/gui/testing/gui_test_support.h"
#include "app/platform/file_util.h"

using namespace paxodor::gui;

class AboutBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void showsNameVersionAndOpensLinkAndHelp() {
    std::vector<std::string> urls, paths;
    std::string fails;
    // Both openers capture fails by reference, so setting it later makes every following open fail
    // at once. The Failed callback is never called.
    DesktopActions desktop{[&](const std::string& p, DesktopActions::Failed) {
                             paths.push_back(p);
                             return fails;
                           },
                           [&](const std::string& u, DesktopActions::Failed) {
                             urls.push_back(u);
                             return fails;
                           }};
    AboutBox box(desktop);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.windowTitle(), QString("About"));
    QCOMPARE(box.findChild<QLabel*>("product")->text(), QString("Vantrel Paxodor"));
    QCOMPARE(box.findChild<QLabel*>("version")->text(), QString("Version: 12.2.0"));
    QVERIFY(box.link()->text().contains(AboutBox::kMakerUrl));

    // Emitting the signal directly skips locating and clicking the link inside the rich text.
    emit box.link()->linkActivated(QString::fromLatin1(AboutBox::kMakerUrl));
    QCOMPARE(urls, std::vector<std::string>{AboutBox::kMakerUrl});
    QVERIFY(paths.empty());

    QTest::mouseClick(box.helpButton(), Qt::LeftButton);
    QCOMPARE(paths.size(), size_t{1});
    QCOMPARE(paths[0], paxodor::file_util::executableDir() + "help.html");
    QVERIFY(box.isVisible());  // Help leaves the box open
    // An empty reply from the opener means success, so no box appears.
    QVERIFY(!box.findChild<QMessageBox*>());

    // A page that cannot be opened is named in a message box.
    fails = "no application is set up to open it";
    QTest::mouseClick(box.helpButton(), Qt::LeftButton);
    // openOrSay passes the dialog as parent, and showMessage opens the box without blocking, so
    // findChild sees it straight after the click.
    auto* message = box.findChild<QMessageBox*>();
    QVERIFY(message);
    QCOMPARE(message->text(), QString::fromStdString(paths[0]) +
                                  " could not be opened: no application is set up to open it");
    // The box deletes itself on close, because showMessage sets WA_DeleteOnClose.
    message->close();
  }

  void textsFitAtTheSmallestSize() {
    // Empty openers make openOrSay return early, so only the layout is under test here.
    AboutBox box(DesktopActions{});
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QStringList cut = paxodor::gui::testing::controlsCutAtMinimumSize(&box);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(", ")));
  }
};

QTEST_MAIN(AboutBoxTest)
#include "about_box_test.moc"
