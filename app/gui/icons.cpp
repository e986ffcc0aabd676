/*
 * Builds each IconId's QIcon from an SVG resource compiled into the program, rendering it at six
 * fixed sizes. Each size is added twice: once as drawn for the Normal mode, and once through
 * disabledImage for the Disabled mode. disabledImage reads a lookup table built once that maps
 * grey levels, which lets tests call it on any image.
 */
#include "app/gui/icons.h"

#include <array>

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// Resources compiled into a static library are registered by hand.
static void initIconResources() { Q_INIT_RESOURCE(icons); }

namespace paxodor::gui {

namespace {

const char* resourcePath(IconId id) {
  // Every IconId has a path; a value outside the enum falls through to the empty path, which
  // loadIcon turns into a null icon.
  switch (id) {
    case IconId::kApplication:
      return ":/paxodor/icons/app.svg";
    case IconId::kAdd:
      return ":/paxodor/icons/add.svg";
    case IconId::kAddFolder:
      return ":/paxodor/icons/add_folder.svg";
    case IconId::kRemove:
      return ":/paxodor/icons/remove.svg";
    case IconId::kSettings:
      return ":/paxodor/icons/settings.svg";
    case IconId::kStart:
      return ":/paxodor/icons/start.svg";
    case IconId::kStop:
      return ":/paxodor/icons/stop.svg";
    case IconId::kAbout:
      return ":/paxodor/icons/about.svg";
  }
  return "";
}

// The grey levels, built once.
const uchar* greyTable() {
  static const auto table = [] {
    std::array<uchar, 256> t{};
    // Each level maps to itself except 255, which becomes 254.
    for (int g = 0; g < 256; ++g) t[g] = static_cast<uchar>(g == 255 ? 254 : g);
    return t;
  }();
  return table.data();
}

}  // namespace

QImage disabledImage(const QImage& image) {
  // Straight (not premultiplied) ARGB, so the colour channels are the drawn colour.
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  const uchar* table = greyTable();
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb p = line[x];
      // The integer average rounds down: (1 + 1 + 2) / 3 = 1.
      const int g = (qRed(p) + qGreen(p) + qBlue(p)) / 3;
      // Only a pixel that is fully transparent and averages to 0 is left untouched; transparent
      // coloured pixels are still greyed.
      if (qAlpha(p) == 0 && g == 0) continue;
      const int level = table[g];
      line[x] = qRgba(level, level, level, qAlpha(p));
    }
  }
  return out;
}

QIcon loadIcon(IconId id) {
  // The function-local static registers the resources on the first call only, before any path is
  // read.
  static const bool registered = (initIconResources(), true);
  (void)registered;
  QSvgRenderer renderer{QString::fromLatin1(resourcePath(id))};
  QIcon icon;
  // An unreadable or unknown resource yields a null QIcon, with no pixmaps.
  if (!renderer.isValid()) return icon;
  for (int size : {16, 20, 24, 32, 48, 64}) {
    // Each size starts fully transparent and the SVG is scaled to fill it; disabledImage converts
    // it to straight ARGB before greying.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      // The painter is closed at the end of this block, before the image is copied into pixmaps.
      QPainter painter(&image);
      renderer.render(&painter);
    }
    icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(disabledImage(image)), QIcon::Disabled);
  }
  return icon;
}

}  // namespace paxodor::gui
