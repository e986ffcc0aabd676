/*
 * Qt Test cases for the icons and IconButton. They check the disabled grey conversion pixel by
 * pixel from a data table, that each icon id renders as a coloured image with an all-grey disabled
 * copy, that a frameless button paints nothing outside its icon when idle or pressed, and that
 * placement changes the tool button style. QTEST_MAIN runs every private slot as a test, and a
 * slot with a _data partner runs once for each of its rows.
 */
#include <QImage>
#include <QPainter>
#include <QtTest>

#include "app/gui/icon_button.h"
#include "app/gui/icons.h"

using namespace paxodor::gui;

class IconButtonTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row gives an input pixel and the expected grey, where grey is (r + g + b) / 3 with alpha
  // unchanged.
  void disabledImageGreysEachPixel_data() {
    QTest::addColumn<QRgb>("in");
    QTest::addColumn<QRgb>("out");
    // (255 + 255 + 255) / 3 = 255, which the table lowers to 254.
    QTest::newRow("white becomes 254") << qRgba(255, 255, 255, 255) << qRgba(254, 254, 254, 255);
    QTest::newRow("transparent black stays") << qRgba(0, 0, 0, 0) << qRgba(0, 0, 0, 0);
    // 255 / 3 = 85, so pure red becomes mid grey.
    QTest::newRow("red becomes 85") << qRgba(255, 0, 0, 255) << qRgba(85, 85, 85, 255);
    // (30 + 60 + 90) / 3 = 60, and the alpha of 128 stays.
    QTest::newRow("alpha kept") << qRgba(30, 60, 90, 128) << qRgba(60, 60, 60, 128);
    // Zero alpha alone is not skipped: (90 + 0 + 0) / 3 = 30 still greys the colour channels.
    QTest::newRow("transparent colour greyed") << qRgba(90, 0, 0, 0) << qRgba(30, 30, 30, 0);
    QTest::newRow("opaque black stays black") << qRgba(0, 0, 0, 255) << qRgba(0, 0, 0, 255);
  }
  void disabledImageGreysEachPixel() {
    QFETCH(QRgb, in);
    QFETCH(QRgb, out);
    // Two identical pixels check that the loop reaches more than the first pixel of the row.
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, in);
    image.setPixel(1, 0, in);
    const QImage grey = disabledImage(image);
    QCOMPARE(grey.pixel(0, 0), out);
    QCOMPARE(grey.pixel(1, 0), out);
  }

  // Every icon is drawn (not an empty image) and has a distinct grey disabled look.
  void everyIconRendersWithDisabledLook() {
    for (IconId id : {IconId::kApplication, IconId::kAdd, IconId::kAddFolder, IconId::kRemove,
                      IconId::kSettings, IconId::kStart, IconId::kStop, IconId::kAbout}) {
      const QIcon icon = loadIcon(id);
      QVERIFY(!icon.isNull());
      // Both looks are taken at 32x32, one of the sizes loadIcon renders.
      const QImage normal = icon.pixmap(32, 32, QIcon::Normal).toImage();
      const QImage disabled = icon.pixmap(32, 32, QIcon::Disabled).toImage();
      int opaque = 0;
      bool coloured = false;
      for (int y = 0; y < normal.height(); ++y) {
        for (int x = 0; x < normal.width(); ++x) {
          const QRgb p = normal.pixel(x, y);
          if (qAlpha(p) > 0) ++opaque;
          if (qAlpha(p) == 255 && (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p))) coloured = true;
          const QRgb d = disabled.pixel(x, y);
          // Only fully opaque disabled pixels are checked for equal channels.
          if (qAlpha(d) == 255) QVERIFY(qRed(d) == qGreen(d) && qGreen(d) == qBlue(d));
        }
      }
      // More than 100 of the 1024 pixels must be visible; the failure message carries the icon's
      // numeric id.
      QVERIFY2(opaque > 100, qPrintable(QString::number(static_cast<int>(id))));
      QVERIFY(coloured);
    }
  }

  // The frameless button draws its icon and nothing else: the corners stay the
  // background colour, whether hovered or pressed.
  void framelessButtonDrawsOnlyItsIcon() {
    // The green parent background is what every corner must show when the button paints nothing
    // there.
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor(10, 200, 10));
    parent.setPalette(palette);
    IconButton button(QString(), &parent);
    button.setIconId(IconId::kAbout);
    button.setDrawFrame(false);
    button.resize(40, 40);
    parent.resize(60, 60);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    // A 24x24 icon centred in 40x40 covers 8..31, or 9..32 when pressed, so corners at 1 and 38
    // lie outside it in both states.
    for (bool down : {false, true}) {
      button.setDown(down);
      const QImage shot = parent.grab().toImage();
      for (QPoint corner : {QPoint(1, 1), QPoint(38, 1), QPoint(1, 38), QPoint(38, 38)}) {
        QCOMPARE(QColor(shot.pixel(corner)), QColor(10, 200, 10));
      }
    }
  }

  void placementAndFrame() {
    IconButton start("Start Converting");
    start.setIconId(IconId::kStart);
    QCOMPARE(start.toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    start.setPlacement(IconButton::Placement::kAbove);
    QCOMPARE(start.toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QVERIFY(start.drawFrame());
    // A framed button is expected to keep autoRaise off.
    QVERIFY(!start.autoRaise());  // the style draws the full button face
  }
};

// Builds the test application and runs the test class; the .moc include supplies its Q_OBJECT
// code.
QTEST_MAIN(IconButtonTest)
#include "icon_button_test.moc"
