#pragma once

#include <QToolButton>

#include "app/gui/icons.h"

namespace paxodor::gui {

// A command button with an icon beside or above its caption. The face (normal, hover,
// pressed, disabled and focus looks) is drawn by the style; the disabled state shows the
// icon's grey copy. A button without a frame (the About button) draws only its icon, and
// moves it by one pixel while pressed.
class IconButton : public QToolButton {
  Q_OBJECT

 public:
  enum class Placement { kBeside, kAbove };

  explicit IconButton(const QString& caption = {}, QWidget* parent = nullptr);

  void setIconId(IconId id);
  IconId iconId() const { return iconId_; }
  void setPlacement(Placement placement);
  Placement placement() const { return placement_; }
  void setDrawFrame(bool on);
  bool drawFrame() const { return drawFrame_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  IconId iconId_ = IconId::kApplication;
  Placement placement_ = Placement::kBeside;
  bool drawFrame_ = true;
};

}  // namespace paxodor::gui
