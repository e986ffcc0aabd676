/*
 * Runs QtDialogs::openFiles against a temporary folder. A zero-delay timer inspects the modal
 * dialog from inside its event loop, types two quoted names and accepts. The test then checks that
 * the filter listed the ".xps" files whatever their case, and that the two chosen names came back
 * with the folder in front.
 */
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QTimer>
#include <QtTest>

#include "app/gui/gui_services.h"
#include "testing/temp_dir.h"

using namespace paxodor::gui;

class GuiServicesTest : public QObject {
  Q_OBJECT

 private slots:
  // The Add dialog lists ".xps" files whatever the case of their extension, lets the
  // user take several, and hands back their full paths.
  void openFilesMatchesTheFilterInAnyCase() {
    paxodor::testing::TempDir dir;
    // Three of the four names end in xps in some case, and one is a PDF that the filter must hide.
    for (const char* name : {"a.XPS", "b.xps", "c.pdf", "d.Xps"}) dir.write(name, "x");
    QStringList listed;
    bool answered = false;
    // Whatever fails below, the dialog does not stay open.
    QTimer::singleShot(20000, [] {
      if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    // A zero timer fires only once exec() inside openFiles is running its event loop, so the modal
    // dialog exists by then.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      QCOMPARE(dialog->windowTitle(), QString("Vantrel Paxodor"));
      QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
      auto* view = dialog->findChild<QListView*>("listView");
      QVERIFY(view);
      // QTRY_COMPARE retries because the dialog's file-system model fills in asynchronously.
      QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 3);
      for (int r = 0; r < 3; ++r) {
        listed << view->model()->index(r, 0, view->rootIndex()).data().toString();
      }
      // Quoting each name lets the name field select several files at once.
      dialog->findChild<QLineEdit*>("fileNameEdit")->setText("\"a.XPS\" \"d.Xps\"");
      answered = true;
      // Accept is queued so this lambda returns before the dialog's loop ends.
      QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    QtDialogs dialogs;
    const QStringList chosen = dialogs.openFiles(
        nullptr, "Vantrel Paxodor", QString::fromStdString(dir.folder()), "XPS Files (*.xps)");
    // If a check inside the lambda failed, it returned early and answered stays false.
    QVERIFY(answered);
    listed.sort();
    QCOMPARE(listed, QStringList({"a.XPS", "b.xps", "d.Xps"}));
    const QString base = QString::fromStdString(dir.folder());
    QCOMPARE(chosen, QStringList({base + "a.XPS", base + "d.Xps"}));
  }
};

QTEST_MAIN(GuiServicesTest)
#include "gui_services_test.moc"
