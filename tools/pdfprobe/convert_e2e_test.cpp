// The program's conversion run end to end with the real engine module: pdfprobe convert
// over the engine's XPS fixtures, each output checked with qpdf (and the page order of a
// combined PDF with mutool's text extraction).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/module_runner.h"

namespace paxodor::pdfprobe {
namespace {

namespace fs = std::filesystem;
using engine::testing::CommandResult;
using engine::testing::readFile;
using engine::testing::runCommand;
using engine::testing::ScratchDir;

const fs::path kFixtures = fs::path(PAXODOR_SOURCE_DIR) / "engine" / "testdata";

struct Row {
  std::string status, input, output;
  bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << '{' << r.status << " | " << r.input << " | " << r.output << '}';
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
    std::vector<std::string> argv = {
        PAXODOR_PDFPROBE, "convert",          "--settings", settingsPath_.string(),
        "--engine",       PAXODOR_ENGINE_DIR, "--no-delay"};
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
      if (f.size() == 3) run.rows.push_back({f[0], f[1], f[2]});
    }
    return run;
  }

  static std::vector<fs::path> paths(const std::vector<Fixture>& fixtures) {
    std::vector<fs::path> out;
    for (const Fixture& f : fixtures) out.push_back(f.path);
    return out;
  }

  ScratchDir dir_;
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
    expected.push_back({"Succeed", f.path.string(), (out / f.path.stem()).string() + ".pdf"});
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
    EXPECT_EQ(run.rows[i], (Row{"Succeed", good_[i].path.string(), combined.string()}));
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
                       "reader", "fallback owner", 40, -20}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConvertE2eTest, BrokenFixtureFailsItsRowOnlyAndLeavesNoFile) {
  const fs::path out = dir_ / "out";
  const std::vector<fs::path> inputs = {good_[0].path, kFixtures / "broken_truncated.xps",
                                        good_[1].path, kFixtures / "broken_bad_xml.xps"};
  const ProbeRun run = convert("mode=1\r\npath1=" + out.string() + "\r\n", inputs);
  EXPECT_EQ(run.status, 1) << run.output;
  ASSERT_EQ(run.rows.size(), inputs.size()) << run.output;
  const std::vector<std::string> expected = {"Succeed", "Failed", "Succeed", "Failed"};
  for (size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(run.rows[i].status, expected[i]) << run.rows[i];
    EXPECT_EQ(run.rows[i].input, inputs[i].string());
  }
  // Only the good files' PDFs, no partial or temporary file of the failed ones.
  EXPECT_EQ(filesIn(out), (std::set<std::string>{"text_letter.pdf", "graphics_a4.pdf"}));
  for (int i : {0, 2}) {
    expectCleanCheck(run.rows[i].output);
    EXPECT_EQ(pageCount(run.rows[i].output), good_[i == 0 ? 0 : 1].pages);
  }
}

}  // namespace
}  // namespace paxodor::pdfprobe
