#pragma once

// For the oracle tests: mutool's trace and structured text of a corpus page, to compare
// with a run of the interpreter over the same page (corpus_page_test_support.h).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "reader/content/testing/corpus_page_test_support.h"
#include "reader/content/testing/mutool_test_support.h"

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
  return mutoolLines("-F trace", file, page);
}

inline bool near(const std::vector<double>& a, const std::vector<double>& b, double tolerance) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::fabs(a[i] - b[i]) > tolerance) return false;
  return true;
}

}  // namespace paxodor::testing
