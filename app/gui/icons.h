#pragma once

#include <QIcon>
#include <QImage>

namespace paxodor::gui {

// The program's own icons, drawn as SVG and compiled into the program.
enum class IconId {
  kApplication,
  kAdd,
  kAddFolder,
  kRemove,
  kSettings,
  kStart,
  kStop,
  kAbout,
};

// The icon rendered at the usual sizes, with a grey copy (disabledImage) for the disabled
// state so that every style shows disabled buttons the same way.
QIcon loadIcon(IconId id);

// The grey copy of an icon image: every pixel becomes grey level (r + g + b) / 3 with its
// alpha kept, 255 becoming 254; a fully transparent black pixel stays as it is.
QImage disabledImage(const QImage& image);

}  // namespace paxodor::gui
