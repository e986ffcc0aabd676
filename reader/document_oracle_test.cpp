// What the reader makes of real files against what qpdf reports of them: page count,
// boxes and rotation (through testdata/document/qpdf_pages.py), and the file key.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "reader/crypto/testing/test_command.h"
#include "reader/testing/document_test_support.h"

namespace paxodor {
namespace {

std::string run(const std::string& command) { return testing::runCommand(command).output; }

std::string quote(const std::string& s) { return "'" + s + "'"; }

std::string number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", v);
  std::string s = text;
  s.erase(s.find_last_not_of('0') + 1);
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

std::string box(const PdfRect& r) {
  return number(r.x1) + " " + number(r.y1) + " " + number(r.x2) + " " + number(r.y2);
}

std::string ourPages(PdfDocument* doc) {
  DocCatalog* catalog = doc->catalog();
  std::string out = "pages: " + std::to_string(catalog->pageCount()) + "\n";
  for (int i = 1; i <= catalog->pageCount(); ++i) {
    const PageAttrs* a = catalog->page(i)->attributes();
    out += "page " + std::to_string(i) + ": media " + box(a->mediaBox) + " crop " +
           box(a->cropBox) + " rotate " + std::to_string(a->rotate) + "\n";
  }
  return out;
}

std::string qpdfPages(const std::string& path, const char* password) {
  return run("/usr/bin/python3 " + quote(testing::fixturePath("qpdf_pages.py")) + " " +
             quote(path) + (password ? " " + quote(password) : "") + " 2>/dev/null");
}

std::string hex(const uint8_t* bytes, int n) {
  std::string out;
  char digits[3];
  for (int i = 0; i < n; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
    out += digits;
  }
  return out;
}

struct Case {
  const char* file;
  const char* password;
};

TEST(DocumentOracleTest, FixturesMatchQpdf) {
  const Case cases[] = {{"classic.pdf", nullptr},
                        {"objstm.pdf", nullptr},
                        {"hybrid.pdf", nullptr},
                        {"missing-endstream.pdf", nullptr},
                        {"r2.pdf", "userpw"},
                        {"r2.pdf", "ownerpw"},
                        {"r3.pdf", "userpw"},
                        {"r3.pdf", "ownerpw"},
                        {"r3-empty-user.pdf", ""},
                        {"v4rc4.pdf", "userpw"},
                        {"aes128.pdf", "userpw"},
                        {"aes128-clear-metadata.pdf", "ownerpw"},
                        {"aes128-objstm.pdf", "userpw"},
                        {"aes256-r5.pdf", "userpw"},
                        {"aes256-r5.pdf", "ownerpw"}};
  for (const Case& c : cases) {
    const std::string path = testing::fixturePath(c.file);
    auto opened = testing::openBytes(testing::readFile(path), c.password, c.password);
    ASSERT_TRUE(opened->doc->ok()) << c.file;
    EXPECT_EQ(ourPages(opened->doc.get()), qpdfPages(path, c.password)) << c.file;
    CrossRefTable* table = opened->doc->table();
    if (!table->encrypted()) continue;
    const std::string shown =
        run("qpdf --show-encryption-key --show-encryption --password=" + quote(c.password) + " " +
            quote(path) + " 2>/dev/null");
    uint8_t key[32];
    int length = 0;
    ASSERT_TRUE(table->copyFileKey(key, &length));
    EXPECT_NE(shown.find("Encryption key = " + hex(key, length) + "\n"), std::string::npos)
        << c.file << "\n"
        << shown;
  }
}

TEST(DocumentOracleTest, CorpusMatchesQpdf) {
  const std::string corpus = testing::corpusDir();
  if (corpus.empty()) GTEST_SKIP() << "the shared sample corpus is not beside the checkout";
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    const std::string path = entry.path().string();
    if (entry.path().extension() != ".pdf") continue;
    // Its page tree was overwritten: both readers find nothing to compare.
    if (path.find("unreadablemetadata") != std::string::npos) continue;
    const char* password = path.find("password") != std::string::npos ? "openpassword" : nullptr;
    auto opened = testing::openBytes(testing::readFile(path), password, password);
    ASSERT_TRUE(opened->doc->ok()) << path;
    EXPECT_EQ(ourPages(opened->doc.get()), qpdfPages(path, password)) << path;
    ++files;
  }
  EXPECT_GT(files, 20);
}

}  // namespace
}  // namespace paxodor
