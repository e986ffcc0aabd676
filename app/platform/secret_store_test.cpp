#include "app/platform/secret_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "testing/temp_dir.h"

namespace paxodor {
namespace {

namespace fs = std::filesystem;

std::string quote(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Ran {
  int status = -1;
  std::string output;  // standard output and error together
};

Ran runShell(const std::string& command) {
  Ran ran;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return ran;
  char buffer[512];
  while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) ran.output.append(buffer, n);
  const int status = ::pclose(pipe);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

void writeAt(const std::string& path, std::string_view contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

int modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

TEST(SecretStoreTest, MemoryStoreKeepsAnyValueAndEmptyRemoves) {
  MemorySecretStore store;
  EXPECT_EQ(store.get("upass").value, "");
  const std::string longValue(1000, 'p');
  EXPECT_EQ(store.set("upass", longValue), "");
  EXPECT_EQ(store.set("opass", "o"), "");
  EXPECT_EQ(store.get("upass").value, longValue);
  EXPECT_EQ(store.set("upass", ""), "");
  EXPECT_EQ(store.get("upass").value, "");
  EXPECT_EQ(store.get("opass").value, "o");
  store.failReads("locked");
  EXPECT_EQ(store.get("opass").value, "");
  EXPECT_EQ(store.get("opass").error, "locked");
  EXPECT_EQ(store.place(), SecretPlace::kMemory);
}

TEST(SecretStoreTest, ThePasswordFileLiesUnderTheDataHome) {
  EXPECT_EQ(secretFilePath("/d", "/home/u"), "/d/Vantrel/Paxodor/secrets");
  EXPECT_EQ(secretFilePath("", "/home/u/"), "/home/u/.local/share/Vantrel/Paxodor/secrets");
  EXPECT_EQ(secretFilePath("rel", "/home/u"), "/home/u/.local/share/Vantrel/Paxodor/secrets");
}

// Only the user can read the file and its folder; any byte survives; a value is replaced
// and removed without touching the others.
TEST(SecretStoreTest, FileStoreKeepsValuesOnlyTheUserCanRead) {
  testing::TempDir dir;
  const std::string path = dir.file("data/Vantrel/Paxodor/secrets");
  FileSecretStore store(path);
  EXPECT_EQ(store.get("upass").value, "");
  EXPECT_EQ(store.get("upass").error, "");
  EXPECT_FALSE(fs::exists(path));  // reading makes nothing

  const std::string odd("a=b\n[Set]\0\xFF \"q\"", 16);
  ASSERT_EQ(store.set("upass", odd), "");
  ASSERT_EQ(store.set("opass", "owner secret"), "");
  EXPECT_EQ(modeOf(path), 0600);
  EXPECT_EQ(modeOf(dir.file("data/Vantrel/Paxodor")), 0700);
  EXPECT_EQ(FileSecretStore(path).get("upass").value, odd);
  EXPECT_EQ(testing::readFile(path).find("owner secret"), std::string::npos);

  ASSERT_EQ(store.set("opass", "changed"), "");
  ASSERT_EQ(store.set("upass", ""), "");
  EXPECT_EQ(store.get("upass").value, "");
  EXPECT_EQ(store.get("opass").value, "changed");
  EXPECT_EQ(fs::directory_iterator(dir.file("data/Vantrel/Paxodor"))->path().filename(), "secrets");

  // A folder that others could enter is closed again at the next write.
  fs::permissions(dir / "data/Vantrel/Paxodor", fs::perms::all);
  ASSERT_EQ(store.set("opass", "again"), "");
  EXPECT_EQ(modeOf(dir.file("data/Vantrel/Paxodor")), 0700);
}

// A file that cannot be read, or is not what the store writes, is reported: never taken
// as holding nothing. A new value then starts a new file.
TEST(SecretStoreTest, UnreadableOrDamagedFilesAreReported) {
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* error;
  } cases[] = {
      {"garbage", [](const std::string& p) { writeAt(p, "\x01\x02 junk"); }, "is damaged"},
      {"empty", [](const std::string& p) { writeAt(p, ""); }, "is damaged"},
      {"no format line", [](const std::string& p) { writeAt(p, "[Passwords]\nupass=6f\n"); },
       "is damaged"},
      {"bad value", [](const std::string& p) { writeAt(p, "[Passwords]\nformat=1\nupass=6fz\n"); },
       "is damaged"},
      {"a folder", [](const std::string& p) { fs::create_directories(p); }, "cannot read"},
      {"a link",
       [](const std::string& p) {
         writeAt(p + ".real", "[Passwords]\nformat=1\nupass=6f\n");
         fs::create_symlink(p + ".real", p);
       },
       "cannot read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const std::string path = dir.file("secrets");
    c.make(path);
    FileSecretStore store(path);
    const SecretRead read = store.get("upass");
    EXPECT_EQ(read.value, "");
    EXPECT_NE(read.error.find(c.error), std::string::npos) << read.error;
    EXPECT_NE(read.error.find(path), std::string::npos) << read.error;
    if (fs::is_directory(path)) continue;
    EXPECT_EQ(store.set("opass", "new"), "");
    EXPECT_EQ(store.get("opass").value, "new");
    EXPECT_EQ(store.get("upass").value, "");
  }
}

// The program's store in two processes: what the first keeps, the second reads.
class SecretStoreProcessTest : public ::testing::Test {
 protected:
  // The probe with its own home, data and runtime folders and, unless it runs inside a
  // private session, no session bus.
  std::string probe(const std::string& arguments, bool sessionBus = false) const {
    return std::string("env ") + (sessionBus ? "" : "-u DBUS_SESSION_BUS_ADDRESS ") +
           "HOME=" + quote(dir_.file("home")) + " XDG_DATA_HOME=" + quote(dir_.file("data")) +
           " XDG_RUNTIME_DIR=" + quote(dir_.file("run")) + " " + quote(PAXODOR_SECRET_STORE_PROBE) +
           " " + arguments;
  }
  void SetUp() override {
    for (const char* folder : {"home", "data", "run"}) fs::create_directories(dir_ / folder);
    fs::permissions(dir_ / "run", fs::perms::owner_all);
  }
  testing::TempDir dir_;
};

TEST_F(SecretStoreProcessTest, WithoutAKeyringAValueOutlivesItsProcess) {
  EXPECT_EQ(runShell(probe("place")).output, "file\n");
  const Ran set = runShell("printf 'user secret\\n' | " + probe("set upass"));
  ASSERT_EQ(set.status, 0) << set.output;
  const Ran get = runShell(probe("get upass"));
  EXPECT_EQ(get.status, 0);
  EXPECT_EQ(get.output, "user secret\n");
  EXPECT_EQ(modeOf(dir_.file("data/Vantrel/Paxodor/secrets")), 0600);
  EXPECT_FALSE(fs::exists(dir_.file("home/.local")));

  writeAt(dir_ / "data/Vantrel/Paxodor/secrets", "damaged");
  const Ran damaged = runShell(probe("get upass"));
  EXPECT_EQ(damaged.status, 3);
  EXPECT_NE(damaged.output.find("is damaged"), std::string::npos) << damaged.output;
}

// A private session bus with its own keyring daemon, unlocked with a password of its own;
// its keyrings live in the test's data folder.
TEST_F(SecretStoreProcessTest, AKeyringThatAnswersKeepsTheValues) {
  if (runShell("command -v dbus-run-session && command -v gnome-keyring-daemon").status != 0) {
    GTEST_SKIP() << "dbus-run-session and gnome-keyring-daemon are needed";
  }
  // An older session kept the owner password in the file; the keyring holds none yet.
  {
    FileSecretStore older(dir_ / "data/Vantrel/Paxodor/secrets");
    ASSERT_EQ(older.set("opass", "from the file"), "");
  }
  const auto inSession = [this](const std::string& arguments) { return probe(arguments, true); };
  const std::string session =
      "printf test | gnome-keyring-daemon --unlock --components=secrets >/dev/null; " +
      inSession("place") + "; printf 'user secret\\n' | " + inSession("set upass") + "; " +
      inSession("get upass") + "; " + inSession("get opass") + "; printf 'new owner\\n' | " +
      inSession("set opass") + "; " + inSession("get opass");
  const Ran ran = runShell(
      "env HOME=" + quote(dir_.file("home")) + " XDG_DATA_HOME=" + quote(dir_.file("data")) +
      " XDG_RUNTIME_DIR=" + quote(dir_.file("run")) + " timeout 60 dbus-run-session -- sh -c " +
      quote(session) + " | grep -v '^dbus-daemon'");
  if (ran.output.rfind("keyring\n", 0) != 0) {
    GTEST_SKIP() << "no keyring answered on a private session bus: " << ran.output;
  }
  EXPECT_EQ(ran.output, "keyring\nuser secret\nfrom the file\nnew owner\n");
  // The values went to the keyring; the one kept in the file moved out of it.
  FileSecretStore file(dir_ / "data/Vantrel/Paxodor/secrets");
  EXPECT_EQ(file.get("upass").value, "");
  EXPECT_EQ(file.get("opass").value, "");
  EXPECT_EQ(file.get("opass").error, "");
  EXPECT_TRUE(fs::exists(dir_.file("data/keyrings")));
}

}  // namespace
}  // namespace paxodor
