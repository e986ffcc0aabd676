/*
 * Builds the Settings sheet's pages. Each constructor fills Qt controls from a copy of the loaded
 * settings, and each save reads the controls back into a value for the matching SettingsStore
 * call, returning that call's message. SecurityPage and WatermarkPage keep a rule label in step
 * with refusal(): it is re-evaluated on each relevant edit and when their checkable group box
 * toggles, so the label shows the same text the sheet checks on OK. SettingsPage::showEvent marks
 * a page as shown, and the sheet uses that mark to decide which pages to check and save. Colours
 * move between the store's integer form and QColor through fromColorRef and toColorRef.
 */
#include "app/gui/settings_pages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/core/pdf_password.h"
#include "app/core/watermark_size.h"
#include "app/gui/gui_services.h"

namespace paxodor::gui {

namespace {

// Every edit on the pages is made here, so each takes at most kMaxEditChars characters, and longer
// text given to setText is cut to that length.
QLineEdit* limitedEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setMaxLength(kMaxEditChars);
  return edit;
}

// The line in which a page states the rule its values break; hidden while they keep it.
QLabel* ruleLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: #b00020"));
  label->hide();
  return label;
}

// An empty message hides the label, so refusal() can be passed straight in: it shows a broken rule
// and clears the label once the value is mended.
void showRule(QLabel* label, const std::string& message) {
  label->setText(QString::fromStdString(message));
  label->setVisible(!message.empty());
}

std::string editText(const QLineEdit* edit) { return edit->text().toStdString(); }

// Maps a check box to the 0/1 integers the settings use.
int checked(const QCheckBox* box) { return box->isChecked() ? 1 : 0; }

// A value that the list does not hold (from a hand-edited file) shows no selection.
int listIndex(const QComboBox* list, int value) {
  // Example: position 8 in the nine-item watermark list stays 8, while 9 or -1 becomes -1 and
  // leaves the list unselected.
  return value >= 0 && value < list->count() ? value : -1;
}

}  // namespace

// The flag is set before the base handler runs and is never reset, so a page shown once counts as
// shown for the rest of the sheet's life.
void SettingsPage::showEvent(QShowEvent* event) {
  shown_ = true;
  QWidget::showEvent(event);
}

// ---------------------------------------------------------------------------------- Base

BasePage::BasePage(ExistsPolicy exists, int pdfA, QWidget* parent) : SettingsPage(parent) {
  auto* existsBox = new QGroupBox(tr("If output file exists"), this);
  exists_ = new QButtonGroup(this);
  auto* existsLayout = new QVBoxLayout(existsBox);
  const char* captions[] = {"Overwrite", "Create new file", "Skip"};
  // Button ids 0 to 2 are the ExistsPolicy integer values, so the constructor, existsButton and
  // save move between policy and id by a plain cast.
  for (int i = 0; i < 3; ++i) {
    auto* radio = new QRadioButton(tr(captions[i]), existsBox);
    exists_->addButton(radio, i);
    existsLayout->addWidget(radio);
  }
  // A policy outside the three ids finds no button, and all three stay unchecked.
  if (QAbstractButton* b = exists_->button(static_cast<int>(exists))) b->setChecked(true);

  auto* pdfABox = new QGroupBox(tr("PDF/A ( Invalid for Encrypt PDF )"), this);
  pdfA_ = new QCheckBox(tr("Creating a PDF/A document"), pdfABox);
  pdfA_->setChecked(pdfA != 0);
  (new QVBoxLayout(pdfABox))->addWidget(pdfA_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(existsBox);
  layout->addWidget(pdfABox);
  layout->addStretch();
}

QRadioButton* BasePage::existsButton(ExistsPolicy policy) const {
  return qobject_cast<QRadioButton*>(exists_->button(static_cast<int>(policy)));
}

std::string BasePage::save(SettingsStore& store) const {
  const int id = exists_->checkedId();
  // With no button checked, checkedId is -1 and policy 0 is written.
  return store.saveBasePage(static_cast<ExistsPolicy>(id < 0 ? 0 : id), checked(pdfA_));
}

// ------------------------------------------------------------------------------ Security

SecurityPage::SecurityPage(const PdfSettings& settings, const QString& passwordPlace,
                           QWidget* parent)
    : SettingsPage(parent), settings_(settings) {
  encrypt_ = new QGroupBox(tr("Encrypt PDF"), this);
  encrypt_->setCheckable(true);

  auto* userLabel = new QLabel(tr("Password Required to Open Password (user password):"), encrypt_);
  userPassword_ = limitedEdit(encrypt_);
  auto* ownerLabel =
      new QLabel(tr("Password Required to Change Permissions (owner password):"), encrypt_);
  ownerPassword_ = limitedEdit(encrypt_);
  for (QLineEdit* edit : {userPassword_, ownerPassword_}) {
    edit->setEchoMode(QLineEdit::Password);
    edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
  }
  // Pairs each edit with its loaded value and with the read-error field of settings_, the page's
  // own copy, so the handlers below clear the copy that save later passes on.
  const struct {
    QLineEdit* edit;
    const std::string& value;
    std::string& readError;
  } passwords[] = {{userPassword_, settings.userPassword, settings_.userPasswordError},
                   {ownerPassword_, settings.ownerPassword, settings_.ownerPasswordError}};
  for (const auto& password : passwords) {
    password.edit->setText(QString::fromStdString(password.value));
    // A failed read leaves the edit empty, and the placeholder and tooltip tell it apart from a
    // password that really is empty.
    if (!password.readError.empty()) {
      password.edit->setPlaceholderText(tr("unknown: the saved password could not be read"));
      password.edit->setToolTip(QString::fromStdString(password.readError));
    }
    // Typing replaces an unknown password; leaving it alone keeps the saved one.
    std::string* readError = &password.readError;
    // textEdited fires only for user edits, not for setText, so neither filling the edit above nor
    // setting text in code clears the error.
    connect(password.edit, &QLineEdit::textEdited, this, [readError] { readError->clear(); });
    // textChanged fires on every change, typed or set in code, so the rule line follows the text
    // at once.
    connect(password.edit, &QLineEdit::textChanged, this, &SecurityPage::updateRuleMessage);
  }
  place_ = new QLabel(tr("Passwords are kept %1.").arg(passwordPlace), encrypt_);
  rule_ = ruleLabel(encrypt_);
  showPasswords_ = new QCheckBox(tr("Show passwords"), encrypt_);
  // Both edits switch together, and the checkbox starts off, which matches the Password mode set
  // above.
  connect(showPasswords_, &QCheckBox::toggled, this, [this](bool show) {
    const auto mode = show ? QLineEdit::Normal : QLineEdit::Password;
    userPassword_->setEchoMode(mode);
    ownerPassword_->setEchoMode(mode);
  });

  auto* levelBox = new QGroupBox(tr("Encryption Level"), encrypt_);
  bits40_ = new QRadioButton(tr("40-bit RC4"), levelBox);
  bits128_ = new QRadioButton(tr("128-bit RC4"), levelBox);
  (settings.keyLevel == EncryptionLevel::Key40Bit ? bits40_ : bits128_)->setChecked(true);
  auto* levelLayout = new QVBoxLayout(levelBox);
  levelLayout->addWidget(bits40_);
  levelLayout->addWidget(bits128_);
  levelLayout->addStretch();

  auto* permissionBox = new QGroupBox(tr("Permission"), encrypt_);
  noPrint_ = new QCheckBox(tr("No Printing"), permissionBox);
  noChange_ = new QCheckBox(tr("No Changing the Document"), permissionBox);
  noCopy_ = new QCheckBox(tr("No Content Copying or Extraction"), permissionBox);
  noAdd_ = new QCheckBox(tr("No Adding or Changing Form Fields"), permissionBox);
  // Only the value 1 checks a box; any other stored value shows unchecked.
  noPrint_->setChecked(settings.noPrint == 1);
  noChange_->setChecked(settings.noChange == 1);
  noCopy_->setChecked(settings.noCopy == 1);
  noAdd_->setChecked(settings.noAdd == 1);
  auto* permissionLayout = new QGridLayout(permissionBox);
  permissionLayout->addWidget(noPrint_, 0, 0);
  permissionLayout->addWidget(noChange_, 1, 0);
  permissionLayout->addWidget(noCopy_, 0, 1);
  permissionLayout->addWidget(noAdd_, 1, 1);

  // The owner password shares row 3 with the show switch, and column 0 stretches so the edits take
  // the spare width.
  auto* inner = new QGridLayout(encrypt_);
  inner->addWidget(userLabel, 0, 0, 1, 2);
  inner->addWidget(userPassword_, 1, 0, 1, 2);
  inner->addWidget(ownerLabel, 2, 0, 1, 2);
  inner->addWidget(ownerPassword_, 3, 0);
  inner->addWidget(showPasswords_, 3, 1);
  inner->addWidget(place_, 4, 0, 1, 2);
  inner->addWidget(rule_, 5, 0, 1, 2);
  inner->setColumnStretch(0, 1);
  auto* groups = new QHBoxLayout;
  groups->addWidget(levelBox);
  groups->addWidget(permissionBox, 1);
  inner->addLayout(groups, 6, 0, 1, 2);

  // A checkable group box enables its contents exactly when it is checked.
  encrypt_->setChecked(settings.encrypt == 1);
  // Toggling re-runs the check because refusal() is empty while encryption is off. The explicit
  // call sets the label for the loaded values, since setChecked above ran before this connection
  // existed.
  connect(encrypt_, &QGroupBox::toggled, this, &SecurityPage::updateRuleMessage);
  updateRuleMessage();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(encrypt_);
  layout->addStretch();
}

QList<QWidget*> SecurityPage::encryptionControls() const {
  // showPasswords_ also sits inside encrypt_ and is enabled and disabled with it, but it is not in
  // this list.
  return {bits40_, bits128_, userPassword_, ownerPassword_, noPrint_, noCopy_, noChange_, noAdd_};
}

std::string SecurityPage::refusal() const {
  // Passwords are only used while "Encrypt PDF" is on; off, their edits cannot be changed.
  if (!encrypt_->isChecked()) return {};
  const struct {
    const QLineEdit* edit;
    const char* name;
  } passwords[] = {{userPassword_, "The user password "}, {ownerPassword_, "The owner password "}};
  // The user password is checked first, so when both break the rule only the user password is
  // named. Example: a 128-byte owner password gives "The owner password " + "is longer than 127
  // bytes" + ". " + kPdfPasswordRule.
  for (const auto& password : passwords) {
    const std::string fault = pdfPasswordFault(editText(password.edit));
    if (!fault.empty()) return password.name + fault + ". " + kPdfPasswordRule;
  }
  return {};
}

// The constructor and both connections call this, so the label always shows what refusal() returns
// for the current state.
void SecurityPage::updateRuleMessage() { showRule(rule_, refusal()); }

std::string SecurityPage::save(SettingsStore& store) const {
  // Starting from settings_ carries the read-error fields, which only typing clears, to the store
  // along with the typed passwords. An untouched unreadable password therefore goes back empty
  // with its error still set.
  PdfSettings pdf = settings_;
  pdf.encrypt = encrypt_->isChecked() ? 1 : 0;
  // Disabled controls are still read, so their values are saved even with encryption off.
  pdf.keyLevel = bits40_->isChecked() ? EncryptionLevel::Key40Bit : EncryptionLevel::Key128Bit;
  pdf.noPrint = checked(noPrint_);
  pdf.noChange = checked(noChange_);
  pdf.noCopy = checked(noCopy_);
  pdf.noAdd = checked(noAdd_);
  pdf.userPassword = editText(userPassword_);
  pdf.ownerPassword = editText(ownerPassword_);
  return store.saveSecurityPage(pdf);
}

// ---------------------------------------------------------------------------------- Info

InfoPage::InfoPage(const PdfSettings& settings, QWidget* parent)
    : SettingsPage(parent), settings_(settings) {
  auto* box = new QGroupBox(tr("PDF Information"), this);
  auto* form = new QFormLayout(box);
  // Row order here must match the Field enum, because edits_[i] is indexed by both.
  const struct {
    const char* label;
    const std::string& value;
  } fields[kFieldCount] = {
      {"Title:", settings.title},     {"Subject:", settings.subject},
      {"Author:", settings.author},   {"Keywords:", settings.keywords},
      {"Creator:", settings.creator}, {"Producer:", settings.producer},
  };
  for (int i = 0; i < kFieldCount; ++i) {
    edits_[i] = limitedEdit(box);
    edits_[i]->setText(QString::fromStdString(fields[i].value));
    form->addRow(tr(fields[i].label), edits_[i]);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(box);
  layout->addStretch();
}

std::string InfoPage::save(SettingsStore& store) const {
  // Fields this page does not show are carried over from settings_ unchanged.
  PdfSettings pdf = settings_;
  pdf.title = editText(edits_[kTitle]);
  pdf.subject = editText(edits_[kSubject]);
  pdf.author = editText(edits_[kAuthor]);
  pdf.keywords = editText(edits_[kKeywords]);
  pdf.creator = editText(edits_[kCreator]);
  pdf.producer = editText(edits_[kProducer]);
  return store.saveInfoPage(pdf);
}

// ---------------------------------------------------------------------------------- Page

PageSetupPage::PageSetupPage(const PdfSettings& settings, QWidget* parent) : SettingsPage(parent) {
  auto* box = new QGroupBox(tr("Page"), this);
  orientation_ = new QComboBox(box);
  // The list index is the PageRotation value, for example index 2 for the third item; the
  // constructor and save convert between them by casting.
  orientation_->addItems({"0", "90", "180", "270"});
  orientation_->setCurrentIndex(listIndex(orientation_, static_cast<int>(settings.pageRotation)));
  auto* row = new QHBoxLayout(box);
  row->addWidget(new QLabel(tr("Page Orientation:"), box));
  row->addWidget(orientation_);
  row->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(box);
  layout->addStretch();
}

std::string PageSetupPage::save(SettingsStore& store) const {
  return store.savePagePage(static_cast<PageRotation>(orientation_->currentIndex()));
}

// ----------------------------------------------------------------------------- Watermark

ColorSwatch::ColorSwatch(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setMinimumSize(48, 20);
}

void ColorSwatch::setColor(const QColor& color) {
  color_ = color;
  update();
}

void ColorSwatch::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  // The frame is drawn first. The fill goes inside its border only while the swatch is enabled,
  // and the swatch follows the checkable group box that holds it, so it stays blank while the
  // watermark is off.
  if (!isEnabled()) return;
  QPainter painter(this);
  painter.fillRect(contentsRect(), color_);
}

// Red is in the low byte. Example: 65280 is 0x00FF00, which gives red 0, green 255, blue 0.
QColor WatermarkPage::fromColorRef(int value) {
  const auto v = static_cast<unsigned>(value);
  return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

// Example: blue (0,0,255) gives 255 << 16 = 0xFF0000.
int WatermarkPage::toColorRef(const QColor& color) {
  return color.red() | (color.green() << 8) | (color.blue() << 16);
}

WatermarkPage::WatermarkPage(const WatermarkSettings& settings, StandardDialogs& dialogs,
                             QWidget* parent)
    : SettingsPage(parent), dialogs_(dialogs), colorRef_(settings.color) {
  use_ = new QGroupBox(tr("Text Watermark"), this);
  use_->setCheckable(true);

  text_ = limitedEdit(use_);
  text_->setText(QString::fromStdString(settings.text));
  fontSize_ = limitedEdit(use_);
  fontSize_->setText(QString::number(settings.fontSize));
  swatch_ = new ColorSwatch(use_);
  swatch_->setColor(fromColorRef(settings.color));
  colorButton_ = new QPushButton(tr("Color"), use_);
  // Not auto-default, so the button does not become the dialog's default button when it takes
  // focus.
  colorButton_->setAutoDefault(false);
  position_ = new QComboBox(use_);
  // Item order gives the WatermarkPosition value, and save casts the index back.
  position_->addItems({"Top-Left of the page (default)", "Top-Center of the page",
                       "Top-Right of the page", "Right-Center of the page",
                       "Right-Bottom of the page", "Bottom-Center of the page",
                       "Left-Bottom of the page", "Left-Center of the page", "Center of the page"});
  position_->setCurrentIndex(listIndex(position_, static_cast<int>(settings.position)));
  rotate_ = limitedEdit(use_);
  rotate_->setText(QString::number(settings.rotate));
  offsetX_ = limitedEdit(use_);
  offsetX_->setText(QString::number(settings.offsetX));
  offsetY_ = limitedEdit(use_);
  offsetY_->setText(QString::number(settings.offsetY));
  background_ = new QCheckBox(tr("Background"), use_);
  background_->setChecked(settings.background == 1);

  // Label and field pairs on a grid of three pairs a row.
  auto* grid = new QGridLayout(use_);
  const struct {
    const char* label;
    QWidget* field;
    int row, column, span;
  } cells[] = {
      {"Text", text_, 0, 0, 5},         {"Size", fontSize_, 1, 0, 1}, {"Color", swatch_, 1, 2, 1},
      {"Position", position_, 2, 0, 5}, {"Rotate", rotate_, 3, 0, 1}, {"Off X", offsetX_, 3, 2, 1},
      {"Off Y", offsetY_, 3, 4, 1},
  };
  // Each label goes in its column and its field in the next, spanning span columns. Example: Text
  // in row 0 puts its label in column 0 and its field in columns 1 to 5; Size and Color share row
  // 1 in columns 0–1 and 2–3, leaving 4–5 for the Color button.
  for (const auto& cell : cells) {
    grid->addWidget(new QLabel(tr(cell.label), use_), cell.row, cell.column);
    grid->addWidget(cell.field, cell.row, cell.column + 1, 1, cell.span);
  }
  grid->addWidget(colorButton_, 1, 4, 1, 2);
  grid->addWidget(background_, 4, 0, 1, 6);
  sizeRule_ = ruleLabel(use_);
  grid->addWidget(sizeRule_, 5, 0, 1, 6);
  // Columns 1, 3 and 5 hold the fields, so the fields take the spare width while the labels keep
  // their size.
  for (int column : {1, 3, 5}) grid->setColumnStretch(column, 1);

  // This is set after all children exist, so unchecking disables every control in the group,
  // including the swatch and the Color button.
  use_->setChecked(settings.use == 1);
  connect(colorButton_, &QPushButton::clicked, this, &WatermarkPage::chooseColor);
  connect(fontSize_, &QLineEdit::textChanged, this, &WatermarkPage::updateSizeMessage);
  connect(use_, &QGroupBox::toggled, this, &WatermarkPage::updateSizeMessage);
  // Sets the label for the loaded size; the signals fire only on later changes.
  updateSizeMessage();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(use_);
  layout->addStretch();
}

void WatermarkPage::chooseColor() {
  // Nothing is picked while the watermark is off.
  if (!use_->isChecked()) return;
  // An empty result (a cancelled dialog) or an invalid colour leaves colorRef_ and the swatch as
  // they were.
  if (const auto chosen = dialogs_.color(this); chosen && chosen->isValid()) {
    colorRef_ = toColorRef(*chosen);
    swatch_->setColor(*chosen);
  }
  swatch_->update();
}

std::string WatermarkPage::refusal() const {
  // The size is only used while "Text Watermark" is on; off, its edit cannot be changed.
  if (!use_->isChecked() || typedWatermarkSize(editText(fontSize_))) return {};
  return kWatermarkSizeRule;
}

void WatermarkPage::updateSizeMessage() { showRule(sizeRule_, refusal()); }

std::string WatermarkPage::save(SettingsStore& store) const {
  SettingsStore::WatermarkPageValues values;
  values.text = editText(text_);
  // Size, rotation and offsets go to the store as typed text, not as numbers.
  values.fontSize = editText(fontSize_);
  values.color = colorRef_;
  values.position = static_cast<WatermarkPosition>(position_->currentIndex());
  values.rotate = editText(rotate_);
  values.offsetX = editText(offsetX_);
  values.offsetY = editText(offsetY_);
  values.use = use_->isChecked() ? 1 : 0;
  values.background = checked(background_);
  return store.saveWatermarkPage(values);
}

}  // namespace paxodor::gui
