#include "app/gui/icon_button.h"

#include <QPainter>
#include <QStyleOptionToolButton>

namespace paxodor::gui {

IconButton::IconButton(const QString& caption, QWidget* parent) : QToolButton(parent) {
  setText(caption);
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setIconSize(QSize(24, 24));
  setFocusPolicy(Qt::StrongFocus);
}

void IconButton::setIconId(IconId id) {
  iconId_ = id;
  setIcon(loadIcon(id));
}

void IconButton::setPlacement(Placement placement) {
  placement_ = placement;
  setToolButtonStyle(placement == Placement::kAbove ? Qt::ToolButtonTextUnderIcon
                                                    : Qt::ToolButtonTextBesideIcon);
  updateGeometry();
}

void IconButton::setDrawFrame(bool on) {
  drawFrame_ = on;
  if (!on) setToolButtonStyle(Qt::ToolButtonIconOnly);
  updateGeometry();
  update();
}

QSize IconButton::sizeHint() const {
  if (!drawFrame_) return iconSize() + QSize(4, 4);
  QSize hint = QToolButton::sizeHint();
  // Room around the caption, as a push button has.
  if (!text().isEmpty()) hint += QSize(placement_ == Placement::kAbove ? 24 : 12, 8);
  return hint;
}

void IconButton::paintEvent(QPaintEvent* event) {
  if (drawFrame_) {
    QToolButton::paintEvent(event);
    return;
  }
  // No face, no frame, no focus rectangle: the icon alone.
  QPainter painter(this);
  const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
  const QPixmap pixmap = icon().pixmap(iconSize(), devicePixelRatio(), mode);
  QRect target(QPoint(0, 0), iconSize());
  target.moveCenter(rect().center());
  if (isDown()) target.translate(1, 1);
  painter.drawPixmap(target, pixmap);
}

}  // namespace paxodor::gui
