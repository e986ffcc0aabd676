#pragma once

#include <QColor>
#include <QFrame>
#include <QList>
#include <QWidget>
#include <string>

#include "app/core/settings.h"
#include "app/core/settings_store.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace paxodor::gui {

class StandardDialogs;

// One page of the Settings sheet. A page shows the copy of the settings it was given and,
// when the sheet closes with OK, writes its keys (and only its keys) through the store.
// A page that was never shown writes nothing.
class SettingsPage : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  bool wasShown() const { return shown_; }
  // Writes the page's keys; empty on success, else why it failed.
  virtual std::string save(SettingsStore& store) const = 0;
  // Why the page's values cannot be saved as they stand (the page shows it too); empty
  // when they can. The sheet does not close with OK while a shown page refuses.
  virtual std::string refusal() const { return {}; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool shown_ = false;
};

// "Base": what to do when an output file exists, and PDF/A.
class BasePage : public SettingsPage {
  Q_OBJECT

 public:
  BasePage(ExistsPolicy exists, int pdfA, QWidget* parent = nullptr);
  std::string save(SettingsStore& store) const override;

  QRadioButton* existsButton(ExistsPolicy policy) const;
  QCheckBox* pdfA() const { return pdfA_; }

 private:
  QButtonGroup* exists_ = nullptr;
  QCheckBox* pdfA_ = nullptr;
};

// "PDF Security": encryption, the two passwords (masked, with a "show" switch; they go to
// the secret store, never to the file, and a line says where they are kept), key length
// and the four restrictions. A saved password that could not be read back shows as
// unknown and stays as it is unless a new one is typed. With "Encrypt PDF" on, a password
// the encryption cannot hold is refused with the rule.
class SecurityPage : public SettingsPage {
  Q_OBJECT

 public:
  SecurityPage(const PdfSettings& settings, const QString& passwordPlace,
               QWidget* parent = nullptr);
  std::string save(SettingsStore& store) const override;
  std::string refusal() const override;

  QGroupBox* encrypt() const { return encrypt_; }
  QLineEdit* userPassword() const { return userPassword_; }
  QLineEdit* ownerPassword() const { return ownerPassword_; }
  QCheckBox* showPasswords() const { return showPasswords_; }
  QLabel* passwordPlace() const { return place_; }
  QLabel* ruleMessage() const { return rule_; }
  QRadioButton* rc4Bits40() const { return bits40_; }
  QRadioButton* rc4Bits128() const { return bits128_; }
  QCheckBox* noPrint() const { return noPrint_; }
  QCheckBox* noChange() const { return noChange_; }
  QCheckBox* noCopy() const { return noCopy_; }
  QCheckBox* noAdd() const { return noAdd_; }
  // The eight controls that "Encrypt PDF" switches on and off.
  QList<QWidget*> encryptionControls() const;

 private:
  void updateRuleMessage();

  PdfSettings settings_;
  QGroupBox* encrypt_ = nullptr;
  QLineEdit* userPassword_ = nullptr;
  QLineEdit* ownerPassword_ = nullptr;
  QCheckBox* showPasswords_ = nullptr;
  QLabel* place_ = nullptr;
  QLabel* rule_ = nullptr;
  QRadioButton* bits40_ = nullptr;
  QRadioButton* bits128_ = nullptr;
  QCheckBox* noPrint_ = nullptr;
  QCheckBox* noChange_ = nullptr;
  QCheckBox* noCopy_ = nullptr;
  QCheckBox* noAdd_ = nullptr;
};

// "PDF Info": the document information.
class InfoPage : public SettingsPage {
  Q_OBJECT

 public:
  enum Field { kTitle, kSubject, kAuthor, kKeywords, kCreator, kProducer, kFieldCount };

  InfoPage(const PdfSettings& settings, QWidget* parent = nullptr);
  std::string save(SettingsStore& store) const override;

  QLineEdit* edit(Field field) const { return edits_[field]; }

 private:
  PdfSettings settings_;
  QLineEdit* edits_[kFieldCount] = {};
};

// "Page": the page orientation.
class PageSetupPage : public SettingsPage {
  Q_OBJECT

 public:
  PageSetupPage(const PdfSettings& settings, QWidget* parent = nullptr);
  std::string save(SettingsStore& store) const override;

  QComboBox* orientation() const { return orientation_; }

 private:
  QComboBox* orientation_ = nullptr;
};

// The colour sample of the watermark page: filled with the colour while the page's
// "Text Watermark" switch is on, blank otherwise.
class ColorSwatch : public QFrame {
  Q_OBJECT

 public:
  explicit ColorSwatch(QWidget* parent = nullptr);
  void setColor(const QColor& color);
  QColor color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
};

// "Text Watermark". With "Text Watermark" on, a size that is not a whole number from 1
// up is refused with the rule; rotation and offsets are written as typed.
class WatermarkPage : public SettingsPage {
  Q_OBJECT

 public:
  WatermarkPage(const WatermarkSettings& settings, StandardDialogs& dialogs,
                QWidget* parent = nullptr);
  std::string save(SettingsStore& store) const override;
  std::string refusal() const override;

  // The stored colour 0x00BBGGRR, and back.
  static QColor fromColorRef(int value);
  static int toColorRef(const QColor& color);

  QGroupBox* use() const { return use_; }
  QLineEdit* text() const { return text_; }
  QLineEdit* fontSize() const { return fontSize_; }
  ColorSwatch* swatch() const { return swatch_; }
  QPushButton* colorButton() const { return colorButton_; }
  QComboBox* position() const { return position_; }
  QLineEdit* rotate() const { return rotate_; }
  QLineEdit* offsetX() const { return offsetX_; }
  QLineEdit* offsetY() const { return offsetY_; }
  QCheckBox* background() const { return background_; }
  QLabel* sizeMessage() const { return sizeRule_; }
  int colorRef() const { return colorRef_; }

 private:
  void chooseColor();
  void updateSizeMessage();

  StandardDialogs& dialogs_;
  int colorRef_ = 255;
  QGroupBox* use_ = nullptr;
  QLineEdit* text_ = nullptr;
  QLineEdit* fontSize_ = nullptr;
  QLabel* sizeRule_ = nullptr;
  ColorSwatch* swatch_ = nullptr;
  QPushButton* colorButton_ = nullptr;
  QComboBox* position_ = nullptr;
  QLineEdit* rotate_ = nullptr;
  QLineEdit* offsetX_ = nullptr;
  QLineEdit* offsetY_ = nullptr;
  QCheckBox* background_ = nullptr;
};

}  // namespace paxodor::gui
