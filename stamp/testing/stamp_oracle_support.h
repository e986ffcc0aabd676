#pragma once

// Shared by the stamper's oracle tests: text lines of a page as mutool finds them.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "writer/testing/pw_test_support.h"

namespace paxodor::testing {

// A text line as mutool finds it, in its top-down page coordinates.
struct FoundLine {
  std::string text;
  double x0, y0, x1, y1;
  double originX = 0, originY = 0;  // of the first character
  std::string dir;                  // the writing direction, "1 0" for straight text
};

inline std::vector<FoundLine> linesOf(const std::filesystem::path& pdf, int page) {
  const auto result =
      run("mutool draw -q -F stext -o - " + quote(pdf) + " " + std::to_string(page));
  EXPECT_EQ(result.status, 0) << result.output;
  std::vector<FoundLine> lines;
  static const std::regex kLine(R"re(<line bbox="([^"]+)"([^>]*)>([\s\S]*?)</line>)re");
  static const std::regex kDir(R"re(dir="([^"]*)")re");
  static const std::regex kChar(R"re(<char [^>]*x="([-0-9.]+)" y="([-0-9.]+)"[^>]* c="([^"]*)")re");
  const std::string& out = result.output;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), kLine); it != std::sregex_iterator();
       ++it) {
    FoundLine line;
    std::istringstream box((*it)[1]);
    box >> line.x0 >> line.y0 >> line.x1 >> line.y1;
    const std::string attributes = (*it)[2];
    if (std::smatch dir; std::regex_search(attributes, dir, kDir)) line.dir = dir[1];
    const std::string body = (*it)[3];
    bool first = true;
    for (auto c = std::sregex_iterator(body.begin(), body.end(), kChar);
         c != std::sregex_iterator(); ++c) {
      if (first) {
        line.originX = std::stod((*c)[1]);
        line.originY = std::stod((*c)[2]);
        first = false;
      }
      line.text += (*c)[3];
    }
    lines.push_back(line);
  }
  return lines;
}

inline const FoundLine* find(const std::vector<FoundLine>& lines, const std::string& text) {
  for (const auto& line : lines) {
    if (line.text == text) return &line;
  }
  return nullptr;
}

}  // namespace paxodor::testing
