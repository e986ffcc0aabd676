#include "engine/path_data.h"

#include <gtest/gtest.h>

#include <string>

namespace paxodor::engine {
namespace {

struct Case {
  const char* in;
  const char* out;
};

TEST(PathData, StrayNumbersAreBlankedAndWellFormedDataIsKept) {
  const Case cases[] = {
      // Well formed, including implicit repeats, exponents and the fill rule.
      {"F1 M 10,10 L 20,20 30,30 Z", "F1 M 10,10 L 20,20 30,30 Z"},
      {"M0,0 C1,2 3,4 5,6 7,8 9,10 11,12 z", "M0,0 C1,2 3,4 5,6 7,8 9,10 11,12 z"},
      {"M 1e2,-2.5E-1 A 5,5 0 1 1 9,9 H 4 5 6 V 7 Q 1,2 3,4",
       "M 1e2,-2.5E-1 A 5,5 0 1 1 9,9 H 4 5 6 V 7 Q 1,2 3,4"},
      // Numbers before any command, after a letter that is no command, a command with
      // too few tokens left and nothing after it: the reader skips or stops, no change.
      {"1 2 M 3,4 X 5 6 M", "1 2 M 3,4 X 5 6 M"},
      {"M 10,10 A N", "M 10,10 A N"},
      // A number repeating a command that has too few tokens left.
      {"M 1", "M  "},
      {"M 10,10 L 1", "M 10,10 L  "},
      {"M 1,1 A 1,2,3,4,5,6,7 8", "M 1,1 A 1,2,3,4,5,6,7  "},
      {"M 1,1 c 1 2 3 4 5 6 7 8", "M 1,1 c 1 2 3 4 5 6    "},
      {"M 1,1 S 1 2 3 4 5 Z", "M 1,1 S 1 2 3 4   Z"},
      // A command takes letters as its numbers when they come next.
      {"M 4,8 L z V 1", "M 4,8 L z V  "},
      {"M 1,1 L 2,2,3 H 4", "M 1,1 L 2,2,3 H  "},
      {"M 4,8 L V 1", "M 4,8 L V 1"},
      // A letter that is no command, twice, passes over the token after it.
      {"S H C N a N N a N m a 1", "S H C N a N N a N m a  "},
      // A number repeating a close.
      {"M 1,1 Z 5 L 2,2", "M 1,1 Z   L 2,2"},
      {"M 1,1 z 1.5e3 -2", "M 1,1 z         "},
      {"M 1,1 A 1 2 3", "M 1,1 A      "},
  };
  for (const Case& c : cases) {
    std::string data = c.in;
    const bool changed = blankStrayPathNumbers(data.data());
    EXPECT_EQ(data, c.out) << c.in;
    EXPECT_EQ(changed, std::string(c.in) != c.out) << c.in;
  }
}

}  // namespace
}  // namespace paxodor::engine
