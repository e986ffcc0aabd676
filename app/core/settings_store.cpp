#include "app/core/settings_store.h"

#include <utility>
#include <vector>

#include "app/platform/file_util.h"
#include "app/platform/ini_file.h"

namespace paxodor {

namespace {

constexpr const char* kSection = "Set";

using KeyValue = std::pair<const char*, std::string>;

// Sets the keys in the given order on the file as it is now and writes it back.
std::string writeKeys(const std::string& path, const std::vector<KeyValue>& keys) {
  IniFile ini = IniFile::load(path);
  for (const KeyValue& kv : keys) ini.set(kSection, kv.first, kv.second);
  return ini.save();
}

// An integer in decimal; an enum as its number, which is its list index.
template <typename T>
std::string num(T value) {
  return std::to_string(static_cast<int>(value));
}

int inRangeOr(int value, int low, int high, int fallback) {
  return value < low || value > high ? fallback : value;
}

// One password and the settings-file key that says whether one was saved ("1"), none
// ("0"), or nothing (a file from before the key: the store alone answers).
struct PasswordKey {
  const char* key;     // its name in the secret store (and, in old files, the settings file)
  const char* marker;  // its marker in the settings file
  const char* name;    // in messages
};
constexpr PasswordKey kUserPassword{"upass", "upassset", "the user password"};
constexpr PasswordKey kOwnerPassword{"opass", "opassset", "the owner password"};

// A saved password, or why it could not be read back (`value` then stays empty).
void readPassword(const IniFile& ini, SecretStore& secrets, const PasswordKey& key,
                  std::string& value, std::string& error) {
  value.clear();
  error.clear();
  const std::string marker = ini.getString(kSection, key.marker, "");
  if (marker == "0") return;
  // An older version's password that could not be moved to the store yet is still the one.
  if (std::string old = ini.getString(kSection, key.key, ""); marker.empty() && !old.empty()) {
    value = std::move(old);
    return;
  }
  SecretRead read = secrets.get(key.key);
  if (!read.error.empty()) {
    error = read.error;
  } else if (read.value.empty() && marker == "1") {
    error = std::string(key.name) + " is missing (passwords are kept " +
            describePlace(secrets.place()) + ")";
  } else {
    value = std::move(read.value);
  }
}

}  // namespace

SettingsStore::SettingsStore(std::string iniPath, SecretStore& secrets)
    : path_(std::move(iniPath)), secrets_(secrets) {}

std::string SettingsStore::prepareSettingsPath(std::string_view xdgConfigHome,
                                               std::string_view home) {
  std::string path = file_util::settingsFilePath(xdgConfigHome, home);
  file_util::createDirectories(path);
  return path;
}

Settings SettingsStore::loadAtStartup(const std::string& defaultOutputFolder,
                                      std::string* problem) {
  const std::string error = moveSecretsOutOfFile();
  if (problem) *problem = error;
  file_util::createDirectories(file_util::withTrailingSeparator(defaultOutputFolder));
  Settings settings;
  loadOutputSettings(settings, defaultOutputFolder);
  loadSettings(settings);
  return settings;
}

void SettingsStore::loadOutputSettings(Settings& s, const std::string& defaultOutputFolder) const {
  const IniFile ini = IniFile::load(path_);
  s.mode = static_cast<OutputMode>(inRangeOr(ini.getInt(kSection, "mode", 1), 0, 2, 1));
  const std::string folder = file_util::withTrailingSeparator(defaultOutputFolder);
  const std::string file = ini.getString(kSection, "path0", "");
  s.outputFile = file_util::isAbsolute(file) ? file : folder + "PDF_Output.pdf";
  const std::string out = ini.getString(kSection, "path1", "");
  s.outputFolder = file_util::isAbsolute(out) ? file_util::withTrailingSeparator(out) : folder;
}

void SettingsStore::loadSettings(Settings& s) const {
  const IniFile ini = IniFile::load(path_);
  const auto getInt = [&ini](const char* key, int fallback) {
    return ini.getInt(kSection, key, fallback);
  };
  const auto getText = [&ini](const char* key, const char* fallback) {
    return ini.getString(kSection, key, fallback);
  };
  s.exists = static_cast<ExistsPolicy>(inRangeOr(getInt("exists", 0), 0, 2, 0));
  s.pdfA = getInt("pdfa", 0);

  WatermarkSettings& w = s.watermark;
  w.text = getText("text", "watermark");
  w.fontSize = getInt("fsize", 16);
  w.rotate = getInt("frotate", 0);
  w.color = getInt("fcolor", 255);
  w.position = static_cast<WatermarkPosition>(getInt("fpos", 0));
  w.offsetX = getInt("foffx", 0);
  w.offsetY = getInt("foffy", 0);
  w.use = getInt("tuse", 0);
  w.background = getInt("bground", 0);

  PdfSettings& p = s.pdf;
  p.encrypt = getInt("encrypt", 0);
  p.noCopy = getInt("nocopy", 0);
  p.noPrint = getInt("noprint", 0);
  p.noChange = getInt("nochange", 0);
  p.noAdd = getInt("noadd", 0);
  p.keyLevel = static_cast<EncryptionLevel>(getInt("level", 1));
  readPassword(ini, secrets_, kUserPassword, p.userPassword, p.userPasswordError);
  readPassword(ini, secrets_, kOwnerPassword, p.ownerPassword, p.ownerPasswordError);
  p.title = getText("title", "");
  p.author = getText("author", "");
  p.subject = getText("subject", "");
  p.keywords = getText("keywords", "");
  p.creator = getText("creator", "");
  p.producer = getText("producer", "");
  p.pageRotation = static_cast<PageRotation>(getInt("rotate", 0));

  s.defaultOwnerPassword = getText("defopass", kDefaultOwnerPassword);
}

std::string SettingsStore::moveSecretsOutOfFile() {
  IniFile ini = IniFile::load(path_);
  bool changed = false;
  for (const PasswordKey& key : {kUserPassword, kOwnerPassword}) {
    const auto value = ini.find(kSection, key.key);
    if (!value || value->empty()) continue;
    // The file keeps the value until the store has it, so nothing is lost on failure.
    if (std::string error = secrets_.set(key.key, *value); !error.empty()) {
      return "cannot keep " + std::string(key.name) + ": " + error;
    }
    ini.set(kSection, key.key, "");
    ini.set(kSection, key.marker, "1");
    changed = true;
  }
  return changed ? ini.save() : std::string();
}

std::string SettingsStore::saveOutputSettings(const Settings& s) {
  return writeKeys(path_,
                   {{"path0", s.outputFile}, {"path1", s.outputFolder}, {"mode", num(s.mode)}});
}

std::string SettingsStore::saveBasePage(ExistsPolicy exists, int pdfA) {
  return writeKeys(path_, {{"exists", num(exists)}, {"pdfa", num(pdfA)}});
}

std::string SettingsStore::saveSecurityPage(const PdfSettings& p) {
  std::vector<KeyValue> keys = {{"encrypt", num(p.encrypt)}, {"level", num(p.keyLevel)},
                                {"noprint", num(p.noPrint)}, {"nochange", num(p.noChange)},
                                {"nocopy", num(p.noCopy)},   {"noadd", num(p.noAdd)}};
  const struct {
    const PasswordKey& key;
    const std::string& value;
    const std::string& readError;
  } passwords[] = {{kUserPassword, p.userPassword, p.userPasswordError},
                   {kOwnerPassword, p.ownerPassword, p.ownerPasswordError}};
  std::string problem;
  for (const auto& password : passwords) {
    // One that could not be read back and was not typed again stays as it is.
    if (!password.readError.empty()) continue;
    const std::string error = secrets_.set(password.key.key, password.value);
    if (!error.empty() && problem.empty()) problem = "cannot keep the passwords: " + error;
    // One that could not be kept is still marked as set: missed later, never taken as empty.
    keys.emplace_back(password.key.marker, password.value.empty() ? "0" : "1");
  }
  std::string error = writeKeys(path_, keys);
  if (!problem.empty()) error += (error.empty() ? "" : "; ") + problem;
  return error;
}

std::string SettingsStore::saveInfoPage(const PdfSettings& p) {
  return writeKeys(path_, {{"title", p.title},
                           {"author", p.author},
                           {"subject", p.subject},
                           {"keywords", p.keywords},
                           {"creator", p.creator},
                           {"producer", p.producer}});
}

std::string SettingsStore::savePagePage(PageRotation pageRotation) {
  return writeKeys(path_, {{"rotate", num(pageRotation)}});
}

std::string SettingsStore::saveWatermarkPage(const WatermarkPageValues& v) {
  return writeKeys(path_, {{"text", v.text},
                           {"fsize", v.fontSize},
                           {"fcolor", num(v.color)},
                           {"fpos", num(v.position)},
                           {"frotate", v.rotate},
                           {"foffx", v.offsetX},
                           {"foffy", v.offsetY},
                           {"tuse", num(v.use)},
                           {"bground", num(v.background)}});
}

std::string SettingsStore::readAddFile(const std::string& fallback) const {
  return IniFile::load(path_).getString(kSection, "AddFile", fallback);
}

std::string SettingsStore::saveAddFile(const std::string& path) {
  return writeKeys(path_, {{"AddFile", path}});
}

}  // namespace paxodor
