/*
 * Hosts the five settings pages on tabs above an OK/Cancel button box. The constructor hands each
 * page its part of the given settings. accept() first asks each shown page for a refusal; only
 * when none refuses does each shown page save through the shared store before the sheet closes.
 * Cancel goes through QDialog::reject and writes nothing.
 */
#include "app/gui/settings_sheet.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace paxodor::gui {

SettingsSheet::SettingsSheet(const Settings& settings, SettingsStore& store,
                             StandardDialogs& dialogs, QWidget* parent)
    : QDialog(parent), store_(store) {
  setWindowTitle(tr("Settings"));
  tabs_ = new QTabWidget(this);
  // Pages are created without a parent, and addTab below reparents each one into the tab widget.
  base_ = new BasePage(settings.exists, settings.pdfA);
  security_ = new SecurityPage(settings.pdf, QString::fromUtf8(store.passwordPlace()));
  info_ = new InfoPage(settings.pdf);
  pageSetup_ = new PageSetupPage(settings.pdf);
  watermark_ = new WatermarkPage(settings.watermark, dialogs);
  tabs_->addTab(base_, tr("Base"));
  tabs_->addTab(security_, tr("PDF Security"));
  tabs_->addTab(info_, tr("PDF Info"));
  tabs_->addTab(pageSetup_, tr("Page"));
  tabs_->addTab(watermark_, tr("Text Watermark"));
  tabs_->setCurrentIndex(0);

  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons_, &QDialogButtonBox::accepted, this, &SettingsSheet::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &SettingsSheet::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons_);
  // Never below what the pages need: a fixed floor alone would let them cut their texts.
  setMinimumSize(QSize(500, 380).expandedTo(minimumSizeHint()));
}

QPushButton* SettingsSheet::okButton() const { return buttons_->button(QDialogButtonBox::Ok); }

QPushButton* SettingsSheet::cancelButton() const {
  return buttons_->button(QDialogButtonBox::Cancel);
}

void SettingsSheet::accept() {
  // Cleared first so that saveProblem reports only this OK.
  problem_.clear();
  const std::initializer_list<SettingsPage*> pages = {base_, security_, info_, pageSetup_,
                                                      watermark_};
  // A page that refuses its values keeps the sheet open on it, with nothing written.
  for (SettingsPage* page : pages) {
    // Pages are checked in tab order, so the first refusing page is the one brought forward.
    if (page->wasShown() && !page->refusal().empty()) {
      tabs_->setCurrentWidget(page);
      return;
    }
  }
  for (const SettingsPage* page : pages) {
    if (!page->wasShown()) continue;
    const std::string error = page->save(store_);
    // Only the first error is kept, but later pages still save, and the sheet closes even when a
    // save fails, leaving the caller to read saveProblem.
    if (!error.empty() && problem_.empty()) problem_ = error;
  }
  QDialog::accept();
}

}  // namespace paxodor::gui
