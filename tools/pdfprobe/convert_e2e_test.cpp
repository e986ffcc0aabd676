// The program's conversion run end to end with the real engine module: pdfprobe convert
// over the engine's XPS fixtures, each output checked with qpdf (and the page order of a
// combined PDF with mutool's text extraction), then the post-processing of the outputs:
// document information and watermark, checked with qpdf and mutool.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/conversion_worker.h"
#include "app/core/stamper_post_processor.h"
#include "app/core/testing/post_process_test_support.h"
#include "app/platform/engine_library.h"
#include "app/platform/ini_file.h"
#include "engine/testing/module_runner.h"
#include "testing/temp_dir.h"

namespace paxodor::pdfprobe {
namespace {

namespace fs = std::filesystem;
using engine::testing::CommandResult;
using engine::testing::runCommand;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::readFile;
using testing::TempDir;

const fs::path kFixtures = fs::path(PAXODOR_SOURCE_DIR) / "engine" / "testdata";
const fs::path kLetter = kFixtures / "text_letter.xps";  // 2 Letter pages
const fs::path kA4 = kFixtures / "graphics_a4.xps";      // 2 A4 pages
const char kMark[] = "PAXMARK";

struct Row {
  std::string status, input, output, reason;
  bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << '{' << r.status << " | " << r.input << " | " << r.output << " | " << r.reason << '}';
}

struct ProbeRun {
  int status = -1;
  std::vector<Row> rows;
  std::string output;  // everything printed, for failure messages
};

// One good fixture and what it holds.
struct Fixture {
  fs::path path;
  int pages;
  std::string firstTitle;  // the text that opens its first page
};

class ConvertE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file list takes ".xps" names only; the OpenXPS package goes in under one.
    const fs::path openXps = dir_ / "openxps.xps";
    fs::copy_file(kFixtures / "openxps.oxps", openXps);
    good_ = {{kFixtures / "text_letter.xps", 2, "Letter page one"},
             {kFixtures / "graphics_a4.xps", 2, "Vector graphics on A4"},
             {kFixtures / "images_two_docs.xps", 3, "Images: PNG, JPEG, TIFF"},
             {openXps, 2, "OpenXPS document"}};
  }

  // Writes the settings file (the program's own format) and runs pdfprobe convert with it.
  ProbeRun convert(const std::string& settings, const std::vector<fs::path>& inputs) {
    settingsPath_ = dir_ / "Profile.ini";
    std::ofstream(settingsPath_, std::ios::binary) << "[Set]\r\n" << settings;
    return convertWith({}, {}, inputs);
  }

  // pdfprobe convert on the settings file as it stands, with `prefix` before it (a
  // command that sets its environment) and `options` after the usual ones.
  ProbeRun convertWith(std::vector<std::string> prefix, const std::vector<std::string>& options,
                       const std::vector<fs::path>& inputs) {
    std::vector<std::string> argv = std::move(prefix);
    argv.insert(argv.end(), {PAXODOR_PDFPROBE, "convert", "--settings", settingsPath_.string(),
                             "--engine", PAXODOR_ENGINE_DIR, "--no-delay"});
    argv.insert(argv.end(), options.begin(), options.end());
    for (const fs::path& in : inputs) argv.push_back(in.string());
    const CommandResult r = runCommand(argv);
    ProbeRun run{r.status, {}, r.output};
    // Rows are the tab-separated lines; the engine's one-line messages on standard error
    // come before them and have no tabs.
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> f;
      std::istringstream fields(line);
      for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
      // An empty reason leaves the fourth column empty.
      if (f.size() == 3 || f.size() == 4)
        run.rows.push_back({f[0], f[1], f[2], f.size() == 4 ? f[3] : ""});
    }
    return run;
  }

  static std::vector<fs::path> paths(const std::vector<Fixture>& fixtures) {
    std::vector<fs::path> out;
    for (const Fixture& f : fixtures) out.push_back(f.path);
    return out;
  }

  TempDir dir_;
  fs::path settingsPath_;
  std::vector<Fixture> good_;
};

std::vector<std::string> withPassword(std::vector<std::string> cmd, const fs::path& pdf,
                                      const std::string& password) {
  if (!password.empty()) cmd.push_back("--password=" + password);
  cmd.push_back(pdf.string());
  return cmd;
}

// qpdf's structural check: exit 0 and not a single warning.
void expectCleanCheck(const fs::path& pdf, const std::string& password = "") {
  const CommandResult r = runCommand(withPassword({"qpdf", "--check"}, pdf, password));
  EXPECT_EQ(r.status, 0) << pdf << "\n" << r.output;
  EXPECT_EQ(r.output.find("WARNING"), std::string::npos) << pdf << "\n" << r.output;
}

int pageCount(const fs::path& pdf, const std::string& password = "") {
  const CommandResult r = runCommand(withPassword({"qpdf", "--show-npages"}, pdf, password));
  EXPECT_EQ(r.status, 0) << pdf << "\n" << r.output;
  return r.status == 0 ? std::stoi(r.output) : -1;
}

std::set<std::string> filesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

TEST_F(ConvertE2eTest, PerFileModeWritesOneCheckedPdfPerFixture) {
  // An output folder without a trailing separator, created by the run.
  const fs::path out = dir_ / "out";
  const ProbeRun run = convert("mode=1\r\npath1=" + out.string() + "\r\n", paths(good_));
  ASSERT_EQ(run.status, 0) << run.output;
  std::vector<Row> expected;
  for (const Fixture& f : good_) {
    expected.push_back({"Succeed", f.path.string(), (out / f.path.stem()).string() + ".pdf", ""});
  }
  ASSERT_EQ(run.rows, expected) << run.output;
  for (size_t i = 0; i < good_.size(); ++i) {
    SCOPED_TRACE(expected[i].output);
    expectCleanCheck(expected[i].output);
    EXPECT_EQ(pageCount(expected[i].output), good_[i].pages);
  }
}

TEST_F(ConvertE2eTest, CombinedModeGivesEveryPageInListOrder) {
  const fs::path combined = dir_ / "all.pdf";
  const ProbeRun run = convert("mode=0\r\npath0=" + combined.string() + "\r\n", paths(good_));
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(run.rows.size(), good_.size()) << run.output;
  int pages = 0;
  for (size_t i = 0; i < good_.size(); ++i) {
    EXPECT_EQ(run.rows[i], (Row{"Succeed", good_[i].path.string(), combined.string(), ""}));
    pages += good_[i].pages;
  }
  expectCleanCheck(combined);
  EXPECT_EQ(pageCount(combined), pages);

  // Each fixture's first page title, in the order the files were listed.
  const CommandResult text =
      runCommand({"mutool", "draw", "-F", "txt", "-o", "-", combined.string()});
  size_t previous = 0;
  for (const Fixture& f : good_) {
    const size_t at = text.output.find(f.firstTitle);
    ASSERT_NE(at, std::string::npos) << f.firstTitle << "\n" << text.output;
    EXPECT_GE(at, previous) << f.firstTitle;
    previous = at;
  }
}

// The settings' encryption keys reach the engine: passwords from the file's password keys
// (pdfprobe puts them in its memory store), the key length from "level", the permission
// boxes as the P value.
struct EncryptionCase {
  const char* name;
  std::string settings;
  std::string userPassword, ownerPassword;
  int bits;
  int p;
};

void PrintTo(const EncryptionCase& c, std::ostream* os) { *os << c.name; }

class ConvertE2eEncryptionTest : public ConvertE2eTest,
                                 public ::testing::WithParamInterface<EncryptionCase> {};

TEST_P(ConvertE2eEncryptionTest, OutputsOpenWithBothPasswordsOnly) {
  const EncryptionCase& c = GetParam();
  const fs::path out = dir_ / "out";
  const std::vector<Fixture> files = {good_[0], good_[2]};
  const std::string settings = "mode=1\r\npath1=" + out.string() + "\r\nencrypt=1\r\n" + c.settings;
  const ProbeRun run = convert(settings, paths(files));
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(run.rows.size(), files.size()) << run.output;
  // The file is only read: its passwords stay where they were.
  EXPECT_EQ(readFile(settingsPath_), "[Set]\r\n" + settings);

  for (size_t i = 0; i < files.size(); ++i) {
    const fs::path pdf = run.rows[i].output;
    SCOPED_TRACE(pdf.string());
    EXPECT_EQ(run.rows[i].status, "Succeed");
    const CommandResult locked = runCommand({"qpdf", "--check", pdf.string()});
    EXPECT_NE(locked.status, 0) << locked.output;
    EXPECT_NE(locked.output.find("invalid password"), std::string::npos) << locked.output;
    expectCleanCheck(pdf, c.userPassword);
    EXPECT_EQ(pageCount(pdf, c.userPassword), files[i].pages);

    for (const auto& [password, which] :
         {std::pair{c.userPassword, "user"}, std::pair{c.ownerPassword, "owner"}}) {
      const CommandResult shown =
          runCommand(withPassword({"qpdf", "--show-encryption"}, pdf, password));
      EXPECT_EQ(shown.status, 0) << shown.output;
      EXPECT_NE(shown.output.find("R = 3\n"), std::string::npos) << shown.output;
      EXPECT_NE(shown.output.find("P = " + std::to_string(c.p) + "\n"), std::string::npos)
          << shown.output;
      EXPECT_NE(shown.output.find("Supplied password is " + std::string(which) + " password"),
                std::string::npos)
          << shown.output;
    }
    const CommandResult json =
        runCommand(withPassword({"qpdf", "--json", "--json-key=encrypt"}, pdf, c.userPassword));
    EXPECT_TRUE(
        std::regex_search(json.output, std::regex("\"bits\": " + std::to_string(c.bits) + ",")))
        << json.output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ConvertE2eEncryptionTest,
    ::testing::Values(
        // 128 bits, printing refused: 60 - 4 = 56 gives P = -2056 (no high-quality print).
        EncryptionCase{"Key128NoPrint", "level=1\r\nnoprint=1\r\nupass=u ser\r\nopass=own er\r\n",
                       "u ser", "own er", 128, -2056},
        // 40 bits, copying refused: 60 - 16 = 44 gives P = -20. No owner password in the
        // file: the default owner password setting is used.
        EncryptionCase{"Key40NoCopyDefaultOwner",
                       "level=0\r\nnocopy=1\r\nupass=reader\r\ndefopass=fallback owner\r\n",
                       "reader", "fallback owner", 40, -20},
        // Passwords typed with accented letters; all restrictions: 60 - 60 = 0 gives
        // P = -3392.
        EncryptionCase{"Key128AccentedPasswordsNothingAllowed",
                       "noprint=1\r\nnochange=1\r\nnocopy=1\r\nnoadd=1\r\n"
                       "upass=p\xC3\xA4ss\r\nopass=\xC3\xB6wn\xC3\xA9r\r\n",
                       "p\xC3\xA4ss", "\xC3\xB6wn\xC3\xA9r", 128, -3392}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConvertE2eTest, BrokenFixtureFailsItsRowOnlyAndLeavesNoFile) {
  const fs::path out = dir_ / "out";
  const std::vector<fs::path> inputs = {good_[0].path, kFixtures / "broken_truncated.xps",
                                        good_[1].path, kFixtures / "broken_bad_xml.xps"};
  const ProbeRun run = convert("mode=1\r\npath1=" + out.string() + "\r\n", inputs);
  EXPECT_EQ(run.status, 1) << run.output;
  ASSERT_EQ(run.rows.size(), inputs.size()) << run.output;
  const std::vector<std::string> expected = {"Succeed", "Failed", "Succeed", "Failed"};
  // Each failed row says what is wrong with its file, in the engine's words.
  const std::vector<std::string> reasons = {"", "cannot find end of central directory", "",
                                            "page 1: syntax error in attributes"};
  for (size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(run.rows[i].status, expected[i]) << run.rows[i];
    EXPECT_EQ(run.rows[i].input, inputs[i].string());
    EXPECT_EQ(run.rows[i].reason, reasons[i]) << run.rows[i];
  }
  // Only the good files' PDFs, no partial or temporary file of the failed ones.
  EXPECT_EQ(filesIn(out), (std::set<std::string>{"text_letter.pdf", "graphics_a4.pdf"}));
  for (int i : {0, 2}) {
    expectCleanCheck(run.rows[i].output);
    EXPECT_EQ(pageCount(run.rows[i].output), good_[i == 0 ? 0 : 1].pages);
  }
}

// PDF/A asked together with encryption: the engine writes an encrypted PDF that is not
// PDF/A, and the row, still "Succeed", says so. Either one alone keeps an empty reason.
TEST_F(ConvertE2eTest, PdfAWithEncryptionSucceedsAndSaysPdfAWasNotApplied) {
  const struct {
    const char* name;
    const char* settings;
    const char* reason;
    bool encrypted;
    bool pdfA;
  } cases[] = {
      {"both", "pdfa=1\r\nencrypt=1\r\n",
       "PDF/A was not applied, as PDF/A does not allow encryption", true, false},
      {"PDF/A only", "pdfa=1\r\n", "", false, true},
      {"encryption only", "encrypt=1\r\n", "", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir_ / c.name;
    const ProbeRun run =
        convert("mode=1\r\npath1=" + out.string() + "\r\n" + c.settings, {kLetter});
    EXPECT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(run.rows.size(), 1u) << run.output;
    EXPECT_EQ(run.rows[0],
              (Row{"Succeed", kLetter.string(), (out / "text_letter.pdf").string(), c.reason}));
    const fs::path pdf = run.rows[0].output;
    expectCleanCheck(pdf);
    const CommandResult shown = runCommand({"qpdf", "--show-encryption", pdf.string()});
    EXPECT_EQ(shown.output.find("File is not encrypted") == std::string::npos, c.encrypted)
        << shown.output;
    const std::string xmp =
        runCommand({"mutool", "show", "-b", pdf.string(), "Root/Metadata"}).output;
    EXPECT_EQ(xmp.find("pdfaid:part") != std::string::npos, c.pdfA) << xmp;
  }
}

// The program's own way with passwords, without a keyring: the first run moves the
// settings file's passwords into the password file, the second (a new process) reads them
// from there, and its outputs open with the passwords only. A password file that cannot be
// read fails every row with the reason, and no output is written. No password shows in the
// settings file, in what the program prints or in the name of any file.
TEST_F(ConvertE2eTest, StoredPasswordsOutliveTheProcessAndNeverWeaken) {
  const std::string user = "Uq7-sealed", owner = "Ow9-sealed";
  const fs::path data = dir_ / "data";
  fs::create_directories(dir_ / "home");
  fs::create_directories(dir_ / "run");
  fs::permissions(dir_ / "run", fs::perms::owner_all);
  const std::vector<std::string> noKeyring = {"env",
                                              "-u",
                                              "DBUS_SESSION_BUS_ADDRESS",
                                              "HOME=" + (dir_ / "home").string(),
                                              "XDG_DATA_HOME=" + data.string(),
                                              "XDG_RUNTIME_DIR=" + (dir_ / "run").string()};
  const std::vector<fs::path> inputs = {good_[0].path, good_[1].path};
  std::string printed;
  const auto runTo = [&](const std::string& mode, const fs::path& out) {
    IniFile ini = IniFile::load(settingsPath_.string());
    ini.set("Set", "mode", mode);
    ini.set("Set", mode == "0" ? "path0" : "path1", out.string());
    EXPECT_EQ(ini.save(), "");
    const ProbeRun run = convertWith(noKeyring, {"--stored-passwords"}, inputs);
    printed += run.output;
    return run;
  };

  settingsPath_ = dir_ / "Profile.ini";
  std::ofstream(settingsPath_, std::ios::binary)
      << "[Set]\r\nencrypt=1\r\nupass=" << user << "\r\nopass=" << owner << "\r\n";
  const ProbeRun first = runTo("1", dir_ / "out1");
  EXPECT_EQ(first.status, 0) << first.output;
  const IniFile settings = IniFile::load(settingsPath_.string());
  EXPECT_EQ(settings.find("Set", "upassset"), "1");
  EXPECT_EQ(settings.find("Set", "opassset"), "1");
  const fs::path secrets = data / "Vantrel/Paxodor/secrets";
  EXPECT_EQ(fs::status(secrets).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(secrets.parent_path()).permissions(), fs::perms::owner_all);

  const ProbeRun second = runTo("1", dir_ / "out2");
  ASSERT_EQ(second.status, 0) << second.output;
  ASSERT_EQ(second.rows.size(), 2u) << second.output;
  for (const Row& row : second.rows) {
    SCOPED_TRACE(row.output);
    EXPECT_EQ(row.status, "Succeed");
    expectCleanCheck(row.output, user);
    EXPECT_THAT(runCommand(withPassword({"qpdf", "--show-encryption"}, row.output, owner)).output,
                HasSubstr("Supplied password is owner password"));
    for (const std::string& wrong : {std::string(), std::string("quarbin"), std::string("x")}) {
      EXPECT_THAT(runCommand(withPassword({"qpdf", "--check"}, row.output, wrong)).output,
                  HasSubstr("invalid password"))
          << wrong;
    }
  }

  std::ofstream(secrets, std::ios::binary) << "damaged";
  for (const std::string mode : {"1", "0"}) {
    SCOPED_TRACE(mode);
    const fs::path out = dir_ / ("out-unread" + mode);
    const ProbeRun run = runTo(mode, mode == "0" ? out / "all.pdf" : out);
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.rows.size(), 2u) << run.output;
    for (const Row& row : run.rows) EXPECT_EQ(row.status, "Failed");
    EXPECT_THAT(run.output, HasSubstr("the saved passwords could not be read: the password file " +
                                      secrets.string() + " is damaged"));
    EXPECT_FALSE(fs::exists(out));
  }

  for (const std::string& password : {user, owner}) {
    EXPECT_THAT(printed, Not(HasSubstr(password)));
    EXPECT_THAT(readFile(settingsPath_), Not(HasSubstr(password)));
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
      EXPECT_THAT(entry.path().string(), Not(HasSubstr(password)));
    }
  }
}

// In the combined mode one broken file keeps the PDF from being written: every row fails,
// and the others name the file to blame.
TEST_F(ConvertE2eTest, CombinedFailureNamesTheBrokenFile) {
  const fs::path combined = dir_ / "all.pdf";
  const fs::path broken = kFixtures / "broken_not_zip.xps";
  const ProbeRun run =
      convert("mode=0\r\npath0=" + combined.string() + "\r\n", {good_[0].path, broken});
  EXPECT_EQ(run.status, 1) << run.output;
  const std::string why = "cannot recognize zip archive";
  EXPECT_EQ(run.rows,
            (std::vector<Row>{{"Failed", good_[0].path.string(), combined.string(),
                               "the combined PDF was not written: " + broken.string() + ": " + why},
                              {"Failed", broken.string(), combined.string(), why}}))
      << run.output;
  EXPECT_FALSE(fs::exists(combined));
}

// One line of mutool's structured text: its box (y down from the top) and direction.
struct TextLine {
  double x0, y0, x1, y1, dx, dy;
  std::string text;
};

struct PageText {
  double width = 0, height = 0;
  std::vector<TextLine> lines;  // in painting order
};

PageText structuredText(const fs::path& pdf, int page, const std::string& password = "") {
  std::vector<std::string> argv = {"mutool", "draw", "-F", "stext", "-o", "-"};
  if (!password.empty()) argv.insert(argv.end(), {"-p", password});
  argv.insert(argv.end(), {pdf.string(), std::to_string(page)});
  const CommandResult r = runCommand(argv);
  PageText out;
  std::smatch m;
  if (std::regex_search(r.output, m,
                        std::regex(R"re(<page [^>]*width="([-0-9.]+)" height="([-0-9.]+)")re"))) {
    out.width = std::stod(m[1]);
    out.height = std::stod(m[2]);
  }
  const std::regex lineRe(
      R"re(<line bbox="([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+)"[^>]*dir="([-0-9.]+) ([-0-9.]+)")re");
  const std::regex charRe(R"re(<char [^>]*c="([^"]*)")re");
  for (size_t at = 0;;) {
    const size_t start = r.output.find("<line ", at);
    if (start == std::string::npos) break;
    const size_t end = r.output.find("</line>", start);
    const std::string block = r.output.substr(start, end - start);
    at = end == std::string::npos ? r.output.size() : end;
    if (!std::regex_search(block, m, lineRe)) continue;
    TextLine line{std::stod(m[1]),
                  std::stod(m[2]),
                  std::stod(m[3]),
                  std::stod(m[4]),
                  std::stod(m[5]),
                  std::stod(m[6]),
                  ""};
    for (auto it = std::sregex_iterator(block.begin(), block.end(), charRe);
         it != std::sregex_iterator(); ++it) {
      line.text += (*it)[1];
    }
    out.lines.push_back(line);
  }
  return out;
}

// The index of the watermark's line among the page's lines, -1 when it is missing.
int markLine(const PageText& page) {
  for (size_t i = 0; i < page.lines.size(); ++i) {
    if (page.lines[i].text == kMark) return static_cast<int>(i);
  }
  return -1;
}

// The post-processing of each output: the document information and the watermark of the
// settings file, appended by the stamper as an incremental update.
class PostProcessE2eTest : public ConvertE2eTest {
 protected:
  // One file converted in the folder mode with `settings` added; its output.
  fs::path convertOne(const fs::path& input, const std::string& settings) {
    const fs::path out = dir_ / ("out" + std::to_string(runs_++));
    const ProbeRun run = convert("mode=1\r\npath1=" + out.string() + "\r\n" + settings, {input});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.rows.size(), 1u) << run.output;
    if (run.rows.size() != 1) return {};
    EXPECT_EQ(run.rows[0].status, "Succeed");
    return run.rows[0].output;
  }

  int runs_ = 0;
};

TEST_F(PostProcessE2eTest, EveryOutputGetsTheInformationAsOneUpdate) {
  const struct {
    const char* name;
    std::string settings;
    std::map<std::string, std::string> info;
  } cases[] = {
      {"nothing set", "", testing::defaultInfoEntries()},
      {"producer and title set",
       "title=Quarterly (Q3)\r\nproducer=Acme Writer 2\r\n",
       {{"Title", "Quarterly (Q3)"}, {"Author", ""}, {"Producer", "Acme Writer 2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path pdf = convertOne(kLetter, c.settings);
    const std::string bytes = readFile(pdf);
    EXPECT_EQ(testing::countOf(bytes, "%%EOF"), 2u) << "the engine's end and the update's";
    EXPECT_TRUE(bytes.ends_with("%%EOF\r\n"));
    expectCleanCheck(pdf);
    EXPECT_EQ(pageCount(pdf), 2);
    const auto info = testing::infoEntries(pdf.string(), "");
    for (const auto& [key, value] : c.info) EXPECT_EQ(info.at(key), value) << key;
    // The watermark is off: its default text is nowhere.
    EXPECT_EQ(markLine(structuredText(pdf, 1)), -1);
    EXPECT_THAT(runCommand({"mutool", "draw", "-F", "txt", "-o", "-", pdf.string()}).output,
                Not(HasSubstr("watermark")));
  }
}

TEST_F(PostProcessE2eTest, EncryptedOutputGetsAnEncryptedUpdate) {
  const fs::path pdf =
      convertOne(kLetter,
                 "encrypt=1\r\nupass=read me\r\nopass=own er\r\ntitle=Sealed \xC3\xA9t\xC3\xA9\r\n"
                 "tuse=1\r\ntext=PAXMARK\r\nfpos=8\r\n");
  const std::string bytes = readFile(pdf);
  EXPECT_EQ(testing::countOf(bytes, "%%EOF"), 2u);
  // The new Info is encrypted too: its title is not in the file as plain text.
  EXPECT_EQ(bytes.find("Sealed"), std::string::npos);
  EXPECT_THAT(runCommand({"qpdf", "--check", pdf.string()}).output, HasSubstr("invalid password"));
  for (const std::string password : {"read me", "own er"}) {
    SCOPED_TRACE(password);
    expectCleanCheck(pdf, password);
    const auto info = testing::infoEntries(pdf.string(), password);
    EXPECT_EQ(info.at("Title"), "Sealed \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(info.at("Producer"), "Vantrel Paxodor");
    EXPECT_GE(markLine(structuredText(pdf, 2, password)), 0);
  }
}

// Where the watermark lands on a Letter page (612 x 792), as mutool reads it back.
TEST_F(PostProcessE2eTest, WatermarkPositionRotationAndLayer) {
  const std::string mark = "tuse=1\r\ntext=PAXMARK\r\nfsize=40\r\nfcolor=16711680\r\n";
  {
    SCOPED_TRACE("centre");
    const fs::path pdf = convertOne(kLetter, mark + "fpos=8\r\n");
    for (int page = 1; page <= 2; ++page) {
      const PageText text = structuredText(pdf, page);
      const int at = markLine(text);
      ASSERT_GE(at, 0) << page;
      const TextLine& l = text.lines[at];
      EXPECT_NEAR((l.x0 + l.x1) / 2, text.width / 2, 6);
      EXPECT_NEAR((l.y0 + l.y1) / 2, text.height / 2, 12);
      EXPECT_EQ(at, static_cast<int>(text.lines.size()) - 1) << "painted over the content";
    }
  }
  {
    SCOPED_TRACE("top-left");
    const fs::path pdf = convertOne(kLetter, mark + "fpos=0\r\n");
    const PageText text = structuredText(pdf, 1);
    const int at = markLine(text);
    ASSERT_GE(at, 0);
    EXPECT_NEAR(text.lines[at].x0, 1, 3);
    EXPECT_NEAR(text.lines[at].y0, 1, 12);
  }
  {
    SCOPED_TRACE("rotated 45 degrees, in the background");
    const fs::path pdf = convertOne(kLetter, mark + "fpos=8\r\nfrotate=45\r\nbground=1\r\n");
    const PageText text = structuredText(pdf, 1);
    const int at = markLine(text);
    ASSERT_GE(at, 0);
    // Counter-clockwise as the page is viewed: right and up (mutool's y runs down).
    EXPECT_NEAR(text.lines[at].dx, std::sqrt(0.5), 0.01);
    EXPECT_NEAR(text.lines[at].dy, -std::sqrt(0.5), 0.01);
    EXPECT_EQ(at, 0) << "painted before the page's own content";
    expectCleanCheck(pdf);
  }
}

// A watermark size that reads as 0 or less (a hand-edited settings file) would be a stamp
// nobody sees on a row that says "Succeed": the row fails, names the key, and no PDF is
// written. A size whose leading digits give a number is that size, and the mark shows.
TEST_F(PostProcessE2eTest, AWatermarkTooSmallToSeeFailsTheRowAndWritesNothing) {
  const std::string mark = "tuse=1\r\ntext=PAXMARK\r\nfpos=8\r\n";
  for (const std::string size : {"abc", "0", "-5"}) {
    SCOPED_TRACE("fsize=" + size);
    const fs::path out = dir_ / ("small" + size);
    const ProbeRun run = convert(
        "mode=1\r\npath1=" + out.string() + "\r\n" + mark + "fsize=" + size + "\r\n", {kLetter});
    EXPECT_EQ(run.status, 1) << run.output;
    ASSERT_EQ(run.rows.size(), 1u) << run.output;
    EXPECT_EQ(run.rows[0].status, "Failed");
    EXPECT_THAT(run.rows[0].reason, HasSubstr("the watermark size (fsize) must be a whole number"));
    EXPECT_FALSE(fs::exists(run.rows[0].output)) << run.rows[0];
  }
  // The mark's height for each size as the file states it.
  const auto markHeight = [&](const std::string& size) {
    const PageText text = structuredText(convertOne(kLetter, mark + "fsize=" + size + "\r\n"), 1);
    const int at = markLine(text);
    EXPECT_GE(at, 0) << size;
    return at < 0 ? 0.0 : text.lines[at].y1 - text.lines[at].y0;
  };
  const double twelve = markHeight("12");
  EXPECT_GT(twelve, 0);
  EXPECT_NEAR(markHeight("12abc"), twelve, 0.01);
  EXPECT_NEAR(markHeight("24"), 2 * twelve, 0.5);
}

// "DRAFT COPY" in Times-Roman on the Letter pages (612 points wide): a word wider than the
// page keeps only what fits, and the row, still "Succeed", says the watermark was cut.
// When not one letter fits the row fails, naming the size and the page, and the engine's
// PDF stays as it was written.
TEST_F(PostProcessE2eTest, AWatermarkWiderThanThePageIsCutOrFailsTheRow) {
  const std::string cut =
      "the watermark was cut to fit the page, as a word of it is wider than the page at ";
  const struct {
    const char* name;
    std::string settings;
    std::string status, reason;
    std::vector<std::string> lines;  // the watermark's lines on each page
  } cases[] = {
      {"48 points", "fsize=48\r\n", "Succeed", "", {"DRAFT COPY"}},
      {"200 points", "fsize=200\r\n", "Succeed", cut + "200 points", {"DRAF", "COPY"}},
      {"300 points", "fsize=300\r\n", "Succeed", cut + "300 points", {"DR", "COP"}},
      {"1000 points",
       "fsize=1000\r\n",
       "Failed",
       "post-processing: the watermark at 1000 points is too large for page 1 (612 x 792 "
       "points): nothing of it fits; the engine's PDF is kept as it was",
       {}},
      {"200 points with PDF/A and encryption",
       "fsize=200\r\npdfa=1\r\nencrypt=1\r\n",
       "Succeed",
       "PDF/A was not applied, as PDF/A does not allow encryption; " + cut + "200 points",
       {"DRAF", "COPY"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir_ / ("out" + std::to_string(runs_++));
    const ProbeRun run = convert("mode=1\r\npath1=" + out.string() +
                                     "\r\ntuse=1\r\ntext=DRAFT COPY\r\nfpos=8\r\n" + c.settings,
                                 {kLetter});
    const bool ok = c.status == "Succeed";
    EXPECT_EQ(run.status, ok ? 0 : 1) << run.output;
    ASSERT_EQ(run.rows.size(), 1u) << run.output;
    const fs::path pdf = out / "text_letter.pdf";
    EXPECT_EQ(run.rows[0], (Row{c.status, kLetter.string(), pdf.string(), c.reason}));
    expectCleanCheck(pdf);
    EXPECT_EQ(testing::countOf(readFile(pdf), "%%EOF"), ok ? 2u : 1u);
    for (int page = 1; page <= 2; ++page) {
      const PageText text = structuredText(pdf, page);
      std::vector<std::string> all;
      for (const TextLine& line : text.lines) all.push_back(line.text);
      // The watermark is painted last, over the page's own lines.
      const std::vector<std::string> last(
          all.end() - static_cast<std::ptrdiff_t>(std::min(all.size(), c.lines.size())), all.end());
      EXPECT_EQ(last, c.lines) << page;
      if (!ok) {
        EXPECT_THAT(all, Not(::testing::Contains(HasSubstr("DR")))) << page;
      }
    }
  }
}

TEST_F(PostProcessE2eTest, CombinedOutputIsPostProcessedOnce) {
  const fs::path combined = dir_ / "all.pdf";
  const ProbeRun run = convert("mode=0\r\npath0=" + combined.string() +
                                   "\r\ntuse=1\r\ntext=PAXMARK\r\nfpos=4\r\nauthor=Combiner\r\n",
                               {kLetter, kA4});
  ASSERT_EQ(run.rows.size(), 2u) << run.output;
  for (const Row& row : run.rows) EXPECT_EQ(row.status, "Succeed");
  EXPECT_EQ(testing::countOf(readFile(combined), "%%EOF"), 2u)
      << "one update for the combined file";
  expectCleanCheck(combined);
  EXPECT_EQ(testing::infoEntries(combined.string(), "").at("Author"), "Combiner");
  ASSERT_EQ(pageCount(combined), 4);
  for (int page = 1; page <= 4; ++page) {
    const PageText text = structuredText(combined, page);
    const int at = markLine(text);
    ASSERT_GE(at, 0) << page;
    // Bottom-right, on Letter and A4 pages alike.
    EXPECT_NEAR(text.lines[at].x1, text.width - 1, 3) << page;
    EXPECT_GT(text.lines[at].y1, text.height - 20) << page;
  }
}

// Hands the stamper passwords that do not open the engine's output, remembering the
// engine's bytes as they were before post-processing.
class WrongPasswordPostProcessor : public PostProcessor {
 public:
  PostProcessResult process(const std::string& path, const PdfSettings& pdf,
                            const WatermarkSettings& watermark) override {
    engineBytes[path] = readFile(path);
    PdfSettings wrong = pdf;
    wrong.userPassword = "not it";
    wrong.ownerPassword = "nor this";
    return inner.process(path, wrong, watermark);
  }
  StamperPostProcessor inner;
  std::map<std::string, std::string> engineBytes;
};

TEST_F(PostProcessE2eTest, OutputThatNoPasswordOpensFailsItsRowAndKeepsTheEngineBytes) {
  std::string why;
  const auto engine = EngineLibrary::load(PAXODOR_ENGINE_DIR, &why);
  ASSERT_TRUE(engine) << why;
  WrongPasswordPostProcessor post;
  WorkerServices services;
  services.engine = engine->api();
  services.postProcessor = &post;
  services.sleep = [](std::chrono::milliseconds) {};
  ConversionJob job;
  job.inputs = {kLetter.string()};
  job.mode = OutputMode::OutputToFolder;
  job.outputFolder = (dir_ / "locked").string() + "/";
  job.pdf.encrypt = 1;
  job.pdf.userPassword = "u";
  job.pdf.ownerPassword = "o";
  job.watermark.use = 1;
  testing::StatusRecorder rows;
  ConversionRunner runner(services);
  ASSERT_EQ(runner.start(job, rows), ConversionRunner::StartResult::kStarted);
  runner.finish();
  EXPECT_EQ(rows.statuses, (std::map<size_t, std::string>{{0, "Failed"}}));
  const std::string pdf = (dir_ / "locked" / "text_letter.pdf").string();
  ASSERT_EQ(post.engineBytes.count(pdf), 1u);
  EXPECT_EQ(readFile(pdf), post.engineBytes[pdf]);
  EXPECT_EQ(testing::countOf(readFile(pdf), "%%EOF"), 1u);
  expectCleanCheck(pdf, "u");
}

}  // namespace
}  // namespace paxodor::pdfprobe
