/*
 * Tests SettingsStore against a real settings file in a temporary folder and an in-memory secret
 * store. The fixture writes a file and loads it as start-up does, output settings first and then
 * the rest. It can also list the keys in file order. With these, the tests check defaults, range
 * rules, the key order of each save, round trips, and how passwords move between the file and the
 * secret store. The start-up test builds its own paths from a temporary home folder.
 */
#include "app/core/settings_store.h"

#include <gtest/gtest.h>

#include "app/platform/ini_file.h"
#include "testing/temp_dir.h"

namespace paxodor {
namespace {

class SettingsStoreTest : public ::testing::Test {
 protected:
  // The folder passed here is the one path0 and path1 fall back to in every case below.
  Settings load(const std::string& ini) {
    dir_.write("Profile.ini", ini);
    Settings s;
    store_.loadOutputSettings(s, "/home/u/My Doc/");
    store_.loadSettings(s);
    return s;
  }
  // The keys of section "Set" in file order.
  std::string keyOrder() {
    std::string order;
    // Only lines holding '=' count, so the "[Set]" header and blank lines are skipped; the key is
    // everything before the first '='.
    for (const std::string& line : lines()) {
      if (line.find('=') != std::string::npos) order += line.substr(0, line.find('=')) + " ";
    }
    return order;
  }
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    std::string text = testing::readFile(path_);
    // Splits on '\n' only, so a '\r' stays at the end of its line, which leaves the key part
    // untouched. For "a\nb" the last find gives npos, and substr takes "b" up to the end.
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      out.push_back(text.substr(at, end - at));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
  }

  testing::TempDir dir_;
  std::string path_ = dir_.file("Profile.ini");
  MemorySecretStore secrets_;
  // Declared after dir_, path_ and secrets_ because it is built from them, and members are
  // initialised in declaration order.
  SettingsStore store_{path_, secrets_};
};

// The expected value is itself a default Settings, so the comparison alone would not notice a
// changed default. The checks after it pin the defaults one by one.
TEST_F(SettingsStoreTest, MissingFileGivesEveryDefault) {
  const Settings s = load("");
  Settings expected;
  expected.mode = OutputMode::OutputToFolder;
  expected.outputFile = "/home/u/My Doc/PDF_Output.pdf";
  expected.outputFolder = "/home/u/My Doc/";
  EXPECT_EQ(s, expected);
  EXPECT_EQ(s.pdf.keyLevel, EncryptionLevel::Key128Bit);
  EXPECT_EQ(s.watermark.text, "watermark");
  EXPECT_EQ(s.watermark.fontSize, 16);
  EXPECT_EQ(s.watermark.color, 255);
  EXPECT_EQ(s.defaultOwnerPassword, "quarbin");
  // With no AddFile key, the fallback given comes back unchanged.
  EXPECT_EQ(store_.readAddFile("/home/u/"), "/home/u/");
}

// Only mode and exists fall back when out of range (mode to 1, exists to 0). rotate, fpos and
// level keep values no list holds. The integer reader takes a leading number ("12abc" gives 12),
// and an empty value gives the key's default.
TEST_F(SettingsStoreTest, RangeRulesApplyOnlyToModeAndExists) {
  const struct {
    const char* line;
    std::function<int(const Settings&)> field;
    int expected;
  } cases[] = {
      {"mode=7", [](const Settings& s) { return static_cast<int>(s.mode); }, 1},
      {"mode=-1", [](const Settings& s) { return static_cast<int>(s.mode); }, 1},
      {"mode=0", [](const Settings& s) { return static_cast<int>(s.mode); }, 0},
      {"mode=2", [](const Settings& s) { return static_cast<int>(s.mode); }, 2},
      {"exists=-1", [](const Settings& s) { return static_cast<int>(s.exists); }, 0},
      {"exists=3", [](const Settings& s) { return static_cast<int>(s.exists); }, 0},
      {"exists=2", [](const Settings& s) { return static_cast<int>(s.exists); }, 2},
      {"rotate=5", [](const Settings& s) { return static_cast<int>(s.pdf.pageRotation); }, 5},
      {"fpos=12", [](const Settings& s) { return static_cast<int>(s.watermark.position); }, 12},
      {"level=0", [](const Settings& s) { return static_cast<int>(s.pdf.keyLevel); }, 0},
      {"level=5", [](const Settings& s) { return static_cast<int>(s.pdf.keyLevel); }, 5},
      {"fcolor=65280", [](const Settings& s) { return s.watermark.color; }, 65280},
      {"pdfa=3", [](const Settings& s) { return s.pdfA; }, 3},
      {"fsize=12abc", [](const Settings& s) { return s.watermark.fontSize; }, 12},
      {"foffx=-20", [](const Settings& s) { return s.watermark.offsetX; }, -20},
      {"encrypt=", [](const Settings& s) { return s.pdf.encrypt; }, 0},
      {"tuse=1", [](const Settings& s) { return s.watermark.use; }, 1},
  };
  for (const auto& c : cases) {
    // Each case writes a one-key file with CRLF line ends, which the reader must accept.
    EXPECT_EQ(c.field(load(std::string("[Set]\r\n") + c.line + "\r\n")), c.expected) << c.line;
  }
}

// A relative path, a drive-letter path or an empty one gives the defaults. An absolute folder
// without a trailing '/' gets one.
TEST_F(SettingsStoreTest, OutputPathsMustBeAbsoluteAndFoldersEndWithASeparator) {
  const struct {
    const char* ini;
    const char* file;
    const char* folder;
  } cases[] = {
      {"[Set]\npath0=/x/all.pdf\npath1=/x/out/\n", "/x/all.pdf", "/x/out/"},
      {"[Set]\npath1=/x/out\n", "/home/u/My Doc/PDF_Output.pdf", "/x/out/"},
      {"[Set]\npath0=all.pdf\npath1=out/\n", "/home/u/My Doc/PDF_Output.pdf", "/home/u/My Doc/"},
      {"[Set]\npath0=C:\\a.pdf\npath1=C:\\out\\\n", "/home/u/My Doc/PDF_Output.pdf",
       "/home/u/My Doc/"},
      {"[Set]\npath0=\npath1=\n", "/home/u/My Doc/PDF_Output.pdf", "/home/u/My Doc/"},
  };
  for (const auto& c : cases) {
    const Settings s = load(c.ini);
    EXPECT_EQ(s.outputFile, c.file) << c.ini;
    EXPECT_EQ(s.outputFolder, c.folder) << c.ini;
  }
}

// The security page writes both markers after its six keys; with both passwords empty and
// readable, each marker is "0".
TEST_F(SettingsStoreTest, PagesWriteTheirKeysInOrder) {
  Settings s;
  s.pdf.encrypt = 1;
  s.pdf.title = "T";
  const struct {
    const char* name;
    std::function<std::string()> save;
    const char* order;
  } cases[] = {
      {"output", [&] { return store_.saveOutputSettings(s); }, "path0 path1 mode "},
      {"base", [&] { return store_.saveBasePage(ExistsPolicy::ExistsSkip, 1); }, "exists pdfa "},
      {"security", [&] { return store_.saveSecurityPage(s.pdf); },
       "encrypt level noprint nochange nocopy noadd upassset opassset "},
      {"info", [&] { return store_.saveInfoPage(s.pdf); },
       "title author subject keywords creator producer "},
      {"page", [&] { return store_.savePagePage(PageRotation::Rotate180); }, "rotate "},
      {"watermark", [&] { return store_.saveWatermarkPage({}); },
       "text fsize fcolor fpos frotate foffx foffy tuse bground "},
      {"add", [&] { return store_.saveAddFile("/in/a.xps"); }, "AddFile "},
  };
  for (const auto& c : cases) {
    // Removing the file first makes each save start from an empty file, so the keys appear exactly
    // in the order that save sets them.
    std::filesystem::remove(path_);
    EXPECT_EQ(c.save(), "") << c.name;
    EXPECT_EQ(keyOrder(), c.order) << c.name;
  }
}

// Text values come back unchanged: longer than any edit, padded with spaces, quoted or non-ASCII.
// Watermark numbers are saved as typed and read by the integer rule, so "24pt" gives 24, "abc"
// gives 0 and "+7" gives 7.
TEST_F(SettingsStoreTest, ValuesSurviveAWriteAndReadBackWhateverTheirLength) {
  PdfSettings pdf;
  pdf.title = std::string(255, 't');
  pdf.author = std::string(300, 'a');  // longer than any edit allows: never cut
  pdf.subject = " spaced ";
  pdf.keywords = "\"quoted\"";
  pdf.creator = "ü ✓";
  pdf.producer = "P";
  ASSERT_EQ(store_.saveInfoPage(pdf), "");
  SettingsStore::WatermarkPageValues w;
  w.text = "DRAFT";
  w.fontSize = "24pt";  // as typed; read back by the integer rule
  w.color = 65280;
  w.position = WatermarkPosition::Centre;
  w.rotate = "-45";
  w.offsetX = "abc";
  w.offsetY = "+7";
  w.use = 1;
  w.background = 1;
  ASSERT_EQ(store_.saveWatermarkPage(w), "");
  ASSERT_EQ(store_.saveBasePage(ExistsPolicy::ExistsCreateNew, 1), "");
  ASSERT_EQ(store_.savePagePage(PageRotation::Rotate270), "");

  Settings s;
  store_.loadSettings(s);
  EXPECT_EQ(s.pdf.title, pdf.title);
  EXPECT_EQ(s.pdf.author, pdf.author);
  EXPECT_EQ(s.pdf.subject, pdf.subject);
  EXPECT_EQ(s.pdf.keywords, pdf.keywords);
  EXPECT_EQ(s.pdf.creator, pdf.creator);
  EXPECT_EQ(s.pdf.pageRotation, PageRotation::Rotate270);
  EXPECT_EQ(s.exists, ExistsPolicy::ExistsCreateNew);
  EXPECT_EQ(s.pdfA, 1);
  // Field order: use, text, fontSize, color, position, rotate, offsetX, offsetY, background.
  const WatermarkSettings expected{1, "DRAFT", 24, 65280, WatermarkPosition::Centre, -45, 0, 7, 1};
  EXPECT_EQ(s.watermark, expected);
  // The file keeps the typed text, not the number read from it.
  EXPECT_EQ(IniFile::load(path_).find("Set", "fsize"), "24pt");
}

// Neither password reaches the file, however long, yet loadSettings gets both back through the
// secret store.
TEST_F(SettingsStoreTest, PasswordsLiveInTheSecretStoreOnly) {
  PdfSettings pdf;
  pdf.encrypt = 1;
  pdf.userPassword = "user secret";
  pdf.ownerPassword = std::string(400, 'o');
  ASSERT_EQ(store_.saveSecurityPage(pdf), "");
  const std::string file = testing::readFile(path_);
  EXPECT_EQ(file.find("user secret"), std::string::npos);
  // A 400-character owner password written to the file would put "ooo" in it.
  EXPECT_EQ(file.find("ooo"), std::string::npos);
  EXPECT_EQ(secrets_.get("upass").value, "user secret");

  Settings s;
  store_.loadSettings(s);
  EXPECT_EQ(s.pdf.userPassword, "user secret");
  EXPECT_EQ(s.pdf.ownerPassword, pdf.ownerPassword);
}

// Each password found in the file is copied into the store, its key is blanked in place, and its
// marker is appended after the existing keys. The quotes around the owner value do not end up in
// the stored password.
TEST_F(SettingsStoreTest, PasswordsFromAnOldFileMoveToTheStore) {
  dir_.write("Profile.ini",
             "[Set]\r\nencrypt=1\r\nupass=old user\r\nopass=\"old owner\"\r\ntitle=T\r\n");
  ASSERT_EQ(store_.moveSecretsOutOfFile(), "");
  EXPECT_EQ(secrets_.get("upass").value, "old user");
  EXPECT_EQ(secrets_.get("opass").value, "old owner");
  EXPECT_EQ(testing::readFile(path_),
            "[Set]\r\nencrypt=1\r\nupass=\r\nopass=\r\ntitle=T\r\nupassset=1\r\nopassset=1\r\n");
  Settings s;
  store_.loadSettings(s);
  EXPECT_EQ(s.pdf.userPassword, "old user");
  EXPECT_EQ(s.pdf.title, "T");

  // Nothing to move: the file is not rewritten.
  EXPECT_EQ(store_.moveSecretsOutOfFile(), "");
}

// The file says whether each password was saved; a saved one that cannot be read back is
// unknown (its error set), never empty.
TEST_F(SettingsStoreTest, ASavedPasswordThatCannotBeReadIsNeverTakenAsEmpty) {
  const struct {
    const char* name;
    const char* ini;
    const char* stored;     // the user password in the store
    const char* readError;  // the store's answer to every read, when it fails
    const char* password;   // what loadSettings gives
    const char* error;      // the part of the error it gives
  } cases[] = {
      {"saved and read", "[Set]\nupassset=1\n", "u1", "", "u1", ""},
      {"store fails", "[Set]\nupassset=1\n", "u1", "the keyring is locked", "",
       "the keyring is locked"},
      {"gone from the store", "[Set]\nupassset=1\n", "", "", "",
       "the user password is missing (passwords are kept for this session only)"},
      {"none saved: the store is not asked", "[Set]\nupassset=0\n", "", "locked", "", ""},
      {"file from before the marker", "[Set]\n", "u1", "", "u1", ""},
      {"file from before the marker, store fails", "[Set]\n", "u1", "locked", "", "locked"},
      {"old password not moved yet", "[Set]\nupass=u0\n", "", "locked", "u0", ""},
  };
  // Reads are allowed first so the user password can be stored. Then they fail with the case's
  // error; an empty error means reads succeed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    secrets_.failReads("");
    ASSERT_EQ(secrets_.set("upass", c.stored), "");
    secrets_.failReads(c.readError);
    // The cases run through their markers: "0" returns before the store is asked, "1" with an
    // empty stored value gives the missing-password error, and no marker with a non-empty upass in
    // the file uses that value even while the store fails.
    const Settings s = load(c.ini);
    EXPECT_EQ(s.pdf.userPassword, c.password);
    // Only part of the error is compared, since the missing-password text also names where
    // passwords are kept.
    if (*c.error) {
      EXPECT_NE(s.pdf.userPasswordError.find(c.error), std::string::npos)
          << s.pdf.userPasswordError;
    } else {
      EXPECT_EQ(s.pdf.userPasswordError, "");
    }
  }
}

// A password with a read error is neither written to the store nor given a marker. The stored
// owner password and the file's missing opassset therefore stay as they were. Saving again with
// both passwords empty and no errors clears the store entry and writes "0" for each.
TEST_F(SettingsStoreTest, SavingKeepsAnUnknownPasswordAndMarksTheOthers) {
  ASSERT_EQ(secrets_.set("opass", "owner kept"), "");
  PdfSettings pdf;
  pdf.encrypt = 1;
  pdf.userPassword = "typed";
  pdf.ownerPasswordError = "the keyring is locked";  // shown as unknown, left alone
  ASSERT_EQ(store_.saveSecurityPage(pdf), "");
  EXPECT_EQ(secrets_.get("opass").value, "owner kept");
  const IniFile ini = IniFile::load(path_);
  EXPECT_EQ(ini.find("Set", "upassset"), "1");
  EXPECT_EQ(ini.find("Set", "opassset"), std::nullopt);

  pdf.userPassword.clear();
  pdf.ownerPasswordError.clear();
  ASSERT_EQ(store_.saveSecurityPage(pdf), "");
  EXPECT_EQ(secrets_.get("opass").value, "");
  EXPECT_EQ(IniFile::load(path_).find("Set", "upassset"), "0");
  EXPECT_EQ(IniFile::load(path_).find("Set", "opassset"), "0");
  // The in-memory store describes its place this way, and the missing-password message above
  // quotes the same text.
  EXPECT_EQ(store_.passwordPlace(), std::string("for this session only"));
}

// A store that refuses a password: the page is told, and the password is marked as set so
// that the next start misses it instead of encrypting without it.
TEST_F(SettingsStoreTest, APasswordTheStoreCannotKeepIsReportedAndMissedLater) {
  // Only set is refused. Reads go to the in-memory store, which holds nothing for upass, so the
  // load finds marker "1" and no value.
  class RefusingStore : public MemorySecretStore {
   public:
    std::string set(std::string_view, std::string_view) override { return "keyring locked"; }
  } refusing;
  SettingsStore store(path_, refusing);
  PdfSettings pdf;
  pdf.encrypt = 1;
  pdf.userPassword = "user secret";
  EXPECT_NE(store.saveSecurityPage(pdf).find("cannot keep the passwords: keyring locked"),
            std::string::npos);
  Settings s;
  store.loadSettings(s);
  // The marker was written as "1" despite the refusal, so the load reports an error instead of an
  // empty password while encryption stays on.
  EXPECT_EQ(s.pdf.encrypt, 1);
  EXPECT_NE(s.pdf.userPasswordError, "");
  EXPECT_EQ(testing::readFile(path_).find("user secret"), std::string::npos);
}

// With an empty XDG_CONFIG_HOME the path lies under HOME's .config folder. Preparing it creates
// the folders but not the file. Loading at start creates the default output folder, but writes no
// settings file while there is nothing to move.
TEST(SettingsStartupTest, FirstStartCreatesTheFoldersAndUsesTheDefaults) {
  testing::TempDir home;
  const std::string path = SettingsStore::prepareSettingsPath("", home.folder());
  EXPECT_EQ(path, home.file(".config/Vantrel/Paxodor/Profile.ini"));
  EXPECT_TRUE(std::filesystem::is_directory(home.file(".config/Vantrel/Paxodor")));
  EXPECT_FALSE(std::filesystem::exists(path));

  MemorySecretStore secrets;
  SettingsStore store(path, secrets);
  std::string problem = "unset";
  const Settings s = store.loadAtStartup(home / "My Doc/", &problem);
  EXPECT_EQ(problem, "");
  EXPECT_TRUE(std::filesystem::is_directory(home.file("My Doc")));
  EXPECT_EQ(s.outputFile, home.file("My Doc/PDF_Output.pdf"));
  EXPECT_EQ(s.outputFolder, home.file("My Doc/"));
  EXPECT_EQ(s.mode, OutputMode::OutputToFolder);
  EXPECT_FALSE(std::filesystem::exists(path));  // reading writes nothing

  // An old file's password is moved at start and used.
  home.write(".config/Vantrel/Paxodor/Profile.ini", "[Set]\nupass=u1\n");
  // This second start moves the file's password into the store and reads it back from there within
  // the same call.
  EXPECT_EQ(store.loadAtStartup(home.file("My Doc/"), &problem).pdf.userPassword, "u1");
  // upass stays in place with a blank value, and the marker is appended after it.
  EXPECT_EQ(testing::readFile(path), "[Set]\nupass=\nupassset=1\n");
}

// An empty defopass gives the built-in default, not an empty owner password.
TEST_F(SettingsStoreTest, BuiltInOwnerPasswordIsASetting) {
  EXPECT_EQ(load("[Set]\ndefopass=site default\n").defaultOwnerPassword, "site default");
  EXPECT_EQ(load("[Set]\ndefopass=\n").defaultOwnerPassword, "quarbin");
}

// Saving into a folder that does not exist returns a non-empty reason instead of creating the
// folder.
TEST_F(SettingsStoreTest, AFailedWriteIsReported) {
  MemorySecretStore secrets;
  SettingsStore store(dir_ / "no-such-folder/Profile.ini", secrets);
  EXPECT_NE(store.saveBasePage(ExistsPolicy::ExistsSkip, 0), "");
  EXPECT_NE(store.saveOutputSettings(Settings{}), "");
}

}  // namespace
}  // namespace paxodor
