#pragma once

#include <QDialog>

#include "app/gui/gui_services.h"

class QLabel;
class QPushButton;

namespace paxodor::gui {

// The About box: the product's name and version, the maker's web address as a link that
// opens in the browser, and Help, which opens help.html beside the program.
class AboutBox : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kMakerUrl = "https://www.vantrel.example/paxodor";

  AboutBox(DesktopActions desktop, QWidget* parent = nullptr);

  QLabel* link() const { return link_; }
  QPushButton* helpButton() const { return help_; }

 private:
  DesktopActions desktop_;
  QLabel* link_ = nullptr;
  QPushButton* help_ = nullptr;
};

// help.html in the program's folder.
std::string helpFilePath();

}  // namespace paxodor::gui
