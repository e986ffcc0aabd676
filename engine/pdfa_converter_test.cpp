#include "engine/pdfa_converter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/testing/module_runner.h"
#include "testing/temp_dir.h"

namespace paxodor::engine {
namespace {

using paxodor::testing::TempDir;

// Ghostscript ends well on a file it cannot read, having written a blank page in its
// place; that and its own failures are errors with its reason on one line. (The module
// removes what was written.)
TEST(PdfAConverter, FilesGhostscriptCannotReadFail) {
  TempDir dir;
  std::ofstream(dir / "garbage.pdf") << "%PDF-1.4\nthis is not PDF at all ]]>> endobj\n";
  struct Case {
    const char* input;
    const char* error;
  };
  for (const Case& c :
       {Case{"garbage.pdf", "PDF/A: Ghostscript found no pages in the file"},
        Case{"missing.pdf", "PDF/A: Ghostscript failed: Error: /undefinedfilename in ("}}) {
    const auto error = convertToPdfA((dir / c.input).string(), (dir / "out.pdf").string());
    ASSERT_TRUE(error.has_value()) << c.input;
    EXPECT_EQ(error->rfind(c.error, 0), 0u) << *error;
    EXPECT_EQ(error->find('\n'), std::string::npos) << *error;
  }
}

}  // namespace
}  // namespace paxodor::engine
