#pragma once

// For the oracle tests: mutool's trace of a corpus page, and a run of the interpreter over
// the same page in mutool's device space.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "reader/content/content_interpreter.h"
#include "reader/content/content_test_support.h"
#include "reader/document_test_support.h"

namespace paxodor::testing {

inline std::vector<double> numbers(const std::string& text) {
  std::vector<double> out;
  std::istringstream in(text);
  double x;
  while (in >> x) out.push_back(x);
  return out;
}

// The value of name="..." in a trace line; empty when absent.
inline std::string attribute(const std::string& line, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const size_t at = line.find(key);
  if (at == std::string::npos) return "";
  const size_t start = at + key.size();
  return line.substr(start, line.find('"', start) - start);
}

// The lines of `mutool draw -F trace` for one page.
inline std::vector<std::string> mutoolTrace(const std::string& file, int page) {
  std::vector<std::string> out;
  const std::string command =
      "mutool draw -F trace -o - '" + file + "' " + std::to_string(page) + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) out.push_back(buffer);
  pclose(pipe);
  return out;
}

inline bool near(const std::vector<double>& a, const std::vector<double>& b, double tolerance) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::fabs(a[i] - b[i]) > tolerance) return false;
  return true;
}

// Runs page (1-based) of the file through device, with the matrix that takes default user
// space to mutool's device space (y down from the top of the MediaBox). Reports that
// name operators or their operands fail the test.
inline void runCorpusPage(const std::string& path, int pageNumber, PageDevice* device) {
  auto opened = openBytes(readFile(path));
  ASSERT_TRUE(opened->doc->ok());
  DocCatalog* catalog = opened->doc->catalog();
  ASSERT_GE(catalog->pageCount(), pageNumber);
  Page* page = catalog->page(pageNumber);
  const PageAttrs* attrs = page->attributes();
  ASSERT_EQ(attrs->rotate, 0);
  auto state = std::make_unique<GraphicsState>();
  state->setCtm(1, 0, 0, -1, -attrs->mediaBox.x1, attrs->mediaBox.y2);
  Reports reports;
  ContentInterpreter interpreter(opened->doc.get(), page->xref(), device, std::move(state),
                                 attrs->resources.isDict() ? attrs->resources.dict() : nullptr);
  interpreter.display(page->contents(), true);
  for (const auto& f : reports.formats) {
    EXPECT_EQ(f.find("operator"), std::string::npos) << f;
    EXPECT_EQ(f.find("args"), std::string::npos) << f;
  }
}

}  // namespace paxodor::testing
