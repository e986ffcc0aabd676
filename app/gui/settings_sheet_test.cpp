/*
 * Drives SettingsSheet and its pages against a real SettingsStore over a temporary profile and an
 * in-memory secret store, with ScriptedDialogs answering the colour picker. Each case builds its
 * own Fixture, changes controls, presses OK or Cancel, and then inspects the profile on disk or
 * the secrets: which keys changed, their values, or that the bytes are identical. The cases cover
 * tab layout, that only shown pages write and only their own keys, the encryption switch and
 * masking, unreadable passwords, the password and size refusals, and the smallest size.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include "app/gui/settings_sheet.h"
#include "app/gui/testing/gui_test_support.h"
#include "app/platform/ini_file.h"
#include "testing/temp_dir.h"

using namespace paxodor;
using namespace paxodor::gui;
using paxodor::gui::testing::changedKeys;
using paxodor::gui::testing::ScriptedDialogs;

namespace {

// A settings file with a value for every key, so that any key a page writes by mistake
// shows as a change.
constexpr const char* kFullProfile =
    "[Set]\n"
    "mode=0\npath0=/tmp/out.pdf\npath1=/tmp/out/\nAddFile=/tmp/a.xps\n"
    "exists=0\npdfa=0\n"
    "text=draft\nfsize=20\nfrotate=45\nfcolor=65280\nfpos=8\nfoffx=3\nfoffy=4\ntuse=0\n"
    "bground=1\n"
    "encrypt=0\nnocopy=0\nnoprint=1\nnochange=0\nnoadd=0\nlevel=0\nupass=\nopass=\n"
    "title=T\nauthor=A\nsubject=S\nkeywords=K\ncreator=C\nproducer=P\nrotate=1\n";

// Members are built in declaration order, so dir and secrets exist before the store that uses
// them.
struct Fixture {
  paxodor::testing::TempDir dir;
  MemorySecretStore secrets;
  SettingsStore store;
  ScriptedDialogs dialogs;
  Settings settings;

  // The user password is stored before loadSettings so that settings.pdf carries it; the owner
  // password stays unset.
  Fixture() : store(dir.write("Profile.ini", kFullProfile), secrets) {
    secrets.set("upass", "open sesame");
    store.loadSettings(settings);
  }
  // Reloads from disk on each call, so a comparison sees whatever the store has written by then.
  IniFile file() const { return IniFile::load(store.path()); }
  // Raw bytes, used to prove the file unchanged or free of a secret.
  std::string bytes() const { return paxodor::testing::readFile(store.path()); }
};

QStringList keyList(const std::vector<std::string>& keys) {
  QStringList list;
  for (const std::string& key : keys) list << QString::fromStdString(key);
  return list;
}

// Shows the sheet with `page` on top, so that the page counts as shown.
bool showOn(SettingsSheet& sheet, QWidget* page) {
  sheet.show();
  sheet.tabs()->setCurrentWidget(page);
  // Waiting for exposure lets the show events run. The Base page, which is current at show(), also
  // counts as shown and saves on OK.
  return QTest::qWaitForWindowExposed(&sheet);
}

}  // namespace

class SettingsSheetTest : public QObject {
  Q_OBJECT

 private slots:
  void pagesInOrderWithOkAndCancelOnly() {
    Fixture f;
    SettingsSheet sheet(f.settings, f.store, f.dialogs);
    QCOMPARE(sheet.windowTitle(), QString("Settings"));
    QStringList titles;
    for (int i = 0; i < sheet.tabs()->count(); ++i) titles << sheet.tabs()->tabText(i);
    QCOMPARE(titles, QStringList({"Base", "PDF Security", "PDF Info", "Page", "Text Watermark"}));
    // OK and Cancel live in the button box, so any push button placed directly on the dialog would
    // be an extra one.
    QCOMPARE(sheet.findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly).size(), 0);
    QVERIFY(sheet.okButton());
    QVERIFY(sheet.cancelButton());
    // Every edit of every page takes at most 255 characters.
    for (QLineEdit* edit : sheet.findChildren<QLineEdit*>()) {
      // A line edit whose parent is a combo box belongs to that combo, not to a page, so it is
      // skipped.
      if (edit->parent() && qobject_cast<QComboBox*>(edit->parent())) continue;
      QCOMPARE(edit->maxLength(), 255);
    }
  }

  void onlyTheBasePageShownWritesOnlyItsKeys() {
    Fixture f;
    const IniFile before = f.file();
    SettingsSheet sheet(f.settings, f.store, f.dialogs);
    // Only tab 0 is ever current, so only the Base page counts as shown.
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QVERIFY(sheet.basePage()->existsButton(ExistsPolicy::ExistsOverwrite)->isChecked());
    // Skip has id 2, which appears as exists=2 below.
    sheet.basePage()->existsButton(ExistsPolicy::ExistsSkip)->click();
    sheet.basePage()->pdfA()->setChecked(true);
    QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    const IniFile after = f.file();
    // Any other key here would mean another page or key had been written.
    QCOMPARE(keyList(changedKeys(before, after)), QStringList({"exists", "pdfa"}));
    QCOMPARE(after.getInt("Set", "exists", -1), 2);
    QCOMPARE(after.getInt("Set", "pdfa", -1), 1);
    QCOMPARE(f.secrets.get("upass").value, std::string("open sesame"));  // Security never shown
  }

  void cancelWritesNothing() {
    Fixture f;
    const std::string before = f.bytes();
    SettingsSheet sheet(f.settings, f.store, f.dialogs);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    // Visiting every tab makes every page count as shown, so any write on Cancel would show up in
    // the bytes.
    for (int i = 0; i < sheet.tabs()->count(); ++i) sheet.tabs()->setCurrentIndex(i);
    sheet.basePage()->pdfA()->setChecked(true);
    sheet.securityPage()->encrypt()->setChecked(true);
    sheet.securityPage()->ownerPassword()->setText("changed");
    sheet.infoPage()->edit(InfoPage::kTitle)->setText("changed");
    sheet.pageSetupPage()->orientation()->setCurrentIndex(3);
    sheet.watermarkPage()->text()->setText("changed");
    QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
    QCOMPARE(sheet.result(), int(QDialog::Rejected));
    QCOMPARE(f.bytes(), before);
    // The fixture never set opass, so it stays empty.
    QCOMPARE(f.secrets.get("opass").value, std::string());
  }

  void encryptSwitchesItsEightControls() {
    Fixture f;
    SettingsSheet sheet(f.settings, f.store, f.dialogs);
    SecurityPage* page = sheet.securityPage();
    QVERIFY(showOn(sheet, page));
    const QList<QWidget*> controls = page->encryptionControls();
    QCOMPARE(controls.size(), 8);
    // The profile has encrypt=0, so the group starts unchecked and its controls disabled.
    QVERIFY(!page->encrypt()->isChecked());
    for (QWidget* w : controls) QVERIFY(!w->isEnabled());
    QVERIFY(!page->showPasswords()->isEnabled());
    page->encrypt()->setChecked(true);
    for (QWidget* w : controls) QVERIFY(w->isEnabled());
    page->encrypt()->setChecked(false);
    for (QWidget* w : controls) QVERIFY(!w->isEnabled());
  }

  // Disabled controls are written too; the passwords go to the secret store only.
  void securityPageWritesDisabledValuesAndKeepsPasswordsOutOfTheFile() {
    Fixture f;
    const IniFile before = f.file();
    SettingsSheet sheet(f.settings, f.store, f.dialogs);
    SecurityPage* page = sheet.securityPage();
    QVERIFY(showOn(sheet, page));
    QCOMPARE(page->userPassword()->text(), QString("open sesame"));
    // Encryption goes on so the controls can be edited, then off again before OK; the values set
    // in between are still saved.
    page->encrypt()->setChecked(true);
    page->ownerPassword()->setText("owner secret");
    page->rc4Bits128()->setChecked(true);
    page->noCopy()->setChecked(true);
    page->encrypt()->setChecked(false);
    QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
    const IniFile after = f.file();
    QCOMPARE(after.getInt("Set", "encrypt", -1), 0);
    QCOMPARE(after.getInt("Set", "level", -1), 1);
    QCOMPARE(after.getInt("Set", "nocopy", -1), 1);
    // noprint=1 comes from the profile and is written back unchanged.
    QCOMPARE(after.getInt("Set", "noprint", -1), 1);
    QCOMPARE(f.secrets.get("opass").value, std::string("owner secret"));
    QCOMPARE(f.secrets.get("upass").value, std::string("open sesame"));
    QVERIFY(f.bytes().find("secret") == std::string::npos);
    QVERIFY(f.bytes().find("sesame") == std::string::npos);
    // Apart from level and nocopy, only upassset and opassset may differ; every other key keeps
    // its profile value.
    for (const std::string& key : changedKeys(before, after)) {
      QVERIFY2(key == "level" || key == "nocopy" || key == "upassset" || key == "opassset",
               key.c_str());
    }
  }

  void passwordsAreMaskedUntilShown() {
    Fixture f;
    // Built on its own without a sheet, so the place text is the literal given here.
    SecurityPage page(f.settings.pdf, "in the desktop keyring");
    QCOMPARE(page.userPassword()->echoMode(), QLineEdit::Password);
    QCOMPARE(page.ownerPassword()->echoMode(), QLineEdit::Password);
    page.encrypt()->setChecked(true);
    page.showPasswords()->setChecked(true);
    QCOMPARE(page.userPassword()->echoMode(), QLineEdit::Normal);
    QCOMPARE(page.ownerPassword()->echoMode(), QLineEdit::Normal);
    page.showPasswords()->setChecked(false);
    QCOMPARE(page.userPassword()->echoMode(), QLineEdit::Password);
  }

  // A saved password that cannot be read back shows as unknown, not as empty, and stays
  // as it was saved unless a new one is typed; the page says where passwords are kept.
  void unreadablePasswordsShowAsUnknownAndAreKept() {
    Fixture f;
    // opass is stored before reads fail, so a saved value exists that the page cannot read.
    f.secrets.set("opass", "owner secret");
    f.secrets.failReads("the desktop keyring did not answer in time (it may be locked)");
    Settings settings;
    f.store.loadSettings(settings);
    // loadSettings reports the failed read in userPasswordError rather than returning a plain
    // empty password.
    QVERIFY(!settings.pdf.userPasswordError.empty());
    SettingsSheet sheet(settings, f.store, f.dialogs);
    SecurityPage* page = sheet.securityPage();
    QVERIFY(showOn(sheet, page));
    // The text comes from the store's passwordPlace, which the sheet passes in.
    QCOMPARE(page->passwordPlace()->text(), QString("Passwords are kept for this session only."));
    for (QLineEdit* edit : {page->userPassword(), page->ownerPassword()}) {
      QCOMPARE(edit->text(), QString());
      QVERIFY(edit->placeholderText().contains("unknown"));
    }
    page->encrypt()->setChecked(true);
    // keyClicks types like a user and fires textEdited, which clears the user password's read
    // error. The owner edit gets no typing, so its error stays and the saved owner password is
    // kept.
    QTest::keyClicks(page->userPassword(), "new user");
    QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    f.secrets.failReads("");
    QCOMPARE(f.secrets.get("upass").value, std::string("new user"));
    QCOMPARE(f.secrets.get("opass").value, std::string("owner secret"));  // untouched: kept
  }

  // With "Encrypt PDF" on, OK refuses a password the encryption cannot hold, names the rule
  // and writes nothing; off, the passwords are not used and the page saves.
  void passwordsTheEncryptionCannotHoldAreRefused() {
    const struct {
      const char* typed;
      const char* fault;
    } cases[] = {
        {"\xE6\x97\xA5\xE6\x9C\xAC", "holds a character that PDF passwords cannot hold"},
        {nullptr, "is longer than 127 bytes"},
    };
    for (const auto& c : cases) {
      Fixture f;
      const std::string before = f.bytes();
      SettingsSheet sheet(f.settings, f.store, f.dialogs);
      SecurityPage* page = sheet.securityPage();
      QVERIFY(showOn(sheet, page));
      page->encrypt()->setChecked(true);
      // The loaded passwords keep the rule, so turning encryption on shows no message.
      QVERIFY(!page->ruleMessage()->isVisible());
      const QString typed =
          c.typed ? QString::fromUtf8(c.typed) : QString(64, QChar(0xE9));  // 128 bytes
      page->ownerPassword()->setText(typed);
      QVERIFY(page->ruleMessage()->isVisible());
      QVERIFY(page->ruleMessage()->text().startsWith("The owner password " +
                                                     QString::fromUtf8(c.fault)));
      QVERIFY(page->ruleMessage()->text().contains("at most 127 bytes"));
      // Moving to Base first shows that a refusal brings the refusing page back on top.
      sheet.tabs()->setCurrentIndex(0);
      QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
      QVERIFY(sheet.isVisible());
      QCOMPARE(sheet.tabs()->currentWidget(), static_cast<QWidget*>(page));
      // Unchanged bytes and secrets show that nothing was saved.
      QCOMPARE(f.bytes(), before);
      QCOMPARE(f.secrets.get("opass").value, std::string());

      // With encryption off, refusal() is empty, so the label hides and OK closes the sheet.
      page->encrypt()->setChecked(false);
      QVERIFY(!page->ruleMessage()->isVisible());
      QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
      QCOMPARE(sheet.result(), int(QDialog::Accepted));
    }
  }

  void infoPageWritesEachFieldUnderItsOwnKey() {
    Fixture f;
    SettingsSheet sheet(f.settings, f.store, f.dialogs);
    InfoPage* page = sheet.infoPage();
    QVERIFY(showOn(sheet, page));
    QCOMPARE(page->edit(InfoPage::kSubject)->text(), QString("S"));
    // Cleared first because keyClicks types at the cursor, after any existing text.
    page->edit(InfoPage::kSubject)->clear();
    QTest::keyClicks(page->edit(InfoPage::kSubject), "my subject");
    page->edit(InfoPage::kAuthor)->setText("my author");
    page->edit(InfoPage::kProducer)->setText(QString(300, 'p'));  // cut at 255
    QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
    const IniFile after = f.file();
    QCOMPARE(after.getString("Set", "subject", ""), std::string("my subject"));
    QCOMPARE(after.getString("Set", "author", ""), std::string("my author"));
    // Untouched fields keep their profile values.
    QCOMPARE(after.getString("Set", "title", ""), std::string("T"));
    QCOMPARE(after.getString("Set", "producer", ""), std::string(255, 'p'));
  }

  void pageAndWatermarkPagesWriteAsTyped() {
    Fixture f;
    // Answers for the two colour dialogs in order: the first picks blue, the second is cancelled.
    f.dialogs.colors = {QColor(0, 0, 255), std::nullopt};
    SettingsSheet sheet(f.settings, f.store, f.dialogs);
    WatermarkPage* mark = sheet.watermarkPage();
    sheet.show();
    // The Page tab is made current before the watermark tab, so both pages count as shown and both
    // save.
    sheet.tabs()->setCurrentWidget(sheet.pageSetupPage());
    sheet.pageSetupPage()->orientation()->setCurrentIndex(2);
    sheet.tabs()->setCurrentWidget(mark);
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));

    // Off: the swatch is blank and the colour cannot be changed.
    QVERIFY(!mark->use()->isChecked());
    QVERIFY(!mark->colorButton()->isEnabled());
    QVERIFY(!mark->swatch()->isEnabled());
    QCOMPARE(mark->swatch()->color(), QColor(0, 255, 0));  // fcolor=65280
    mark->use()->setChecked(true);
    QVERIFY(mark->swatch()->isEnabled());
    const QImage swatch = mark->swatch()->grab().toImage();
    QCOMPARE(QColor(swatch.pixel(swatch.rect().center())), QColor(0, 255, 0));

    QTest::mouseClick(mark->colorButton(), Qt::LeftButton);  // picks blue
    // Blue (0,0,255) is stored with red in the low byte: 255 << 16 = 0xFF0000.
    QCOMPARE(mark->colorRef(), 0xFF0000);
    QTest::mouseClick(mark->colorButton(), Qt::LeftButton);  // cancelled: stays blue
    QCOMPARE(mark->colorRef(), 0xFF0000);

    mark->fontSize()->setText("36");
    mark->rotate()->setText("-30");
    mark->position()->setCurrentIndex(4);
    QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
    const IniFile after = f.file();
    QCOMPARE(after.getString("Set", "fsize", ""), std::string("36"));
    QCOMPARE(after.getString("Set", "frotate", ""), std::string("-30"));
    QCOMPARE(after.getInt("Set", "fcolor", 0), 0xFF0000);
    QCOMPARE(after.getInt("Set", "fpos", 0), 4);
    QCOMPARE(after.getInt("Set", "tuse", 0), 1);
    QCOMPARE(after.getInt("Set", "bground", 0), 1);
    // Index 2 was set on the Page tab.
    QCOMPARE(after.getInt("Set", "rotate", 0), 2);
    // text and bground were never edited, so they keep their profile values.
    QCOMPARE(after.getString("Set", "text", ""), std::string("draft"));
  }

  // With "Text Watermark" on, OK refuses a size that is not a whole number from 1 up (it
  // would draw a stamp nobody sees), names the field and writes nothing; off, the size is
  // not used and the page saves. Rotation and offsets stay as typed.
  void watermarkSizeMustBeAWholeNumberFromOne() {
    const struct {
      const char* typed;
      bool refused;
    } cases[] = {{"abc", true},   {"0", true},   {"", true},     {"-5", true},
                 {"12abc", true}, {"1.5", true}, {"+3", true},   {"99999999999", true},
                 {"1", false},    {"72", false}, {"007", false}, {" 24 ", false}};
    for (const auto& c : cases) {
      Fixture f;
      const std::string before = f.bytes();
      SettingsSheet sheet(f.settings, f.store, f.dialogs);
      WatermarkPage* page = sheet.watermarkPage();
      QVERIFY(showOn(sheet, page));
      page->use()->setChecked(true);
      QVERIFY2(!page->sizeMessage()->isVisible(), c.typed);  // fsize=20
      page->fontSize()->setText(c.typed);
      QCOMPARE(page->sizeMessage()->isVisible(), c.refused);
      // Switching to Base first shows that a refusal brings the watermark page back.
      sheet.tabs()->setCurrentIndex(0);
      QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
      if (!c.refused) {
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        // Accepted text is stored so that trimming and toInt recover it: " 24 " reads 24 and "007"
        // reads 7.
        QCOMPARE(f.file().getInt("Set", "fsize", -1), QString(c.typed).trimmed().toInt());
        continue;
      }
      QVERIFY2(page->sizeMessage()->text().startsWith("Size must be a whole number from 1 up"),
               qPrintable(page->sizeMessage()->text()));
      QVERIFY(sheet.isVisible());
      QCOMPARE(sheet.tabs()->currentWidget(), static_cast<QWidget*>(page));
      QCOMPARE(f.bytes(), before);

      // With the watermark off the size is not checked, so OK saves with tuse=0.
      page->use()->setChecked(false);
      QVERIFY(!page->sizeMessage()->isVisible());
      QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
      QCOMPARE(sheet.result(), int(QDialog::Accepted));
      QCOMPARE(f.file().getInt("Set", "tuse", -1), 0);
    }
  }

  // A size below 1 read from a hand-edited file shows as it reads and is refused until it
  // is mended, once the watermark is on.
  void aStoredSizeBelowOneIsShownAndRefused() {
    Fixture f;
    std::string profile = kFullProfile;
    // 8 and 6 are the lengths of "fsize=20" and "tuse=0", so each whole entry is replaced.
    profile.replace(profile.find("fsize=20"), 8, "fsize=abc");
    profile.replace(profile.find("tuse=0"), 6, "tuse=1");
    f.dir.write("Profile.ini", profile);
    Settings settings;
    f.store.loadSettings(settings);
    // A size that cannot be read loads as 0.
    QCOMPARE(settings.watermark.fontSize, 0);
    SettingsSheet sheet(settings, f.store, f.dialogs);
    WatermarkPage* page = sheet.watermarkPage();
    QVERIFY(showOn(sheet, page));
    // The edit shows QString::number of the loaded 0, not the text from the file.
    QCOMPARE(page->fontSize()->text(), QString("0"));
    // tuse=1 turns the group on, so the 0 is refused at once.
    QVERIFY(page->sizeMessage()->isVisible());
    QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
    QVERIFY(sheet.isVisible());
    page->fontSize()->setText("18");
    QVERIFY(!page->sizeMessage()->isVisible());
    QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    QCOMPARE(f.file().getString("Set", "fsize", ""), std::string("18"));
  }

  // However small the sheet is made, no page cuts the text of a control.
  void everyPageFitsAtTheSmallestSize() {
    Fixture f;
    SettingsSheet sheet(f.settings, f.store, f.dialogs);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    for (int i = 0; i < sheet.tabs()->count(); ++i) {
      // Each tab is made current before the helper looks for controls whose text is cut.
      sheet.tabs()->setCurrentIndex(i);
      const QStringList cut = paxodor::gui::testing::controlsCutAtMinimumSize(&sheet);
      QVERIFY2(cut.isEmpty(), qPrintable(sheet.tabs()->tabText(i) + ": " + cut.join(", ")));
    }
  }
};

// Creates the application and runs each private slot as a case.
QTEST_MAIN(SettingsSheetTest)
#include "settings_sheet_test.moc"
