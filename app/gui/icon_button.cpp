/*
 * Sizes and paints a QToolButton that shows its icon beside or above its caption, or the icon
 * alone when the frame is off. The setters store the placement and the frame flag and match the
 * tool button style to them. sizeHint and paintEvent then read those fields with the same kMargin
 * spacing, so the size asked for and the layout drawn agree. With a frame, the style paints the
 * face and the icon and caption are placed by hand; without one, only the centred icon is drawn.
 */
#include "app/gui/icon_button.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <algorithm>

namespace paxodor::gui {

IconButton::IconButton(const QString& caption, QWidget* parent) : QToolButton(parent) {
  setText(caption);
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setIconSize(QSize(24, 24));
  setFocusPolicy(Qt::StrongFocus);
}

// The id is kept for iconId(), and the icon is rebuilt through loadIcon on every call.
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
  // Turning the frame off switches to the icon-only style; sizeHint and paintEvent also test
  // drawFrame_ directly.
  if (!on) setToolButtonStyle(Qt::ToolButtonIconOnly);
  updateGeometry();
  update();
}

namespace {

// The gap between the image, the caption and the button's edge.
constexpr int kMargin = 6;

}  // namespace

QSize IconButton::sizeHint() const {
  const QSize icon = iconSize();
  // Frameless: the icon plus 2 px on each side, so a 24x24 icon asks for 28x28.
  if (!drawFrame_) return icon + QSize(4, 4);
  const QSize text = fontMetrics().size(Qt::TextShowMnemonic, this->text());
  // No caption: the icon with kMargin all round, 24x24 giving 36x36.
  if (this->text().isEmpty()) return icon + QSize(2 * kMargin, 2 * kMargin);
  if (placement_ == Placement::kAbove) {
    // Above: a 24x24 icon under a caption 60 px wide and 14 px high gives max(24, 60) + 24 = 84 by
    // 24 + 14 + 18 = 56.
    return QSize(std::max(icon.width(), text.width()) + 4 * kMargin,
                 icon.height() + text.height() + 3 * kMargin);
  }
  // Beside: the same icon and caption give 24 + 60 + 30 = 114 by max(24, 14) + 12 = 36.
  return QSize(icon.width() + text.width() + 5 * kMargin,
               std::max(icon.height(), text.height()) + 2 * kMargin);
}

// The minimum equals the hint, so a layout cannot shrink the button below room for icon and
// caption.
QSize IconButton::minimumSizeHint() const { return sizeHint(); }

void IconButton::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
  const QPixmap pixmap = icon().pixmap(iconSize(), devicePixelRatio(), mode);
  // While pressed, the image and the caption both move one pixel down and right.
  const QPoint shift = isDown() ? QPoint(1, 1) : QPoint(0, 0);

  if (!drawFrame_) {
    // No face, no frame, no focus rectangle: the icon alone.
    QRect target(QPoint(0, 0), iconSize());
    target.moveCenter(rect().center());
    painter.drawPixmap(target.translated(shift), pixmap);
    return;
  }

  // The face, frame and focus through the style (hover, pressed, disabled, default
  // looks included); then the image and the caption, placed as the button asks.
  QStyleOptionToolButton option;
  initStyleOption(&option);
  // Text and icon are removed from the option so the style draws only the face, frame and focus,
  // and nothing is painted twice.
  option.text.clear();
  option.icon = QIcon();
  style()->drawComplexControl(QStyle::CC_ToolButton, &option, &painter, this);
  (void)event;

  // The image and the caption are laid out inside the rectangle inset by kMargin on every side.
  const QRect inner = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
  QRect image(QPoint(0, 0), iconSize());
  QRect caption = inner;
  if (text().isEmpty()) {
    image.moveCenter(inner.center());
  } else if (placement_ == Placement::kAbove) {
    // Above: the image is centred across and pinned to the inner top; the caption takes the rest
    // below it.
    image.moveCenter(QPoint(inner.center().x(), 0));
    image.moveTop(inner.top());
    caption.setTop(image.bottom() + 1);
  } else {
    // Beside: the image is centred down the inner left edge; the caption starts one margin to its
    // right.
    image.moveCenter(QPoint(0, inner.center().y()));
    image.moveLeft(inner.left());
    caption.setLeft(image.right() + 1 + kMargin);
  }
  painter.drawPixmap(image.translated(shift), pixmap);
  if (!text().isEmpty()) {
    // The caption is centred and wrapped in what is left, and is drawn greyed when the button is
    // disabled.
    style()->drawItemText(&painter, caption.translated(shift), Qt::AlignCenter | Qt::TextWordWrap,
                          palette(), isEnabled(), text(), QPalette::ButtonText);
  }
}

}  // namespace paxodor::gui
