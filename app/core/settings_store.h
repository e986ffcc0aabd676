#pragma once

#include <string>
#include <string_view>

#include "app/core/settings.h"
#include "app/platform/secret_store.h"

namespace paxodor {

// Reads and writes the settings file ("Profile.ini", section "Set") with the defaults and
// range rules of each key, and keeps the two passwords in the SecretStore instead of the
// file. The file keeps only whether each password was set (upassset, opassset: "1" or
// "0"), so that a saved password that cannot be read back is reported, never taken as
// empty.
//
// GUI use:
//   start-up, after the engine loaded:   path = SettingsStore::prepareSettingsPath(
//                                            getenv XDG_CONFIG_HOME, file_util::baseFolder());
//                                        SettingsStore store(path, *secrets);
//                                        settings = store.loadAtStartup(
//                                            file_util::defaultOutputFolder(
//                                                file_util::baseFolder()), &problem);
//   Settings sheet OK: each displayed page calls its save...Page in page order, then the
//                      dialog calls loadSettings again (the file is the only way back).
//   Add dialog:        readAddFile() for its first folder, saveAddFile() after OK.
//   closing:           saveOutputSettings().
// Every save re-reads the file, sets its keys in the listed order, writes the file
// atomically and returns an empty string, or the reason it failed (the GUI tells the user).
class SettingsStore {
 public:
  SettingsStore(std::string iniPath, SecretStore& secrets);

  const std::string& path() const { return path_; }
  // Where the passwords are kept: "in the desktop keyring", "in a file only you can read".
  const char* passwordPlace() const { return describePlace(secrets_.place()); }

  // The settings file's path for these XDG_CONFIG_HOME and HOME values, with its folders
  // (".../Vantrel/Paxodor/") created.
  static std::string prepareSettingsPath(std::string_view xdgConfigHome, std::string_view home);

  // What the main dialog does at start: moves passwords left in the file into the secret
  // store, creates the default output folder (at every start, used or not), then loads the
  // output settings and every other key. A failure to move the passwords or to write the
  // file is put in `problem` (the settings still load).
  Settings loadAtStartup(const std::string& defaultOutputFolder, std::string* problem);

  // mode (outside 0..2: 1), path0 (default "<defaultOutputFolder>PDF_Output.pdf") and
  // path1 (default `defaultOutputFolder`). Paths that are not absolute give the defaults;
  // the folder gets a trailing '/'.
  void loadOutputSettings(Settings& settings, const std::string& defaultOutputFolder) const;
  // exists (outside 0..2: 0), pdfa, the watermark keys, the security, information and page
  // keys, the passwords (from the secret store; one that was saved but cannot be read
  // back gets its error field set instead) and defopass; everything else as read.
  void loadSettings(Settings& settings) const;

  // Moves non-empty upass and opass values found in the file (written by an older version)
  // into the secret store, blanks them in the file and marks them as set.
  std::string moveSecretsOutOfFile();

  // path0, path1, mode.
  std::string saveOutputSettings(const Settings& settings);
  // exists, pdfa.
  std::string saveBasePage(ExistsPolicy exists, int pdfA);
  // upass and opass into the secret store (each one whose error field is set is left as
  // it is), then encrypt, level, noprint, nochange, nocopy, noadd and the markers of the
  // passwords written, upassset and opassset, into the file.
  std::string saveSecurityPage(const PdfSettings& pdf);
  // title, author, subject, keywords, creator, producer.
  std::string saveInfoPage(const PdfSettings& pdf);
  // rotate.
  std::string savePagePage(PageRotation pageRotation);

  // The watermark page's values; size, rotation and offsets are written as typed.
  struct WatermarkPageValues {
    std::string text;
    std::string fontSize;
    int color = 255;
    WatermarkPosition position = WatermarkPosition::TopLeft;
    std::string rotate;
    std::string offsetX;
    std::string offsetY;
    int use = 0;
    int background = 0;
  };
  // text, fsize, fcolor, fpos, frotate, foffx, foffy, tuse, bground.
  std::string saveWatermarkPage(const WatermarkPageValues& values);

  // The Add dialog's starting point (key AddFile), `fallback` when unset.
  std::string readAddFile(const std::string& fallback) const;
  std::string saveAddFile(const std::string& path);

 private:
  std::string path_;
  SecretStore& secrets_;
};

}  // namespace paxodor
