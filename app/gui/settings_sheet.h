#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "app/core/settings.h"
#include "app/core/settings_store.h"
#include "app/gui/settings_pages.h"

class QDialogButtonBox;
class QPushButton;
class QTabWidget;

namespace paxodor::gui {

class StandardDialogs;

// The "Settings" sheet: five pages on tabs, OK and Cancel at the right edge, no Apply and
// no Help. On OK every page that was shown writes its keys, in page order, unless a shown
// page refuses its values: the sheet then stays open on that page and writes nothing.
// Cancel writes nothing. The pages receive copies of the settings: the file is the only way back.
class SettingsSheet : public QDialog {
  Q_OBJECT

 public:
  SettingsSheet(const Settings& settings, SettingsStore& store, StandardDialogs& dialogs,
                QWidget* parent = nullptr);

  QTabWidget* tabs() const { return tabs_; }
  QPushButton* okButton() const;
  QPushButton* cancelButton() const;
  BasePage* basePage() const { return base_; }
  SecurityPage* securityPage() const { return security_; }
  InfoPage* infoPage() const { return info_; }
  PageSetupPage* pageSetupPage() const { return pageSetup_; }
  WatermarkPage* watermarkPage() const { return watermark_; }
  // Why the last OK could not write everything; empty when it did.
  const std::string& saveProblem() const { return problem_; }

  void accept() override;

 private:
  SettingsStore& store_;
  QTabWidget* tabs_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
  BasePage* base_ = nullptr;
  SecurityPage* security_ = nullptr;
  InfoPage* info_ = nullptr;
  PageSetupPage* pageSetup_ = nullptr;
  WatermarkPage* watermark_ = nullptr;
  std::string problem_;
};

}  // namespace paxodor::gui
