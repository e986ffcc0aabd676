// Shared pieces of the configuration tests: temporary folders, captured reports and
// configurations made from a text.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "reader/config/reader_config.h"
#include "reader/library_session.h"
#include "reader/report_error.h"
#include "reader/testing/document_test_support.h"

namespace paxodor::testing {

// Collects the format texts of the reports made while it lives.
class ReportLog {
 public:
  ReportLog()
      : hook_([this](const ErrorReport& r) {
          EXPECT_EQ(r.position, -1);
          EXPECT_EQ(r.category, kErrConfig);
          formats.emplace_back(r.format);
        }) {}
  std::vector<std::string> formats;

 private:
  ScopedErrorHook hook_;
};

// Points HOME at an empty folder so that no user file takes part.
class IsolatedHome {
 public:
  IsolatedHome() {
    const char* old = std::getenv("HOME");
    if (old) old_ = old, hadOld_ = true;
    setenv("HOME", dir_.path().c_str(), 1);
  }
  ~IsolatedHome() {
    if (hadOld_)
      setenv("HOME", old_.c_str(), 1);
    else
      unsetenv("HOME");
  }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  std::string old_;
  bool hadOld_ = false;
};

// A configuration whose file holds text.
inline std::unique_ptr<ReaderConfig> configFromText(const TempDir& dir, const std::string& text) {
  return std::make_unique<ReaderConfig>(dir.write("test.rc", text).c_str());
}

// A configuration made current for the test's lifetime (built-in width tables and glyph
// names included); rcText adds configuration lines.
class CurrentConfig {
 public:
  explicit CurrentConfig(const std::string& rcText = "") {
    session_.setReaderConfig(configFromText(home_.dir(), rcText));
  }
  const TempDir& dir() const { return home_.dir(); }

 private:
  IsolatedHome home_;
  LibrarySession session_;
  CurrentLibrarySession current_{session_};
};

// "unicodeMap NAME FILE" lines, one a name, each file in `dir` mapping U+0041 to byte 41.
inline std::string unicodeMapLines(const TempDir& dir, std::initializer_list<const char*> names) {
  std::string rc;
  for (const char* name : names)
    rc += std::string("unicodeMap ") + name + " " + dir.write(name, "0041 41\n") + "\n";
  return rc;
}

}  // namespace paxodor::testing
