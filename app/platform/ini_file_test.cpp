/*
 * Table-driven checks of IniFile: each case parses text, reads or sets one key, and compares the
 * value or the serialized text, so the read rules, the write rules and the round trip between them
 * are pinned down together. The last tests save into a temporary folder and check content, mode
 * and that nothing else is left there.
 */
#include "app/platform/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <optional>

#include "testing/temp_dir.h"

namespace paxodor {
namespace {

struct ReadCase {
  const char* name;
  const char* text;
  const char* section;
  const char* key;
  // std::nullopt means find() must report the key as absent, which is not the same as an empty
  // value present in the file.
  std::optional<std::string> expected;
};

TEST(IniFileTest, ReadsValuesByTheProfileRules) {
  const ReadCase cases[] = {
      {"plain", "[Set]\nmode=2\n", "Set", "mode", "2"},
      {"crlf", "[Set]\r\nmode=2\r\ntext=abc\r\n", "Set", "text", "abc"},
      {"bom", "\xEF\xBB\xBF[Set]\nmode=2\n", "Set", "mode", "2"},
      {"names ignore case", "[sET]\nMoDe=1\n", "Set", "MODE", "1"},
      {"blanks trimmed", "  [ Set ]  \n  title  =  a b  \n", "Set", "title", "a b"},
      {"double quotes", "[Set]\ntext=\" padded \"\n", "Set", "text", " padded "},
      {"single quotes", "[Set]\ntext='x'\n", "Set", "text", "x"},
      {"unmatched quote kept", "[Set]\ntext=\"x\n", "Set", "text", "\"x"},
      {"one pair only", "[Set]\ntext=\"\"x\"\"\n", "Set", "text", "\"x\""},
      {"empty value", "[Set]\ntext=\n", "Set", "text", ""},
      {"value with =", "[Set]\ntext=a=b\n", "Set", "text", "a=b"},
      {"first wins", "[Set]\nmode=0\nmode=2\n", "Set", "mode", "0"},
      {"split section", "[Set]\na=1\n[Other]\nb=2\n[Set]\nc=3\n", "Set", "c", "3"},
      {"other section", "[Other]\nmode=2\n", "Set", "mode", std::nullopt},
      {"before any section", "mode=2\n[Set]\n", "Set", "mode", std::nullopt},
      {"comment", "[Set]\n;mode=2\n", "Set", "mode", std::nullopt},
      {"no final newline", "[Set]\nmode=2", "Set", "mode", "2"},
      {"empty file", "", "Set", "mode", std::nullopt},
  };
  for (const ReadCase& c : cases) {
    // The case name goes into the failure message, since all rows share one assertion.
    EXPECT_EQ(IniFile::parse(c.text).find(c.section, c.key), c.expected) << c.name;
  }
}

TEST(IniFileTest, ReadsIntegersAsSignAndLeadingDigits) {
  struct Case {
    const char* value;  // null: key missing
    int expected;
  };
  // Out-of-range numbers stop at the int limits instead of wrapping; "0x10" reads as 0 because the
  // x ends the digits; quotes are stripped before digits are read, so "\"42\"" gives 42.
  const Case cases[] = {
      {"5", 5},
      {"+5", 5},
      {"-1", -1},
      {" 7 ", 7},
      {"12abc", 12},
      {"abc", 0},
      {"-", 0},
      {"\"42\"", 42},
      {"", 99},
      {nullptr, 99},
      {"99999999999", INT_MAX},
      {"-99999999999", INT_MIN},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"0x10", 0},
  };
  for (const Case& c : cases) {
    // A null value builds a section with no key line, so the missing-key fallback is tested apart
    // from the empty-value one.
    const std::string text = c.value ? std::string("[Set]\nk=") + c.value + "\n" : "[Set]\n";
    EXPECT_EQ(IniFile::parse(text).getInt("Set", "k", 99), c.expected)
        << (c.value ? c.value : "missing");
  }
}

TEST(IniFileTest, GetStringFallsBackForMissingAndEmptyValues) {
  const IniFile ini = IniFile::parse("[Set]\na=\nb=x\n");
  EXPECT_EQ(ini.getString("Set", "a", "def"), "def");
  EXPECT_EQ(ini.getString("Set", "missing", "def"), "def");
  EXPECT_EQ(ini.getString("Set", "b", "def"), "x");
}

TEST(IniFileTest, WritesKeysInPlaceAndKeepsEverythingElse) {
  struct Case {
    const char* name;
    const char* before;
    const char* key;
    const char* value;
    const char* after;
  };
  // An existing key keeps its own spelling (Mode), a new key goes after the section's last key and
  // before the blank line, and values the read rules would alter are quoted or have line breaks
  // turned into blanks.
  const Case cases[] = {
      {"replace keeps place and spelling", "; note\n[Set]\nMode=1\nx=2\n", "mode", "0",
       "; note\n[Set]\nMode=0\nx=2\n"},
      {"new key at end of its section", "[Set]\na=1\n\n[Other]\nb=2\n", "c", "3",
       "[Set]\na=1\nc=3\n\n[Other]\nb=2\n"},
      {"new section appended", "[Other]\nb=2\n", "c", "3", "[Other]\nb=2\n[Set]\nc=3\n"},
      {"empty file", "", "mode", "1", "[Set]\nmode=1\n"},
      {"crlf and bom kept", "\xEF\xBB\xBF[Set]\r\na=1\r\n", "b", "2",
       "\xEF\xBB\xBF[Set]\r\na=1\r\nb=2\r\n"},
      {"unknown lines kept", "[Set]\ngarbage line\na=1\n", "a", "5", "[Set]\ngarbage line\na=5\n"},
      {"blanks are quoted", "[Set]\n", "t", " x ", "[Set]\nt=\" x \"\n"},
      {"outer quotes are quoted", "[Set]\n", "t", "\"x\"", "[Set]\nt=\"\"x\"\"\n"},
      {"line breaks cannot forge keys", "[Set]\n", "t", "a\nmode=2", "[Set]\nt=a mode=2\n"},
  };
  for (const Case& c : cases) {
    IniFile ini = IniFile::parse(c.before);
    ini.set("Set", c.key, c.value);
    EXPECT_EQ(ini.serialize(), c.after) << c.name;
  }
}

TEST(IniFileTest, WrittenValuesReadBackUnchanged) {
  // Each value is one the read rules would change (blanks, quotes, '=' and ';') or that stresses
  // the writer (a long line, non-ASCII text).
  const std::string values[] = {
      "", "plain", " lead", "trail ", "\"q\"", "'q'", "a=b;c", std::string(4000, 'x'), "ü – ✓"};
  for (const std::string& v : values) {
    IniFile ini;
    ini.set("Set", "k", v);
    EXPECT_EQ(IniFile::parse(ini.serialize()).find("Set", "k"), v);
  }
}

TEST(IniFileTest, SavesAtomicallyWithPrivateMode) {
  testing::TempDir dir;
  const std::string path = dir.write("Profile.ini", "[Set]\nmode=1\n");
  IniFile ini = IniFile::load(path);
  ini.setInt("Set", "mode", -2);
  ASSERT_EQ(ini.save(), "");
  EXPECT_EQ(testing::readFile(path), "[Set]\nmode=-2\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(IniFile::load(path).getInt("Set", "mode", 0), -2);

  // Only the file itself is in the folder: no temporary file left behind.
  size_t entries = 0;
  // A temporary file left behind by the rename would make this count two.
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(IniFileTest, ReportsAFailedSave) {
  testing::TempDir dir;
  IniFile ini = IniFile::load(dir / "missing-folder/Profile.ini");
  ini.set("Set", "a", "1");
  // The folder does not exist, so the temporary file cannot be made; a default IniFile has no path
  // and must fail as well.
  EXPECT_NE(ini.save(), "");
  EXPECT_NE(IniFile().save(), "");
}

TEST(IniFileTest, MissingFileIsAnEmptyProfile) {
  testing::TempDir dir;
  const IniFile ini = IniFile::load(dir / "none.ini");
  EXPECT_EQ(ini.getInt("Set", "mode", 1), 1);
  // The profile stays bound to the path even though no file was there.
  EXPECT_EQ(ini.path(), dir.file("none.ini"));
}

}  // namespace
}  // namespace paxodor
